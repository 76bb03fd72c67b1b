// The label point of a ring, from a script: `mid` and `centroid_or_mid` give a point inside the ring, also where the
// halving line meets a hole whose edge lies exactly at half the inside length of that line.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

// A square of 4 with a square hole of 2 in its middle, joined to the outside through the corner (0, 0); a plain
// square; and an L, whose mid point lies where no stretch ends.
const char* c_Rings = "[{11: {0, 0} {4, 0} {4, 4} {0, 4} {0, 0} {1, 1} {1, 3} {3, 3} {3, 1} {1, 1} {0, 0}}, "
                      "{4: {0, 0} {2, 0} {2, 2} {0, 2}}, "
                      "{6: {0, 0} {4, 0} {4, 1} {1, 1} {1, 4} {0, 4}}]";

std::string Model(const char* pointType) {
    return std::string("unit<") + pointType + "> World;\n" + "unit<UInt32> D: nrofrows = 3;\n" +
           "attribute<World> Shape (D, polygon): " + c_Rings + ";\n" +
           "attribute<World> Mid (D): Expr = \"mid(Shape)\";\n" +
           "attribute<World> Label (D): Expr = \"centroid_or_mid(Shape)\";\n" +
           "attribute<World> Centroid (D): Expr = \"centroid(Shape)\";\n";
}

TEST(MidPointScript, TheMidPointOfARingWithAHoleLiesInsideTheRing) {
    for (const char* pointType : {"DPoint", "FPoint"}) {
        SCOPED_TRACE(pointType);
        TempFolder folder;
        ScriptModel::LoadSpatialOperators();
        ScriptModel model(folder);
        model.Load(Model(pointType));
        // At x = 2 the inside runs from 0 to 1 and from 3 to 4; half of it ends at the edge of the hole, so the
        // point is the middle of the lower stretch, not a point of that edge.
        const std::vector<std::string> mid{"{2, 0.5}", "{1, 1}", "{0.875, 2}"};
        EXPECT_EQ(model.Texts("Mid"), mid);
        // The centroid of the square with a hole lies in the hole, so the label is the mid point there.
        EXPECT_EQ(model.Texts("Centroid")[0], "{2, 2}");
        const std::vector<std::string> label{"{2, 0.5}", "{1, 1}", "{0.875, 2}"};
        EXPECT_EQ(model.Texts("Label"), label);
    }
}

} // namespace
} // namespace kel::test
