// Rules of a loaded configuration evaluated end to end: the script's rule texts become calculators through the
// installed factory, their names resolve in the tree, and the element operators compute the values.
#include "core/actors/InterestPtr.h"
#include "core/api/Errors.h"
#include "core/errors/KelException.h"
#include "core/platform/Environment.h"
#include "syntax/DataBlockTask.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/api/Tree.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/items/properties/TreeItemProps.h"

#include "operators/LoadedConfigTest.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kel {

namespace {

// Turns a path into a short text that a test can compare. Param looks the path up below m_Root,
// and Value calculates the item found and prints its first element or the reason it failed. Both
// start at m_Root, so a test calls Load first. Paths leave out the script's outermost container,
// which is m_Root itself: "feEvalSum" is found, not "feEvalConst/feEvalSum".
class RuleEvaluationTest : public test::LoadedConfigTest {
protected:
    const AbstrDataItem* Param(const char* path) {
        const TreeItem* item = m_Root->FindItem(TokenID(path));
        // ASSERT_TRUE returns without a value, so it cannot stand in a function that gives one
        // back. A missing item is therefore recorded as a failure with its path, and the null goes
        // on to the caller, which has to allow for it.
        EXPECT_TRUE(item && item->IsDataItem()) << path;
        return static_cast<const AbstrDataItem*>(item);
    }
    /// The calculated value of the parameter; the failure's text when it fails.
    std::string Value(const char* path) {
        // Param has already recorded the missing item. The text returned for it equals no expected
        // number, and the null pointer is not used further.
        const AbstrDataItem* item = Param(path);
        if (!item)
            return "<no item>";
        // Interest in an item with a rule makes its calculator, which raises the item's failure when it cannot.
        try {
            // Declared before the read lock, so it is destroyed after it: the item is still of
            // interest for as long as its data is being read.
            InterestPtr<const TreeItem> interest(item);
            // A failure can show in two ways without an exception: preparing gives false, or the
            // item carries a failure afterwards. Both give the same "failed: " text as the catch
            // below, so a test need not know which way its rule fails.
            if (!item->PrepareDataUsage(DRL_CertainUpdate) || item->WasFailed())
                return "failed: " + std::string(item->GetFailReason().c_str());
            DataReadLock lock(item, true);
            char buffer[64];
            // Element 0 is the single value of a parameter; of an attribute it would be the first
            // row. With %g there are at most six significant digits and no trailing zeros, so 14.0
            // gives "14" and 2e300 gives "2e+300". Expected texts must be written in that form.
            std::snprintf(buffer, sizeof buffer, "%g", item->GetRefObj()->GetValueAsFloat64(0));
            return buffer;
        } catch (const KelException& error) {
            return "failed: " + std::string(error.GetAsText().c_str());
        }
    }
};

bool Contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

} // namespace

TEST_F(RuleEvaluationTest, ARuleOfConstantsIsCalculated) {
    Load("container feEvalConst {\n"
         "  parameter<Float64> feEvalSum: Expr = \"2.0 + 3.0 * 4.0\";\n"
         "}\n");
    // The product goes before the sum: 3 * 4 = 12, and 2 + 12 = 14. Working from left to right
    // would give 20.
    EXPECT_EQ(Value("feEvalSum"), "14");
}

// A literal that no double holds fails its item with a message that names the number, where it named what followed
// its leading digits; a large one that a double holds is calculated.
TEST_F(RuleEvaluationTest, ALiteralThatNoDoubleHoldsFailsItsItemAsOutOfRange) {
    // The largest finite double is about 1.8e308. 1e400 lies beyond it, while 1e300 and its double
    // 2e300 lie below it.
    Load("container feEvalHuge {\n"
         "  parameter<Float64> feEvalHuge: Expr = \"2.0 * 1e400\";\n"
         "  parameter<Float64> feEvalLarge: Expr = \"1e300 * 2.0\";\n"
         "}\n");
    const std::string huge = Value("feEvalHuge");
    // The position is row 1, column 7: the six characters "2.0 * " stand before the literal, and
    // the caret has six spaces before it for the same reason. Changing the rule's text moves both.
    EXPECT_TRUE(Contains(huge, "CalcRuleParser Error: the number 1e400 is out of range for Float64\n"
                               "CalculationRule(1, 7) at\n2.0 * 1e400\n      ^"))
        << huge;
    EXPECT_EQ(Value("feEvalLarge"), "2e+300");
}

// A call that no operator of its group takes fails with the group's error, which lists the arguments and names a
// type mismatch as the possible cause, also where only their number is wrong.
TEST_F(RuleEvaluationTest, ACallThatNoOperatorTakesListsItsArguments) {
    // The three rules differ in one respect each: the first has one argument too many but equal
    // types, the second has the right number but mixed types, and the third is a valid call whose
    // name is in capitals.
    Load("container feEvalNoOper {\n"
         "  parameter<UInt32> feEvalThree: Expr = \"add(UInt32(1), UInt32(2), UInt32(4))\";\n"
         "  parameter<UInt32> feEvalMixed: Expr = \"ADD(UInt32(1), 2.0)\";\n"
         "  parameter<UInt32> feEvalCaps: Expr = \"ADD(UInt32(1), UInt32(2))\";\n"
         "}\n");
    const std::string three = Value("feEvalThree");
    EXPECT_TRUE(Contains(three, "add Error: Cannot find operator for these arguments:\n"
                                "arg1 of type DataItem[UInt32]\n"
                                "arg2 of type DataItem[UInt32]\n"
                                "arg3 of type DataItem[UInt32]\n"
                                "Possible cause: argument type mismatch. Check the types of the used arguments.\n"))
        << three;
    // The literal 2.0 is a Float64 beside a UInt32. The rule says ADD, while the message gives the
    // group's own name, add.
    const std::string mixed = Value("feEvalMixed");
    EXPECT_TRUE(Contains(mixed, "add Error: Cannot find operator for these arguments:\n"
                                "arg1 of type DataItem[UInt32]\n"
                                "arg2 of type DataItem[Float64]\n"
                                "Possible cause: argument type mismatch. Check the types of the used arguments.\n"))
        << mixed;
    // The capitals alone do no harm: 1 + 2 = 3, so the failure of feEvalMixed comes from its
    // argument types.
    EXPECT_EQ(Value("feEvalCaps"), "3");
}

TEST_F(RuleEvaluationTest, NamesResolveToTheNearestItemAndThisToTheRulesOwnItem) {
    // Two items are called feEvalBase, 1.5 in the outer container and 10 in the inner one, so each
    // result tells which of them a rule has read.
    Load("container feEvalNames {\n"
         "  parameter<Float64> feEvalBase: Expr = \"1.5\";\n"
         "  parameter<Float64> feEvalOuter: Expr = \"feEvalBase * 2.0\";\n"
         "  container feEvalInner {\n"
         "    parameter<Float64> feEvalBase: Expr = \"10.0\";\n"
         "    parameter<Float64> feEvalNear: Expr = \"feEvalBase * 2.0\";\n"
         "    parameter<Float64> feEvalUp: Expr = \"../feEvalBase + feEvalBase\";\n"
         "  }\n"
         "  parameter<Float64> feEvalSelf: Expr = \"this + 1.0\";\n"
         "  parameter<Float64> feEvalMissing: Expr = \"NoSuchItem + feEvalBase\";\n"
         "  parameter<Float64> feEvalEval: Expr = \"eval(feEvalBase)\";\n"
         "}\n");
    EXPECT_EQ(Value("feEvalOuter"), "3");
    // The inner feEvalBase hides the outer one: 10 * 2 = 20, where the outer one would give 3.
    EXPECT_EQ(Value("feEvalInner/feEvalNear"), "20");
    // The dots climb one container before the name is looked up, so the two operands are different
    // items: 1.5 + 10 = 11.5.
    EXPECT_EQ(Value("feEvalInner/feEvalUp"), "11.5");
    EXPECT_TRUE(Contains(Value("feEvalSelf"), "Calulation rule would create a circular dependency"))
        << Value("feEvalSelf");
    EXPECT_TRUE(Contains(Value("feEvalMissing"), "Unknown identifier 'NoSuchItem'")) << Value("feEvalMissing");
    // The argument feEvalBase exists, so the unknown name can only be the function's: eval is no
    // operator that a rule may call.
    EXPECT_TRUE(Contains(Value("feEvalEval"), "Unknown identifier 'eval'")) << Value("feEvalEval");
}

TEST_F(RuleEvaluationTest, ANameBelowAFailedItemGivesThatItemsFailure) {
    // The container's rule fails, so it has no sub-items: the name below it shows why, not only that it is unknown.
    Load("container feEvalBelow {\n"
         "  parameter<Float64> feEvalBase: Expr = \"1.5\";\n"
         "  container feEvalBroken: Expr = \"feEvalNothing\";\n"
         "  container feEvalSound;\n"
         "  parameter<Float64> feEvalSub: Expr = \"feEvalBroken/x + feEvalBase\";\n"
         "  parameter<Float64> feEvalPlain: Expr = \"feEvalSound/x + feEvalBase\";\n"
         "}\n");
    const std::string sub = Value("feEvalSub");
    // The two pieces are checked apart: the first names the path that was not found and the item
    // that failed on the way, the second is that item's own reason.
    EXPECT_TRUE(Contains(sub, "Unknown identifier 'feEvalBroken/x': /feEvalBroken failed")) << sub;
    EXPECT_TRUE(Contains(sub, "Unknown identifier 'feEvalNothing'")) << sub;
    // The counterpart: feEvalSound has no rule and has not failed, so the name below it is simply
    // unknown.
    const std::string plain = Value("feEvalPlain");
    EXPECT_TRUE(Contains(plain, "Unknown identifier 'feEvalSound/x'")) << plain;
    // Value itself puts "failed: " before the reason, so the bare word would be found in any
    // failure. With the line break the piece matches only where a line of the message ends in
    // "failed".
    EXPECT_FALSE(Contains(plain, "failed\n")) << plain;
}

TEST_F(RuleEvaluationTest, AnItemThatFailedThroughTheRuleOfAnotherRecoversWhenThatRuleIsMended) {
    // The dependent's expression holds the broken rule, so its controller fails; the mended rule gives the dependent
    // a new expression, and the old controller's failure must not stick to it.
    Load("container feEvalMend {\n"
         "  parameter<Float64> feEvalA: Expr = \"2.0\";\n"
         "  parameter<Float64> feEvalB: Expr = \"feEvalA * feEvalNowhere\";\n"
         "  parameter<Float64> feEvalC: Expr = \"feEvalB + 1.0\";\n"
         "}\n");
    // Asking for feEvalC while feEvalB is still broken is what gives it a failure to recover from.
    // Without this step the test would calculate it for the first time after the mending.
    EXPECT_TRUE(Contains(Value("feEvalC"), "feEvalNowhere")) << Value("feEvalC");
    // Param gives a const item and SetExpr changes it, hence the cast.
    const_cast<AbstrDataItem*>(Param("feEvalB"))->SetExpr(SharedStr("feEvalA * 3.0"));
    // The dependent is asked before the mended item, so it has to recover without feEvalB being
    // calculated separately first: 2 * 3 + 1 = 7.
    EXPECT_EQ(Value("feEvalC"), "7");
    EXPECT_EQ(Value("feEvalB"), "6");
}

TEST_F(RuleEvaluationTest, AnExpressionInTheContextOfAnItemSeesThatItem) {
    Load("container feEvalCtx {\n"
         "  parameter<Float64> feEvalSeven: Expr = \"7.0\";\n"
         "}\n");
    const AbstrDataItem* seven = Param("feEvalSeven");
    ASSERT_TRUE(seven);
    // The first argument is the item in whose context the text is read, so "this" stands for
    // feEvalSeven. The text is not the item's own rule, which is why "this" makes no circle here
    // as it does in feEvalSelf.
    SharedPtr<AbstrCalculator> calc =
        AbstrCalculator::ConstructFromStr(seven, SharedStr("this * 3.0"), CalcRole::Other);
    ASSERT_TRUE(calc);
    // Checked before a result is asked for, so that a failure in making the calculator is told
    // apart from one in calculating.
    EXPECT_FALSE(calc->WasFailed()) << calc->GetFailReason().c_str();
    const TreeItem* result = calc->CreateResultingTreeItem(true, true);
    ASSERT_TRUE(result && result->IsDataItem()) << (calc->WasFailed() ? calc->GetFailReason().c_str() : "");
    const auto* data = static_cast<const AbstrDataItem*>(result);
    DataReadLock lock(data, true);
    // 7 * 3 = 21, read while the lock above is held.
    EXPECT_EQ(data->GetRefObj()->GetValueAsFloat64(0), 21.0);
}

TEST_F(RuleEvaluationTest, AnEqualsTextKeepsAnUndefinedValueApartFromAnEmptyOne) {
    Load("container feEvalUndef {\n"
         "  parameter<String> feEvalNull: [null];\n"
         "  parameter<String> feEvalEmpty: [''];\n"
         "}\n");
    // The leading '=' marks the text as an expression to evaluate. The value of feEvalNull is
    // undefined, and the SharedStr that comes back must say so.
    SharedStr undefined = AbstrCalculator::EvaluatePossibleStringExpr(m_Root, SharedStr("=feEvalNull"));
    EXPECT_FALSE(undefined.IsDefined());
    SharedStr empty = AbstrCalculator::EvaluatePossibleStringExpr(m_Root, SharedStr("=feEvalEmpty"));
    EXPECT_TRUE(empty.IsDefined());
    // c_str() alone would not do as a test for the other case, so IsDefined is what tells the two
    // results apart, and the text is compared for the defined one.
    EXPECT_STREQ(empty.c_str(), "");
}

TEST_F(RuleEvaluationTest, APageShowsTheValuesOfItsExpressionsWhileAnEqualsTextMustYieldAString) {
    Load("container feEvalPage {\n"
         "  parameter<UInt32> feEvalYear: [2030];\n"
         "  parameter<String> feEvalName: ['Tarkel'];\n"
         "  container feEvalBox;\n"
         "}\n");
    const std::filesystem::path page = std::filesystem::temp_directory_path() / "feEvalPage.html";
    // A case sets either shown or failure and leaves the other null; the loop below chooses its
    // checks by whether shown is set.
    struct Case {
        const char* page;
        const char* shown;   // else the page fails
        const char* failure; // with this in its reason
    };
    // In the second case the UInt32 is converted first, since no operator divides it by a Float64
    // literal as it stands: 2030 / 4 = 507.5. The fourth case evaluates an existing item with a
    // value, so what fails it is its type.
    const Case cases[] = {
        {"a<%1+1%>b", "a2b", nullptr},
        {"<%feEvalYear%>/<%Float64(feEvalYear) / 4.0%>", "2030/507.5", nullptr},
        {"<%'=feEvalName'%>!", "Tarkel!", nullptr}, // a text that begins with '=' is evaluated again
        {"<%'=feEvalYear'%>", nullptr, "which is not castable to the type DataItem[String]"}, // and must yield a string
        // Of several expressions, the reason says which one gave no value.
        {"<%feEvalYear%> <%feEvalBox%>", nullptr, "The expression feEvalBox does not yield a data item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        { std::ofstream(page) << c.page; }
        // Set to null first, so that it is still null when the call throws before assigning. The
        // page was written in a block of its own, which closes the stream and so flushes the text
        // before the page is read here.
        KEL_IString* shown = nullptr;
        std::string error = test::ErrorOf([&] { shown = KEL_ProcessAKEL(m_Root, page.c_str()); });
        // The call may also report a failure by returning null without throwing. The reason is
        // then taken from the last error message, so that the checks below have a text in both
        // cases.
        if (!shown && error.empty())
            error = KEL_GetLastErrorMsg();
        if (c.shown) {
            ASSERT_TRUE(shown) << error;
            EXPECT_STREQ(KEL_IString_AsCharPtr(shown), c.shown);
            // The returned string belongs to the caller and is released after its characters were
            // compared, not before.
            KEL_IString_Release(shown);
        } else {
            EXPECT_FALSE(shown);
            EXPECT_TRUE(Contains(error, c.failure)) << error;
        }
    }
    std::filesystem::remove(page);
}

TEST_F(RuleEvaluationTest, TheFactoryCopiesADataBlockForAnotherItem) {
    Load("container feEvalBlock {\n"
         "  unit<UInt32> feEvalRows: nrofrows = 2 {\n"
         "    attribute<Float64> feEvalGiven: [1.5, 2.5];\n"
         "    attribute<Float64> feEvalCopy;\n"
         "  }\n"
         "}\n");
    const AbstrCalculator* block = Param("feEvalRows/feEvalGiven")->GetCalculator();
    // This check is also what permits the cast to DataBlockTask further on.
    ASSERT_TRUE(block && block->IsDataBlockTask());
    // The values unit is the default unit of Float64, which stands in the block's call as Float64().
    InterestPtr<const AbstrCalculator> interest(block);
    const TreeItem* filled = block->CreateResultingTreeItem(true, true);
    ASSERT_TRUE(filled && filled->IsDataItem()) << (block->WasFailed() ? block->GetFailReason().c_str() : "");
    {
        // The inner scope ends the read lock before the block is copied. Element 1 is the second
        // value of the block, 2.5.
        const auto* data = static_cast<const AbstrDataItem*>(filled);
        DataReadLock lock(data, true);
        EXPECT_EQ(data->GetRefObj()->GetValueAsFloat64(1), 2.5);
    }
    auto* target = const_cast<AbstrDataItem*>(Param("feEvalRows/feEvalCopy"));
    // The copy is made for feEvalCopy, an item with the same domain that has neither a rule nor
    // data of its own.
    SharedPtr<AbstrCalculator> copy(
        AbstrCalculator::GetConstructor()->CopyDataBlockTask(target, static_cast<const DataBlockTask*>(block)));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsDataBlockTask());
    // The copy must belong to its new item while its text stays that of the original; a holder
    // left at feEvalGiven would tie the copy to the wrong item.
    EXPECT_EQ(copy->GetHolder(), target);
    EXPECT_EQ(copy->GetExprText(), block->GetExprText());
}

TEST_F(RuleEvaluationTest, AttributeRulesFollowTheirInputsThroughIntermediateRules) {
    Load("container feEvalAttr {\n"
         "  unit<UInt32> feEvalDom: nrofrows = 3;\n"
         "  attribute<Float64> feEvalA (feEvalDom);\n"
         "  attribute<Float64> feEvalMiddle (feEvalDom): Expr = \"feEvalA + 1.0\";\n"
         "  attribute<Float64> feEvalR (feEvalDom): Expr = \"feEvalMiddle * 2.0\";\n"
         "  parameter<Float64> feEvalMixed: Expr = \"1.0 + 1\";\n"
         "}\n");
    {
        // feEvalA has no rule, so its values have to be written before anything that depends on it
        // is asked for.
        auto* a = const_cast<AbstrDataItem*>(Param("feEvalA"));
        DataWriteLock lock(a, DwlType::NewPrimaryData);
        auto values = debug_valcast<Float64>(lock.operator->())->GetDataWrite();
        values[0] = 1.0;
        values[1] = 2.5;
        values[2] = -4.0;
        // Commit comes after the last value is written and before the scope ends the write lock,
        // so that the rules below can read complete data.
        lock.Commit();
    }
    const AbstrDataItem* r = Param("feEvalR");
    // Held to the end of the test, over both the preparing and the reading of the three values.
    InterestPtr<const TreeItem> interest(r);
    ASSERT_TRUE(r->PrepareDataUsage(DRL_CertainUpdate)) << r->GetFailReason().c_str();
    DataReadLock lock(r, true);
    std::vector<Float64> got;
    for (SizeT i = 0; i != 3; ++i)
        got.push_back(r->GetRefObj()->GetValueAsFloat64(i));
    // Each value goes through both rules, (a + 1) * 2: 1 gives 4, 2.5 gives 7 and -4 gives -6.
    // Only feEvalR is asked for, so feEvalMiddle is calculated on the way.
    EXPECT_EQ(got, (std::vector<Float64>{4.0, 7.0, -6.0}));
    // An integer literal is a UInt32: no operator adds it to a Float64.
    EXPECT_TRUE(Contains(Value("feEvalMixed"), "Cannot find operator for these arguments")) << Value("feEvalMixed");
}

TEST_F(RuleEvaluationTest, EachTemplateInstanceCalculatesWithItsOwnArgumentsAndTheOthersDefaults) {
    // Arguments fill the template's parameters in order: the first is feTplX, the second
    // feTplFactor. An instance called with one argument keeps the factor's default of 2.
    Load("container feTplCfg {\n"
         "  container feTplScale: IsTemplate = \"True\" {\n"
         "    parameter<Float64> feTplX;\n"
         "    parameter<Float64> feTplFactor: Expr = \"2.0\";\n"
         "    parameter<Float64> feTplOut: Expr = \"feTplX * feTplFactor + 1.0\";\n"
         "    container feTplInner {\n"
         "      parameter<Float64> feTplDeep: Expr = \"../feTplOut * 2.0\";\n"
         "    }\n"
         "  }\n"
         "  parameter<Float64> feTplBase: Expr = \"3.0\";\n"
         "  container feTplOne: Expr = \"feTplScale(feTplBase)\";\n"
         "  container feTplTwo: Expr = \"feTplScale(feTplBase + 1.0, 10.0)\";\n"
         "  container feTplMissing: Expr = \"feTplNoSuchTemplate(1.0)\";\n"
         "}\n");
    // A search by path fills the instances that it passes, as a client's does.
    const TreeItem* out = m_Root->FindItem(TokenID("feTplOne/feTplOut"));
    ASSERT_TRUE(out);
    ASSERT_TRUE(m_Root->FindItem(TokenID("feTplTwo/feTplInner/feTplDeep")));
    ASSERT_TRUE(m_Root->FindItem(TokenID("feTplOne/feTplInner/feTplDeep")));
    // With 3 and the default factor, 3 * 2 + 1 = 7; with 4 and 10, 4 * 10 + 1 = 41. The deep items
    // double these to 14 and 82, so "../feTplOut" leads to the item of the same instance and not
    // to the template's.
    EXPECT_EQ(Value("feTplOne/feTplOut"), "7");
    EXPECT_EQ(Value("feTplTwo/feTplOut"), "41");
    EXPECT_EQ(Value("feTplOne/feTplInner/feTplDeep"), "14");
    EXPECT_EQ(Value("feTplTwo/feTplInner/feTplDeep"), "82");

    // An instance is filled once: asking again finds the same items.
    const TreeItem* one = m_Root->GetItem(TokenID("feTplOne"));
    ASSERT_TRUE(one);
    // The result of a template call is the calling item itself, and the pointer found earlier for
    // feTplOut must still be the one that the path leads to.
    EXPECT_EQ(one->GetCalculator()->CreateResultingTreeItem(true, true), one);
    EXPECT_EQ(m_Root->FindItem(TokenID("feTplOne/feTplOut")), out);
    // The template itself stays uncalculated: its argument has no value.
    EXPECT_TRUE(Contains(Value("feTplScale/feTplOut"), "fail")) << Value("feTplScale/feTplOut");

    const TreeItem* missing = m_Root->GetItem(TokenID("feTplMissing"));
    ASSERT_TRUE(missing);
    // Value cannot be used here, because Param expects a data item and feTplMissing is a
    // container. The two ways of failing, an exception or a stored reason, are gathered into one
    // text as Value does.
    std::string failure;
    try {
        InterestPtr<const TreeItem> interest(missing);
        missing->PrepareDataUsage(DRL_CertainUpdate);
        failure = missing->GetFailReason().c_str();
    } catch (const KelException& error) {
        failure = error.GetAsText().c_str();
    }
    EXPECT_TRUE(Contains(failure, "feTplNoSuchTemplate")) << failure;
}

TEST_F(RuleEvaluationTest, ADataItemWhoseRuleIsATemplateCallHoldsTheInstanceButNoValues) {
    Load("container feTplData {\n"
         "  container feTplDataTwice: IsTemplate = \"True\" {\n"
         "    parameter<Float64> feTplDataArg;\n"
         "    parameter<Float64> feTplDataOut: Expr = \"feTplDataArg * 2.0\";\n"
         "  }\n"
         "  parameter<Float64> feTplDataHeld: Expr = \"feTplDataTwice(4.0)\";\n"
         "}\n");
    // The instance's items are made and calculated below the data item, before and after its own values are asked.
    ASSERT_TRUE(m_Root->FindItem(TokenID("feTplDataHeld/feTplDataOut")));
    EXPECT_EQ(Value("feTplDataHeld/feTplDataOut"), "8");
    // The item is declared as a parameter, but its rule yields a container of items, so asking for
    // its own value must fail with a reason that explains this.
    const std::string own = Value("feTplDataHeld");
    EXPECT_TRUE(Contains(own, "template instance")) << own;
    EXPECT_TRUE(Contains(own, "no values of its own")) << own;
    // Asked once more after the failure above: a data item without values must not take the items
    // of its instance down with it. 4 * 2 = 8, as before.
    EXPECT_EQ(Value("feTplDataHeld/feTplDataOut"), "8");
}

TEST_F(RuleEvaluationTest, ALoopFeedsEachIterationTheValueOfThePreviousOne) {
    // feLoopPrev has a rule of its own, which serves the first iteration, when there is no
    // previous nextValue to take.
    Load("container feLoopCfg {\n"
         "  container feLoopStep: IsTemplate = \"True\" {\n"
         "    parameter<UInt16> feLoopNr;\n"
         "    parameter<Float64> feLoopPrev: Expr = \"1.5\";\n"
         "    parameter<Float64> nextValue: Expr = \"feLoopPrev * 2.0\";\n"
         "  }\n"
         "  container feLoopRun: Expr = \"loop(feLoopStep, UInt16(3))\";\n"
         "}\n");
    ASSERT_TRUE(m_Root->FindItem(TokenID("feLoopRun/lastIter/nextValue")));
    ASSERT_TRUE(m_Root->FindItem(TokenID("feLoopRun/iter0/nextValue")));
    EXPECT_EQ(Value("feLoopRun/iter0/nextValue"), "3");
    // Three iterations double the start of 1.5: 3, then 6, then 12. A loop that did not hand the
    // value on would give 3 in each of them.
    EXPECT_EQ(Value("feLoopRun/lastIter/nextValue"), "12");
}

TEST_F(RuleEvaluationTest, AnInstanceGetsItsOwnCopyOfTheTemplatesDataBlocks) {
    Load("container feTplBlkCfg {\n"
         "  container feTplBlk: IsTemplate = \"True\" {\n"
         "    parameter<Float64> feTplBlkAdd;\n"
         "    unit<UInt32> feTplBlkRows: nrofrows = 2 {\n"
         "      attribute<Float64> feTplBlkGiven: [1.5, 2.5];\n"
         "      attribute<Float64> feTplBlkSum: Expr = \"feTplBlkGiven + feTplBlkAdd\";\n"
         "    }\n"
         "  }\n"
         "  container feTplBlkOne: Expr = \"feTplBlk(10.0)\";\n"
         "}\n");
    const AbstrDataItem* given = Param("feTplBlkOne/feTplBlkRows/feTplBlkGiven");
    ASSERT_TRUE(given);
    const AbstrCalculator* block = given->GetCalculator();
    ASSERT_TRUE(block && block->IsDataBlockTask());
    // The holder must be the instance's item, and the calculator must be another object than the
    // template's; sharing one would leave the instance with a block that belongs to the template.
    EXPECT_EQ(block->GetHolder(), given);
    EXPECT_NE(block, Param("feTplBlk/feTplBlkRows/feTplBlkGiven")->GetCalculator());

    const AbstrDataItem* sum = Param("feTplBlkOne/feTplBlkRows/feTplBlkSum");
    ASSERT_TRUE(sum);
    InterestPtr<const TreeItem> interest(sum);
    ASSERT_TRUE(sum->PrepareDataUsage(DRL_CertainUpdate)) << sum->GetFailReason().c_str();
    DataReadLock lock(sum, true);
    std::vector<Float64> got;
    for (SizeT i = 0; i != 2; ++i)
        got.push_back(sum->GetRefObj()->GetValueAsFloat64(i));
    // The copied values 1.5 and 2.5, each with the instance's argument 10 added.
    EXPECT_EQ(got, (std::vector<Float64>{11.5, 12.5}));
}

TEST_F(RuleEvaluationTest, AViewActionIsCalculatedAtOnceAndAnItemWithoutOneIsLeftAlone) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "vaMadeFolder";
    // A folder left by an earlier run would satisfy the check at the end without the action having
    // run, and would fail the check that it does not exist yet.
    std::filesystem::remove_all(folder);
    Load("container vaCfg {\n"
         "  parameter<Float64> vaPlain: Expr = \"1.0\";\n"
         "  parameter<Float64> vaActing: Expr = \"2.0\";\n"
         "}\n");
    TreeItem* acting = m_Root->GetItem(TokenID("vaActing"));
    TreeItem* plain = m_Root->GetItem(TokenID("vaPlain"));
    ASSERT_TRUE(acting && plain);
    viewActionPropDefPtr->SetValue(acting, SharedStr(("makeDir('" + folder.string() + "')").c_str()));

    // The item without an action goes first. The folder's absence afterwards also shows that
    // setting the property on vaActing has not yet carried out its action.
    KEL_TreeItem_DoViewAction(plain);
    EXPECT_FALSE(plain->WasFailed());
    EXPECT_FALSE(std::filesystem::exists(folder));
    KEL_TreeItem_DoViewAction(acting);
    // Checked directly after the call, with no waiting: the folder must exist when the call
    // returns.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    std::filesystem::remove_all(folder);
}

// A view action that cannot be done is an error of the call that asked for it, with the reason, and leaves the
// item as it was: a rule that does not parse, one that names no item, and one whose calculation fails.
TEST_F(RuleEvaluationTest, AViewActionThatCannotBeDoneIsAnErrorOfTheCall) {
    // An ordinary file stands where a parent folder is needed, so making a folder below it cannot
    // succeed.
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "vaFailFile";
    std::ofstream(file) << "a file, not a folder";
    Load("container vfCfg {\n"
         "  parameter<Float64> vfBroken: Expr = \"1.0\";\n"
         "  parameter<Float64> vfUnknown: Expr = \"1.0\";\n"
         "  parameter<Float64> vfFailing: Expr = \"1.0\";\n"
         "}\n");
    struct Case {
        const char* item;
        std::string action;
        const char* reason;
    };
    // One case for each stage: a division without its right operand does not parse, vfNowhere
    // parses but names nothing, and makeDir is found but fails while it runs.
    const Case cases[] = {
        {"vfBroken", "vfBroken / ", "vfBroken / "},
        {"vfUnknown", "vfNowhere * 2.0", "vfNowhere"},
        {"vfFailing", "makeDir('" + (file / "below").string() + "')", "below"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TreeItem* item = m_Root->GetItem(TokenID(c.item));
        ASSERT_TRUE(item);
        viewActionPropDefPtr->SetValue(item, SharedStr(c.action.c_str()));
        const std::string error = test::ErrorOf([&] { KEL_TreeItem_DoViewAction(item); });
        // The error must hold both the reason and the name of the called function, so that it can
        // be traced to the call as well as to the action.
        EXPECT_TRUE(Contains(error, c.reason)) << error;
        EXPECT_TRUE(Contains(error, "KEL_TreeItem_DoViewAction")) << error;
        // The failure belongs to the action, not to the item: the item has no failure, and its own
        // rule still gives 1.
        EXPECT_FALSE(item->WasFailed()) << item->GetFailReason().c_str();
        EXPECT_EQ(Value(c.item), "1");
    }
    std::filesystem::remove(file);
}

TEST_F(RuleEvaluationTest, TheTemplateInstantiatorIsTheItemThatACallOrAForEachMade) {
    Load("container tiCfg {\n"
         "  container tiTempl: IsTemplate = \"True\" {\n"
         "    parameter<Float64> tiArg;\n"
         "    container tiInner { parameter<Float64> tiDeep: Expr = \"tiArg * 2.0\"; }\n"
         "  }\n"
         "  container tiCall: Expr = \"tiTempl(1.0)\";\n"
         "  unit<UInt32> tiNames: nrofrows = 2 { attribute<String> name: [ 'tiFirst', 'tiSecond' ]; }\n"
         "  container tiEach: Expr = \"for_each_nt(tiNames/name, tiTempl)\";\n"
         "  parameter<Float64> tiOutside: Expr = \"1.0\";\n"
         "}\n");
    const TreeItem* call = m_Root->GetItem(TokenID("tiCall"));
    // This search passes through tiCall and fills it, as the later ones do for tiEach; the items
    // below an instance are there to be found because of it.
    const TreeItem* deep = m_Root->FindItem(TokenID("tiCall/tiInner/tiDeep"));
    const TreeItem* each = m_Root->FindItem(TokenID("tiEach/tiSecond"));
    const TreeItem* eachDeep = m_Root->FindItem(TokenID("tiEach/tiSecond/tiInner/tiDeep"));
    ASSERT_TRUE(call && deep && each && eachDeep);
    // The nearest made item counts: for an item deep below tiSecond it is tiSecond, not tiEach,
    // whose rule made it.
    EXPECT_EQ(KEL_TreeItem_GetTemplInstantiator(eachDeep), each);
    EXPECT_EQ(KEL_TreeItem_GetTemplInstantiator(deep), call);
    // An instance answers with itself, so a caller may start at the instance or at an item below
    // it and get the same result.
    EXPECT_EQ(KEL_TreeItem_GetTemplInstantiator(call), call);
    EXPECT_EQ(KEL_TreeItem_GetTemplInstantiator(each), each);
    // Null stands for an item that no call or for_each made, whether an ordinary parameter or the
    // root.
    EXPECT_EQ(KEL_TreeItem_GetTemplInstantiator(m_Root->GetItem(TokenID("tiOutside"))), nullptr);
    EXPECT_EQ(KEL_TreeItem_GetTemplInstantiator(m_Root), nullptr);
}

} // namespace kel
