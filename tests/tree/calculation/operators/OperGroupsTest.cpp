/*
 * Tests how operator groups are registered, how a group chooses an operator for given argument
 * classes, and how it makes results with it. Groups enter a program-wide registry when constructed
 * and leave it when destroyed, and operators join and leave their group likewise, so the scopes in
 * the tests decide what can be found at each moment. FindOperByArgs answers null on a miss where
 * GetOperByArgs raises an error; the calls that make results take the classes from items on an
 * argument stack. As the registry is shared, each test uses group names of its own.
 */
#include "tree/calculation/operators/OperGroups.h"

#include "support/ErrorText.h"
#include "tree/calculation/operators/OperTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

using C = OperTestClasses;

// Takes the classes by value, so that a test can write them as a braced list. Null means that no
// operator matches.
const Operator* Choose(const AbstrOperGroup& group, std::vector<const Class*> given) {
    return group.FindOperByArgs(given);
}

// Copies the registry's listing by index. The result holds plain pointers, so a group that ends
// later stays in the copy as an address that must not be followed.
std::vector<const AbstrOperGroup*> Listing() {
    std::vector<const AbstrOperGroup*> groups;
    for (std::uint32_t i = 0; i != AbstrOperGroup::GetNrOperatorGroups(); ++i)
        groups.push_back(AbstrOperGroup::GetOperatorGroup(i));
    return groups;
}

// The zero-based place of the group, or the size of the list if the group is not in it; callers
// compare with size() to see whether it is listed.
std::ptrdiff_t PositionIn(const std::vector<const AbstrOperGroup*>& groups, const AbstrOperGroup* group) {
    return std::find(groups.begin(), groups.end(), group) - groups.begin();
}

} // namespace

// ---- the registry

TEST(OperGroupRegistry, FindsGroupsByNameWithoutRegardToCaseAndTheTemplateGroupOtherwise) {
    CommonOperGroup group("tstOperFindMe");
    EXPECT_EQ(AbstrOperGroup::FindName(TokenID("tstOperFindMe")), &group);
    EXPECT_EQ(AbstrOperGroup::FindName(TokenID("TSTOPERFINDME")), &group);

    const AbstrOperGroup* none = AbstrOperGroup::FindName(TokenID("tstOperNoSuchGroup"));
    // A miss yields the template group and not null, so a caller tells it from a hit by comparing
    // with TemplOperGroup::Get().
    EXPECT_EQ(none, &TemplOperGroup::Get());
    EXPECT_TRUE(none->GetName().empty());
    EXPECT_EQ(none->GetOperPolicy(), oper_policy::compound_result | oper_policy::template_call);
    // The number is pinned besides the names, so a change in the values of the policy bits shows
    // here.
    EXPECT_EQ(std::uint32_t(none->GetOperPolicy()), 0x11u);
    EXPECT_EQ(none->GetArgPolicy(0), oper_arg_policy::keep_item_ref);
    // Position 7 answers like position 0, although the group has no operator that declares either.
    EXPECT_EQ(none->GetArgPolicy(7), oper_arg_policy::keep_item_ref);
    EXPECT_EQ(none->GetFirstMember(), nullptr);
}

TEST(OperGroupRegistry, TheFirstRegisteredOfOneNameIsFoundUntilItLeaves) {
    TokenID name("tstOperTwice");
    // Held in an optional so that it can leave the registry before second does; a plain local
    // declared first would be destroyed last.
    std::optional<CommonOperGroup> first(std::in_place, name, oper_policy::none);
    CommonOperGroup second(name, oper_policy::external_effects);
    EXPECT_EQ(AbstrOperGroup::FindName(name), &*first);
    {
        // A later group of the same name must neither hide the first while it lives nor take the
        // name along when it leaves.
        CommonOperGroup third(name, oper_policy::none);
        EXPECT_EQ(AbstrOperGroup::FindName(name), &*first);
    }
    first.reset();
    // With the first gone, the name passes to the next in order of registration and not to the
    // template group.
    EXPECT_EQ(AbstrOperGroup::FindName(name), &second);
}

TEST(OperGroupRegistry, AGroupThatComesOrGoesIsFoundAtTheNextLookupOnEveryThread) {
    TokenID name("tstOperLate");
    const AbstrOperGroup* templ = &TemplOperGroup::Get();
    std::promise<void> asked, registered;
    std::promise<const AbstrOperGroup*> before, after;
    // This thread looks the name up before the group exists and again afterwards, so an answer
    // kept from its first lookup would show as a wrong second one. The promises fix the order: the
    // group is made only after asked is set, and the second lookup waits for registered.
    std::thread other([&] {
        before.set_value(AbstrOperGroup::FindName(name));
        asked.set_value();
        registered.get_future().wait();
        after.set_value(AbstrOperGroup::FindName(name));
    });
    asked.get_future().wait();
    EXPECT_EQ(AbstrOperGroup::FindName(name), templ);
    std::optional<CommonOperGroup> late(std::in_place, name, oper_policy::none);
    registered.set_value();
    EXPECT_EQ(before.get_future().get(), templ);
    EXPECT_EQ(after.get_future().get(), &*late);
    other.join();
    EXPECT_EQ(AbstrOperGroup::FindName(name), &*late);
    // The repeated lookup lets a remembered answer serve once more before the group leaves; after
    // that the name must fall back to the template group.
    EXPECT_EQ(AbstrOperGroup::FindName(name), &*late);
    late.reset();
    EXPECT_EQ(AbstrOperGroup::FindName(name), templ);
}

TEST(OperGroupRegistry, ListsGroupsByTokenNumberWithTheTemplateGroupFirst) {
    // The registry may already hold groups from elsewhere in the program, so the counts below are
    // relative to this one.
    std::uint32_t before = AbstrOperGroup::GetNrOperatorGroups();
    // Tokens are numbered by first registration, so the listing puts zulu before alpha.
    TokenID zulu("tstOperOrderZulu");
    TokenID alpha("tstOperOrderAlpha");
    ASSERT_LT(zulu.GetNr(), alpha.GetNr());
    // Its name is registered after zulu and alpha, so its group is listed behind both of theirs.
    CommonOperGroup survivor("tstOperOrderSurvivor");
    std::vector<const AbstrOperGroup*> groups;
    {
        // The group of alpha is made first on purpose: a listing in the order of construction
        // would put it before that of zulu and fail the check below.
        CommonOperGroup a(alpha, oper_policy::none);
        CommonOperGroup z(zulu, oper_policy::none);
        EXPECT_EQ(AbstrOperGroup::GetNrOperatorGroups(), before + 3);
        groups = Listing();
        EXPECT_EQ(groups.front(), &TemplOperGroup::Get());
        EXPECT_LT(PositionIn(groups, &z), PositionIn(groups, &a));
        // Not strictly smaller, since groups of one name share a token number.
        for (std::size_t i = 1; i < groups.size(); ++i)
            EXPECT_LE(groups[i - 1]->GetName().GetNr(), groups[i]->GetName().GetNr());
    }
    EXPECT_EQ(AbstrOperGroup::GetNrOperatorGroups(), before + 1);
    std::vector<const AbstrOperGroup*> after = Listing();
    EXPECT_EQ(after.front(), &TemplOperGroup::Get());
    EXPECT_LT(PositionIn(after, &survivor), std::ptrdiff_t(after.size()));
    // The older list still contains the two groups that have ended; only addresses are compared,
    // none is followed.
    EXPECT_EQ(PositionIn(after, &survivor) + 2, PositionIn(groups, &survivor)); // zulu and alpha came before it
    // With before + 1 groups left the last valid index is before, so the next one must raise an
    // error.
    EXPECT_NE(ErrorOf([&] { AbstrOperGroup::GetOperatorGroup(before + 1); }), "");
}

TEST(OperGroupRegistry, FindOrCreateMakesAnEmptyGroupThatItsLastMemberTakesAlong) {
    TokenID name("tstOperClientGroup");
    // Nothing in this test owns the made group: it lives until its last member is unregistered.
    AbstrOperGroup* made = AbstrOperGroup::FindOrCreate(name);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(AbstrOperGroup::FindOrCreate(name), made);
    EXPECT_EQ(AbstrOperGroup::FindName(name), made);
    EXPECT_EQ(made->GetOperPolicy(), oper_policy::none);
    EXPECT_EQ(made->GetArgPolicy(0), oper_arg_policy::calc_as_result);

    auto one = std::make_unique<TestOperator>(*made, std::initializer_list<const Class*>{C::Base()});
    auto two = std::make_unique<TestOperator>(*made, std::initializer_list<const Class*>{C::Other()});
    made->UnRegister(one.get());
    // The newer operator heads the list, and taking out the older one behind it must clear the
    // link to it.
    EXPECT_EQ(made->GetFirstMember(), two.get());
    EXPECT_EQ(two->GetNextGroupMember(), nullptr);
    // From here on made must not be used. The operators themselves are destroyed only at the end
    // of the test, after their group.
    made->UnRegister(two.get()); // the group goes with its last member
    EXPECT_EQ(AbstrOperGroup::FindName(name), &TemplOperGroup::Get());

    CommonOperGroup existing("tstOperExistingGroup", oper_policy::outside_state);
    // An existing group is found by its name in other case and returned, so no second group is
    // made beside it.
    EXPECT_EQ(AbstrOperGroup::FindOrCreate(TokenID("TSTOPEREXISTINGGROUP")), &existing);
}

TEST(OperGroupRegistry, AStaticGroupSurvivesLosingItsLastMember) {
    CommonOperGroup group("tstOperKeepsItself");
    TestOperator only(group, {C::Base()});
    group.UnRegister(&only);
    group.UnRegister(&only); // not a member any more: nothing happens
    // Unlike a group made by FindOrCreate, this one belongs to its scope and stays registered
    // without members.
    EXPECT_EQ(group.GetFirstMember(), nullptr);
    EXPECT_EQ(AbstrOperGroup::FindName(TokenID("tstOperKeepsItself")), &group);
}

// ---- groups and their argument policies

TEST(OperGroupPolicies, CommonAndSpecialGroupsAnswerTheirPositionsPolicies) {
    CommonOperGroup common("tstOperCommon", oper_policy::outside_state);
    EXPECT_EQ(common.GetArgPolicy(0), oper_arg_policy::calc_as_result);
    // A common group answers the same for a position far beyond its operators, where a special
    // group raises an error past its last.
    EXPECT_EQ(common.GetArgPolicy(100), oper_arg_policy::calc_as_result);
    EXPECT_TRUE(common.HasPolicy(oper_policy::outside_state));

    static const oper_arg_policy plain[] = {oper_arg_policy::keep_item_ref, oper_arg_policy::calc_as_result};
    SpecialOperGroup noTree("tstOperSpecialPlain", 2, plain, oper_policy::none);
    EXPECT_EQ(noTree.GetOperPolicy(), oper_policy::none);

    static const oper_arg_policy withTree[] = {oper_arg_policy::keep_item_ref,
                                               oper_arg_policy::keep_item_ref | oper_arg_policy::expand_subtree};
    SpecialOperGroup tree("tstOperSpecialTree", 2, withTree, oper_policy::none);
    // The group was made with policy none: 0x40 comes from the expand_subtree at position 1. The
    // group before it has no such position and stays at none.
    EXPECT_EQ(std::uint32_t(tree.GetOperPolicy()), 0x40u);
    EXPECT_EQ(tree.GetArgPolicy(1), oper_arg_policy(0x0C));

    static const oper_arg_policy loopLike[] = {oper_arg_policy(0x1C), oper_arg_policy::calc_always};
    SpecialOperGroup loop("tstOperLoopLike", 2, loopLike, oper_policy::compound_result);
    // 0x1C contains the bits 0x0C of the position tested above, so 0x40 is added to the 0x01 of
    // compound_result.
    EXPECT_EQ(std::uint32_t(loop.GetOperPolicy()), 0x41u);
    TestOperator oper(loop, {C::Base(), C::Base()});
    EXPECT_EQ(oper.GetArgCalcPolicy(0), oper_arg_policy::calc_never); // 0x1C masked to its two low bits
    EXPECT_EQ(oper.GetArgCalcPolicy(1), oper_arg_policy::calc_always);
    EXPECT_EQ(oper.GetOperPolicy(), loop.GetOperPolicy());
}

TEST(OperGroupPolicies, APositionBeyondTheLastOfASpecialGroupFindsNoOperator) {
    static const oper_arg_policy two[] = {oper_arg_policy::calc_always, oper_arg_policy::calc_never};
    SpecialOperGroup group("tstOperTwoPositions", 2, two, oper_policy::none);
    TestOperator oper(group, {C::Base(), C::Base()});
    // The group has positions 0 and 1. The message counts from one, so position 2 appears in it as
    // arg3.
    std::string text = TextOf([&] { group.GetArgPolicy(2); });
    // A search backwards from 0 can match only at the very start, so this checks how the text
    // begins.
    EXPECT_EQ(text.rfind("tstOperTwoPositions Error: Cannot find operator for these arguments:\narg3 ", 0), 0u) << text;
    EXPECT_NE(TextOf([&] { oper.GetArgCalcPolicy(5); }).find("Cannot find operator"), std::string::npos);
}

TEST(OperGroupPolicies, OperatorErrorsCarryTheGroupsTitle) {
    CommonOperGroup group("tstOperComplains");
    EXPECT_EQ(TextOf([&] { group.throwOperError("bad argument"); }), "Operator tstOperComplains Error: bad argument");
    EXPECT_EQ(TextOf([&] { group.throwOperErrorF("arg %d is %s", 2, "negative"); }),
              "Operator tstOperComplains Error: arg 2 is negative");
    // A text that already carries the title is raised as it stands.
    EXPECT_EQ(TextOf([&] { group.throwOperError("Operator tstOperComplains Error: once"); }),
              "Operator tstOperComplains Error: once");
}

// ---- choosing the operator

TEST(OperChoice, MatchesByCountAndClassNewestFirst) {
    CommonOperGroup group("tstOperChoice");
    // The order of construction is part of the test: if onBase were made after onDerived, it would
    // also take the arguments Derived and Base.
    TestOperator onBase(group, {C::Base(), C::Base()});
    TestOperator onDerived(group, {C::Derived(), C::Base()}); // newer: tried first
    TestOperator onOther(group, {C::Other()});
    TestOperator none(group, {});

    struct Case {
        std::vector<const Class*> given;
        const Operator* expected;
    };
    // An empty list is a call without arguments and finds the operator that declares none. A list
    // with one null class is a call with one argument, and it matches nothing.
    const Case cases[] = {
        {{C::Base(), C::Base()}, &onBase},
        {{C::Derived(), C::Base()}, &onDerived},
        {{C::Grandchild(), C::Derived()}, &onDerived}, // derived classes match their bases' positions
        {{C::Base(), C::Derived()}, &onBase},
        {{C::Other(), C::Base()}, nullptr},
        {{C::Other()}, &onOther},
        {{C::Base()}, nullptr}, // a declared class derived from the given one does not match
        {{}, &none},
        {{C::Base(), C::Base(), C::Base()}, nullptr}, // extra arguments need the group's permission
        {{nullptr}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Choose(group, c.given), c.expected) << "with " << c.given.size() << " arguments";
}

TEST(OperChoice, TheNewestMatchWinsEvenOverAMoreSpecificOne) {
    CommonOperGroup group("tstOperNewest");
    TestOperator specific(group, {C::Derived()});
    TestOperator general(group, {C::Base()});
    // Even the exact class goes to the newer operator, so a general operator made late hides the
    // specific ones made before it.
    EXPECT_EQ(Choose(group, {C::Derived()}), &general);
    EXPECT_EQ(Choose(group, {C::Grandchild()}), &general);
    // The member list runs from the newest to the oldest, the order in which operators are tried.
    EXPECT_EQ(group.GetFirstMember(), &general);
    EXPECT_EQ(general.GetNextGroupMember(), &specific);
}

TEST(OperChoice, AChoiceMadeBeforeGivesWayToOperatorsThatJoinOrLeaveLater) {
    CommonOperGroup group("tstOperRemembered");
    TestOperator first(group, {C::Base()});
    EXPECT_EQ(Choose(group, {C::Derived()}), &first);
    // Asked twice, so that an answer kept from the first call is put to use before the group
    // changes.
    EXPECT_EQ(Choose(group, {C::Derived()}), &first);
    {
        TestOperator newer(group, {C::Derived()});
        // An answer kept from before the block would still be first, which also matches Derived
        // but is older.
        EXPECT_EQ(Choose(group, {C::Derived()}), &newer);
        EXPECT_EQ(Choose(group, {C::Base()}), &first);
    }
    // The newer operator is destroyed by now; an answer kept from inside the block would point to
    // a dead object.
    EXPECT_EQ(Choose(group, {C::Derived()}), &first);
    EXPECT_EQ(Choose(group, {C::Other()}), nullptr);
}

TEST(OperChoice, AChoiceRememberedOnOneThreadGivesWayToAMemberThatJoinsOnAnother) {
    CommonOperGroup group("tstOperThreads");
    TestOperator first(group, {C::Base()});
    EXPECT_EQ(Choose(group, {C::Derived()}), &first);
    std::optional<TestOperator> newer;
    // Joined at once, so the two threads do not touch the group at the same time. What counts is
    // that this thread notices a change that it did not make itself.
    std::thread([&] { newer.emplace(group, std::initializer_list<const Class*>{C::Derived()}); }).join();
    EXPECT_EQ(Choose(group, {C::Derived()}), &*newer);
    std::thread([&] { newer.reset(); }).join();
    EXPECT_EQ(Choose(group, {C::Derived()}), &first);
}

TEST(OperChoice, AGroupMadeWhereAnotherWasKnowsNothingOfItsChoices) {
    // Both groups and their operators take the same places on the stack: only the first matches.
    for (const Class* declared : {C::Base(), C::Other()}) {
        CommonOperGroup group("tstOperSamePlace");
        TestOperator only(group, {declared});
        // In the second round the operator takes Other, which Derived does not match. A choice
        // remembered by the group's address alone would wrongly answer with the operator of the
        // first round.
        EXPECT_EQ(Choose(group, {C::Derived()}), declared == C::Base() ? &only : nullptr);
    }
}

TEST(OperChoice, ExtraArgumentsNeedTheGroupsPolicyAndMissingOnesTheOperatorsAnswer) {
    CommonOperGroup strict("tstOperStrict");
    CommonOperGroup lenient("tstOperLenient", oper_policy::allow_extra_args);
    TestOperator strictTwo(strict, {C::Base(), C::Base()});
    TestOperator lenientTwo(lenient, {C::Base(), C::Base()});
    // The first two fit the declared positions of both operators. The three Other behind them
    // match no declared class, so the lenient group can accept them only by leaving them
    // unchecked.
    std::vector<const Class*> five{C::Base(), C::Derived(), C::Other(), C::Other(), C::Other()};
    EXPECT_EQ(Choose(strict, five), nullptr);
    EXPECT_EQ(Choose(lenient, five), &lenientTwo);
    EXPECT_EQ(Choose(lenient, {C::Other(), C::Base(), C::Base()}), nullptr); // its own positions still count

    CommonOperGroup shortCalls("tstOperShortCalls");
    TestOperator three(shortCalls, {C::Base(), C::Base(), C::Base()});
    EXPECT_EQ(Choose(shortCalls, {C::Base(), C::Base()}), nullptr);
    // Arguments from position 2 on may be missing for this operator, so two of its three are
    // enough and one is not.
    OptionalTailOperator optional(shortCalls, {C::Base(), C::Base(), C::Base()}, 2);
    EXPECT_EQ(Choose(shortCalls, {C::Base(), C::Derived()}), &optional);
    EXPECT_EQ(Choose(shortCalls, {C::Base()}), nullptr); // position 1 cannot be missing
    EXPECT_EQ(Choose(shortCalls, {C::Other(), C::Base()}), nullptr);
    // With all three given both operators match, and the optional one wins because it is newer.
    EXPECT_EQ(Choose(shortCalls, {C::Base(), C::Base(), C::Base()}), &optional);
}

TEST(OperChoice, NoMatchNamesTheGroupAndEveryGivenClass) {
    CommonOperGroup group("tstOperNoMatch");
    TestOperator oper(group, {C::Other(), C::Other()});
    std::vector<const Class*> given{C::Base(), C::Derived()};
    // The whole text is compared, with each given class on a line of its own, numbered from one.
    EXPECT_EQ(TextOf([&] { group.GetOperByArgs(given); }),
              "tstOperNoMatch Error: Cannot find operator for these arguments:\n"
              "arg1 of type TstOperArgBase\n"
              "arg2 of type TstOperArgDerived\n"
              "Possible cause: argument type mismatch. Check the types of the used arguments.\n");
    // A count that no operator of the group takes reports the same cause: the text is the same for every miss.
    CommonOperGroup counted("tstOperNoCount");
    TestOperator one(counted, {C::Base()});
    TestOperator three(counted, {C::Base(), C::Base(), C::Base()});
    EXPECT_EQ(TextOf([&] { counted.GetOperByArgs(given); }),
              "tstOperNoCount Error: Cannot find operator for these arguments:\n"
              "arg1 of type TstOperArgBase\n"
              "arg2 of type TstOperArgDerived\n"
              "Possible cause: argument type mismatch. Check the types of the used arguments.\n");
    // The group still answers a call that fits. It can return a reference because a miss is raised
    // as an error.
    EXPECT_EQ(&group.GetOperByArgs(std::vector<const Class*>{C::Other(), C::Other()}), &oper);
}

// ---- making results

class OperCall : public ::testing::Test {
protected:
    ArgStack stack;
    // The shared pointer takes over what the unique pointer releases, so the items live as long as
    // the fixture. The argument sequences are given plain pointers to them.
    SharedPtr<TestItem> base{std::make_unique<TestItem>("tstOperItemA", C::Base()).release()};
    SharedPtr<TestItem> derived{std::make_unique<TestItem>("tstOperItemB", C::Derived()).release()};
};

TEST_F(OperCall, ChoosesByTheArgumentItemsClassesAndPassesTheCallOn) {
    CommonOperGroup group("tstOperCall");
    TestOperator onBase(group, {C::Base(), C::Base()});
    TestOperator onDerived(group, {C::Derived(), C::Derived()});
    ArgSeqType args(stack);
    args.push_back(derived.get());
    args.push_back(base.get());
    TreeItemDualRef holder;
    EXPECT_TRUE(group.CreateResultByOperName(holder, args, true));
    // The newer onDerived is tried first, but its second position does not take a Base. The call
    // falls to onBase, whose first position accepts the Derived item.
    EXPECT_EQ(onDerived.calls, 0);
    EXPECT_EQ(onBase.calls, 1);
    EXPECT_EQ(onBase.lastNrArgs, 2u);
    EXPECT_TRUE(onBase.lastMustCalc);
    ASSERT_NE(holder.GetOld(), nullptr);
    EXPECT_EQ(holder.GetOld()->GetDynamicObjClass(), C::Result());
    EXPECT_FALSE(holder.WasFailed());

    onBase.suspend = true;
    TreeItemDualRef later;
    // Here the operator is given and not chosen by class. Its answer comes back through the group:
    // with suspend set the call returns false.
    EXPECT_FALSE(group.CreateResultByOper(onBase, later, args, false));
    EXPECT_FALSE(onBase.lastMustCalc);
}

TEST_F(OperCall, AFailedResultFailsTheHolder) {
    CommonOperGroup group("tstOperFailing");
    TestOperator oper(group, {C::Base()});
    oper.failResult = true;
    ArgSeqType args(stack);
    args.push_back(base.get());
    TreeItemDualRef holder;
    // The call returns true although the result failed, so a caller has to ask the holder for
    // WasFailed besides looking at the return value.
    EXPECT_TRUE(group.CreateResultByOperName(holder, args, false));
    EXPECT_TRUE(holder.WasFailed());
    // The result item's failure, with the item named as every item failure names it.
    EXPECT_EQ(std::string(holder.GetFailReason().view()), "made to fail\ntstOperMade: TstOperResult Failed.");
}

TEST_F(OperCall, ErrorsUnderAnOperatorNameItsGroupAndArguments) {
    CommonOperGroup group("tstOperContext");
    TestOperator oper(group, {C::Base(), C::Base()});
    oper.raise = true;
    ArgSeqType args(stack);
    args.push_back(base.get());
    args.push_back(derived.get());
    TreeItemDualRef holder;
    std::string text = TextOf([&] { group.CreateResultByOperName(holder, args, true); });
    EXPECT_NE(text.find("Operator tstOperContext Error: the test says no"), std::string::npos) << text;
    // The context names the arguments in the order of the sequence, each with its item's name and
    // class, in addition to the operator's own message.
    EXPECT_NE(text.find("while operator tstOperContext is calculating data\n"
                        "arg1: tstOperItemA of type TstOperArgBase\n"
                        "arg2: tstOperItemB of type TstOperArgDerived"),
              std::string::npos)
        << text;
    // The last argument decides the wording: true gave calculating data above, false gives
    // creating a result item.
    text = TextOf([&] { group.CreateResultByOper(oper, holder, args, false); });
    EXPECT_NE(text.find("while operator tstOperContext is creating a result item\n"), std::string::npos) << text;

    std::string noMatch = TextOf([&] {
        // Opened on the same stack while args is still there, so it lies above those two
        // arguments. The error ends it by unwinding, which must take its element off again.
        ArgSeqType one(stack);
        one.push_back(base.get());
        group.CreateResultByOperName(holder, one, true);
    });
    EXPECT_EQ(noMatch.rfind("tstOperContext Error: Cannot find operator for these arguments:\n"
                            "arg1 of type TstOperArgBase\n",
                            0),
              0u)
        << noMatch;
    EXPECT_EQ(stack.size(), 2u); // the failed call left nothing on the stack
}

TEST_F(OperCall, AnotherGroupsResultItemIsMadeOnTheSameStack) {
    CommonOperGroup product("tstOperProduct");
    TestOperator oper(product, {C::Base(), C::Base()});
    ArgSeqType outer(stack);
    outer.push_back(base.get());
    const TreeItem* pair[] = {derived.get(), base.get()};
    // The pair goes onto the stack above outer for the length of the call only, so outer
    // afterwards has its one element and is on top again. The operator is asked for the result
    // item without calculation.
    SharedPtr<TreeItem> made = product.CreateResultItem(outer.GetStack(), pair);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetDynamicObjClass(), C::Result());
    EXPECT_EQ(oper.lastNrArgs, 2u);
    EXPECT_FALSE(oper.lastMustCalc);
    EXPECT_EQ(outer.size(), 1u);
    EXPECT_TRUE(outer.IsTop());
}

TEST(OperChoice, ClassFramesNestAndOnlyTheNewestGrows) {
    // Unlike an argument sequence, a frame is given no stack to work on; that the frames still
    // depend on each other shows in the refused push below.
    ArgClassFrame outer;
    outer.push_back(C::Base());
    {
        ArgClassFrame inner;
        inner.push_back(C::Other());
        inner.push_back(C::Derived());
        EXPECT_EQ(inner.AsSpan().size(), 2u);
        EXPECT_EQ(inner.AsSpan()[0], C::Other());
        EXPECT_NE(ErrorOf([&] { outer.push_back(C::Other()); }), "");
    }
    // The refused push must have left no trace: outer holds the one class it had before inner was
    // opened.
    ASSERT_EQ(outer.AsSpan().size(), 1u);
    EXPECT_EQ(outer.AsSpan()[0], C::Base());
}

TEST_F(OperCall, TheTemplateGroupMakesNoResults) {
    ArgSeqType args(stack);
    TreeItemDualRef holder;
    // An ordinary group would report that it cannot find an operator. The template group, which a
    // lookup yields for an unknown name, raises an error of its own.
    std::string text = TextOf([&] { TemplOperGroup::Get().CreateResultByOperName(holder, args, true); });
    EXPECT_EQ(text.rfind("Illegal Abstract Error: TemplateOperator called.", 0), 0u) << text;
}

TEST(OperConstruction, AVarOperatorTooLargeToMakeLeavesNoTraceInItsGroup) {
    struct Huge : VarOperator {
        // Asks for the largest number of positions, more than can be allocated, so the constructor
        // of the base fails and no Huge object comes to exist.
        explicit Huge(AbstrOperGroup& group) : VarOperator(group, OperTestClasses::Result(), max_nr_args) {}
        bool CreateResult(TreeItemDualRef&, const ArgSeqType&, bool) const override { return true; }
    };
    CommonOperGroup group("tstOperHuge");
    EXPECT_THROW(Huge{group}, MemoryAllocFailure);
    // An entry left behind by the failed construction would be a dangling pointer at the head of
    // the member list, and the next choice in this group would follow it.
    EXPECT_EQ(group.GetFirstMember(), nullptr);
}
