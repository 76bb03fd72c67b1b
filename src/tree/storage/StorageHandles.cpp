// The parts of the manager base that meet the item tree: construction for an item, the scoped handles, the sync
// mode, tree updates, commits and the grid domain.
#include "tree/storage/AbstrStorageManager.h"

#include "core/actors/UpdateMarker.h"
#include "core/errors/ContextHandle.h"
#include "core/errors/KelException.h"
#include "core/markup/OutStreamBase.h"
#include "core/platform/FileSystem.h"
#include "core/text/Format.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/StorageNameContext.h"
#include "tree/storage/StorageProperties.h"
#include "tree/storage/StorageSession.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/UnitProjection.h"

#include <exception>
#include <unordered_set>
#include <vector>

namespace kel {

AbstrStorageManager* AbstrStorageManager::Construct(const TreeItem* item, SharedStr storageName, TokenID storageType,
                                                    bool readOnly) {
    if (!storageName.empty() && storageName.c_str()[0] == '=')
        storageName = CurrStorageSession().EvaluatePossibleStringExpr(item, storageName);
    SharedStr unsetVariable;
    SharedStr fullName = GetFullStorageName(item, storageName, &unsetVariable);
    if (!unsetVariable.empty())
        throwErrorF("StorageName", "'%s': environment variable %s is not set, so the name would stand for '%s'",
                    storageName, unsetVariable, fullName);
    return Construct(fullName.c_str(), storageType, readOnly);
}

bool AbstrStorageManager::DoesExist(const char* storageName, TokenID storageType, const TreeItem* item) {
    SharedPtr<AbstrStorageManager> manager(Construct(item, SharedStr(storageName), storageType, true));
    if (!manager)
        return false;
    ObjectContextHandle context(manager.get(), "DoesExist");
    return manager->DoesExist(item);
}

SyncMode AbstrStorageManager::GetSyncMode(const TreeItem* item) {
    static const TokenID allTables("AllTables");
    static const TokenID none("None");
    for (; item; item = item->GetTreeParent()) {
        TokenID mode = SyncModeOf(item);
        if (mode.empty() || !mode.IsDefined())
            continue;
        if (mode == allTables)
            return SM_AllTables;
        if (mode == none)
            return SM_None;
        return SM_ConfiguredTables;
    }
    return SM_ConfiguredTables;
}

void AbstrStorageManager::CheckShapeForRead() const {
    const StorageShape shape = GetStorageShape();
    if (shape == StorageShape::AnyName)
        return;
    const PathKind kind = GetPathKind(m_Name);
    if (kind == PathKind::Folder && shape == StorageShape::OneFile)
        throwItemErrorF("%s is a folder, not a file", GetDisplayName());
    if (kind == PathKind::Other)
        throwItemErrorF("%s is neither a file nor a folder, but a pipe, a device or a socket", GetDisplayName());
}

SharedStr AbstrStorageManager::WhyNotThere(const char* failure) const {
    if (GetStorageShape() == StorageShape::AnyName)
        return SharedStr(failure);
    if (const SharedStr target = GetLinkTarget(m_Name); !target.empty())
        return mySSPrintF("%s\n%s is a link to %s, which is not there", failure, GetDisplayName(), target);
    return mySSPrintF("%s\n%s is not there", failure, GetDisplayName());
}

namespace {

/// The items below the holder, down to the holders of storages of their own.
std::unordered_set<const TreeItem*> ItemsOfStorage(const TreeItem* holder) {
    std::unordered_set<const TreeItem*> items;
    std::vector<const TreeItem*> pending{holder};
    while (!pending.empty()) {
        const TreeItem* item = pending.back();
        pending.pop_back();
        for (const TreeItem* sub = item->_GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
            items.insert(sub);
            if (!HasOwnStorageName(sub))
                pending.push_back(sub);
        }
    }
    return items;
}

/// Marks what a storage added below its holder since. Such items count as made by the tree, as the results of rules
/// do; what a rule made there has a parent with a rule.
void MarkStorageMade(const TreeItem* holder, const std::unordered_set<const TreeItem*>& before) {
    for (const TreeItem* item : ItemsOfStorage(holder))
        if (!before.contains(item) && !item->IsCacheItem() && item->GetTreeParent()->GetCalcRuleText().empty())
            item->SetStorageMade();
}

} // namespace

void AbstrStorageManager::UpdateTree(const TreeItem* storageHolder, TreeItem* curr) const {
    const SharedStr shown = GetDisplayName(); // outlives the context, which keeps the pointer
    StorageNameContext context("AbstrStorageManager::UpdateTree", shown.c_str());
    if (!IsOpen())
        CheckShapeForRead();
    if (curr != storageHolder) {
        DoUpdateTree(storageHolder, curr, GetSyncMode(storageHolder));
        return;
    }
    // The items that the kind adds for what the storage holds are the storage's, not the script's: another storage
    // given to the holder takes them back. What was added before a failure is marked as well.
    const std::unordered_set<const TreeItem*> before = ItemsOfStorage(storageHolder);
    try {
        DoUpdateTree(storageHolder, curr, GetSyncMode(storageHolder));
    } catch (...) {
        MarkStorageMade(storageHolder, before);
        throw;
    }
    MarkStorageMade(storageHolder, before);
}

bool AbstrStorageManager::Commit(const TreeItem* storageHolder, const TreeItem* curr) {
    return curr->DoWriteItem(storageHolder);
}

std::optional<SharedStr> AbstrStorageManager::GetWritePart(const TreeItem*, const TreeItem* item) const {
    if (item->IsDataItem())
        return SharedStr();
    return std::nullopt;
}

// ---- scoped handles

StorageCloseHandle::StorageCloseHandle(const AbstrStorageManager* manager, const TreeItem* storageHolder,
                                       const TreeItem* item)
    : m_Manager(manager), m_StorageHolder(storageHolder) {
    if (!item || !storageHolder || !storageHolder->DoesContain(item))
        return;
    const char* relative = item->GetRelativeName(storageHolder);
    FileDateTime time = manager->GetCachedChangeDateTime(storageHolder, relative);
    if (time != 0) {
        if (StorageSession* session = GetStorageSession())
            m_TimeStamp = session->DetermineExternalChange(manager->GetChangeKey(relative).c_str(), time);
    }
    m_Item = item;
}

StorageCloseHandle::~StorageCloseHandle() noexcept(false) {
    // a failing commit at the close is raised, unless another error is on its way already
    if (m_OpenedManager) {
        // A write that an error ends is not committed: its working files go and the storage keeps what it held.
        if (std::uncaught_exceptions() > m_UncaughtAtStart)
            m_OpenedManager->m_State &= ~SMS_Written;
        detail::CloseFromDestructor(m_UncaughtAtStart, [this] { m_OpenedManager->CloseStorage(); });
    }
    // Only a file that was there when the handle was made has a time stamp to keep: a file that it made is
    // registered by the commit of the item that wrote it.
    if (m_Item && m_TimeStamp != 0) {
        const char* relative = m_Item->GetRelativeName(m_StorageHolder.get());
        FileDateTime time = m_Manager->GetLastChangeDateTime(m_StorageHolder.get(), relative);
        if (time != 0) {
            if (StorageSession* session = GetStorageSession())
                session->RegisterExternalTS(m_Manager->GetChangeKey(relative).c_str(), time, m_TimeStamp);
        }
    }
}

StorageReadHandle::StorageReadHandle(const AbstrStorageManager* manager, const TreeItem* storageHolder,
                                     const TreeItem* item, bool mustExist)
    : StorageCloseHandle(manager, storageHolder, item) {
    if (manager->IsOpen())
        return;
    if (manager->DoCheckExistence(storageHolder)) {
        manager->CheckShapeForRead();
        manager->DoOpenStorage(storageHolder, false);
        manager->m_State |= SMS_Open;
        m_OpenedManager = manager;
    } else if (mustExist)
        manager->throwItemError(manager->WhyNotThere("Failed to Open storage for Reading"));
}

StorageWriteHandle::StorageWriteHandle(AbstrStorageManager* manager, const TreeItem* storageHolder,
                                       const TreeItem* item)
    : StorageCloseHandle(manager, storageHolder, item) {
    // What is written here is new: the time stamp of the file it replaces is not that of the new file, which the
    // commit of the written item registers, or the next read finds changed.
    m_TimeStamp = 0;
    bool wasOpen = manager->IsOpen();
    manager->OpenForWrite(storageHolder);
    if (!wasOpen)
        m_OpenedManager = manager;
}

// ---- grid storages

AbstrGridStorageManager::~AbstrGridStorageManager() = default;

AbstrUnit* AbstrGridStorageManager::CreateGridDataDomain(const TreeItem* storageHolder) {
    if (!m_GridDomain) {
        StorageSession& session = CurrStorageSession();
        AbstrUnit* unit = session.CreateGridDomainUnit();
        m_GridDomainHold = session.AsTreeItem(unit);
        m_GridDomain = unit;
        ReadUnitRange(storageHolder, unit);
        m_GridDomainHold->SetProgress(PS_PrimaryData);
    }
    return m_GridDomain;
}

namespace {

const TokenID& DialogDataID() {
    static const TokenID id("DialogData");
    return id;
}

/// The unit that a DialogData text of the item names: found from the parent of a unit, else from the holder, as
/// the read of the grid finds it; null where the text names no unit or cannot be followed.
const AbstrUnit* UnitNamedBy(const TreeItem* item, const TreeItem* storageHolder, WeakStr text) {
    const TreeItem* from = item->IsUnit() && item->GetTreeParent() ? item->GetTreeParent() : storageHolder;
    try {
        const TreeItem* found = from->FindItem(TokenID(text.c_str()));
        return found && found->IsUnit() ? static_cast<const AbstrUnit*>(found) : nullptr;
    } catch (const KelException&) {
        return nullptr; // the read reports a text that leads nowhere
    }
}

bool IsWithin(const TreeItem* item, const TreeItem* ancestor) {
    for (; item; item = item->GetTreeParent())
        if (item == ancestor)
            return true;
    return false;
}

} // namespace

std::vector<AbstrGridStorageManager::Placement> AbstrGridStorageManager::PlacementOf(const TreeItem* item,
                                                                                     const TreeItem* storageHolder) {
    std::vector<const TreeItem*> items;
    for (const TreeItem* r = item; r; r = r->GetParent()) {
        items.push_back(r);
        if (r == storageHolder)
            break;
    }
    if (item->IsDataItem())
        if (const AbstrUnit* domain = static_cast<const AbstrDataItem*>(item)->GetAbstrDomainUnit())
            if (domain->GetStorageParent(false) == storageHolder)
                items.push_back(domain);
    std::vector<Placement> placements;
    for (const TreeItem* r : items)
        if (SharedStr text = r->ReadPropertyText(DialogDataID()); !text.empty())
            placements.push_back({r, text, UnitNamedBy(r, storageHolder, text)});
    return placements;
}

void AbstrGridStorageManager::PlaceAgain(const TreeItem* storageHolder) {
    if (storageHolder && dynamic_cast<const AbstrGridStorageManager*>(storageHolder->GetCurrStorageManager()))
        storageHolder->Invalidate();
}

ActorVisitState AbstrGridStorageManager::VisitSuppliers(ActorVisitor& visitor, const TreeItem* storageHolder,
                                                        const TreeItem* curr) const {
    // The unit that placed a grid read from the file is the base of its projection; that of a unit in the holder is
    // the file's own, and one that the item is in is visited as its parent. Asked of the units as they stand: the
    // visit comes also while interests change, when nothing may be looked up, and a grid not placed yet has no base.
    const TreeItem* units[3] = {curr, storageHolder, nullptr};
    if (curr->IsDataItem())
        units[2] = static_cast<const AbstrDataItem*>(curr)->GetAbstrDomainUnit();
    for (const TreeItem* item : units) {
        if (!item || !item->IsUnit() || !IsWithin(item, storageHolder))
            continue;
        const UnitProjection* projection = static_cast<const AbstrUnit*>(item)->GetProjection();
        const auto* base = projection ? dynamic_cast<const AbstrUnit*>(projection->GetBaseUnit()) : nullptr;
        if (base && !IsWithin(base, storageHolder) && !IsWithin(curr, base) && visitor.Visit(base) != AVS_Ready)
            return AVS_SuspendedOrFailed;
    }
    return AbstrStorageManager::VisitSuppliers(visitor, storageHolder, curr);
}

SharedStr AbstrStorageManager::DisplayNameOf(const TreeItem* holder) {
    const SharedStr configured = StorageNameOf(holder);
    // A name to be evaluated is shown as configured: evaluating it here could ask for the storage again.
    if (configured.empty() || configured.c_str()[0] == '=')
        return MaskPassword(configured);
    return MaskPassword(GetFullStorageName(holder, configured));
}

} // namespace kel
