// rth_element run from a script with fractions written as a client writes them: a fraction from 0 up picks or
// interpolates between the values, and one below 0, the undefined fraction among them, names no place among the
// values and gives no result, also where the first two values would extrapolate to a value of the type or where a
// partition holds a single value.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

const char* const c_Model = "unit<UInt32> D: nrofrows = 3;\n"
                            "unit<UInt8> P: nrofrows = 2;\n"
                            "attribute<P> Rel (D): [0, 0, 1];\n"
                            "attribute<Int32> Ints (D): [10, 20, 30];\n"
                            "attribute<Float64> Reals (D): [10, 20, 30];\n"
                            "attribute<UInt16> Shorts (D): [10, 20, 30];\n"
                            "parameter<Float32> Q: [0];\n"
                            "parameter<Int32> PickInt: Expr = \"rth_element(Ints, Q)\";\n"
                            "parameter<Float64> PickReal: Expr = \"rth_element(Reals, Q)\";\n"
                            "parameter<UInt16> PickShort: Expr = \"rth_element(Shorts, Q)\";\n"
                            "attribute<Float64> PerPart (P): Expr = \"rth_element(Reals, Q, Rel)\";\n";

TEST(FractionScript, NegativeFractionsGiveNoResultInEveryTypeAndPartition) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(c_Model);
    struct Case {
        double fraction;
        double expected;  // of the whole domain, 10, 20, 30
        double partition; // of the partition that holds 10 and 20; the other holds 30 alone
    };
    // 1.2 puts the position past the last value, which has no neighbour: the largest value.
    const Case cases[] = {{0, 10, 10},           {0.5, 20, 15},          {1, 30, 20},           {1.2, 30, 20},
                          {-0.25, -9999, -9999}, {-0.001, -9999, -9999}, {-9999, -9999, -9999}, {-1, -9999, -9999}};
    for (const Case& c : cases) {
        SCOPED_TRACE("fraction " + std::to_string(c.fraction));
        KEL_NumericParam_SetValueAsFloat64(const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Q"))),
                                           c.fraction);
        const bool none = c.expected == -9999;
        EXPECT_EQ(model.Values("PickInt"), std::vector<double>{c.expected});
        EXPECT_EQ(model.Values("PickReal"), std::vector<double>{c.expected});
        EXPECT_EQ(model.Values("PickShort"), std::vector<double>{c.expected});
        EXPECT_EQ(model.Values("PerPart"), (std::vector<double>{c.partition, none ? -9999.0 : 30.0}));
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

} // namespace
} // namespace kel::test
