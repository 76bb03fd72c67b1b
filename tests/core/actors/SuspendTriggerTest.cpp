#include "core/actors/SuspendTrigger.h"

#include "TestActor.h"
#include "core/api/Actors.h"
#include "core/errors/ContextHandle.h"
#include "core/platform/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

bool s_InputWaits = false;
bool InputWaits() {
    return s_InputWaits;
}

class SuspendTriggerTest : public ::testing::Test {
protected:
    SuspendTriggerTest() {
        s_InputWaits = false;
        SetWaitingMessagesHook(&InputWaits);
    }
    SuspensionReset reset;
};

} // namespace

TEST_F(SuspendTriggerTest, SuspendsOnWaitingInputOnlyAfterProgressAndStaysSuspendedUntilResume) {
    s_InputWaits = true;
    EXPECT_FALSE(SuspendTrigger::MustSuspend()); // no progress since the resume
    SuspendTrigger::MarkProgress();
    EXPECT_TRUE(SuspendTrigger::MustSuspend());
    s_InputWaits = false; // the input was handled
    EXPECT_TRUE(SuspendTrigger::MustSuspend());
    EXPECT_TRUE(KEL_Actor_MustSuspend());
    EXPECT_TRUE(Actor::MustSuspend());
    EXPECT_TRUE(SuspendTrigger::DidSuspend());
    EXPECT_FALSE(KEL_Actor_Resume());
    EXPECT_FALSE(SuspendTrigger::MustSuspend());
    EXPECT_FALSE(SuspendTrigger::DidSuspend());
}

TEST_F(SuspendTriggerTest, ForcedLevelSuspendsWithoutInputAndNoHookMeansNoInput) {
    SetWaitingMessagesHook(nullptr);
    EXPECT_FALSE(HasWaitingMessages());
    SuspendTrigger::MarkProgress();
    EXPECT_FALSE(SuspendTrigger::MustSuspend());
    ++SuspendTrigger::s_SuspendLevel;
    EXPECT_TRUE(SuspendTrigger::MustSuspend());
}

TEST_F(SuspendTriggerTest, BlockersShieldTheRuleAndProgressMarks) {
    s_InputWaits = true;
    {
        SuspendTrigger::Blocker blocker;
        SuspendTrigger::MarkProgress();
    }
    EXPECT_FALSE(SuspendTrigger::MustSuspend()); // the mark inside the blocker did not count

    SuspendTrigger::MarkProgress();
    ASSERT_TRUE(SuspendTrigger::MustSuspend());
    {
        SuspendTrigger::Blocker blocker;
        EXPECT_EQ(SuspendTrigger::Blocker::GetLockLevel(), 1u);
        EXPECT_FALSE(SuspendTrigger::MustSuspend());
        EXPECT_FALSE(SuspendTrigger::DidSuspend());
        {
            SuspendTrigger::ConditionalBlocker nested(false);
            EXPECT_EQ(SuspendTrigger::Blocker::GetLockLevel(), 2u);
        }
        EXPECT_EQ(SuspendTrigger::Blocker::GetLockLevel(), 1u);
    }
    EXPECT_TRUE(SuspendTrigger::MustSuspend());
    {
        SuspendTrigger::ConditionalBlocker notBlocking(false);
        EXPECT_EQ(SuspendTrigger::Blocker::GetLockLevel(), 0u);
        EXPECT_FALSE(SuspendTrigger::ConditionalBlocker::IsBlocked());
    }
    {
        SuspendTrigger::ConditionalBlocker blocking(true);
        EXPECT_TRUE(SuspendTrigger::ConditionalBlocker::IsBlocked());
        EXPECT_FALSE(SuspendTrigger::MustSuspend());
    }
    EXPECT_EQ(SuspendTrigger::Blocker::GetLockLevel(), 0u);
}

TEST(RemainingTargetCount, TextsAndThrottle) {
    EXPECT_EQ(detail::RemainingTargetText(0).view(), "No active DataItems");
    EXPECT_EQ(detail::RemainingTargetText(1).view(), "1 active DataItem");
    EXPECT_EQ(detail::RemainingTargetText(17).view(), "17 active DataItems");

    struct Case {
        unsigned count;
        std::uint64_t ms;
        bool due;
    };
    const Case cases[] = {
        {17, 0, true},        {32, 0, true},         {40, 100, false},
        {40, 1000, true},     {33, 124, false},      {64, 750, true},
        {65, 750, false},     {1u << 26, 750, true}, {(1u << 26) + 1, 750, false},
        {100000, 4000, true}, {100000, 2124, false}, {100000, 2125, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::IsRemainingTargetReportDue(c.count, c.ms), c.due) << c.count << " after " << c.ms << " ms";
}

namespace {
std::vector<std::string> s_Reports;
void Receive(const char* text) {
    s_Reports.emplace_back(text);
}
} // namespace

TEST(RemainingTargetCount, ReportsEachChangeButWithinABlockerOnlyANetChangeAtItsEnd) {
    s_Reports.clear();
    auto previous = detail::SetRemainingTargetReceiver(&Receive);
    unsigned start = GetRemainingTargetCount();
    ASSERT_LT(start, 30u);

    IncRemainingTargetCount();
    ASSERT_EQ(s_Reports.size(), 1u);
    EXPECT_EQ(s_Reports.back(), detail::RemainingTargetText(start + 1).view());
    {
        SuspendTrigger::Blocker outer;
        DecRemainingTargetCount();
        IncRemainingTargetCount();
    }
    EXPECT_EQ(s_Reports.size(), 1u); // back at the value from the blocker's start
    {
        SuspendTrigger::Blocker outer;
        {
            SuspendTrigger::Blocker inner;
            DecRemainingTargetCount();
        }
        EXPECT_EQ(s_Reports.size(), 1u);
    }
    ASSERT_EQ(s_Reports.size(), 2u);
    EXPECT_EQ(s_Reports.back(), detail::RemainingTargetText(start).view());
    EXPECT_EQ(GetRemainingTargetCount(), start);
    detail::SetRemainingTargetReceiver(previous);
}

TEST(RemainingTargetCount, ManyChangesKeepTheCountAndTheLastSmallCountIsReported) {
    s_Reports.clear();
    auto previous = detail::SetRemainingTargetReceiver(&Receive);
    const unsigned start = GetRemainingTargetCount();
    ASSERT_LT(start, 30u);
    // Above the counts that are always reported most changes report nothing; every change counts all the same.
    for (int i = 0; i != 1000; ++i)
        IncRemainingTargetCount();
    EXPECT_EQ(GetRemainingTargetCount(), start + 1000);
    EXPECT_LT(s_Reports.size(), 1000u);
    for (int i = 0; i != 1000; ++i)
        DecRemainingTargetCount();
    EXPECT_EQ(GetRemainingTargetCount(), start);
    ASSERT_FALSE(s_Reports.empty());
    EXPECT_EQ(s_Reports.back(), detail::RemainingTargetText(start).view());
    detail::SetRemainingTargetReceiver(previous);
}

namespace {
std::vector<std::string> s_HostTexts;
void HostProgress(void*, bool subLevel, unsigned, const char* text) {
    if (subLevel)
        s_HostTexts.emplace_back(text);
}
} // namespace

TEST(RemainingTargetCount, TheDefaultReceiverReportsToTheHostOnceOneIsInstalled) {
    s_HostTexts.clear();
    SetContextNotification(nullptr, nullptr);
    const unsigned start = GetRemainingTargetCount();
    ASSERT_LT(start, 30u);
    // Without a host the reports are dropped; the count changes all the same.
    IncRemainingTargetCount();
    {
        SuspendTrigger::Blocker blocker;
        IncRemainingTargetCount();
    }
    EXPECT_EQ(GetRemainingTargetCount(), start + 2);

    SetContextNotification(&HostProgress, nullptr);
    DecRemainingTargetCount();
    ASSERT_EQ(s_HostTexts.size(), 1u);
    EXPECT_EQ(s_HostTexts.back(), detail::RemainingTargetText(start + 1).view());
    {
        SuspendTrigger::Blocker blocker;
        DecRemainingTargetCount();
        EXPECT_EQ(s_HostTexts.size(), 1u);
    }
    ASSERT_EQ(s_HostTexts.size(), 2u);
    EXPECT_EQ(s_HostTexts.back(), detail::RemainingTargetText(start).view());
    SetContextNotification(nullptr, nullptr);
}

// The driving thread changes its part of the count without an atomic step, other threads theirs with one: changes of
// many threads at once add up.
TEST(RemainingTargetCount, ChangesOfManyThreadsAtOnceAddUp) {
    SetMainThreadID();
    const unsigned start = GetRemainingTargetCount();
    constexpr unsigned c_Changes = 20000;
    // The change runs on this thread and on four others at once.
    const auto changeEverywhere = [](void (*change)()) {
        std::vector<std::thread> changers;
        for (int t = 0; t != 4; ++t)
            changers.emplace_back([change] {
                for (unsigned i = 0; i != c_Changes; ++i)
                    change();
            });
        for (unsigned i = 0; i != c_Changes; ++i)
            change();
        for (std::thread& changer : changers)
            changer.join();
    };
    changeEverywhere(&IncRemainingTargetCount);
    EXPECT_EQ(GetRemainingTargetCount(), start + 5 * c_Changes);
    changeEverywhere(&DecRemainingTargetCount);
    EXPECT_EQ(GetRemainingTargetCount(), start);
}
