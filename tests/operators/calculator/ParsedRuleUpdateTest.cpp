// A rule parsed through the C functions in the context of an item, as a rule editor checks one: the update of the
// result item that the parse result makes gives it its values, or fails it with the reason, as the update of any
// item does; it never leaves the result without values and not failed.
#include "support/ScriptModel.h"

#include "tree/api/ParseResult.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;
using testing::HasSubstr;

namespace {

constexpr const char* c_Model = "unit<UInt32> R: nrofrows = 3;\n"
                                "attribute<Float64> A (R): [1, 2, 3];\n"
                                "attribute<Float64> Short (R): [1, 2, 3, 4];\n"
                                "attribute<Float64> Target (R);\n";

/// The values of a data item, read through the data functions; empty when the read reports an error.
std::vector<double> ValuesOf(ScriptModel& model, const KEL_TreeItem* item) {
    const KEL_DataItem* data = KEL_TreeItem_AsAbstrDataItem(item);
    std::vector<double> values(3);
    model.TakeErrors();
    KEL_NumericAttr_GetValuesAsFloat64Array(data, 0, 3, values.data());
    if (!model.TakeErrors().empty())
        values.clear();
    return values;
}

TEST(ParsedRuleUpdate, TheUpdateOfAParsedRulesResultMakesItsValuesOrFailsWithTheReason) {
    struct Case {
        const char* rule;
        bool contextIsTarget;
        std::vector<double> values; // empty: the result fails
        const char* reason;
    };
    const Case cases[] = {
        {"A + 1.0", false, {2, 3, 4}, ""},
        {"A * A", true, {1, 4, 9}, ""},
        {"Short + 1.0", false, {}, "DoArrayAssignment: Index 3 out of range of domain R"},
    };
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        KEL_ParseResult* parsed = KEL_TreeItem_CreateParseResult(model.Item("Target"), c.rule, c.contextIsTarget);
        ASSERT_NE(parsed, nullptr) << model.TakeErrors();
        const KEL_TreeItem* result = KEL_ParseResult_CreateResultingTreeItem(parsed);
        ASSERT_NE(result, nullptr) << model.TakeErrors();
        KEL_TreeItem_IncInterestCount(result);
        KEL_TreeItem_Update(result);
        if (c.values.empty()) {
            EXPECT_TRUE(KEL_TreeItem_IsFailed(result));
            EXPECT_THAT(std::string(KEL_TreeItem_GetFailReason(result)), HasSubstr(c.reason));
        } else {
            EXPECT_FALSE(KEL_TreeItem_IsFailed(result)) << KEL_TreeItem_GetFailReason(result);
            EXPECT_EQ(ValuesOf(model, result), c.values);
            // The calculation that the client asks for next finds the values made.
            EXPECT_EQ(KEL_ParseResult_CalculateResultingData(parsed), result);
            EXPECT_EQ(ValuesOf(model, result), c.values);
        }
        model.TakeErrors();
        KEL_TreeItem_DecInterestCount(result);
        KEL_ParseResult_Release(parsed);
    }
}

// The result outlives the parse result that made it: the calculation goes with the parse result, and an update then
// cannot make the values any more; it says so rather than leaving the result without values and not failed.
TEST(ParsedRuleUpdate, AResultWhoseParseResultWentIsNotReportedAsMade) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    KEL_ParseResult* parsed = KEL_TreeItem_CreateParseResult(model.Item("Target"), "A - 1.0", false);
    ASSERT_NE(parsed, nullptr) << model.TakeErrors();
    const KEL_TreeItem* result = KEL_ParseResult_CreateResultingTreeItem(parsed);
    ASSERT_NE(result, nullptr) << model.TakeErrors();
    KEL_TreeItem_IncInterestCount(result);
    KEL_ParseResult_Release(parsed);
    KEL_TreeItem_Update(result);
    EXPECT_TRUE(KEL_TreeItem_IsFailed(result));
    EXPECT_THAT(std::string(KEL_TreeItem_GetFailReason(result)),
                HasSubstr("The calculation that made this result is gone, so its values cannot be made"));
    model.TakeErrors();
    KEL_TreeItem_DecInterestCount(result);
}

} // namespace
