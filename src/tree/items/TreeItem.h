// The node of the item tree: every container, unit, data item and parameter of a configuration.
#pragma once

#include "core/actors/Actor.h"
#include "core/objects/SharedPtr.h"
#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"
#include "symbols/LispRef.h"
#include "tree/items/DrlType.h"
#include "tree/items/ForwardSharedPtr.h"
#include "tree/items/ItemName.h"
#include "tree/items/TreeItemClass.h"
#include "tree/items/TreeItemFlags.h"
#include "tree/items/properties/StoredPropValues.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kel {

class AbstrCalculator;
class AbstrDataItem;
class AbstrStorageManager;
class AbstrUnit;
class CopyTreeContext;
class ExplicitSupplierList;
class OutStreamBase;
class SourceLocation;
class SubItemIndex;
class UsingCache;

/// A named node with a parent, an ordered list of sub-items and a flag word; an Actor, so it takes part in
/// change propagation.
///
/// Ownership: a sub-item holds its parent; the list holds no sub-item. An item with TSF_AutoDeleteDisabled holds
/// itself, and every item made below such an item does too, so a declared tree stays whole until the hold is
/// released (EnableAutoDelete). Everything here runs on the thread that owns the tree, apart from flag reads.
class TreeItemFlagsRef;

/// Tells the tree that the storage binding of some item changed (a storage name set or taken away, a manager made
/// or dropped, storage disabled or enabled above other items, an item linked below another), so that the items
/// work out their storage holders anew. Called after the change.
void NoteStorageBindingChange();

class TreeItem : public Actor {
public:
    // ---- creation

    /// The existing sub-item of that name, or a new one of class `cls` (TreeItem when none); called on the future
    /// parent, which may be null. The empty name gives the parent itself.
    TreeItem* CreateItem(ItemName name, const Class* cls = nullptr);
    /// A new held item without parent: the root of a configuration.
    static TreeItem* CreateConfigRoot(ItemName name);
    /// A new nameless passor without parent: the root of calculation results.
    static TreeItem* CreateCacheRoot();
    /// Checks the name, gives the item its name and links it at the end of the parent's sub-items (parent may be
    /// null). Raises the name-rule error before anything changes.
    void InitTreeItem(TreeItem* parent, ItemName name);
    /// InitTreeItem(nullptr, ItemName()) of a fresh item that only this thread knows yet, such as a calculation's
    /// result being made: there is no name to check and no parent to link, and its flags change with plain stores.
    void InitNamelessUnshared();
    /// SetPassor of a fresh item that only this thread knows yet: a plain store.
    void SetPassorUnshared() const {
        static_cast<flag_set&>(m_State) = flag_set(m_State.GetBits(~0u) | std::uint32_t(AF_Passor));
    }
    /// Raises the name-rule error for a name that is not letters, digits and '_' or begins with a digit.
    static void CheckName(TokenID name);
    /// The reason CheckName would give for a name, without raising it (and so without telling the event log);
    /// empty for a name an item can take.
    static SharedStr NameRefusal(TokenID name);

    static const TreeItemClass* GetStaticClass();
    const Class* GetDynamicClass() const override;

    /// The item when its class derives from `cls`; else "Cannot cast to the requested type: %s". Null for null.
    TreeItem* CheckCls(const Class* cls);
    const TreeItem* CheckObjCls(const Class* cls) const;

    // ---- lifetime

    /// Takes the hold on the item and on its whole sub-tree; nothing when the item already has it.
    void DisableAutoDelete();
    /// Releases the hold on the sub-tree; on a configuration root it closes the whole configuration.
    void EnableAutoDelete();
    /// Releases the hold of an item that a calculation made and no longer makes, and takes it out of its parent's
    /// sub-items at once: a load of the changed model would not have it, so no name finds it any more, while those
    /// who hold it (the rules that named it, until they look their names up again) keep it outside the tree.
    void LeaveFill();
    /// Whether the item, or an item above it, left its parent's sub-items (LeaveFill) while somebody still holds it:
    /// no name of the tree leads to it any more.
    bool HasLeftTree() const {
        for (const TreeItem* item = this; item->m_Parent; item = item->m_Parent.get())
            if (!item->IsLinked())
                return true;
        return false;
    }
    /// Below an item that the tree does not hold, the sub-items that nobody holds go: such an item holds its parent
    /// and so the whole tree, while nothing can let go of it. The one who wrote them below the item calls this when
    /// it has done with them.
    void DropUnheldSubItems();
    /// Makes the item a held cache item, with its whole sub-tree.
    void SetIsCacheItem();
    /// SetIsCacheItem of a fresh item that only this thread knows yet: its flags change with a plain store.
    void SetIsCacheItemUnshared();

    // ---- names

    TokenID GetID() const override { return m_Name; }
    /// The name as the item was made or renamed with it; it matches GetID() without regard to case.
    const char* GetName() const override { return m_Spelling.empty() ? m_Name.GetStr() : m_Spelling.c_str(); }
    /// The path from the root, "/a/b"; the root's own name is never part of it. Cached.
    TokenID GetFullName() const override;
    TreeItem* GetParent() const override { return m_Parent.get(); }
    TreeItem* GetTreeParent() const { return m_Parent.get(); }
    /// Renames an item without sub-items; a sibling of the new name is refused.
    void ChangeName(ItemName newName);
    /// The label, else the default unit's value type, else the parent's display name and the name for the
    /// generic names ("code", "label", ...), else the name.
    SharedStr GetDisplayName() const;
    /// The source name, preceded by the declaration place when one is known.
    SharedStr GetSourceName() const override;
    /// The description: the property "Descr" once the meta information is up to date.
    virtual SharedStr GetDescr() const;
    /// The name by which a calculation rule of `context` refers to this item.
    virtual TokenID GetScriptName(const TreeItem* context) const;

    // ---- sub-items and walks

    bool _HasSubItems() const { return m_FirstSubItem != nullptr; }
    bool HasSubItems() const;
    unsigned _CountNrSubItems() const { return m_NrSubItems; }
    unsigned CountNrSubItems() const;
    TreeItem* _GetFirstSubItem() const { return m_FirstSubItem; }
    /// The first sub-item after the sub-items were made ready (meta information, sorting).
    TreeItem* GetFirstSubItem() const;
    TreeItem* GetNextItem() const { return m_NextItem; }
    /// The last sub-item, without any update.
    TreeItem* _GetLastSubItem() const { return m_FirstSubItem ? m_FirstSubItem->m_PrevItem : nullptr; }
    /// Brings the meta information up to date and sorts the sub-items when they must be.
    void MakeSubItemsReady() const;

    TreeItem* GetFirstVisibleSubItem() const;
    TreeItem* GetNextVisibleItem() const;
    /// Depth-first walks under this item as root, without any update: the next item after p.
    TreeItem* WalkNext(const TreeItem* p) const;
    TreeItem* WalkSubTree(const TreeItem* p) const;
    /// The same with the sub-items made ready on the way; null p gives this item itself.
    const TreeItem* WalkConstSubTree(const TreeItem* p) const;
    /// Offers the visitor every item of the visible sub-tree (sub-items, and those of referred items), each once;
    /// false when the visitor refused one.
    bool VisitConstVisibleSubTree(ActorVisitor& visitor) const;

    void SetSortByNameState(bool on) const;
    /// Relinks the sub-items: those of `first` that are sub-items of this item come first, in that order, the
    /// others after them in the order they had.
    void PutSubItemsFirst(const std::vector<TreeItem*>& first);

    // ---- lookup by name and path

    /// The direct sub-item of that name, from the list as it is.
    TreeItem* GetSubTreeItemByID(TokenID name) const;
    /// The direct sub-item of that name after making the sub-items ready, else that of the referred item.
    const TreeItem* GetConstSubTreeItemByID(TokenID name) const;
    /// Strict lookup below this item; an absolute path or a dot is refused.
    TreeItem* GetItem(TokenID path) const;
    const TreeItem* GetConstItem(TokenID path) const;
    /// Searching lookup: the first segment is searched through sub-items, referred items, namespaces and parents;
    /// the others strictly below it.
    const TreeItem* FindItem(TokenID path) const;
    /// The ancestor as many levels up as the text has characters after its first dot.
    const TreeItem* FollowDots(const char* dots) const;
    /// Finds or creates the items along a relative path below the item; the last one of class `cls`.
    TreeItem* CreateItemFromPath(const char* path, const Class* cls = nullptr) {
        return CreateItemFromPath(this, path, cls);
    }
    /// The same below `context`, which may be null: then the first segment becomes a new root.
    static TreeItem* CreateItemFromPath(TreeItem* context, const char* path, const Class* cls);
    /// The same for a path that need not end in a zero; new items take the path's spelling of their names.
    static TreeItem* CreateItemFromPath(TreeItem* context, CharPtrRange path, const Class* cls);

    // ---- namespaces

    void AddUsing(const TreeItem* ns);
    void AddUsings(const TreeItem* const* first, const TreeItem* const* last);
    void AddUsingUrls(const char* text);
    void AddUsingUrls(const char* begin, const char* end);
    void AddUsingUrl(TokenID path);
    void ClearNamespaceUsage();
    /// After a client changed the item's namespaces: the rules that names were looked up for through them (those of
    /// the item, of the items below it and of the items that use it as a namespace) are made again, as the same names
    /// may now stand for other items.
    void RebindRulesAfterNamespaceChange() const;
    /// Adds the ';'-separated namespaces of the text (after clearing the item's own ones with `replace`) and makes
    /// the rules again that look names up through them. When a name is found nowhere, or a rule made again fails,
    /// the item keeps the namespaces it had and the error passes on.
    void ChangeNamespaceUsage(const char* begin, const char* end, bool replace);
    unsigned GetNrNamespaceUsages() const;
    const TreeItem* GetNamespaceUsage(unsigned i) const;
    UsingCache* GetUsingCache() const { return m_UsingCache.get(); }
    /// The item's Using cache, made when missing (which makes those of all ancestors).
    UsingCache* GetOrCreateUsingCache() const;

    // ---- explicit suppliers

    /// Replaces the text of the ExplicitSuppliers list; the resolved list becomes stale.
    void SetExplicitSuppliersText(WeakStr text);
    /// The text as set on the item itself; empty without one.
    SharedStr GetExplicitSuppliersText() const;
    /// Whether the text was ever set on the item.
    bool HasExplicitSuppliersRecord() const { return m_ExplicitSuppliers != nullptr; }
    /// The resolved suppliers, resolving them first when stale; empty without a record.
    unsigned GetNrExplicitSuppliers() const;
    const TreeItem* GetExplicitSupplier(unsigned i) const;
    /// Drops the resolved list, so that the next use resolves again.
    void ForgetExplicitSuppliers() const;

    // ---- flags and states

    bool GetTSF(std::uint32_t mask) const { return m_Flags.Get(mask); }
    std::uint32_t GetTSFBits(std::uint32_t mask) const { return m_Flags.GetBits(mask); }
    /// The flag word as others change it; see TreeItemFlagsRef.
    TreeItemFlagsRef Flags() const;

    bool IsHidden() const { return GetTSF(TSF_IsHidden); }
    bool InHidden() const { return GetTSF(TSF_InHidden); }
    bool IsTemplate() const { return GetTSF(TSF_IsTemplate); }
    bool InTemplate() const { return GetTSF(TSF_InTemplate); }
    bool IsEndogenous() const { return GetTSF(TSF_IsEndogenous); }
    bool IsCacheItem() const { return GetTSF(TSF_IsCacheItem); }
    bool IsAutoDeleteDisabled() const { return GetTSF(TSF_AutoDeleteDisabled); }
    bool GetKeepDataState() const { return GetTSF(TSF_KeepData); }
    bool GetFreeDataState() const { return GetTSF(TSF_FreeData); }
    bool GetStoreDataState() const { return GetTSF(TSF_StoreData); }
    bool GetSortByNameState() const { return GetTSF(TSF_SortByName); }
    bool IsDataInMem() const { return GetTSF(TSF_DataInMem); }
    bool HasData() const { return GetTSF(TSF_HasData); }

    void SetIsHidden(bool on) const;
    void SetIsTemplate() const;
    void SetKeepDataState(bool on) const;
    void SetFreeDataState(bool on) const;
    void SetStoreDataState(bool on) const;
    void SetDataInMem() const;
    /// SetDataInMem, SetStorageDisabled(true) and SetKeepDataState(true) of an item without sub-items, such as a
    /// constant just made and filled, in one change of its flag word.
    void SetDataInMemKeptAndUnstored() const;
    void ClearDataInMem() const;
    void SetDsAllocated() const;
    void ClearDsAllocated() const;
    void SetRangeData() const { m_Flags.Set(TSF_HasConfigData); }

    // ---- hooks that derived classes answer

    /// Whether the item is a data item (AbstrDataItem answers true).
    virtual bool IsDataItem() const { return false; }
    /// Whether the item is a unit (AbstrUnit answers true).
    virtual bool IsUnit() const { return false; }
    /// For a unit that is the default unit of its unit class: the name of its value class; else null.
    virtual const char* GetDefaultUnitValueClassName() const { return nullptr; }
    virtual bool IsTiled() const { return false; }
    /// Brings the item in line with the item it refers to; data items check their units.
    virtual void Unify(const TreeItem* refItem, const char* leftRole, const char* rightRole) const;
    /// "container" for a plain item.
    virtual SharedStr GetSignature() const;

    // ---- calculation rule and meta information

    /// The referred item as it is, without working it out.
    const TreeItem* GetCurrRefItem() const { return m_ReferredItem.get(); }
    /// The referred item after the parent's meta information is up to date. Asked of units and results at every
    /// step of a calculation: an item that refers to nothing and has no rule to work out, without a parent or with
    /// one whose meta information is known, as most units, result units and cache items, answers here.
    const TreeItem* GetReferredItem() const {
        if (!m_ReferredItem && !m_Calculator && m_CalcRule.empty() && (!m_Parent || m_Parent->IsMetaInfoKnown()))
            return nullptr;
        return GetReferredItemAnew();
    }
    /// GetReferredItem where the quick answer does not hold.
    const TreeItem* GetReferredItemAnew() const;
    /// The last item of the chain of referred items, without working out any link.
    const TreeItem* GetCurrUltimateItem() const {
        const TreeItem* item = this;
        while (const TreeItem* next = item->GetCurrRefItem())
            item = next;
        return item;
    }
    /// Installs the referred item (counted); the calculation rule sets it.
    void SetReferredItem(const TreeItem* r) const;
    /// Whether the meta information is known, so that UpdateMetaInfo has nothing to do: known at the last time
    /// stamp (a passor, which takes no part in the determination of states, once it came that far), also while the
    /// item is busy with a later step (its data, say), as long as that is not the determination or the meta
    /// information itself, which are recursions for UpdateMetaInfoAnew to report. The flags are read once.
    bool IsMetaInfoKnown() const {
        const std::uint32_t state =
            m_State.GetBits(AF_BusyMask | AF_ProgressMask | AF_Passor | std::uint32_t(ASF_MakingCalculator));
        const std::uint32_t busy = state & AF_BusyMask;
        if (busy == ShiftedState(PS_DetermineState) || busy == ShiftedState(PS_MetaInfo) ||
            (state & ASF_MakingCalculator) || (state & AF_ProgressMask) < PS_MetaInfo)
            return false;
        return (state & AF_Passor) || GetLastDetermineTS() >= UpdateMarker::impl::tsLast.load();
    }
    /// Brings the meta information up to date, once per change. Asked at every step of a calculation, which mostly
    /// finds it known.
    void UpdateMetaInfo() const {
        if (!IsMetaInfoKnown())
            UpdateMetaInfoAnew();
    }
    /// UpdateMetaInfo where the quick answer does not hold.
    void UpdateMetaInfoAnew() const;
    /// The steps of UpdateMetaInfo once it has found them due.
    void UpdateOwnMetaInfo() const;
    /// As its calculator makes its data: the item takes the time stamp of what its rule names, when that is later.
    void TakeChangeOfCalculator() const;
    ActorVisitState SuspendibleUpdate(ProgressState state) const override;
    /// Refuses a change of a property of an endogenous item outside calculation.
    void AssertPropChangeRights(const char* changeWhat) const override;
    /// Whether the item can take over the result item; else it fails.
    virtual bool _CheckResultType(const TreeItem* result) const;
    const SharedStr& GetCalcRuleText() const { return m_CalcRule; }
    /// Whether the item has a calculation rule; the parent's rule may give it one. Never inside a template.
    bool HasCalculator() const;
    /// The calculator, made from the rule text when there is none; throws the item's failure when it cannot be made.
    AbstrCalculator* GetCalculator() const;
    /// The calculator as it is, without making one.
    AbstrCalculator* GetCurrCalculator() const { return m_Calculator.get(); }
    /// Installs a calculator (or none) and the referred item that its result gives.
    void SetCalculator(AbstrCalculator* calculator) const;
    /// Installs a new calculator (or none, to make it again from the rule) for an item that a new call fills again,
    /// and invalidates it; the interest that the item holds passes from the old calculator and result to the new.
    /// While meta information is being worked out on this thread, this waits until it is complete: the renewed
    /// interest asks the parent, which the call is still filling, for its meta information. For an item of
    /// interest it also waits while a state determination runs on the thread, until the last one has ended.
    void RefillForNewCall(AbstrCalculator* calculator) const;
    /// Takes away the calculators that the result of the item's rule gave its sub-items, and below them, for an item
    /// whose rule is taken away: they are what the script declares again, as in a new load of it.
    void ForgetCalculatorsSetByRule() const;
    /// The fills that waited for the meta information on this thread to be complete; none while it is not.
    static void CompleteWaitingRefills();
    /// The last item of the chain of referred items, each link worked out.
    const TreeItem* GetUltimateItem() const;
    /// The first item after this one along the worked-out chain that is not a cache item; null when none is.
    const TreeItem* GetSourceItem() const;
    /// The same over the chain as it is.
    const TreeItem* GetCurrSourceItem() const;
    /// The last item along the worked-out chain that is not a cache item; the item itself when there is none.
    const TreeItem* GetUltimateSourceItem() const;
    /// The item as an expression for use as an operator argument; `policy` is an oper_arg_policy.
    virtual LispRef GetAsLispRef(std::uint32_t policy) const;
    /// Refuses a change of data of a calculated or loadable item; warns for an endogenous one.
    void AssertDataChangeRights(const char* changeWhat) const override;
    /// False inside a template, else whether "IntegrityCheck" has a value of its own.
    bool HasIntegrityChecker() const;
    /// The integrity checker, made on first use; the item fails at Validation when it cannot be made.
    AbstrCalculator* GetIntegrityChecker() const;
    /// Steps of the meta information and the referred item that the calculation rule adds; the parent's meta
    /// information is known already.
    void WorkOutReferredItem() const;
    /// HasCalculator where the parent's meta information has just been brought up to date.
    bool HasCalculatorOnceParentKnown() const;
    /// After an invalidation that kept the calculator: the referred item is its result again.
    void ReferToKeptCalculatorsResult() const;
    void UpdateRuleMetaInfo() const;
    void UnifyWithRuleResult() const;
    /// For an item without a rule: binds its range or data to what the calculation cache holds for it.
    void MapToCache() const;

    // ---- storage binding

    /// The item's own storage manager, made on first use from StorageName, StorageType and StorageReadOnly; null
    /// when the item has no storage of its own. A manager made for other values than the current ones is dropped.
    AbstrStorageManager* GetStorageManager() const;
    /// The manager the item holds now, without making one.
    AbstrStorageManager* GetCurrStorageManager() const { return m_StorageManager.get(); }
    /// Whether the item holds a manager or has a StorageName of its own (never a cache item, an item in a template
    /// or an item with storage disabled).
    bool HasStorageManager() const;
    /// Sets the three storage properties, drops the held manager and invalidates the item.
    void SetStorageManager(const char* storageName, const char* storageType, bool readOnly);
    /// Runs a change of the storage properties; when it is refused (an item of interest makes its new manager at
    /// once, and a storage that cannot be made throws), the held manager is put back, and with `restoreProps` the
    /// three properties as well, before the refusal passes on.
    void ChangeStorageBinding(void (*change)(TreeItem* item, void* context), void* context, bool restoreProps);
    /// Lets go of the items that the storage of this holder added below it, so that another storage completes
    /// the tree as it would in a new session; the items below a holder of their own are that holder's.
    void TakeBackStorageMadeItems();
    /// A column that the storage named before made, and that stayed in the tree because a rule or a client still
    /// held it, is the column of its name of the storage named now: the tree holds it again, as it holds the columns
    /// that this storage makes, so that it stays when those who held it let go. Nothing for any other item.
    void KeepAsStorageColumn() const;
    /// Disabling also drops the held manager, which then does not commit on close.
    void DisableStorage(bool disable);
    /// Lets go of the held manager, which does not commit on close; for the destructor and the release of holds.
    void DropStorageManager() const;
    /// Lets go of a held manager that only reads, so that the next request makes the manager anew, with the
    /// writes that the item's properties allow now.
    void DropReadOnlyStorageManager() const;
    /// This item or the nearest ancestor that binds a storage; with mustBeWritable none when its manager is
    /// read-only. The item's own flags are asked first, every time, and inline: they are set on new items and on
    /// whole sub-trees without a change of the storage bindings, and they rule out most items that calculation
    /// asks, its results.
    const TreeItem* GetStorageParent(bool mustBeWritable) const {
        if (GetTSFBits(TSF_IsCacheItem | TSF_InTemplate | TSF_StorageDisabled))
            return nullptr;
        return GetStorageParentAnew(mustBeWritable);
    }
    bool IsLoadable() const;
    bool IsStorable() const;
    /// Whether the data are read from storage rather than calculated; kept in the actor flags.
    bool IsDataReadable() const;
    bool IsEditable() const;
    /// Declares the current values configuration data: not read from storage, written with the configuration and
    /// kept by invalidation. A data block's values are calculated into the item first.
    void SetConfigData();
    /// Writes the item's data to the holder's storage; false for a plain item.
    virtual bool DoWriteItem(const TreeItem* storageHolder) const;

    // ---- data preparation, update and commit

    /// Makes the item's data ready for reading as `type` asks: true when they are; false when the preparation
    /// failed or was suspended (the failure state tells which), or raises the failure with DRL_ThrowOnFail.
    virtual bool PrepareDataUsage(DrlType type) const;
    bool PrepareData() const;
    /// True at once for an item nobody is interested in; else PrepareData, where only an unfinished preparation
    /// of an item that has not failed answers false. Errors are swallowed.
    bool TryPrepareDataUsage() const;
    /// Whether the item's calculated data must be prepared before the item is updated.
    bool MustPrepare() const;
    /// Reads the item's data from its storage, once: a failed read is not tried again before an invalidation.
    void ReadItem(bool mustComplete) const;
    /// Reads the item's data from the holder's storage; false for a plain item.
    virtual bool DoReadItem(const TreeItem* storageHolder);
    /// Writes updated data to storage; false when that did not succeed (failed or suspended).
    bool CommitDataChanges() const;
    /// New data of the item were written: they are not read from storage, stand at PrimaryData (also when the item
    /// had got further, so that they are checked and stored again) and carry the active change time stamp.
    void MarkDataWritten() const;

    // ---- interest, invalidation and memory

    ActorVisitState VisitSuppliers(ActorVisitor& visitor) const override;
    /// Drops the item's value: from the calculation cache when its store is allocated there, else from memory.
    void DropValue() const;
    /// Releases memory that nobody needs.
    void TryCleanupMem() const;
    /// For a plain item: true when its data are in memory and nobody keeps them.
    virtual bool TryCleanupMemImpl() const;
    /// An item with interest or TSF_KeepData, or a cache item whose parent is one.
    bool IsPartOfInterest() const;

    // ---- copying

    /// Copies the item with its sub-tree as the sub-item `name` of `dest` (a new root when `dest` is null; the
    /// empty name copies into `dest` itself), as `context` says. Answers the copy, or null when the context allows
    /// only existing items and `dest` has none of that name. Items copied before an error stay.
    TreeItem* Copy(TreeItem* dest, ItemName name, CopyTreeContext& context) const;

    // ---- writing as configuration

    /// Writes the item as configuration: its element with its properties, the data that only the configuration
    /// gives, and its declared sub-items. Below the top level, an item whose ConfigStore names a file is written
    /// as an include of that file, and into that file when the writer writes to one.
    void XML_Dump(OutStreamBase* out) const override;

    // ---- properties

    /// Reads a property's text as the property table resolves it: the item's own value, else that of the item it
    /// refers to. The property table installs the reader; until then every property reads as empty.
    using PropertyReader = SharedStr (*)(const TreeItem* item, TokenID propName);
    /// Answers the reader installed before.
    static PropertyReader SetPropertyReader(PropertyReader reader);
    SharedStr ReadPropertyText(TokenID propName) const;
    /// The values of the item's stored properties; the property definitions read and change them.
    StoredPropValues& GetStoredProps() const { return m_StoredProps; }
    /// Whether the item takes over the values of the item that it refers to: those that it has no own value for are
    /// read from there, so that they follow a change made there after the copies were taken. Set when the copies
    /// are taken, cleared when they are erased.
    bool TakesOverStoredProps() const { return m_State.Get(ASF_TakesOverProps); }
    void SetTakesOverStoredProps(bool on) const { m_State.Set(ASF_TakesOverProps, on); }
    /// Whether the item was added by the storage of its holder for what the storage holds (a column that the
    /// script does not declare), rather than declared: another storage given to the holder takes it back.
    bool IsStorageMade() const { return m_State.Get(ASF_StorageMade); }
    void SetStorageMade() const { m_State.Set(ASF_StorageMade, true); }
    /// The marks of InterestStartMark (ItemDataSteps.h): the item's first interest is being started, and it was
    /// changed meanwhile.
    bool GetInterestStartFlag(TreeItemActorFlags flag) const { return m_State.Get(flag); }
    void SetInterestStartFlag(TreeItemActorFlags flag, bool on) const { m_State.Set(flag, on); }
    /// The calculation rule as the property "Expr" reads it: the parent's meta information is brought up to date
    /// first.
    SharedStr GetExpr() const;
    /// Replaces the calculation rule. Checks the rights under "CalculationRule" and refuses an item whose
    /// calculator comes from its parent; a text that differs (compared exactly) drops the calculator,
    /// invalidates the item and notifies NC_Changed.
    void SetExpr(WeakStr rule);
    /// Gives the item the rule text as it stands, without checks or effects (copying).
    void SetExprText(WeakStr rule) { m_CalcRule = rule; }
    /// Records the state; reaching PrimaryData, Validation or Commit from below PrimaryData notifies that state.
    void SetProgress(ProgressState state) const override;

    // ---- source locations

    void SetLocation(SourceLocation* location);
    SourceLocation* GetLocation() const { return m_Location.get(); }
    /// The file of the nearest location on the way up; empty when there is none.
    SharedStr GetConfigFileName() const;
    unsigned GetConfigFileLineNr() const;
    unsigned GetConfigFileColNr() const;

    // ---- process-wide counters, raised and lowered in pairs on the main thread

    /// While above zero, new items are endogenous and changes to endogenous items are allowed.
    static unsigned s_MakeEndoLockCount;
    /// While above zero, state-change notifications are silent.
    static unsigned s_NotifyChangeLockCount;
    /// Kept for the configuration parser.
    static unsigned s_ConfigReadLockCount;

protected:
    TreeItem();
    ~TreeItem() override;

    void DoInvalidate() const override;
    /// Notifies a failure at a new stage: NC_DataFailed, NC_ValidationFailed or NC_MetaInfoFailed.
    void OnFailed(ProgressState previous, ProgressState state) const override;
    void StartInterest() const override;
    void StopInterest() const override;
    /// Fails the item, at its meta information, because the supplier refused its interest with the reason; the
    /// supplier is null when it is not known.
    void FailForRefusedInterest(const Actor* supplier, WeakStr reason) const;
    /// The update steps: containers are ready, calculated data are prepared, the integrity check is made at
    /// Validation and the data are written to storage at Commit.
    ActorVisitState DoUpdate(ProgressState state) override;
    /// Adds the item's source name to the reason and notifies a failure at another stage than before.
    void DoFail(WeakStr reason, ProgressState state) const override;
    /// The suppliers' latest change, or the change time of the storage the data are read from when later.
    unsigned DetermineLastSupplierChange(SharedStr& failReason, ProgressState& failState) const override;
    /// The latest change of what a failed integrity checker reads, which is no supplier of the item; 0 without one.
    unsigned FailedCheckerChange() const;
    /// Clears TSF_DataInMem; data items release their data.
    virtual void ClearData() const;
    /// Gives `dest` the source's TSF_HasConfigData; units and data items copy their own properties.
    virtual void CopyProps(TreeItem* dest, const CopyTreeContext& context) const;

private:
    static PersistentObject* CreateTreeItem();
    static TreeItem* CreateNewItem(TreeItem* parent, ItemName name, const Class* cls);
    void SetName(ItemName name);
    void LinkSubItem(TreeItem* item);
    void UnlinkSubItem(TreeItem* item);
    /// Whether the item is in its parent's list of sub-items, where each has a previous one (the first, the last).
    bool IsLinked() const { return m_PrevItem != nullptr; }
    void SortSubItems() const;
    void RelinkSubItems(const std::vector<TreeItem*>& items) const;
    void ReleaseHolds();
    void CloseConfiguration();
    void PassInHidden(bool hidden) const;
    void MarkInTemplate() const;
    void ResolveExplicitSuppliers() const;
    /// GetStorageParent for an item whose own flags leave it a candidate.
    const TreeItem* GetStorageParentAnew(bool mustBeWritable) const;
    /// GetStorageParent(false) by a walk up the tree, for an item whose own flags leave it a candidate; the item
    /// keeps the answer.
    const TreeItem* FindStorageParentAnew() const;
    /// Sets or clears TSF_StorageDisabled; the items below, if any, look for their storage holders anew.
    void SetStorageDisabled(bool disabled) const;
    /// Gives the result that this item lets go of the name it would have taken from this item.
    void HandOverName(const TreeItem* result) const;

    // sub-item list; the previous pointer of the first sub-item points to the last one
    TreeItem* m_FirstSubItem = nullptr;
    TreeItem* m_NextItem = nullptr;
    TreeItem* m_PrevItem = nullptr;
    mutable SharedPtr<const TreeItem> m_ReferredItem;
    mutable treeitem_flag_set m_Flags;
    TokenID m_Name;
    /// The spelling of the name where it differs from the token's text; empty where it does not.
    SharedStr m_Spelling;
    mutable TokenID m_FullName = TokenID::GetUndefinedID();
    unsigned m_NrSubItems = 0;
    /// A parentless cache item is named after the item whose rule it is the result of. The name is worked out
    /// when it is first asked for, or when that item lets go of its result, whichever comes first: most results
    /// are never named.
    mutable const TreeItem* m_NameSource = nullptr;
    SharedPtr<TreeItem> m_Parent;
    /// What the last walk up the tree found as storage holder, with the epoch of the storage bindings it was found
    /// at (StorageBinding.cpp).
    mutable std::atomic<std::uint64_t> m_KeptStorageParent = 0;
    std::unique_ptr<SubItemIndex> m_SubItemIndex;

protected:
    SharedStr m_CalcRule;

private:
    std::unique_ptr<ExplicitSupplierList> m_ExplicitSuppliers;
    mutable std::unique_ptr<UsingCache> m_UsingCache;

protected:
    ForwardSharedPtr<AbstrStorageManager> m_StorageManager;
    ForwardSharedPtr<AbstrCalculator> m_Calculator;
    ForwardSharedPtr<AbstrCalculator> m_IntegrityChecker;

private:
    SharedPtr<SourceLocation> m_Location;
    mutable StoredPropValues m_StoredProps;

    friend class UsingCache;
    friend class TreeItemFlagsRef;
};

/// The flag word of an item as the code outside the item changes it: a change of TSF_StorageDisabled also reaches
/// the storage holders that the items below have kept.
class TreeItemFlagsRef {
public:
    explicit TreeItemFlagsRef(const TreeItem& item) : m_Item(item) {}

    bool Get(std::uint32_t mask) const { return m_Item.m_Flags.Get(mask); }
    std::uint32_t GetBits(std::uint32_t mask) const { return m_Item.m_Flags.GetBits(mask); }
    void Set(std::uint32_t mask) const { Change(mask, true); }
    void Set(std::uint32_t mask, bool on) const { Change(mask, on); }
    void Clear(std::uint32_t mask) const { Change(mask, false); }

    ValueComposition GetValueComposition() const { return m_Item.m_Flags.GetValueComposition(); }
    void SetValueComposition(ValueComposition vc) const { m_Item.m_Flags.SetValueComposition(vc); }
    void SetValueCompositionUnshared(ValueComposition vc) const { m_Item.m_Flags.SetValueCompositionUnshared(vc); }
    bool IsDataCheckModeKnown() const { return m_Item.m_Flags.IsDataCheckModeKnown(); }
    DataCheckMode GetDataCheckMode() const { return m_Item.m_Flags.GetDataCheckMode(); }
    void SetDataCheckMode(DataCheckMode mode) const { m_Item.m_Flags.SetDataCheckMode(mode); }

private:
    void Change(std::uint32_t mask, bool on) const {
        if (mask & TSF_StorageDisabled)
            m_Item.SetStorageDisabled(on);
        if (const std::uint32_t others = mask & ~std::uint32_t(TSF_StorageDisabled))
            m_Item.m_Flags.Set(others, on);
    }

    const TreeItem& m_Item;
};

inline TreeItemFlagsRef TreeItem::Flags() const {
    return TreeItemFlagsRef(*this);
}

/// While it lives, the items made are endogenous and changes to endogenous items are allowed.
class MakeEndoLock {
public:
    MakeEndoLock() { ++TreeItem::s_MakeEndoLockCount; }
    ~MakeEndoLock() { --TreeItem::s_MakeEndoLockCount; }
    MakeEndoLock(const MakeEndoLock&) = delete;
    MakeEndoLock& operator=(const MakeEndoLock&) = delete;
};

/// Lets go of an item. Inside the destruction of another item, the item is let go after that destruction
/// instead of within it, so that releasing a long chain of items (parents, referred items, the items that
/// calculators name) takes one destructor at a time and no stack depth in the length of the chain.
void ReleaseInTurn(SharedPtr<const TreeItem>&& item) noexcept;

/// The name search of one name from a context item: its Using cache when it has one, else its sub-items, its
/// referred item's sub-items, and then the same from each ancestor.
const TreeItem* FindTreeItemByID(const TreeItem* context, TokenID name);

/// For a path from `context` that leads into the result of an item's rule (as "S/nr_OrgEntity" into the unit that
/// S's rule made), the last item along the path that no rule made: the item whose change may give the path another
/// item. Null when no prefix of the path names such an item.
const TreeItem* FindResultCarrier(const TreeItem* context, TokenID path);

/// For a path from `context`, each item along it whose next step the path takes among the sub-items of the item's
/// referred item rather than its own (as "Alias/V" reaches Source/V when the rule of Alias is "Source"): a new rule
/// of such an item gives the path another item. From the last step to the first; empty for most paths.
std::vector<const TreeItem*> FindReferralCarriers(const TreeItem* context, TokenID path);

/// Prepares the data item's data for a user (PrepareData); a failure of the data item fails the user too, unless
/// the user failed already.
bool PrepareDataForUser(const TreeItem* user, const AbstrDataItem* data);

/// The root item of the current session, where absolute paths start; null while no session is open. The session
/// sets it when it opens and clears it before its root goes.
const TreeItem* GetSessionRoot();
void SetSessionRoot(const TreeItem* root);

} // namespace kel
