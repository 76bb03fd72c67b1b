// The shortest paths from start nodes as a script asks for them: the maximum of dijkstra_maxdist cuts the search
// off, so that a node at or beyond it is not reached, and a maximum that is no single defined value is refused.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kel::test {
namespace {

// 0 -1- 1 -2- 2 -4- 3; node 2 lies at 3 from node 0, node 3 at 7.
const char* const c_Model =
    "unit<UInt32> Nodes: nrofrows = 4;\n"
    "unit<UInt32> Links: nrofrows = 3;\n"
    "attribute<Float64> Imp (Links): [1, 2, 4];\n"
    "attribute<Int32> ImpI (Links): [1, 2, 4];\n"
    "attribute<Nodes> F (Links): [0, 1, 2];\n"
    "attribute<Nodes> T (Links): [1, 2, 3];\n"
    "unit<UInt32> S: nrofrows = 1;\n"
    "attribute<Nodes> Start (S): [0];\n"
    "attribute<Nodes> FromEnd (S): [3];\n"
    "attribute<Int32> StartImp (S): [1];\n"
    "parameter<Float64> Three: [3];\n"
    "parameter<Float64> Four: [4];\n"
    "parameter<Int32> Eight: [8];\n"
    "parameter<Float64> NoMax: [null];\n"
    "attribute<Float64> PerNode (Nodes): [3, 3, 3, 3];\n"
    "attribute<Float64> AtThree (Nodes): Expr = \"dijkstra_maxdist(Imp, F, T, Start, Three)\";\n"
    "attribute<Float64> AtFour (Nodes): Expr = \"dijkstra_maxdist(Imp, F, T, Start, Four)\";\n"
    "attribute<Int32> Directed (Nodes): "
    "Expr = \"dijkstra_maxdist_directed(ImpI, F, T, Start, StartImp, Eight)\";\n"
    "attribute<Int32> Upstream (Nodes): "
    "Expr = \"dijkstra_maxdist_directed(ImpI, F, T, FromEnd, StartImp, Eight)\";\n"
    "attribute<Float64> Undefined (Nodes): Expr = \"dijkstra_maxdist(Imp, F, T, Start, NoMax)\";\n"
    "attribute<Float64> Many (Nodes): Expr = \"dijkstra_maxdist(Imp, F, T, Start, PerNode)\";\n";

TEST(ShortestPathsScript, TheMaximumCutsTheSearchOffAndNodesAtOrBeyondItAreNotReached) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(c_Model);
    const double max = std::numeric_limits<double>::max();
    const double intMax = std::numeric_limits<std::int32_t>::max();
    const double none = -9999;

    // Node 2 at exactly the maximum is not reached, and neither is anything behind it.
    EXPECT_EQ(model.Values("AtThree"), (std::vector<double>{0, 1, max, max}));
    EXPECT_EQ(model.Values("AtThree/TraceBack"), (std::vector<double>{none, 0, none, none}));
    EXPECT_EQ(model.Values("AtFour"), (std::vector<double>{0, 1, 3, max}));
    EXPECT_EQ(model.Values("AtFour/TraceBack"), (std::vector<double>{none, 0, 1, none}));

    // The start impedance counts towards the maximum: 1 + 1 + 2 is below 8, 1 + 1 + 2 + 4 is not.
    EXPECT_EQ(model.Values("Directed"), (std::vector<double>{1, 2, 4, intMax}));
    EXPECT_EQ(model.Values("Directed/TraceBack"), (std::vector<double>{none, 0, 1, none}));
    // Directed links lead away from node 3 nowhere.
    EXPECT_EQ(model.Values("Upstream"), (std::vector<double>{intMax, intMax, intMax, 1}));
}

TEST(ShortestPathsScript, AMaximumThatIsNoSingleDefinedValueIsRefused) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(c_Model);
    EXPECT_THAT(model.Failure("Undefined"), testing::HasSubstr("undefined values not allowed"));
    EXPECT_THAT(model.Failure("Many"), testing::HasSubstr("the maximum impedance must be one value, not 4"));
}

} // namespace
} // namespace kel::test
