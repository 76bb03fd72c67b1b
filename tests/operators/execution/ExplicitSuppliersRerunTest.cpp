// A rule whose explicit suppliers change is calculated again, also where its result is shared by the text of the
// rule: a program that reads what a supplier wrote runs again once that supplier was written anew, and a file that
// a rule copies from there is copied again.
#include "support/ScriptModel.h"

#include "core/api/Objects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kel::test;
using testing::IsEmpty;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Supplier writes the text of Written to `data`; Run appends that file to `log`, and Copied copies it.
std::string Script(const std::string& written, const std::string& data, const std::string& log) {
    return "parameter<String> Written: Expr = \"'" + written + "'\";\n" +
           "parameter<String> Supplier: Expr = \"Written\", StorageName = \"" + data + "\", StorageType = \"str\";\n" +
           "container Run: Expr = \"EXEC('/bin/sh -c \\\"cat " + data + " >> " + log +
           "\\\"')\", ExplicitSuppliers = \"Supplier\";\n" + "parameter<String> Copied: Expr = \"CopyFile('" + data +
           "', '" + data + ".copy')\", ExplicitSuppliers = \"Supplier\";";
}

/// Has the program run and the file copied, each without a failure.
void RunAndCopy(ScriptModel& model) {
    EXPECT_THAT(model.Update("Run"), IsEmpty());
    EXPECT_THAT(model.Update("Copied"), IsEmpty());
}

/// Loads the script with "first" as the supplier's text and has the program run and the file copied once.
void RunAndCopyOnce(ScriptModel& model, const std::string& data, const std::string& log) {
    model.Load(Script("first", data, log));
    RunAndCopy(model);
}

TEST(ExplicitSuppliersRerun, ARuleIsCalculatedAgainAfterItsSupplierChanged) {
    TempFolder folder;
    ScriptModel model(folder);
    const std::string log = folder / "runs.txt";
    const std::string data = folder / "data.txt";
    RunAndCopyOnce(model, data, log);
    EXPECT_EQ(ReadFile(log), "first");
    EXPECT_EQ(ReadFile(data + ".copy"), "first");

    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Written")), "'second'");
    RunAndCopy(model);
    EXPECT_EQ(ReadFile(data), "second");
    EXPECT_EQ(ReadFile(log), "firstsecond");
    EXPECT_EQ(ReadFile(data + ".copy"), "second");

    // Without a change, nothing runs again.
    EXPECT_THAT(model.Update("Run"), IsEmpty());
    EXPECT_EQ(ReadFile(log), "firstsecond");
}

// Another item of the same rule, without explicit suppliers, shares the result of that rule: when a supplier of the
// first changes, the second, still held, reads its values as before, and both follow a change of what they read.
TEST(ExplicitSuppliersRerun, AnItemThatSharesTheRuleKeepsItsValuesWhenTheOthersSupplierChanges) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3000;\n"
               "attribute<Float64> A (D): Expr = \"Float64(id(D))\";\n"
               "attribute<Float64> Q (D): Expr = \"Float64(id(D)) * 10.0\";\n"
               "attribute<Float64> Named (D): Expr = \"A * 2.0\", ExplicitSuppliers = \"Q\";\n"
               "attribute<Float64> Shared (D): Expr = \"A * 2.0\";\n"
               "attribute<Float64> Sum (D): Expr = \"Shared + Named\";\n");
    // The suppliers are changed as a program changes them, without holding them.
    auto Unheld = [&](const char* path) {
        const KEL_TreeItem* item = KEL_TreeItem_GetItem(KEL_TreeItem_GetParent(model.Item("D")), path, nullptr);
        EXPECT_NE(item, nullptr) << path;
        return const_cast<KEL_TreeItem*>(item);
    };
    auto doubled = [](double plus) {
        std::vector<double> values(3000);
        for (std::size_t i = 0; i != values.size(); ++i)
            values[i] = (double(i) + plus) * 2.0;
        return values;
    };
    // Both are held, as by views that show them; the one that names the supplier is read first.
    ASSERT_TRUE(model.Item("Named") && model.Item("Shared") && model.Item("Sum"));
    EXPECT_EQ(model.Values("Named"), doubled(0));
    EXPECT_EQ(model.Values("Shared"), doubled(0));
    EXPECT_EQ(model.Values("Sum")[1], 4.0);
    KEL_TreeItem_SetExpr(Unheld("Q"), "Float64(id(D)) * 20.0");
    EXPECT_EQ(model.Values("Named"), doubled(0)) << model.Failure("Named");
    EXPECT_EQ(model.Values("Shared"), doubled(0)) << model.Failure("Shared");
    KEL_TreeItem_SetExpr(Unheld("A"), "Float64(id(D)) + 1.0");
    EXPECT_EQ(model.Values("Shared"), doubled(1)) << model.Failure("Shared");
    EXPECT_EQ(model.Values("Named"), doubled(1)) << model.Failure("Named");
}

// A rule that names a supplier runs again after that supplier changed also while another item of the same rule,
// without suppliers of its own, holds the result: the other keeps what it has and does not run again.
TEST(ExplicitSuppliersRerun, ARuleRunsAgainWhileAnotherItemOfTheSameRuleHoldsTheResult) {
    TempFolder folder;
    ScriptModel model(folder);
    const std::string log = folder / "runs.txt";
    const std::string data = folder / "data.txt";
    model.Load(Script("first", data, log) + "\ncontainer Twin: Expr = \"EXEC('/bin/sh -c \\\"cat " + data + " >> " +
               log + "\\\"')\";");
    EXPECT_THAT(model.Update("Run"), IsEmpty());
    EXPECT_THAT(model.Update("Twin"), IsEmpty());
    EXPECT_EQ(ReadFile(log), "first");

    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Written")), "'second'");
    EXPECT_THAT(model.Update("Run"), IsEmpty());
    EXPECT_EQ(ReadFile(log), "firstsecond");
    EXPECT_THAT(model.Update("Twin"), IsEmpty());
    EXPECT_THAT(model.Update("Run"), IsEmpty());
    EXPECT_EQ(ReadFile(log), "firstsecond");
}

// The same for a rule that nothing holds, as a program updates it. The rule ran again only where the item was held;
// otherwise the update said done with the result of the former supplier, which the calculator had already let go
// of to the other item when the item came to set it apart.
TEST(ExplicitSuppliersRerun, ARuleThatNothingHoldsRunsAgainWhileAnotherItemOfTheSameRuleHasTheResult) {
    for (const bool twinHeld : {true, false}) {
        SCOPED_TRACE(twinHeld ? "the other held" : "the other not held");
        TempFolder folder;
        ScriptModel model(folder);
        const std::string log = folder / "runs.txt";
        const std::string data = folder / "data.txt";
        model.Load(Script("first", data, log) + "\ncontainer Twin: Expr = \"EXEC('/bin/sh -c \\\"cat " + data + " >> " +
                   log + "\\\"')\";");
        const KEL_TreeItem* root = KEL_TreeItem_GetParent(model.Item("Written"));
        const KEL_TreeItem* run = KEL_TreeItem_GetItem(root, "Run", nullptr);
        const KEL_TreeItem* twin = twinHeld ? model.Item("Twin") : KEL_TreeItem_GetItem(root, "Twin", nullptr);
        ASSERT_TRUE(run && twin);
        KEL_TreeItem_Update(run);
        KEL_TreeItem_Update(twin);
        EXPECT_EQ(ReadFile(log), "first");

        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Written")), "'second'");
        KEL_TreeItem_Update(run);
        EXPECT_FALSE(KEL_TreeItem_IsFailed(run)) << KEL_TreeItem_GetFailReason(run);
        EXPECT_EQ(ReadFile(data), "second");
        EXPECT_EQ(ReadFile(log), "firstsecond");
        if (twinHeld) {
            EXPECT_THAT(model.Update("Twin"), IsEmpty());
            EXPECT_EQ(ReadFile(log), "firstsecond");
        }
        KEL_TreeItem_Update(run);
        EXPECT_EQ(ReadFile(log), "firstsecond");
        EXPECT_THAT(model.CloseAndTakeErrors(), IsEmpty());
    }
}

// The same in a later session, with the cache kept between them.
TEST(ExplicitSuppliersRerun, ARuleIsCalculatedAgainInASessionAfterItsSupplierChanged) {
    TempFolder folder;
    ScriptModel model(folder);
    const std::string log = folder / "runs.txt";
    const std::string data = folder / "data.txt";
    RunAndCopyOnce(model, data, log);
    model.Close();
    model.Load(Script("second", data, log));
    RunAndCopy(model);
    EXPECT_EQ(ReadFile(data), "second");
    EXPECT_EQ(ReadFile(log), "firstsecond");
    EXPECT_EQ(ReadFile(data + ".copy"), "second");
}

} // namespace
