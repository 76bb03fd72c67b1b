// Products, quotients, powers and roots of units, and the check that an argument is a parameter.
#include "operators/OperatorTestSupport.h"
#include "support/ScriptModel.h"

#include <cmath>
#include <functional>
#include <tuple>

using namespace kel;
using kel::test::TextOf;

namespace {

class UnitArithmeticTest : public kel::test::OperatorTest {
protected:
    /// A Float64 unit whose metric has the factor and the base units with their powers.
    template <typename T = Float64>
    const AbstrUnit* Metric(const char* name, Float64 factor,
                            std::initializer_list<std::pair<const char*, int>> bases) {
        AbstrUnit* unit = Unit<T>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name));
        SharedPtr<UnitMetric> metric = NewMetric();
        metric->SetFactor(factor);
        for (const auto& [base, power] : bases)
            metric->SetBaseUnit(SharedStr(base), power);
        unit->SetMetric(metric.get());
        return unit;
    }
    const AbstrUnit* UnitCall(const char* group, std::initializer_list<const TreeItem*> args) {
        return static_cast<const AbstrUnit*>(Call(group, args));
    }
    static std::vector<std::pair<std::string, int>> Powers(const AbstrUnit* unit) {
        std::vector<std::pair<std::string, int>> powers;
        for (const BaseUnitPower& base : unit->GetMetric()->GetBaseUnits())
            powers.emplace_back(base.m_Name.c_str(), base.m_Power);
        return powers;
    }
    using Powers_t = std::vector<std::pair<std::string, int>>;
};

bool Contains(const std::string& text, const char* fragment) {
    return text.find(fragment) != std::string::npos;
}

} // namespace

TEST_F(UnitArithmeticTest, ProductsAndQuotientsCombineTheMetrics) {
    const AbstrUnit* metre = Metric("uaMetre", 1, {{"m", 1}});
    const AbstrUnit* perMetre = Metric("uaPerMetre", 1, {{"m", -1}});
    const AbstrUnit* slowSecond = Metric("uaSlow", 4, {{"s", 1}});
    const AbstrUnit* plain = DefaultUnit<Float64>();
    EXPECT_EQ(UnitCall("mul", {plain, plain})->GetMetric(), nullptr);
    EXPECT_EQ(UnitCall("div", {metre, plain})->GetMetric(), metre->GetMetric());
    EXPECT_EQ(Powers(UnitCall("mul", {metre, metre})), (Powers_t{{"m", 2}}));
    const AbstrUnit* none = UnitCall("mul", {metre, perMetre});
    EXPECT_EQ(none->GetMetric()->GetFactor(), 1.0);
    EXPECT_TRUE(none->GetMetric()->GetBaseUnits().empty());
    const AbstrUnit* inverse = UnitCall("div", {plain, slowSecond});
    EXPECT_EQ(inverse->GetMetric()->GetFactor(), 0.25);
    EXPECT_EQ(Powers(inverse), (Powers_t{{"s", -1}}));
    // Mixed pairs give the registered result type; others find no operator.
    EXPECT_EQ(UnitCall("div", {DefaultUnit<UInt8>(), DefaultUnit<Float32>()})->GetUnitClass(),
              Unit<Float32>::GetStaticClass());
    EXPECT_EQ(UnitCall("mul", {DefaultUnit<IPoint>(), DefaultUnit<IPoint>()})->GetUnitClass(),
              Unit<IPoint>::GetStaticClass());
    for (auto [a, b] : {std::pair{DefaultUnit<Int64>(), DefaultUnit<Float64>()},
                        std::pair{DefaultUnit<UInt32>(), DefaultUnit<Int32>()},
                        std::pair{DefaultUnit<SPoint>(), DefaultUnit<Int16>()}})
        EXPECT_TRUE(Contains(TextOf([&] { Call("mul", {a, b}); }), "Cannot find operator for these arguments"));
}

TEST_F(UnitArithmeticTest, PowersScaleTheFactorAndTruncateThePowers) {
    const AbstrUnit* area = Metric("uaArea", 9, {{"m", 2}, {"s", -1}});
    const AbstrUnit* inverse = UnitCall("pow", {area, Param<Float64>("uaMinusOne", -1)});
    EXPECT_DOUBLE_EQ(inverse->GetMetric()->GetFactor(), 1.0 / 9.0);
    EXPECT_EQ(Powers(inverse), (Powers_t{{"m", -2}, {"s", 1}}));
    const AbstrUnit* zero = UnitCall("pow", {area, Param<Float64>("uaZero", 0)});
    EXPECT_EQ(zero->GetMetric()->GetFactor(), 1.0);
    EXPECT_EQ(Powers(zero), (Powers_t{{"m", 0}, {"s", 0}}));
    const AbstrUnit* half = UnitCall("pow", {area, Param<Float64>("uaHalfPower", 0.5)});
    EXPECT_DOUBLE_EQ(half->GetMetric()->GetFactor(), 3.0);
    EXPECT_EQ(Powers(half), (Powers_t{{"m", 1}, {"s", 0}}));
    // A base unit power that an Int32 cannot hold fails, naming the unit, rather than wrapping to another power.
    for (const auto& [name, e] : {std::pair{"uaHugePower", 1e10}, std::pair{"uaHugeNegativePower", -2e9},
                                  std::pair{"uaNaNPower", std::nan("")}}) {
        const std::string error = TextOf([&] { Call("pow", {area, Param<Float64>(name, e)}); });
        EXPECT_TRUE(Contains(error, "out of range") && Contains(error, "uaArea")) << e << ": " << error;
    }
    // Large powers of a unit of factor 1 keep their factor: one of factor 9 would be infinite, which is refused.
    const AbstrUnit* unitArea = Metric("uaUnitArea", 1, {{"m", 2}, {"s", -1}});
    const AbstrUnit* large = UnitCall("pow", {unitArea, Param<Float64>("uaLargePower", 1e9)});
    EXPECT_EQ(Powers(large), (Powers_t{{"m", 2000000000}, {"s", -1000000000}}));
    // So does a product or quotient whose powers add up beyond an Int32: m^2e9 * m^2e9, s^-1e9 / s^2e9.
    const AbstrUnit* larger = UnitCall("pow", {unitArea, Param<Float64>("uaLargerPower", -1e9)});
    for (const auto& [group, a, b] :
         {std::tuple{"mul", large, large}, std::tuple{"div", larger, large}, std::tuple{"div", large, larger}}) {
        const std::string error = TextOf([&] { Call(group, {a, b}); });
        EXPECT_TRUE(Contains(error, "out of range")) << group << ": " << error;
    }
    // The power must be a parameter.
    AbstrDataItem* powers = Attr<Float64>("uaPowers", Domain("uaPowerDomain", 2), {1, 2});
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("pow", {area, powers});
                         }),
                         "DataItem with DomainUnit of type Void expected, but Domain is of type"));
}

TEST_F(UnitArithmeticTest, SquareRootsHalveThePowers) {
    const AbstrUnit* area = Metric("uaSquareKm", 1e6, {{"m", 2}, {"s", -2}});
    const AbstrUnit* root = UnitCall("sqrt", {area});
    EXPECT_EQ(root->GetUnitClass(), Unit<Float64>::GetStaticClass());
    EXPECT_DOUBLE_EQ(root->GetMetric()->GetFactor(), 1000.0);
    EXPECT_EQ(Powers(root), (Powers_t{{"m", 1}, {"s", -1}}));
    EXPECT_EQ(UnitCall("sqrt", {DefaultUnit<Int16>()})->GetUnitClass(), Unit<Float32>::GetStaticClass());
    EXPECT_EQ(UnitCall("sqrt", {DefaultUnit<UInt32>()})->GetUnitClass(), Unit<Float64>::GetStaticClass());
    EXPECT_EQ(UnitCall("sqrt", {DefaultUnit<Float32>()})->GetMetric(), nullptr);
    // An odd power, and a negative factor, which has no root: each is refused, naming the unit.
    for (const AbstrUnit* refused : {Metric("uaVolume", 1, {{"m", 3}}), Metric("uaNegative", -1, {{"m", 4}})}) {
        const std::string error = TextOf([&] { Call("sqrt", {refused}); });
        EXPECT_TRUE(Contains(error, "has a non-square metric")) << error;
        EXPECT_TRUE(Contains(error, refused->GetName())) << error;
    }
}

// A metric whose factor would not be a number is refused where it is made, naming what made it: zero over zero, a
// parameter of zero over a unit of factor zero, and a broken power of a negative factor, which has no real value. The
// unit carried the factor, which every value of it showed as "-NAN femto m".
TEST_F(UnitArithmeticTest, AFactorThatIsNotANumberIsRefused) {
    const AbstrUnit* zero = Metric("uaZeroFactor", 0, {{"m", 1}});
    const AbstrUnit* negative = Metric("uaNegativeArea", -1, {{"m", 2}});
    struct Case {
        const char* named;
        const char* reason;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"uaZeroFactor", "would have a factor that is not a number",
         [&] {
             Call("div", {zero, zero});
         }},
        {"uaZeroFactor", "would have a factor that is not a number",
         [&] {
             Call("div", {Param<Float64>("uaNought", 0), zero});
         }},
        {"uaNegativeArea", "has no real power 0.5",
         [&] {
             Call("pow", {negative, Param<Float64>("uaHalf", 0.5)});
         }},
    };
    for (const auto& [named, reason, call] : cases) {
        const std::string error = TextOf(call);
        EXPECT_TRUE(Contains(error, reason) && Contains(error, named)) << error;
    }
    // A factor of zero itself is a number, and so are its products.
    EXPECT_EQ(UnitCall("mul", {zero, zero})->GetMetric()->GetFactor(), 0.0);
}

// So is one that would be infinite: a unit over one of factor zero, a parameter over such a unit, a product past the
// largest number and a negative power of a factor of zero. The unit was made with the factor, as "inf m".
TEST_F(UnitArithmeticTest, AnInfiniteFactorIsRefused) {
    const AbstrUnit* metre = Metric("uaMetre", 1, {{"m", 1}});
    const AbstrUnit* zero = Metric("uaZeroMetre", 0, {{"m", 1}});
    const AbstrUnit* huge = Metric("uaHugeMetre", 1e300, {{"m", 1}});
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"uaZeroMetre",
         [&] {
             Call("div", {metre, zero});
         }},
        {"uaZeroMetre",
         [&] {
             Call("div", {Param<Float64>("uaTwo", 2), zero});
         }},
        {"uaHugeMetre",
         [&] {
             Call("mul", {huge, huge});
         }},
        {"uaZeroMetre",
         [&] {
             Call("pow", {zero, Param<Float64>("uaMinusOne", -1)});
         }},
    };
    for (const auto& [named, call] : cases) {
        const std::string error = TextOf(call);
        EXPECT_TRUE(Contains(error, "would have an infinite factor") && Contains(error, named)) << error;
    }
    EXPECT_EQ(UnitCall("div", {metre, huge})->GetMetric()->GetFactor(), 1e-300);
}

// So it is in a script: the unit fails at each update, and what is declared over it fails with it; a unit over one
// of factor zero as well.
TEST(UnitArithmeticScript, AUnitOfZeroOverZeroFails) {
    kel::test::TempFolder folder;
    kel::test::ScriptModel model(folder);
    model.Load("unit<Float64> Metre: Expr = \"BaseUnit('m', Float64)\";\n"
               "parameter<Float64> Nought: [0.0];\n"
               "unit<Float64> Zero: Expr = \"Nought * Metre\";\n"
               "unit<Float64> Ratio: Expr = \"Zero / Zero\";\n"
               "parameter<Ratio> One: [1.0];\n"
               "unit<Float64> PerZero: Expr = \"Metre / Zero\";\n"
               "parameter<PerZero> Two: [2.0];\n");
    const std::pair<const char*, const char*> cases[] = {{"Ratio", "would have a factor that is not a number"},
                                                         {"PerZero", "would have an infinite factor"}};
    for (int update = 0; update != 2; ++update) {
        for (const auto& [unit, reason] : cases)
            EXPECT_TRUE(Contains(model.Update(unit), reason)) << unit;
        EXPECT_NE(model.Update("One"), "");
        EXPECT_NE(model.Update("Two"), "");
    }
    EXPECT_EQ(model.Update("Zero"), "");
}

TEST_F(UnitArithmeticTest, CheckVoidDomainDataItemAcceptsOnlyParameters) {
    CheckVoidDomainDataItem(Param<Int32>("uaParam", 3), 1);
    // A named argument is refused as an error of that item.
    const std::string attr = TextOf([&] { CheckVoidDomainDataItem(Attr<Int32>("uaAttr", Domain("uaD", 1), {3}), 2); });
    EXPECT_TRUE(Contains(attr, "DataItem with DomainUnit of type Void expected, but Domain is of type")) << attr;
    EXPECT_TRUE(Contains(attr, "uaAttr")) << attr;
    EXPECT_TRUE(
        Contains(TextOf([&] { CheckVoidDomainDataItem(DefaultUnit<Int32>(), 1); }), "cannot be casted to type"));
}
