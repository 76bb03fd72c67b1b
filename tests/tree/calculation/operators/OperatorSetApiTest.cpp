/*
 * Checks the C interface of the operator registry from two sides: listing groups with their
 * operators, and adding operators whose work is done by client callbacks. The callbacks get a
 * ClientLog as their handle and write down what reached them, which the tests then compare with
 * what they passed in. Groups and operators are registered under names in a registry shared by the
 * tests, so each test uses names of its own and releases the client operators it made. Failing
 * calls either throw or, while a ReturningTranslator lives, answer a failure value and leave their
 * message in s_Translated.
 */
#include "tree/api/OperatorSet.h"

#include "core/api/Errors.h"
#include "tree/calculation/operators/ClientDefinedOperator.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/calculation/operators/OperTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

using C = OperTestClasses;

/// What the callbacks of the client operators saw.
struct ClientLog {
    int creates = 0;
    int applies = 0;
    // Starts as a pointer that is not null, so that a null root seen later must have been written
    // by Create.
    KEL_TreeItem* root = reinterpret_cast<KEL_TreeItem*>(1);
    std::vector<const KEL_TreeItem*> args;
    // The address of the argument array itself, kept beside the copied elements so that Apply can
    // tell whether it gets the same array.
    const KEL_TreeItem* const* argPtr = nullptr;
    KEL_TreeItem* applied = nullptr;
    // The log holds its own reference, so the item outlives the holders it is put into; each call
    // of Create hands out this one item.
    SharedPtr<TestItem> made{std::make_unique<TestItem>("tstOperClientMade", C::Result()).release()};
};

KEL_TreeItem* Create(KEL_OperatorClientHandle handle, KEL_TreeItem* root, uint32_t n, const KEL_TreeItem* const* args) {
    auto& log = *static_cast<ClientLog*>(handle);
    ++log.creates;
    log.root = root;
    log.argPtr = args;
    log.args.assign(args, args + n);
    return log.made.get();
}

// Relies on an earlier Create with the same log: count and array address are compared with what
// that call stored.
void Apply(KEL_OperatorClientHandle handle, KEL_TreeItem* result, uint32_t n, const KEL_TreeItem* const* args) {
    auto& log = *static_cast<ClientLog*>(handle);
    ++log.applies;
    log.applied = result;
    EXPECT_EQ(n, log.args.size());
    EXPECT_EQ(args, log.argPtr);
}

KEL_TreeItem* CreateNothing(KEL_OperatorClientHandle, KEL_TreeItem*, uint32_t, const KEL_TreeItem* const*) {
    return nullptr;
}

// Keeps the order of the group's own list, so the comparisons with it check order as well as
// membership.
std::vector<const KEL_Operator*> Members(const KEL_OperatorGroup* group) {
    std::vector<const KEL_Operator*> members;
    for (const KEL_Operator* op = KEL_OperatorGroup_GetFirstMember(group); op; op = KEL_Operator_GetNextGroupMember(op))
        members.push_back(op);
    return members;
}

// Compares names exactly, case included, and answers null for an unknown name, where
// AbstrOperGroup::FindName answers the template group.
const KEL_OperatorGroup* GroupNamed(const char* name) {
    for (uint32_t i = 0; i != KEL_OperatorSet_GetNrOperatorGroups(); ++i)
        if (std::string(KEL_OperatorGroup_GetName(KEL_OperatorSet_GetOperatorGroup(i))) == name)
            return KEL_OperatorSet_GetOperatorGroup(i);
    return nullptr;
}

// Has to be static: the translator is passed as a plain function pointer, so its lambda can't
// capture a place to store messages.
std::vector<std::string> s_Translated;
/// While it lives, failed calls report to a translator that returns, so they answer their failure values.
struct ReturningTranslator {
    ReturningTranslator() {
        s_Translated.clear();
        KEL_SetGlobalCppExceptionTranslator([](const char* message) { s_Translated.emplace_back(message); });
    }
    // Without this reset, later tests that expect an exception would get a failure value instead.
    ~ReturningTranslator() { KEL_SetGlobalCppExceptionTranslator(nullptr); }
};

} // namespace

TEST(OperatorSetApi, ListsGroupsAndTheirOperatorsNewestFirst) {
    CommonOperGroup group("tstOperListed");
    TestOperator first(group, {C::Base(), C::Other()});
    TestOperator second(group, {});
    const KEL_OperatorGroup* listed = GroupNamed("tstOperListed");
    ASSERT_EQ(listed, &group);
    EXPECT_EQ(Members(listed), (std::vector<const KEL_Operator*>{&second, &first}));
    EXPECT_EQ(KEL_Operator_GetNrArguments(&first), 2u);
    EXPECT_EQ(KEL_Operator_GetArgumentClass(&first, 1), C::Other());
    EXPECT_EQ(KEL_Operator_GetResultingClass(&first), C::Result());
    EXPECT_EQ(KEL_Operator_GetNrArguments(&second), 0u);

    CommonOperGroup empty("tstOperListedEmpty");
    EXPECT_EQ(KEL_OperatorGroup_GetFirstMember(&empty), nullptr);
    EXPECT_STREQ(KEL_OperatorGroup_GetName(KEL_OperatorSet_GetOperatorGroup(0)), ""); // the template group
}

TEST(OperatorSetApi, FailuresAnswerTheirEmptyResults) {
    CommonOperGroup group("tstOperApiFailures");
    TestOperator oper(group, {C::Base()});
    // Must run before the translator is set; for that reason it isn't among the five messages
    // counted below.
    EXPECT_ANY_THROW(KEL_OperatorGroup_GetName(nullptr)); // no translator: the error reaches the caller
    ReturningTranslator translator;
    EXPECT_STREQ(KEL_OperatorGroup_GetName(nullptr), "");
    EXPECT_EQ(KEL_Operator_GetNrArguments(nullptr), 0u);
    // The operator takes one argument, so index 1 is the first one out of range.
    EXPECT_EQ(KEL_Operator_GetArgumentClass(&oper, 1), nullptr);
    EXPECT_EQ(KEL_OperatorSet_GetOperatorGroup(KEL_OperatorSet_GetNrOperatorGroups()), nullptr);
    EXPECT_EQ(KEL_ClientDefinedOperator_Create(nullptr, C::Result(), 0, nullptr, &Create, &Apply, nullptr), nullptr);
    // One message per failing call since the translator was set, in call order: index 2 belongs to
    // the argument class query.
    ASSERT_EQ(s_Translated.size(), 5u);
    EXPECT_NE(s_Translated[0].find("Precondition"), std::string::npos) << s_Translated[0];
    EXPECT_NE(s_Translated[1].find("self"), std::string::npos) << s_Translated[1];
    EXPECT_NE(s_Translated[2].find("argument index 1 out of range"), std::string::npos) << s_Translated[2];
}

TEST(OperatorSetApi, ClientOperatorsShareTheirGroupAndLeaveIt) {
    const KEL_Class* args[] = {C::Base()};
    ClientLog log;
    KEL_ClientDefinedOperator* one =
        KEL_ClientDefinedOperator_Create("tstOperClientOps", C::Result(), 1, args, &Create, &Apply, &log);
    // The same name in capitals must land in the same group, so names are matched without regard
    // to case.
    KEL_ClientDefinedOperator* two =
        KEL_ClientDefinedOperator_Create("TSTOPERCLIENTOPS", C::Result(), 1, args, &Create, &Apply, &log);
    ASSERT_NE(one, nullptr);
    const AbstrOperGroup* group = AbstrOperGroup::FindName(TokenID("tstOperClientOps"));
    ASSERT_NE(group, &TemplOperGroup::Get());
    EXPECT_EQ(AbstrOperGroup::FindName(TokenID("tstOperClientOps")), group); // now from the kept answer
    EXPECT_EQ(Members(group), (std::vector<const KEL_Operator*>{two, one}));

    KEL_ClientDefinedOperator_Release(two);
    EXPECT_EQ(Members(group), std::vector<const KEL_Operator*>(1, one));
    KEL_ClientDefinedOperator_Release(one); // the group made for them goes with the last one
    // The pointer in group is stale from here on, so the check goes by name; the template group is
    // the answer for a name that has none.
    EXPECT_EQ(AbstrOperGroup::FindName(TokenID("tstOperClientOps")), &TemplOperGroup::Get());
    // The answer kept for a name without a group leads to the template group again.
    EXPECT_EQ(AbstrOperGroup::FindName(TokenID("tstOperClientOps")), &TemplOperGroup::Get());

    CommonOperGroup existing("tstOperClientJoins");
    TestOperator resident(existing, {C::Other()});
    KEL_ClientDefinedOperator* joined =
        KEL_ClientDefinedOperator_Create("tstOperClientJoins", C::Result(), 1, args, &Create, &Apply, &log);
    EXPECT_EQ(Members(&existing), (std::vector<const KEL_Operator*>{joined, &resident}));
    KEL_ClientDefinedOperator_Release(joined);
    EXPECT_EQ(Members(&existing), std::vector<const KEL_Operator*>(1, &resident));
}

TEST(OperatorSetApi, TooManyArgumentClassesLeaveNoOperatorAndNoGroup) {
    ReturningTranslator translator;
    const KEL_Class* args[] = {C::Base()};
    // The count says 1073741824 but the array holds one class, so the call must refuse the count
    // before it reads the classes.
    EXPECT_EQ(KEL_ClientDefinedOperator_Create("tstOperClientHuge", C::Result(), uint32_t(1) << 30, args, &Create,
                                               &Apply, nullptr),
              nullptr);
    EXPECT_EQ(s_Translated.size(), 1u);
    EXPECT_EQ(AbstrOperGroup::FindName(TokenID("tstOperClientHuge")), &TemplOperGroup::Get());
}

TEST(OperatorSetApi, CallsReachTheClientsCallbacks) {
    ClientLog log;
    const KEL_Class* argClasses[] = {C::Base(), C::Base()};
    KEL_ClientDefinedOperator* two =
        KEL_ClientDefinedOperator_Create("tstOperClientCalls", C::Result(), 2, argClasses, &Create, &Apply, &log);
    KEL_ClientDefinedOperator* none =
        KEL_ClientDefinedOperator_Create("tstOperClientCalls", C::Result(), 0, nullptr, &Create, &Apply, &log);
    const AbstrOperGroup* group = AbstrOperGroup::FindName(TokenID("tstOperClientCalls"));

    // An item of the derived class, given where the operator asks for the base class, must be
    // accepted.
    SharedPtr<TestItem> a(std::make_unique<TestItem>("tstOperClientArgA", C::Derived()).release());
    SharedPtr<TestItem> b(std::make_unique<TestItem>("tstOperClientArgB", C::Base()).release());
    ArgStack stack;
    {
        ArgSeqType args(stack);
        args.push_back(a.get());
        args.push_back(b.get());
        TreeItemDualRef holder;
        // Without mustCalc the result is only created; Apply has to wait for the call below.
        EXPECT_TRUE(group->CreateResultByOperName(holder, args, false));
        EXPECT_EQ(log.creates, 1);
        EXPECT_EQ(log.applies, 0);
        EXPECT_EQ(log.root, nullptr); // no session yet
        EXPECT_EQ(log.args, (std::vector<const KEL_TreeItem*>{a.get(), b.get()}));
        EXPECT_EQ(holder.GetOld(), log.made.get());

        EXPECT_TRUE(group->CreateResultByOperName(holder, args, true)); // the result is there: only computed
        EXPECT_EQ(log.creates, 1);
        EXPECT_EQ(log.applies, 1);
        EXPECT_EQ(log.applied, log.made.get());
    }
    {
        ArgSeqType args(stack);
        TreeItemDualRef holder;
        // A fresh holder with mustCalc set: one call both creates and applies. The log goes on
        // counting, so both counters move from 1 to 2.
        EXPECT_TRUE(group->CreateResultByOperName(holder, args, true));
        EXPECT_EQ(log.creates, 2);
        // The block above left an address here, so the null comes from this call: no arguments
        // means no array.
        EXPECT_EQ(log.argPtr, nullptr);
        EXPECT_TRUE(log.args.empty());
        EXPECT_EQ(log.applies, 2);
    }
    KEL_ClientDefinedOperator_Release(none);
    KEL_ClientDefinedOperator_Release(two);
}

TEST(OperatorSetApi, ACreateCallbackThatMakesNothingFailsTheCall) {
    KEL_ClientDefinedOperator* oper = KEL_ClientDefinedOperator_Create("tstOperClientNothing", C::Result(), 0, nullptr,
                                                                       &CreateNothing, &Apply, nullptr);
    ArgStack stack;
    ArgSeqType args(stack);
    TreeItemDualRef holder;
    std::string text;
    try {
        // The client handle is null and Apply would dereference it, so the call has to fail before
        // it gets that far.
        AbstrOperGroup::FindName(TokenID("tstOperClientNothing"))->CreateResultByOperName(holder, args, true);
    } catch (const KelException& error) {
        text = error.what();
    }
    // Searching backwards from position 0 tests for a prefix and leaves the rest of the message
    // open. If nothing was thrown, text is empty and the check fails.
    EXPECT_EQ(text.rfind("Operator tstOperClientNothing Error: the client's create function made no result item", 0),
              0u)
        << text;
    KEL_ClientDefinedOperator_Release(oper);
}
