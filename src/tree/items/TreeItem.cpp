#include "tree/items/TreeItem.h"

#include "tree/cache/DataStoreManager.h"
#include "tree/cache/SessionData.h"
#include "tree/items/notify/StateChange.h"

#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "core/markup/XmlParser.h"
#include "core/text/CodePage.h"
#include "tree/items/ExplicitSupplierList.h"
#include "tree/items/ItemDataSteps.h"
#include "tree/items/NewNames.h"
#include "tree/items/PathSplit.h"
#include "tree/items/SourceLocation.h"
#include "tree/items/SubItemIndex.h"
#include "tree/items/TreeItemClass.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/items/UsingCache.h"
#include "tree/reports/ValueExplanation.h"
#include "tree/storage/StorageNames.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kel {

unsigned TreeItem::s_MakeEndoLockCount = 0;
unsigned TreeItem::s_NotifyChangeLockCount = 0;
unsigned TreeItem::s_ConfigReadLockCount = 0;

namespace {

/// Below this many sub-items a scan of the list is as fast as a hash probe.
constexpr unsigned c_MinIndexedSubItems = 8;

TreeItem::PropertyReader& InstalledPropertyReader() {
    static TreeItem::PropertyReader reader = nullptr;
    return reader;
}

PersistentObject* CreateFromXml(PersistentObject* context, XmlElement& element);

/// The items that destructions let go while an outer destruction runs. A sub-item holds its parent, a calculator
/// the items that its rule names and an item the item it refers to, so the last reference to a long chain of
/// items would otherwise nest one destructor per link of the chain.
[[gnu::tls_model("initial-exec")]] constinit thread_local std::vector<SharedPtr<const TreeItem>>* t_ItemsToRelease =
    nullptr;

} // namespace

void ReleaseInTurn(SharedPtr<const TreeItem>&& item) noexcept {
    if (!item)
        return;
    if (t_ItemsToRelease) {
        t_ItemsToRelease->push_back(std::move(item));
        return;
    }
    std::vector<SharedPtr<const TreeItem>> items;
    items.push_back(std::move(item));
    t_ItemsToRelease = &items;
    while (!items.empty()) {
        SharedPtr<const TreeItem> next = std::move(items.back());
        items.pop_back();
        next.reset();
    }
    t_ItemsToRelease = nullptr;
}

// ---- classes

const TreeItemClass* TreeItem::GetStaticClass() {
    TreeItemClass::GetStaticClass(); // the meta class exists as soon as any tree-item class does
    // Hosts that walk the class tree, and the page of all properties, see the item classes right below the root
    // class: the actor engine is how an item works, not a class of objects that one may ask for.
    static TreeItemClass cls(&TreeItem::CreateTreeItem, PersistentObject::GetStaticClass(), TokenID("TreeItem"));
    return &cls;
}

const Class* TreeItem::GetDynamicClass() const {
    return GetStaticClass();
}

PersistentObject* TreeItem::CreateTreeItem() {
    return new TreeItem;
}

const Class* TreeItemClass::GetDynamicClass() const {
    return GetStaticClass();
}

const MetaClass* TreeItemClass::GetStaticClass() {
    // Names are tokens without regard to case: the class "TreeItem" keeps its spelling when the meta class comes
    // first.
    static TokenID className("TreeItem");
    static MetaClass cls(TokenID("TREEITEM"), Class::GetStaticClass(), &CreateFromXml);
    return &cls;
}

// ---- construction and destruction

TreeItem::TreeItem() = default;

TreeItem::~TreeItem() {
    if (!m_Parent)
        DataStoreManager::ReleaseFolderOfTree(this);
    HandOverName(m_ReferredItem.get());
    NotifyStateChange(this, NC_Deleted);
    SetStorageDisabled(true);
    DropStorageManager();
    m_Flags.Clear(TSF_SortByName | TSF_SubItemsUnsorted);
    if (m_Flags.Get(TSF_KeepData)) {
        m_Flags.Clear(TSF_KeepData);
        const TreeItem* ultimate = GetCurrUltimateItem();
        if (ultimate != this)
            ultimate->TryCleanupMem();
    }
    if (TreeItem* parent = m_Parent.get()) {
        if (parent->m_UsingCache)
            parent->m_UsingCache->Reset();
        if (IsLinked())
            parent->UnlinkSubItem(this);
        // An item that leaves a template changes it as one added to it does: the instances are made again without it.
        if (InTemplate() && !IsEndogenous())
            MarkChangeInTemplate(parent, UpdateMarker::GetActiveTS());
        SharedPtr<const TreeItem> held = parent;
        m_Parent.reset();
        ReleaseInTurn(std::move(held));
    }
    // The property table removes the stored values of an item with TSF_HasStoredProps here.
    m_Location.reset();
    m_IntegrityChecker.reset();
    m_Calculator.reset();
    m_UsingCache.reset();
    m_ExplicitSuppliers.reset();
    m_CalcRule = SharedStr();
    ReleaseInTurn(std::move(m_ReferredItem));
}

// ---- creation

SharedStr TreeItem::NameRefusal(TokenID name) {
    if (name.empty() || !name.IsDefined())
        return SharedStr();
    const char* text = name.GetStr();
    const char* end = text + std::strlen(text);
    for (const char* c = text; *c; ++c) {
        signed char ch = static_cast<signed char>(*c);
        char upper = static_cast<char>(ch & ~0x20);
        if ((ch > 0 && upper >= 'A' && upper <= 'Z') || ch == '_')
            continue;
        // The refused character is quoted whole, and a name that is no UTF-8 is shown as text, so that the
        // message is valid UTF-8 for every client that decodes it.
        const SharedStr shown = AsDisplayText(SharedStr(text));
        if (ch >= '0' && ch <= '9') {
            if (c != text)
                continue;
            return mySSPrintF("Illegal starting character '%c' in name '%s'", *c, shown);
        }
        return mySSPrintF("Illegal character '%s' in name '%s'", CharacterAt(c, end), shown);
    }
    return SharedStr();
}

void TreeItem::CheckName(TokenID name) {
    if (SharedStr refusal = NameRefusal(name); !refusal.empty())
        throwErrorD("TreeItem Create", refusal.c_str());
}

void TreeItem::SetName(ItemName name) {
    m_Name = name.GetID();
    CharPtrRange spelling = name.Spelling();
    if (spelling.empty()) { // the many nameless results of calculations ask nothing of the token table
        if (m_Spelling.has_ptr())
            m_Spelling = SharedStr();
        return;
    }
    CharPtrRange own = m_Name.AsRange();
    bool sameAsToken = std::string_view(spelling.begin(), spelling.size()) == std::string_view(own.begin(), own.size());
    m_Spelling = sameAsToken ? SharedStr() : SharedStr(spelling);
}

void TreeItem::InitTreeItem(TreeItem* parent, ItemName name) {
    // The many nameless results of calculations have no name to check and no spelling to keep.
    if (name.GetID().empty() && name.Spelling().empty()) {
        m_Name = TokenID();
        if (m_Spelling.has_ptr())
            m_Spelling = SharedStr();
    } else {
        CheckName(name.GetID());
        SetName(name);
    }
    if (s_MakeEndoLockCount > 0)
        m_Flags.Set(TSF_IsEndogenous);
    if (!parent)
        return;
    if (parent->GetTSF(TSF_AutoDeleteDisabled))
        DisableAutoDelete();
    parent->LinkSubItem(this);
    m_Flags.Set(parent->GetTSFBits(TSF_InheritedAtCreation));
    if (parent->IsPassor())
        SetPassor();
    if (parent->GetTSF(TSF_KeepData) && !GetTSF(TSF_KeepData)) {
        m_Flags.Set(TSF_KeepData);
        for (TreeItem* sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
            sub->SetKeepDataState(true);
    }
    if (parent->GetTSF(TSF_FreeData) && !GetTSF(TSF_FreeData)) {
        m_Flags.Set(TSF_FreeData);
        Invalidate();
        for (TreeItem* sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
            sub->SetFreeDataState(true);
    }
    if (parent->GetTSF(TSF_StoreData))
        SetStoreDataState(true);
    // An item added to a template by a client or a script changes the template: its instances and the copies that
    // loops and for-each calls make of it compare that change with their own and are made again. Items that a
    // calculation makes are part of what it makes.
    if (InTemplate() && !IsEndogenous())
        MarkChangeInTemplate(parent, UpdateMarker::GetActiveTS());
    // Only a maker that says when the item is whole lets the rules around it look again: a half-made item would
    // fail the rules that find it.
    if (NewNamesScope::IsOpen())
        RebindRulesToNewName(this);
}

void TreeItem::InitNamelessUnshared() {
    // A fresh item has the empty name and no spelling already.
    if (s_MakeEndoLockCount > 0)
        m_Flags.SetUnshared(TSF_IsEndogenous);
}

namespace {

/// A data folder setting of the model that comes or goes changes the folders that storage names and expand read,
/// as a change of its value does.
void NoteFolderSettingChange(TreeItem* parent, const TreeItem* item) {
    if (IsFolderSetting(parent, item))
        parent->GetStoredProps().MarkChange(parent, UpdateMarker::GetActiveTS());
}

} // namespace

void TreeItem::LinkSubItem(TreeItem* item) {
    item->m_Parent = this;
    // The items below it find their storage holders anew; the item itself forgets the one it kept.
    item->m_KeptStorageParent.store(0, std::memory_order_relaxed);
    if (item->m_FirstSubItem)
        NoteStorageBindingChange();
    item->m_NextItem = nullptr;
    if (!m_FirstSubItem) {
        m_FirstSubItem = item;
        item->m_PrevItem = item;
    } else {
        TreeItem* last = m_FirstSubItem->m_PrevItem;
        last->m_NextItem = item;
        item->m_PrevItem = last;
        m_FirstSubItem->m_PrevItem = item;
    }
    ++m_NrSubItems;
    if (m_SubItemIndex)
        m_SubItemIndex->Add(item);
    else if (m_NrSubItems >= c_MinIndexedSubItems) {
        m_SubItemIndex = std::make_unique<SubItemIndex>();
        for (TreeItem* sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
            m_SubItemIndex->Add(sub);
    }
    if (GetTSF(TSF_SortByName))
        m_Flags.Set(TSF_SubItemsUnsorted);
    if (m_UsingCache)
        m_UsingCache->OnItemAdded(item);
    NoteFolderSettingChange(this, item);
}

void TreeItem::UnlinkSubItem(TreeItem* item) {
    TreeItem* next = item->m_NextItem;
    if (item == m_FirstSubItem) {
        m_FirstSubItem = next;
        if (next)
            next->m_PrevItem = item->m_PrevItem;
    } else {
        item->m_PrevItem->m_NextItem = next;
        (next ? next : m_FirstSubItem)->m_PrevItem = item->m_PrevItem;
    }
    item->m_NextItem = nullptr;
    item->m_PrevItem = nullptr;
    --m_NrSubItems;
    if (m_SubItemIndex)
        m_SubItemIndex->Remove(item, m_FirstSubItem);
    NoteFolderSettingChange(this, item);
}

TreeItem* TreeItem::CreateItem(ItemName name, const Class* cls) {
    auto checkClass = [cls](TreeItem* found) {
        if (cls && !found->IsKindOf(cls))
            found->throwItemErrorF("CreateItem('%s') failed since it is already created as '%s'", cls->GetName(),
                                   found->GetDynamicClass()->GetName());
        return found;
    };
    if (name.GetID().empty())
        return checkClass(this);
    if (TreeItem* found = GetSubTreeItemByID(name.GetID()))
        return checkClass(found);
    return CreateNewItem(this, name, cls);
}

TreeItem* TreeItem::CreateNewItem(TreeItem* parent, ItemName name, const Class* cls) {
    CheckName(name.GetID());
    if (!cls)
        cls = GetStaticClass();
    PersistentObject* object = cls->CreateObj();
    TreeItem* item = debug_cast_or_null<TreeItem>(object);
    if (!item) {
        delete object;
        throwErrorF("TreeItem Create", "Class %s does not make tree items", cls->GetName());
    }
    item->InitTreeItem(parent, name);
    return item;
}

TreeItem* TreeItem::CreateConfigRoot(ItemName name) {
    TreeItem* root = CreateNewItem(nullptr, name, nullptr);
    root->DisableAutoDelete();
    return root;
}

TreeItem* TreeItem::CreateCacheRoot() {
    TreeItem* root = CreateNewItem(nullptr, TokenID::GetEmptyID(), nullptr);
    root->SetPassor();
    return root;
}

TreeItem* TreeItem::CheckCls(const Class* cls) {
    const Class* own = cls->IsDataObjType() ? GetCurrentObjClass() : GetDynamicClass();
    if (!own->IsDerivedFrom(cls))
        throwItemErrorF("Cannot cast to the requested type: %s", cls->GetName());
    return this;
}

const TreeItem* TreeItem::CheckObjCls(const Class* cls) const {
    const Class* own = cls->IsDataObjType() ? GetDynamicObjClass() : GetDynamicClass();
    if (!own->IsDerivedFrom(cls))
        throwItemErrorF("Cannot cast to the requested type: %s", cls->GetName());
    return this;
}

// ---- lifetime

void TreeItem::DisableAutoDelete() {
    if (GetTSF(TSF_AutoDeleteDisabled))
        return;
    // A leaf, as every fresh result is, has no sub-tree to descend into.
    if (m_FirstSubItem) {
        CheckStackSpace();
        for (SharedPtr<TreeItem> sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
            sub->DisableAutoDelete();
    }
    m_Flags.Set(TSF_AutoDeleteDisabled);
    IncRef();
}

void TreeItem::EnableAutoDelete() {
    if (!GetTSF(TSF_AutoDeleteDisabled))
        return;
    if (!m_Parent && !IsCacheItem() && !IsEndogenous())
        CloseConfiguration();
    else
        ReleaseHolds();
}

void TreeItem::LeaveFill() {
    SharedPtr<TreeItem> self = this;
    EnableAutoDelete();
    TreeItem* parent = m_Parent.get();
    if (!parent || !IsLinked())
        return;
    if (parent->m_UsingCache)
        parent->m_UsingCache->Reset();
    parent->UnlinkSubItem(this);
}

void TreeItem::DropUnheldSubItems() {
    if (GetTSF(TSF_AutoDeleteDisabled))
        return; // the tree holds them, and lets go of them when it closes
    SharedPtr<TreeItem> self = this;
    // An item that nobody holds has no sub-items, which would hold it. Each leaf found goes; the parents that it
    // alone held go with it, which no other leaf found is.
    std::vector<TreeItem*> unheld;
    for (TreeItem* item = WalkSubTree(this); item; item = WalkSubTree(item))
        if (!item->m_FirstSubItem && item->GetRefCount() == 0)
            unheld.push_back(item);
    for (TreeItem* item : unheld)
        SharedPtr<TreeItem>(item).reset();
}

namespace {

/// What the release of a declared item takes from it, so that an item that others still hold gets it back.
struct TakenBinding {
    SharedPtr<TreeItem> item;
    bool storageEnabled;
    std::uint32_t sortFlags;
};

} // namespace

void TreeItem::ReleaseHolds() {
    // Depth first without recursion, so that a tree of any depth can be closed. Each frame holds the sub-item it
    // works on; a released sub-item no longer has the hold, so the cursor passes over it.
    struct Frame {
        TreeItem* item;
        SharedPtr<TreeItem> cursor;
    };
    std::vector<Frame> stack;
    // A declared item that another item still uses stays in the tree after the release: it keeps its storage and
    // the order of its sub-items, or a save would write its data into the configuration in place of the link.
    // A configuration that closes keeps nothing.
    const bool keepSurvivors = m_Parent || IsCacheItem() || IsEndogenous();
    std::vector<TakenBinding> taken;
    auto enter = [&stack, &taken, keepSurvivors](TreeItem* item) {
        if (!item->IsCacheItem()) {
            if (keepSurvivors)
                taken.push_back(TakenBinding{item, !item->GetTSF(TSF_StorageDisabled),
                                             item->GetTSFBits(TSF_SortByName | TSF_SubItemsUnsorted)});
            item->SetStorageDisabled(true);
            item->DropStorageManager();
            item->m_Flags.Clear(TSF_SortByName | TSF_SubItemsUnsorted);
        }
        // The resolved suppliers are worked out again on demand; one below the item would keep it for ever.
        item->ForgetExplicitSuppliers();
        // The calculators of rules that failed in a cycle hold each other's items; a failed item that nobody is
        // interested in has no use for its calculator any more.
        if (item->WasFailed() && item->GetInterestCount() == 0)
            item->m_Calculator.reset();
        stack.push_back(Frame{item, item->m_FirstSubItem});
    };
    enter(this);
    while (!stack.empty()) {
        SharedPtr<TreeItem>& cursor = stack.back().cursor;
        while (cursor && !cursor->GetTSF(TSF_AutoDeleteDisabled))
            cursor = cursor->m_NextItem;
        if (cursor) {
            enter(cursor.get());
            continue;
        }
        TreeItem* done = stack.back().item;
        stack.pop_back();
        // The tree's hold goes once: what the releases below let go of may have released the holds of a sub-tree
        // that this one is part of already, and given this hold back with them.
        if (!done->GetTSF(TSF_AutoDeleteDisabled))
            continue;
        done->m_Flags.Clear(TSF_AutoDeleteDisabled);
        done->Release(); // may destroy the item; the frame below still holds it when it is not the first
    }
    // An item that only this list holds goes; that may leave others (its parent, its units) held by the list
    // alone, so the list is passed again, the items entered last first, until no item goes.
    for (bool released = true; released;) {
        released = false;
        for (auto binding = taken.rbegin(); binding != taken.rend(); ++binding)
            if (binding->item && binding->item->GetRefCount() == 1) {
                binding->item.reset();
                released = true;
            }
    }
    for (TakenBinding& binding : taken) {
        if (!binding.item)
            continue;
        if (binding.storageEnabled)
            binding.item->SetStorageDisabled(false);
        if (binding.sortFlags)
            binding.item->m_Flags.Set(binding.sortFlags);
    }
}

void TreeItem::CloseConfiguration() {
    SharedPtr<TreeItem> self = this;
    // The tree lets go of its data in its own cache, also when another configuration is current.
    ItemSessionScope ownSession(this);
    // The explanation of a value holds its items and their suppliers with interests, for the next step of its work.
    ClearValueExplanationOf(this);
    for (TreeItem* item = this; item; item = WalkSubTree(item)) {
        if (!item->GetTSF(TSF_KeepData))
            continue;
        item->m_Flags.Clear(TSF_KeepData);
        for (TreeItem* sub = item->m_FirstSubItem; sub; sub = sub->m_NextItem)
            sub->SetKeepDataState(false);
        item->GetCurrUltimateItem()->TryCleanupMem();
    }
    // The cache writes its bookkeeping while the tree still stands; the session goes after the holds. The tree's
    // own session ends with it, also when a later configuration made another one current.
    // A cache that fails to close does not keep the session: the holds go and the session ends, and then the
    // failure is passed on.
    std::exception_ptr closeFailure;
    if (SessionData* session = SessionData::Of(this))
        try {
            session->CloseDataStoreManager(false);
        } catch (...) {
            closeFailure = std::current_exception();
        }
    ReleaseHolds();
    if (SessionData* session = SessionData::Of(this))
        SessionData::End(session);
    if (closeFailure)
        std::rethrow_exception(closeFailure);
}

void TreeItem::SetIsCacheItem() {
    // Most cache items are fresh results without sub-items: held and marked in one change of their flags.
    if (!m_FirstSubItem && !GetTSF(TSF_AutoDeleteDisabled)) {
        m_Flags.Set(TSF_AutoDeleteDisabled | TSF_IsCacheItem);
        IncRef();
        return;
    }
    DisableAutoDelete();
    for (TreeItem* item = this; item; item = WalkSubTree(item))
        item->m_Flags.Set(TSF_IsCacheItem);
}

void TreeItem::SetIsCacheItemUnshared() {
    if (m_FirstSubItem || GetTSF(TSF_AutoDeleteDisabled)) {
        SetIsCacheItem();
        return;
    }
    m_Flags.SetUnshared(TSF_AutoDeleteDisabled | TSF_IsCacheItem);
    IncRef();
}

// ---- names

TokenID TreeItem::GetFullName() const {
    if (m_FullName.IsDefined())
        return m_FullName;
    if (const TreeItem* source = m_NameSource) {
        m_FullName = source->GetFullName();
        m_NameSource = nullptr;
        return m_FullName;
    }
    TokenID full = PersistentObject::GetFullName();
    m_FullName = full;
    if (!full.empty())
        RecordPathSplit(full, m_Parent->GetFullName(), m_Name);
    return full;
}

void TreeItem::HandOverName(const TreeItem* result) const {
    if (!result || result->m_NameSource != this)
        return;
    // A result that no one else holds goes with the reference: it needs no name.
    if (result->GetRefCount() > 1)
        result->m_FullName = GetFullName();
    result->m_NameSource = nullptr;
}

void TreeItem::ChangeName(ItemName newName) {
    {
        ObjectContextHandle context(this, "ChangeName");
        if (_GetFirstSubItem())
            throwCheckFailed("src\\TreeItem", 0, "!_GetFirstSubItem()");
        if (newName.GetID() == m_Name) {
            // Other letters only: the item is found as before and nothing of it needs calculating again, but whoever
            // shows its name must show the new spelling, and a rule that reads its name as a text (PropValue)
            // gives another result.
            const std::string before = GetName();
            SetName(newName);
            if (before != GetName()) {
                GetStoredProps().MarkChange(this, UpdateMarker::GetActiveTS());
                // The instances of a template spell its items as it does: they are made again, as after a rename.
                if (InTemplate() && !IsEndogenous() && m_Parent)
                    MarkChangeInTemplate(m_Parent.get(), UpdateMarker::GetActiveTS());
                NotifyStateChange(this, NC_Changed);
            }
            return;
        }
        CheckName(newName.GetID());
        TreeItem* parent = m_Parent.get();
        KEL_PRECONDITION(parent);
        if (parent->GetSubTreeItemByID(newName.GetID()))
            throwItemErrorF("TreeItem.ChangeName: '%s' already exists in context ", newName.GetID().GetStr());
        if (parent->m_UsingCache)
            parent->m_UsingCache->Reset();
        if (parent->m_SubItemIndex)
            parent->m_SubItemIndex->Remove(this, parent->m_FirstSubItem);
        SetName(newName);
        m_FullName = TokenID::GetUndefinedID();
        if (parent->m_SubItemIndex)
            parent->m_SubItemIndex->Add(this);
        if (parent->m_UsingCache)
            parent->m_UsingCache->OnItemAdded(this);
        if (parent->GetTSF(TSF_SortByName))
            parent->m_Flags.Set(TSF_SubItemsUnsorted);
        // An item of a template that takes another name changes the template as one that comes or goes does: the
        // instances are made again, with the item under its new name.
        if (InTemplate() && !IsEndogenous())
            MarkChangeInTemplate(parent, UpdateMarker::GetActiveTS());
    }
    // Outside the rename's context: a rule that fails as the item takes its interest again fails the item for
    // its own reason; the rename is done and no part of that failure.
    Invalidate();
    RebindRulesToNewName(this);
}

SharedStr TreeItem::GetDisplayName() const {
    SharedStr label = ReadPropertyText(TokenID("Label"));
    if (!label.empty())
        return label;
    if (const char* typeName = GetDefaultUnitValueClassName())
        return SharedStr(typeName);
    if (m_Parent) {
        static const TokenID genericNames[] = {"GridData", "PaletteData", "UnionData", "code",  "label",
                                               "palette",  "VAT",         "lokatie",   "grens", "lijn"};
        if (std::find(std::begin(genericNames), std::end(genericNames), m_Name) != std::end(genericNames))
            return m_Parent->GetDisplayName() + " " + GetName();
    }
    return SharedStr(GetName());
}

SharedStr TreeItem::GetDescr() const {
    UpdateMetaInfo();
    return ReadPropertyText(TokenID("Descr"));
}

SharedStr TreeItem::GetSourceName() const {
    SharedStr plain = PersistentObject::GetSourceName();
    unsigned line = GetConfigFileLineNr();
    if (line == 0)
        return plain;
    return mySSPrintF("%s(%d,%d): %s", GetConfigFileName(), line, GetConfigFileColNr(), plain);
}

// ---- sub-items

void TreeItem::MakeSubItemsReady() const {
    UpdateMetaInfo();
    if (GetTSF(TSF_SubItemsUnsorted))
        SortSubItems();
}

void TreeItem::SortSubItems() const {
    std::vector<TreeItem*> items;
    items.reserve(m_NrSubItems);
    for (TreeItem* sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
        items.push_back(sub);
    std::stable_sort(items.begin(), items.end(), [](const TreeItem* a, const TreeItem* b) {
        TokenID na = a->GetID(), nb = b->GetID();
        return CompareCaseInsensitive(na.GetStr(), na.GetStrEnd() - na.GetStr(), nb.GetStr(),
                                      nb.GetStrEnd() - nb.GetStr()) < 0;
    });
    RelinkSubItems(items);
    m_Flags.Clear(TSF_SubItemsUnsorted);
}

void TreeItem::RelinkSubItems(const std::vector<TreeItem*>& items) const {
    auto self = const_cast<TreeItem*>(this);
    self->m_FirstSubItem = items.empty() ? nullptr : items.front();
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i]->m_NextItem = i + 1 < items.size() ? items[i + 1] : nullptr;
        items[i]->m_PrevItem = i > 0 ? items[i - 1] : items.back();
    }
}

void TreeItem::PutSubItemsFirst(const std::vector<TreeItem*>& first) {
    std::vector<TreeItem*> items;
    items.reserve(m_NrSubItems);
    for (TreeItem* item : first)
        if (item && item->GetTreeParent() == this && std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    const std::size_t placed = items.size();
    for (TreeItem* sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
        if (std::find(items.begin(), items.begin() + std::ptrdiff_t(placed), sub) ==
            items.begin() + std::ptrdiff_t(placed))
            items.push_back(sub);
    RelinkSubItems(items);
}

void TreeItem::SetSortByNameState(bool on) const {
    if (GetTSF(TSF_SortByName) == on)
        return;
    if (on)
        m_Flags.Set(TSF_SortByName | TSF_SubItemsUnsorted);
    else
        m_Flags.Clear(TSF_SortByName | TSF_SubItemsUnsorted);
}

bool TreeItem::HasSubItems() const {
    if (m_FirstSubItem)
        return true;
    if (IsDataItem())
        return false;
    UpdateMetaInfo();
    return m_FirstSubItem != nullptr;
}

unsigned TreeItem::CountNrSubItems() const {
    UpdateMetaInfo();
    return m_NrSubItems;
}

TreeItem* TreeItem::GetFirstSubItem() const {
    MakeSubItemsReady();
    return m_FirstSubItem;
}

TreeItem* TreeItem::GetSubTreeItemByID(TokenID name) const {
    if (m_SubItemIndex)
        return m_SubItemIndex->Find(name);
    for (TreeItem* sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
        if (sub->m_Name == name)
            return sub;
    return nullptr;
}

// ---- walks

TreeItem* TreeItem::WalkNext(const TreeItem* p) const {
    while (p && p != this) {
        if (p->m_NextItem)
            return p->m_NextItem;
        p = p->m_Parent.get();
    }
    return nullptr;
}

TreeItem* TreeItem::WalkSubTree(const TreeItem* p) const {
    if (p && p->m_FirstSubItem)
        return p->m_FirstSubItem;
    return WalkNext(p);
}

const TreeItem* TreeItem::WalkConstSubTree(const TreeItem* p) const {
    if (!p)
        return this;
    if (p->m_FirstSubItem)
        return p->GetFirstSubItem();
    if (!p->IsDataItem()) {
        p->UpdateMetaInfo();
        if (p->m_FirstSubItem)
            return p->GetFirstSubItem();
    }
    return WalkNext(p);
}

TreeItem* TreeItem::GetFirstVisibleSubItem() const {
    for (const TreeItem* item = this; item; item = item->GetReferredItem())
        if (TreeItem* first = item->GetFirstSubItem())
            return first;
    return nullptr;
}

TreeItem* TreeItem::GetNextVisibleItem() const {
    if (m_NextItem)
        return m_NextItem;
    if (m_Parent)
        if (const TreeItem* referred = m_Parent->GetReferredItem())
            return referred->GetFirstVisibleSubItem();
    return nullptr;
}

namespace {

/// Offers each item once, also where referred items make the visible tree a graph.
class VisibleSubTreeWalk {
public:
    explicit VisibleSubTreeWalk(ActorVisitor& visitor) : m_Visitor(visitor) {}

    bool Expand(const TreeItem* item) {
        if (!m_Expanded.insert(item).second)
            return true;
        CheckStackSpace();
        if (const TreeItem* referred = item->GetReferredItem())
            if (!Expand(referred))
                return false;
        for (const TreeItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
            if (!Expand(sub))
                return false;
            if (m_Offered.insert(sub).second && sub->InviteActorVisitor(m_Visitor) == AVS_SuspendedOrFailed)
                return false;
        }
        return true;
    }

private:
    ActorVisitor& m_Visitor;
    std::unordered_set<const TreeItem*> m_Expanded;
    std::unordered_set<const TreeItem*> m_Offered;
};

} // namespace

bool TreeItem::VisitConstVisibleSubTree(ActorVisitor& visitor) const {
    VisibleSubTreeWalk walk(visitor);
    return walk.Expand(this);
}

// ---- states

void TreeItem::SetIsHidden(bool on) const {
    if (GetTSF(TSF_IsHidden) == on)
        return;
    m_Flags.Set(TSF_IsHidden, on);
    // A rule that reads the text of the flag (PropValue) gives another result.
    GetStoredProps().MarkChange(const_cast<TreeItem*>(this), UpdateMarker::GetActiveTS());
    PassInHidden(on || (m_Parent && m_Parent->GetTSF(TSF_InHidden)));
}

void TreeItem::PassInHidden(bool hidden) const {
    if (GetTSF(TSF_InHidden) == hidden)
        return;
    CheckStackSpace();
    m_Flags.Set(TSF_InHidden, hidden);
    for (TreeItem* sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
        sub->PassInHidden(hidden || sub->GetTSF(TSF_IsHidden));
}

void TreeItem::SetIsTemplate() const {
    if (GetTSF(TSF_IsTemplate))
        return;
    m_Flags.Set(TSF_IsTemplate);
    MarkInTemplate();
    // A new template is a change that the calls naming it by its container compare with their own.
    if (!IsEndogenous())
        MarkChangeInTemplate(this, UpdateMarker::GetActiveTS());
}

void TreeItem::MarkInTemplate() const {
    if (GetTSF(TSF_InTemplate))
        return;
    CheckStackSpace();
    m_Flags.Set(TSF_InTemplate);
    for (TreeItem* sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
        sub->MarkInTemplate();
    SetPassor();
}

void TreeItem::SetKeepDataState(bool on) const {
    if (GetTSF(TSF_KeepData) == on)
        return;
    CheckStackSpace();
    m_Flags.Set(TSF_KeepData, on);
    for (TreeItem* sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
        sub->SetKeepDataState(on);
    if (!on)
        GetCurrUltimateItem()->TryCleanupMem();
}

void TreeItem::SetFreeDataState(bool on) const {
    if (GetTSF(TSF_FreeData) == on)
        return;
    CheckStackSpace();
    m_Flags.Set(TSF_FreeData, on);
    Invalidate();
    for (TreeItem* sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
        sub->SetFreeDataState(on);
}

void TreeItem::SetStoreDataState(bool on) const {
    if (GetTSF(TSF_StoreData) == on)
        return;
    CheckStackSpace();
    m_Flags.Set(TSF_StoreData, on);
    if (!IsPassor())
        Invalidate();
    for (TreeItem* sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
        sub->SetStoreDataState(on);
}

void TreeItem::SetDataInMem() const {
    if (!GetTSF(TSF_DataInMem))
        m_Flags.Set(TSF_DataInMem);
}

void TreeItem::SetDataInMemKeptAndUnstored() const {
    // Without sub-items the three flags need nothing passed down and no storage holder to be forgotten.
    KEL_PRECONDITION(!m_FirstSubItem);
    m_Flags.Set(TSF_DataInMem | TSF_StorageDisabled | TSF_KeepData);
}

void TreeItem::ClearDataInMem() const {
    if (GetTSF(TSF_DataInMem))
        m_Flags.Clear(TSF_DataInMem);
}

void TreeItem::SetDsAllocated() const {
    m_Flags.Set(TSF_DsAllocated);
}

void TreeItem::ClearDsAllocated() const {
    if (GetTSF(TSF_DsAllocated))
        m_Flags.Clear(TSF_DsAllocated);
}

// ---- plain behaviour of the hooks

void TreeItem::Unify(const TreeItem*, const char*, const char*) const {}

SharedStr TreeItem::GetSignature() const {
    return SharedStr("container");
}

bool TreeItem::DoReadItem(const TreeItem*) {
    return false;
}

void TreeItem::ClearData() const {
    ClearDataInMem();
}

void TreeItem::CopyProps(TreeItem* dest, const CopyTreeContext&) const {
    dest->m_Flags.Set(TSF_HasConfigData, GetTSF(TSF_HasConfigData));
}

// ---- memory

bool TreeItem::IsPartOfInterest() const {
    for (const TreeItem* item = this; item; item = item->m_Parent.get()) {
        if (item->GetInterestCount() || item->GetTSF(TSF_KeepData))
            return true;
        if (!item->IsCacheItem())
            return false;
    }
    return false;
}

void TreeItem::TryCleanupMem() const {
    if (IsPartOfInterest())
        return;
    if (TryCleanupMemImpl() && IsCacheItem())
        for (TreeItem* sub = m_FirstSubItem; sub; sub = sub->m_NextItem)
            sub->TryCleanupMem();
}

bool TreeItem::TryCleanupMemImpl() const {
    return GetTSF(TSF_DataInMem) && !GetInterestCount() && !GetTSF(TSF_KeepData);
}

// ---- properties

TreeItem::PropertyReader TreeItem::SetPropertyReader(PropertyReader reader) {
    return std::exchange(InstalledPropertyReader(), reader);
}

SharedStr TreeItem::ReadPropertyText(TokenID propName) const {
    PropertyReader reader = InstalledPropertyReader();
    return reader ? reader(this, propName) : SharedStr();
}

// ---- source locations

void TreeItem::SetLocation(SourceLocation* location) {
    m_Location = location;
}

SharedStr TreeItem::GetConfigFileName() const {
    for (const TreeItem* item = this; item; item = item->m_Parent.get())
        if (item->m_Location)
            return item->m_Location->GetFileName();
    return SharedStr();
}

unsigned TreeItem::GetConfigFileLineNr() const {
    for (const TreeItem* item = this; item; item = item->m_Parent.get())
        if (item->m_Location)
            return item->m_Location->GetLineNr();
    return 0;
}

unsigned TreeItem::GetConfigFileColNr() const {
    for (const TreeItem* item = this; item; item = item->m_Parent.get())
        if (item->m_Location)
            return item->m_Location->GetColNr();
    return 0;
}

// ---- error context

TreeItemContextHandle::TreeItemContextHandle(const TreeItem* item, const char* operation)
    : m_Operation(operation), m_Item(item) {
    if (m_Item)
        PushNotification();
}

TreeItemContextHandle::TreeItemContextHandle(const TreeItem* item, const Class*, const char* operation)
    : TreeItemContextHandle(item, operation) {}

TreeItemContextHandle::~TreeItemContextHandle() {
    if (m_Item)
        PopNotification();
}

const TreeItem* TreeItemContextHandle::FindNamedItem(const TreeItem* ultimate) {
    for (AbstrContextHandle* handle = AbstrContextHandle::GetLast(); handle; handle = handle->GetPrev()) {
        const auto* itemContext = dynamic_cast<const TreeItemContextHandle*>(handle);
        if (!itemContext || !itemContext->m_Item)
            continue;
        // A host may have handed another object where an item belongs: that one is passed over.
        const PersistentObject* object = itemContext->m_Item;
        const TreeItem* item = itemContext->m_Item;
        if (!object->IsKindOf(TreeItem::GetStaticClass()) || !item->GetTreeParent())
            continue;
        if (!ultimate || (item != ultimate && item->GetCurrUltimateItem() == ultimate))
            return item;
    }
    return nullptr;
}

void TreeItemContextHandle::GenerateDescription() {
    if (!m_Item)
        return;
    // A host may hand an exported function another object where an item belongs, which the function then refuses:
    // that object is described by what it is, not read as an item.
    const PersistentObject* object = m_Item;
    if (!object->IsKindOf(TreeItem::GetStaticClass())) {
        SetText(mySSPrintF("while in %s(%s)", m_Operation ? m_Operation : "TreeItem", object->GetSourceName()));
        return;
    }
    const SharedStr full = m_Item->GetFullNameAsSpelt();
    const char* name = full.empty() ? m_Item->GetName() : full.c_str();
    SetText(mySSPrintF("%s(%d,%d): while in %s(%s: %s)", m_Item->GetConfigFileName(), m_Item->GetConfigFileLineNr(),
                       m_Item->GetConfigFileColNr(), m_Operation ? m_Operation : "TreeItem", name,
                       m_Item->GetClsName()));
}

namespace {

PersistentObject* CreateFromXml(PersistentObject* context, XmlElement& element) {
    SharedStr name(element.GetAttrValue(TokenID("name")));
    if (TreeItem* item = debug_cast_or_null<TreeItem>(context))
        return item->CreateItemFromPath(name.c_str(), nullptr);
    return TreeItem::CreateConfigRoot(TokenID(name.c_str()));
}

} // namespace

} // namespace kel
