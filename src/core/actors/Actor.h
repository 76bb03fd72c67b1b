// The change-propagation engine: things derived from other things, kept up to date on demand.
#pragma once

#include "core/actors/InterestPtr.h"
#include "core/actors/UpdateMarker.h"
#include "core/objects/PersistentObject.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kel {

/// The states an actor reaches one after another. Only their numbers are compared; what each state
/// consists of above DetermineState is decided by the derived classes.
enum ProgressState : std::uint32_t {
    PS_None = 0,
    PS_DetermineCheck = 1, ///< busy only: determination and visits skip an actor busy with it
    PS_DetermineState = 2, ///< busy while determining; the failure state of an error found then
    PS_ChangeInterest = 3, ///< busy while the first interest starts or the last one stops
    PS_MetaInfo = 4,       ///< meta information is known
    PS_PrimaryData = 5,    ///< primary data is available
    PS_DataReady = PS_PrimaryData,
    PS_Validation = 6,
    PS_Commit = 7,
    PS_Passor = 32, ///< in shifted form, the passor bit of the flag word
};

/// A state as kept in the busy bits: the state times 16.
constexpr std::uint32_t ShiftedState(ProgressState state) {
    return std::uint32_t(state) << 4;
}
/// "DetermineCheck" ... "Commit" and "Passor" for a state in shifted form; "Unknown progress" otherwise.
const char* GetProgressStateName(std::uint32_t shiftedState);

/// The answer of every update and every visit.
enum ActorVisitState : std::uint32_t {
    AVS_SuspendedOrFailed = 0, ///< stop: the work was suspended or failed
    AVS_Ready = 1,             ///< go on
};

/// Bits of an actor's flag word. Other libraries read the progress bits directly; bits 7 and 13 to 31 are left to
/// the derived classes.
enum ActorFlag : std::uint32_t {
    AF_ProgressMask = 0x7,
    AF_Failed = 0x8,
    AF_BusyMask = 0x70,
    /// The first interest raised after others had taken interest again through a cyclic supplier chain: what it had
    /// taken went back with it, so the interest that those others hold holds nothing, and its last release stops
    /// nothing but the supplier interests taken since.
    AF_InterestUnstarted = 0x100,
    AF_Passor = 0x200,
    AF_InvalidationBlocked = 0x400,
    AF_SupplInterest = 0x800,
    /// The actor failed in the invalidation that its own determination made, or from the suppliers that it asked
    /// after it, while that walk met a determination still under way: the failure may be the walk's rather than the
    /// actor's, and the next determination at a newer time stamp invalidates the actor again rather than keep it.
    AF_FailedAmidDetermination = 0x1000,
};

/// Counts every step that takes an actor's progress back or fails it, in any actor and on any thread: a walk over
/// suppliers that found them all at a state knows them still there while the count stands and no time stamp was
/// issued. Rare, so out of line.
void CountProgressSetBack();

/// The flag word of an actor with its progress and busy fields.
class actor_flag_set : public flag_set {
public:
    ProgressState GetProgress() const { return ProgressState(GetBits(AF_ProgressMask)); }
    /// Progress that is already at the state stays as it is, without a step on the shared word.
    void SetProgress(ProgressState state) {
        const std::uint32_t progress = std::uint32_t(state) & AF_ProgressMask;
        const std::uint32_t current = GetBits(AF_ProgressMask);
        if (progress == current)
            return;
        if (progress < current)
            CountProgressSetBack();
        SetBits(AF_ProgressMask, progress);
    }
    /// SetProgress for a state above the present one.
    void RaiseProgress(ProgressState state) { SetBits(AF_ProgressMask, std::uint32_t(state) & AF_ProgressMask); }
    /// The busy state in shifted form; 0 when not busy.
    std::uint32_t GetBusy() const { return GetBits(AF_BusyMask); }
    void SetBusy(std::uint32_t shiftedState) { SetBits(AF_BusyMask, shiftedState & AF_BusyMask); }
};

class Actor;

/// Visits one actor at a time; derived classes reach their suppliers through Visit, which skips passors
/// and actors under a check.
class ActorVisitor {
public:
    virtual ActorVisitState DoVisit(const Actor* actor) = 0;
    /// AVS_Ready for a null actor, else the actor's InviteActorVisitor. Inline, as every walk over suppliers asks it
    /// of each one.
    inline ActorVisitState Visit(const Actor* actor);

protected:
    ActorVisitor() = default;
    ActorVisitor(const ActorVisitor&) = default;
    ActorVisitor& operator=(const ActorVisitor&) = default;
    ~ActorVisitor() = default;
};

/// A visitor from a function of an actor that answers whether to go on.
template <typename F>
class DerivedBoolVisitor final : public ActorVisitor {
public:
    explicit DerivedBoolVisitor(F func) : m_Func(std::move(func)) {}
    ActorVisitState DoVisit(const Actor* actor) override { return m_Func(actor) ? AVS_Ready : AVS_SuspendedOrFailed; }

private:
    F m_Func;
};

/// A visitor from a function of an actor; it always goes on.
template <typename F>
class DerivedProcVisitor final : public ActorVisitor {
public:
    explicit DerivedProcVisitor(F func) : m_Func(std::move(func)) {}
    ActorVisitState DoVisit(const Actor* actor) override {
        m_Func(actor);
        return AVS_Ready;
    }

private:
    F m_Func;
};

template <typename F>
DerivedBoolVisitor<F> MakeDerivedBoolVisitor(F func) {
    return DerivedBoolVisitor<F>(std::move(func));
}
template <typename F>
DerivedProcVisitor<F> MakeDerivedProcVisitor(F func) {
    return DerivedProcVisitor<F>(std::move(func));
}

/// The interests an actor holds in its suppliers, in visiting order; released from the last visited to the first.
/// Most actors have at most three suppliers, which the list keeps in its own three words: taking the interest of a new
/// actor in its suppliers allocates nothing, and every actor carries no more than it needs. Suppliers are never null,
/// so the first empty slot ends the list. A longer list keeps its first two in place and the rest, in order, in a
/// vector that the last word points to, marked by its lowest bit (an actor's address is even). Each supplier in the
/// list owns a reference and an interest that the list gives back.
class SupplInterestList {
public:
    SupplInterestList() = default;
    SupplInterestList(SupplInterestList&& other) noexcept { swap(other); }
    SupplInterestList& operator=(SupplInterestList&& other) noexcept;
    /// Most lists are empty when they go (the one that a first interest replaces, say): that costs no call.
    ~SupplInterestList() {
        if (m_Few[0])
            clear();
    }

    /// Inline, as each supplier of an actor that gets wanted passes here; the rare long list goes out of line.
    void push_back(InterestPtr<const Actor> supplier) {
        for (const Actor*& slot : m_Few)
            if (!slot) {
                slot = supplier.release();
                return;
            }
        if (!m_Last) {
            m_Last = reinterpret_cast<std::uintptr_t>(supplier.release());
            return;
        }
        PushSpilled(std::move(supplier));
    }
    void clear() noexcept;
    void swap(SupplInterestList& other) noexcept {
        for (std::uint32_t i = 0; i != c_Few; ++i)
            std::swap(m_Few[i], other.m_Few[i]);
        std::swap(m_Last, other.m_Last);
    }
    std::size_t size() const {
        if (IsSpilled())
            return c_Few + GetSpill()->size();
        return NrFew() + (m_Last ? 1 : 0);
    }
    bool empty() const { return !m_Few[0]; }
    /// How often the list holds `supplier`.
    std::size_t count(const Actor* supplier) const {
        const std::size_t n = std::size_t(std::count(m_Few, m_Few + NrFew(), supplier));
        if (IsSpilled())
            return n + std::size_t(std::count(GetSpill()->begin(), GetSpill()->end(), supplier));
        return n + (m_Last == reinterpret_cast<std::uintptr_t>(supplier) ? 1 : 0);
    }

private:
    /// The suppliers after the first two of a list of more than three, each as a slot holds it.
    using Spill = std::vector<const Actor*>;
    static constexpr std::uint32_t c_Few = 2;
    static constexpr std::uintptr_t c_SpillMark = 1;

    void PushSpilled(InterestPtr<const Actor> supplier);

    bool IsSpilled() const { return (m_Last & c_SpillMark) != 0; }
    Spill* GetSpill() const { return reinterpret_cast<Spill*>(m_Last & ~c_SpillMark); }
    std::uint32_t NrFew() const {
        std::uint32_t n = 0;
        while (n != c_Few && m_Few[n])
            ++n;
        return n;
    }

    /// The first two suppliers.
    const Actor* m_Few[c_Few] = {};
    /// The third supplier, or the marked address of the spill; zero when the list has at most two.
    std::uintptr_t m_Last = 0;
};

/// Something whose content is derived from its suppliers and must stay up to date.
///
/// Nothing happens by itself: callers ask for a state (SuspendibleUpdate, CertainUpdate) or query one (Is,
/// IsFailed, GetLastChangeTS), and the actor first brings itself up to date with the change time stamps of
/// its suppliers. The engine's state is mutable, so all of this works on a const actor. Determination,
/// update and invalidation of one actor happen on one thread at a time; flag reads may come from any thread.
class Actor : public PersistentSharedObj {
public:
    Actor();
    ~Actor() override;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    const Class* GetDynamicClass() const override;
    static const Class* GetStaticClass();

    /// No actor is released in another way: a release through an actor's own type is a direct call, inline, as every
    /// interest given back and every walk over suppliers releases references.
    void Release() const final {
        if (!DecRef())
            delete this;
    }

    // Updates
    /// Brings the suppliers and then the actor to the state; answers AVS_SuspendedOrFailed when the work
    /// yielded or failed. Overrides do their own preparation and then call this.
    virtual ActorVisitState SuspendibleUpdate(ProgressState state) const;
    /// The same where nothing may suspend; throws the failure when the state is not reached.
    void CertainUpdate(ProgressState state) const;
    /// Brings every supplier to the state. Asked again by the actor's own work in an update whose walk found them all
    /// there (to prepare its data, say), it answers at once while nothing can have set back a supplier.
    ActorVisitState UpdateSuppliers(ProgressState state) const;
    /// Re-determines the state when a time stamp was issued since the last determination. Asked very often, and
    /// mostly of an actor determined already, which answers here, as does a passor, which is never determined.
    void DetermineState() const {
        if (m_LastDetermineTS < UpdateMarker::impl::tsLast.load() && !IsPassor())
            DetermineStateAnew();
    }

    // Progress
    /// Clears a failure and raises the progress to the state; at PrimaryData and above it gives up the
    /// supplier interest and marks progress for the suspension rule.
    virtual void SetProgress(ProgressState state) const;
    void RaiseProgress(ProgressState state) const;
    void SetProgressAt(ProgressState state, unsigned ts) const;
    void MarkTS(unsigned ts) const { m_LastChangeTS = ts; }

    virtual void AssertPropChangeRights(const char* changeWhat) const;
    virtual void AssertDataChangeRights(const char* changeWhat) const;

    /// Calls ActorVisitor::Visit for every supplier in a fixed order and stops at the first AVS_SuspendedOrFailed.
    virtual ActorVisitState VisitSuppliers(ActorVisitor& visitor) const;
    /// The visitor's DoVisit, except for a passor and an actor under a check.
    ActorVisitState InviteActorVisitor(ActorVisitor& visitor) const {
        if (IsPassor() || m_State.GetBusy() == ShiftedState(PS_DetermineCheck))
            return AVS_Ready;
        return visitor.DoVisit(this);
    }

    // Queries
    /// The progress bits as they are; the failure state while failed.
    ProgressState GetProgress() const { return m_State.GetProgress(); }
    bool Was(ProgressState state) const { return GetProgress() >= state; }
    /// At the state and not failed, after re-determination. The queries below answer a state that cannot hold
    /// without determining.
    bool Is(ProgressState state) const {
        if (GetProgress() < state)
            return false;
        DetermineState();
        return GetProgress() >= state && !WasFailed();
    }
    bool IsFailed() const {
        if (!WasFailed())
            return false;
        DetermineState();
        return WasFailed();
    }
    bool IsFailed(ProgressState state) const {
        if (!WasFailedAt(state))
            return false;
        DetermineState();
        return WasFailedAt(state);
    }
    bool WasFailed() const { return m_State.Get(AF_Failed); }
    /// Failed at the state or earlier, without re-determination.
    bool WasFailedAt(ProgressState state) const { return WasFailed() && GetProgress() <= state; }
    /// The state at which the actor failed; PS_None when it is not failed.
    ProgressState GetFailState() const { return WasFailed() ? GetProgress() : PS_None; }
    bool IsPassor() const { return m_State.Get(AF_Passor); }
    bool IsInvalidationBlocked() const { return m_State.Get(AF_InvalidationBlocked); }
    /// The re-determined time stamp of the last change.
    unsigned GetLastChangeTS() const {
        DetermineState();
        return m_LastChangeTS;
    }
    /// The last change time stamp without re-determination.
    unsigned GetStoredChangeTS() const { return m_LastChangeTS; }
    unsigned GetLastDetermineTS() const { return m_LastDetermineTS; }

    void Invalidate() const;
    /// Makes the next determination of every actor look again.
    void TriggerEvaluation() const;
    /// The actor takes no part in change propagation from now on.
    void SetPassor() const { m_State.Set(AF_Passor); }

    static bool MustSuspend();

    // Failures
    /// Fails the actor at the state unless it already failed there or earlier; an earlier state replaces a
    /// later failure together with its reason.
    void Fail(WeakStr reason, ProgressState state) const;
    void Fail(const char* reason, ProgressState state) const;
    void Fail(const Actor* other, ProgressState state) const;
    /// Inherits the other's reason and failure state.
    void Fail(const Actor* other) const;
    [[noreturn]] void ThrowFail() const;
    [[noreturn]] void ThrowFail(WeakStr reason, ProgressState state) const;
    [[noreturn]] void ThrowFail(const char* reason, ProgressState state) const;
    [[noreturn]] void ThrowFail(const Actor* other, ProgressState state) const;
    [[noreturn]] void ThrowFail(const Actor* other) const;
    void ClearFail() const {
        if (WasFailed())
            ClearFailAnew();
    }
    /// The stored reason; a check failure when the actor is not failed.
    SharedStr GetFailReason() const;

    // Interest
    /// Mostly the actor is held already and the count only rises; the first interest goes out of line.
    void IncInterestCount() const {
        std::uint64_t current = m_Interest.load(std::memory_order_relaxed);
        while (InterestCountOf(current) > 0)
            if (m_Interest.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel))
                return;
        TakeFirstInterest();
    }
    /// Never throws: the last release always undoes what the first interest took. An interest that is not the
    /// last only lowers the count; what may be the last goes out of line.
    void DecInterestCount() const noexcept {
        std::uint64_t current = m_Interest.load(std::memory_order_relaxed);
        while (InterestCountOf(current) > 1)
            if (m_Interest.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel))
                return;
        GiveBackLastInterest();
    }
    /// DecInterestCount followed by the release of the reference that the caller held with the interest, as an
    /// interest pointer gives both back. A last interest that waits for the one that this thread is giving back keeps
    /// that reference until then, rather than taking one of its own.
    void DecInterestCountAndRelease() const noexcept {
        std::uint64_t current = m_Interest.load(std::memory_order_relaxed);
        while (InterestCountOf(current) > 1)
            if (m_Interest.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
                Release();
                return;
            }
        GiveBackLastInterestAndRelease();
    }
    unsigned GetInterestCount() const { return InterestCountOf(m_Interest.load(std::memory_order_acquire)); }
    bool DoesHaveSupplInterest() const { return m_State.Get(AF_SupplInterest); }
    /// Whether the actor is of interest and holds what its first interest takes: an item that gives back or takes on
    /// behalf of its interest asks this, not the count.
    bool HoldsStartedInterest() const { return GetInterestCount() != 0 && !m_State.Get(AF_InterestUnstarted); }
    /// The bit of the transition word that marks its owner busy with the first or last interest. A first interest or
    /// last release of an actor that is not busy otherwise keeps its busy state there, set and cleared with the
    /// transition itself, rather than in the flag word.
    static constexpr std::uint32_t c_ChangingInterest = 0x100;
    /// The interest count in an interest word.
    static constexpr unsigned InterestCountOf(std::uint64_t interest) { return unsigned(interest); }
    /// The transition word in an interest word.
    static constexpr std::uint32_t TransitionOf(std::uint64_t interest) { return std::uint32_t(interest >> 32); }
    /// How many of the interests that this actor holds in its suppliers are held in `supplier`.
    std::size_t CountSupplInterestIn(const Actor* supplier) const { return m_SupplInterest.count(supplier); }

    /// Marks the actor busy with a state for its lifetime. Throws the actor's failure when it failed at the
    /// state or earlier, and the recursion error when it is busy with the same or an earlier state.
    /// Taken at every determination, update and transition: inline, with the refusals out of line.
    class UpdateLock {
    public:
        UpdateLock(const Actor* actor, ProgressState state) : m_Actor(actor) {
            if (!actor)
                return;
            const std::uint32_t busy = actor->m_State.GetBusy();
            const std::uint32_t inEffect = busy ? busy : actor->GetInterestChangeBusy();
            if (actor->WasFailedAt(state) || (inEffect != 0 && inEffect <= ShiftedState(state))) [[unlikely]]
                Refuse(actor, state, inEffect);
            m_PrevBusy = busy;
            // Mostly the actor was not busy: the busy bits are then set at once, without a loop over the other flags.
            if (busy == 0)
                actor->m_State.Set(ShiftedState(state) & AF_BusyMask);
            else
                actor->m_State.SetBusy(ShiftedState(state));
        }
        ~UpdateLock() {
            if (!m_Actor)
                return;
            if (m_PrevBusy == 0)
                m_Actor->m_State.Clear(AF_BusyMask);
            else
                m_Actor->m_State.SetBusy(m_PrevBusy);
        }
        UpdateLock(const UpdateLock&) = delete;
        UpdateLock& operator=(const UpdateLock&) = delete;

    private:
        /// Throws the actor's failure, or the recursion error.
        [[noreturn]] static void Refuse(const Actor* actor, ProgressState state, std::uint32_t busy);

        const Actor* m_Actor;
        std::uint32_t m_PrevBusy = 0;
    };

protected:
    /// The actor's own work for the state; AVS_Ready when done. A KelException fails the actor at the state.
    virtual ActorVisitState DoUpdate(ProgressState state);
    /// Stores the reason; overrides may rewrite it and pass it on.
    virtual void DoFail(WeakStr reason, ProgressState state) const;
    /// After a failure has been recorded (state, reason), outside the failure lock: `previous` is the state at
    /// which the actor had failed before, PS_None when it had not.
    virtual void OnFailed(ProgressState /*previous*/, ProgressState /*state*/) const {}
    /// After an invalidation: overrides drop what they derived and call this.
    virtual void DoInvalidate() const;
    /// The latest change time stamp of everything the actor derives from; a supplier failure comes back
    /// through the two arguments.
    virtual unsigned DetermineLastSupplierChange(SharedStr& failReason, ProgressState& failState) const;
    virtual void StartInterest() const;
    virtual void StopInterest() const;

    void StartSupplInterest() const;
    void StopSupplInterest() const;
    void InvalidateAt(unsigned ts) const;

    mutable actor_flag_set m_State;

private:
    /// DetermineState once a time stamp was issued since the last determination.
    void DetermineStateAnew() const;
    /// ClearFail of a failed actor.
    void ClearFailAnew() const;
    /// IncInterestCount of an actor that seemed to have no interest.
    [[gnu::noinline]] void TakeFirstInterest() const;
    /// DecInterestCount of what may be the last interest.
    [[gnu::noinline]] void GiveBackLastInterest() const noexcept;
    /// DecInterestCountAndRelease of what may be the last interest.
    [[gnu::noinline]] void GiveBackLastInterestAndRelease() const noexcept;
    SupplInterestList DetachSupplInterest() const;
    /// The busy state in shifted form, where the transition word marks the first or last interest and the flag word
    /// holds no busy state: PS_ChangeInterest then, else 0.
    std::uint32_t GetInterestChangeBusy() const {
        return (TransitionOf(m_Interest.load(std::memory_order_relaxed)) & c_ChangingInterest)
                   ? ShiftedState(PS_ChangeInterest)
                   : 0;
    }
    /// The busy state that is in effect: that of the flag word, else that of the transition word.
    std::uint32_t GetBusyInEffect() const {
        const std::uint32_t busy = m_State.GetBusy();
        return busy ? busy : GetInterestChangeBusy();
    }

    mutable unsigned m_LastChangeTS = 0;
    mutable unsigned m_LastDetermineTS = 0;
    /// The interest count in the low half; in the high half the transition word, which says who passes through the
    /// first or last interest: the thread's number in bits 9 to 30, its nesting in the low 8, in bit 8 whether it is
    /// busy changing the interest, and in the top bit whether another thread waits; zero when no one does. In one word,
    /// the count of a first or last interest changes in the same step that enters the transition.
    mutable std::atomic<std::uint64_t> m_Interest = 0;
    mutable SharedStr m_FailReason;
    mutable SupplInterestList m_SupplInterest;

    friend class InvalidationBlock;
    friend class ActorTransition;
};

inline ActorVisitState ActorVisitor::Visit(const Actor* actor) {
    if (!actor)
        return AVS_Ready;
    return actor->InviteActorVisitor(*this);
}

inline UpdateMarker::ChangeSourceLock::ChangeSourceLock(const Actor* actor, const char* /*activity*/)
    : m_PrevActiveTS(impl::t_ActiveTS) {
    impl::t_ActiveTS = actor ? actor->GetLastChangeTS() : 1;
}

} // namespace kel
