// How an item finds its storage holder and manager, and the tests built on that binding.
#include "tree/items/TreeItem.h"

#include "core/objects/Class.h"

#include "tree/cache/SessionData.h"
#include "tree/items/ItemDataSteps.h"
#include "tree/items/properties/StoredPropValues.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageError.h"
#include "tree/storage/StorageProperties.h"
#include "tree/storage/StorageSession.h"
#include "tree/units/AbstrUnit.h"

#include <iterator>
#include <optional>
#include <vector>

namespace kel {

namespace {

/// A manager made for other values than the item's current ones (a changed StorageName or StorageType, or another
/// result of a '=' name) no longer belongs to it.
bool StillBinds(const AbstrStorageManager* manager, WeakStr fullName, TokenID type) {
    if (manager->GetNameStr().view() != fullName.view())
        return false;
    return manager->GetDynamicClass()->GetID() == AbstrStorageManager::GetStorageType(fullName.c_str(), type);
}

/// Whether the item's stored values hold a storage name. Every storage lookup asks this of each item on its way up
/// the tree, so it reads the few values in place rather than calling out for them.
bool HoldsStoredStorageName(const TreeItem* item) {
    bool found = false;
    item->GetStoredProps().ForEach(
        [&found](const AbstrPropDef* def, const StoredPropValue&) { found |= def == storageNamePropDefPtr; });
    return found;
}

/// Counts the changes of any item's storage binding: a storage name set or taken away, a manager made or dropped,
/// storage disabled or enabled, an item linked below another. What an item kept of its holder holds only at the
/// epoch it was found at; the epoch starts at one, so that a kept value of zero never holds.
std::atomic<std::uint64_t> s_StorageBindingEpoch = 1;

/// A kept holder is the epoch above the distance from the item up to its holder, plus one; zero for none.
constexpr unsigned c_DistanceBits = 16;
constexpr std::uint64_t c_DistanceMask = (std::uint64_t(1) << c_DistanceBits) - 1;

/// The item's values of the three storage properties, as they were before a change that may be refused. They are
/// never taken over from a referred item: each value held is the item's own.
class StoredBinding {
public:
    explicit StoredBinding(const TreeItem* item) : m_Item(item) {
        for (std::size_t i = 0; i != std::size(m_Defs); ++i)
            if (const StoredPropValue* value = item->GetStoredProps().Find(m_Defs[i]))
                m_Values[i] = *value;
    }

    /// Puts the values back without the effects of setting them, which may have been what failed.
    void Restore() const {
        StoredPropValues& props = m_Item->GetStoredProps();
        for (std::size_t i = 0; i != std::size(m_Defs); ++i) {
            props.Erase(m_Defs[i]);
            if (m_Values[i])
                props.Set(const_cast<TreeItem*>(m_Item), m_Defs[i], *m_Values[i], nullptr);
        }
    }

private:
    const TreeItem* m_Item;
    const AbstrPropDef* m_Defs[3] = {storageNamePropDefPtr, storageTypePropDefPtr, storageReadOnlyPropDefPtr};
    std::optional<StoredPropValue> m_Values[3];
};

/// The holder and the items below it that hold values that its storage gave them, not a client nor the
/// configuration; the items that the storage added for itself are left out, as they go with a change of it.
std::vector<const TreeItem*> ItemsWithValuesOfTheirStorage(const TreeItem* holder) {
    std::vector<const TreeItem*> found;
    std::vector<const TreeItem*> pending{holder};
    while (!pending.empty()) {
        const TreeItem* item = pending.back();
        pending.pop_back();
        if (item->HasData() && !item->GetTSF(TSF_HasConfigData) && item->IsLoadable())
            found.push_back(item);
        for (const TreeItem* sub = item->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
            if (!sub->IsStorageMade() && !HasOwnStorageName(sub))
                pending.push_back(sub);
    }
    return found;
}

/// The items below the holder that its storage added for what it holds, down to the holders of storages of their
/// own; their sub-items are left out, as they go with them.
std::vector<const TreeItem*> StorageMadeItems(const TreeItem* holder) {
    std::vector<const TreeItem*> made;
    std::vector<const TreeItem*> pending{holder};
    while (!pending.empty()) {
        const TreeItem* item = pending.back();
        pending.pop_back();
        for (const TreeItem* sub = item->_GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
            if (sub->IsStorageMade())
                made.push_back(sub);
            else if (!HasOwnStorageName(sub))
                pending.push_back(sub);
        }
    }
    return made;
}

/// The items that were refused a write because this item, or one below it, wrote that file already are made again:
/// with the binding changed, that item may write elsewhere now, or not at all, and the file may be theirs, as a
/// fresh load of the configuration finds. Where it is not, their next update is refused again.
void RetryRefusedWrites(const TreeItem* holder) {
    const TreeItem* root = holder;
    while (root->GetTreeParent())
        root = root->GetTreeParent();
    SessionData* session = SessionData::Of(root);
    if (!session)
        return;
    for (const TreeItem* refused : session->GetWriteClaims().TakeRefusedBy(root, holder))
        refused->Invalidate();
}

} // namespace

void NoteStorageBindingChange() {
    s_StorageBindingEpoch.fetch_add(1, std::memory_order_acq_rel);
}

AbstrStorageManager* TreeItem::GetStorageManager() const {
    if (!m_StorageManager && !HasStorageManager())
        return nullptr;
    // Nothing finds this item as a storage holder while its manager is made. A failure restores the flag, so that
    // later requests raise again rather than leave results silently unwritten.
    bool wasDisabled = GetTSF(TSF_StorageDisabled);
    SetStorageDisabled(true);
    try {
        TokenID type = StorageTypeOf(this);
        SharedStr name = StorageNameOf(this);
        if (m_StorageManager) {
            SharedStr evaluated = !name.empty() && name.c_str()[0] == '='
                                      ? CurrStorageSession().EvaluatePossibleStringExpr(this, name)
                                      : name;
            if (StillBinds(m_StorageManager.get(), AbstrStorageManager::GetFullStorageName(this, evaluated), type)) {
                SetStorageDisabled(wasDisabled);
                return m_StorageManager.get();
            }
            DropStorageManager();
            m_State.Clear(ASF_DataReadableKnown);
            // A storage name taken away leaves the item without a storage, not with one of the empty name, which
            // names the configuration's folder.
            if (!HasOwnStorageName(this)) {
                SetStorageDisabled(wasDisabled);
                return nullptr;
            }
        }
        AbstrStorageManager* manager = AbstrStorageManager::Construct(this, name, type, StorageReadOnlyOf(this));
        if (manager != m_StorageManager.get()) {
            if (!GetTreeParent()) {
                SharedPtr<AbstrStorageManager> unused(manager); // goes again unless someone else holds it
                throwRootStorageError(*this, manager ? manager->GetDisplayName().c_str() : "");
            }
            const_cast<ForwardSharedPtr<AbstrStorageManager>&>(m_StorageManager).reset(manager);
            NoteStorageBindingChange();
        }
    } catch (...) {
        SetStorageDisabled(wasDisabled);
        throw;
    }
    SetStorageDisabled(false);
    return m_StorageManager.get();
}

bool TreeItem::HasStorageManager() const {
    if (m_StorageManager)
        return true;
    if (IsCacheItem() || InTemplate() || GetTSF(TSF_StorageDisabled))
        return false;
    return HasOwnStorageName(this);
}

void TreeItem::SetStorageManager(const char* storageName, const char* storageType, bool readOnly) {
    // Setting the properties invalidates the item, and an item of interest then makes its new manager at once: a
    // storage that cannot be made refuses the call, which then leaves the binding as it was.
    struct Request {
        const char* name;
        const char* type;
        bool readOnly;
    } request{storageName, storageType, readOnly};
    ChangeStorageBinding(
        [](TreeItem* item, void* context) {
            const Request& r = *static_cast<const Request*>(context);
            // The items that the former storage added for what it holds go first, also before an item of interest
            // completes its tree from the new storage: they stood for that storage's columns, with their types. The
            // same storage given again adds them again. Only the sub-items as they stand are looked at: nothing is
            // worked out while a configuration is read.
            item->TakeBackStorageMadeItems();
            // The three values are one change. Written one by one, the new name would bind an item of interest at
            // once, with the former type: nothing binds the item while they are written.
            const bool hadManager = bool(item->m_StorageManager);
            const bool wasDisabled = item->GetTSF(TSF_StorageDisabled);
            if (hadManager) {
                item->m_StorageManager.reset();
                NoteStorageBindingChange();
            }
            item->SetStorageDisabled(true);
            SetStorageProperties(item, r.name, r.type, r.readOnly);
            item->SetStorageDisabled(hadManager ? false : wasDisabled);
            item->m_State.Clear(ASF_DataReadableKnown);
            item->Invalidate();
            // The properties were written while nothing bound the item, so that their invalidation kept what the
            // former storage had given it, such as the count of a table's rows: that goes now, and the new storage
            // gives it again.
            if (item->HasData() && !item->GetTSF(TSF_HasConfigData) && item->IsLoadable())
                item->DropValue();
            // An item of interest has its new manager at once, as it had before, so that a storage that cannot be
            // made refuses the call.
            if (item->GetInterestCount() != 0)
                item->GetStorageManager();
        },
        &request, !HasStoragePropertyAccess());
}

void TreeItem::ChangeStorageBinding(void (*change)(TreeItem* item, void* context), void* context, bool restoreProps) {
    const StoredBinding before(this);
    const SharedPtr<AbstrStorageManager> heldManager(m_StorageManager.get());
    const bool wasDisabled = GetTSF(TSF_StorageDisabled);
    const std::vector<const TreeItem*> read = ItemsWithValuesOfTheirStorage(this);
    try {
        change(this, context);
    } catch (...) {
        if (restoreProps)
            before.Restore();
        m_StorageManager.reset(heldManager.get());
        SetStorageDisabled(wasDisabled);
        NoteStorageBindingChange();
        m_State.Clear(ASF_DataReadableKnown);
        throw;
    }
    RetryRefusedWrites(this);
    // Whether the item's data can be read is asked of the binding as it stands now: a unit asked while it had no
    // storage would otherwise never read the table it names now.
    m_State.Clear(ASF_DataReadableKnown);
    // Values that the former storage gave an item that no storage gives any now, its name taken away, are none of
    // the item's own: it has what a script without the name gives it, and a storage named later gives them anew.
    // Those that a storage still gives went with the item's invalidation.
    if (read.empty() || HasOwnStorageName(this))
        return;
    DropStorageManager();
    for (const TreeItem* item : read) {
        if (item->GetTSF(TSF_HasConfigData) || item->IsLoadable())
            continue;
        if (item->HasData())
            item->DropValue();
        // A unit keeps its range when its data go, as the range is read only once: the count of the rows of a
        // table that is no longer named would stand. A unit of a rule makes its range anew.
        if (item->IsUnit() && !HasCalcRule(item))
            const_cast<AbstrUnit*>(static_cast<const AbstrUnit*>(item))->ForgetRange();
    }
}

void TreeItem::TakeBackStorageMadeItems() {
    std::vector<SharedPtr<TreeItem>> made;
    std::vector<TreeItem*> pending{this};
    while (!pending.empty()) {
        TreeItem* item = pending.back();
        pending.pop_back();
        for (TreeItem* sub = item->_GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
            if (sub->IsStorageMade())
                made.emplace_back(sub); // its sub-items go with it
            else if (!HasOwnStorageName(sub))
                pending.push_back(sub);
        }
    }
    // An item that another one still uses stays, as a released declared item does; the hold of this list is no
    // such use. One that the tree holds stays valid after that hold goes.
    for (SharedPtr<TreeItem>& item : made) {
        TreeItem* released = item.get();
        const bool heldByTree = released->GetTSF(TSF_AutoDeleteDisabled);
        item.reset();
        if (heldByTree)
            released->EnableAutoDelete();
    }
    // What a client still holds stays, but stands for nothing any more: it has no values, and its next update
    // finds that no storage gives it any, as a storage named again does.
    for (const TreeItem* held : StorageMadeItems(this)) {
        held->DropValue();
        held->Invalidate();
    }
}

void TreeItem::KeepAsStorageColumn() const {
    if (!IsStorageMade() || GetTSF(TSF_AutoDeleteDisabled) || !m_Parent || !m_Parent->GetTSF(TSF_AutoDeleteDisabled))
        return;
    const_cast<TreeItem*>(this)->DisableAutoDelete();
}

void TreeItem::DisableStorage(bool disable) {
    const bool turnedOff = disable && !GetTSF(TSF_StorageDisabled);
    SetStorageDisabled(disable);
    if (disable)
        DropStorageManager();
    m_State.Clear(ASF_DataReadableKnown);
    // An item whose storage is off writes no file any more: the items that were refused a file it wrote may have it.
    if (turnedOff)
        RetryRefusedWrites(this);
}

void TreeItem::SetStorageDisabled(bool disabled) const {
    if (GetTSF(TSF_StorageDisabled) == disabled)
        return;
    m_Flags.Set(TSF_StorageDisabled, disabled);
    // The item asks its own flag at every request; only the items below it kept a holder that the flag decides.
    if (m_FirstSubItem)
        NoteStorageBindingChange();
}

void TreeItem::DropReadOnlyStorageManager() const {
    if (m_StorageManager && m_StorageManager->IsReadOnly())
        DropStorageManager();
}

void TreeItem::DropStorageManager() const {
    if (!m_StorageManager)
        return;
    m_StorageManager->DoNotCommitOnClose();
    const_cast<ForwardSharedPtr<AbstrStorageManager>&>(m_StorageManager).reset();
    NoteStorageBindingChange();
}

const TreeItem* TreeItem::GetStorageParentAnew(bool mustBeWritable) const {
    const TreeItem* holder = nullptr;
    const std::uint64_t kept = m_KeptStorageParent.load(std::memory_order_relaxed);
    if (kept >> c_DistanceBits == s_StorageBindingEpoch.load(std::memory_order_acquire)) {
        if (std::uint64_t code = kept & c_DistanceMask) {
            holder = this;
            while (--code)
                holder = holder->GetTreeParent();
        }
    } else
        holder = FindStorageParentAnew();
    if (holder && mustBeWritable) {
        AbstrStorageManager* manager = holder->GetStorageManager();
        if (!manager || manager->IsReadOnly())
            return nullptr;
    }
    return holder;
}

const TreeItem* TreeItem::FindStorageParentAnew() const {
    // The epoch is read before the walk, so that a change made meanwhile, which moves the epoch on after it is made,
    // leaves what this walk found stale. An access of a test may answer differently at any time: then nothing is
    // kept, and its installation moves the epoch on.
    const std::uint64_t epoch = s_StorageBindingEpoch.load(std::memory_order_acquire);
    const bool nameOutsideProps = HasStoragePropertyAccess();
    // Every item on the way up is asked for its flags once. Under the default property access a storage name is a
    // stored property, so an item that holds none has no storage name of its own.
    constexpr std::uint32_t noOwnName = TSF_IsCacheItem | TSF_InTemplate;
    const TreeItem* holder = nullptr;
    std::uint64_t distance = 0;
    for (const TreeItem* x = this; x && !holder; x = x->GetTreeParent(), ++distance) {
        const std::uint32_t flags = x->GetTSFBits(TSF_StorageDisabled | noOwnName | TSF_HasStoredProps);
        if (flags & TSF_StorageDisabled)
            break;
        if (x->m_StorageManager)
            holder = x;
        else if (!(flags & noOwnName) &&
                 (nameOutsideProps ? HasOwnStorageName(x) : (flags & TSF_HasStoredProps) && HoldsStoredStorageName(x)))
            holder = x;
    }
    // The distance up to the holder plus one, which the loop counted; zero for none.
    const std::uint64_t code = holder ? distance : 0;
    if (!nameOutsideProps && code <= c_DistanceMask)
        m_KeptStorageParent.store(epoch << c_DistanceBits | code, std::memory_order_relaxed);
    return holder;
}

bool TreeItem::IsLoadable() const {
    return GetStorageParent(false) && (IsDataItem() || IsUnit());
}

bool TreeItem::IsStorable() const {
    if (!IsDataItem() && !IsUnit())
        return false;
    const TreeItem* holder = GetStorageParent(true);
    if (!holder)
        return false;
    AbstrStorageManager* manager = holder->GetStorageManager();
    if (!(manager->IsOpen() && !manager->IsReadOnly()) && !manager->DoCheckWritability())
        return false;
    if (StorageReadOnlyOf(this))
        return false;
    // The marks that count lie between the item and its holder, the holder's own included; an item that is its own
    // holder has none above it that belong to its storage.
    for (const TreeItem* x = this; x != holder;) {
        x = x->GetTreeParent();
        if (!x)
            break;
        if (StorageReadOnlyOf(x))
            return false;
    }
    return true;
}

bool TreeItem::IsDataReadable() const {
    if (!m_State.Get(ASF_DataReadableKnown)) {
        // A calculator counts as a rule also when the item has no rule text of its own: a sub-item that the script
        // declares and that takes its values from the result of its parent's rule is calculated, and is written to
        // the storage, not read from it. What the rule makes without the script naming it, as the points of
        // sequence2points, is no column of the holder's table: it is calculated where it is asked for.
        const bool calculated = IsEndogenous() ? !GetCalcRuleText().empty() : HasCalcRule(this);
        bool readable =
            GetStorageParent(false) && (IsDataItem() || IsUnit()) && !calculated && !GetTSF(TSF_HasConfigData);
        m_State.Set(ASF_DataReadable, readable);
        m_State.Set(ASF_DataReadableKnown);
    }
    return m_State.Get(ASF_DataReadable);
}

bool TreeItem::IsEditable() const {
    if (!GetCalcRuleText().empty()) {
        StorageSession* session = GetStorageSession();
        if (!session || !session->HasDataBlockCalculator(this))
            return false;
    }
    if ((IsDataItem() || IsUnit()) && GetStorageParent(false)) {
        if (!IsStorable())
            return false;
        // Values of a kind of storage that only reads: an edit could not be written back, and would fail the item.
        if (!GetStorageParent(true)->GetStorageManager()->WritesDataItems())
            return false;
    }
    return true;
}

void TreeItem::SetConfigData() {
    AssertDataChangeRights("SetData");
    if (GetTSF(TSF_HasConfigData))
        return;
    if (!GetCalcRuleText().empty())
        CurrStorageSession().TakeOverDataBlock(this);
    m_Flags.Set(TSF_HasConfigData);
}

} // namespace kel
