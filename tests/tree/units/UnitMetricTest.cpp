/*
 * Checks metrics that pair a numeric factor with base unit names raised to integer powers: their
 * text, the order and merging of entries, products and quotients, comparison and copying.
 * MakeMetric builds a metric through the setters, and Text and Entries turn one back into standard
 * strings and pairs, so expectations can be written as literals. The tests share no state.
 * Operands are passed by address, and null is an accepted operand.
 */
#include "tree/units/UnitMetric.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace kel;

namespace {

struct Power {
    const char* name;
    std::int32_t power;
};

// Sets the entries one at a time in the order given, so an unsorted list also exercises the sorted
// insertion.
UnitMetric MakeMetric(double factor, const std::vector<Power>& powers) {
    UnitMetric metric;
    metric.SetFactor(factor);
    for (const Power& p : powers)
        metric.SetBaseUnit(p.name, p.power);
    return metric;
}

std::string Text(const UnitMetric& metric) {
    return std::string(metric.AsString().view());
}

// Keeps the stored order, so a comparison with an EntryList checks sorting and spelling as well as
// powers.
std::vector<std::pair<std::string, std::int32_t>> Entries(const UnitMetric& metric) {
    std::vector<std::pair<std::string, std::int32_t>> result;
    for (const BaseUnitPower& e : metric.GetBaseUnits())
        result.emplace_back(std::string(e.m_Name.view()), e.m_Power);
    return result;
}

using EntryList = std::vector<std::pair<std::string, std::int32_t>>;

} // namespace

// Positive powers are joined with "*"; negative ones follow "per" without their sign, and a power
// of 1 is not written. A factor that equals a prefix leaves only the prefix after a space, as in "
// mega m". A thousand gets no prefix, and 0.01 becomes "%" only when there are no units. Zero and
// negative factors end up at the smallest prefix: -2 / 1e-15 gives "-2E+15 femto s".
TEST(UnitMetric, WritesFactorPrefixAndBaseUnits) {
    struct Case {
        double factor;
        std::vector<Power> powers;
        const char* text;
    };
    const Case cases[] = {
        {1.0, {}, ""},
        {0.01, {}, "%"},
        {0.01, {{"m", 1}}, "10 milli m"},
        {1000.0, {{"m", 1}}, "1000m"},
        {1e6, {{"m", 1}}, " mega m"},
        {2e6, {{"m", 1}}, "2 mega m"},
        {1e15, {}, " peta "},
        {3e15, {}, "3 peta "},
        {5e12, {{"W", 1}}, "5 tera W"},
        {1e9, {{"W", 1}}, " giga W"},
        {2.5, {}, "2.5"},
        {0.02, {{"g", 1}}, "0.02g"},
        {0.005, {{"g", 1}}, "5 milli g"},
        {1e-6, {{"g", 1}}, " micro g"},
        {3e-9, {{"s", 1}}, "3 nano s"},
        {1e-12, {{"s", 1}}, " pico s"},
        {2e-15, {{"s", 1}}, "2 femto s"},
        {0.0, {{"s", 1}}, "0 femto s"},
        {-2.0, {{"s", 1}}, "-2E+15 femto s"},
        {1.0, {{"m", 1}, {"s", -2}}, "m per s^2"},
        {1.0, {{"s", -1}}, " per s"},
        {1.0, {{"h", -1}, {"s", -3}}, " per h*s^3"},
        {1000.0, {{"m", 1}, {"h", -1}}, "1000m per h"},
        {1.0, {{"kg", 1}, {"m", 2}, {"s", -2}}, "kg*m^2 per s^2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(MakeMetric(c.factor, c.powers)), c.text) << c.factor << " / " << c.text;
}

TEST(UnitMetric, KeepsBaseUnitsSortedWithoutRegardToCase) {
    UnitMetric metric = MakeMetric(1.0, {{"s", -1}, {"Kg", 1}, {"m", 2}, {"A", 1}});
    EXPECT_EQ(Entries(metric), (EntryList{{"A", 1}, {"Kg", 1}, {"m", 2}, {"s", -1}}));
    // "M" finds the entry "m": the power 2 is replaced by 3, not added to, and the first spelling
    // stays. Power 0 then removes "Kg" through the name "kg".
    metric.SetBaseUnit("M", 3);
    metric.SetBaseUnit("kg", 0);
    EXPECT_EQ(Entries(metric), (EntryList{{"A", 1}, {"m", 3}, {"s", -1}}));
}

TEST(UnitMetric, MergesProductsAndQuotientsByName) {
    UnitMetric distance = MakeMetric(1000.0, {{"m", 1}});
    UnitMetric time = MakeMetric(3600.0, {{"s", 1}});
    UnitMetric speed;
    // The second operand's powers are negated, so s^1 becomes s^-1.
    speed.SetQuotient(&distance, &time);
    EXPECT_DOUBLE_EQ(speed.GetFactor(), 1000.0 / 3600.0);
    EXPECT_EQ(Entries(speed), (EntryList{{"m", 1}, {"s", -1}}));

    UnitMetric area;
    area.SetFactor(2.0); // an extra coefficient set before the product
    // The target's own factor takes part in the product: 2 * 1000 * 1000 = 2e6. A metric that is
    // reused as a target therefore carries its old factor along.
    area.SetProduct(&distance, &distance);
    EXPECT_DOUBLE_EQ(area.GetFactor(), 2e6);
    EXPECT_EQ(Entries(area), (EntryList{{"m", 2}}));

    // Names in both arguments merge whatever their case; powers that cancel leave no entry.
    UnitMetric force = MakeMetric(1.0, {{"kg", 1}, {"M", 1}, {"s", -2}});
    UnitMetric work;
    work.SetProduct(&force, &distance);
    // The merged entry has power 1 + 1 = 2 and the first operand's spelling. Sorting ignores case
    // here too; by character code "M" would come before "kg".
    EXPECT_EQ(Entries(work), (EntryList{{"kg", 1}, {"M", 2}, {"s", -2}}));
    UnitMetric perMetre = MakeMetric(1.0, {{"a", 1}, {"m", -1}, {"S", 1}});
    UnitMetric mixed;
    mixed.SetProduct(&force, &perMetre);
    // m cancels with 1 - 1 = 0, and s becomes -2 + 1 = -1. The entry "a" exists only in the second
    // operand and still sorts to the front.
    EXPECT_EQ(Entries(mixed), (EntryList{{"a", 1}, {"kg", 1}, {"s", -1}}));
}

TEST(UnitMetric, MissingArgumentsCountAsDimensionless) {
    UnitMetric metre = MakeMetric(1.0, {{"m", 1}});
    UnitMetric inverse;
    // Null stands for factor 1 without units, so the result is just the inverse of the second
    // operand.
    inverse.SetQuotient(nullptr, &metre);
    EXPECT_EQ(Entries(inverse), (EntryList{{"m", -1}}));
    EXPECT_FALSE(inverse.IsNumeric());

    UnitMetric none;
    none.SetProduct(&metre, &inverse);
    EXPECT_TRUE(none.GetBaseUnits().empty());
    EXPECT_TRUE(none.IsNumeric());
    // Being numeric depends on the absence of base units, not on the factor being 1.
    EXPECT_TRUE(MakeMetric(7.0, {}).IsNumeric());

    UnitMetric scaled = MakeMetric(4.0, {{"m", 1}, {"s", -1}});
    UnitMetric one;
    one.SetQuotient(&scaled, &scaled);
    // Exact comparison is fine here, because 4.0 / 4.0 is exactly 1.
    EXPECT_EQ(one.GetFactor(), 1.0);
    EXPECT_TRUE(one.GetBaseUnits().empty());

    UnitMetric copied;
    copied.SetProduct(&scaled, nullptr);
    EXPECT_TRUE(copied == scaled);
    UnitMetric halved;
    halved.SetQuotient(&scaled, nullptr);
    EXPECT_EQ(halved.GetFactor(), 4.0);
}

TEST(UnitMetric, MayCombineItselfWithItself) {
    UnitMetric speed = MakeMetric(3.0, {{"m", 1}, {"s", -1}});
    // Target and both operands are the same object, so the operands have to be read before the
    // target's entries change. The factor counts three times, 3 * 3 * 3 = 27, while the powers are
    // only summed from the two operands: 1 + 1 = 2.
    speed.SetProduct(&speed, &speed);
    EXPECT_EQ(speed.GetFactor(), 27.0);
    EXPECT_EQ(Entries(speed), (EntryList{{"m", 2}, {"s", -2}}));
}

TEST(UnitMetric, ComparesFactorsWithinToleranceAndEntriesExactly) {
    struct Case {
        UnitMetric left;
        UnitMetric right;
        bool equal;
    };
    // The tolerance is relative to the size of the factors: at 1000 a relative difference of 5e-10
    // passes and 2e-9 does not. Near zero it shrinks to nothing, so 0 and 1e-300 differ. Names
    // compare without regard to case, but powers and the number of entries must match.
    const Case cases[] = {
        {MakeMetric(1.0, {}), MakeMetric(1.0000000001, {}), true},
        {MakeMetric(1000.0, {{"m", 1}}), MakeMetric(1000.0 * (1 + 5e-10), {{"M", 1}}), true},
        {MakeMetric(1000.0, {{"m", 1}}), MakeMetric(1000.0 * (1 + 2e-9), {{"m", 1}}), false},
        {MakeMetric(0.0, {}), MakeMetric(0.0, {}), true},
        {MakeMetric(0.0, {}), MakeMetric(1e-300, {}), false},
        {MakeMetric(-5.0, {}), MakeMetric(-5.0, {}), true},
        {MakeMetric(-5.0, {{"m", 1}}), MakeMetric(-5.0000000001, {{"m", 1}}), true},
        {MakeMetric(-5.0, {}), MakeMetric(-5.1, {}), false},
        {MakeMetric(-5.0, {}), MakeMetric(5.0, {}), false},
        {MakeMetric(1.0, {{"m", 1}}), MakeMetric(1.0, {{"m", 2}}), false},
        {MakeMetric(1.0, {{"m", 1}}), MakeMetric(1.0, {{"s", 1}}), false},
        {MakeMetric(1.0, {{"m", 1}}), MakeMetric(1.0, {{"m", 1}, {"s", -1}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.left) + " vs " + Text(c.right));
        EXPECT_EQ(c.left == c.right, c.equal);
        // Both directions are checked because a tolerance measured against one side only could
        // make the result depend on the order.
        EXPECT_EQ(c.right == c.left, c.equal);
        EXPECT_EQ(MetricsEqual(&c.left, &c.right), c.equal);
    }
}

TEST(UnitMetric, MissingMetricEqualsOnlyExactDimensionless) {
    UnitMetric dimensionless;
    UnitMetric almost = MakeMetric(1.0000000001, {});
    UnitMetric metre = MakeMetric(1.0, {{"m", 1}});
    UnitMetric percent = MakeMetric(0.01, {});
    EXPECT_TRUE(MetricsEqual(nullptr, nullptr));
    EXPECT_TRUE(MetricsEqual(nullptr, &dimensionless));
    EXPECT_TRUE(MetricsEqual(&dimensionless, nullptr));
    EXPECT_TRUE(MetricsEqual(&dimensionless, &almost));
    // A missing metric is compared without tolerance. Equality is therefore not transitive: null
    // equals dimensionless, and dimensionless equals almost, but null does not equal almost.
    EXPECT_FALSE(MetricsEqual(nullptr, &almost));
    EXPECT_FALSE(MetricsEqual(&almost, nullptr));
    EXPECT_FALSE(MetricsEqual(nullptr, &metre));
    EXPECT_FALSE(MetricsEqual(&percent, nullptr));
    EXPECT_TRUE(MetricsEqual(&metre, &metre));
}

TEST(UnitMetric, CopyTakesFactorAndEntriesButNoReferences) {
    UnitMetric original = MakeMetric(1000.0, {{"m", 1}, {"s", -1}});
    // Raises the count above zero, so that the zero in the copy shows that references belong to
    // the object and not to its value.
    original.IncRef();
    original.IncRef();
    UnitMetric copy(original);
    EXPECT_EQ(copy.GetRefCount(), 0u);
    EXPECT_EQ(Text(copy), "1000m per s");
    EXPECT_TRUE(copy == original);
    // Removing an entry from the copy must not reach the original, so the two may not share their
    // entry list.
    copy.SetBaseUnit("s", 0);
    EXPECT_EQ(Text(original), "1000m per s");
}
