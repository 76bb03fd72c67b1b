// The values unit of element products and quotients: plain operands share their plain unit, as a sum does, and
// metrics combine.
#include "operators/OperatorTestSupport.h"

using namespace kel;

namespace {

class ProductValuesUnitTest : public kel::test::OperatorTest {};

} // namespace

// Ratios and products are judged at the unit level first, then by value, since a correct number in
// a wrong unit would pass a check of values alone.
TEST_F(ProductValuesUnitTest, PlainOperandsKeepTheirUnitAndMetricsCombine) {
    const AbstrUnit* domain = Domain("pvDomain", 3);
    const AbstrUnit* plain = DefaultUnit<Float64>();
    const AbstrUnit* metre = MetricUnit<Float64>("pvMetre", "m");
    AbstrDataItem* a = Attr<Float64>("pvA", domain, {1, 2, 3});
    AbstrDataItem* b = Attr<Float64>("pvB", domain, {4, 5, 6});
    AbstrDataItem* length = Attr<Float64>("pvLength", domain, {2, 4, 8}, metre);
    for (const char* group : {"mul", "div"}) {
        SCOPED_TRACE(group);
        EXPECT_EQ(CallData(group, {a, b})->GetAbstrValuesUnit(), plain);
        // A plain operand brings no metric, so metres times or divided by plain numbers stay
        // metres in both groups. The metric is compared and not the unit, as the result need not
        // use the object metre itself.
        EXPECT_EQ(CallData(group, {length, a})->GetAbstrValuesUnit()->GetMetric(), metre->GetMetric());
    }
    const AbstrUnit* area = CallData("mul", {length, length})->GetAbstrValuesUnit();
    EXPECT_NE(area, metre);
    // Equal base units merge and their powers add up: m times m is one entry of power 1 + 1 = 2,
    // not two entries of power 1.
    EXPECT_EQ(area->GetMetric()->GetBaseUnits().size(), 1u);
    EXPECT_EQ(area->GetMetric()->GetBaseUnits()[0].m_Power, 2);
    EXPECT_EQ(Values<Float64>(CallData("mul", {a, b})), (std::vector<Float64>{4, 10, 18}));
    EXPECT_EQ(Values<Float64>(CallData("div", {length, a})), (std::vector<Float64>{2, 2, 8.0 / 3}));
}
