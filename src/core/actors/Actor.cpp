#include "core/actors/Actor.h"

#include "core/actors/DeterminationEnd.h"
#include "core/actors/SuspendTrigger.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kel {

const char* GetProgressStateName(std::uint32_t shiftedState) {
    switch (shiftedState) {
    case ShiftedState(PS_DetermineCheck): return "DetermineCheck";
    case ShiftedState(PS_DetermineState): return "DetermineState";
    case ShiftedState(PS_ChangeInterest): return "ChangeInterest";
    case ShiftedState(PS_MetaInfo): return "MetaInfo";
    case ShiftedState(PS_PrimaryData): return "PrimaryData";
    case ShiftedState(PS_Validation): return "Validation";
    case ShiftedState(PS_Commit): return "Commit";
    case ShiftedState(PS_Passor): return "Passor";
    default: return "Unknown progress";
    }
}

// ---- busy states

namespace {

/// The actors whose determination another one met, by identity only, while that determination runs; allocated when
/// the first is met. Asked at the end of every determination: in static TLS, as the thread record is.
[[gnu::tls_model("initial-exec")]] thread_local std::vector<const Actor*>* t_MetWhileDetermining = nullptr;

/// How many times a walk on this thread met an actor while it was determining: a step that sees the count change met
/// one, and what failed in it may have failed for that alone.
[[gnu::tls_model("initial-exec")]] constinit thread_local unsigned t_MetWhileDeterminingCount = 0;

/// The invalidations under way on this thread, innermost first, on the stack of InvalidateAt.
struct InvalidationUnderWay {
    const Actor* actor;
    const InvalidationUnderWay* outer;
};
[[gnu::tls_model("initial-exec")]] constinit thread_local const InvalidationUnderWay* t_Invalidating = nullptr;

/// Whether the actor is being invalidated further up this thread's stack: its calculator and supplier interests
/// are being replaced there, and whoever made them may still be working with them.
bool IsBeingInvalidated(const Actor* actor) {
    for (const InvalidationUnderWay* step = t_Invalidating; step; step = step->outer)
        if (step->actor == actor)
            return true;
    return false;
}

/// Whether another determination met the actor while it was determining; it is forgotten.
bool TakeMetWhileDetermining(const Actor* actor) {
    if (!t_MetWhileDetermining)
        return false;
    auto found = std::find(t_MetWhileDetermining->begin(), t_MetWhileDetermining->end(), actor);
    if (found == t_MetWhileDetermining->end())
        return false;
    t_MetWhileDetermining->erase(found);
    if (t_MetWhileDetermining->empty()) {
        delete t_MetWhileDetermining;
        t_MetWhileDetermining = nullptr;
    }
    return true;
}

} // namespace

void NoteMetWhileDetermining(const Actor* actor) {
    ++t_MetWhileDeterminingCount;
    if (!t_MetWhileDetermining)
        t_MetWhileDetermining = new std::vector<const Actor*>;
    if (std::find(t_MetWhileDetermining->begin(), t_MetWhileDetermining->end(), actor) == t_MetWhileDetermining->end())
        t_MetWhileDetermining->push_back(actor);
}

namespace {

/// The refusal of a step that the actor is already busy with, or with an earlier one, further up the stack: the
/// rules run round in a circle. An update that meets it among its suppliers fails with it.
class RecursionRefusal : public KelException {
public:
    using KelException::KelException;
};

} // namespace

void Actor::UpdateLock::Refuse(const Actor* actor, ProgressState state, std::uint32_t busy) {
    if (actor->WasFailedAt(state))
        actor->ThrowFail();
    if (state == PS_DetermineState && busy == ShiftedState(PS_DetermineState))
        NoteMetWhileDetermining(actor);
    throw RecursionRefusal(mySSPrintF("Cannot start %s while doing %s; check for recursive dependencies",
                                      GetProgressStateName(ShiftedState(state)), GetProgressStateName(busy)));
}

// ---- construction

Actor::Actor() = default;

Actor::~Actor() {
    // The supplier interests are the actor's own; an actor destroyed while holding them gives them back.
    if (DoesHaveSupplInterest())
        StopSupplInterest();
}

const Class* Actor::GetStaticClass() {
    static Class cls(nullptr, PersistentObject::GetStaticClass(), TokenID("Actor"));
    return &cls;
}

const Class* Actor::GetDynamicClass() const {
    return GetStaticClass();
}

void Actor::AssertPropChangeRights(const char*) const {}

void Actor::AssertDataChangeRights(const char*) const {}

ActorVisitState Actor::VisitSuppliers(ActorVisitor&) const {
    return AVS_Ready;
}

ActorVisitState Actor::DoUpdate(ProgressState) {
    return AVS_Ready;
}

bool Actor::MustSuspend() {
    return SuspendTrigger::MustSuspend();
}

// ---- state determination

void Actor::DetermineStateAnew() const {
    if (IsPassor() || m_State.GetBusy() == ShiftedState(PS_DetermineCheck))
        return;
    CheckStackSpace(); // supplier chains are walked recursively

    // A failure found while determining (a cycle, a supplier that could not be determined) is looked at again
    // at every new time stamp, so that an actor whose cause was mended recovers.
    if (WasFailedAt(PS_DetermineState) && GetBusyInEffect() == 0) {
        ClearFail();
        m_State.SetProgress(PS_None);
    }
    // So is one that an invalidation in the last determination met because a determination was under way: the actor
    // is invalidated again below, which takes up its rule and interests as the change that led here did.
    // Not while the actor is being invalidated further up the stack: that would free the calculator whose rule that
    // invalidation is working out; the mark stays for a determination after it.
    bool invalidateAgain = false;
    if (m_State.Get(AF_FailedAmidDetermination) && GetBusyInEffect() == 0 && !IsBeingInvalidated(this)) {
        m_State.Clear(AF_FailedAmidDetermination);
        invalidateAgain = WasFailed();
    }

    SharedStr failReason;
    ProgressState failState = PS_None;
    auto determineSuppliers = [&] {
        UpdateMarker::DetermineChangeLock determineLock;
        UpdateLock lock(this, PS_DetermineState);
        struct MarkDetermined {
            const Actor* actor;
            ~MarkDetermined() { actor->m_LastDetermineTS = UpdateMarker::CommitLastTS(); }
        } markDetermined{this};
        return DetermineLastSupplierChange(failReason, failState);
    };
    unsigned supplierChange = determineSuppliers();
    if (invalidateAgain && supplierChange <= m_LastChangeTS) {
        // The walk committed the present time stamp, which is newer than the failed invalidation.
        supplierChange = UpdateMarker::impl::tsLast.load();
        if (supplierChange <= m_LastChangeTS)
            invalidateAgain = false;
    }

    bool invalidated = false;
    // An invalidation that cannot take the interest in the suppliers again (a storage whose new name no storage
    // can be made of, say) fails the actor: passed on, the update that found the change would end with the actor
    // unfailed, and only the next update would fail it.
    SharedStr invalidationFailure;
    if (m_LastChangeTS < supplierChange) {
        if (m_LastChangeTS != 0) {
            const unsigned metBefore = t_MetWhileDeterminingCount;
            try {
                InvalidateAt(supplierChange);
            } catch (const KelException& error) {
                invalidationFailure = error.GetAsText();
            }
            invalidated = true;
            if (t_MetWhileDeterminingCount != metBefore && (WasFailed() || !invalidationFailure.empty()))
                m_State.Set(AF_FailedAmidDetermination);
            // The failures seen belong to the suppliers before the invalidation, which may have dropped some of
            // them (a calculator, say, whose rule names a mended item): they are asked again.
            if (failState != PS_None) {
                failReason = SharedStr();
                failState = PS_None;
                determineSuppliers();
            }
        } else
            m_LastChangeTS = supplierChange; // a first determination has nothing to invalidate
    }
    if (failState == PS_None && !invalidationFailure.empty()) {
        failReason = invalidationFailure;
        failState = PS_DetermineState;
    }
    if (failState != PS_None && !WasFailedAt(PS_MetaInfo))
        Fail(failReason, failState);
    // Those that met this actor while it was determining took it for a cycle. When the actor changed on the way,
    // its suppliers are no longer those that it had then, and the cycle may be gone: they are to be determined again,
    // as after a change.
    if (TakeMetWhileDetermining(this) && invalidated)
        UpdateMarker::TriggerFreshTS();
    UpdateMarker::RunDeterminationEndHook();
}

unsigned Actor::DetermineLastSupplierChange(SharedStr& failReason, ProgressState& failState) const {
    unsigned result = m_LastChangeTS ? m_LastChangeTS : 1;
    auto visitor = MakeDerivedProcVisitor([&](const Actor* supplier) {
        supplier->DetermineState();
        if (supplier->m_LastChangeTS > result)
            result = supplier->m_LastChangeTS;
        ProgressState supplierFailState = supplier->GetFailState();
        if (supplierFailState != PS_None && (failState == PS_None || supplierFailState < failState)) {
            failState = supplierFailState;
            failReason = supplier->GetFailReason();
        }
    });
    try {
        VisitSuppliers(visitor);
    } catch (const KelException& error) {
        failReason = error.GetAsText();
        failState = PS_DetermineState;
    }
    return result;
}

// ---- updates

namespace {

std::atomic<unsigned> s_ProgressSetBacks = 0;

/// The actor whose update on this thread found all its suppliers at a state, with the time stamp and the count of
/// set-backs from before that walk. It lasts while the actor does its own work, and only the next walk on the thread
/// may use it: whatever walks in between takes it.
struct SuppliersAtState {
    const Actor* actor = nullptr;
    ProgressState state = PS_None;
    unsigned ts = 0;
    unsigned setBacks = 0;
};
[[gnu::tls_model("initial-exec")]] constinit thread_local SuppliersAtState t_SuppliersAtState;

/// Keeps the record of a walk for the work of the update that made it, and takes it away after.
class SuppliersAtStateScope {
public:
    SuppliersAtStateScope(const Actor* actor, ProgressState state, unsigned ts, unsigned setBacks) : m_Actor(actor) {
        t_SuppliersAtState = SuppliersAtState{actor, state, ts, setBacks};
    }
    ~SuppliersAtStateScope() {
        if (t_SuppliersAtState.actor == m_Actor)
            t_SuppliersAtState.actor = nullptr;
    }
    SuppliersAtStateScope(const SuppliersAtStateScope&) = delete;
    SuppliersAtStateScope& operator=(const SuppliersAtStateScope&) = delete;

private:
    const Actor* m_Actor;
};

} // namespace

void CountProgressSetBack() {
    s_ProgressSetBacks.fetch_add(1, std::memory_order_acq_rel);
}

ActorVisitState Actor::SuspendibleUpdate(ProgressState state) const {
    DetermineState();
    ProgressState progress = GetProgress();
    if (progress > state)
        return AVS_Ready;
    if (WasFailedAt(state))
        return AVS_SuspendedOrFailed;
    if (progress == state || IsPassor())
        return AVS_Ready;

    CheckStackSpace(); // supplier chains are walked recursively
    UpdateLock lock(this, state);
    // A supplier that reaches back to this actor, through a circle of rules that no earlier step refused, refuses
    // the nested update: that fails this actor, and is no error of whoever asked for the update.
    const auto updateSuppliers = [this, state] {
        try {
            return UpdateSuppliers(state);
        } catch (const RecursionRefusal& error) {
            if (!WasFailedAt(state))
                Fail(error.GetAsText(), state);
            return AVS_SuspendedOrFailed;
        }
    };
    std::optional<SuppliersAtStateScope> suppliersReady;
    if (progress < PS_PrimaryData) {
        const unsigned ts = UpdateMarker::impl::tsLast.load();
        const unsigned setBacks = s_ProgressSetBacks.load(std::memory_order_acquire);
        ActorVisitState suppliers = updateSuppliers();
        if (WasFailedAt(state) || suppliers == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
        if (GetProgress() >= state)
            return AVS_Ready;
        if (!WasFailed())
            suppliersReady.emplace(this, state, ts, setBacks);
    } else if (state == PS_Commit && !WasFailed()) {
        // Data made for a read stand at PrimaryData, and so do those of the suppliers they were made from. Their
        // commit (a write to their storage) is still to come: an update to Commit takes them there as well, as it
        // does when it comes before the read, or a supplier's write would never be made nor its refusal heard of.
        // A supplier that is at Commit already answers at once. The suppliers are held while they are updated, as
        // they are by an actor whose data are still to come: one that let go of its data may have to make them again.
        SupplInterestList held;
        auto hold = MakeDerivedProcVisitor(
            [&held](const Actor* supplier) { held.push_back(InterestPtr<const Actor>(supplier)); });
        VisitSuppliers(hold);
        if (updateSuppliers() == AVS_SuspendedOrFailed || WasFailedAt(state))
            return AVS_SuspendedOrFailed;
    }
    {
        // What the actor's own work changes carries the time stamp it was derived from.
        UpdateMarker::ChangeSourceLock changeSource(this, "Update");
        if (!MustSuspend()) {
            try {
                const std::uint64_t cutsBefore = FilesCutShortSoFar();
                ActorVisitState done = const_cast<Actor*>(this)->DoUpdate(state);
                // Values read from a file that was cut short meanwhile are zeros where the file ended: what was made
                // from them fails.
                FailIfFileCutShortSince(cutsBefore);
                // A failure inside DoUpdate stays, also when DoUpdate answered ready.
                if (done == AVS_Ready && !WasFailed() && GetProgress() < state)
                    SetProgress(state);
            } catch (const KelException& error) {
                if (!WasFailedAt(state))
                    Fail(error.GetAsText(), state);
            }
        }
    }
    return (WasFailed() || GetProgress() < state) ? AVS_SuspendedOrFailed : AVS_Ready;
}

void Actor::CertainUpdate(ProgressState state) const {
    SuspendTrigger::Blocker blocker;
    if (SuspendibleUpdate(state) == AVS_SuspendedOrFailed)
        ThrowFail();
}

// The work of an update may walk the suppliers again (to prepare its data). That walk sees the suppliers as the first
// left them: a supplier's state drops only when it is invalidated, failed or set back, which the count sees, and its
// determination invalidates it only after a new time stamp; the actor's own suppliers change only with such a step.
ActorVisitState Actor::UpdateSuppliers(ProgressState state) const {
    SuppliersAtState& last = t_SuppliersAtState;
    if (last.actor) {
        const bool unchanged = last.actor == this && state <= last.state &&
                               last.ts == UpdateMarker::impl::tsLast.load() &&
                               last.setBacks == s_ProgressSetBacks.load(std::memory_order_acquire);
        last.actor = nullptr;
        if (unchanged)
            return AVS_Ready;
    }

    auto visitor = MakeDerivedBoolVisitor([this, state](const Actor* supplier) -> bool {
        if (supplier->SuspendibleUpdate(state) == AVS_Ready)
            return true;
        if (supplier->WasFailed())
            Fail(supplier);
        if (SuspendTrigger::DidSuspend())
            return false;
        if (supplier->GetProgress() < state) {
            if (WasFailed())
                return false;
            throwItemErrorF("UpdateSuppliers() failed because of an unexpected state after SuspendibleUpdate() of "
                            "supplier\n%s",
                            supplier->GetSourceName());
        }
        return true;
    });
    ActorVisitState result = VisitSuppliers(visitor);
    return WasFailedAt(state) ? AVS_SuspendedOrFailed : result;
}

// ---- progress

void Actor::SetProgress(ProgressState state) const {
    ClearFail();
    const bool raise = GetProgress() < state;
    if (state >= PS_PrimaryData && DoesHaveSupplInterest()) {
        // The actor has what it derives from its suppliers: it gives up their interests, as StopSupplInterest does,
        // with the mark that it holds them cleared in the step that raises its progress. They go after that step.
        SupplInterestList previous;
        previous.swap(m_SupplInterest);
        DecRemainingTargetCount();
        if (raise)
            m_State.SetBits(AF_ProgressMask | AF_SupplInterest, std::uint32_t(state) & AF_ProgressMask);
        else
            m_State.Clear(AF_SupplInterest);
        previous.clear();
    } else if (raise)
        m_State.RaiseProgress(state);
    if (raise && state >= PS_PrimaryData)
        SuspendTrigger::MarkProgress();
}

void Actor::RaiseProgress(ProgressState state) const {
    if (GetProgress() < state)
        SetProgress(state);
}

void Actor::SetProgressAt(ProgressState state, unsigned ts) const {
    m_LastChangeTS = ts;
    SetProgress(state);
}

// ---- invalidation

void Actor::InvalidateAt(unsigned ts) const {
    if (ts == m_LastChangeTS)
        return;
    // A walk that the invalidation of this actor started, further up the stack, may meet it again with a newer time
    // stamp. Invalidated once more there, it would let go of the calculator and checker that the outer invalidation
    // is still making or taking an interest in. The outer one takes up the actor as it stands; the newer stamp
    // stays unseen, so the next determination invalidates the actor again.
    if (IsBeingInvalidated(this))
        return;
    ClearFail();
    m_State.SetProgress(PS_None);
    m_State.Clear(AF_FailedAmidDetermination);
    m_LastChangeTS = ts;
    if (IsInvalidationBlocked())
        return;
    // The old interests go only after DoInvalidate took new ones, so a supplier that stays wanted never
    // drops to zero interest and keeps its data.
    SupplInterestList previous = DetachSupplInterest();
    struct Entered {
        InvalidationUnderWay step;
        explicit Entered(const Actor* actor) : step{actor, t_Invalidating} { t_Invalidating = &step; }
        ~Entered() { t_Invalidating = step.outer; }
        Entered(const Entered&) = delete;
        Entered& operator=(const Entered&) = delete;
    } entered{this};
    DoInvalidate();
}

void Actor::Invalidate() const {
    if (m_LastChangeTS == 0)
        return;
    unsigned ts = UpdateMarker::GetActiveTS();
    if (ts > 1)
        InvalidateAt(ts);
}

void Actor::DoInvalidate() const {
    if (GetInterestCount() != 0)
        StartSupplInterest();
}

// ---- queries

void Actor::TriggerEvaluation() const {
    if (m_LastDetermineTS == UpdateMarker::impl::tsLast.load())
        UpdateMarker::TriggerFreshTS();
}

} // namespace kel
