// reg_count from a script: every region names its count attribute, and a region without a name is refused with
// a message that says which region it is.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kel::test {
namespace {

// Loads a small script model in which reg_count runs twice over the same four cells, once with the
// region names of Names and once with those of Unnamed. The test first reads the counts as sub
// items of Counts, then provokes the failure of Refused and checks its text.
const char* const c_Model = "unit<UInt8> R: nrofrows = 3;\n"
                            "unit<UInt32> G: nrofrows = 4;\n"
                            "attribute<R> Region (G): [0, 1, 2, 1];\n"
                            "attribute<String> Names (R): ['north', 'south', 'east'];\n"
                            "attribute<String> Unnamed (R): ['north', 'south', ''];\n"
                            "attribute<String> Parts (R): ['', '', ''];\n"
                            "container P;\n"
                            "container Counts: Expr = \"reg_count(Region, Names, P, Parts)\";\n"
                            "container Refused: Expr = \"reg_count(Region, Unnamed, P, Parts)\";\n";

TEST(RegCountScript, EachRegionCountsUnderItsNameAndAnEmptyNameIsNamedInTheRefusal) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(c_Model);
    EXPECT_EQ(model.Values("Counts/north"), (std::vector<double>{1}));
    EXPECT_EQ(model.Values("Counts/south"), (std::vector<double>{2}));
    EXPECT_EQ(model.Values("Counts/east"), (std::vector<double>{1}));

    // Asking for the sub items first means that Failure is not the first request on this item. The
    // message must still be about the name, and not about something left by the earlier attempt.
    KEL_TreeItem_GetFirstSubItem(model.Item("Refused"));
    const std::string failure = model.Failure("Refused");
    // Elements count from 0: element 2 is the third region.
    EXPECT_THAT(failure, testing::HasSubstr("element 2 of the region names is empty"));
    EXPECT_THAT(failure, testing::Not(testing::HasSubstr("already created")));
}

} // namespace
} // namespace kel::test
