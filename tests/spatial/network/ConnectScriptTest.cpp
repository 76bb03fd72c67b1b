// connect from a script, where arcs are undefined or no arc has a point to join to: what is not there stays
// undefined in UnionData, so that a point without a connection cannot be taken for one that has it.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

// One road along the y axis; Arcs is the road and an undefined arc (a lookup of an undefined index), None an
// undefined arc only. Of the three stops, the second is undefined.
const char* c_Model = "unit<UInt32> S: nrofrows = 1;\n"
                      "unit<UInt32> P: nrofrows = 2;\n"
                      "attribute<DPoint> XY (P): [{0, 0}, {0, 10}];\n"
                      "attribute<S> Nr (P): [0, 0];\n"
                      "attribute<UInt32> Ord (P): [0, 1];\n"
                      "attribute<DPoint> Road (arc, S): Expr = \"points2sequence(XY, Nr, Ord)\";\n"
                      "unit<UInt32> A: nrofrows = 2;\n"
                      "attribute<S> Pick (A): [0, null];\n"
                      "attribute<DPoint> Arcs (arc, A): Expr = \"Road[Pick]\";\n"
                      "unit<UInt32> One: nrofrows = 1;\n"
                      "attribute<S> Nothing (One): [null];\n"
                      "attribute<DPoint> None (arc, One): Expr = \"Road[Nothing]\";\n"
                      "unit<UInt32> Stops: nrofrows = 3;\n"
                      "attribute<DPoint> At (Stops): [{1, 5}, null, {2, 2}];\n"
                      "unit<UInt32> Net: Expr = \"connect(Arcs, At)\";\n"
                      "attribute<Bool> NetNull (Net): Expr = \"IsNull(Net/UnionData)\";\n"
                      "unit<UInt32> Lost: Expr = \"connect(None, At)\";\n"
                      "attribute<Bool> LostNull (Lost): Expr = \"IsNull(Lost/UnionData)\";\n";

TEST(ConnectScript, WhatHasNoPointsStaysUndefined) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    // The road cut at (0, 5) and again at (0, 2), the undefined arc as it was, a connection per defined stop, the
    // two tails.
    EXPECT_EQ(model.Values("NetNull"), (std::vector<double>{0, 1, 0, 0, 0, 0})) << model.TakeErrors();
    const std::vector<std::string> net = model.Texts("Net/UnionData");
    ASSERT_EQ(net.size(), 6u);
    EXPECT_EQ(net[2], "{2: {1, 5} {0, 5}}");
    EXPECT_EQ(net[3], "{2: {2, 2} {0, 2}}");
    const double U = -9999;
    EXPECT_EQ(model.Values("Net/nr_OrgEntity"), (std::vector<double>{0, 1, U, U, 0, 0}));
    // No arc has a point: each defined stop keeps its place among the connections, undefined.
    EXPECT_EQ(model.Count("Lost"), 3u);
    EXPECT_EQ(model.Values("LostNull"), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(model.Values("Lost/nr_OrgEntity"), (std::vector<double>{0, U, U}));
    EXPECT_EQ(model.Update("Lost/UnionData"), "");
}

} // namespace
} // namespace kel::test
