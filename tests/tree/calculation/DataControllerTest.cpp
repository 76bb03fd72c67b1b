/*
 * Tests the controllers that stand for expressions. ReadExpr reads a text, GetDataController gives
 * the controller that the session shares for that expression, CalcResult(false) makes its result
 * item and CalcResult(true) also wants the data. The operators in TestGroups count both steps
 * apart, which shows whether a call was only prepared or really calculated. The session's table
 * holds no reference, so a test keeps a SharedPtr to a controller it wants to find again, and an
 * InterestPtr where its data matter over several calls.
 */
#include "CalcTestSupport.h"

#include "tree/calculation/CompoundDC.h"
#include "tree/calculation/FuncDC.h"
#include "tree/calculation/SymbDC.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel::test {

namespace {

using V = CalcTestClasses;

/// Groups of the tests' own: a plain concatenation, one that never calculates its first argument, one whose
/// result depends on outside state, and one with a compound result.
struct TestGroups {
    // A group comes before its operators because they take it by reference. Both operators below
    // belong to this one name, and the number of arguments in a call decides between them.
    CommonOperGroup concat{"ctlConcat"};
    ConcatOperator concat2{concat, {V::Any(), V::Any()}};
    ConcatOperator concat1{concat, {V::Any()}};

    // Static storage keeps the policy arrays alive as long as any group that was given a pointer
    // to them.
    static constexpr oper_arg_policy lazyPolicies[2] = {oper_arg_policy::calc_never, oper_arg_policy::calc_as_result};
    SpecialOperGroup lazy{"ctlLazy", 2, lazyPolicies, oper_policy::none};
    ConcatOperator lazyOper{lazy, {V::Any(), V::Any()}};

    // An argument of this policy is calculated even when only the result item is asked for, unlike
    // one of calc_as_result, which follows the request for the result.
    static constexpr oper_arg_policy eagerPolicies[1] = {oper_arg_policy::calc_always};
    SpecialOperGroup eager{"ctlEager", 1, eagerPolicies, oper_policy::none};
    ConcatOperator eagerOper{eager, {V::Any()}};

    CommonOperGroup outside{"ctlOutside", oper_policy::outside_state};
    // Takes no arguments, so its calls are written as (ctlOutside).
    ConcatOperator outsideOper{outside, {}};

    CommonOperGroup compound{"ctlCompound", oper_policy::compound_result};
    ConcatOperator compoundOper{compound, {V::Any()}};
};

class DataControllerTest : public CalcTest {
protected:
    // GoogleTest makes a new fixture for each test, so the counters start at 0 and the raise flags
    // at false.
    TestGroups g;
};

} // namespace

TEST_F(DataControllerTest, SharesOneControllerPerExpressionWhileHeld) {
    LispRef expr = ReadExpr("(ctlConcat (ctlConcat 1 2) (ctlConcat 1 2))");
    SharedPtr<DataController> whole = DataController::GetDataController(expr);
    auto func = dynamic_cast<const FuncDC*>(whole.get());
    ASSERT_NE(func, nullptr);
    const std::span<const DcRefListElem> args = func->GetArgs();
    ASSERT_EQ(args.size(), 2u);
    // A plain pointer into the argument list of the outer call; it may be used only until whole is
    // reset below.
    const DcRefListElem* first = &args[0];
    EXPECT_EQ(first->m_DC.get(), args[1].m_DC.get()); // one controller for the repeated sub-expression
    EXPECT_EQ(DataController::GetDataController(expr).get(), whole.get());

    LispRef inner = ReadExpr("(ctlConcat 1 2)");
    const DataController* innerDC = first->m_DC.get();
    EXPECT_EQ(m_Session->FindDC(inner), innerDC);
    // The outer controller held the only reference to the inner one. Letting go of it takes both
    // out of the session's table, and the last line shows that the inner expression can still get
    // a new controller.
    whole.reset();
    EXPECT_EQ(m_Session->FindDC(inner), nullptr);
    EXPECT_EQ(m_Session->FindDC(expr), nullptr);
    EXPECT_NE(DataController::GetDataController(inner).get(), nullptr);
}

TEST_F(DataControllerTest, ChoosesTheKindByTheFormOfTheExpression) {
    struct Case {
        const char* expr;
        const char* kind;
    } cases[] = {
        {"ctlSomething", "SymbDC"},        {"(SourceDescr ctlSomething)", "SymbDC"},
        {"\"text\"", "StringDC"},          {"3", "NumbDC"},
        {"(ctlConcat 1 2)", "FuncDC"},     {"(ctlCompound 1)", "CompoundDC"},
        {"(ctlNoSuchGroup 1)", "TemplDC"},
    };
    // None of the names in these texts exists as an item, so the kind must follow from the form
    // alone: a symbol, a literal, or the head of a list. A head that names no operator group
    // counts as a template call, and its template is not looked for yet.
    for (const Case& c : cases) {
        SharedPtr<DataController> dc = DataController::GetDataController(ReadExpr(c.expr));
        EXPECT_STREQ(dc->GetDynamicClass()->GetName(), c.kind) << c.expr;
    }
    SharedPtr<DataController> ref = DataController::GetDataController(ReadExpr("(SourceDescr ctlSomething)"));
    EXPECT_TRUE(ref->IsSymbolRef());
    // The SourceDescr form is a reference like the bare symbol, but an indirect one, and its item
    // name is the argument and not the head.
    EXPECT_TRUE(ref->IsIndirect());
    EXPECT_EQ(static_cast<const SymbDC*>(ref.get())->GetItemName(), TokenID("ctlSomething"));
}

TEST_F(DataControllerTest, ReferencesFindTheItemByNameOrFail) {
    TreeItem* target = m_Root->CreateItem(TokenID("ctlTarget"));
    SharedPtr<DataController> ref = DataController::GetDataController(ReadExpr("(SourceDescr ctlTarget)"));
    // A reference gives the existing item itself. IsOld then tells that this result was not made
    // by the controller.
    EXPECT_EQ(ref->CalcResult(false), target);
    EXPECT_TRUE(ref->IsOld());

    SharedPtr<DataController> missing = DataController::GetDataController(ReadExpr("ctlMissingItem"));
    // A failed lookup raises to the caller and also stays on the controller as a failure of its
    // meta information. A failed operator call, in contrast, gives null.
    EXPECT_NE(ErrorOf([&] { missing->CalcResult(false); }).find("Cannot find Item ctlMissingItem"), std::string::npos);
    EXPECT_TRUE(missing->WasFailedAt(PS_MetaInfo));
}

TEST_F(DataControllerTest, ConstantsBecomeOneParameterEach) {
    SharedPtr<DataController> number = DataController::GetDataController(ReadExpr("7"));
    TreeItem* param = number->CalcResult(true);
    ASSERT_NE(param, nullptr);
    // The parameter is made once; asking again, with or without data, gives the same item.
    EXPECT_EQ(number->CalcResult(false), param);
    EXPECT_STREQ(param->GetDynamicObjClass()->GetName(), "DataItem[Float64]");
    EXPECT_TRUE(param->IsCacheItem());
    EXPECT_TRUE(param->IsPassor());
    // The value of a constant cannot go out of date, so the item passes on no changes and keeps
    // its data without anyone holding an interest.
    EXPECT_TRUE(param->GetKeepDataState());
    EXPECT_EQ(ValueOf(param), "7");

    SharedPtr<DataController> text = DataController::GetDataController(ReadExpr("\"ctl a text\""));
    TreeItem* textParam = text->CalcResult(false);
    ASSERT_NE(textParam, nullptr);
    EXPECT_STREQ(textParam->GetDynamicObjClass()->GetName(), "DataItem[String]");
    EXPECT_EQ(ValueOf(textParam), "ctl a text");

    // Both stand as a committed write of fresh values leaves an item: in memory, at primary data, unlocked,
    // never stored, and without a failure.
    for (const TreeItem* made : {param, textParam}) {
        // The class names checked above make both items data items, so the cast holds.
        const auto* item = static_cast<const AbstrDataItem*>(made);
        EXPECT_TRUE(item->IsDataInMem());
        EXPECT_TRUE(item->GetTSF(TSF_StorageDisabled));
        EXPECT_GE(item->GetProgress(), PS_PrimaryData);
        EXPECT_FALSE(item->WasFailed());
        EXPECT_EQ(item->GetLockCount(), 0);
        EXPECT_TRUE(item->HasVoidDomainGuarantee());
    }
}

TEST_F(DataControllerTest, CalculatesOnlyWhenTheResultLacksItsData) {
    SharedPtr<DataController> dc = DataController::GetDataController(ReadExpr("(ctlConcat 1 2)"));
    // Holds an interest in the controller over all the calls below, so that the result's data are
    // not given up between them.
    InterestPtr<const DataController> interest(dc.get());
    TreeItem* made = dc->CalcResult(false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g.concat2.calcs, 0); // its arguments are calculated with the result, so it waits until asked
    EXPECT_EQ(dc->CalcResult(true), made);
    EXPECT_EQ(g.concat2.calcs, 1);
    // The constants 1 and 2 are read back as texts and joined, giving "12" and not the sum 3.
    EXPECT_EQ(static_cast<ValueItem*>(made)->GetValue(), "12");
    EXPECT_EQ(dc->CalcResult(true), made);
    EXPECT_EQ(g.concat2.calcs, 1);
    // Stands in for data that were dropped. The next request finds the result item present but its
    // data gone, so it calculates again into the same item.
    made->Flags().Clear(TSF_DataInMem);
    EXPECT_EQ(dc->CalcResult(true), made);
    EXPECT_EQ(g.concat2.calcs, 2);
    // The source name is the expression printed as FLisp text, followed by the kind of the
    // controller.
    EXPECT_EQ(std::string(dc->GetSourceName().c_str()),
              std::string(AsFLispSharedStr(dc->GetLispRef()).c_str()) + ": FuncDC");
}

TEST_F(DataControllerTest, ChoosesTheOperatorOnceAndAgainAfterInvalidation) {
    SharedPtr<DataController> dc = DataController::GetDataController(ReadExpr("(ctlConcat 3)"));
    auto func = static_cast<const FuncDC*>(dc.get());
    EXPECT_EQ(func->GetOperator(), &g.concat1);
    // Construction alone puts this operator in the group, with the same argument classes as
    // concat1. The controller has already chosen, so the newcomer changes nothing until the
    // invalidation.
    ConcatOperator newer(g.concat, {V::Any()});
    EXPECT_EQ(func->GetOperator(), &g.concat1);
    dc->DetermineState();
    dc->Invalidate();
    // The invalidation drops the choice. The search then finds the operator that was added last,
    // ahead of the older one with the same arguments.
    EXPECT_EQ(func->GetOperator(), &newer);
    // The operator is a local that is destroyed before the fixture's group, so it is taken out of
    // the group first.
    g.concat.UnRegister(&newer);
}

TEST_F(DataControllerTest, ArgumentsOfPolicyNeverAreNotCalculated) {
    SharedPtr<DataController> dc = DataController::GetDataController(ReadExpr("(ctlLazy (ctlConcat 4) 5)"));
    InterestPtr<const DataController> interest(dc.get());
    ASSERT_NE(dc->CalcResult(true), nullptr);
    // The lazy call itself is calculated and makes a result item for its first argument without
    // calculating it. That item still has its empty starting text, so only the 5 adds to the
    // value.
    EXPECT_EQ(g.lazyOper.calcs, 1);
    EXPECT_EQ(g.concat1.creates, 1);
    EXPECT_EQ(g.concat1.calcs, 0);
}

TEST_F(DataControllerTest, ArgumentsCalculatedForMetaInformationAreLetGoAfterTheCall) {
    // The call holds an interest in such an argument, and in itself once all its arguments are ready, only while it
    // makes its result; also when it is made inside a call that holds none.
    const char* const texts[] = {"(ctlEager (ctlConcat 4))", "(ctlConcat (ctlEager (ctlConcat 4)))"};
    for (const char* text : texts) {
        SharedPtr<DataController> dc = DataController::GetDataController(ReadExpr(text));
        // These two handles keep the inner controllers alive so that their interest counts can be
        // read after the call. For the first text, eager and dc are the same controller.
        SharedPtr<DataController> eager = DataController::GetDataController(ReadExpr("(ctlEager (ctlConcat 4))"));
        SharedPtr<DataController> arg = DataController::GetDataController(ReadExpr("(ctlConcat 4)"));
        // The second text uses concat1 twice, outside and innermost. Only the innermost call is
        // calculated, as the argument of the eager group; the outer one just makes its item, so
        // the count still grows by one.
        const int calcsBefore = g.concat1.calcs;
        ASSERT_NE(dc->CalcResult(false), nullptr) << text;
        EXPECT_EQ(g.concat1.calcs, calcsBefore + 1) << text;
        // The value can be read from the argument's result although the counts below show that no
        // interest in it is left.
        EXPECT_EQ(ValueOf(arg->GetOld()), "4") << text;
        EXPECT_EQ(arg->GetInterestCount(), 0u) << text;
        EXPECT_EQ(eager->GetInterestCount(), 0u) << text;
        EXPECT_EQ(dc->GetInterestCount(), 0u) << text;
    }
}

TEST_F(DataControllerTest, FailuresNameTheGroupAndTheExpression) {
    // The group has operators for one and for two arguments, so a call with three finds none. The
    // controller keeps that failure and gives null instead of raising.
    SharedPtr<DataController> dc = DataController::GetDataController(ReadExpr("(ctlConcat 1 2 3)"));
    EXPECT_EQ(dc->CalcResult(false), nullptr);
    ASSERT_TRUE(dc->WasFailed());
    std::string reason = dc->GetFailReason().c_str();
    EXPECT_NE(reason.find("ctlConcat"), std::string::npos) << reason;
    EXPECT_NE(reason.find("Cannot find operator for these arguments"), std::string::npos) << reason;

    // Makes the one-argument operator raise as soon as it is asked for a result. Its message then
    // reaches the controller's fail reason, with the expression added behind it.
    g.concat1.raise = true;
    SharedPtr<DataController> raising = DataController::GetDataController(ReadExpr("(ctlConcat 9)"));
    EXPECT_EQ(raising->CalcResult(false), nullptr);
    reason = raising->GetFailReason().c_str();
    EXPECT_NE(reason.find("the test says no"), std::string::npos) << reason;
    EXPECT_NE(reason.find("Called from the DataController for (in sLisp): "), std::string::npos) << reason;

    // A failed argument fails the call that uses it.
    SharedPtr<DataController> outer = DataController::GetDataController(ReadExpr("(ctlConcat (ctlConcat 9) 1)"));
    // The inner (ctlConcat 9) is the failed controller still held by raising. The outer call would
    // use concat2, which does not raise, so its failure can come only from the argument.
    EXPECT_EQ(outer->CalcResult(false), nullptr);
    EXPECT_TRUE(outer->WasFailed());
}

TEST_F(DataControllerTest, OutsideStateReachesEveryUserOfTheCall) {
    SharedPtr<DataController> outer = DataController::GetDataController(ReadExpr("(ctlConcat (ctlOutside) 1)"));
    // The group ctlConcat has no such policy itself; the outer call takes it over from its
    // argument. No result has to be made for the answer.
    EXPECT_TRUE(outer->IsExcludedFromCache());
    SharedPtr<DataController> plain = DataController::GetDataController(ReadExpr("(ctlConcat 8 1)"));
    EXPECT_FALSE(plain->IsExcludedFromCache());
}

TEST_F(DataControllerTest, CompoundCallsOnlyFillAContext) {
    SharedPtr<DataController> dc = DataController::GetDataController(ReadExpr("(ctlCompound 1)"));
    // Without a context there is no item to fill, so the refusal is raised to the caller and
    // nothing is kept on the controller.
    std::string reason = ErrorOf([&] { dc->CalcResult(false); });
    EXPECT_EQ(reason.find("The folowing expression can only be evaluated when directly assigned to a context"), 0u)
        << reason;
    // The refusal is the asker's: the shared controller still fills an item whose own rule the call is.
    EXPECT_FALSE(dc->WasFailed());
    TreeItem* first = m_Root->CreateItem(TokenID("ctlFirstHolder"));
    EXPECT_EQ(dc->CalcResultInContext(false, first), first);

    // The constant 2 gives another controller, so both compound calls run the operator and the
    // counter reaches 2: one for the first holder and one for this one.
    SharedPtr<DataController> fresh = DataController::GetDataController(ReadExpr("(ctlCompound 2)"));
    TreeItem* holder = m_Root->CreateItem(TokenID("ctlHolder"));
    EXPECT_EQ(fresh->CalcResultInContext(false, holder), holder);
    EXPECT_EQ(g.compoundOper.creates, 2);
    EXPECT_TRUE(holder->GetTSF(TSF_DataInMem));
    EXPECT_EQ(fresh->GetOld(), nullptr); // the lent context item went back
    // The same controller already filled this holder, so the second request gives it back without
    // running the operator again.
    EXPECT_EQ(fresh->CalcResultInContext(false, holder), holder);
    EXPECT_EQ(g.compoundOper.creates, 2);
}

TEST_F(DataControllerTest, TemplateCallsNeedATemplateOfThatName) {
    SharedPtr<DataController> dc = DataController::GetDataController(ReadExpr("(ctlNoTemplate 1)"));
    // True by the form of the expression; that the template is missing shows only when it is asked
    // for.
    EXPECT_TRUE(dc->HasTemplSource());
    // The closing quote and line break in the searched text pin down the end of the name, so a
    // longer name would not match.
    EXPECT_NE(ErrorOf([&] { dc->GetTemplSource(); }).find("Cannot find template with the name 'ctlNoTemplate'\n"),
              std::string::npos);
    TreeItem* templ = m_Root->CreateItem(TokenID("ctlTempl"));
    SharedPtr<DataController> found = DataController::GetDataController(ReadExpr("(ctlTempl 1)"));
    EXPECT_EQ(found->GetTemplSource(), templ);
}

TEST_F(DataControllerTest, ResultReferencesKeepTheirFirstResult) {
    SharedPtr<TreeItemDualRef> ref(new TreeItemDualRef);
    SharedPtr<TreeItem> a(new ValueItem(V::Value(), "a"));
    SharedPtr<TreeItem> b(new ValueItem(V::Value(), "b"));
    ref->SetNew(a.get());
    // The reference already has a result, so this call changes nothing: a stays, and b remains
    // with its own holder.
    ref->SetNew(b.get());
    EXPECT_EQ(ref->GetOld(), a.get());
    EXPECT_TRUE(a->IsCacheItem());
    {
        InterestPtr<const TreeItemDualRef> interest(ref.get());
        // An interest in the reference is passed on to the result it holds, and the count returns
        // to 0 when that interest ends.
        EXPECT_EQ(a->GetInterestCount(), 1u);
    }
    EXPECT_EQ(a->GetInterestCount(), 0u);
    // Only an emptied reference can take another result, here one that is lent.
    ref->Clear();
    EXPECT_EQ(ref->GetOld(), nullptr);
    ref->SetTmp(b.get());
    EXPECT_TRUE(ref->IsTmp());
    {
        InterestPtr<const TreeItemDualRef> interest(ref.get());
        EXPECT_EQ(b->GetInterestCount(), 0u); // a lent result gets no interest
    }
}

// A fresh result that only this thread knows is taken with plain stores: it must stand as SetNew leaves it, held
// with its sub-tree, marked, and given the reference's interest; an item already held keeps its one hold.
TEST_F(DataControllerTest, FreshResultsAreTakenAsAnyNewResult) {
    using Take = void (TreeItemDualRef::*)(TreeItem*) const;
    // Both ways of taking a result run through the same eight checks below, with and without a
    // sub-item and an earlier hold, so any difference between them shows up.
    for (Take take : {&TreeItemDualRef::SetNew, &TreeItemDualRef::SetNewUnshared}) {
        for (bool withSubItem : {false, true}) {
            for (bool alreadyHeld : {false, true}) {
                SCOPED_TRACE(testing::Message() << (take == &TreeItemDualRef::SetNew ? "shared" : "unshared")
                                                << " sub-item " << withSubItem << " held " << alreadyHeld);
                SharedPtr<TreeItemDualRef> ref(new TreeItemDualRef);
                SharedPtr<TreeItem> root = TreeItem::CreateCacheRoot();
                // The item belongs to a cache root that is not itself marked as a cache item, so
                // the mark found on the item later must come from taking it.
                TreeItem* item = root->CreateItem(TokenID("ctlFresh"));
                TreeItem* sub = withSubItem ? item->CreateItem(TokenID("ctlFreshSub")) : nullptr;
                if (alreadyHeld)
                    item->DisableAutoDelete();
                const unsigned count = item->GetRefCount();
                // The interest exists before the reference has a result, so taking the item must
                // hand it on at that moment.
                InterestPtr<const TreeItemDualRef> interest(ref.get());
                ((*ref).*take)(item);
                EXPECT_EQ(ref->GetOld(), item);
                EXPECT_TRUE(item->IsCacheItem());
                EXPECT_TRUE(item->IsAutoDeleteDisabled());
                // The reference's own pointer adds one count, and the hold that disables
                // auto-deletion adds another. When that hold was there before, it is already part
                // of count and only the pointer is added.
                EXPECT_EQ(item->GetRefCount(), count + (alreadyHeld ? 1 : 2));
                EXPECT_EQ(item->GetInterestCount(), 1u);
                if (sub) {
                    // The whole sub-tree is marked and held, not just the item that was given.
                    EXPECT_TRUE(sub->IsCacheItem() && sub->IsAutoDeleteDisabled());
                }
                ((*ref).*take)(root.get()); // the first result stays
                EXPECT_EQ(ref->GetOld(), item);
                // A refused item must stay untouched: the root gets no mark although it was
                // offered to the same reference.
                EXPECT_FALSE(root->IsCacheItem());
            }
        }
    }
}

} // namespace kel::test

namespace kel::test {

namespace {

/// A parameter of the configuration with a value of its own.
AbstrDataItem* MakeParam(TreeItem* root, const char* name, Float64 value) {
    // The domain Unit<Void> has a single element, so the value lives at index 0, which is also the
    // element ValueOf reads.
    AbstrDataItem* param = CreateDataItem(root, TokenID(name), Unit<Void>::GetStaticClass()->CreateDefault(),
                                          Unit<Float64>::GetStaticClass()->CreateDefault());
    DataWriteLock lock(param, DwlType::NewPrimaryData);
    lock->SetValueAsFloat64(0, value);
    lock.Commit();
    return param;
}

// Overwrites the value of a parameter that has data already, hence the update lock where MakeParam
// takes one for new data. The committed write is what makes calls that use the parameter go out of
// date.
void SetParam(AbstrDataItem* param, Float64 value) {
    DataWriteLock lock(param, DwlType::UpdatePrimaryData);
    lock->SetValueAsFloat64(0, value);
    lock.Commit();
}

} // namespace

TEST_F(DataControllerTest, AChangedArgumentIsCalculatedAgain) {
    // Directly, and through a nested call, whose unnamed result walks over the outer call's suppliers pass over.
    struct Case {
        const char* param;
        const char* text;
        int callsPerRound;
    };
    const Case cases[] = {{"ctlChangingArg", "(ctlConcat ctlChangingArg)", 1},
                          {"ctlNestedArg", "(ctlConcat (ctlConcat ctlNestedArg))", 2}};
    for (const Case& c : cases) {
        AbstrDataItem* param = MakeParam(m_Root.get(), c.param, 3);
        // The counter runs on over both cases, so each one measures from its own starting point.
        const int before = g.concat1.calcs;
        SharedPtr<DataController> dc = DataController::GetDataController(ReadExpr(c.text));
        InterestPtr<const DataController> interest(dc.get());
        TreeItem* result = dc->CalcResult(true);
        ASSERT_NE(result, nullptr) << c.text << ": " << dc->GetFailReason().c_str();
        EXPECT_EQ(ValueOf(result), "3") << c.text;
        EXPECT_EQ(g.concat1.calcs, before + c.callsPerRound) << c.text;
        EXPECT_EQ(dc->CalcResult(true), result) << c.text;
        // The parameter has not changed, so the repeated request is answered from the data at
        // hand.
        EXPECT_EQ(g.concat1.calcs, before + c.callsPerRound) << c.text;

        SetParam(param, 4);
        result = dc->CalcResult(true);
        ASSERT_NE(result, nullptr) << c.text << ": " << dc->GetFailReason().c_str();
        EXPECT_EQ(ValueOf(result), "4") << c.text;
        // Each round adds callsPerRound. In the nested case the inner and the outer call are both
        // calculated for the value 3 and both again for 4, which makes before + 4.
        EXPECT_EQ(g.concat1.calcs, before + 2 * c.callsPerRound) << c.text;
    }
}

TEST_F(DataControllerTest, CallsOfAnyNumberOfArgumentsKeepThemInOrder) {
    // The first few arguments are kept in the call itself, more in a block of their own.
    ConcatOperator concat3(g.concat, {V::Any(), V::Any(), V::Any()});
    ConcatOperator concat4(g.concat, {V::Any(), V::Any(), V::Any(), V::Any()});
    ConcatOperator concat6(g.concat, {V::Any(), V::Any(), V::Any(), V::Any(), V::Any(), V::Any()});
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        {"(ctlConcat 1)", "1"},
        {"(ctlConcat 1 2)", "12"},
        {"(ctlConcat 1 2 (ctlConcat 3))", "123"},
        {"(ctlConcat 1 2 3 4)", "1234"},
        {"(ctlConcat 6 5 4 3 (ctlConcat 2 1) 0)", "6543210"},
    };
    for (const Case& c : cases) {
        SharedPtr<DataController> dc = DataController::GetDataController(ReadExpr(c.text));
        InterestPtr<const DataController> interest(dc.get());
        std::size_t n = 0;
        // Right() steps past the head ctlConcat to the first argument. From there the list and the
        // controller's arguments are walked side by side.
        LispPtr arg = dc->GetLispRef().Right();
        for (const DcRefListElem& elem : static_cast<const FuncDC*>(dc.get())->GetArgs()) {
            // Compares addresses and not texts: an argument's controller must stand for the very
            // same shared expression as the one at that place in the list.
            EXPECT_EQ(elem.m_DC->GetLispRef().get(), arg.Left().get()) << c.text << " argument " << n;
            arg = arg.Right();
            ++n;
        }
        // With no list left over, the controller has as many arguments as the call; a missing one
        // would leave a rest here.
        EXPECT_FALSE(arg.IsRealList()) << c.text;
        TreeItem* result = dc->CalcResult(true);
        ASSERT_NE(result, nullptr) << c.text << ": " << dc->GetFailReason().c_str();
        // In the longest case the fifth argument is a call that gives "21", so 6, 5, 4, 3, 21 and
        // 0 join to "6543210". An argument out of place would change the text.
        EXPECT_EQ(ValueOf(result), c.value) << c.text;
    }
    // The three operators are locals that end before the fixture's group does, so they leave the
    // group before they are destroyed.
    g.concat.UnRegister(&concat6);
    g.concat.UnRegister(&concat4);
    g.concat.UnRegister(&concat3);
}

TEST_F(DataControllerTest, AThousandNestedCallsWork) {
    std::string text;
    for (int i = 0; i != 1000; ++i)
        text += "(ctlConcat ";
    text += "1";
    text += std::string(1000, ')');
    SharedPtr<DataController> dc = DataController::GetDataController(ReadExpr(text));
    InterestPtr<const DataController> interest(dc.get());
    TreeItem* result = dc->CalcResult(true);
    ASSERT_NE(result, nullptr) << dc->GetFailReason().c_str();
    EXPECT_EQ(ValueOf(result), "1");
    // Each of the 1000 levels is a different expression with its own controller, so nothing is
    // shared and each level is calculated once, handing the text "1" outwards.
    EXPECT_EQ(g.concat1.calcs, 1000);
}

} // namespace kel::test

namespace kel::test {

TEST_F(DataControllerTest, AControllerThatOutlivesItsSessionLeavesNoTable) {
    LispRef key = ReadExpr("(ctlConcat 77)");
    SharedPtr<DataController> dc = DataController::GetDataController(key);
    EXPECT_EQ(m_Session->FindDC(key), dc.get());
    SessionData::Release();
    // The member is renewed along with the session, because the checks below and the fixture go
    // through it. The root is held by the fixture and serves as the root of the new session too.
    m_Session = SessionData::Create(SharedStr(""), SharedStr(""));
    m_Session->Open(m_Root.get());
    EXPECT_EQ(m_Session->FindDC(key), nullptr); // a new session shares nothing with the old one
    SharedPtr<DataController> fresh = DataController::GetDataController(key);
    // The old controller is still alive and stands for the same expression, yet the new session
    // must make its own.
    EXPECT_NE(fresh.get(), dc.get());
    dc.reset(); // must not touch the table of the session that went, nor take the new one's entry
    EXPECT_EQ(m_Session->FindDC(key), fresh.get());
    EXPECT_EQ(DataController::GetDataController(key).get(), fresh.get()); // the free expression is shared still
    // While the table holds an entry, another free expression still takes its controller itself.
    LispRef other = ReadExpr("(ctlConcat 78)");
    SharedPtr<DataController> otherDC = DataController::GetDataController(other);
    EXPECT_EQ(m_Session->FindDC(other), otherDC.get());
    // The expression itself carries a pointer to its controller, so this one is reachable from the
    // expression as well as through the table.
    EXPECT_EQ(other->GetAttachment(), otherDC.get());
    // Ends the only reference to the controller for key. Its entry must go, and the expression
    // must be free to get another controller, which both ways of looking then agree on.
    fresh.reset();
    EXPECT_EQ(m_Session->FindDC(key), nullptr);
    SharedPtr<DataController> again = DataController::GetDataController(key);
    EXPECT_EQ(m_Session->FindDC(key), again.get());
    EXPECT_EQ(DataController::GetDataController(key).get(), again.get());
}

} // namespace kel::test
