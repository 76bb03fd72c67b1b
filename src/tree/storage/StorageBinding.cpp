// How an item finds its storage holder and manager, and the tests built on that binding.
#include "tree/items/TreeItem.h"

#include "core/objects/Class.h"

#include "tree/items/properties/StoredPropValues.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageProperties.h"
#include "tree/storage/StorageSession.h"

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

} // namespace

AbstrStorageManager* TreeItem::GetStorageManager() const {
    if (!m_StorageManager && !HasStorageManager())
        return nullptr;
    // Nothing finds this item as a storage holder while its manager is made. A failure restores the flag, so that
    // later requests raise again rather than leave results silently unwritten.
    bool wasDisabled = GetTSF(TSF_StorageDisabled);
    m_Flags.Set(TSF_StorageDisabled);
    try {
        TokenID type = StorageTypeOf(this);
        SharedStr name = StorageNameOf(this);
        if (m_StorageManager) {
            SharedStr evaluated = !name.empty() && name.c_str()[0] == '='
                                      ? CurrStorageSession().EvaluatePossibleStringExpr(this, name)
                                      : name;
            if (StillBinds(m_StorageManager.get(), AbstrStorageManager::GetFullStorageName(this, evaluated), type)) {
                m_Flags.Set(TSF_StorageDisabled, wasDisabled);
                return m_StorageManager.get();
            }
            DropStorageManager();
            m_State.Clear(ASF_DataReadableKnown);
        }
        AbstrStorageManager* manager = AbstrStorageManager::Construct(this, name, type, StorageReadOnlyOf(this));
        if (manager != m_StorageManager.get()) {
            if (!GetTreeParent()) {
                SharedPtr<AbstrStorageManager> unused(manager); // goes again unless someone else holds it
                throwItemErrorF("StorageManager '%s' on root item is not allowed;\nmove StorageName property to the "
                                "relevant subItems",
                                manager ? manager->GetDisplayName() : SharedStr());
            }
            const_cast<ForwardSharedPtr<AbstrStorageManager>&>(m_StorageManager).reset(manager);
        }
    } catch (...) {
        m_Flags.Set(TSF_StorageDisabled, wasDisabled);
        throw;
    }
    m_Flags.Clear(TSF_StorageDisabled);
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
    SetStorageProperties(this, storageName, storageType, readOnly);
    if (m_StorageManager) {
        m_StorageManager.reset();
        m_Flags.Clear(TSF_StorageDisabled);
    }
    m_State.Clear(ASF_DataReadableKnown);
    Invalidate();
}

void TreeItem::DisableStorage(bool disable) {
    m_Flags.Set(TSF_StorageDisabled, disable);
    if (disable)
        DropStorageManager();
    m_State.Clear(ASF_DataReadableKnown);
}

void TreeItem::DropStorageManager() const {
    if (!m_StorageManager)
        return;
    m_StorageManager->DoNotCommitOnClose();
    const_cast<ForwardSharedPtr<AbstrStorageManager>&>(m_StorageManager).reset();
}

const TreeItem* TreeItem::GetStorageParent(bool mustBeWritable) const {
    constexpr std::uint32_t noOwnName = TSF_IsCacheItem | TSF_InTemplate;
    if (GetTSFBits(noOwnName))
        return nullptr;
    // Every item on the way up is asked for its flags once. Under the default property access a storage name is a
    // stored property, so an item that holds none has no storage name of its own.
    const bool nameOutsideProps = HasStoragePropertyAccess();
    const TreeItem* holder = nullptr;
    for (const TreeItem* x = this; x && !holder; x = x->GetTreeParent()) {
        const std::uint32_t flags = x->GetTSFBits(TSF_StorageDisabled | noOwnName | TSF_HasStoredProps);
        if (flags & TSF_StorageDisabled)
            return nullptr;
        if (x->m_StorageManager)
            holder = x;
        else if (!(flags & noOwnName) &&
                 (nameOutsideProps ? HasOwnStorageName(x) : (flags & TSF_HasStoredProps) && HoldsStoredStorageName(x)))
            holder = x;
    }
    if (holder && mustBeWritable) {
        AbstrStorageManager* manager = holder->GetStorageManager();
        if (!manager || manager->IsReadOnly())
            return nullptr;
    }
    return holder;
}

bool TreeItem::IsLoadable() const {
    return (IsDataItem() || IsUnit()) && GetStorageParent(false);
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
    for (const TreeItem* x = GetTreeParent(); x; x = x->GetTreeParent()) {
        if (StorageReadOnlyOf(x))
            return false;
        if (x == holder)
            break;
    }
    return true;
}

bool TreeItem::IsDataReadable() const {
    if (!m_State.Get(ASF_DataReadableKnown)) {
        bool readable = (IsDataItem() || IsUnit()) && GetStorageParent(false) && GetCalcRuleText().empty() &&
                        !GetTSF(TSF_HasConfigData);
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
    if ((IsDataItem() || IsUnit()) && GetStorageParent(false) && !IsStorable())
        return false;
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
