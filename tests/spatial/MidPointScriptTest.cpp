// The label point of a ring, from a script: `mid` and `centroid_or_mid` give a point inside the ring, also where
// half the inside length of the halving line ends at the edge of a hole, exactly or within rounding.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

// A square of 4 with a square hole of 2 in its middle, joined to the outside through the corner (0, 0); a plain
// square beside it; and an L further on, whose mid point lies where no stretch ends.
const char* c_Rings = "[{11: {0, 0} {4, 0} {4, 4} {0, 4} {0, 0} {1, 1} {1, 3} {3, 3} {3, 1} {1, 1} {0, 0}}, "
                      "{4: {10, 0} {12, 0} {12, 2} {10, 2}}, "
                      "{6: {20, 0} {24, 0} {24, 1} {21, 1} {21, 4} {20, 4}}]";
// A square of 4,000,000 with a hole of 2,000,000 off the origin, joined to the outside the other way round, where
// half the inside length ends within rounding of the edge of the hole.
const char* c_Large = "[{11: {-63425.19472317538, -35703.54563398917} {936574.8052768246, 964296.4543660108} "
                      "{2936574.8052768246, 964296.4543660108} {2936574.8052768246, 2964296.4543660106} "
                      "{936574.8052768246, 2964296.4543660106} {936574.8052768246, 964296.4543660108} "
                      "{-63425.19472317538, -35703.54563398917} {-63425.19472317538, 3964296.4543660106} "
                      "{3936574.8052768246, 3964296.4543660106} {3936574.8052768246, -35703.54563398917} "
                      "{-63425.19472317538, -35703.54563398917}}]";

std::string Model(const char* pointType) {
    return std::string("unit<") + pointType + "> World;\n" + "unit<UInt32> D: nrofrows = 3;\n" +
           "attribute<World> Shape (D, polygon): " + c_Rings + ";\n" +
           "attribute<World> Mid (D): Expr = \"mid(Shape)\";\n" +
           "attribute<World> Label (D): Expr = \"centroid_or_mid(Shape)\";\n" +
           "attribute<World> Centroid (D): Expr = \"centroid(Shape)\";\n" +
           "attribute<D> MidIn (D): Expr = \"point_in_polygon(Mid, Shape)\";\n" +
           "attribute<D> LabelIn (D): Expr = \"point_in_polygon(Label, Shape)\";\n" +
           "unit<UInt32> L: nrofrows = 1;\n" + "attribute<World> Large (L, polygon): " + c_Large + ";\n" +
           "attribute<L> LargeIn (L): Expr = \"point_in_polygon(mid(Large), Large)\";\n" +
           "attribute<L> LargeLabelIn (L): Expr = \"point_in_polygon(centroid_or_mid(Large), Large)\";\n";
}

TEST(MidPointScript, TheMidPointOfARingWithAHoleLiesInsideTheRing) {
    for (const char* pointType : {"DPoint", "FPoint"}) {
        SCOPED_TRACE(pointType);
        TempFolder folder;
        ScriptModel::LoadSpatialOperators();
        ScriptModel model(folder);
        model.Load(Model(pointType));
        // At x = 2 the inside runs from 0 to 1 and from 3 to 4; half of it ends at the edge of the hole, so the
        // point is the middle of the upper stretch, not a point of that edge.
        const std::vector<std::string> mid = model.Texts("Mid");
        ASSERT_EQ(mid.size(), 3u);
        EXPECT_EQ(mid[0], "{2, 3.5}");
        EXPECT_EQ(mid[1], "{11, 1}");
        EXPECT_EQ(mid[2], "{20.875, 2}");
        // The centroids of the squares with a hole lie in the hole, so their labels are the mid points.
        EXPECT_EQ(model.Texts("Centroid")[0], "{2, 2}");
        EXPECT_EQ(model.Texts("Label"), mid);
        // Each point lies in its own ring, the large one too.
        const std::vector<double> own{0, 1, 2};
        EXPECT_EQ(model.Values("MidIn"), own);
        EXPECT_EQ(model.Values("LabelIn"), own);
        EXPECT_EQ(model.Values("LargeIn"), std::vector<double>{0});
        EXPECT_EQ(model.Values("LargeLabelIn"), std::vector<double>{0});
    }
}

} // namespace
} // namespace kel::test
