#include "operators/calculator/ExprSubstitution.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "syntax/RewriteExpr.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/items/NewNames.h"
#include "tree/items/TreeItem.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace kel {

namespace {

/// Substitution runs on the thread that drives calculation; the stack is per thread all the same. The word of
/// static TLS spares the library the dynamic TLS of a loaded module, which the leak checker of GCC 12 misreads
/// when it is walked at exit.
[[gnu::tls_model("initial-exec")]] thread_local SubstitutionContext* s_Top = nullptr;

/// The most arguments of a call that substitution keeps on the stack.
constexpr std::size_t c_FewArguments = 4;

constexpr std::uint32_t c_TemplateItem = std::uint32_t(oper_arg_policy::template_item);
constexpr std::uint32_t c_KeepItemRef = std::uint32_t(oper_arg_policy::keep_item_ref);
constexpr std::uint32_t c_OwnItem = std::uint32_t(oper_arg_policy::own_item);

const TokenID& ThisID() {
    static const TokenID id("this");
    return id;
}

const TokenID& SourceDescrID() {
    static const TokenID id("SourceDescr");
    return id;
}

/// Whether a list of arguments comes with the head of its call before it.
enum class WithHead : bool { no, yes };

/// SubstituteArgs of the list, or of the arguments after its head when it comes with one: then the call comes back
/// whole, the list itself when no argument changed, so that its changed cells are made in one visit to the table.
LispRef SubstituteList(const AbstrCalculator& calc, LispPtr list, const AbstrOperGroup& group, std::uint32_t index,
                       WithHead withHead);

} // namespace

SubstitutionContext::SubstitutionContext() : m_Below(s_Top) {
    s_Top = this;
}

SubstitutionContext::~SubstitutionContext() {
    s_Top = m_Below;
    std::destroy_n(m_Few, m_NrFew);
}

SubstitutionContext* SubstitutionContext::Curr() {
    return s_Top;
}

const LispRef* SubstitutionContext::FindSubstituted(const MemoKey& key) const {
    for (std::size_t i = 0; i != m_NrFew; ++i)
        if (m_Few[i].key == key)
            return &m_Few[i].substituted.result;
    if (!m_Many)
        return nullptr;
    const Substituted* found = m_Many->find(key);
    return found ? &found->result : nullptr;
}

void SubstitutionContext::KeepSubstituted(const MemoKey& key, LispPtr expr, LispPtr result) {
    if (m_NrFew != c_FewKept) {
        std::construct_at(&m_Few[m_NrFew], Kept{key, Substituted{LispRef(expr), LispRef(result)}});
        ++m_NrFew;
        return;
    }
    if (!m_Many)
        m_Many = std::make_unique<MoreKept>();
    m_Many->insert(key, Substituted{LispRef(expr), LispRef(result)});
}

void SubstitutionContext::AddSupplier(const TreeItem* item) {
    if (m_NrFewSuppliers != c_FewSuppliers)
        m_FewSuppliers[m_NrFewSuppliers++] = item;
    else
        m_MoreSuppliers.push_back(item);
}

void SubstitutionContext::TakeSuppliers(SupplierList& suppliers) {
    const TreeItem** first = m_FewSuppliers.data();
    const TreeItem** last = first + m_NrFewSuppliers;
    if (!m_MoreSuppliers.empty()) {
        m_MoreSuppliers.insert(m_MoreSuppliers.begin(), first, last);
        first = m_MoreSuppliers.data();
        last = first + m_MoreSuppliers.size();
    }
    if (last - first > 1) {
        std::sort(first, last, std::less<const TreeItem*>());
        last = std::unique(first, last);
    }
    suppliers.Assign({first, last});
    m_NrFewSuppliers = 0;
    m_MoreSuppliers.clear();
}

[[gnu::tls_model("initial-exec")]] thread_local SupplierWalk* SupplierWalk::t_Outermost = nullptr;

const TreeItem** SupplierWalk::MakeMany() {
    m_Many = std::make_unique_for_overwrite<const TreeItem*[]>(m_Size);
    return m_Many.get();
}

struct SupplierWalk::HandedOver {
    std::vector<SharedPtr<const TreeItem>> items;
};

void SupplierWalk::HandedOverDeleter::operator()(HandedOver* handedOver) const {
    std::default_delete<HandedOver>()(handedOver);
}

void SupplierWalk::LetGoHandedOver() {
    const std::unique_ptr<HandedOver, HandedOverDeleter> letGo = std::move(m_LetGo);
    for (SharedPtr<const TreeItem>& item : letGo->items)
        ReleaseInTurn(std::move(item));
}

void SupplierList::LetGo(std::span<SharedPtr<const TreeItem>> items) {
    SupplierWalk* walk = SupplierWalk::t_Outermost;
    if (!walk)
        return; // the caller's locals let go of them
    for (SharedPtr<const TreeItem>& item : items) {
        if (!item)
            continue;
        if (!walk->m_LetGo)
            walk->m_LetGo = std::make_unique<SupplierWalk::HandedOver>();
        walk->m_LetGo->items.push_back(std::move(item));
    }
}

SupplierList::~SupplierList() {
    SharedPtr<const TreeItem>* items = m_Many ? m_Many.get() : m_Few.data();
    for (std::uint32_t i = 0; i != m_Size; ++i)
        ReleaseInTurn(std::move(items[i]));
}

void SupplierList::Assign(std::span<const TreeItem* const> items) {
    // A calculator's first list replaces none: the items go straight to their places.
    if (m_Size == 0 && items.size() <= c_InPlace) {
        std::copy(items.begin(), items.end(), m_Few.begin());
        m_Size = std::uint32_t(items.size());
        return;
    }
    std::array<SharedPtr<const TreeItem>, c_InPlace> few;
    std::unique_ptr<SharedPtr<const TreeItem>[]> many;
    if (items.size() > c_InPlace) {
        many = std::make_unique<SharedPtr<const TreeItem>[]>(items.size());
        std::copy(items.begin(), items.end(), many.get());
    } else
        std::copy(items.begin(), items.end(), few.begin());
    // The locals take what was held and let it go on the way out, unless a walk still visits it.
    const std::size_t heldBefore = m_Size;
    std::swap(m_Few, few);
    std::swap(m_Many, many);
    m_Size = std::uint32_t(items.size());
    LetGo(many ? std::span<SharedPtr<const TreeItem>>(many.get(), heldBefore) : std::span(few.data(), heldBefore));
}

namespace {

/// The call with its arguments substituted, rewritten at its top unless that would give it back as it is. It is
/// made in the caller's result.
LispRef SubstituteAndRewrite(const AbstrCalculator& calc, LispPtr expr, const AbstrOperGroup& group) {
    LispRef call = SubstituteList(calc, expr, group, 0, WithHead::yes);
    if (!RewriteTopLeavesAsIs(call))
        if (AcConstructor* factory = AbstrCalculator::GetConstructor())
            call = factory->RewriteLisp(call);
    return call;
}

/// SubstituteExpr of a list cell, a call: its arguments substituted under the policies of its head's group.
LispRef SubstituteCall(const AbstrCalculator& calc, LispPtr expr, std::uint32_t policy) {
    TokenID head = expr.Left().GetSymbId();
    const AbstrOperGroup* group = AbstrOperGroup::FindName(head);
    if (group->HasPolicy(oper_policy::template_call)) {
        LispRef args = SubstituteArgs(calc, expr.Right(), *group, 0);
        LispRef templ = ResolveIdentifier(calc, head, c_TemplateItem | c_KeepItemRef);
        return LispRef(templ, args);
    }
    if (head == SourceDescrID())
        return ResolveIdentifier(calc, expr.Right().Left().GetSymbId(), policy);
    return SubstituteAndRewrite(calc, expr, *group);
}

/// SubstituteExpr of a symbol: what the name stands for.
LispRef SubstituteName(const AbstrCalculator& calc, LispPtr expr, std::uint32_t policy) {
    TokenID name = expr.GetSymbId();
    // Value-type names win over item names: they call the value type's operator.
    if (ValueClass::FindByScriptName(name))
        return LispRef(LispPtr(expr), LispPtr());
    return ResolveIdentifier(calc, name, policy);
}

} // namespace

LispRef SubstituteExpr(const AbstrCalculator& calc, LispPtr expr, std::uint32_t policy, SubstitutionRoot root) {
    if (!expr)
        return expr;
    if (!expr.IsList() && !expr.IsSymb())
        return expr; // numbers and strings stand for themselves
    CheckStackSpace();
    SubstitutionContext* context = SubstitutionContext::Curr();
    KEL_PRECONDITION(context);
    // A name means something else under another argument policy (an item's rule, or a reference to it), so the
    // memo keys each expression with the policy under which it was substituted. Only a shared expression can be
    // met again, and the root of the run is met once whoever else holds it.
    const bool shared = root == SubstitutionRoot::no && expr.IsShared();
    const SubstitutionContext::MemoKey key(expr.get(), policy);
    if (shared)
        if (const LispRef* found = context->FindSubstituted(key))
            return *found;

    LispRef result = expr.IsRealList() ? SubstituteCall(calc, expr, policy)
                     : expr.IsSymb()   ? SubstituteName(calc, expr, policy)
                                       : LispRef(expr); // the empty list
    if (shared && result)
        context->KeepSubstituted(key, expr, result);
    return result;
}

namespace {

LispRef SubstituteList(const AbstrCalculator& calc, LispPtr list, const AbstrOperGroup& group, std::uint32_t index,
                       WithHead withHead) {
    // Iterative over the list, so that a call with many arguments does not recurse per argument; the arguments of
    // the usual call stay on the stack.
    const LispPtr args = withHead == WithHead::yes ? list.Right() : list;
    const std::size_t first = withHead == WithHead::yes ? 1 : 0;
    std::size_t n = first;
    for (LispPtr rest = args; rest.IsRealList(); rest = rest.Right())
        ++n;
    std::array<LispRef, c_FewArguments + 1> few;
    std::unique_ptr<LispRef[]> many;
    if (n > few.size())
        many = std::make_unique<LispRef[]>(n);
    LispRef* elements = many ? many.get() : few.data();
    LispRef* substituted = elements + first;
    // The cells of the list and its arguments are read, and the arguments that stand for themselves taken over,
    // before any argument is substituted: substituting a name may work out the rule of its item, and that item's
    // suppliers' rules in turn, down a long chain, after which these objects are no longer in the caches. The list
    // holds them meanwhile.
    struct Argument {
        LispPtr cell;  ///< the cell of the list that holds it
        LispPtr value; ///< its left side
    };
    // Room that each argument fills before it is read: nothing to clear beforehand.
    union FewArguments {
        FewArguments() {}
        Argument room[c_FewArguments + 1];
    } fewArguments;
    std::unique_ptr<Argument[]> moreArguments;
    if (n > std::size(fewArguments.room))
        moreArguments = std::make_unique_for_overwrite<Argument[]>(n);
    Argument* arguments = moreArguments ? moreArguments.get() : fewArguments.room;
    const std::size_t nrArgs = n - first;
    LispPtr rest = args;
    for (std::size_t i = 0; i != nrArgs; ++i, rest = rest.Right()) {
        const LispPtr arg = rest.Left();
        // Numbers, strings and the empty list stand for themselves under every policy.
        const bool standsForItself = !arg.IsRealList() && !arg.IsSymb();
        arguments[i] = {rest, standsForItself ? LispPtr() : arg};
        if (standsForItself)
            substituted[i] = arg;
    }
    if (withHead == WithHead::yes)
        elements[0] = list.Left();
    std::size_t nrChanged = 0;
    for (std::size_t i = 0; i != nrArgs; ++i, ++index) {
        // The policy is asked for every position, as it refuses positions that the group does not have.
        const auto policy = std::uint32_t(group.GetArgPolicy(index));
        const LispPtr arg = arguments[i].value;
        if (!arg)
            continue;
        substituted[i] = SubstituteExpr(calc, arg, policy);
        if (!(LispPtr(substituted[i]) == arg))
            nrChanged = i + 1;
    }
    if (nrChanged == 0)
        return LispRef(list);
    // The arguments after the last one that changed keep their cells: cells are unique by their contents, so the
    // original tail is the one that building it anew would find. A list that ends in an atom is made anew as a
    // proper list, as a whole.
    LispPtr unchangedTail = nrChanged == nrArgs ? rest : arguments[nrChanged].cell;
    if (rest) {
        nrChanged = nrArgs;
        unchangedTail = LispPtr();
    }
    return LispRef::List(std::span<const LispRef>(elements, first + nrChanged), unchangedTail);
}

} // namespace

LispRef SubstituteArgs(const AbstrCalculator& calc, LispPtr args, const AbstrOperGroup& group, std::uint32_t index) {
    return SubstituteList(calc, args, group, index, WithHead::no);
}

namespace {

/// Where the names of a calculator's rule are looked up from.
const TreeItem* FindContext(const AbstrCalculator& calc) {
    const TreeItem* holder = calc.GetHolder();
    const TreeItem* context = holder ? holder->GetParent() : nullptr;
    if (!context && SessionData::Curr())
        context = SessionData::Curr()->GetRoot();
    if (!context)
        context = GetSessionRoot();
    return context;
}

} // namespace

const TreeItem* FindIdentifier(const AbstrCalculator& calc, TokenID name) {
    if (name == ThisID())
        return calc.GetHolder();
    const TreeItem* context = FindContext(calc);
    return context ? context->FindItem(name) : nullptr;
}

namespace {

/// Why a name finds no item. A path below an item that failed names nothing because that item's rule did not
/// make its sub-items: its failure is the reason to show.
SharedStr UnknownIdentifierText(const AbstrCalculator& calc, TokenID name) {
    SharedStr text = mySSPrintF("Unknown identifier '%s'", name.GetStr());
    std::string_view path = name.GetStr();
    for (auto slash = path.rfind('/'); slash != std::string_view::npos && slash != 0; slash = path.rfind('/')) {
        path = path.substr(0, slash);
        const TreeItem* above = FindIdentifier(calc, TokenID(SharedStr(path).c_str()));
        if (!above)
            continue;
        try {
            above->UpdateMetaInfo();
        } catch (const KelException&) {
            // a failure while working out the item's rule leaves it failed, which is looked at next
        }
        if (above->WasFailed())
            text = mySSPrintF("%s: %s failed\n%s", text, above->GetFullNameAsSpelt().c_str(), above->GetFailReason());
        break;
    }
    return text;
}

/// The item that the longest leading part of a path names that finds none, such as the container of a for-each
/// call for one of the items that it makes; null for a single name or when no part finds an item. `whole` tells
/// whether that part is all of the path but its last name, which was then sought below the item.
const TreeItem* FindPathStart(const AbstrCalculator& calc, TokenID name, bool& whole) {
    std::string_view path = name.GetStr();
    whole = true;
    for (auto slash = path.rfind('/'); slash != std::string_view::npos && slash != 0; slash = path.rfind('/')) {
        path = path.substr(0, slash);
        if (const TreeItem* start = FindIdentifier(calc, TokenID(SharedStr(path).c_str())))
            return start;
        whole = false;
    }
    return nullptr;
}

} // namespace

LispRef ResolveIdentifier(const AbstrCalculator& calc, TokenID name, std::uint32_t policy) {
    // The bare symbol is made only on the ways out that fail, which are rare.
    const auto bare = [name] { return LispRef(name, 0); };
    const TreeItem* item = FindIdentifier(calc, name);
    if (!item) {
        // The rule waits on the start of its path: when that changes (a for-each call's table gained the row of the
        // name, an instance's template the item), the rule looks up its names again.
        bool whole = false;
        const TreeItem* start = FindPathStart(calc, name, whole);
        if (start && start != calc.GetHolder() && !start->InTemplate())
            SubstitutionContext::Curr()->AddSupplier(start);
        // An item that later comes under the name, made or renamed, where the rule looked for it, has the rule look
        // again.
        const std::string_view text(name.GetStr(), name.GetStrEnd() - name.GetStr());
        if (text.find('/') == std::string_view::npos)
            NoteMissingNameAround(calc.GetHolder(), text, FindContext(calc));
        else
            NoteMissingName(calc.GetHolder(), text, whole ? start : nullptr);
        calc.Fail(UnknownIdentifierText(calc, name), PS_MetaInfo);
        return bare();
    }
    const TreeItem* holder = calc.GetHolder();
    bool own = item == holder;
    if (own && calc.GetRole() == CalcRole::Calculator) {
        calc.Fail("Calulation rule would create a circular dependency", PS_MetaInfo);
        return bare();
    }
    if ((item->IsTemplate() || item->InTemplate()) && !(policy & c_TemplateItem)) {
        calc.Fail(mySSPrintF("Calulation rule would create a dependency on %s which is (part of) a template",
                             item->GetFullNameAsSpelt().c_str()),
                  PS_MetaInfo);
        return bare();
    }
    if (!own && !item->IsCacheItem()) {
        SubstitutionContext::Curr()->AddSupplier(item);
        // An item that the path reaches through another item's referred item (a container whose rule names the one
        // that holds it) is supplied through that item too: a new rule of it gives the name another item.
        for (const TreeItem* carrier : FindReferralCarriers(FindContext(calc), name))
            if (carrier != holder)
                SubstitutionContext::Curr()->AddSupplier(carrier);
    }
    // An item inside the result of another item's rule is supplied through that item, whose change may replace it.
    if (!own && item->IsCacheItem())
        if (const TreeItem* carrier = FindResultCarrier(FindContext(calc), name); carrier && carrier != holder)
            SubstitutionContext::Curr()->AddSupplier(carrier);
    try {
        if (own && calc.GetRole() == CalcRole::IntegrityCheck)
            policy |= c_OwnItem;
        else {
            item->UpdateMetaInfo();
            // An item that failed keeps its failure instead of raising it; its rule may hold names left
            // unresolved, which must not stand in for it.
            if (item->WasFailedAt(PS_PrimaryData)) {
                calc.Fail(item->GetFailReason(), PS_PrimaryData);
                return bare();
            }
        }
        return item->GetAsLispRef(policy);
    } catch (const KelException& error) {
        calc.Fail(error.GetAsText(), PS_PrimaryData);
    }
    return bare();
}

} // namespace kel
