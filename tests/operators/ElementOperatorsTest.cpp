/*
 * Runs the arithmetic, comparison and unit groups through the registry, so that the choice of
 * operator, the units of the result, the pairing of tiles and the handling of undefined elements
 * are tested together. Arguments are attributes over a domain, parameters over Void, or units; the
 * combination of their classes decides which operator runs. Where two units or metrics are
 * compared by address, the test demands that the object is shared and not merely equal.
 */
#include "OperatorTestSupport.h"

#include "tree/units/UnitMetric.h"

#include <cmath>

using namespace kel;
using kel::test::MultiThreading;
using kel::test::TextOf;

namespace {

class ElementOperatorsTest : public kel::test::OperatorTest {};

bool Contains(const std::string& text, const char* fragment) {
    return text.find(fragment) != std::string::npos;
}

} // namespace

TEST_F(ElementOperatorsTest, AddOfTwoAttributesOverATiledDomainIsTheSameWithAndWithoutThreads) {
    const AbstrUnit* domain = Domain("eoTiled", 10, 3);
    // Ten elements in tiles of at most three make tiles of 3, 3, 3 and 1, so the short last tile
    // is covered too.
    ASSERT_EQ(domain->GetNrTiles(), 4u);
    AbstrDataItem* a = Attr<Int32>("eoA", domain, {1, 2, 3, -9999, 5, 6, 7, 8, 9, 2147483647});
    AbstrDataItem* b = Attr<Int32>("eoB", domain, {10, 20, 30, 40, -9999, 60, 70, 80, 90, 1});
    // An undefined element on either side gives an undefined sum. The last sum wraps from
    // 2147483647 to the lowest Int32, written as a subtraction because 2147483648 does not fit an
    // int literal.
    const std::vector<Int32> expected{11, 22, 33, -9999, -9999, 66, 77, 88, 99, -2147483647 - 1};
    // Each pass calls the group anew into its own holder, so the second one does not read the
    // values of the first.
    for (bool threads : {false, true}) {
        MultiThreading mode(threads);
        AbstrDataItem* sum = CallData("add", {a, b});
        EXPECT_EQ(sum->GetAbstrDomainUnit(), domain);
        EXPECT_EQ(sum->GetAbstrValuesUnit(), DefaultUnit<Int32>());
        EXPECT_EQ(Values<Int32>(sum), expected) << "threads " << threads;
    }
}

TEST_F(ElementOperatorsTest, AnEmptyDomainGivesAnEmptyCommittedResult) {
    const AbstrUnit* domain = Domain("eoEmpty", 0);
    AbstrDataItem* sum = CallData("add", {Attr<Int32>("eoEmptyA", domain, {}), Param<Int32>("eoEmptyP", 1)});
    // The domain comes from the attribute, even an empty one, and not from the Void domain of the
    // parameter.
    EXPECT_EQ(sum->GetAbstrDomainUnit(), domain);
    EXPECT_FALSE(sum->WasFailed());
    EXPECT_TRUE(Values<Int32>(sum).empty());
}

TEST_F(ElementOperatorsTest, AParameterPairsWithEveryElementOnEitherSide) {
    // Three tiles, of 2, 2 and 1 elements, must all be paired with the single element of the
    // parameter.
    const AbstrUnit* domain = Domain("eoParamDomain", 5, 2);
    AbstrDataItem* x = Attr<Float64>("eoX", domain, {1, 2, -9999, 4, 8});
    AbstrDataItem* ten = Param<Float64>("eoTen", 10);
    // Subtraction shows whether the operands keep their order: 10 - 1 = 9 here, 1 - 10 = -9 in the
    // next call.
    EXPECT_EQ(Values<Float64>(CallData("sub", {ten, x})), (std::vector<Float64>{9, 8, -9999, 6, 2}));
    EXPECT_EQ(Values<Float64>(CallData("sub", {x, ten})), (std::vector<Float64>{-9, -8, -9999, -6, -2}));
    // A zero divisor gives the undefined value for every element, whether or not its dividend was
    // defined.
    EXPECT_EQ(Values<Float64>(CallData("div", {x, Param<Float64>("eoZero", 0)})), (std::vector<Float64>(5, -9999)));
    // An undefined parameter makes every element undefined.
    EXPECT_EQ(Values<Float64>(CallData("mul", {Param<Float64>("eoUndef", -9999), x})),
              (std::vector<Float64>(5, -9999)));
    AbstrDataItem* both = CallData("add", {ten, Param<Float64>("eoTwo", 2)});
    // With no attribute among the arguments the result is itself a parameter.
    EXPECT_EQ(both->GetAbstrDomainUnit(), DefaultUnit<Void>());
    EXPECT_EQ(Values<Float64>(both), (std::vector<Float64>{12}));
}

TEST_F(ElementOperatorsTest, LtGivesPackedBoolsAndFalseForUndefinedOperands) {
    // 33 elements are one more than a 32-bit word holds, so the packed result needs a second word.
    const AbstrUnit* domain = Domain("eoLtDomain", 33);
    std::vector<Float64> a(33), b(33, 16.0);
    for (SizeT i = 0; i < 33; ++i)
        a[i] = Float64(i);
    // As a plain number -9999 is less than 16. The expected 0 therefore proves that undefined
    // operands are tested for, while a NaN compares false by itself.
    a[3] = -9999;
    a[4] = std::nan("");
    AbstrDataItem* less = CallData("lt", {Attr<Float64>("eoLtA", domain, a), Attr<Float64>("eoLtB", domain, b)});
    EXPECT_EQ(less->GetAbstrValuesUnit(), DefaultUnit<Bool>());
    const std::vector<Bool> values = Values<Bool>(less);
    ASSERT_EQ(values.size(), 33u);
    for (SizeT i = 0; i < 33; ++i)
        EXPECT_EQ(UInt8(values[i]), (i < 16 && i != 3 && i != 4) ? 1 : 0) << i;
    // The spare bits of the last word stay 0.
    DataReadLock lock(less, true);
    // Bit 0 of the second word is element 32, and 32 < 16 is false. The whole word must thus be 0,
    // which also catches leftovers in the 31 bits that belong to no element.
    EXPECT_EQ(debug_valcast<Bool>(less->GetRefObj())->GetDataRead().data_begin()[1], 0u);
}

TEST_F(ElementOperatorsTest, TextsCompareWithoutRegardToCaseAndConcatenate) {
    const AbstrUnit* domain = Domain("eoTextDomain", 3);
    AbstrDataItem* texts = CreateDataItem(m_Root.get(), TokenID("eoTexts"), domain, DefaultUnit<SharedStr>());
    {
        // The block ends the write lock before the texts are read as an argument below.
        DataWriteLock lock(texts, DwlType::NewPrimaryData);
        auto* array = debug_valcast<SharedStr>(lock.operator->());
        array->SetIndexedValue(0, SharedStr("ab"));
        array->SetIndexedValue(1, SharedStr(""));
        array->SetIndexedValue(2, SharedStr::Undefined());
        lock.Commit();
    }
    // The parameter stands on the left, so its text comes first in each result; texts do not
    // commute as numbers do.
    AbstrDataItem* joined = CallData("add", {TextParam("eoPrefix", "x-"), texts});
    DataReadLock lock(joined, true);
    const AbstrDataObject* values = joined->GetRefObj();
    EXPECT_STREQ(values->GetValueAsSharedStr(0).c_str(), "x-ab");
    EXPECT_STREQ(values->GetValueAsSharedStr(1).c_str(), "x-");
    // Joining with an undefined text gives an undefined text, and not just the prefix.
    EXPECT_FALSE(debug_valcast<SharedStr>(values)->GetIndexedValue(2).IsDefined());
    // By bytes "ab" would come after "AC", since 'a' is 97 and 'A' is 65; without regard to case b
    // precedes c and the result is 1. The undefined text gives 0.
    EXPECT_EQ(Values<Bool>(CallData("lt", {texts, TextParam("eoAC", "AC")})), (std::vector<Bool>{1, 1, 0}));
}

TEST_F(ElementOperatorsTest, TheDomainsOfTwoAttributesMustUnify) {
    AbstrDataItem* a = Attr<Int32>("eoOnD1", Domain("eoD1", 2), {1, 2});
    AbstrDataItem* b = Attr<Int32>("eoOnD2", Domain("eoD2", 2), {1, 2});
    // Both domains have two elements, but they are different units, and an equal count does not
    // unify them.
    EXPECT_TRUE(Contains(TextOf([&] { Call("add", {a, b}); }), "Domain unification of"));
    // The domain is shared here, so only the types differ. Int32 and Float64 are not converted to
    // each other; a cast must be called first.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("add", {a, Attr<Float64>("eoF", a->GetAbstrDomainUnit(), {1, 2})});
                         }),
                         "Cannot find operator for these arguments"));
}

TEST_F(ElementOperatorsTest, ValuesUnitsFollowTheUnitCreators) {
    const AbstrUnit* domain = Domain("eoUnitDomain", 2);
    const AbstrUnit* metres = MetricUnit<Float64>("eoMetres", "m");
    const AbstrUnit* seconds = MetricUnit<Float64>("eoSeconds", "s");
    AbstrDataItem* length = Attr<Float64>("eoLength", domain, {3, 4}, metres);
    AbstrDataItem* plain = Attr<Float64>("eoPlain", domain, {1, 2});
    AbstrDataItem* time = Attr<Float64>("eoTime", domain, {2, 8}, seconds);
    // A unit without a metric gives way to one that has it, whichever side it is on.
    EXPECT_EQ(CallData("add", {plain, length})->GetAbstrValuesUnit(), metres);
    EXPECT_EQ(CallData("add", {length, plain})->GetAbstrValuesUnit(), metres);
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("add", {length, time});
                         }),
                         "Arguments must have compatible units, but arg1 has Metric m and arg2 has Metric s"));
    AbstrDataItem* area = CallData("mul", {length, length});
    EXPECT_EQ(Values<Float64>(area), (std::vector<Float64>{9, 16}));
    // Multiplying m by m adds the powers in one entry, 1 + 1 = 2, and does not list m twice.
    const auto& squared = area->GetAbstrValuesUnit()->GetMetric()->GetBaseUnits();
    ASSERT_EQ(squared.size(), 1u);
    EXPECT_EQ(squared[0].m_Power, 2);
    AbstrDataItem* speed = CallData("div", {length, time});
    EXPECT_EQ(Values<Float64>(speed), (std::vector<Float64>{1.5, 0.5}));
    const auto& baseUnits = speed->GetAbstrValuesUnit()->GetMetric()->GetBaseUnits();
    ASSERT_EQ(baseUnits.size(), 2u);
    // The powers are 1 for m and -1 for s. Their sum does not depend on the order in which the
    // base units are listed.
    EXPECT_EQ(baseUnits[0].m_Power + baseUnits[1].m_Power, 0);
    // m / m leaves no base unit; a plain quotient shares the metric of the dividend.
    EXPECT_TRUE(CallData("div", {length, length})->GetAbstrValuesUnit()->GetMetric()->GetBaseUnits().empty());
    // Compared by address: dividing by a unit without a metric makes no new metric.
    EXPECT_EQ(CallData("div", {length, plain})->GetAbstrValuesUnit()->GetMetric(), metres->GetMetric());
}

TEST_F(ElementOperatorsTest, UnitsMultiplyOnlyForTheRegisteredTypePairs) {
    // Neither unit has a metric, so the product has none either, and its type is that of the first
    // argument.
    auto* product = static_cast<AbstrUnit*>(Call("mul", {DefaultUnit<Int32>(), DefaultUnit<UInt16>()}));
    EXPECT_EQ(product->GetUnitClass(), Unit<Int32>::GetStaticClass());
    EXPECT_EQ(product->GetMetric(), nullptr);
    // Int32 with UInt16 is a registered pair but Int32 with UInt32 is not, so the registry finds
    // no operator.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("mul", {DefaultUnit<Int32>(), DefaultUnit<UInt32>()});
                         }),
                         "Cannot find operator for these arguments"));
    const AbstrUnit* metres = MetricUnit<Float64>("eoKm", "m");
    // The number goes into the factor, 1000 x 1, and the base units stay as they were.
    auto* scaled = static_cast<AbstrUnit*>(Call("mul", {Param<Float64>("eoThousand", 1000), metres}));
    EXPECT_EQ(scaled->GetMetric()->GetFactor(), 1000.0);
    EXPECT_EQ(scaled->GetMetric()->GetBaseUnits().size(), 1u);
    // A factor of 1 changes nothing, so the metric object of the argument is reused.
    auto* shared = static_cast<AbstrUnit*>(Call("mul", {Param<Float64>("eoOne", 1), metres}));
    EXPECT_EQ(shared->GetMetric(), metres->GetMetric());
    // Dividing by the unit turns its power from 1 to -1; the parameter becomes the factor.
    auto* inverse = static_cast<AbstrUnit*>(Call("div", {Param<Float64>("eoHalf", 0.5), metres}));
    EXPECT_EQ(inverse->GetMetric()->GetFactor(), 0.5);
    EXPECT_EQ(inverse->GetMetric()->GetBaseUnits().at(0).m_Power, -1);
}

TEST_F(ElementOperatorsTest, PowersOfUnitsTruncateAndKeepZeroPowers) {
    // The starting unit is 4 m^2, a factor and a power that both have an exact square root.
    AbstrUnit* squared = Unit<Float64>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("eoSquared"));
    SharedPtr<UnitMetric> metric = NewMetric();
    metric->SetFactor(4);
    metric->SetBaseUnit(SharedStr("m"), 2);
    squared->SetMetric(metric.get());
    // The factor is raised to the power, 4^0.5 = 2, and the power of the base unit is multiplied
    // by it, 2 x 0.5 = 1.
    auto* root = static_cast<AbstrUnit*>(Call("pow", {squared, Param<Float64>("eoPowHalf", 0.5)}));
    EXPECT_DOUBLE_EQ(root->GetMetric()->GetFactor(), 2.0);
    EXPECT_EQ(root->GetMetric()->GetBaseUnits().at(0).m_Power, 1);
    // 1 x 0.5 = 0.5 truncates to 0. The entry for m remains with power 0, unlike the quotient m /
    // m, which leaves no entry.
    auto* zero = static_cast<AbstrUnit*>(Call("pow", {root, Param<Float64>("eoPowLess", 0.5)}));
    ASSERT_EQ(zero->GetMetric()->GetBaseUnits().size(), 1u);
    EXPECT_EQ(zero->GetMetric()->GetBaseUnits()[0].m_Power, 0);
    EXPECT_EQ(
        static_cast<AbstrUnit*>(Call("pow", {DefaultUnit<Float64>(), Param<Float64>("eoPowAny", 3)}))->GetMetric(),
        nullptr);
    // A Float64 attribute is no unit, and the group has no operator for it with these arguments.
    EXPECT_TRUE(
        Contains(TextOf([&] {
                     Call("pow", {Attr<Float64>("eoPowData", Domain("eoPowD", 1), {2}), Param<Float64>("eoPowTwo", 2)});
                 }),
                 "Cannot find operator for these arguments"));
}

TEST_F(ElementOperatorsTest, AResultWithoutCalculationHasItsUnitsButNoData) {
    const AbstrUnit* domain = Domain("eoLazyDomain", 2);
    AbstrDataItem* a = Attr<UInt8>("eoLazy", domain, {200, 7});
    // The holder is local because both calls must use the same one; Call would add a new holder
    // each time.
    TreeItemDualRef holder;
    // Without calculation the call still makes the item and settles its units, so a caller can
    // inspect these before paying for the data.
    CallInto(holder, "add", {a, a}, false);
    auto* made = static_cast<AbstrDataItem*>(holder.GetOld());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetAbstrDomainUnit(), domain);
    EXPECT_FALSE(made->IsDataInMem());
    CallInto(holder, "add", {a, a}, true);
    // The second call fills the item that the first one made. Replacing it would leave earlier
    // users of the pointer with a stale item.
    EXPECT_EQ(holder.GetOld(), made);
    // 200 + 200 = 400, and 400 - 256 = 144.
    EXPECT_EQ(Values<UInt8>(made), (std::vector<UInt8>{144, 14}));
}

TEST_F(ElementOperatorsTest, NegationGivesSignedValuesAndKeepsUndefined) {
    const AbstrUnit* domain = Domain("eoNegDomain", 3);
    AbstrDataItem* negated = CallData("neg", {Attr<UInt8>("eoNegU8", domain, {1, 200, 255})});
    EXPECT_EQ(negated->GetAbstrValuesUnit(), DefaultUnit<Int8>());
    // 255 is the undefined UInt8 and comes out as -128. Plain wrapping would have given 1, as -255
    // + 256 = 1, just as 200 gives 56.
    EXPECT_EQ(Values<Int8>(negated), (std::vector<Int8>{-1, 56, -128}));
    // An undefined -9999 must stay as it is and not become 9999.
    EXPECT_EQ(Values<Int32>(CallData("neg", {Attr<Int32>("eoNegI32", domain, {5, -9999, 0})})),
              (std::vector<Int32>{-5, -9999, 0}));
}

TEST_F(ElementOperatorsTest, GroupsListTheirOperatorsInTheOrderOfTheirTypeLists) {
    const Operator* oper = AbstrOperGroup::FindName(TokenID("add"))->GetFirstMember();
    std::vector<const Class*> classes;
    // Follows the chain of the group's operators to its end, noting the class of the first
    // argument of each.
    for (; oper; oper = oper->GetNextGroupMember())
        classes.push_back(oper->GetArgClass(0));
    // The comparison covers order and number: texts first, then the unsigned, signed and floating
    // types, then the points. A type added to the add group, or moved within it, must be changed
    // here too.
    const std::vector<const Class*> expected{
        DataArray<SharedStr>::GetStaticClass(), DataArray<UInt8>::GetStaticClass(),
        DataArray<UInt16>::GetStaticClass(),    DataArray<UInt32>::GetStaticClass(),
        DataArray<UInt64>::GetStaticClass(),    DataArray<Int8>::GetStaticClass(),
        DataArray<Int16>::GetStaticClass(),     DataArray<Int32>::GetStaticClass(),
        DataArray<Int64>::GetStaticClass(),     DataArray<Float32>::GetStaticClass(),
        DataArray<Float64>::GetStaticClass(),   DataArray<SPoint>::GetStaticClass(),
        DataArray<IPoint>::GetStaticClass(),    DataArray<WPoint>::GetStaticClass(),
        DataArray<UPoint>::GetStaticClass(),    DataArray<DPoint>::GetStaticClass(),
        DataArray<FPoint>::GetStaticClass()};
    EXPECT_EQ(classes, expected);
    // The name must lead to the very group object that cog_mul returns, so that operators
    // registered there are found by name.
    EXPECT_EQ(AbstrOperGroup::FindName(TokenID("mul")), &cog_mul());
    EXPECT_EQ(AbstrOperGroup::FindName(TokenID("UInt32"))->GetOperPolicy(), oper_policy::none);
}
