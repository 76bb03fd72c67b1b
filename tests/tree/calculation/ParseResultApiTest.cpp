/*
 * Drives the C interface to parse results, from creation through syntax check, result item and
 * calculation to release. The fixture supplies a root item and an operator group whose one
 * operator counts its calculations, so a test can tell making a result item from computing its
 * data. Refused calls show in their return value and in the text of the last error. What
 * KEL_TreeItem_CreateParseResult makes is the caller's to release, while
 * KEL_TreeItem_GetParseResult only lends what the item keeps.
 */
#include "CalcTestSupport.h"

#include "core/api/Errors.h"
#include "core/api/Objects.h"
#include "tree/api/ParseResult.h"

namespace kel::test {

namespace {

class ParseResultApiTest : public CalcTest {
protected:
    void SetUp() override {
        CalcTest::SetUp();
        // The translator does nothing; the tests read error texts back through
        // KEL_GetLastErrorMsg.
        KEL_SetGlobalCppExceptionTranslator([](const char*) {});
    }
    void TearDown() override {
        // The translator is global and would otherwise stay installed for tests of other fixtures.
        KEL_SetGlobalCppExceptionTranslator(nullptr);
        CalcTest::TearDown();
    }

    // The group stands before its operator: members are constructed in this order and destroyed in
    // reverse, so the operator joins a living group and is gone before the group is.
    CommonOperGroup m_Concat{"ctlApiConcat"};
    ConcatOperator m_Concat1{m_Concat, {CalcTestClasses::Any()}};
};

} // namespace

TEST_F(ParseResultApiTest, RefusesAMissingOrEmptyText) {
    EXPECT_EQ(KEL_TreeItem_CreateParseResult(m_Root.get(), nullptr, false), nullptr);
    EXPECT_NE(std::string(KEL_GetLastErrorMsg()).find("expr"), std::string::npos) << KEL_GetLastErrorMsg();
    // An empty text is refused like a null pointer, but the message then names what the pointer
    // leads to, *expr.
    EXPECT_EQ(KEL_TreeItem_CreateParseResult(m_Root.get(), "", false), nullptr);
    EXPECT_NE(std::string(KEL_GetLastErrorMsg()).find("*expr"), std::string::npos) << KEL_GetLastErrorMsg();
    EXPECT_TRUE(KEL_ParseResult_HasFailed(nullptr));
    EXPECT_FALSE(KEL_ParseResult_CheckSyntax(nullptr));
    EXPECT_NE(std::string(KEL_GetLastErrorMsg()).find("self"), std::string::npos) << KEL_GetLastErrorMsg();
}

TEST_F(ParseResultApiTest, MakesAndCalculatesTheResultOfAnExpression) {
    KEL_ParseResult* parsed = KEL_TreeItem_CreateParseResult(m_Root.get(), "(ctlApiConcat 1)", false);
    ASSERT_NE(parsed, nullptr);
    EXPECT_FALSE(KEL_ParseResult_HasFailed(parsed));
    EXPECT_TRUE(KEL_ParseResult_CheckSyntax(parsed));
    EXPECT_STREQ(KEL_ParseResult_GetAsSLispExpr(parsed, true), AsFLispSharedStr(ReadExpr("(ctlApiConcat 1)")).c_str());
    // Compared by address: equal expressions must be one shared object, not just print alike.
    EXPECT_EQ(KEL_ParseResult_GetAsLispObj(parsed, false), ReadExpr("(ctlApiConcat 1)").get());
    const KEL_TreeItem* made = KEL_ParseResult_CreateResultingTreeItem(parsed);
    ASSERT_NE(made, nullptr);
    // Making the result item does not calculate yet. The count stays 0 until
    // CalculateResultingData, which returns the same item and brings it to 1.
    EXPECT_EQ(m_Concat1.calcs, 0);
    EXPECT_TRUE(KEL_ParseResult_CheckResultingTreeItem(parsed, nullptr));
    EXPECT_EQ(KEL_ParseResult_CalculateResultingData(parsed), made);
    EXPECT_EQ(m_Concat1.calcs, 1);
    KEL_ParseResult_Release(parsed);
}

TEST_F(ParseResultApiTest, ReportsAnExpressionThatDoesNotParse) {
    // A blank is not an empty text, so a parse result is made. It carries the failure itself and
    // still has to be released.
    KEL_ParseResult* parsed = KEL_TreeItem_CreateParseResult(m_Root.get(), " ", false); // no expression at all
    ASSERT_NE(parsed, nullptr);
    EXPECT_TRUE(KEL_ParseResult_HasFailed(parsed));
    EXPECT_FALSE(KEL_ParseResult_CheckSyntax(parsed));
    EXPECT_STRNE(KEL_ParseResult_GetFailReason(parsed), "");
    EXPECT_EQ(KEL_ParseResult_CreateResultingTreeItem(parsed), nullptr);
    KEL_ParseResult_Release(parsed);
}

TEST_F(ParseResultApiTest, TheItemsOwnCalculatorStaysTheItems) {
    RuleItem* item = MakeRuleItem("ctlApiRule", "(ctlApiConcat 2)");
    item->SetObjClass(CalcTestClasses::Value());
    KEL_ParseResult* own = KEL_TreeItem_GetParseResult(item);
    ASSERT_NE(own, nullptr);
    // The item hands out its own calculator and no copy, so nothing is released here.
    EXPECT_EQ(own, item->GetCalculator());
    EXPECT_EQ(KEL_TreeItem_GetParseResult(m_Root.get()), nullptr);
}

TEST_F(ParseResultApiTest, OnlyTheCallersOwnParseResultCanBeReleased) {
    RuleItem* item = MakeRuleItem("ctlApiLent", "(ctlApiConcat 3)");
    item->SetObjClass(CalcTestClasses::Value());
    KEL_ParseResult* own = KEL_TreeItem_GetParseResult(item);
    ASSERT_NE(own, nullptr);
    KEL_ParseResult* parsed = KEL_TreeItem_CreateParseResult(m_Root.get(), "(ctlApiConcat 4)", false);
    ASSERT_NE(parsed, nullptr);
    // Stays alive through the refusals below, to show at the end that they left it usable.
    KEL_ParseResult* again = KEL_TreeItem_CreateParseResult(m_Root.get(), "(ctlApiConcat 5)", false);
    ASSERT_NE(again, nullptr);
    // The last error text stays from call to call, so a release without error shows as an
    // unchanged text.
    const std::string before = KEL_GetLastErrorMsg();
    KEL_ParseResult_Release(parsed);
    EXPECT_EQ(KEL_GetLastErrorMsg(), before) << "the caller's own is released without error";
    // The item's rule is lent, and a parse result given back once is no longer the caller's.
    for (KEL_ParseResult* refused : {own, own, parsed}) {
        KEL_ParseResult_Release(refused);
        EXPECT_NE(std::string(KEL_GetLastErrorMsg()).find("not the caller's"), std::string::npos)
            << KEL_GetLastErrorMsg();
    }
    // The refusals took nothing from the item: it has the same calculator, which still checks and
    // prints its rule.
    EXPECT_EQ(item->GetCalculator(), own);
    EXPECT_FALSE(KEL_ParseResult_HasFailed(own));
    EXPECT_TRUE(KEL_ParseResult_CheckSyntax(own));
    EXPECT_STREQ(KEL_ParseResult_GetAsSLispExpr(own, false), AsFLispSharedStr(ReadExpr("(ctlApiConcat 3)")).c_str());
    EXPECT_TRUE(KEL_ParseResult_CheckSyntax(again));
    KEL_ParseResult_Release(again);
}

} // namespace kel::test

namespace kel::test {

TEST_F(ParseResultApiTest, PropertyValuesEvaluateTheirEqualsTexts) {
    KEL_PropDef* descr = KEL_Class_FindPropDef(TreeItem::GetStaticClass(), "Descr");
    ASSERT_NE(descr, nullptr);
    TreeItem* item = m_Root->CreateItem(TokenID("ctlDescribed"));
    // A text that begins with an equals sign is evaluated, so the quoted string after it comes
    // back without sign and quotes.
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {{"as it stands", "as it stands"}, {"=\"worked out\"", "worked out"}};
    for (const Case& c : cases) {
        KEL_PropDef_SetValueAsCharArray(descr, item, c.text);
        const KEL_IString* value = KEL_TreeItem_PropertyValue(item, descr);
        ASSERT_NE(value, nullptr) << KEL_GetLastErrorMsg();
        EXPECT_STREQ(KEL_IString_AsCharPtr(value), c.value);
        // Released only after the comparison that reads its characters.
        KEL_IString_Release(value);
    }
    EXPECT_EQ(KEL_TreeItem_PropertyValue(item, nullptr), nullptr);
}

} // namespace kel::test
