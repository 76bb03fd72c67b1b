// DocData(): the operator set as units and attributes (classes, groups, operators and their arguments), and the
// same set as XML. Both walk the registry in one order: groups by registry index, a group's operators from the
// one registered last, arguments by position.
#include "operators/catalogue/OperatorCatalogue.h"

#include "core/markup/OutStreamBase.h"
#include "core/markup/PropDump.h"
#include "core/objects/Class.h"
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <unordered_map>

namespace kel {

namespace {

/// Calls f(group index, operator) for every operator in catalogue order.
template <typename F>
void ForEachOperator(F&& f) {
    // The bound is read once, before the walk, so f must not register groups; a group without
    // operators has a null first member and produces no call.
    const UInt32 nrGroups = AbstrOperGroup::GetNrOperatorGroups();
    for (UInt32 g = 0; g != nrGroups; ++g)
        for (const Operator* oper = AbstrOperGroup::GetOperatorGroup(g)->GetFirstMember(); oper;
             oper = oper->GetNextGroupMember())
            f(g, *oper);
}

// Walks the whole member chain on each call, so the cost grows with the group; an empty group
// gives 0.
UInt32 NrOperatorsOf(const AbstrOperGroup& group) {
    UInt32 n = 0;
    for (const Operator* oper = group.GetFirstMember(); oper; oper = oper->GetNextGroupMember())
        ++n;
    return n;
}

void ReportSchema(OutStreamBase& out, const Class* cls) {
    XML_ReportSchema(out, cls, false);
}

// A function-local static is built on first use, so the group already exists when the constructor
// of s_DocDataOperator asks for it during static initialization.
CommonOperGroup& DocDataGroup() {
    static CommonOperGroup group("DocData");
    return group;
}

// The cast is unchecked: T must be the value type of the unit the locked item was created with,
// SharedStr for the names and UInt32 for counts and row numbers.
template <typename T>
DataArray<T>* Values(DataWriteLock& lock) {
    return static_cast<DataArray<T>*>(lock.operator->());
}

// CreateResult lays out the units and attributes on every call and fills them only when mustCalc
// is set. The nr_ attributes hold row numbers in the other units, which link arguments to
// operators and operators to groups and classes.
class DocDataOperator final : public Operator {
public:
    DocDataOperator() : Operator(DocDataGroup(), TreeItem::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType&, bool mustCalc) const override {
        if (!result.GetOld())
            result.SetNew(TreeItem::CreateCacheRoot());
        TreeItem* root = result.GetOld();
        const AbstrUnit* text = Unit<SharedStr>::GetStaticClass()->CreateDefault();
        const AbstrUnit* count = Unit<UInt32>::GetStaticClass()->CreateDefault();

        // This one count sizes the unit and bounds the loop in WriteClassNames, so rows and
        // registry positions coincide.
        const SizeT nrClasses = SizeT(Class::Size());
        AbstrUnit* types = NewUnit(root, "ObjectTypes", nrClasses);
        AbstrDataItem* typeNames = CreateDataItem(types, "name", types, text);

        const UInt32 nrGroups = AbstrOperGroup::GetNrOperatorGroups();
        AbstrUnit* groups = NewUnit(root, "OperatorGroups", nrGroups);
        AbstrDataItem* groupNames = CreateDataItem(groups, "name", groups, text);
        AbstrDataItem* groupSizes = CreateDataItem(groups, TokenID("NrOperators"), groups, count);

        // A unit gets its count when it is made, so a first pass totals the rows. Two operators
        // with 2 and 3 arguments give 2 rows in Operators and 5 in OperatorArgs.
        SizeT nrOperators = 0;
        SizeT nrArgs = 0;
        ForEachOperator([&](UInt32, const Operator& oper) {
            ++nrOperators;
            nrArgs += oper.GetNrArguments();
        });
        AbstrUnit* operators = NewUnit(root, "Operators", nrOperators);
        // The last argument is the values unit: nr_Group holds rows of OperatorGroups, so the
        // units referred to have to be made before the attributes that point to them.
        AbstrDataItem* operGroup = CreateDataItem(operators, TokenID("nr_Group"), operators, groups);
        AbstrDataItem* operResult = CreateDataItem(operators, TokenID("nr_ResType"), operators, types);
        AbstrUnit* arguments = NewUnit(root, "OperatorArgs", nrArgs);
        AbstrDataItem* argOper = CreateDataItem(arguments, TokenID("nr_Operator"), arguments, operators);
        AbstrDataItem* argType = CreateDataItem(arguments, TokenID("nr_ArgType"), arguments, types);

        if (mustCalc) {
            // The class names go first because WriteOperators needs the class-to-row map that this
            // call answers.
            const ClassIndex classIndex = WriteClassNames(typeNames, nrClasses);
            WriteGroups(groupNames, groupSizes, nrGroups);
            WriteOperators(classIndex, operGroup, operResult, argOper, argType);
        }
        root->SetDataInMem();
        return true;
    }

private:
    using ClassIndex = std::unordered_map<const Class*, UInt32>;

    /// Writes the name of every registered class and answers the position of each.
    static ClassIndex WriteClassNames(AbstrDataItem* typeNames, SizeT nrClasses) {
        ClassIndex classIndex;
        DataWriteLock lock(typeNames, DwlType::CalcResult);
        const Class* const* classes = Class::Begin();
        for (SizeT k = 0; k != nrClasses; ++k) {
            const TokenID name = classes[k]->GetID();
            // A class without a usable name still takes its row, with an undefined text; skipping
            // it would shift the rows of all later classes.
            Values<SharedStr>(lock)->SetIndexedValue(
                k, !name.empty() && name.IsDefined() ? SharedStr(name.GetStr()) : UNDEFINED_VALUE<SharedStr>());
            classIndex.emplace(classes[k], k);
        }
        lock.Commit();
        return classIndex;
    }

    static void WriteGroups(AbstrDataItem* groupNames, AbstrDataItem* groupSizes, UInt32 nrGroups) {
        DataWriteLock names(groupNames, DwlType::CalcResult);
        DataWriteLock sizes(groupSizes, DwlType::CalcResult);
        for (UInt32 g = 0; g != nrGroups; ++g) {
            const AbstrOperGroup& group = *AbstrOperGroup::GetOperatorGroup(g);
            Values<SharedStr>(names)->SetIndexedValue(g, SharedStr(group.GetSpelling()));
            Values<UInt32>(sizes)->SetIndexedValue(g, NrOperatorsOf(group));
        }
        names.Commit();
        sizes.Commit();
    }

    /// Per operator its group and result class, per argument its operator and class; a class that the registry
    /// does not list has no index.
    static void WriteOperators(const ClassIndex& classIndex, AbstrDataItem* operGroup, AbstrDataItem* operResult,
                               AbstrDataItem* argOper, AbstrDataItem* argType) {
        // Classes are matched by pointer, not by name, so a class without a name is still found.
        auto indexOf = [&](const Class* cls) {
            const auto found = classIndex.find(cls);
            return found == classIndex.end() ? UNDEFINED_VALUE<UInt32>() : found->second;
        };
        DataWriteLock ofGroup(operGroup, DwlType::CalcResult);
        DataWriteLock ofResult(operResult, DwlType::CalcResult);
        DataWriteLock ofOper(argOper, DwlType::CalcResult);
        DataWriteLock ofType(argType, DwlType::CalcResult);
        // Running row numbers over all operators and all arguments. If the first operator has 2
        // arguments and the second 1, nr_Operator reads 0, 0, 1.
        SizeT o = 0;
        SizeT a = 0;
        // This has to visit the same operators as the counting pass in CreateResult, so the
        // registry must not change in between.
        ForEachOperator([&](UInt32 g, const Operator& oper) {
            Values<UInt32>(ofGroup)->SetIndexedValue(o, g);
            Values<UInt32>(ofResult)->SetIndexedValue(o, indexOf(oper.GetResultClass()));
            // The rows written here follow GetArgClasses, while OperatorArgs was sized by
            // GetNrArguments; the two must agree for every operator.
            for (const Class* argClass : oper.GetArgClasses()) {
                Values<UInt32>(ofOper)->SetIndexedValue(a, o);
                Values<UInt32>(ofType)->SetIndexedValue(a, indexOf(argClass));
                ++a;
            }
            ++o;
        });
        ofGroup.Commit();
        ofResult.Commit();
        ofOper.Commit();
        ofType.Commit();
    }

    static AbstrUnit* NewUnit(TreeItem* root, const char* name, SizeT count) {
        AbstrUnit* unit = Unit<UInt32>::GetStaticClass()->CreateUnit(root, TokenID(name));
        unit->SetCount(count);
        return unit;
    }
};

// Nothing refers to this object by name: constructing it is what hands the operator to the DocData
// group.
const DocDataOperator s_DocDataOperator;

} // namespace

// Each XML_OutElement lives as long as its C++ scope, so the nesting of the scopes is the nesting
// of the elements.
void ReportOperator(OutStreamBase& out, const Operator& oper) {
    XML_OutElement function(out, "Function", oper.GetGroup().GetSpelling());
    {
        // The inner block ends ResultType before ArgTypes begins; without it ArgTypes would become
        // a child of ResultType.
        XML_OutElement resultType(out, "ResultType");
        ReportSchema(out, oper.GetResultClass());
    }
    XML_OutElement argTypes(out, "ArgTypes");
    // Attributes belong to the start tag, so this one is written before the first schema goes out
    // as content.
    out.WriteAttr("NrArgs", unsigned(oper.GetNrArguments()));
    for (const Class* argClass : oper.GetArgClasses())
        ReportSchema(out, argClass);
}

// A group without operators still yields its element, with nothing inside.
void ReportOperGroup(OutStreamBase& out, const AbstrOperGroup& group) {
    XML_OutElement element(out, "OperatorGroup", group.GetSpelling());
    for (const Operator* oper = group.GetFirstMember(); oper; oper = oper->GetNextGroupMember())
        ReportOperator(out, *oper);
}

void ReportAllOperGroups(OutStreamBase& out) {
    XML_OutElement list(out, "FunctionList");
    unsigned total = 0;
    // The total is an attribute of the enclosing element, so it takes a pass of its own before any
    // group is written. Groups of 3, 0 and 2 operators give NrFunctions 5.
    ForEachOperator([&](UInt32, const Operator&) { ++total; });
    out.WriteAttr("NrFunctions", total);
    const UInt32 nrGroups = AbstrOperGroup::GetNrOperatorGroups();
    // Loops over the groups rather than through ForEachOperator, which would pass over empty
    // groups and give no place to open and close an element per group.
    for (UInt32 g = 0; g != nrGroups; ++g)
        ReportOperGroup(out, *AbstrOperGroup::GetOperatorGroup(g));
}

} // namespace kel
