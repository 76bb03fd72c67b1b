/*
 * Drives calculators through the session and rule factory of CalcTest. Rules written as S-Lisp
 * texts are set on items below m_Root, and the tests then look at the item a rule refers to, the
 * failure it leaves behind and how often an operator was called. Calls in a rule find their
 * operators by group name, through the groups the fixture owns. Most failures are checked twice:
 * by the state left on the item or calculator, and by a fragment of the message. Controllers are
 * shared by expression, so a test that wants an unused one writes another constant in its rule.
 */
#include "CalcTestSupport.h"

#include "core/api/Objects.h"

namespace kel::test {

namespace {

using V = CalcTestClasses;

class CalculatorTest : public CalcTest {
protected:
    // Groups stand before the operators that take them by reference, so a group exists before its
    // operator and outlives it. GoogleTest constructs these members before SetUp and destroys them
    // after TearDown, so they are there for the whole life of the session.
    CommonOperGroup m_Concat{"ctlCalcConcat"};
    // The result class is V::Text(), a subclass of V::Value(): an item declared as V::Value()
    // accepts such a result, one declared with a tree item class does not.
    ConcatOperator m_Concat1{m_Concat, {V::Any()}, V::Text()};
    CommonOperGroup m_Compound{"ctlCalcCompound", oper_policy::compound_result};
    ConcatOperator m_CompoundOper{m_Compound, {V::Any()}};
};

} // namespace

TEST_F(CalculatorTest, ARuleThatNamesAnItemRefersToIt) {
    TreeItem* source = m_Root->CreateItem(TokenID("ctlSource"));
    RuleItem* item = MakeRuleItem("ctlReferring", "ctlSource");
    EXPECT_TRUE(item->HasCalculator());
    // A bare name in a rule gives the named item itself and no copy, so all three ways of
    // following the rule must end at the same pointer.
    EXPECT_EQ(item->GetReferredItem(), source);
    EXPECT_EQ(item->GetUltimateItem(), source);
    EXPECT_EQ(item->GetSourceItem(), source);
    item->UpdateMetaInfo();
    EXPECT_FALSE(item->WasFailed()) << item->GetFailReason().c_str();
    EXPECT_TRUE(AbstrCalculator::CanSubstituteByCalcSpec(item));
    // An item whose rule can stand for it gives the rule's expression; the plain item below has no
    // rule and gives its own full name as a symbol.
    EXPECT_EQ(item->GetAsLispRef(0), ReadExpr("ctlSource"));

    TreeItem* plain = m_Root->CreateItem(TokenID("ctlPlain"));
    EXPECT_FALSE(plain->HasCalculator());
    EXPECT_EQ(plain->GetUltimateItem(), plain);
    EXPECT_EQ(plain->GetAsLispRef(0), LispRef(plain->GetFullName(), 0));
}

TEST_F(CalculatorTest, ACalculatedResultIsACacheItemThatTheSourceChainSkips) {
    RuleItem* item = MakeRuleItem("ctlCalculated", "(ctlCalcConcat 5)");
    // The operator's result has class V::Text(), which derives from this declared class, so the
    // result fits the item.
    item->SetObjClass(V::Value());
    const TreeItem* result = item->GetReferredItem();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->IsCacheItem());
    // The rule leads to a cache item and not to an item of the configuration. The source chain
    // therefore has no next item, and the walk to the ultimate source stops at the item itself.
    EXPECT_EQ(item->GetSourceItem(), nullptr);
    EXPECT_EQ(item->GetUltimateSourceItem(), item);
    item->UpdateMetaInfo();
    EXPECT_FALSE(item->WasFailed()) << item->GetFailReason().c_str();
    // Updating the meta information ties the nameless cache result to the item that asked for it,
    // and from then on it answers with that item's full name.
    EXPECT_TRUE(result->GetTSF(TSF_CacheSourceNamed));
    EXPECT_EQ(result->GetFullName(), item->GetFullName());
}

TEST_F(CalculatorTest, AResultThatOutlivesItsItemKeepsTheItemsName) {
    SharedPtr<const TreeItem> result;
    std::string name;
    {
        SharedPtr<RuleItem> item = MakeRuleItem("ctlOutlived", "(ctlCalcConcat 7)");
        item->SetObjClass(V::Value());
        item->UpdateMetaInfo();
        ASSERT_FALSE(item->WasFailed()) << item->GetFailReason().c_str();
        // This reference keeps the result alive past the block, while the item's last reference
        // ends with the block.
        result = item->GetReferredItem();
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->GetTSF(TSF_CacheSourceNamed));
        name = item->GetFullName().GetStr();
        // Gives up the hold that kept the item alive in the tree. The local pointer is then the
        // single reference left, which the next line makes sure of; with a second one the item
        // would survive the block and the test would prove nothing.
        item->EnableAutoDelete();
        ASSERT_EQ(item->GetRefCount(), 1u); // the item goes at the end of this block
    }
    // The result was not asked for its name while its item lived.
    EXPECT_EQ(std::string(result->GetFullName().GetStr()), name);
}

TEST_F(CalculatorTest, AResultOfAnotherTypeFailsTheItem) {
    RuleItem* item = MakeRuleItem("ctlWrongType", "(ctlCalcConcat 5)");
    // RuleItem's class derives from TreeItem's and the operator's V::Text() from V::Value(), so
    // the result cannot be cast to the declared class.
    item->SetObjClass(RuleItem::GetStaticClass());
    EXPECT_EQ(item->GetReferredItem(), nullptr);
    ASSERT_TRUE(item->WasFailedAt(PS_PrimaryData));
    EXPECT_NE(std::string(item->GetFailReason().c_str()).find("ItemType is incompatible"), std::string::npos)
        << item->GetFailReason().c_str();

    // The constant 6 gives this item an expression and controller of its own, apart from the
    // failed case above. Here the mismatch is met through UpdateMetaInfo, which words it
    // differently from GetReferredItem.
    RuleItem* checked = MakeRuleItem("ctlWrongTypeChecked", "(ctlCalcConcat 6)");
    checked->SetObjClass(RuleItem::GetStaticClass());
    checked->UpdateMetaInfo();
    ASSERT_TRUE(checked->WasFailed());
    EXPECT_NE(std::string(checked->GetFailReason().c_str()).find("not castable to the type"), std::string::npos)
        << checked->GetFailReason().c_str();
}

TEST_F(CalculatorTest, RecursiveRulesEndWithAnError) {
    RuleItem* self = MakeRuleItem("ctlSelf", "recurse");
    // The factory answers the text "recurse" by asking the holder for its calculator while the
    // first request is still running. That inner request raises, and the error reaches this caller
    // as well as being kept on the item.
    std::string reason = ErrorOf([&] { self->GetCalculator(); });
    EXPECT_NE(reason.find("Invalid recursion in GetCalculator detected"), std::string::npos) << reason;
    EXPECT_TRUE(self->WasFailedAt(PS_MetaInfo));

    // Two rules naming each other: the second link to be worked out would close the circle, and fails.
    RuleItem* a = MakeRuleItem("ctlCycleA", "ctlCycleB");
    RuleItem* b = MakeRuleItem("ctlCycleB", "ctlCycleA");
    const TreeItem* ultimate = nullptr;
    // The walk goes from a to b and tries b's rule, which leads back to a. That failure is kept on
    // b, so the walk ends there with b as its answer and raises nothing.
    EXPECT_NO_THROW(ultimate = a->GetUltimateItem());
    EXPECT_EQ(ultimate, b);
    ASSERT_TRUE(b->WasFailed());
    EXPECT_NE(std::string(b->GetFailReason().c_str()).find("Invalid recursion in UpdateMetaInfo"), std::string::npos)
        << b->GetFailReason().c_str();
    // The failed link is not kept, so a later walk from a also ends at b instead of going round.
    EXPECT_EQ(b->GetCurrRefItem(), nullptr);
}

TEST_F(CalculatorTest, ItemsInATemplateHaveNoRule) {
    TreeItem* templ = m_Root->CreateItem(TokenID("ctlTemplate"));
    templ->SetIsTemplate();
    auto inside = static_cast<RuleItem*>(templ->CreateItem(TokenID("ctlInside"), RuleItem::GetStaticClass()));
    // No item ctlSource exists in this test. The rule needs only to be there, because an item
    // below a template reports no calculator whatever its text says.
    inside->SetRule("ctlSource");
    EXPECT_FALSE(inside->HasCalculator());
    EXPECT_FALSE(inside->HasIntegrityChecker());
}

TEST_F(CalculatorTest, ACompoundRuleFillsItsHolderButNotAnotherContext) {
    RuleItem* holder = MakeRuleItem("ctlFilled", "(ctlCalcCompound 1)");
    SharedPtr<AbstrCalculator> own = AbstrCalculator::ConstructCalcFromStr(holder, holder->GetCalcRuleText());
    // The calculator of the holder's own rule may use the holder as the context of the compound
    // call, so the result is the holder itself and the operator runs once.
    EXPECT_EQ(own->CreateResultingTreeItem(false, true), holder);
    EXPECT_EQ(m_CompoundOper.creates, 1);

    // With the role Other the expression is not the holder's own rule. The compound call then has
    // no context to fill, so it gives null and the failure lands on this calculator.
    SharedPtr<AbstrCalculator> other =
        AbstrCalculator::ConstructFromStr(holder, SharedStr("(ctlCalcCompound 2)"), CalcRole::Other);
    EXPECT_EQ(other->CreateResultingTreeItem(false, true), nullptr);
    EXPECT_TRUE(other->WasFailed());
    // A compound call fills its holder and has no separate result, so its expression cannot take
    // the place of the item.
    EXPECT_FALSE(AbstrCalculator::CanSubstituteByCalcSpec(holder));
    // That failure stays with the calculator that asked: an item whose own rule is the same call is still filled.
    RuleItem* second = MakeRuleItem("ctlFilledToo", "(ctlCalcCompound 2)");
    SharedPtr<AbstrCalculator> secondOwn = AbstrCalculator::ConstructCalcFromStr(second, second->GetCalcRuleText());
    EXPECT_EQ(secondOwn->CreateResultingTreeItem(false, true), second);
    EXPECT_FALSE(secondOwn->WasFailed()) << secondOwn->GetFailReason().c_str();
}

TEST_F(CalculatorTest, WhetherARuleStandsForItsItemIsTheSameBeforeAndAfterItsControllerIsMade) {
    m_Root->CreateItem(TokenID("ctlNamed"));
    const struct {
        const char* name;
        const char* rule;
        bool substitutes;
    } cases[] = {
        {"ctlByName", "ctlNamed", true},
        {"ctlByCall", "(ctlCalcConcat 3)", true},
        {"ctlByNumber", "4", true},
        {"ctlByCompound", "(ctlCalcCompound 5)", false},
    };
    for (const auto& c : cases) {
        RuleItem* item = MakeRuleItem(c.name, c.rule);
        // Asking the item for its calculator lets the same object be followed through both states,
        // with and without a controller.
        const AbstrCalculator* calc = item->GetCalculator();
        ASSERT_NE(calc, nullptr) << c.name;
        calc->MakeDataController();
        ASSERT_NE(calc->GetCurrDataController(), nullptr) << c.name;
        EXPECT_EQ(AbstrCalculator::CanSubstituteByCalcSpec(item), c.substitutes) << c.name;
        // An invalidated calculator has let go of its controller: the head of its expression answers.
        calc->DetermineState();
        calc->Invalidate();
        ASSERT_EQ(calc->GetCurrDataController(), nullptr) << c.name;
        EXPECT_EQ(AbstrCalculator::CanSubstituteByCalcSpec(item), c.substitutes) << c.name;
    }
}

TEST_F(CalculatorTest, InvalidationLooksTheControllerUpAgain) {
    m_Root->CreateItem(TokenID("ctlAgain"));
    SharedPtr<AbstrCalculator> calc =
        AbstrCalculator::ConstructFromStr(m_Root.get(), SharedStr("ctlAgain"), CalcRole::Other);
    DataController* first = calc->GetDataController();
    EXPECT_EQ(m_Session->FindDC(ReadExpr("ctlAgain")), first);
    calc->DetermineState();
    calc->Invalidate();
    // Finding nothing shows that the session's table does not keep a controller alive. The pointer
    // first is dangling from here on, so the next check asks only for a controller and does not
    // compare addresses.
    EXPECT_EQ(m_Session->FindDC(ReadExpr("ctlAgain")), nullptr); // the calculator held the only reference
    EXPECT_NE(calc->GetDataController(), nullptr);

    SharedPtr<DataController> fixed = DataController::GetDataController(ReadExpr("ctlAgain"));
    SharedPtr<AbstrCalculator> dcPtr =
        AbstrCalculator::CreateCalculatorForDataController(m_Root.get(), CalcRole::Other, fixed.get());
    dcPtr->DetermineState();
    dcPtr->Invalidate();
    // A calculator made for a given controller has that controller as its source, so it must give
    // the same one after an invalidation, and the expression with it.
    EXPECT_EQ(dcPtr->GetDataController(), fixed.get());
    EXPECT_EQ(dcPtr->GetLispExpr(), ReadExpr("ctlAgain"));
}

TEST_F(CalculatorTest, EqualsTextsAreEvaluatedAsOftenAsTheyBeginWithEquals) {
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {"plain text", "plain text"}, {"", ""}, {"=\"abc\"", "abc"}, {"=\"=\\\"deep\\\"\"", "deep"}, {"=\"=\"", ""},
    };
    // Traced for the fourth case: the text after the first equals sign is a string literal whose
    // value is ="deep", which begins with an equals sign again and gives deep. The last case
    // evaluates to a lone =, whose remaining expression is empty and gives an empty text.
    for (const Case& c : cases) {
        SharedStr value = AbstrCalculator::EvaluatePossibleStringExpr(m_Root.get(), SharedStr(c.text));
        EXPECT_STREQ(value.c_str(), c.value) << c.text;
    }
    // The expression 4 gives a Float64 parameter and not a text, and here the error is raised to
    // the caller.
    std::string error = ErrorOf([&] { AbstrCalculator::EvaluatePossibleStringExpr(m_Root.get(), SharedStr("=4")); });
    EXPECT_NE(error.find("which is not castable to the type DataItem[String] of the result item"), std::string::npos)
        << error;
}

} // namespace kel::test

namespace kel::test {

TEST_F(CalculatorTest, ARuleNamingNoItemFailsItsItemAndNotTheCaller) {
    RuleItem* item = MakeRuleItem("ctlNamesNothing", "ctlNowhere");
    EXPECT_NO_THROW(item->UpdateMetaInfo());
    ASSERT_TRUE(item->WasFailed());
    EXPECT_NE(std::string(item->GetFailReason().c_str()).find("Cannot find Item ctlNowhere"), std::string::npos)
        << item->GetFailReason().c_str();
    // The failure is already kept on the item, so determining its state afterwards must not raise
    // it again.
    EXPECT_NO_THROW(item->DetermineState());
}

} // namespace kel::test

namespace kel::test {

TEST_F(CalculatorTest, ANewRuleFillsItsContainerAgain) {
    TreeItem* holder = m_Root->CreateItem(TokenID("ctlRefilled"));
    holder->SetExpr(SharedStr("(ctlCalcCompound 1)"));
    ASSERT_NE(holder->GetCalculator(), nullptr);
    // The first request runs the compound operator and fills the holder; the counts below show
    // which later requests run it again.
    EXPECT_EQ(holder->GetCalculator()->CreateResultingTreeItem(false, true), holder);
    EXPECT_EQ(m_CompoundOper.creates, 1);

    holder->SetExpr(SharedStr("(ctlCalcCompound 1)")); // the same text changes nothing
    EXPECT_EQ(holder->GetCalculator()->CreateResultingTreeItem(false, true), holder);
    EXPECT_EQ(m_CompoundOper.creates, 1);

    // Another text is another expression, so the filling made for the old rule no longer counts
    // and the operator runs a second time on the same holder.
    holder->SetExpr(SharedStr("(ctlCalcCompound 2)"));
    EXPECT_EQ(holder->GetCalculator()->CreateResultingTreeItem(false, true), holder);
    EXPECT_EQ(m_CompoundOper.creates, 2);
}

TEST_F(CalculatorTest, AFailingIntegrityCheckFailsTheItemAtValidation) {
    RuleItem* item = MakeRuleItem("ctlChecked", nullptr);
    EXPECT_FALSE(item->HasIntegrityChecker());
    // The check is set through the property interface, by name, as RuleItem has a setter for its
    // rule but none for its integrity check.
    KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(TreeItem::GetStaticClass(), "IntegrityCheck"), item,
                                    "ctlNoSuchCheck");
    EXPECT_TRUE(item->HasIntegrityChecker());
    const AbstrCalculator* checker = item->GetIntegrityChecker();
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->GetRole(), CalcRole::IntegrityCheck);
    // A second request must give the same object: the item keeps its checker even though the check
    // has failed.
    EXPECT_EQ(item->GetIntegrityChecker(), checker);
    ASSERT_TRUE(item->WasFailed());
    // The state is compared exactly. A broken check counts against the item at validation, whereas
    // a name that a reference cannot find fails that controller at PS_MetaInfo.
    EXPECT_EQ(item->GetFailState(), PS_Validation);
    EXPECT_NE(std::string(item->GetFailReason().c_str()).find("Cannot find Item ctlNoSuchCheck"), std::string::npos)
        << item->GetFailReason().c_str();
}

TEST_F(CalculatorTest, ALongChainOfReferencesEndsAtItsSource) {
    // Each link names the one before it; the walk to the end holds no set of the links it passed.
    TreeItem* source = m_Root->CreateItem(TokenID("ctlChain0"));
    constexpr int c_Links = 3000;
    RuleItem* last = nullptr;
    // ctlChain1 names the plain ctlChain0, ctlChain2 names ctlChain1, and so on up to
    // ctlChain3000. Setting a rule works nothing out, so the request below starts at the far end
    // with all links still open.
    for (int i = 1; i <= c_Links; ++i)
        last = MakeRuleItem(("ctlChain" + std::to_string(i)).c_str(), ("ctlChain" + std::to_string(i - 1)).c_str());
    EXPECT_EQ(last->GetUltimateItem(), source);
    EXPECT_FALSE(last->WasFailed()) << last->GetFailReason().c_str();
}

} // namespace kel::test
