#include "core/actors/UpdateMarker.h"

#include "TestActor.h"
#include "core/api/Actors.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

TEST(UpdateMarker, IssuesANewNumberOnlyAfterTheLastWasObserved) {
    unsigned first = UpdateMarker::GetActiveTS();
    EXPECT_EQ(UpdateMarker::GetActiveTS(), first);
    EXPECT_EQ(UpdateMarker::GetFreshTS(), first);
    EXPECT_EQ(KEL_GetLastChangeTS(), first);
    EXPECT_TRUE(UpdateMarker::impl::bCommitted);
    EXPECT_EQ(UpdateMarker::GetActiveTS(), first + 1);
    EXPECT_FALSE(UpdateMarker::impl::bCommitted);
    EXPECT_TRUE(UpdateMarker::CheckTS(first + 1));
    EXPECT_FALSE(UpdateMarker::CheckTS(first + 2));
    // Observing again and again before a change still gives that change one new number.
    EXPECT_EQ(UpdateMarker::CommitLastTS(), first + 1);
    EXPECT_EQ(UpdateMarker::CommitLastTS(), first + 1);
    EXPECT_EQ(UpdateMarker::GetFreshTS(), first + 2);
    EXPECT_EQ(UpdateMarker::GetFreshTS(), first + 2);
    EXPECT_EQ(UpdateMarker::CommitLastTS(), first + 2);
    EXPECT_TRUE(UpdateMarker::impl::bCommitted);
}

TEST(UpdateMarker, DeterminationObservesAndChangeSourcesStampWithTheirActor) {
    unsigned last = UpdateMarker::GetFreshTS();
    {
        UpdateMarker::DetermineChangeLock determining;
        EXPECT_TRUE(UpdateMarker::IsInDetermineState());
        EXPECT_FALSE(UpdateMarker::IsInActiveState());
        EXPECT_EQ(UpdateMarker::GetActiveTS(), last);
        EXPECT_TRUE(UpdateMarker::impl::bCommitted);
    }
    EXPECT_FALSE(UpdateMarker::IsInDetermineState());
    EXPECT_EQ(UpdateMarker::GetActiveTS(), last + 1);

    Held<> actor;
    actor->MarkTS(3);
    actor->DetermineState(); // determined, so the change source lock keeps its stamp
    {
        UpdateMarker::ChangeSourceLock outer(actor.get(), "Update");
        EXPECT_TRUE(UpdateMarker::IsInActiveState());
        EXPECT_EQ(UpdateMarker::GetActiveTS(), 3u);
        {
            UpdateMarker::ChangeSourceLock inner(nullptr, "Test");
            EXPECT_EQ(UpdateMarker::GetActiveTS(), 1u);
        }
        EXPECT_EQ(UpdateMarker::GetActiveTS(), 3u);
        EXPECT_TRUE(UpdateMarker::CheckTS(3));
        EXPECT_FALSE(UpdateMarker::CheckTS(4));
    }
    EXPECT_FALSE(UpdateMarker::IsInActiveState());
    EXPECT_EQ(UpdateMarker::GetLastChangeTS(nullptr), 1u);
    EXPECT_EQ(UpdateMarker::GetLastChangeTS(actor.get()), 3u);
}

TEST(UpdateMarker, RenumberKeepsOrderEqualityAndZeros) {
    UpdateMarker::impl::tsLast = 10;
    UpdateMarker::impl::bCommitted = false;
    unsigned stamps[] = {5, 0, 5, 3};
    unsigned* pointers[] = {&stamps[0], &stamps[1], &stamps[2], &stamps[3]};
    UpdateMarker::Renumber(std::begin(pointers), std::end(pointers));
    EXPECT_EQ(stamps[0], 12u);
    EXPECT_EQ(stamps[1], 0u);
    EXPECT_EQ(stamps[2], 12u);
    EXPECT_EQ(stamps[3], 11u);
    EXPECT_EQ(UpdateMarker::impl::tsLast, 12u);
    EXPECT_TRUE(UpdateMarker::impl::bCommitted);
}
