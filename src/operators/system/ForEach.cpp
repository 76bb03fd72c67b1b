// The for-each operators: one new item per element of a string array of names, made plain, as a copy of a template,
// as a data item over given units or as a new unit, and given properties from further string arrays over the same
// domain. The generated groups spell their argument layout in their names ("for_each_nedv"); "for_each_ind" reads
// the same letters from its first argument. One layout word and one generation routine serve every group.
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/objects/PersistentObject.h"
#include "operators/element/OperArgs.h"
#include "operators/system/RefilledContainer.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/copy/CopyTreeContext.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/UnitClass.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kel {

namespace {

// ----- the layout word

enum ForEachFlags : std::uint32_t {
    FE_Expr = 0x1,
    FE_Check = 0x2,
    FE_DataItem = 0x4, // with the two name forms below: the domain or values unit found by name
    FE_Template = 0x8,
    FE_TemplateByName = 0x10,
    FE_Label = 0x20,
    FE_Descr = 0x40,
    FE_StorageName = 0x80,
    FE_StorageType = 0x100,
    FE_SqlString = 0x200,
    FE_Cdf = 0x400,
    FE_Url = 0x800,
    FE_Unit = 0x1000,
    FE_UnitByName = 0x2000,
};

constexpr std::uint32_t c_KindMask = FE_DataItem | FE_Template | FE_TemplateByName | FE_Unit | FE_UnitByName;

enum class Kind { plain, t, tn, dv, dnv, dvn, dnvn, x, xn };

struct KindInfo {
    Kind kind;
    std::uint32_t flags;
    const char* letters;
};

constexpr KindInfo c_Kinds[] = {
    {Kind::plain, 0, ""},
    {Kind::t, FE_Template, "t"},
    {Kind::tn, FE_TemplateByName, "tn"},
    {Kind::dv, FE_DataItem, "dv"},
    {Kind::dnv, FE_DataItem | FE_Template, "dnv"},
    {Kind::dvn, FE_DataItem | FE_TemplateByName, "dvn"},
    {Kind::dnvn, FE_DataItem | FE_Template | FE_TemplateByName, "dnvn"},
    {Kind::x, FE_Unit, "x"},
    {Kind::xn, FE_UnitByName, "xn"},
};

Kind KindOf(std::uint32_t flags) {
    for (const KindInfo& info : c_Kinds)
        if (info.flags == (flags & c_KindMask))
            return info.kind;
    throwIllegalAbstract(__FILE__, __LINE__, "for_each kind");
}

/// What one argument position holds.
enum class ArgRole {
    names,
    exprs,
    checks,
    templ,
    templContainer,
    templNames,
    domainUnit,
    domainContainer,
    domainNames,
    valuesUnit,
    valuesContainer,
    valuesNames,
    modelUnit,
    unitContainer,
    unitNames,
    labels,
    descrs,
    storageNames,
    storageTypes,
    sqlStrings,
    cdfs,
    urls,
};

struct ArgSlot {
    ArgRole role;
    const Class* cls;
    oper_arg_policy policy;
};

/// Templates and containers may be any item: a data item is matched by the class of its data object, which the
/// classes of tree items and of data objects share as their base.
const Class* AnyItemClass() {
    return PersistentObject::GetStaticClass();
}

const Class* StringClass() {
    return DataArray<SharedStr>::GetStaticClass();
}

constexpr oper_arg_policy c_StringPolicy = oper_arg_policy::calc_always;
constexpr oper_arg_policy c_UnitPolicy = oper_arg_policy::keep_item_ref;
constexpr oper_arg_policy c_ContainerPolicy = oper_arg_policy::keep_item_ref | oper_arg_policy::expand_subtree;
constexpr oper_arg_policy c_TemplatePolicy =
    oper_arg_policy::keep_item_ref | oper_arg_policy::expand_subtree | oper_arg_policy::template_item;

/// The argument positions of a layout, in call order.
std::vector<ArgSlot> Layout(std::uint32_t flags) {
    std::vector<ArgSlot> slots;
    auto add = [&](ArgRole role, const Class* cls, oper_arg_policy policy) { slots.push_back({role, cls, policy}); };
    auto addString = [&](ArgRole role) { add(role, StringClass(), c_StringPolicy); };
    const Class* unitClass = AbstrUnit::GetStaticClass();
    const Class* itemClass = AnyItemClass();
    addString(ArgRole::names);
    if (flags & FE_Expr)
        addString(ArgRole::exprs);
    if (flags & FE_Check)
        addString(ArgRole::checks);
    // for_each_ind may give units and a model unit: the items are data items, and the model unit is only read
    const bool unitsAndModel = (flags & FE_DataItem) && (flags & FE_Unit);
    switch (KindOf(unitsAndModel ? flags & ~std::uint32_t(FE_Unit) : flags)) {
    case Kind::plain: break;
    case Kind::t: add(ArgRole::templ, itemClass, c_TemplatePolicy); break;
    case Kind::tn:
        add(ArgRole::templContainer, itemClass, c_ContainerPolicy);
        addString(ArgRole::templNames);
        break;
    case Kind::dv:
        add(ArgRole::domainUnit, unitClass, c_UnitPolicy);
        add(ArgRole::valuesUnit, unitClass, c_UnitPolicy);
        break;
    case Kind::dnv:
        add(ArgRole::domainContainer, itemClass, c_ContainerPolicy);
        addString(ArgRole::domainNames);
        add(ArgRole::valuesUnit, unitClass, c_UnitPolicy);
        break;
    case Kind::dvn:
        add(ArgRole::domainUnit, unitClass, c_UnitPolicy);
        add(ArgRole::valuesContainer, itemClass, c_ContainerPolicy);
        addString(ArgRole::valuesNames);
        break;
    case Kind::dnvn:
        add(ArgRole::domainContainer, itemClass, c_ContainerPolicy);
        addString(ArgRole::domainNames);
        add(ArgRole::valuesContainer, itemClass, c_ContainerPolicy);
        addString(ArgRole::valuesNames);
        break;
    case Kind::x: add(ArgRole::modelUnit, unitClass, c_UnitPolicy); break;
    case Kind::xn:
        add(ArgRole::unitContainer, itemClass, c_ContainerPolicy);
        addString(ArgRole::unitNames);
        break;
    }
    if (unitsAndModel)
        add(ArgRole::modelUnit, unitClass, c_UnitPolicy);
    if (flags & FE_Label)
        addString(ArgRole::labels);
    if (flags & FE_Descr)
        addString(ArgRole::descrs);
    if (flags & FE_StorageName)
        addString(ArgRole::storageNames);
    if (flags & FE_StorageType)
        addString(ArgRole::storageTypes);
    if (flags & FE_SqlString)
        addString(ArgRole::sqlStrings);
    if (flags & FE_Cdf)
        addString(ArgRole::cdfs);
    if (flags & FE_Url)
        addString(ArgRole::urls);
    return slots;
}

std::string GroupName(std::uint32_t flags) {
    std::string name = "for_each_n";
    if (flags & FE_Expr)
        name += 'e';
    if (flags & FE_Check)
        name += 'i';
    for (const KindInfo& info : c_Kinds)
        if (info.flags == (flags & c_KindMask))
            name += info.letters;
    const std::pair<std::uint32_t, char> trailing[] = {
        {FE_Label, 'l'},     {FE_Descr, 'd'}, {FE_StorageName, 'a'}, {FE_StorageType, 't'},
        {FE_SqlString, 's'}, {FE_Cdf, 'c'},   {FE_Url, 'u'}};
    for (const auto& [flag, letter] : trailing)
        if (flags & flag)
            name += letter;
    return name;
}

// ----- the generation routine

/// A string argument, its array and whether it is one value for every element.
struct StringArg {
    const AbstrDataItem* item = nullptr;
    const DataArray<SharedStr>* array = nullptr;
    bool isParam = false;

    explicit operator bool() const { return item != nullptr; }
    SharedStr Get(SizeT i) const { return array->GetIndexedValue(isParam ? 0 : i); }
};

StringArg AsStringArg(const TreeItem* item) {
    const AbstrDataItem* dataItem = CheckedDataItem(item);
    return {dataItem, CheckedStringArray(dataItem), IsVoidUnit(dataItem->GetAbstrDomainUnit())};
}

/// The item that a name denotes as seen from a container; raises the container's error when it denotes none.
const TreeItem* FindByName(const TreeItem* container, WeakStr name, const char* what) {
    const TreeItem* found = container->FindItem(TokenID(name.c_str()));
    if (!found)
        container->throwItemErrorF("%s %s cannot be found in %s container", what, name.c_str(), what);
    return found;
}

const AbstrUnit* AsUnit(const TreeItem* item) {
    return static_cast<const AbstrUnit*>(item->CheckObjCls(AbstrUnit::GetStaticClass()));
}

void SetStringProp(PropDef<TreeItem, SharedStr>* prop, TreeItem* item, const StringArg& arg, SizeT i) {
    if (arg)
        prop->SetValue(item, arg.Get(i));
}
void SetTokenProp(PropDef<TreeItem, TokenID>* prop, TreeItem* item, const StringArg& arg, SizeT i) {
    if (arg)
        prop->SetValue(item, TokenID(arg.Get(i).c_str()));
}

constexpr std::size_t c_NrRoles = std::size_t(ArgRole::urls) + 1;
/// The argument items by role; the roles that a layout does not have stay null.
using RoleItems = std::array<const TreeItem*, c_NrRoles>;
/// The string arguments by role; those not given are empty.
using RoleStrings = std::array<StringArg, c_NrRoles>;

/// A string array that may come with the names: the name that an error gives it, and whether one value may serve
/// every element.
struct StringRole {
    ArgRole role;
    const char* text;
    bool mayBeParam;
};
constexpr StringRole c_StringRoles[] = {
    {ArgRole::exprs, "exprArray", true},
    {ArgRole::checks, "checkArray", true},
    {ArgRole::templNames, "templNameArray", false},
    {ArgRole::domainNames, "domainUnitNameArray", false},
    {ArgRole::valuesNames, "valuesUnitNameArray", false},
    {ArgRole::unitNames, "unitNameArray", false},
    {ArgRole::labels, "labelArray", true},
    {ArgRole::descrs, "descrArray", true},
    {ArgRole::storageNames, "storageName", true},
    {ArgRole::storageTypes, "storageType", true},
    {ArgRole::sqlStrings, "sqlStringArray", true},
    {ArgRole::cdfs, "CdfArray", true},
    {ArgRole::urls, "UrlArray", true},
};

/// Checks every given string array against the domain of the names first, then reads and locks them all.
RoleStrings ReadStringArgs(const RoleItems& items, const AbstrUnit* domain, std::vector<DataReadLock>& locks) {
    for (const StringRole& r : c_StringRoles) {
        const TreeItem* item = items[std::size_t(r.role)];
        if (!item)
            continue;
        const AbstrDataItem* dataItem = CheckedDataItem(item);
        if (!domain->UnifyDomain(dataItem->GetAbstrDomainUnit(), r.mayBeParam ? UM_AllowVoidOther : UM_None))
            throwCheckFailed(
                __FILE__, __LINE__,
                mySSPrintF("for_each operator: nameArray and %s don't have the same domain", r.text).c_str());
    }
    RoleStrings strings{};
    for (const StringRole& r : c_StringRoles)
        if (const TreeItem* item = items[std::size_t(r.role)])
            strings[std::size_t(r.role)] = AsStringArg(item);
    for (const StringRole& r : c_StringRoles)
        if (const StringArg& arg = strings[std::size_t(r.role)])
            locks.emplace_back(arg.item, true);
    return strings;
}

/// The arguments of one generation, by role.
struct Generation {
    const AbstrOperGroup& group;
    std::uint32_t flags;
    RoleItems items;
    RoleStrings strings;
    const AbstrUnit* domain;

    const TreeItem* Item(ArgRole role) const { return items[std::size_t(role)]; }
    const StringArg& Strings(ArgRole role) const { return strings[std::size_t(role)]; }

    /// The unit of element i: found by name in its container when the names are given, else the one unit.
    const AbstrUnit* UnitOf(ArgRole names, ArgRole container, ArgRole unit, const char* what, SizeT i) const {
        if (const StringArg& byName = Strings(names))
            return AsUnit(FindByName(Item(container), byName.Get(i), what));
        return AsUnit(Item(unit));
    }

    /// Makes the item of element i: a copy of a template, a data item, a unit or a plain item, as the flags say.
    TreeItem* MakeItem(TreeItem* container, const SharedStr& name, SizeT i) const {
        const TreeItem* templ = Item(ArgRole::templ);
        if (const StringArg& templNames = Strings(ArgRole::templNames))
            templ = FindByName(Item(ArgRole::templContainer), templNames.Get(i), "template");
        if (templ) {
            if (Strings(ArgRole::exprs) && !templ->GetCalcRuleText().empty())
                reportF(SeverityTypeID::ST_Warning,
                        "%s: this template has calculation rule '%s'\nwhich conflicts with the explicit given "
                        "expressions for the item domain set %s;\nthis is considered as a potential error",
                        group.GetSpelling(), templ->GetCalcRuleText().c_str(), domain->GetFullNameAsSpelt().c_str());
            CopyTreeContext context(container, templ, name.c_str(), DCM_CopyByExpr);
            return context.Apply();
        }
        if (flags & FE_DataItem) {
            const AbstrUnit* domainUnit =
                UnitOf(ArgRole::domainNames, ArgRole::domainContainer, ArgRole::domainUnit, "domain unit", i);
            const AbstrUnit* valuesUnit =
                UnitOf(ArgRole::valuesNames, ArgRole::valuesContainer, ArgRole::valuesUnit, "values unit", i);
            return CreateDataItem(container, name.c_str(), domainUnit, valuesUnit, VC_Single);
        }
        if (flags & (FE_Unit | FE_UnitByName)) {
            const AbstrUnit* model = UnitOf(ArgRole::unitNames, ArgRole::unitContainer, ArgRole::modelUnit, "unit", i);
            return model->GetUnitClass()->CreateUnit(container, name.c_str());
        }
        return TreeItem::CreateItemFromPath(container, name.c_str(), nullptr);
    }

    /// Gives a made item the rule and the properties of element i from the arrays that are given.
    void SetProperties(TreeItem* made, SizeT i) const {
        if (const StringArg& exprs = Strings(ArgRole::exprs))
            made->SetExpr(exprs.Get(i));
        SetStringProp(descrPropDefPtr, made, Strings(ArgRole::descrs), i);
        SetStringProp(integrityCheckPropDefPtr, made, Strings(ArgRole::checks), i);
        SetStringProp(labelPropDefPtr, made, Strings(ArgRole::labels), i);
        SetStringProp(storageNamePropDefPtr, made, Strings(ArgRole::storageNames), i);
        SetTokenProp(storageTypePropDefPtr, made, Strings(ArgRole::storageTypes), i);
        SetStringProp(sqlStringPropDefPtr, made, Strings(ArgRole::sqlStrings), i);
        SetTokenProp(cdfPropDefPtr, made, Strings(ArgRole::cdfs), i);
        SetStringProp(urlPropDefPtr, made, Strings(ArgRole::urls), i);
    }
};

void GenerateItems(const AbstrOperGroup& group, std::uint32_t flags, TreeItemDualRef& result, const ArgSeqType& args,
                   std::size_t offset) {
    const std::vector<ArgSlot> layout = Layout(flags);
    if (args.size() < offset + layout.size()) {
        std::vector<const Class*> classes;
        for (std::size_t i = 0; i < args.size(); ++i)
            classes.push_back(args[i] ? args[i]->GetDynamicObjClass() : nullptr);
        group.throwNoOperatorError(classes);
    }
    RoleItems items{};
    for (std::size_t i = 0; i < layout.size(); ++i)
        items[std::size_t(layout[i].role)] = args[offset + i];

    const StringArg names = AsStringArg(items[std::size_t(ArgRole::names)]);
    const AbstrUnit* domain = names.item->GetAbstrDomainUnit();
    std::vector<DataReadLock> locks;
    locks.emplace_back(names.item, true);
    const Generation generation{group, flags, items, ReadStringArgs(items, domain, locks), domain};

    const SizeT n = domain->GetCount();
    if (!result.GetOld())
        result.SetNew(TreeItem::CreateCacheRoot());
    TreeItem* container = result.GetOld();
    RefilledContainer refill(container);
    for (SizeT i = 0; i < n; ++i) {
        const SharedStr name = names.Get(i);
        if (!name.IsDefined() || name.empty())
            continue;
        if (TreeItem* made = refill.Made(generation.MakeItem(container, name, i)))
            generation.SetProperties(made, i);
    }
    refill.Completed();
    container->SetDataInMem();
}

// ----- the generated groups

/// A generated group with its one operator; the layout word gives its name, argument policies and classes.
class ForEachOperGroup final : public AbstrOperGroup {
public:
    explicit ForEachOperGroup(std::uint32_t flags)
        : AbstrOperGroup(GroupName(flags).c_str(), PolicyOf(flags)), m_Flags(flags), m_Layout(Layout(flags)),
          m_Operator(*this) {}

    oper_arg_policy GetArgPolicy(arg_index position) const override {
        if (position >= m_Layout.size())
            throwPositionError(position, arg_index(m_Layout.size()));
        return m_Layout[position].policy;
    }
    std::uint32_t GetFlags() const { return m_Flags; }
    const std::vector<ArgSlot>& GetLayout() const { return m_Layout; }

private:
    static oper_policy PolicyOf(std::uint32_t flags) {
        switch (KindOf(flags)) {
        case Kind::plain:
        case Kind::x: return oper_policy::compound_result;
        case Kind::t: return oper_policy::compound_result | oper_policy::holds_template | oper_policy::has_subtree_arg;
        default: return oper_policy::compound_result | oper_policy::has_subtree_arg;
        }
    }

    class ForEachOperator final : public VarOperator {
    public:
        explicit ForEachOperator(const ForEachOperGroup& group)
            : VarOperator(const_cast<ForEachOperGroup&>(group), TreeItem::GetStaticClass(),
                          arg_index(group.GetLayout().size())),
              m_Flags(group.GetFlags()) {
            for (std::size_t i = 0; i < group.GetLayout().size(); ++i)
                SetArgClass(arg_index(i), group.GetLayout()[i].cls);
        }
        bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool) const override {
            GenerateItems(GetGroup(), m_Flags, result, args, 0);
            return true;
        }

    private:
        std::uint32_t m_Flags;
    };

    std::uint32_t m_Flags;
    std::vector<ArgSlot> m_Layout;
    ForEachOperator m_Operator;
};

/// Every combination of the optional letters with every kind.
std::vector<std::unique_ptr<ForEachOperGroup>> MakeForEachGroups() {
    // The on and off combinations of two and of three independent letters.
    constexpr std::uint32_t pairs = 1u << 2;
    constexpr std::uint32_t triples = 1u << 3;
    const std::uint32_t storage[] = {0, FE_StorageName, FE_StorageName | FE_StorageType};
    std::vector<std::unique_ptr<ForEachOperGroup>> groups;
    groups.reserve(triples * std::size(c_Kinds) * std::size(storage) * pairs * pairs);
    for (std::uint32_t scu = 0; scu < triples; ++scu)
        for (const KindInfo& kind : c_Kinds)
            for (std::uint32_t a : storage)
                for (std::uint32_t ei = 0; ei < pairs; ++ei)
                    for (std::uint32_t ld = 0; ld < pairs; ++ld) {
                        auto bit = [](std::uint32_t on, std::uint32_t flag) { return on ? flag : 0u; };
                        std::uint32_t flags = kind.flags | a;
                        flags |= bit(ei & 1, FE_Expr) | bit(ei & 2, FE_Check);
                        flags |= bit(ld & 1, FE_Label) | bit(ld & 2, FE_Descr);
                        flags |= bit(scu & 1, FE_SqlString) | bit(scu & 2, FE_Cdf) | bit(scu & 4, FE_Url);
                        groups.push_back(std::make_unique<ForEachOperGroup>(flags));
                    }
    return groups;
}

// ----- for_each_ind

class ForEachIndOperGroup final : public AbstrOperGroup {
public:
    ForEachIndOperGroup()
        : AbstrOperGroup("for_each_ind", oper_policy::compound_result | oper_policy::allow_extra_args) {}
    oper_arg_policy GetArgPolicy(arg_index) const override { return oper_arg_policy::calc_always; }
};

/// The layout word that the first argument of for_each_ind gives: "n", then optionally "e", "i", "dv", "x", "l", "d",
/// "a", "t", "s", "c", "u".
std::uint32_t ParseLayoutWord(const AbstrOperGroup& group, WeakStr layoutWord) {
    std::string_view rest = layoutWord.view();
    if (rest.empty())
        group.throwOperError("argument letters expected");
    std::uint32_t flags = 0;
    auto take = [&](std::string_view letters, std::uint32_t flag) {
        if (!rest.starts_with(letters))
            return false;
        rest.remove_prefix(letters.size());
        flags |= flag;
        return true;
    };
    // At the place of "dv", a "d" must be followed by "v"; otherwise the parse ends there. After "dv" a "d" is
    // the description.
    if (rest.starts_with('n')) {
        rest.remove_prefix(1);
        take("e", FE_Expr);
        take("i", FE_Check);
        if (take("dv", FE_DataItem) || !rest.starts_with('d')) {
            take("x", FE_Unit);
            take("l", FE_Label);
            take("d", FE_Descr);
            take("a", FE_StorageName);
            take("t", FE_StorageType);
            take("s", FE_SqlString);
            take("c", FE_Cdf);
            take("u", FE_Url);
        }
    }
    if (!rest.empty())
        group.throwOperErrorF("argument letters, unexpected token(s): '%s'", std::string(rest));
    return flags;
}

class ForEachIndOperator final : public BinaryOperator {
public:
    explicit ForEachIndOperator(ForEachIndOperGroup& group)
        : BinaryOperator(group, TreeItem::GetStaticClass(), StringClass(), StringClass()) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool) const override {
        const std::uint32_t flags = ParseLayoutWord(GetGroup(), GetFirstStringValue(args[0], 1));
        GenerateItems(GetGroup(), flags, result, args, 1);
        return true;
    }
};

struct ForEachOperators {
    std::vector<std::unique_ptr<ForEachOperGroup>> generated = MakeForEachGroups();
    ForEachIndOperGroup indGroup;
    ForEachIndOperator indOperator{indGroup};
};

const ForEachOperators s_ForEachOperators;

} // namespace

} // namespace kel
