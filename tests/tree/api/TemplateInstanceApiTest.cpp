// Instances of a template driven through the exported functions: making one is a calculation, no change of the
// configuration, and an instance made again follows the template as it stands, as the saved script does.
#include "support/ScriptModel.h"
#include "tree/api/DataStore.h"
#include "tree/api/Tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;
using testing::ElementsAre;

namespace {

const char* const c_Model = "unit<UInt32> D: nrofrows = 2;\n"
                            "attribute<Float64> A (D): [1.5, 2.5];\n"
                            "container Scale: IsTemplate = \"True\" {\n"
                            "    attribute<Float64> Input (D);\n"
                            "    parameter<Float64> Factor: Expr = \"10.0\";\n"
                            "    attribute<Float64> Result (D): Expr = \"Input * Factor\";\n"
                            "}\n"
                            "container Inst: Expr = \"Scale(A)\";\n";

KEL_TreeItem* Mutable(const KEL_TreeItem* item) {
    return const_cast<KEL_TreeItem*>(item);
}

TEST(TemplateInstanceApi, CalculatingAnInstanceLeavesTheConfigurationUnchanged) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    EXPECT_FALSE(KEL_IsConfigDirty());
    EXPECT_EQ(model.Update("Inst"), "");
    EXPECT_FALSE(KEL_IsConfigDirty());
    EXPECT_THAT(model.Values("Inst/Result"), ElementsAre(15, 25));
    EXPECT_FALSE(KEL_IsConfigDirty());
    // A change of the user's still counts.
    KEL_TreeItem_SetExpr(Mutable(model.Item("Scale/Factor")), "100.0");
    EXPECT_TRUE(KEL_IsConfigDirty());
    EXPECT_THAT(model.Values("Inst/Result"), ElementsAre(150, 250));
}

TEST(TemplateInstanceApi, AnInstanceMadeAgainLosesARuleThatTheTemplateLost) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    EXPECT_THAT(model.Values("Inst/Result"), ElementsAre(15, 25));
    EXPECT_STREQ(KEL_TreeItem_GetExpr(model.Item("Inst/Factor")), "10.0");
    KEL_TreeItem_SetExpr(Mutable(model.Item("Scale/Factor")), "");
    EXPECT_EQ(model.TakeErrors(), "");
    // As in the script saved and loaded again: the factor has no rule and no values, and the result fails for it.
    EXPECT_STREQ(KEL_TreeItem_GetExpr(model.Item("Inst/Factor")), "");
    EXPECT_STREQ(KEL_TreeItem_GetExpr(model.Item("Inst/Result")), "Input * Factor");
    const std::string live = model.Failure("Inst/Result");
    const char* const reason = "/Inst/Factor: DataItem[Float64]\nCannot obtain a DataReadLock";
    EXPECT_THAT(live, testing::HasSubstr(reason));
    model.SaveAndReload();
    EXPECT_STREQ(KEL_TreeItem_GetExpr(model.Item("Inst/Factor")), "");
    EXPECT_THAT(model.Failure("Inst/Result"), testing::HasSubstr(reason));
    // A rule given to the template again comes back in the instance.
    KEL_TreeItem_SetExpr(Mutable(model.Item("Scale/Factor")), "3.0");
    EXPECT_STREQ(KEL_TreeItem_GetExpr(model.Item("Inst/Factor")), "3.0");
    EXPECT_THAT(model.Values("Inst/Result"), ElementsAre(4.5, 7.5));
}

} // namespace
