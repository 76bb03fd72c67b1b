// The calculation rule of an item: its calculator, the referred item that the rule's result gives, the chains of
// referred items, the rule's steps of the meta information, the item as an operator argument, the rights to
// change its data, and its integrity checker.
#include "tree/items/TreeItem.h"

#include "core/actors/DeterminationEnd.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "core/objects/ValueClass.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/DataController.h"
#include "tree/calculation/ItemAsLisp.h"
#include "tree/calculation/operators/OperPolicy.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/NewNames.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/items/UsingCache.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kel {

namespace {

bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

/// Whether the rule text holds the name as a word of its own, in any letter case. A name that stands in a quoted
/// text or after a '/' answers true as well: that only makes a calculator again that was still right.
bool MentionsName(std::string_view rule, std::string_view name) {
    if (name.empty() || rule.size() < name.size())
        return false;
    for (std::size_t at = 0; at + name.size() <= rule.size(); ++at) {
        if (at != 0 && IsNameChar(rule[at - 1]))
            continue;
        const std::size_t end = at + name.size();
        if (end != rule.size() && IsNameChar(rule[end]))
            continue;
        bool same = true;
        for (std::size_t i = 0; same && i != name.size(); ++i)
            same = std::tolower(static_cast<unsigned char>(rule[at + i])) ==
                   std::tolower(static_cast<unsigned char>(name[i]));
        if (same)
            return true;
    }
    return false;
}

/// The last name of the path that a failure found no item for, as the failure of a rule's name lookup says it;
/// empty for a failure of another kind.
std::string_view MissingName(std::string_view reason) {
    constexpr std::string_view c_Unknown = "Unknown identifier '";
    const auto at = reason.find(c_Unknown);
    if (at == std::string_view::npos)
        return {};
    std::string_view path = reason.substr(at + c_Unknown.size());
    path = path.substr(0, path.find('\''));
    if (const auto slash = path.rfind('/'); slash != std::string_view::npos)
        path = path.substr(slash + 1);
    return path;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

/// Whether a rule below `parent` could have found an item called `name` above it, looking along the ancestors
/// and the items they refer to, without making anything ready.
bool IsFoundAbove(const TreeItem* parent, TokenID name) {
    for (const TreeItem* up = parent; up; up = up->GetTreeParent()) {
        if (up != parent && up->GetSubTreeItemByID(name))
            return true;
        // A chain of referred items is short; the bound keeps a faulty one from holding the walk.
        constexpr unsigned c_MaxReferralLinks = 64;
        unsigned links = 0;
        for (const TreeItem* referred = up->GetCurrRefItem(); referred && links != c_MaxReferralLinks;
             referred = referred->GetCurrRefItem(), ++links)
            if (referred->GetSubTreeItemByID(name))
                return true;
    }
    return false;
}

/// Sets the recursion guard for the making of a calculator, and clears it again on every path.
class MakingCalculatorGuard {
public:
    explicit MakingCalculatorGuard(actor_flag_set& state) : m_State(state) { m_State.Set(ASF_MakingCalculator); }
    ~MakingCalculatorGuard() { m_State.Clear(ASF_MakingCalculator); }
    MakingCalculatorGuard(const MakingCalculatorGuard&) = delete;
    MakingCalculatorGuard& operator=(const MakingCalculatorGuard&) = delete;

private:
    actor_flag_set& m_State;
};

/// The item that the calculator's result gives as referred item: none for a compound rule, which fills the item
/// itself, and none when the result is the item.
const TreeItem* RuleResultItem(const TreeItem* item, const AbstrCalculator* calc) {
    calc->MakeDataController();
    const DataController* controller = calc->GetDataController();
    if (controller->IsCompound())
        return nullptr;
    const TreeItem* result = calc->CreateResultingTreeItem(false, true);
    if (!result)
        calc->ThrowFail();
    return result == item ? nullptr : result;
}

/// Whether the item selects a sub-item of a calculated result from the controller of its copied root while no
/// session shares controllers by expression: its expression would make a controller of its own, which computes a
/// result apart from the root's, over other units. Its users name it instead and read what it selects.
bool SelectsFromUnsharedController(const TreeItem* item, const AbstrCalculator& calc) {
    static const TokenID s_SubItem("SubItem");
    if (SessionData::Curr() || !item->GetTSF(TSF_CalcSetByParent) || !calc.HasFixedController())
        return false;
    const DataController* controller = calc.GetCurrDataController();
    return controller && controller->GetID() == s_SubItem;
}

} // namespace

bool TreeItem::HasCalculator() const {
    if (!IsPassor() && m_Parent)
        m_Parent->UpdateMetaInfo();
    return HasCalculatorOnceParentKnown();
}

bool TreeItem::HasCalculatorOnceParentKnown() const {
    if (m_Calculator)
        return true;
    if (InTemplate())
        return false;
    return !m_CalcRule.empty();
}

AbstrCalculator* TreeItem::GetCalculator() const {
    if (m_Calculator)
        return m_Calculator.get();
    TreeItemContextHandle context(this, "MakeCalculator");
    if (m_State.Get(ASF_MakingCalculator))
        ThrowFail("Invalid recursion in GetCalculator detected.\nCheck calculation rule of this item", PS_MetaInfo);
    {
        MakingCalculatorGuard guard(m_State);
        SharedPtr<AbstrCalculator> calc;
        if (!m_CalcRule.empty())
            calc = AbstrCalculator::ConstructCalcFromStr(this, m_CalcRule);
        SetCalculator(calc.get());
    }
    if (!m_Calculator)
        ThrowFail(mySSPrintF("Failure to create a calculator for %s", m_CalcRule), PS_MetaInfo);
    return m_Calculator.get();
}

void TreeItem::SetCalculator(AbstrCalculator* calculator) const {
    if (calculator == m_Calculator.get())
        return;
    m_State.Clear(ASF_DataReadableKnown);
    // The calculator is the item's own mutable state, like its referred item.
    const_cast<TreeItem*>(this)->m_Calculator.reset(calculator);
    const TreeItem* referred = nullptr;
    if (calculator && !calculator->IsDataBlockTask()) {
        // A calculator that took the failure of an item that its rule names has no result. That failure names
        // where it began; raised again with this item's name before it, the reasons along a chain of rules would
        // grow by a line per rule. It becomes the item's as it is when the item's meta information is worked out.
        // A calculator that the factory gives again may still carry such a failure that its named items have since
        // mended: when determining its state again leaves it without failure, it has a result to refer to. One that
        // still fails (a cycle, say) keeps none, so that a long chain is not walked again for each of its members.
        bool tookNamedItemsFailure = calculator->GetFailState() == PS_PrimaryData;
        calculator->DetermineState();
        if (tookNamedItemsFailure && !calculator->WasFailed())
            tookNamedItemsFailure = false;
        if (!tookNamedItemsFailure)
            referred = RuleResultItem(this, calculator);
    }
    // A chain that leads back to the item would never end, and its calculators would hold each other's items.
    for (const TreeItem* link = referred; link; link = link->GetCurrRefItem())
        if (link == this) {
            const_cast<TreeItem*>(this)->m_Calculator.reset();
            ThrowFail("Invalid recursion in UpdateMetaInfo detected.\nCheck calculation rule and other referring "
                      "properties of this item and/or its SubItems",
                      PS_MetaInfo);
        }
    SetReferredItem(referred);
}

void TreeItem::ReferToKeptCalculatorsResult() const {
    const AbstrCalculator* calculator = m_Calculator.get();
    if (!calculator || calculator->IsDataBlockTask() || m_ReferredItem)
        return;
    try {
        SetReferredItem(RuleResultItem(this, calculator));
    } catch (const KelException& error) {
        Fail(error.GetAsText(), PS_MetaInfo);
    }
}

void TreeItem::WorkOutReferredItem() const {
    if (!m_ReferredItem && !IsFailed(PS_DetermineState) && HasCalculatorOnceParentKnown()) {
        // A rule that cannot be worked out fails its item, which then refers to nothing; lookups through the item
        // go on without it.
        const unsigned metBefore = MetWhileDeterminingSoFar();
        try {
            const AbstrCalculator* calc = GetCalculator();
            if (calc->IsDataBlockTask())
                SetReferredItem(RuleResultItem(this, calc));
        } catch (const KelException& error) {
            Fail(error.GetAsText(), PS_MetaInfo);
            // One that could not be worked out because it met a determination still under way may fail for that
            // walk alone: the next determination at a newer time stamp invalidates the item again.
            if (MetWhileDeterminingSoFar() != metBefore && WasFailed())
                m_State.Set(AF_FailedAmidDetermination);
        }
    }
    if (m_ReferredItem && !_CheckResultType(m_ReferredItem.get()))
        SetReferredItem(nullptr);
}

const TreeItem* TreeItem::GetUltimateItem() const {
    // A cycle is found by a mark that moves to the current link whenever the steps since its last move reach a
    // power of two: in a cycle the walk meets it again, and it costs no memory, so a long chain stays linear.
    const TreeItem* item = this;
    const TreeItem* mark = this;
    unsigned stepsSinceMark = 0;
    unsigned nextMarkMove = 1;
    while (const TreeItem* next = item->GetReferredItem()) {
        if (next == mark)
            throwItemError("Invalid recursion in UpdateMetaInfo detected.\nCheck calculation rule and other "
                           "referring properties of this item and/or its SubItems");
        item = next;
        if (++stepsSinceMark == nextMarkMove) {
            mark = item;
            stepsSinceMark = 0;
            nextMarkMove *= 2;
        }
    }
    return item;
}

const TreeItem* TreeItem::GetSourceItem() const {
    for (const TreeItem* item = GetReferredItem(); item; item = item->GetReferredItem())
        if (!item->IsCacheItem())
            return item;
    return nullptr;
}

const TreeItem* TreeItem::GetCurrSourceItem() const {
    for (const TreeItem* item = GetCurrRefItem(); item; item = item->GetCurrRefItem())
        if (!item->IsCacheItem())
            return item;
    return nullptr;
}

const TreeItem* TreeItem::GetUltimateSourceItem() const {
    const TreeItem* source = this;
    for (const TreeItem* item = GetReferredItem(); item; item = item->GetReferredItem())
        if (!item->IsCacheItem())
            source = item;
    return source;
}

// ---- meta information

void TreeItem::UpdateRuleMetaInfo() const {
    if (GetTSF(TSF_HasConfigData) && m_Calculator && m_Calculator->IsDataBlockTask())
        return;
    if (!HasCalculator()) {
        MapToCache();
        return;
    }
    const AbstrCalculator* calc = GetCalculator();
    // A calculator that failed while it was made has no result to check: its failure is the item's.
    if (!calc->WasFailed())
        calc->CheckResultingTreeItem(GetDynamicObjClass());
    if (calc->WasFailed()) {
        if (!WasFailed())
            Fail(calc);
        return;
    }
    const TreeItem* referred = m_ReferredItem.get();
    if (!referred || !_CheckResultType(referred))
        return;
    if (IsDataItem() && (!GetFreeDataState() || GetStoreDataState()) &&
        AbstrCalculator::CanSubstituteByCalcSpec(*calc)) {
        const DataController* controller = calc->GetDataController();
        if (!controller->IsExcludedFromCache()) {
            const TreeItem* last = referred->GetCurrUltimateItem();
            last->Flags().Set(TSF_IsDcResult);
            if (GetStoreDataState())
                last->SetStoreDataState(true);
            if (referred->IsDataItem() && referred->GetTSF(TSF_IsDcResult) &&
                !referred->GetTSF(TSF_DsAllocated | TSF_MappedToDC | TSF_DataInMem))
                if (DataStoreManager* cache = DataStoreManager::Curr())
                    cache->AssociateMappedFile(controller, static_cast<const AbstrDataItem*>(referred));
        }
    }
    if (referred->IsCacheItem() && !referred->GetParent() && !referred->GetTSF(TSF_CacheSourceNamed)) {
        referred->m_FullName = TokenID::GetUndefinedID();
        referred->m_NameSource = this;
        referred->Flags().Set(TSF_CacheSourceNamed);
    }
}

void TreeItem::MapToCache() const {
    DataStoreManager* cache = DataStoreManager::Curr();
    if (!cache || GetTSF(TSF_MappedToDC))
        return;
    if (IsUnit()) {
        auto unit = static_cast<const AbstrUnit*>(this);
        if (!unit->IsRanged() || !IsDataReadable())
            return;
        SharedPtr<DataController> controller = DataController::GetDataController(GetAsLispRef(0));
        if (controller->GetDCF(DCF_RangeInCache))
            cache->MapUnitDC(unit, controller.get());
    } else if (IsDataItem() && !IsCacheItem()) {
        SharedPtr<DataController> controller = DataController::GetDataController(GetAsLispRef(0));
        if (GetTSF(TSF_IsDcResult) && !GetTSF(TSF_DsAllocated | TSF_MappedToDC | TSF_DataInMem))
            cache->AssociateMappedFile(controller.get(), static_cast<const AbstrDataItem*>(this));
    }
}

void TreeItem::UnifyWithRuleResult() const {
    if (m_ReferredItem && !GetTSF(TSF_CalcSetByParent) && !m_CalcRule.empty())
        Unify(m_ReferredItem.get(), "the item", "the result of its calculation rule");
}

// ---- the item as an operator argument

LispRef TreeItem::GetAsLispRef(std::uint32_t policy) const {
    std::uint32_t b = policy & 0xFF;
    auto has = [b](oper_arg_policy flag) { return (b & std::uint32_t(flag)) != 0; };
    if (HasCalculator()) {
        const AbstrCalculator* calc = GetCalculator();
        if (AbstrCalculator::CanSubstituteByCalcSpec(*calc) && !SelectsFromUnsharedController(this, *calc) &&
            (has(oper_arg_policy::own_item) || IsCacheItem() ||
             (!has(oper_arg_policy::keep_item_ref) && GetNrExplicitSuppliers() == 0)))
            return calc->GetLispExpr();
    }
    // The integrity check of an item whose values are read from its storage reads them as any rule does: by the
    // description of where they come from. Only an item that has no values of its own source refuses.
    if (has(oper_arg_policy::own_item)) {
        if ((IsDataItem() || IsUnit()) && GetStorageParent(false))
            return ItemSourceDescr(this, false);
        throwItemError("Invalid Recursion in integrityCheck Evaluation");
    }
    // The default unit of a value type belongs to no tree: it is the call of its value type's group, as the
    // type's name in a rule is.
    if (IsUnit() && static_cast<const AbstrUnit*>(this)->IsDefaultUnit())
        if (const ValueClass* type = static_cast<const AbstrUnit*>(this)->GetValueType())
            return LispRef(LispRef(type->GetID(), 0), LispPtr());
    if (has(oper_arg_policy::expand_subtree))
        return ItemSourceDescr(this, true);
    // Units, and items whose values are read or calculated, are told apart by where their data come from; other
    // items, and every item that may lie in a template, by their name.
    bool dataSource = ((IsDataItem() || IsUnit()) && GetStorageParent(false)) ||
                      ((m_Calculator || !m_CalcRule.empty()) && !GetTSF(TSF_HasConfigData));
    if (has(oper_arg_policy::template_item) || !(IsUnit() || dataSource))
        return LispRef(GetFullName(), 0);
    return ItemSourceDescr(this, false);
}

// ---- rights

void TreeItem::AssertDataChangeRights(const char* changeWhat) const {
    // An item in a template makes no calculator, yet its rule is what every instance calculates: values written
    // there would stand beside the rule in the saved script, where they take the rule's place, while the
    // instances of the session keep calculating.
    const bool calculated = HasCalculator() || (InTemplate() && !m_CalcRule.empty() && !GetTSF(TSF_HasConfigData));
    if (calculated && (!m_Calculator || !m_Calculator->IsDataBlockTask()))
        throwItemErrorF("Illegal attempt to change the %s of a calculatable item", changeWhat);
    // Values read from a kind of storage that only reads could never reach their file: refused as for a storage
    // that may not be written, rather than taken and then failing the item at the write.
    if (IsStorable() && GetStorageParent(true)->GetStorageManager()->WritesDataItems())
        return;
    if (IsLoadable())
        throwItemErrorF("Illegal attempt to change the %s of a loadable item", changeWhat);
    if (IsEndogenous() && s_MakeEndoLockCount == 0 && !UpdateMarker::IsInActiveState() &&
        !UpdateMarker::IsInDetermineState())
        reportF(SeverityTypeID::ST_Warning, "Changing the %s of endogenous item %s", changeWhat, GetSourceName());
}

// ---- integrity check

bool TreeItem::HasIntegrityChecker() const {
    if (InTemplate())
        return false;
    return !ReadPropertyText(TokenID("IntegrityCheck")).empty();
}

AbstrCalculator* TreeItem::GetIntegrityChecker() const {
    if (m_IntegrityChecker)
        return m_IntegrityChecker.get();
    SharedStr text = ReadPropertyText(TokenID("IntegrityCheck"));
    {
        UpdateLock lock(this, PS_DetermineCheck);
        SharedPtr<AbstrCalculator> checker = AbstrCalculator::ConstructFromStr(this, text, CalcRole::IntegrityCheck);
        const_cast<TreeItem*>(this)->m_IntegrityChecker.reset(checker.get());
    }
    const AbstrCalculator* checker = m_IntegrityChecker.get();
    if (!checker) {
        Fail(mySSPrintF("Failure to create an integrity checker for %s", text), PS_Validation);
        return nullptr;
    }
    checker->DetermineState();
    if (checker->WasFailedAt(PS_PrimaryData) && !WasFailedAt(PS_Validation))
        Fail(checker->GetFailReason(), PS_Validation);
    return m_IntegrityChecker.get();
}

namespace {

/// The root of the item's configuration.
const TreeItem* RootOf(const TreeItem* item) {
    while (item && item->GetTreeParent())
        item = item->GetTreeParent();
    return item;
}

/// The last names of the paths that rules failed to find since items of those names last came, in lower case, for
/// each configuration: only an item that comes under one of them in its configuration, where a rule looked for it,
/// looks for the rules that wait on its name, so that making items costs no walk of the configuration once a rule has
/// missed another name, or the same one in another place. An item that comes takes its name away: the rules that
/// failed on it then look again, and one that fails on it once more says so anew. Each configuration keeps its own
/// names: an item of another, where no rule of it can find the item, takes nothing away.
class MissedNames {
public:
    /// `places` are the parents below which an item of the name would be found, or empty for anywhere.
    void Add(const TreeItem* root, std::string_view path, std::span<const TreeItem* const> places) {
        if (const auto slash = path.rfind('/'); slash != std::string_view::npos)
            path = path.substr(slash + 1);
        std::string name = Lower(path);
        std::lock_guard lock(m_Mutex);
        Waiting& waiting = m_Names[root][std::move(name)];
        if (places.empty())
            waiting.anywhere = true;
        else if (!waiting.anywhere)
            waiting.places.insert(places.begin(), places.end());
        m_Any.store(true, std::memory_order_relaxed);
    }
    /// Whether a rule of the configuration missed the name below the parent since the name was last taken; takes it
    /// away.
    bool Take(const TreeItem* root, std::string_view name, const TreeItem* parent) {
        if (!m_Any.load(std::memory_order_relaxed))
            return false;
        const std::string lower = Lower(name);
        std::lock_guard lock(m_Mutex);
        const auto names = m_Names.find(root);
        if (names == m_Names.end())
            return false;
        const auto waiting = names->second.find(lower);
        if (waiting == names->second.end() || (!waiting->second.anywhere && !waiting->second.places.contains(parent)))
            return false;
        names->second.erase(waiting);
        if (names->second.empty())
            m_Names.erase(names);
        m_Any.store(!m_Names.empty(), std::memory_order_relaxed);
        return true;
    }

private:
    static std::string Lower(std::string_view name) {
        std::string lower(name);
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }
    /// Where the rules that missed a name looked for it. The places are only compared with the parents of items
    /// that come: one that went, and whose address another item took, has that item look once for nothing.
    struct Waiting {
        bool anywhere = false;
        std::unordered_set<const TreeItem*> places;
    };
    mutable std::mutex m_Mutex;
    // A configuration that was closed leaves its names; another root at its address looks once for nothing.
    std::unordered_map<const TreeItem*, std::unordered_map<std::string, Waiting>> m_Names;
    std::atomic<bool> m_Any = false;
};

MissedNames& Missed() {
    static MissedNames s_Missed;
    return s_Missed;
}

void RebindHidingRules(const TreeItem* self);
/// The rules of the configuration that failed to find an item of the name of one of the items, which just came
/// under that name, look up their names again: a rule that found no item of the name then finds it now, as a fresh load
/// would.
void RetryRulesMissingNames(std::span<const TreeItem* const> items);

struct NewNames {
    unsigned depth = 0;
    std::vector<const TreeItem*> items;
};
thread_local NewNames t_NewNames;

} // namespace

NewNamesScope::NewNamesScope() {
    ++t_NewNames.depth;
}

NewNamesScope::~NewNamesScope() {
    if (--t_NewNames.depth == 0 && !m_Completed)
        t_NewNames.items.clear();
}

bool NewNamesScope::IsOpen() {
    return t_NewNames.depth != 0;
}

void NewNamesScope::Complete() {
    m_Completed = true;
    if (t_NewNames.depth != 1)
        return;
    std::vector<const TreeItem*> items = std::move(t_NewNames.items);
    t_NewNames.items.clear();
    // The items are whole now: they are seen to at once, and what the invalidations make waits for nothing.
    t_NewNames.depth = 0;
    struct Reopen {
        ~Reopen() { t_NewNames.depth = 1; }
    } reopen;
    for (const TreeItem* item : items)
        RebindHidingRules(item);
    RetryRulesMissingNames(items);
}

void NoteMissingName(const TreeItem* holder, std::string_view path, const TreeItem* place) {
    // The lookup below the place goes on below the items it refers to, as they are now: another rule of the place
    // makes the rule look again through its suppliers.
    std::vector<const TreeItem*> places;
    for (const TreeItem* item = place; item; item = item->GetCurrRefItem()) {
        if (std::find(places.begin(), places.end(), item) != places.end())
            break;
        places.push_back(item);
    }
    Missed().Add(RootOf(holder), path, places);
}

namespace {

/// The items below which the search for a single name from `context` looks: the context and its ancestors, the items
/// that each refers to, and the namespaces of their name lists, with the same of each of those and of the session's
/// root, which a name list without namespaces searches. Empty, for anywhere, while a name list holds names that
/// wait to be resolved. The search may stop before it reaches them all; an item that comes below one it did not
/// reach then has the rule look again for nothing.
std::vector<const TreeItem*> SearchedPlaces(const TreeItem* context) {
    std::vector<const TreeItem*> places;
    std::unordered_set<const TreeItem*> seen;
    std::vector<const TreeItem*> pending{context, GetSessionRoot()};
    while (!pending.empty()) {
        const TreeItem* item = pending.back();
        pending.pop_back();
        if (!item || !seen.insert(item).second)
            continue;
        places.push_back(item);
        pending.push_back(item->GetTreeParent());
        pending.push_back(item->GetCurrRefItem());
        if (const UsingCache* cache = item->GetUsingCache()) {
            if (!cache->GetUnresolvedUrls().empty())
                return {};
            pending.push_back(cache->GetReferred());
            for (unsigned i = 0; i != cache->GetNrResolvedUsings(); ++i)
                pending.push_back(cache->GetUsing(i));
        }
    }
    return places;
}

} // namespace

void NoteMissingNameAround(const TreeItem* holder, std::string_view name, const TreeItem* context) {
    Missed().Add(RootOf(holder), name, SearchedPlaces(context));
}

void RebindRulesToNewName(const TreeItem* self) {
    const TreeItem* parent = self->GetTreeParent();
    if (!parent || self->GetID().empty() || self->IsEndogenous() || self->IsCacheItem() || self->InTemplate())
        return;
    if (t_NewNames.depth != 0) {
        t_NewNames.items.push_back(self);
        return;
    }
    RebindHidingRules(self);
    RetryRulesMissingNames(std::span<const TreeItem* const>(&self, 1));
}

namespace {

void RebindHidingRules(const TreeItem* self) {
    const TreeItem* parent = self->GetTreeParent();
    if (!IsFoundAbove(parent, self->GetID()))
        return;
    const TokenID id = self->GetID();
    const std::string_view name(id.GetStr(), id.GetStrEnd() - id.GetStr());
    std::vector<const TreeItem*> bound;
    for (const TreeItem* item = parent->WalkSubTree(parent); item; item = parent->WalkSubTree(item)) {
        const AbstrCalculator* calculator = item->GetCurrCalculator();
        if (item == self || !calculator || calculator->IsDataBlockTask() || item->GetTSF(TSF_CalcSetByParent))
            continue;
        if (MentionsName(item->GetCalcRuleText().view(), name))
            bound.push_back(item);
    }
    if (bound.empty())
        return;
    // The consumers of these items compare their time stamps with the new one.
    UpdateMarker::TriggerFreshTS();
    // The invalidation lets each old calculator look up its names again, and an item of interest makes its new one.
    for (const TreeItem* item : bound)
        item->Invalidate();
}

void RetryRulesMissingNames(std::span<const TreeItem* const> items) {
    // The names taken away for each configuration: a rule that fails on one while the rules look again, or later,
    // says so anew.
    std::vector<std::pair<const TreeItem*, std::vector<std::string_view>>> missed;
    for (const TreeItem* item : items) {
        const std::string_view name(item->GetID().GetStr(), item->GetID().GetStrEnd() - item->GetID().GetStr());
        const TreeItem* root = RootOf(item);
        if (!Missed().Take(root, name, item->GetTreeParent()))
            continue;
        auto at = std::find_if(missed.begin(), missed.end(), [root](const auto& names) { return names.first == root; });
        if (at == missed.end())
            at = missed.insert(missed.end(), {root, {}});
        at->second.push_back(name);
    }
    std::vector<const TreeItem*> failed;
    for (const auto& [root, names] : missed)
        for (const TreeItem* item = root->WalkSubTree(root); item; item = root->WalkSubTree(item)) {
            if (!item->WasFailed() || item->InTemplate() || item->GetCalcRuleText().empty())
                continue;
            const SharedStr reason = item->GetFailReason();
            const std::string_view missing = MissingName(reason.view());
            if (std::any_of(names.begin(), names.end(),
                            [missing](std::string_view name) { return SameName(missing, name); }))
                failed.push_back(item);
        }
    if (failed.empty())
        return;
    UpdateMarker::TriggerFreshTS();
    for (const TreeItem* item : failed)
        item->Invalidate();
}

} // namespace

} // namespace kel
