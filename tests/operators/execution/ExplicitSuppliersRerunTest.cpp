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

TEST(ExplicitSuppliersRerun, ARuleIsCalculatedAgainAfterItsSupplierChanged) {
    TempFolder folder;
    ScriptModel model(folder);
    const std::string log = folder / "runs.txt";
    const std::string data = folder / "data.txt";
    model.Load(Script("first", data, log));
    EXPECT_THAT(model.Update("Run"), IsEmpty());
    EXPECT_THAT(model.Update("Copied"), IsEmpty());
    EXPECT_EQ(ReadFile(log), "first");
    EXPECT_EQ(ReadFile(data + ".copy"), "first");

    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Written")), "'second'");
    EXPECT_THAT(model.Update("Run"), IsEmpty());
    EXPECT_THAT(model.Update("Copied"), IsEmpty());
    EXPECT_EQ(ReadFile(data), "second");
    EXPECT_EQ(ReadFile(log), "firstsecond");
    EXPECT_EQ(ReadFile(data + ".copy"), "second");

    // Without a change, nothing runs again.
    EXPECT_THAT(model.Update("Run"), IsEmpty());
    EXPECT_EQ(ReadFile(log), "firstsecond");
}

// The same in a later session, with the cache kept between them.
TEST(ExplicitSuppliersRerun, ARuleIsCalculatedAgainInASessionAfterItsSupplierChanged) {
    TempFolder folder;
    ScriptModel model(folder);
    const std::string log = folder / "runs.txt";
    const std::string data = folder / "data.txt";
    model.Load(Script("first", data, log));
    EXPECT_THAT(model.Update("Run"), IsEmpty());
    EXPECT_THAT(model.Update("Copied"), IsEmpty());
    model.Close();
    model.Load(Script("second", data, log));
    EXPECT_THAT(model.Update("Run"), IsEmpty());
    EXPECT_THAT(model.Update("Copied"), IsEmpty());
    EXPECT_EQ(ReadFile(data), "second");
    EXPECT_EQ(ReadFile(log), "firstsecond");
    EXPECT_EQ(ReadFile(data + ".copy"), "second");
}

} // namespace
