/*
 * Exercises how actors determine their change time stamps, update through their suppliers, fail,
 * suspend and get invalidated. Tests wire actors together through `suppliers`, optionally replace
 * the `work` of one, then drive it with SuspendibleUpdate or CertainUpdate and read back progress,
 * failure and the counters `updates`, `walks` and `invalidations`. Change travels by pull: a
 * supplier gets a later time stamp, and its consumer notices only when it is next queried or
 * updated. The time stamps and the suspend level are static state shared by all actors, so
 * expectations mostly compare stamps with each other.
 */
#include "core/actors/Actor.h"

#include "TestActor.h"
#include "core/actors/InvalidationBlock.h"
#include "core/actors/UpdateMarker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;
using ::testing::HasSubstr;

namespace {

class ActorTest : public ::testing::Test {
protected:
    // Being a fixture member, this is constructed and destroyed around each test body, since gtest
    // builds a new fixture per test. The suspension test raises the static suspend level and never
    // lowers it itself.
    SuspensionReset reset;
};

/// A change made outside any update, stamped with a new time stamp.
void Change(const Actor* actor) {
    // The order matters: an actor invalidated at the time stamp it already stores keeps its state,
    // so the stamp has to move on before Invalidate.
    UpdateMarker::CommitLastTS();
    actor->Invalidate();
}

const char* const s_RecursionAtDetermine =
    "Cannot start DetermineState while doing DetermineState; check for recursive dependencies";

} // namespace

// An actor without suppliers ends up at change stamp 1, so a consumer that reports `ts` can only
// have taken it from its supplier. The invalidation count stays 0 because a first determination
// has no earlier result to discard.
TEST_F(ActorTest, FirstDeterminationTakesTheSuppliersLatestChangeWithoutInvalidating) {
    Held<> lone, supplier, consumer;
    EXPECT_EQ(lone->GetLastChangeTS(), 1u);
    EXPECT_EQ(lone->GetProgress(), PS_None);

    unsigned ts = UpdateMarker::GetFreshTS();
    supplier->MarkTS(ts);
    consumer->suppliers = {supplier.get()};
    EXPECT_EQ(consumer->GetLastChangeTS(), ts);
    EXPECT_EQ(consumer->invalidations, 0);
    EXPECT_EQ(consumer->GetLastDetermineTS(), UpdateMarker::impl::tsLast.load());
}

TEST_F(ActorTest, UpdateBringsSuppliersFirstAndDoesNotRepeatWork) {
    Held<> supplier("supplier"), consumer("consumer");
    consumer->suppliers = {supplier.get()};
    EXPECT_EQ(consumer->SuspendibleUpdate(PS_PrimaryData), AVS_Ready);
    EXPECT_EQ(supplier->GetProgress(), PS_PrimaryData);
    EXPECT_EQ(consumer->GetProgress(), PS_PrimaryData);
    EXPECT_EQ(supplier->updates, 1);
    EXPECT_EQ(consumer->updates, 1);

    // Reached states answer at once; above primary data the suppliers are not updated again.
    EXPECT_EQ(consumer->SuspendibleUpdate(PS_MetaInfo), AVS_Ready);
    EXPECT_EQ(consumer->SuspendibleUpdate(PS_PrimaryData), AVS_Ready);
    EXPECT_EQ(consumer->updates, 1);
    // Validation lies above what was reached, so the consumer's own work runs a second time. The
    // supplier is left at PS_PrimaryData with its single update, which shows that a consumer's
    // higher state does not pull its suppliers up with it.
    EXPECT_EQ(consumer->SuspendibleUpdate(PS_Validation), AVS_Ready);
    EXPECT_EQ(consumer->updates, 2);
    EXPECT_EQ(supplier->updates, 1);
    EXPECT_EQ(supplier->GetProgress(), PS_PrimaryData);
    EXPECT_TRUE(consumer->Is(PS_Validation));
    EXPECT_EQ(consumer->GetProgress(), PS_Validation);
    EXPECT_EQ(consumer->SuspendibleUpdate(PS_Validation), AVS_Ready);
}

TEST_F(ActorTest, TheWorkOfAnUpdateWalksTheSuppliersAgainOnlyWhenOneMayHaveBeenSetBack) {
    struct Case {
        const char* what;
        /// What the consumer's work does before it walks its suppliers again.
        std::function<void(TestActor& supplier, TestActor& other)> before;
        ProgressState asked;
        bool walksAgain;
    };
    // Each row is one thing that can happen between the walk made by the update itself and the
    // second walk made from inside the work. The last two rows leave the supplier untouched but
    // still expect a new walk: activity by another actor is enough to make the earlier walk no
    // longer count.
    const Case cases[] = {
        {"nothing", [](TestActor&, TestActor&) {}, PS_PrimaryData, false},
        {"an earlier state is asked", [](TestActor&, TestActor&) {}, PS_MetaInfo, false},
        {"a later state is asked", [](TestActor&, TestActor&) {}, PS_Validation, true},
        {"the supplier was invalidated",
         [](TestActor& supplier, TestActor&) { supplier.InvalidateAt(supplier.GetStoredChangeTS() + 1); },
         PS_PrimaryData, true},
        {"a new time stamp", [](TestActor&, TestActor&) { UpdateMarker::TriggerFreshTS(); }, PS_PrimaryData, true},
        {"the supplier failed", [](TestActor& supplier, TestActor&) { supplier.Fail("broken", PS_MetaInfo); },
         PS_PrimaryData, true},
        {"the supplier was set back", [](TestActor& supplier, TestActor&) { supplier.SetBackTo(PS_MetaInfo); },
         PS_PrimaryData, true},
        {"another actor walked", [](TestActor&, TestActor& other) { other.UpdateSuppliers(PS_PrimaryData); },
         PS_PrimaryData, true},
        {"another actor was updated", [](TestActor&, TestActor& other) { other.SuspendibleUpdate(PS_PrimaryData); },
         PS_PrimaryData, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New actors for each row keep the counters and progress of one case out of the next.
        Held<> supplier("supplier"), consumer("consumer"), other("other");
        consumer->suppliers = {supplier.get()};
        other->suppliers = {supplier.get()};
        int walksBefore = 0;
        int walksAfter = 0;
        ProgressState supplierBefore = PS_None;
        bool supplierFailed = false;
        // Starts at the unsuccessful answer, so that a row whose work never ran cannot pass the
        // AVS_Ready check below.
        ActorVisitState again = AVS_SuspendedOrFailed;
        // Runs after the update has already walked the suppliers, so `walksBefore` includes that
        // first walk. The supplier's progress and failure are sampled after the disturbance but
        // before the second walk, because that walk may repair the progress. The lambda captures
        // the locals by reference and is only valid within this iteration.
        consumer->work = [&](TestActor& self, ProgressState) {
            c.before(*supplier.get(), *other.get());
            supplierBefore = supplier->GetProgress();
            supplierFailed = supplier->WasFailed();
            walksBefore = self.walks;
            again = self.UpdateSuppliers(c.asked);
            walksAfter = self.walks;
            return again;
        };
        const ActorVisitState updated = consumer->SuspendibleUpdate(PS_PrimaryData);
        EXPECT_EQ(walksAfter > walksBefore, c.walksAgain);
        if (supplierFailed) {
            // The failure that the walk met is the consumer's too.
            EXPECT_EQ(again, AVS_SuspendedOrFailed);
            EXPECT_EQ(updated, AVS_SuspendedOrFailed);
            EXPECT_EQ(consumer->GetFailReason().view(), supplier->GetFailReason().view());
            continue;
        }
        EXPECT_EQ(again, AVS_Ready);
        EXPECT_EQ(updated, AVS_Ready);
        // What the walk found set back, it brought to the state again.
        EXPECT_GE(supplier->GetProgress(), c.asked);
        // A second supplier update is due only if the supplier stood below the asked state. Set
        // back to PS_MetaInfo with PS_PrimaryData asked, it is updated twice; after a mere new
        // time stamp it still stands at PS_PrimaryData, so the walk happens but the count stays 1.
        EXPECT_EQ(supplier->updates, supplierBefore < c.asked ? 2 : 1);
    }

    // Outside the work of the update that walked, every walk is made.
    Held<> supplier("supplier"), consumer("consumer");
    consumer->suppliers = {supplier.get()};
    consumer->CertainUpdate(PS_PrimaryData);
    const int walks = consumer->walks;
    EXPECT_EQ(consumer->UpdateSuppliers(PS_PrimaryData), AVS_Ready);
    EXPECT_EQ(consumer->walks, walks + 1);
}

TEST_F(ActorTest, OutcomeOfOwnWork) {
    struct Case {
        const char* what;
        std::function<ActorVisitState(TestActor&, ProgressState)> work;
        ActorVisitState answer;
        ProgressState progress;
        bool failed;
    };
    // The answer of the work is not the last word: AVS_Ready lifts the actor to the asked state
    // unless it is already higher, and a recorded failure turns AVS_Ready into
    // AVS_SuspendedOrFailed. A failure leaves progress at the state it was recorded for, while
    // yielding leaves it at PS_None.
    const Case cases[] = {
        {"ready without raising", [](TestActor&, ProgressState) { return AVS_Ready; }, AVS_Ready, PS_PrimaryData,
         false},
        {"raises to a higher state itself",
         [](TestActor& a, ProgressState) {
             a.SetProgress(PS_Validation);
             return AVS_Ready;
         },
         AVS_Ready, PS_Validation, false},
        {"yields", [](TestActor&, ProgressState) { return AVS_SuspendedOrFailed; }, AVS_SuspendedOrFailed, PS_None,
         false},
        {"fails itself and answers ready",
         [](TestActor& a, ProgressState s) {
             a.Fail("broken", s);
             return AVS_Ready;
         },
         AVS_SuspendedOrFailed, PS_PrimaryData, true},
        {"fails at an earlier state and answers ready",
         [](TestActor& a, ProgressState) {
             a.Fail("no meta info", PS_MetaInfo);
             return AVS_Ready;
         },
         AVS_SuspendedOrFailed, PS_MetaInfo, true},
        {"throws", [](TestActor&, ProgressState) -> ActorVisitState { throwKelErrD("disk gone"); },
         AVS_SuspendedOrFailed, PS_PrimaryData, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held<> actor;
        actor->work = c.work;
        EXPECT_EQ(actor->SuspendibleUpdate(PS_PrimaryData), c.answer);
        EXPECT_EQ(actor->GetProgress(), c.progress);
        EXPECT_EQ(actor->WasFailed(), c.failed);
        EXPECT_EQ(actor->GetLastDetermineTS() != 0, true);
        // The busy state is always given back: a lower state can be asked for again.
        EXPECT_NO_THROW(Actor::UpdateLock(actor.get(), PS_DetermineState));
    }
}

TEST_F(ActorTest, ThrowingWorkFailsWithItsMessageAndCertainUpdateRaisesIt) {
    Held<> actor("broken");
    actor->work = [](TestActor&, ProgressState) -> ActorVisitState { throwKelErrD("disk gone"); };
    EXPECT_EQ(actor->SuspendibleUpdate(PS_PrimaryData), AVS_SuspendedOrFailed);
    // A failure counts from its own state upwards: states below PS_PrimaryData are not reported as
    // failed.
    EXPECT_TRUE(actor->IsFailed(PS_PrimaryData));
    EXPECT_FALSE(actor->IsFailed(PS_MetaInfo));
    EXPECT_THAT(actor->GetFailReason().c_str(), HasSubstr("Tarkel Error: disk gone"));
    // Failed at the state: the progress bits equal it, yet the state is not there.
    EXPECT_EQ(actor->GetProgress(), PS_PrimaryData);
    EXPECT_FALSE(actor->Is(PS_PrimaryData));
    // Asking again returns the stored failure without running the work a second time, hence the
    // single update.
    EXPECT_EQ(actor->SuspendibleUpdate(PS_PrimaryData), AVS_SuspendedOrFailed);
    EXPECT_EQ(actor->updates, 1);
    try {
        actor->CertainUpdate(PS_PrimaryData);
        ADD_FAILURE() << "no failure raised";
    } catch (const KelException& error) {
        EXPECT_THAT(error.what(), HasSubstr("broken: Actor"));
        EXPECT_THAT(error.what(), HasSubstr("disk gone"));
    }
}

TEST_F(ActorTest, SuspensionStopsBeforeOwnWorkWithoutFailingAndCertainUpdateIgnoresIt) {
    Held<> supplier("supplier"), consumer("consumer");
    consumer->suppliers = {supplier.get()};
    SuspendTrigger::MarkProgress();
    ++SuspendTrigger::s_SuspendLevel;

    EXPECT_EQ(consumer->SuspendibleUpdate(PS_PrimaryData), AVS_SuspendedOrFailed);
    EXPECT_EQ(supplier->updates + consumer->updates, 0);
    // AVS_SuspendedOrFailed covers two outcomes, so a caller has to ask WasFailed to tell them
    // apart. Here no work ran and no failure was stored, which leaves both actors free to be
    // updated later.
    EXPECT_FALSE(consumer->WasFailed());
    EXPECT_FALSE(supplier->WasFailed());
    EXPECT_TRUE(SuspendTrigger::DidSuspend());

    // The suspend level is still raised at this point, yet the consumer and its supplier are both
    // brought to the state.
    consumer->CertainUpdate(PS_PrimaryData);
    EXPECT_TRUE(consumer->Is(PS_PrimaryData));
    EXPECT_EQ(supplier->updates, 1);
}

TEST_F(ActorTest, SupplierFailureIsInheritedAndAStuckSupplierIsAnError) {
    Held<> supplier("supplier"), consumer("consumer");
    consumer->suppliers = {supplier.get()};
    supplier->work = [](TestActor&, ProgressState) -> ActorVisitState { throwKelErrD("no file"); };
    EXPECT_EQ(consumer->SuspendibleUpdate(PS_PrimaryData), AVS_SuspendedOrFailed);
    // The consumer fails at the state it was asked for and shares the supplier's reason, without
    // its own work being started.
    EXPECT_EQ(consumer->GetFailState(), PS_PrimaryData);
    EXPECT_EQ(consumer->GetFailReason().view(), supplier->GetFailReason().view());
    EXPECT_EQ(consumer->updates, 0);

    Held<> stuck("stuck"), waiting("waiting");
    waiting->suppliers = {stuck.get()};
    // Answers AVS_SuspendedOrFailed although it has not failed and nothing is suspended. The
    // consumer cannot wait for or inherit anything from that, so its update throws, naming both
    // actors, and its progress stays at PS_None.
    stuck->work = [](TestActor&, ProgressState) { return AVS_SuspendedOrFailed; };
    try {
        waiting->SuspendibleUpdate(PS_PrimaryData);
        ADD_FAILURE() << "no error raised";
    } catch (const KelException& error) {
        EXPECT_THAT(error.what(), HasSubstr("waiting: Actor"));
        EXPECT_THAT(error.what(), HasSubstr("unexpected state after SuspendibleUpdate() of supplier\nstuck: Actor"));
    }
    EXPECT_EQ(waiting->GetProgress(), PS_None);
}

TEST_F(ActorTest, ASupplierChangeInvalidatesItsConsumersOnTheirNextUse) {
    Held<> supplier("supplier"), consumer("consumer");
    consumer->suppliers = {supplier.get()};
    consumer->CertainUpdate(PS_PrimaryData);

    Change(supplier.get());
    unsigned changed = supplier->GetStoredChangeTS();
    EXPECT_EQ(supplier->GetProgress(), PS_None);
    EXPECT_EQ(supplier->invalidations, 1);
    EXPECT_EQ(consumer->GetProgress(), PS_PrimaryData); // nothing happens until it is used
    // GetProgress above only reads the stored state, whereas Is determines the state first. That
    // call finds the supplier's later stamp and invalidates the consumer, so these checks depend
    // on their order.
    EXPECT_FALSE(consumer->Is(PS_PrimaryData));
    EXPECT_EQ(consumer->invalidations, 1);
    EXPECT_EQ(consumer->GetLastChangeTS(), changed);

    consumer->CertainUpdate(PS_PrimaryData);
    EXPECT_EQ(supplier->updates, 2);
    EXPECT_EQ(consumer->updates, 2);
    // Work done by an update carries the time stamp it was derived from, so the next query finds nothing new.
    EXPECT_TRUE(consumer->Is(PS_PrimaryData));
    EXPECT_EQ(consumer->GetLastChangeTS(), changed);
}

TEST_F(ActorTest, InvalidationEdges) {
    Held<> never;
    never->Invalidate(); // never determined: nothing to do
    EXPECT_EQ(never->GetStoredChangeTS(), 0u);
    EXPECT_EQ(never->invalidations, 0);

    Held<> actor;
    // Determination gives the actor a change stamp; without one, invalidation does nothing, as
    // shown above with `never`.
    actor->DetermineState();
    actor->Fail("bad", PS_Validation);
    actor->InvalidateAt(actor->GetStoredChangeTS()); // the same time stamp changes nothing
    EXPECT_TRUE(actor->WasFailed());
    EXPECT_EQ(actor->invalidations, 0);

    unsigned ts = actor->GetStoredChangeTS() + 5;
    actor->InvalidateAt(ts);
    EXPECT_FALSE(actor->WasFailed());
    EXPECT_EQ(actor->GetProgress(), PS_None);
    EXPECT_EQ(actor->GetStoredChangeTS(), ts);
    EXPECT_EQ(actor->invalidations, 1);
}

TEST_F(ActorTest, ACycleFailsBothAtDeterminationAndRecoversOnceMended) {
    Held<> a("a"), b("b");
    a->suppliers = {b.get()};
    b->suppliers = {a.get()};
    // Determining `a` visits `b`, which visits `a` again while it is still busy with
    // PS_DetermineState. The resulting error is stored as a failure in both actors rather than
    // thrown to the caller.
    a->DetermineState();
    for (const TestActor* actor : {a.get(), b.get()}) {
        EXPECT_EQ(actor->GetFailState(), PS_DetermineState);
        EXPECT_THAT(actor->GetFailReason().c_str(), HasSubstr(s_RecursionAtDetermine));
    }
    EXPECT_EQ(a->SuspendibleUpdate(PS_PrimaryData), AVS_SuspendedOrFailed);
    EXPECT_EQ(a->updates + b->updates, 0);

    // Still a cycle at the next time stamp: determined again, failed again, nothing thrown.
    a->TriggerEvaluation();
    EXPECT_NO_THROW(EXPECT_TRUE(a->IsFailed()));
    EXPECT_TRUE(b->WasFailed());

    // Only the link from `b` back to `a` is removed; `a` still depends on `b`, so updating `a`
    // must bring `b` to PS_PrimaryData too. The new evaluation is what clears the stored failures.
    b->suppliers.clear();
    a->TriggerEvaluation();
    EXPECT_FALSE(a->IsFailed());
    EXPECT_FALSE(b->IsFailed());
    EXPECT_EQ(a->SuspendibleUpdate(PS_PrimaryData), AVS_Ready);
    EXPECT_TRUE(b->Is(PS_PrimaryData));
}

TEST_F(ActorTest, BusyStatesNestDownwardsOnly) {
    Held<> actor;
    // Held until the end of the test. While it lives, a lower state may be entered, but the same
    // or a higher one throws; a lock on a null actor does nothing and accepts any state.
    Actor::UpdateLock update(actor.get(), PS_PrimaryData);
    { Actor::UpdateLock lower(actor.get(), PS_DetermineState); }
    try {
        Actor::UpdateLock again(actor.get(), PS_PrimaryData);
        ADD_FAILURE() << "no recursion error";
    } catch (const KelException& error) {
        EXPECT_STREQ(error.what(),
                     "Cannot start PrimaryData while doing PrimaryData; check for recursive dependencies");
    }
    EXPECT_THROW(Actor::UpdateLock(actor.get(), PS_Commit), KelException);
    EXPECT_NO_THROW(Actor::UpdateLock(nullptr, PS_Commit));
    EXPECT_STREQ(GetProgressStateName(ShiftedState(PS_Passor)), "Passor");
    EXPECT_STREQ(GetProgressStateName(0), "Unknown progress");
    EXPECT_STREQ(GetProgressStateName(ShiftedState(PS_DataReady)), "PrimaryData");
}

TEST_F(ActorTest, PassorsTakeNoPartInPropagation) {
    Held<> passor("passor"), consumer("consumer");
    passor->SetPassor();
    // Gives the passor a stamp later than 1, so that the consumer would show it if the visit took
    // passors into account.
    passor->MarkTS(UpdateMarker::GetFreshTS());
    consumer->suppliers = {passor.get()};

    EXPECT_EQ(passor->SuspendibleUpdate(PS_Commit), AVS_Ready);
    EXPECT_EQ(passor->updates, 0);
    EXPECT_EQ(consumer->GetLastChangeTS(), 1u); // the visit skipped the passor's time stamp
    EXPECT_EQ(consumer->SuspendibleUpdate(PS_PrimaryData), AVS_Ready);
    EXPECT_EQ(passor->updates, 0);

    // Read before the interest is taken, to show that interest in a passor adds no remaining
    // targets.
    unsigned targets = GetRemainingTargetCount();
    InterestPtr<const Actor> interest(passor.get());
    EXPECT_FALSE(passor->DoesHaveSupplInterest());
    EXPECT_EQ(GetRemainingTargetCount(), targets);

    // Being a passor does not hide a failure: the same kind of request that was answered with
    // AVS_Ready now is not.
    passor->Fail("gone", PS_MetaInfo);
    EXPECT_EQ(passor->SuspendibleUpdate(PS_PrimaryData), AVS_SuspendedOrFailed);
}

TEST_F(ActorTest, InvalidationBlockKeepsInterestAndSkipsDoInvalidate) {
    Held<> supplier("supplier"), consumer("consumer");
    consumer->suppliers = {supplier.get()};
    // Interest in the consumer extends to its supplier, and it must exist before the block to show
    // that the block keeps it.
    InterestPtr<const Actor> interest(consumer.get());
    ASSERT_TRUE(consumer->DoesHaveSupplInterest());
    {
        // Blocks nest: the end of the inner one below must leave the actor blocked until this
        // outer one goes out of scope.
        InvalidationBlock block(consumer.get());
        EXPECT_TRUE(consumer->IsInvalidationBlocked());
        { InvalidationBlock again(consumer.get()); }
        EXPECT_TRUE(consumer->IsInvalidationBlocked());
        consumer->Fail("bad", PS_Validation);
        Change(supplier.get());
        // Takes over the supplier's new stamp and clears failure and progress like an ordinary
        // invalidation, but `invalidations` stays 0 where it would otherwise be 1. The supplier
        // keeps exactly one interest, so nothing was released or counted twice.
        block.ProcessChange();
        EXPECT_FALSE(consumer->WasFailed());
        EXPECT_EQ(consumer->GetProgress(), PS_None);
        EXPECT_EQ(consumer->GetStoredChangeTS(), supplier->GetStoredChangeTS());
        EXPECT_EQ(consumer->invalidations, 0);
        EXPECT_TRUE(consumer->DoesHaveSupplInterest());
        EXPECT_EQ(supplier->GetInterestCount(), 1u);
    }
    EXPECT_FALSE(consumer->IsInvalidationBlocked());
}
