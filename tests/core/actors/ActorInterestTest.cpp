#include "core/actors/Actor.h"

#include "TestActor.h"
#include "core/actors/UpdateMarker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kel;
using namespace kel::test;
using ::testing::HasSubstr;

namespace {
class ActorInterestTest : public ::testing::Test {
protected:
    SuspensionReset reset;
};
} // namespace

TEST(ActorFailure, EarliestStateWinsAndBringsItsReason) {
    Held<> actor;
    actor->Fail("late", PS_Validation);
    EXPECT_EQ(actor->GetProgress(), PS_Validation);
    EXPECT_EQ(actor->GetFailState(), PS_Validation);
    actor->Fail("later still", PS_Commit);
    actor->Fail("same state", PS_Validation);
    EXPECT_EQ(actor->GetFailReason().view(), "late");
    EXPECT_EQ(actor->GetFailState(), PS_Validation);

    actor->Fail(SharedStr("early"), PS_MetaInfo);
    EXPECT_EQ(actor->GetFailState(), PS_MetaInfo);
    EXPECT_EQ(actor->GetFailReason().view(), "early");

    Held<> consumer;
    consumer->Fail(actor.get());
    EXPECT_EQ(consumer->GetFailState(), PS_MetaInfo);
    EXPECT_EQ(consumer->GetFailReason().view(), "early");
    consumer->Fail(actor.get(), PS_DetermineState);
    EXPECT_EQ(consumer->GetFailState(), PS_DetermineState);

    actor->ClearFail();
    EXPECT_FALSE(actor->WasFailed());
    EXPECT_EQ(actor->GetProgress(), PS_MetaInfo); // the callers set the progress afterwards
    actor->ClearFail();
    EXPECT_FALSE(actor->WasFailed());
}

TEST(ActorFailure, ReasonOfAHealthyActorIsACheckFailureAndThrowFailNamesTheActor) {
    Held<> actor("item");
    try {
        actor->GetFailReason();
        ADD_FAILURE() << "no check failure";
    } catch (const KelException& error) {
        EXPECT_THAT(error.what(), HasSubstr("WasFailed()"));
    }
    EXPECT_THROW(actor->ThrowFail(), KelException);
    try {
        actor->ThrowFail("out of range", PS_PrimaryData);
    } catch (const KelException& error) {
        EXPECT_THAT(error.what(), HasSubstr("item: Actor\nout of range"));
    }
    EXPECT_TRUE(actor->IsFailed(PS_PrimaryData));
}

TEST_F(ActorInterestTest, OnlyTheFirstAndLastInterestRunTheTransitions) {
    Held<> supplier("supplier"), actor("consumer");
    actor->suppliers = {supplier.get()};
    unsigned targets = GetRemainingTargetCount();

    actor->IncInterestCount();
    actor->IncInterestCount();
    actor->DecInterestCount();
    EXPECT_EQ(actor->GetInterestCount(), 1u);
    EXPECT_EQ(actor->starts, 1);
    EXPECT_EQ(actor->stops, 0);
    EXPECT_TRUE(actor->DoesHaveSupplInterest());
    EXPECT_EQ(supplier->GetInterestCount(), 1u);
    EXPECT_TRUE(supplier->DoesHaveSupplInterest()); // an actor without suppliers has an empty list
    EXPECT_EQ(GetRemainingTargetCount(), targets + 2);

    actor->DecInterestCount();
    EXPECT_EQ(actor->stops, 1);
    EXPECT_EQ(supplier->GetInterestCount(), 0u);
    EXPECT_EQ(supplier->stops, 1);
    EXPECT_FALSE(actor->DoesHaveSupplInterest());
    EXPECT_EQ(GetRemainingTargetCount(), targets);
}

TEST_F(ActorInterestTest, PrimaryDataEndsSupplierInterest) {
    Held<> supplier("supplier"), actor("consumer");
    actor->suppliers = {supplier.get()};
    unsigned targets = GetRemainingTargetCount();
    InterestPtr<const Actor> interest(actor.get());
    EXPECT_EQ(GetRemainingTargetCount(), targets + 2);

    actor->CertainUpdate(PS_PrimaryData);
    EXPECT_FALSE(actor->DoesHaveSupplInterest());
    EXPECT_FALSE(supplier->DoesHaveSupplInterest());
    EXPECT_EQ(supplier->GetInterestCount(), 0u);
    EXPECT_EQ(GetRemainingTargetCount(), targets);

    // An actor that has its primary data needs nothing of its suppliers when it is wanted again.
    interest.reset();
    InterestPtr<const Actor> again(actor.get());
    EXPECT_FALSE(actor->DoesHaveSupplInterest());
    EXPECT_EQ(GetRemainingTargetCount(), targets);
}

TEST_F(ActorInterestTest, FailingAtPrimaryDataOrEarlierEndsSupplierInterestLaterDoesNot) {
    Held<> supplier("supplier"), actor("consumer");
    actor->suppliers = {supplier.get()};
    InterestPtr<const Actor> interest(actor.get());
    actor->Fail("invalid", PS_Validation);
    EXPECT_TRUE(actor->DoesHaveSupplInterest());
    EXPECT_EQ(actor->GetProgress(), PS_Validation);
    actor->Fail("no data", PS_PrimaryData);
    EXPECT_FALSE(actor->DoesHaveSupplInterest());
    EXPECT_EQ(supplier->GetInterestCount(), 0u);
}

TEST_F(ActorInterestTest, AFirstInterestThatCannotStartLeavesNothingBehind) {
    Held<> failed("failed");
    failed->DetermineState();
    failed->Fail("gone", PS_ChangeInterest);
    EXPECT_THROW(InterestPtr<const Actor>{failed.get()}, KelException);
    EXPECT_EQ(failed->GetInterestCount(), 0u);
    EXPECT_EQ(failed->GetRefCount(), 1u);

    // A supplier whose own start fails: the interests taken before it go again.
    Held<> healthy("healthy"), refusing("refusing"), consumer("consumer");
    refusing->startInterestThrows = true;
    consumer->suppliers = {healthy.get(), refusing.get()};
    unsigned targets = GetRemainingTargetCount();
    try {
        consumer->IncInterestCount();
        ADD_FAILURE() << "no failure raised";
    } catch (const KelException& error) {
        EXPECT_THAT(error.what(), HasSubstr("cannot start"));
    }
    EXPECT_EQ(consumer->GetInterestCount(), 0u);
    EXPECT_FALSE(consumer->DoesHaveSupplInterest());
    EXPECT_EQ(healthy->GetInterestCount(), 0u);
    EXPECT_EQ(healthy->stops, 1);
    EXPECT_EQ(refusing->GetInterestCount(), 0u);
    // Neither keeps a reference from the list that was being filled.
    EXPECT_EQ(healthy->GetRefCount(), 1u);
    EXPECT_EQ(refusing->GetRefCount(), 1u);
    EXPECT_EQ(GetRemainingTargetCount(), targets);

    // A supplier failed at ChangeInterest fails its consumer already when the consumer is determined.
    Held<> heir("heir");
    heir->suppliers = {failed.get()};
    EXPECT_THROW(heir->IncInterestCount(), KelException);
    EXPECT_EQ(heir->GetFailReason().view(), "gone");
    EXPECT_EQ(heir->GetInterestCount(), 0u);
}

TEST_F(ActorInterestTest, TheLastReleaseNeverThrowsAndGivesBackWhatTheFirstTook) {
    Held<> supplier("supplier"), actor("consumer");
    actor->suppliers = {supplier.get()};
    unsigned targets = GetRemainingTargetCount();
    {
        InterestPtr<const Actor> interest(actor.get());
        actor->Fail("cycle", PS_DetermineState);
        actor->stopInterestThrows = true;
    } // released from a destructor
    EXPECT_EQ(actor->GetInterestCount(), 0u);
    EXPECT_EQ(actor->stops, 1);
    EXPECT_EQ(supplier->GetInterestCount(), 0u);
    EXPECT_EQ(GetRemainingTargetCount(), targets);

    // A failure at Validation keeps the supplier interest; the release still gives it back.
    actor->stopInterestThrows = false;
    actor->ClearFail();
    {
        InterestPtr<const Actor> interest(actor.get());
        actor->Fail("invalid", PS_Validation);
        EXPECT_TRUE(actor->DoesHaveSupplInterest());
    }
    EXPECT_FALSE(actor->DoesHaveSupplInterest());
    EXPECT_EQ(supplier->GetInterestCount(), 0u);
    EXPECT_EQ(GetRemainingTargetCount(), targets);
}

TEST_F(ActorInterestTest, InvalidationKeepsSuppliersWanted) {
    Held<> source("source"), supplier("supplier"), actor("consumer");
    supplier->suppliers = {source.get()};
    actor->suppliers = {supplier.get()};
    InterestPtr<const Actor> interest(actor.get());
    unsigned targets = GetRemainingTargetCount();
    ASSERT_EQ(supplier->GetInterestCount(), 1u);

    UpdateMarker::CommitLastTS();
    source->Invalidate();
    EXPECT_TRUE(actor->GetLastChangeTS() == source->GetStoredChangeTS());
    EXPECT_EQ(actor->invalidations, 1);
    EXPECT_EQ(supplier->invalidations, 1);
    EXPECT_EQ(supplier->stops, 0); // never dropped to zero interest on the way
    EXPECT_EQ(source->stops, 0);
    EXPECT_EQ(supplier->GetInterestCount(), 1u);
    EXPECT_EQ(source->GetInterestCount(), 1u);
    EXPECT_EQ(GetRemainingTargetCount(), targets);
}

namespace {
/// A supplier that notes in a shared log when its last interest goes.
class LoggedActor : public TestActor {
public:
    using TestActor::TestActor;
    std::vector<std::string>* log = nullptr;

protected:
    void StopInterest() const override {
        log->push_back(GetID().GetStr());
        TestActor::StopInterest();
    }
};
} // namespace

TEST_F(ActorInterestTest, ManySuppliersAreHeldAsOftenAsVisitedAndAllGivenBack) {
    // More suppliers than an actor usually has, one of them visited twice.
    const char* names[] = {"s0", "s1", "s2", "s3", "s4", "s5"};
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Held<LoggedActor>>> suppliers;
    Held<> actor("consumer");
    for (const char* name : names) {
        suppliers.push_back(std::make_unique<Held<LoggedActor>>(name));
        suppliers.back()->get()->log = &log;
        actor->suppliers.push_back(suppliers.back()->get());
    }
    actor->suppliers.push_back(suppliers[4]->get());

    actor->IncInterestCount();
    for (std::size_t i = 0; i != suppliers.size(); ++i)
        EXPECT_EQ(actor->CountSupplInterestIn(suppliers[i]->get()), i == 4 ? 2u : 1u) << names[i];
    EXPECT_EQ(suppliers[4]->get()->GetInterestCount(), 2u);

    // A new determination takes the new interests before the old ones go: no supplier drops to zero on the way.
    UpdateMarker::CommitLastTS();
    actor->InvalidateAt(UpdateMarker::GetFreshTS());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(actor->CountSupplInterestIn(suppliers[5]->get()), 1u);

    actor->DecInterestCount();
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4", "s5"}));
    for (const auto& supplier : suppliers)
        EXPECT_EQ(supplier->get()->GetInterestCount(), 0u);
    EXPECT_FALSE(actor->DoesHaveSupplInterest());
}

TEST_F(ActorInterestTest, ListsOfEveryLengthHoldEachSupplierOnceAndGiveEveryOneBack) {
    // Up to three suppliers stay in the list itself, a fourth moves the third out with the rest.
    const char* names[] = {"s0", "s1", "s2", "s3", "s4", "s5"};
    for (std::size_t length = 0; length <= std::size(names); ++length) {
        std::vector<std::string> log;
        std::vector<std::string> visited;
        std::vector<std::unique_ptr<Held<LoggedActor>>> suppliers;
        Held<> actor("consumer");
        for (std::size_t i = 0; i != length; ++i) {
            visited.push_back(names[i]);
            suppliers.push_back(std::make_unique<Held<LoggedActor>>(names[i]));
            suppliers.back()->get()->log = &log;
            actor->suppliers.push_back(suppliers.back()->get());
        }

        actor->IncInterestCount();
        EXPECT_TRUE(actor->DoesHaveSupplInterest()) << length;
        for (const auto& supplier : suppliers) {
            EXPECT_EQ(actor->CountSupplInterestIn(supplier->get()), 1u) << length;
            EXPECT_EQ(supplier->get()->GetRefCount(), 2u) << length;
        }
        EXPECT_EQ(actor->CountSupplInterestIn(actor.get()), 0u) << length;

        actor->DecInterestCount();
        std::sort(log.begin(), log.end());
        EXPECT_EQ(log, visited) << length;
        for (const auto& supplier : suppliers) {
            EXPECT_EQ(supplier->get()->GetInterestCount(), 0u) << length;
            EXPECT_EQ(supplier->get()->GetRefCount(), 1u) << length;
        }
    }
}

TEST_F(ActorInterestTest, InterestPtrTakesTheNewBeforeReleasingTheOld) {
    Held<> first("first"), second("second");
    InterestPtr<const Actor> holder(first.get());
    EXPECT_EQ(first->GetRefCount(), 2u);
    holder = InterestPtr<const Actor>(first.get());
    EXPECT_EQ(first->stops, 0);
    EXPECT_EQ(first->GetInterestCount(), 1u);
    InterestPtr<const Actor> copy(holder);
    EXPECT_EQ(first->GetInterestCount(), 2u);
    holder = second.get();
    EXPECT_EQ(first->GetInterestCount(), 1u);
    EXPECT_EQ(second->GetInterestCount(), 1u);
    copy.reset();
    EXPECT_EQ(first->GetInterestCount(), 0u);
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_EQ(first->stops, 1);
}

TEST_F(ActorInterestTest, DestroyingAnActorGivesBackItsSupplierInterest) {
    Held<> supplier("supplier");
    unsigned targets = GetRemainingTargetCount();
    {
        Held<> actor("consumer");
        actor->suppliers = {supplier.get()};
        actor->IncInterestCount();
        EXPECT_EQ(supplier->GetInterestCount(), 1u);
    }
    EXPECT_EQ(supplier->GetInterestCount(), 0u);
    EXPECT_EQ(GetRemainingTargetCount(), targets);
}

TEST_F(ActorInterestTest, AnActorIsBusyChangingItsInterestWhileItStartsAndStopsIt) {
    // An update of the actor from inside its first or last interest is a recursion, whether the actor was busy with
    // nothing else or with its own update; afterwards it is busy with what it was before.
    Held<> actor;
    std::vector<std::string> refusals;
    actor->duringInterestChange = [&](const TestActor& self) {
        try {
            self.CertainUpdate(PS_Validation);
            refusals.push_back("none");
        } catch (const KelException& error) {
            refusals.push_back(error.what());
        }
    };
    const std::string whileChanging =
        "Cannot start Validation while doing ChangeInterest; check for recursive dependencies";
    { InterestPtr<const Actor> interest(actor.get()); }
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_THAT(refusals[0], HasSubstr(whileChanging));
    EXPECT_THAT(refusals[1], HasSubstr(whileChanging));
    EXPECT_EQ(actor->GetInterestCount(), 0u);
    EXPECT_NO_THROW(actor->CertainUpdate(PS_MetaInfo)); // no mark stays behind

    refusals.clear();
    std::string afterwards;
    actor->work = [&](TestActor& self, ProgressState state) {
        if (state == PS_Commit) {
            { InterestPtr<const Actor> interest(&self); }
            try {
                self.CertainUpdate(PS_Commit);
            } catch (const KelException& error) {
                afterwards = error.what();
            }
        }
        return AVS_Ready;
    };
    actor->CertainUpdate(PS_Commit);
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_THAT(refusals[0], HasSubstr(whileChanging));
    EXPECT_THAT(refusals[1], HasSubstr(whileChanging));
    EXPECT_THAT(afterwards, HasSubstr("Cannot start Commit while doing Commit"));
}

TEST_F(ActorInterestTest, ConcurrentInterestOnOneActorRunsTransitionsInPairs) {
    Held<> supplier("supplier"), actor("consumer");
    actor->suppliers = {supplier.get()};
    actor->DetermineState();
    supplier->DetermineState();
    unsigned targets = GetRemainingTargetCount();
    constexpr int nrThreads = 4;
    std::vector<std::thread> threads;
    threads.reserve(nrThreads);
    for (int t = 0; t < nrThreads; ++t)
        threads.emplace_back([&] {
            SuspendTrigger::Blocker quiet; // worker threads report nothing
            for (int i = 0; i < 2000; ++i) {
                InterestPtr<const Actor> interest(actor.get());
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(actor->GetInterestCount(), 0u);
    EXPECT_EQ(supplier->GetInterestCount(), 0u);
    EXPECT_EQ(actor->starts.load(), actor->stops.load());
    EXPECT_GE(actor->starts.load(), 1);
    EXPECT_FALSE(actor->DoesHaveSupplInterest());
    EXPECT_EQ(GetRemainingTargetCount(), targets);
}

TEST_F(ActorInterestTest, InterestsTakenAndGivenBackBesideTransitionsAreCountedExactly) {
    // The count and the transition share one word: interests that only raise or lower the count, on threads that
    // each hold one throughout, change it while others run the first and last interest of a second actor that shares
    // the supplier. Nothing may get lost either way.
    Held<> supplier("supplier"), held("held"), cycled("cycled");
    held->suppliers = {supplier.get()};
    cycled->suppliers = {supplier.get()};
    for (const Actor* actor : {supplier.get(), held.get(), cycled.get()})
        actor->DetermineState();
    unsigned targets = GetRemainingTargetCount();
    constexpr int nrThreads = 4;
    constexpr int nrRounds = 2000;
    std::atomic<int> lostInterest = 0;
    // A second interest in an actor whose first one runs on another thread takes the quick path, before that first
    // interest has taken its suppliers: held's first interest is taken here, so that the supplier is held by it
    // before the rounds begin, and what is counted is what the rounds change.
    std::optional<InterestPtr<const Actor>> started(std::in_place, held.get());
    std::vector<std::thread> threads;
    threads.reserve(nrThreads);
    for (int t = 0; t < nrThreads; ++t)
        threads.emplace_back([&, t] {
            SuspendTrigger::Blocker quiet; // worker threads report nothing
            InterestPtr<const Actor> keep(held.get());
            for (int i = 0; i < nrRounds; ++i) {
                InterestPtr<const Actor> again(held.get());
                InterestPtr<const Actor> first(t % 2 ? cycled.get() : supplier.get());
                if (held->GetInterestCount() < 2 || supplier->GetInterestCount() == 0)
                    ++lostInterest;
            }
        });
    for (auto& thread : threads)
        thread.join();
    started.reset();
    EXPECT_EQ(lostInterest.load(), 0);
    for (const Actor* actor : {supplier.get(), held.get(), cycled.get()})
        EXPECT_EQ(actor->GetInterestCount(), 0u) << actor->GetName();
    EXPECT_EQ(held->starts.load(), held->stops.load());
    EXPECT_EQ(cycled->starts.load(), cycled->stops.load());
    EXPECT_EQ(GetRemainingTargetCount(), targets);
    // Every transition was left: one more interest runs its first and last interest on this thread.
    const int starts = cycled->starts.load();
    {
        InterestPtr<const Actor> interest(cycled.get());
        EXPECT_EQ(cycled->starts.load(), starts + 1);
        EXPECT_EQ(supplier->GetInterestCount(), 1u);
    }
    EXPECT_EQ(cycled->stops.load(), starts + 1);
}

TEST_F(ActorInterestTest, ALastReleaseThatFreesManyAtOnceGivesBackEveryOneOfThemOnce) {
    // A consumer of twenty-four suppliers, more than wait in the thread's own slots, each the end of a chain of three:
    // its last release frees all of them at once, and each of those its own chain.
    constexpr int nrSuppliers = 24;
    constexpr int chainLength = 3;
    std::vector<std::unique_ptr<Held<>>> actors;
    Held<> consumer("consumer");
    for (int s = 0; s != nrSuppliers; ++s) {
        const TestActor* previous = nullptr;
        for (int step = 0; step != chainLength; ++step) {
            actors.push_back(std::make_unique<Held<>>("link"));
            if (previous)
                actors.back()->get()->suppliers = {previous};
            previous = actors.back()->get();
        }
        consumer->suppliers.push_back(previous);
    }
    unsigned targets = GetRemainingTargetCount();
    consumer->IncInterestCount();
    for (const auto& actor : actors) {
        EXPECT_EQ(actor->get()->GetInterestCount(), 1u);
        EXPECT_EQ(actor->get()->starts, 1);
    }

    consumer->DecInterestCount();
    for (const auto& actor : actors) {
        EXPECT_EQ(actor->get()->GetInterestCount(), 0u);
        EXPECT_EQ(actor->get()->stops, 1);
        EXPECT_FALSE(actor->get()->DoesHaveSupplInterest());
        EXPECT_EQ(actor->get()->GetRefCount(), 1u) << "a reference taken on the way was kept";
    }
    EXPECT_EQ(GetRemainingTargetCount(), targets);
}
