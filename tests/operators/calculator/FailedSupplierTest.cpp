// An item whose rule names an item that cannot be calculated fails with it, and so does every item that uses it:
// after an update each answers failed with the reason of the item where the failure began, in whichever order a
// client asks for them, and once the rule is mended they all calculate.
#include "support/ScriptModel.h"

#include "tree/api/Tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kel::test {
namespace {

// `id` has no operator over a domain of 64-bit numbers.
constexpr const char* c_Script = "unit<UInt64> D: nrofrows = 3;\n"
                                 "attribute<UInt32> A (D);\n"
                                 "attribute<UInt32> I (D): Expr = \"id(D)\";\n"
                                 "attribute<Float64> X (D): Expr = \"Float64(I)\";\n"
                                 "attribute<Float64> Y (D): Expr = \"X + 1.0\";\n";
constexpr const char* c_Reason = "Cannot find operator for these arguments";

/// Takes an interest in the item and updates it, as a client does before it reads or exports the item.
void Update(ScriptModel& model, const char* path) {
    KEL_TreeItem_Update(model.Item(path));
}

std::string FailReason(ScriptModel& model, const char* path) {
    const KEL_TreeItem* item = KEL_TreeItem_GetItem(model.Root(), path, nullptr);
    if (!KEL_TreeItem_IsFailed(item))
        return {};
    const char* reason = KEL_TreeItem_GetFailReason(item);
    return reason ? reason : "";
}

TEST(FailedSupplier, TheFailureReachesEveryUserInAnyOrderAndEndsWhenTheRuleIsMended) {
    const std::vector<std::vector<const char*>> orders = {{"I", "X", "Y"}, {"X", "Y", "I"}, {"Y", "X", "I"}};
    TempFolder folder;
    for (const auto& order : orders) {
        SCOPED_TRACE(std::string(order[0]) + " first");
        ScriptModel model(folder);
        model.Load(c_Script);
        for (const char* path : order)
            Update(model, path);
        for (const char* path : {"I", "X", "Y"}) {
            const std::string reason = FailReason(model, path);
            EXPECT_NE(reason.find(c_Reason), std::string::npos) << path << " answers: " << reason;
            EXPECT_NE(reason.find("/I"), std::string::npos) << path << " answers: " << reason;
        }
        model.TakeErrors();

        model.Fill("A", {0, 1, 2});
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("I")), "A");
        for (const char* path : order)
            Update(model, path);
        for (const char* path : {"I", "X", "Y"})
            EXPECT_EQ(FailReason(model, path), "") << path;
        EXPECT_EQ(model.Values("Y"), (std::vector<double>{1, 2, 3})) << model.TakeErrors();
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

// The items of a template instance whose argument failed calculate again once the argument is mended: the
// instance's result refers to what its rule makes instead of answering done without values.
TEST(FailedSupplier, AnInstanceOfATemplateRecoversWithItsArgument) {
    for (bool update : {true, false}) {
        SCOPED_TRACE(update ? "updated" : "only read");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 2;\n"
                   "attribute<Float64> A (D): [1, 2];\n"
                   "attribute<Float64> X (D): Expr = \"A * 2.0\";\n"
                   "container Scale: IsTemplate = \"True\" {\n"
                   "    attribute<Float64> In (D);\n"
                   "    attribute<Float64> Result (D): Expr = \"In * 10.0\";\n"
                   "}\n"
                   "container Scaled: Expr = \"Scale(X)\";");
        EXPECT_EQ(model.Values("Scaled/Result"), (std::vector<double>{20, 40}));
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("X")), "A * Missing");
        if (update)
            Update(model, "Scaled/Result");
        EXPECT_NE(model.Failure("Scaled/Result").find("Missing"), std::string::npos);
        model.TakeErrors();

        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("X")), "A * 5.0");
        if (update)
            Update(model, "Scaled/Result");
        EXPECT_EQ(FailReason(model, "Scaled/Result"), "");
        EXPECT_EQ(model.Values("Scaled/Result"), (std::vector<double>{50, 100})) << model.TakeErrors();
        EXPECT_EQ(model.Failure("Scaled/Result"), "");
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

// A rule that names an item whose file is missing fails with it; once the file is put in place and the item, its
// holder or the rule's own item is invalidated, the rule calculates from the file: the failure that the reference to
// the item took from it goes with the item's change.
TEST(FailedSupplier, ARuleRecoversWhenTheFileOfTheItemItNamesIsPutInPlace) {
    TempFolder made;
    {
        ScriptModel writer(made);
        writer.Load("unit<UInt32> D: nrofrows = 3;\n"
                    "container Out: StorageName = \"%projDir%/made.dbf\" {\n"
                    "    attribute<Float64> V (D): Expr = \"Float64(id(D)) * 3.0\";\n"
                    "}");
        ASSERT_EQ(writer.Update("Out/V"), "");
    }
    for (const char* invalidated : {"Src/V", "Src", "Y"}) {
        SCOPED_TRACE(std::string("invalidated: ") + invalidated);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 3;\n"
                   "container Src: StorageName = \"%projDir%/in.dbf\", StorageReadOnly = \"True\" {\n"
                   "    attribute<Float64> V (D);\n"
                   "}\n"
                   "attribute<Float64> Y (D): Expr = \"Src/V + 1.0\";");
        EXPECT_NE(model.Update("Y").find("in.dbf"), std::string::npos);
        model.TakeErrors();

        std::filesystem::copy_file(made / "made.dbf", folder / "in.dbf");
        KEL_TreeItem_Invalidate(model.Item(invalidated));
        EXPECT_EQ(model.Update("Y"), "");
        EXPECT_EQ(model.Values("Y"), (std::vector<double>{1, 4, 7}));
        EXPECT_EQ(model.Failure("Src/V"), "");
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

} // namespace
} // namespace kel::test
