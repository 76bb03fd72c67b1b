// overlay and overlay32 run from a script: the regions of the class combinations that occur, and layers that
// cannot be combined, which fail the result instead of leaving a unit without regions.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

using testing::HasSubstr;

const char* const c_Layers = "unit<UInt32> D: nrofrows = 4;\n"
                             "unit<UInt8> Soil: nrofrows = 3;\n"
                             "unit<UInt8> FromOne: Range = \"[1, 4)\";\n"
                             "container Layers {\n"
                             "  attribute<Soil> A (D): [0, 2, 0, 1];\n"
                             "  attribute<Bool> B (D): [false, true, false, true];\n"
                             "  attribute<FromOne> Shifted (D): [1, 2, 3, 1];\n"
                             "  attribute<Int32> Signed (D): [0, 1, 0, 1];\n"
                             "  unit<UInt32> NotData;\n"
                             "}\n"
                             "unit<UInt32> Two: nrofrows = 2 { attribute<String> Name: ['A', 'B']; }\n"
                             "unit<UInt32> OneShifted: nrofrows = 2 { attribute<String> Name: ['A', 'Shifted']; }\n"
                             "unit<UInt32> OneSigned: nrofrows = 1 { attribute<String> Name: ['Signed']; }\n"
                             "unit<UInt32> Missing: nrofrows = 2 { attribute<String> Name: ['A', 'Nope']; }\n"
                             "unit<UInt32> NoData: nrofrows = 1 { attribute<String> Name: ['NotData']; }\n";

/// The layers with "Regions" of the given value type, the overlay `group` of the layers that `names` lists.
std::string RegionsOf(const char* group, const char* type, const char* names) {
    return std::string(c_Layers) + "unit<" + type + "> Regions: Expr = \"" + group + "(" + names +
           "/Name, D, Layers)\";\n";
}

TEST(OverlayScript, CombinesTheLayersIntoTheRegionsThatOccur) {
    for (const char* group : {"overlay", "overlay32"}) {
        SCOPED_TRACE(group);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(RegionsOf(group, std::string(group) == "overlay" ? "UInt16" : "UInt32", "Two"));
        // Products A + 3 B: 0, 5, 0, 4, numbered in ascending product.
        EXPECT_EQ(model.Count("Regions"), 3u);
        EXPECT_EQ(model.Values("Regions/UnionData"), (std::vector<double>{0, 2, 0, 1}));
        EXPECT_EQ(model.Values("Regions/A"), (std::vector<double>{0, 1, 2}));
        EXPECT_EQ(model.Values("Regions/B"), (std::vector<double>{0, 1, 1}));
        EXPECT_EQ(model.Failure("Regions"), "");
    }
}

TEST(OverlayScript, ALayerThatCannotBeCombinedFailsTheResult) {
    struct Case {
        const char* names;
        const char* layer;
        const char* reason;
    };
    for (const Case& c : {Case{"OneShifted", "Regions/Shifted", "ValuesUnit of Shifted is not zero based"},
                          {"OneSigned", "Regions/Signed", "Visit"}}) {
        SCOPED_TRACE(c.names);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(RegionsOf("overlay", "UInt16", c.names));
        // A failed unit has no count: the caller gets the failure value and the reason.
        EXPECT_EQ(model.Count("Regions"), 0u);
        EXPECT_THAT(model.TakeErrors(), HasSubstr(c.reason));
        EXPECT_THAT(model.Failure("Regions"), HasSubstr(c.reason));
        // Its sub-items are made as the result's meta information gives them, and carry the reason.
        EXPECT_THAT(model.Failure("Regions/UnionData"), HasSubstr(c.reason));
        EXPECT_THAT(model.Failure(c.layer), HasSubstr(c.reason));
        model.TakeErrors();
    }
}

TEST(OverlayScript, AnErrorOfOneNameSaysWhichNameItIsOf) {
    struct Case {
        const char* names;
        const char* reason;
        const char* step;
    };
    for (const Case& c : {Case{"Missing", "Nope not found in", "while in overlay::Nope"},
                          {"NoData", "cannot be casted to type", "while in overlay::NotData"}}) {
        SCOPED_TRACE(c.names);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(RegionsOf("overlay", "UInt16", c.names));
        const std::string failure = model.Failure("Regions");
        EXPECT_THAT(failure, HasSubstr(c.reason));
        EXPECT_THAT(failure, HasSubstr(c.step));
        model.TakeErrors();
    }
}

} // namespace
} // namespace kel::test
