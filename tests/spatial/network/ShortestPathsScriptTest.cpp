// The shortest paths from start nodes as a script asks for them: the maximum of dijkstra_maxdist cuts the search
// off, so that a node at or beyond it is not reached, and a maximum that is no single defined value is refused.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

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

// Values that the search refuses, in arguments that the script gives by a data block or a rule: such an argument
// has no name of its own, so the reason says which one it is by its place in the call, as the operator's context
// lists them; an argument whose values were given to the item itself keeps the item's name. The reason stays the
// item's failure after a second update.
TEST(ShortestPathsScript, ARefusedArgumentIsNamedByItsPlaceInTheCall) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(
        std::string(c_Model) +
        "attribute<Float64> Negative (Links): [1, -2, 4];\n"
        "attribute<Float64> Doubled (Links): Expr = \"Negative * 2.0\";\n"
        "attribute<Float64> Given (Links);\n"
        "attribute<Nodes> Beyond (Links): [1, 2, 9];\n"
        "attribute<Nodes> Outside (S): [9];\n"
        "attribute<Int32> NoStartImp (S): [null];\n"
        "unit<UInt32> Zones: nrofrows = 1;\n"
        "attribute<Float64> EndImp (S): [0];\n"
        "attribute<Zones> EndZone (S): [0];\n"
        "attribute<Zones> NoZone (S): [4];\n"
        "attribute<Float64> Neg (Nodes): Expr = \"dijkstra(Negative, F, T, Start)\";\n"
        "attribute<Float64> NegRule (Nodes): Expr = \"dijkstra(Doubled, F, T, Start)\";\n"
        "attribute<Float64> NegGiven (Nodes): Expr = \"dijkstra(Given, F, T, Start)\";\n"
        "attribute<Float64> From (Nodes): Expr = \"dijkstra(Imp, Beyond, T, Start)\";\n"
        "attribute<Float64> To (Nodes): Expr = \"dijkstra(Imp, F, Beyond, Start)\";\n"
        "attribute<Float64> Starts (Nodes): Expr = \"dijkstra(Imp, F, T, Outside)\";\n"
        "attribute<Int32> StartImps (Nodes): "
        "Expr = \"dijkstra_maxdist_directed(ImpI, F, T, Start, NoStartImp, Eight)\";\n"
        "unit<UInt32> Zone: Expr = \"dijkstra_od(Imp, F, T, Start, EndImp, EndZone, Start, EndImp, NoZone)\";\n");
    model.Fill("Given", {1, -2, 4});
    const struct {
        const char* item;
        const char* reason;
    } cases[] = {
        {"Neg", "arg1: negative impedances not allowed"},
        {"NegRule", "arg1: negative impedances not allowed"},
        {"NegGiven", "/Given: DataItem[Float64]\nnegative impedances not allowed"},
        {"From", "arg2: Out of range or undefined values not allowed"},
        {"To", "arg3: Out of range or undefined values not allowed"},
        {"Starts", "arg4: Out of range or undefined values not allowed"},
        {"StartImps", "arg5: undefined values not allowed"},
        {"Undefined", "arg5: undefined values not allowed"},
        {"Many", "arg5: the maximum impedance must be one value, not 4"},
        {"Zone", "arg9: Out of range or undefined values not allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        for (int update = 0; update != 2; ++update) {
            EXPECT_THAT(model.Update(c.item), testing::HasSubstr(c.reason)) << "update " << update;
            EXPECT_THAT(model.Failure(c.item), testing::HasSubstr(c.reason)) << "update " << update;
        }
    }
}

TEST(ShortestPathsScript, NodesAndLinksOfAUnitWhoseOneTileCoversPartOfItsRangeAreThoseOfTheTile) {
    // Nodes 0 to 3 and links 0, 1 and 5 lie in no tile of their units: they have no values and are no part of the
    // network. Nodes were numbered from the range's first element while their data start at the tile's, so the
    // paths landed on other nodes and past the tile; the links past the tile read as undefined impedances.
    const double max = std::numeric_limits<double>::max();
    const double none = -9999;
    const std::string nodes = "unit<UInt32> N0: nrofrows = 8;\n"
                              "unit<UInt32> N1: Expr = \"range(N0, 4, 8)\";\n"
                              "unit<UInt32> Nodes: Expr = \"range(N1, 0, 8)\";\n"
                              "unit<UInt32> Links: nrofrows = 3;\n"
                              "attribute<Float64> Imp (Links): [1, 2, 4];\n"
                              "attribute<Nodes> F (Links): [4, 5, 6];\n"
                              "attribute<Nodes> T (Links): [5, 6, 7];\n"
                              "unit<UInt32> S: nrofrows = 1;\n"
                              "attribute<Nodes> Start (S): [5];\n";
    const std::string links = "unit<UInt32> Nodes: nrofrows = 4;\n"
                              "unit<UInt32> L0: nrofrows = 6;\n"
                              "unit<UInt32> L1: Expr = \"range(L0, 2, 5)\";\n"
                              "unit<UInt32> Links: Expr = \"range(L1, 0, 6)\";\n"
                              "attribute<Float64> Imp (Links): [null, null, 1, 2, 4, null];\n"
                              "attribute<Nodes> F (Links): [null, null, 0, 1, 2, null];\n"
                              "attribute<Nodes> T (Links): [null, null, 1, 2, 3, null];\n"
                              "unit<UInt32> S: nrofrows = 1;\n"
                              "attribute<Nodes> Start (S): [1];\n";
    const std::string rules = "attribute<Float64> Cost (Nodes): Expr = \"dijkstra(Imp, F, T, Start)\";\n"
                              "attribute<Float64> Ahead (Nodes): Expr = \"dijkstra_directed(Imp, F, T, Start)\";\n"
                              "unit<UInt32> Parts: Expr = \"connected_parts(F, T)\";\n";
    struct Case {
        std::string units;
        std::vector<double> cost, back, ahead, parts;
    };
    const Case cases[] = {
        {nodes,
         {none, none, none, none, 1, 0, 2, 6},
         {none, none, none, none, 0, none, 1, 2},
         {none, none, none, none, max, 0, 2, 6},
         {none, none, none, none, 0, 0, 0, 0}},
        {links, {1, 0, 2, 6}, {2, none, 3, 4}, {max, 0, 2, 6}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        ScriptModel::LoadSpatialOperators();
        ScriptModel model(folder);
        model.Load(c.units + rules);
        EXPECT_EQ(model.Values("Cost"), c.cost) << model.TakeErrors();
        EXPECT_EQ(model.Values("Cost/TraceBack"), c.back);
        EXPECT_EQ(model.Values("Ahead"), c.ahead);
        EXPECT_EQ(model.Count("Parts"), 1u);
        EXPECT_EQ(model.Values("Parts/PartNr"), c.parts);
    }
}

} // namespace
} // namespace kel::test
