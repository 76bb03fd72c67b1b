#include "tree/items/properties/TreeItemProps.h"

#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AsideDataBlocks.h"
#include "tree/items/ItemDataSteps.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemClass.h"
#include "tree/items/UsingCache.h"
#include "tree/items/notify/StateChange.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageError.h"
#include "tree/storage/StorageNames.h"
#include "tree/units/AbstrUnit.h"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace kel {

// ---- The three kinds of definition

namespace {

bool IsExpr(unsigned flags) {
    return flags & PF_Expr;
}
bool IsSupplier(unsigned flags) {
    return flags & PF_Supplier;
}
bool IsNotCopied(unsigned flags) {
    return flags & PF_NotCopied;
}

/// What a changed value does to the item, by the change mode; the client hears of it in every case.
void AfterChange(const AbstrPropDef& def, TreeItem* item) {
    switch (def.GetChgMode()) {
    case chg_mode::invalidate: item->Invalidate(); break;
    case chg_mode::eval: item->TriggerEvaluation(); break;
    case chg_mode::none: break;
    }
    if (item->InTemplate())
        MarkChangeInTemplate(item, UpdateMarker::GetActiveTS());
    NotifyStateChange(item, NC_Changed);
}

} // namespace

template <typename O, typename V>
StoredPropDef<O, V>::StoredPropDef(const char* name, PropModes modes, unsigned flags, bool runTime)
    : PropDef<O, V>(name, modes.set, modes.xml, modes.cpy, modes.chg, IsNotCopied(flags), IsExpr(flags),
                    IsSupplier(flags)) {
    if (runTime)
        m_Holders = std::make_unique<StoredPropHolders>();
}

template <typename O, typename V>
StoredPropDef<O, V>::~StoredPropDef() {
    if (!m_Holders)
        return;
    std::vector<const TreeItem*> holders(m_Holders->begin(), m_Holders->end());
    for (const TreeItem* item : holders)
        item->GetStoredProps().Erase(this);
}

template <typename O, typename V>
V StoredPropDef<O, V>::GetStoredValue(const O* item) const {
    if (const StoredPropValue* value = item->GetStoredProps().Find(this))
        return std::get<V>(*value);
    return V();
}

template <typename O, typename V>
V StoredPropDef<O, V>::GetValue(const O* item) const {
    // A value taken over is read where it came from: the copy is as old as the item's meta information, and a
    // change there that leaves the item's data valid (change mode none) does not renew it. Only the properties
    // that are copied with an item (copy mode all) are taken over.
    if (this->GetCpyMode() < cpy_mode::all)
        return GetStoredValue(item);
    while (item->TakesOverStoredProps()) {
        const StoredPropValue* value = item->GetStoredProps().Find(this);
        if (value && !item->GetStoredProps().IsCopy(this))
            return std::get<V>(*value);
        const TreeItem* referred = item->GetCurrRefItem();
        if (!referred)
            break;
        item = referred;
    }
    return GetStoredValue(item);
}

template <typename O, typename V>
void StoredPropDef<O, V>::SetValue(O* item, param_type value) const {
    item->AssertPropChangeRights(this->GetName());
    struct Request {
        const StoredPropDef* def;
        V value;
    } request{this, V(value)};
    const auto set = [](TreeItem* target, void* context) {
        const Request& r = *static_cast<const Request*>(context);
        const bool changed = !(r.def->GetStoredValue(target) == r.value);
        // The items that the former storage added for what it holds go with its name or kind, as they do when a
        // client binds another storage in one call: they stood for that storage's columns.
        const AbstrPropDef* changedDef = r.def;
        if (changed && (changedDef == storageNamePropDefPtr || changedDef == storageTypePropDefPtr))
            target->TakeBackStorageMadeItems();
        if (detail::IsNonDefault<V>(r.value))
            target->GetStoredProps().Set(target, r.def, StoredPropValue(r.value), r.def->m_Holders.get());
        else
            target->GetStoredProps().Erase(r.def);
        if (changed)
            target->GetStoredProps().MarkChange(target, UpdateMarker::GetActiveTS());
        // A storage that may be written again is to get the values that were made while it was read-only: the items
        // bound to it are made again, as after another storage name. Made read-only, it keeps what it holds. A
        // manager that was made only to read, as the holder was read-only when it was first asked for, would refuse
        // those writes for good: it is made anew.
        if (changed && static_cast<const AbstrPropDef*>(r.def) == storageReadOnlyPropDefPtr &&
            !detail::IsNonDefault<V>(r.value)) {
            target->DropReadOnlyStorageManager();
            target->Invalidate();
        }
        AfterChange(*r.def, target);
    };
    // A storage property set on its own, as a property editor does, is refused as the whole binding is when the
    // item cannot make the storage it now names: the item keeps the storage it had.
    const AbstrPropDef* self = this;
    // A root holds no storage: a name given to it would be refused by every later request for its storage, and no
    // item of the configuration could be calculated meanwhile. A script that names one still loads as it stands.
    if constexpr (std::is_same_v<V, SharedStr>)
        if (self == storageNamePropDefPtr && TreeItem::s_ConfigReadLockCount == 0 && !item->GetTreeParent() &&
            !request.value.empty())
            throwRootStorageError(*item, AbstrStorageManager::GetFullStorageName(item, request.value).c_str());
    if (self == storageNamePropDefPtr || self == storageTypePropDefPtr || self == storageReadOnlyPropDefPtr)
        item->ChangeStorageBinding(set, &request, true);
    else
        set(item, &request);
}

template <typename O, typename V>
bool StoredPropDef<O, V>::HasNonDefaultValue(const PersistentObject* object) const {
    // A copy taken over from the referred item is no value of the item's own: a saved script leaves it out, and a
    // look-up along the referred items finds it where it came from.
    const TreeItem* item = this->Owner(object);
    return item->GetTSF(TSF_HasStoredProps) && item->GetStoredProps().Find(this) &&
           !item->GetStoredProps().IsCopy(this);
}

template <typename O, typename V>
void StoredPropDef<O, V>::RemoveValue(PersistentObject* object) const {
    this->Owner(object)->GetStoredProps().Erase(this);
}

FlagPropDef::FlagPropDef(const char* name, PropModes modes, std::uint32_t mask, Setter setter, Test nonDefault)
    : PropDef(name, modes.set, modes.xml, modes.cpy, modes.chg), m_Mask(mask), m_Setter(setter),
      m_NonDefault(nonDefault) {}

bool FlagPropDef::GetValue(const TreeItem* item) const {
    return item->GetTSF(m_Mask);
}

void FlagPropDef::SetValue(TreeItem* item, bool value) const {
    const bool changed = GetValue(item) != value;
    m_Setter(*this, item, value);
    // The flag's text is one that a rule can read (PropValue), as that of a stored value: such a rule gives another
    // result now, though nothing else of the item need change.
    if (changed && GetValue(item) == value)
        item->GetStoredProps().MarkChange(item, UpdateMarker::GetActiveTS());
    // The client hears of it as of a stored value, so that what it shows of the item follows.
    NotifyStateChange(item, NC_Changed);
}

bool FlagPropDef::HasNonDefaultValue(const PersistentObject* object) const {
    const TreeItem* item = Owner(object);
    return m_NonDefault ? m_NonDefault(item) : GetValue(item);
}

template <typename V>
ComputedPropDef<V>::ComputedPropDef(const char* name, PropModes modes, unsigned flags, Ops ops)
    : PropDef<TreeItem, V>(name, modes.set, modes.xml, modes.cpy, modes.chg, IsNotCopied(flags), IsExpr(flags),
                           IsSupplier(flags)),
      m_Ops(ops) {}

template <typename V>
void ComputedPropDef<V>::SetValue(TreeItem* item, param_type value) const {
    if (!m_Ops.set)
        this->ThrowSetValueError(item);
    // While a script is read no rule has read the text yet, and working it out would make rules before the script
    // is whole: the namespaces that a container uses are resolved through the containers around it, whose rules
    // would look up their names before the session can find them or the items declared after them are there, and
    // keep that failure.
    if (TreeItem::s_ConfigReadLockCount != 0) {
        m_Ops.set(item, value);
        return;
    }
    const V before = GetRawValue(item);
    m_Ops.set(item, value);
    // The text is one that a rule can read (PropValue), as that of a stored value: such a rule gives another result
    // now, also where nothing else of the item changed, as with the namespaces that a container uses.
    if (!(GetRawValue(item) == before))
        item->GetStoredProps().MarkChange(item, UpdateMarker::GetActiveTS());
}

template <typename V>
bool ComputedPropDef<V>::HasNonDefaultValue(const PersistentObject* object) const {
    const TreeItem* item = this->Owner(object);
    return m_Ops.nonDefault ? m_Ops.nonDefault(item) : detail::IsNonDefault<V>(GetRawValue(item));
}

template <typename V>
void ComputedPropDef<V>::CopyValue(const PersistentObject* source, PersistentObject* target) const {
    if (m_Ops.copy)
        return m_Ops.copy(this->Owner(source), this->Owner(target));
    SetValue(this->Owner(target), GetRawValue(this->Owner(source)));
}

template class StoredPropDef<TreeItem, SharedStr>;
template class StoredPropDef<TreeItem, TokenID>;
template class StoredPropDef<TreeItem, bool>;
template class ComputedPropDef<SharedStr>;
template class ComputedPropDef<TokenID>;
template class ComputedPropDef<bool>;
template class ComputedPropDef<UInt32>;

// ---- Looking a value up along referred items

namespace {

SharedStr NoEvaluator(const TreeItem* context, WeakStr text) {
    context->throwItemErrorF("Cannot evaluate %s: no calculation rules are available", text);
}

StringExprEvaluator s_Evaluator = &NoEvaluator;

/// The item whose value stands in when this one has none: the one it refers to, passing over cache items.
const TreeItem* NextReferredItem(const TreeItem* item) {
    do
        item = item->GetReferredItem();
    while (item && item->GetTSF(TSF_IsCacheItem));
    return item;
}

} // namespace

StringExprEvaluator SetStringExprEvaluator(StringExprEvaluator evaluator) {
    StringExprEvaluator previous = s_Evaluator;
    s_Evaluator = evaluator ? evaluator : &NoEvaluator;
    return previous;
}

SharedStr TreeItemPropertyValue(const TreeItem* item, const AbstrPropDef* def) {
    KEL_PRECONDITION(def);
    for (; item; item = NextReferredItem(item)) {
        // A value taken over from the referred item was copied when the item's meta information was last worked out;
        // the referred item has it as it is now.
        if (item->GetTSF(TSF_HasStoredProps) && item->GetStoredProps().IsCopy(def))
            continue;
        SharedStr text = def->GetValueAsSharedStr(item);
        if (def->IsExprProp() && !text.empty() && *text.begin() == '=')
            text = s_Evaluator(item, text);
        if (!text.empty())
            return text;
    }
    return SharedStr();
}

bool TreeItemHasPropertyValue(const TreeItem* item, const AbstrPropDef* def) {
    KEL_PRECONDITION(def);
    for (; item; item = NextReferredItem(item))
        if (def->HasNonDefaultValue(item))
            return true;
    return false;
}

// ---- The calculation rule as a property

SharedStr TreeItem::GetExpr() const {
    if (const TreeItem* parent = GetTreeParent())
        parent->UpdateMetaInfo();
    return m_CalcRule;
}

void TreeItem::SetExpr(WeakStr rule) {
    if (GetTSF(TSF_CalcSetByParent))
        throwItemErrorF("SetExpr('%s') not allowed since Calculator is set by parent", rule);
    // Rules are compared exactly: 'ABC' and 'abc' are different rules.
    if (m_CalcRule.view() == rule.view())
        return;
    AssertPropChangeRights("CalculationRule");
    // A block of values gives way to a rule given after it as well, and comes back when the rule is taken away, as
    // a unit's declared range does.
    if (IsDataItem() && !rule.empty() && m_CalcRule.empty() && !GetTSF(TSF_CalcSetByParent))
        SetAsideDataBlock(static_cast<const AbstrDataItem*>(this));
    // Values given to a data item, and the range given to a unit, give way to a rule given after them: from now on
    // the rule calculates them.
    if ((IsDataItem() || IsUnit()) && !rule.empty() && GetTSF(TSF_HasConfigData)) {
        // The declared range is kept aside for when the rule is taken away again.
        if (IsUnit())
            static_cast<AbstrUnit*>(this)->SetAsideConfiguredRange();
        m_Flags.Clear(TSF_HasConfigData);
        // Nothing else drops a configured range, which would stand in for the rule's range as if it were made.
        if (IsUnit())
            DropValue();
    }
    m_CalcRule = rule;
    // A container's contents came from the old rule: the new one fills it again.
    if (!IsDataItem() && !IsUnit())
        ClearDataInMem();
    // A new rule changes the configuration, also where nothing has determined the item yet and so nothing is
    // invalidated: the change takes a time stamp of its own.
    UpdateMarker::TriggerFreshTS();
    // The calculator of the old rule goes and the item is invalidated; the new rule's calculator is made when it is
    // next asked for. An item of interest hands its interest over from the old calculator to the new one, after its
    // parent's meta information is made when the parent's rule is setting this one.
    RefillForNewCall(nullptr);
    if (rule.empty())
        ForgetCalculatorsSetByRule();
    if (IsDataItem() && rule.empty())
        RestoreDataBlock(static_cast<const AbstrDataItem*>(this));
    // A unit whose rule is taken away counts with the range it was declared with, as a new load of its script.
    if (IsUnit() && rule.empty())
        static_cast<AbstrUnit*>(this)->RestoreConfiguredRange();
    // What the item refers to is searched for the names of rules that use the item as a namespace, or lie below it
    // with namespaces of their own: its name list goes, and those rules look their names up again, as in a session
    // that loaded the new rule. They found, or missed, their names through what the old rule referred to. The rules
    // that a calculation gives the items it makes are part of that calculation, which looks its names up itself.
    if (m_UsingCache && !IsEndogenous()) {
        m_UsingCache->Reset();
        RebindRulesAfterNamespaceChange();
    }
    MarkChangeInTemplate(this, UpdateMarker::GetActiveTS());
    NotifyStateChange(this, NC_Changed);
}

// ---- The table

namespace {

constexpr PropModes c_Construction{set_mode::construction, xml_mode::name, cpy_mode::none, chg_mode::none};
constexpr PropModes c_ReadOnly{set_mode::none, xml_mode::none, cpy_mode::none, chg_mode::none};

constexpr PropModes Optional(cpy_mode cpy, chg_mode chg = chg_mode::none) {
    return {set_mode::optional, xml_mode::element, cpy, chg};
}

constexpr auto c_Expr = cpy_mode::expr;
constexpr auto c_All = cpy_mode::all;
constexpr auto c_SubExpr = cpy_mode::subexpr;

/// The rights check that every setter makes first, under the property's name.
void CheckRights(const AbstrPropDef& def, const TreeItem* item) {
    item->AssertPropChangeRights(def.GetName());
}

/// KeepData, FreeData and StoreData are written where they differ from the parent's (a root: where set).
template <std::uint32_t Mask>
bool DiffersFromParent(const TreeItem* item) {
    const TreeItem* parent = item->GetTreeParent();
    return item->GetTSF(Mask) != (parent && parent->GetTSF(Mask));
}

/// Whether a reader that has the namespaces `before` finds `ns` by `name`: it asks them from the last to the first.
bool ReadsAs(TokenID name, const std::vector<const TreeItem*>& before, const TreeItem* ns) {
    for (auto other = before.rbegin(); other != before.rend(); ++other) {
        const TreeItem* found = nullptr;
        try {
            found = (*other)->FindItem(name);
        } catch (const KelException&) {
            return false; // the reader would fail on this name
        }
        if (found)
            return found == ns;
    }
    return false;
}

/// The name of an ancestor counted from the parent, where a rule's names are read: "." the parent, ".." its parent.
TokenID DotPath(const TreeItem* item, const TreeItem* ancestor) {
    std::string dots = ".";
    for (const TreeItem* up = item->GetTreeParent(); up && up != ancestor; up = up->GetTreeParent())
        dots += '.';
    return TokenID(dots.c_str());
}

/// The namespaces that the script gave, in their order. Only the parent in its own first place goes without saying:
/// another ancestor, or the parent named again, is searched before the parents and must be written to stay so. A
/// reader resolves each name from the namespaces that it has already, the last first, so each is written by the
/// first name that finds it from there: its script name, for an ancestor its dots, or its full name. One that none
/// of them finds is written as it was before: an ancestor not at all, another by its script name. Names that find
/// nothing follow as the script gave them, so that a configuration whose Using names a missing item is still saved
/// and reads back with the same names, and the same failure.
SharedStr UsingText(const TreeItem* item) {
    SharedStr text;
    const TreeItem* parent = item->GetTreeParent();
    std::vector<const TreeItem*> before;
    if (parent)
        before.push_back(parent);
    unsigned n = 0;
    try {
        n = item->GetNrNamespaceUsages();
    } catch (const KelException&) {
        n = item->GetUsingCache()->GetNrResolvedUsings();
    }
    for (unsigned i = 0; i != n; ++i) {
        const TreeItem* ns = item->GetNamespaceUsage(i);
        if (!ns || (i == 0 && ns == parent))
            continue;
        const bool isAncestor = ns->DoesContain(item);
        std::optional<TokenID> name;
        if (!before.empty()) {
            std::vector<TokenID> candidates;
            try {
                candidates.push_back(ns->GetScriptName(item));
            } catch (const KelException&) {
                // the root has no script name; its dots serve
            }
            if (isAncestor)
                candidates.push_back(DotPath(item, ns));
            if (!ns->GetFullName().empty())
                candidates.push_back(ns->GetFullName());
            for (TokenID candidate : candidates)
                if (!name && ReadsAs(candidate, before, ns))
                    name = candidate;
        }
        if (!name && isAncestor)
            continue;
        if (!name)
            name = ns->GetScriptName(item);
        if (!text.empty())
            text += SharedStr(";");
        text += name->AsRange();
        // A reader moves a namespace that it has already to the end, as the list was made.
        std::erase(before, ns);
        before.push_back(ns);
    }
    if (const UsingCache* cache = item->GetUsingCache())
        for (TokenID name : cache->GetUnresolvedUrls()) {
            if (!text.empty())
                text += SharedStr(";");
            text += name.AsRange();
        }
    return text;
}

// Definitions in the order in which the library makes them; the class lists them in name order.
// The names as the items spell them: a name token keeps the spelling in which the process met it first, which may be
// another item's, or this item's before it was renamed in other letters.
ComputedPropDef<SharedStr> s_Name("name", c_Construction, PF_None,
                                  {.get = [](const TreeItem* i) { return SharedStr(i->GetName()); }});
ComputedPropDef<SharedStr> s_FullName("FullName", c_ReadOnly, PF_None,
                                      {.get = [](const TreeItem* i) { return i->GetFullNameAsSpelt(); }});
ComputedPropDef<SharedStr>
    s_Expr("Expr", Optional(c_Expr, chg_mode::invalidate), PF_Expr | PF_Supplier,
           {.get = [](const TreeItem* i) { return i->GetExpr(); },
            .set = [](TreeItem* i, const SharedStr& rule) { i->SetExpr(rule); },
            .raw = [](const TreeItem* i) { return SharedStr(i->GetCalcRuleText()); },
            .copy = [](const TreeItem* from, TreeItem* to) { to->SetExprText(from->GetCalcRuleText()); }});
/// Lets the item and the items below it that read through it go of what they read from their storage, before the
/// storage is switched off: once it is off they are no longer loadable, and an invalidation would keep those values
/// as if they were given. Items below that read from a storage of their own below the item keep theirs.
void ForgetWhatWasRead(TreeItem* item) {
    const auto readsThrough = [item](const TreeItem* sub) {
        const TreeItem* holder = sub->GetStorageParent(false);
        if (!holder)
            return false;
        for (const TreeItem* up = holder; up; up = up->GetTreeParent())
            if (up == item)
                return up == holder;
        return true;
    };
    for (TreeItem* sub = item; sub; sub = item->WalkSubTree(sub))
        if (readsThrough(sub))
            sub->Invalidate();
}

FlagPropDef s_DisableStorage(
    "DisableStorage", Optional(c_Expr), TSF_StorageDisabled,
    [](const FlagPropDef& def, TreeItem* i, bool on) {
        CheckRights(def, i);
        SwitchStorageOff(i, on, true);
    },
    // Values that the configuration gives, as values written in or as a block of values, disable the storage
    // themselves: the flag is theirs and not the modeller's, so it is not written back as if it were set. The range
    // that a unit's configuration gives does not, so a unit's flag is the modeller's.
    [](const TreeItem* i) {
        const AbstrCalculator* calculator = i->GetCurrCalculator();
        return i->GetTSF(TSF_StorageDisabled) && !(i->IsDataItem() && i->GetTSF(TSF_HasConfigData)) &&
               !(calculator && calculator->IsDataBlockTask());
    });
FlagPropDef s_KeepData(
    "KeepData", Optional(c_Expr), TSF_KeepData,
    [](const FlagPropDef& def, TreeItem* i, bool on) {
        CheckRights(def, i);
        i->SetKeepDataState(on);
    },
    &DiffersFromParent<TSF_KeepData>);
FlagPropDef s_FreeData(
    "FreeData", Optional(c_Expr), TSF_FreeData,
    [](const FlagPropDef& def, TreeItem* i, bool on) {
        CheckRights(def, i);
        i->SetFreeDataState(on);
    },
    &DiffersFromParent<TSF_FreeData>);
FlagPropDef s_StoreData(
    "StoreData", Optional(c_Expr), TSF_StoreData,
    [](const FlagPropDef& def, TreeItem* i, bool on) {
        CheckRights(def, i);
        i->SetStoreDataState(on);
    },
    &DiffersFromParent<TSF_StoreData>);
FlagPropDef s_SortByName("SortByName", Optional(c_All), TSF_SortByName,
                         [](const FlagPropDef& def, TreeItem* i, bool on) {
                             CheckRights(def, i);
                             // Sorting by name cannot be switched off.
                             if (on)
                                 i->SetSortByNameState(true);
                         });
ComputedPropDef<UInt32> s_NrSubItems("NrSubItems", c_ReadOnly, PF_None,
                                     {.get = [](const TreeItem* i) { return UInt32(i->CountNrSubItems()); }});
ComputedPropDef<SharedStr> s_CaseDir("CaseDir", c_ReadOnly, PF_None,
                                     {.get = [](const TreeItem* i) { return GetCaseDir(i); }});
ComputedPropDef<SharedStr> s_ConfigFileName("ConfigFileName", c_ReadOnly, PF_None,
                                            {.get = [](const TreeItem* i) { return i->GetConfigFileName(); }});
ComputedPropDef<UInt32> s_ConfigFileLineNr("ConfigFileLineNr", c_ReadOnly, PF_None,
                                           {.get = [](const TreeItem* i) { return UInt32(i->GetConfigFileLineNr()); }});
ComputedPropDef<UInt32> s_ConfigFileColNr("ConfigFileColNr", c_ReadOnly, PF_None,
                                          {.get = [](const TreeItem* i) { return UInt32(i->GetConfigFileColNr()); }});
ComputedPropDef<bool> s_HasCalculator("HasCalculator", c_ReadOnly, PF_None,
                                      {.get = [](const TreeItem* i) { return i->HasCalculator(); }});
ComputedPropDef<bool> s_IsLoadable("IsLoadable", c_ReadOnly, PF_None,
                                   {.get = [](const TreeItem* i) { return i->IsLoadable(); }});
ComputedPropDef<bool> s_IsStorable("IsStorable", c_ReadOnly, PF_None,
                                   {.get = [](const TreeItem* i) { return i->IsStorable(); }});
ComputedPropDef<UInt32> s_LastChange("LastChange", c_ReadOnly, PF_None,
                                     {.get = [](const TreeItem* i) { return UInt32(i->GetLastChangeTS()); }});

/// A property that also says how a grid is placed when it is read from its file: the holder's DialogData (or that
/// of the grid domain in it) names the unit that the file's place is given in, and SyncMode "None", on the holder or
/// a container around it, reads no place at all. A new value makes each holder of a grid that was read and that the
/// value reaches work out its tree and place again, as a change of its file does, so that what is drawn or
/// calculated over the grid follows; other holders are left alone.
template <typename V>
class GridPlacementPropDef final : public StoredPropDef<TreeItem, V> {
public:
    using typename StoredPropDef<TreeItem, V>::param_type;

    /// `reachesBelow`: the value holds for the holders below the item too.
    GridPlacementPropDef(const char* name, PropModes modes, unsigned flags, bool reachesBelow)
        : StoredPropDef<TreeItem, V>(name, modes, flags), m_ReachesBelow(reachesBelow) {}

    void SetValue(TreeItem* item, param_type value) const override {
        const bool changed = !(this->GetStoredValue(item) == V(value));
        StoredPropDef<TreeItem, V>::SetValue(item, value);
        if (!changed)
            return;
        InvalidateReadGrid(item->GetStorageParent(false));
        if (m_ReachesBelow)
            InvalidateReadGridsBelow(item);
    }

private:
    /// Only a holder whose manager exists has read a place that may now be wrong; none is made here.
    static void InvalidateReadGrid(const TreeItem* holder) { AbstrGridStorageManager::PlaceAgain(holder); }

    /// Over the sub-items that exist, without working out any meta information: a holder that read its grid has
    /// been worked out already, and a script that is being read has read nothing yet.
    static void InvalidateReadGridsBelow(const TreeItem* item) {
        std::vector<const TreeItem*> pending{item};
        while (!pending.empty()) {
            const TreeItem* at = pending.back();
            pending.pop_back();
            for (const TreeItem* sub = at->_GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
                InvalidateReadGrid(sub);
                pending.push_back(sub);
            }
        }
    }

    bool m_ReachesBelow;
};

StoredPropDef<TreeItem, SharedStr> s_Descr("Descr", Optional(c_Expr), PF_NotCopied | PF_Expr);
StoredPropDef<TreeItem, SharedStr> s_IntegrityCheck("IntegrityCheck", Optional(c_Expr, chg_mode::invalidate),
                                                    PF_NotCopied | PF_Expr | PF_Supplier);
StoredPropDef<TreeItem, SharedStr> s_StorageName("StorageName", Optional(c_Expr, chg_mode::invalidate),
                                                 PF_NotCopied | PF_Expr | PF_Supplier);
StoredPropDef<TreeItem, TokenID> s_StorageType("StorageType", Optional(c_Expr, chg_mode::invalidate), PF_NotCopied);
StoredPropDef<TreeItem, bool> s_StorageReadOnly("StorageReadOnly", Optional(c_Expr), PF_NotCopied);
GridPlacementPropDef<TokenID> s_SyncMode("SyncMode", Optional(c_Expr), PF_NotCopied, true);
/// "cdf" of a data item without a value of its own is that of its values unit.
class CdfPropDef final : public StoredPropDef<TreeItem, TokenID> {
public:
    CdfPropDef() : StoredPropDef("cdf", Optional(c_All), PF_NotCopied) {}
    TokenID GetValue(const TreeItem* item) const override {
        TokenID own = GetStoredValue(item);
        if (!own.empty() || !item->IsDataItem())
            return own;
        const TreeItem* valuesUnit = static_cast<const AbstrDataItem*>(item)->GetAbstrValuesUnit();
        return valuesUnit ? GetStoredValue(valuesUnit) : own;
    }
};
CdfPropDef s_Cdf;
StoredPropDef<TreeItem, TokenID> s_DialogType("DialogType", Optional(c_All), PF_NotCopied);
GridPlacementPropDef<SharedStr> s_DialogData("DialogData", Optional(c_All), PF_NotCopied | PF_Expr | PF_Supplier,
                                             false);
StoredPropDef<TreeItem, TokenID>
    s_ConfigStore("ConfigStore", {set_mode::optional, xml_mode::none, cpy_mode::none, chg_mode::none}, PF_NotCopied);
StoredPropDef<TreeItem, TokenID> s_ParamType("ParamType", Optional(cpy_mode::none), PF_NotCopied);
StoredPropDef<TreeItem, SharedStr> s_ParamData("ParamData", Optional(cpy_mode::none), PF_NotCopied | PF_Expr);
StoredPropDef<TreeItem, SharedStr> s_Url("url", Optional(c_All), PF_NotCopied | PF_Expr);
StoredPropDef<TreeItem, SharedStr> s_Label("Label", Optional(c_All), PF_NotCopied | PF_Expr);
StoredPropDef<TreeItem, SharedStr> s_ViewAction("ViewAction", Optional(c_All), PF_NotCopied | PF_Expr);
StoredPropDef<TreeItem, SharedStr> s_ViewData("ViewData", Optional(c_All), PF_NotCopied | PF_Expr);
StoredPropDef<TreeItem, SharedStr> s_Source("Source", Optional(c_All), PF_NotCopied | PF_Expr);
StoredPropDef<TreeItem, SharedStr> s_UserName("UserName", Optional(c_Expr), PF_NotCopied | PF_Expr | PF_Supplier);
StoredPropDef<TreeItem, SharedStr> s_Password("Password", Optional(c_Expr), PF_NotCopied | PF_Expr | PF_Supplier);
StoredPropDef<TreeItem, SharedStr> s_SqlString("SqlString", Optional(c_Expr, chg_mode::invalidate),
                                               PF_NotCopied | PF_Expr | PF_Supplier);
StoredPropDef<TreeItem, TokenID>
    s_TableType("TableType", {set_mode::none, xml_mode::element, cpy_mode::none, chg_mode::none}, PF_NotCopied);
StoredPropDef<TreeItem, SharedStr> s_SubItemSchema("SubItemSchema", Optional(c_All), PF_NotCopied | PF_Expr);
StoredPropDef<TreeItem, SharedStr> s_SupplierSchema("SupplierSchema", Optional(c_All), PF_NotCopied | PF_Expr);
StoredPropDef<TreeItem, SharedStr> s_CalcSchema("CalcSchema", Optional(c_All), PF_NotCopied | PF_Expr);

FlagPropDef s_IsHidden("IsHidden", Optional(c_SubExpr), TSF_IsHidden, [](const FlagPropDef& def, TreeItem* i, bool on) {
    CheckRights(def, i);
    i->SetIsHidden(on);
});
ComputedPropDef<bool> s_InHidden("InHidden", c_ReadOnly, PF_None,
                                 {.get = [](const TreeItem* i) { return i->InHidden(); }});
FlagPropDef s_IsTemplate("IsTemplate", Optional(c_SubExpr), TSF_IsTemplate,
                         [](const FlagPropDef& def, TreeItem* i, bool on) {
                             if (!on)
                                 i->throwItemError("IsTemplate Property can only be set to 'True'");
                             CheckRights(def, i);
                             i->SetIsTemplate();
                         });
ComputedPropDef<bool> s_InTemplate("InTemplate", c_ReadOnly, PF_None,
                                   {.get = [](const TreeItem* i) { return i->InTemplate(); }});
ComputedPropDef<bool> s_IsEndogenous("IsEndogeous", c_ReadOnly, PF_None,
                                     {.get = [](const TreeItem* i) { return i->IsEndogenous(); }});
ComputedPropDef<bool> s_IsPassor("IsPassor", c_ReadOnly, PF_None,
                                 {.get = [](const TreeItem* i) { return i->IsPassor(); }});
ComputedPropDef<SharedStr> s_Using("Using", Optional(c_Expr), PF_None,
                                   {.get = &UsingText, .set = [](TreeItem* i, const SharedStr& text) {
                                        i->AssertPropChangeRights("Using");
                                        i->ChangeNamespaceUsage(text.begin(), text.end(), true);
                                        NotifyStateChange(i, NC_Changed);
                                    }});
ComputedPropDef<SharedStr>
    s_ExplicitSuppliers("ExplicitSuppliers", Optional(c_Expr, chg_mode::eval), PF_Expr | PF_Supplier,
                        {.get = [](const TreeItem* i) { return i->GetExplicitSuppliersText(); },
                         .set =
                             [](TreeItem* i, const SharedStr& text) {
                                 i->AssertPropChangeRights("ExplicitSuppliers");
                                 i->SetExplicitSuppliersText(text);
                                 i->TriggerEvaluation();
                                 NotifyStateChange(i, NC_Changed);
                             },
                         .nonDefault = [](const TreeItem* i) { return i->HasExplicitSuppliersRecord(); }});

/// The tree reads the texts of properties by name (labels, explicit suppliers) through this.
SharedStr ReadPropertyByName(const TreeItem* item, TokenID name) {
    const AbstrPropDef* def = item->GetDynamicClass()->FindPropDef(name);
    return def ? TreeItemPropertyValue(item, def) : SharedStr();
}

[[maybe_unused]] const bool s_ReaderInstalled = (TreeItem::SetPropertyReader(&ReadPropertyByName), true);

} // namespace

bool SwitchStorageOff(TreeItem* item, bool off, bool remakeHolder) {
    const bool changed = item->GetTSF(TSF_StorageDisabled) != off;
    if (changed && off)
        ForgetWhatWasRead(item);
    item->DisableStorage(off);
    // What the item read from its storage, or failed to read while the storage was off, was made under the other
    // setting: a script that says so from the start gives something else, so it is made again. So is what the
    // storage around it made of it, when asked: a table holder checks its columns against the items that keep their
    // storage.
    if (changed) {
        item->Invalidate();
        if (const TreeItem* parent = remakeHolder ? item->GetTreeParent() : nullptr)
            if (const TreeItem* holder = parent->GetStorageParent(false))
                holder->Invalidate();
    }
    return changed;
}

constinit PropDef<TreeItem, SharedStr>* const exprPropDefPtr = &s_Expr;
constinit PropDef<TreeItem, SharedStr>* const descrPropDefPtr = &s_Descr;
constinit PropDef<TreeItem, SharedStr>* const integrityCheckPropDefPtr = &s_IntegrityCheck;
constinit PropDef<TreeItem, SharedStr>* const explicitSupplPropDefPtr = &s_ExplicitSuppliers;
constinit PropDef<TreeItem, SharedStr>* const storageNamePropDefPtr = &s_StorageName;
constinit PropDef<TreeItem, TokenID>* const storageTypePropDefPtr = &s_StorageType;
constinit PropDef<TreeItem, bool>* const storageReadOnlyPropDefPtr = &s_StorageReadOnly;
constinit PropDef<TreeItem, TokenID>* const syncModePropDefPtr = &s_SyncMode;
constinit PropDef<TreeItem, TokenID>* const dialogTypePropDefPtr = &s_DialogType;
constinit PropDef<TreeItem, SharedStr>* const dialogDataPropDefPtr = &s_DialogData;
constinit PropDef<TreeItem, TokenID>* const paramTypePropDefPtr = &s_ParamType;
constinit PropDef<TreeItem, SharedStr>* const paramDataPropDefPtr = &s_ParamData;
constinit PropDef<TreeItem, SharedStr>* const viewActionPropDefPtr = &s_ViewAction;
constinit PropDef<TreeItem, SharedStr>* const labelPropDefPtr = &s_Label;
constinit PropDef<TreeItem, TokenID>* const configStorePropDefPtr = &s_ConfigStore;
constinit PropDef<TreeItem, SharedStr>* const caseDirPropDefPtr = &s_CaseDir;
constinit PropDef<TreeItem, SharedStr>* const sourceDescrPropDefPtr = &s_Source;
constinit PropDef<TreeItem, SharedStr>* const sqlStringPropDefPtr = &s_SqlString;
constinit PropDef<TreeItem, SharedStr>* const userNamePropDefPtr = &s_UserName;
constinit PropDef<TreeItem, SharedStr>* const passwordPropDefPtr = &s_Password;
constinit PropDef<TreeItem, TokenID>* const tableTypeNamePropDefPtr = &s_TableType;
constinit PropDef<TreeItem, TokenID>* const cdfPropDefPtr = &s_Cdf;
constinit PropDef<TreeItem, SharedStr>* const urlPropDefPtr = &s_Url;

} // namespace kel
