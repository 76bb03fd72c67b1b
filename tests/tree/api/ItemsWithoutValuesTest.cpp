// Data items that nothing gives values, reached through the exported functions: their update fails them with the
// reason that reading their values gives, over an empty domain as over one with elements, and items beside them that
// do get values are updated as before.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel::test;

namespace {

constexpr const char* c_NoValues = "No calculation rule or storage manager was specified and no specific primary data "
                                   "was provided";

const std::string c_Model = "unit<UInt32> None: nrofrows = 0;\n"
                            "unit<UInt32> Three: nrofrows = 3;\n"
                            "attribute<Float32> OverNone (None);\n"
                            "attribute<Float32> OverThree (Three);\n"
                            "parameter<Float32> Single;\n"
                            "attribute<Float32> Written (None): [];\n"
                            "attribute<Float32> Calculated (Three): Expr = \"Float32(id(Three))\";\n";

TEST(ItemsWithoutValues, TheUpdateFailsThemWithTheReasonThatAReadGives) {
    for (bool updateFirst : {true, false}) {
        SCOPED_TRACE(updateFirst ? "updated first" : "read first");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        for (const char* path : {"OverNone", "OverThree", "Single"}) {
            SCOPED_TRACE(path);
            std::string first = updateFirst ? model.Update(path) : model.Failure(path);
            EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item(path)));
            EXPECT_NE(first.find(c_NoValues), std::string::npos) << first;
            std::string second = updateFirst ? model.Failure(path) : model.Update(path);
            EXPECT_EQ(second, first);
        }
        for (const char* path : {"Written", "Calculated"}) {
            EXPECT_EQ(model.Update(path), "") << path;
            EXPECT_FALSE(KEL_TreeItem_IsFailed(model.Item(path))) << path;
        }
        EXPECT_EQ(model.Values("Calculated"), (std::vector<double>{0, 1, 2}));
    }
}

} // namespace
