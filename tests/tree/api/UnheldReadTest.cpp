// Values read through the exported functions from items that the caller holds no interest in, as a client reads
// an item that it has only looked up: the values are made and read without a failed internal check in the log.
#include "support/LoggedComplaints.h"
#include "support/ScriptModel.h"
#include "tree/api/DataValues.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel::test;

namespace {

TEST(UnheldRead, ACalculatedItemIsReadWithoutAnInterestOfTheCaller) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\nattribute<UInt32> Codes (D): [7, 8, 9];\n"
               "attribute<String> Names (D): Expr = \"String(Codes)\";\n"
               "container Inner { attribute<Float64> Half (D): Expr = \"Float64(Codes) / 2.0\"; }");
    LoggedComplaints checks({"check failure"});
    auto unheld = [&](const char* path) {
        return KEL_TreeItem_AsAbstrDataItem(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
    };
    EXPECT_EQ(KEL_NumericAttr_GetValueAsFloat64(unheld("Inner/Half"), 1), 4);
    char text[8] = {};
    EXPECT_TRUE(KEL_AnyDataItem_GetValueAsCharArray(unheld("Names"), 2, text, sizeof text));
    EXPECT_STREQ(text, "9");
    EXPECT_EQ(checks.Text(), "");
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace
