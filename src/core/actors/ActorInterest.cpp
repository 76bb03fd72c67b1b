// Interest counts, and the interest that an actor holds in its suppliers while it is wanted.
#include "core/actors/Actor.h"

#include "core/actors/SuspendTrigger.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/Threads.h"

#include <memory>
#include <vector>

namespace kel {

namespace {
// A transition word: the owning thread's number in bits 9 to 30, how often it entered in the low 8 bits, in bit 8
// whether its owner is busy changing the interest, and in the top bit whether another thread waits for it; zero when
// no one passes through.
constexpr std::uint32_t c_Entries = 0xFFu;
constexpr std::uint32_t c_Changing = Actor::c_ChangingInterest;
constexpr std::uint32_t c_Waiting = 0x80000000u;
constexpr std::uint32_t c_Owner = ~(c_Entries | c_Changing | c_Waiting);

// The parts of an actor's interest word: the count below, the transition word above.
constexpr std::uint64_t c_CountPart = 0xFFFFFFFFu;
constexpr std::uint64_t c_OneEntry = std::uint64_t(1) << 32;

constexpr std::uint64_t InterestWord(std::uint32_t transition, unsigned count) {
    return (std::uint64_t(transition) << 32) | count;
}

// The calling thread's number as a transition word holds its owner. Asked at every first and last interest: in
// static TLS, as the thread record is.
[[gnu::tls_model("initial-exec")]] thread_local std::uint32_t t_TransitionMark = 0;

std::uint32_t TransitionMark() {
    if (t_TransitionMark == 0) [[unlikely]]
        t_TransitionMark = (GetThreadID() << 9) & c_Owner;
    return t_TransitionMark;
}
} // namespace

/// Two threads on one actor pass through its first or last interest one after the other, while threads on
/// different actors do not wait for each other; the thread that holds an actor may enter it again (a cyclic
/// supplier chain). The lock is the upper half of the actor's interest word, so a transition allocates nothing, the
/// count of a first or last interest changes in the step that enters it, and its owner wakes others only when one of
/// them said that it waits.
///
/// The thread that enters first marks itself busy changing the interest in the same step. Mostly the count does then
/// change and the actor is busy with nothing else, and the mark serves as its busy state: the first or last interest
/// costs no steps on the flag word, which other threads may change. Where the count turns out not to change, the mark
/// goes with the transition, before the owner does anything else; the busy state of one actor is only ever set by one
/// thread at a time, so no other can meet the mark meanwhile except in a race that it would also have lost before.
class ActorTransition {
public:
    /// Enters the transition of the actor and changes its interest count by `change` in the same step.
    ActorTransition(const Actor* actor, int change) : m_Word(actor->m_Interest) {
        const std::uint32_t me = TransitionMark();
        for (;;) {
            std::uint64_t current = m_Word.load(std::memory_order_acquire);
            const std::uint32_t transition = Actor::TransitionOf(current);
            const unsigned count = Actor::InterestCountOf(current);
            // An interest given back that is not there gives back nothing: a count below zero would read as four
            // billion interests, and the next one taken would carry into the transition word above it, where it
            // would stand for a thread that never leaves.
            const int step = change < 0 && count == 0 ? 0 : change;
            if (transition == 0) {
                if (m_Word.compare_exchange_weak(current, InterestWord(me | c_Changing | 1, count + step),
                                                 std::memory_order_acq_rel)) {
                    m_MarkedChanging = true;
                    m_CountBefore = count;
                    return;
                }
                continue;
            }
            if ((transition & c_Owner) == me) {
                KEL_CHECK((transition & c_Entries) != c_Entries);
                // Others may change the count or set the waiting bit meanwhile: all of it changes in one step.
                if (m_Word.compare_exchange_weak(current, InterestWord(transition + 1, count + step),
                                                 std::memory_order_acq_rel)) {
                    m_CountBefore = count;
                    return;
                }
                continue;
            }
            const std::uint64_t waiting = current | InterestWord(c_Waiting, 0);
            if (current != waiting && !m_Word.compare_exchange_weak(current, waiting, std::memory_order_relaxed))
                continue;
            // Wakes when the owner leaves; the loop then looks again.
            m_Word.wait(waiting, std::memory_order_acquire);
        }
    }
    ~ActorTransition() {
        // Only the owner changes the entries, so they can be read apart from the count and the waiting bit.
        if ((Actor::TransitionOf(m_Word.load(std::memory_order_relaxed)) & c_Entries) != 1) {
            m_Word.fetch_sub(c_OneEntry, std::memory_order_release);
            return;
        }
        if (Actor::TransitionOf(m_Word.fetch_and(c_CountPart, std::memory_order_release)) & c_Waiting)
            m_Word.notify_all();
    }
    ActorTransition(const ActorTransition&) = delete;
    ActorTransition& operator=(const ActorTransition&) = delete;

    /// Whether the change of interest may keep its busy state in this transition's mark: the transition set it, and
    /// the flag word holds no busy state that it would have to come after.
    bool HoldsBusyState(const Actor* actor) const { return m_MarkedChanging && actor->m_State.GetBusy() == 0; }
    /// The interest count from before the change that entered.
    unsigned CountBefore() const { return m_CountBefore; }

    /// What becomes of the reference that the caller of ReleaseInTurn held with the interest.
    enum class CallerReference : bool { Kept, Released };

    /// Gives back the last interest of the actor: its supplier interests go, and with them perhaps theirs. Every last
    /// release in a chain passes here from ReleaseInTurn: inline there.
    [[gnu::always_inline]] static inline void ReleaseLast(const Actor* actor) noexcept;
    /// ReleaseLast of the actor, and of those whose release it defers on the way; then the caller's reference goes,
    /// when it is to. The last step of a release, so that the quick paths of its callers need no frame.
    static void ReleaseInTurn(const Actor* actor, CallerReference reference) noexcept;

private:
    std::atomic<std::uint64_t>& m_Word;
    /// Entered first and set the mark; an entry again leaves the mark to the first.
    bool m_MarkedChanging = false;
    unsigned m_CountBefore = 0;
};

namespace {

// Lowers a count that stays above zero; false when this would be the last interest.
bool DecreaseIfNotLast(std::atomic<std::uint64_t>& interest) {
    std::uint64_t current = interest.load(std::memory_order_relaxed);
    while (Actor::InterestCountOf(current) > 1)
        if (interest.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel))
            return true;
    return false;
}

// What went wrong when the last interest was released: it cannot pass on, so it is reported.
void ReportFailedRelease(const Actor* actor) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            reportF(SeverityTypeID::ST_Warning, "Releasing the interest in %s failed: %s", actor->GetSourceName(),
                    error.what());
        }
    } catch (...) {
        reportD(SeverityTypeID::ST_Warning, "Releasing the interest in an actor failed");
    }
}

} // namespace

SupplInterestList& SupplInterestList::operator=(SupplInterestList&& other) noexcept {
    if (this != &other) {
        clear();
        swap(other);
    }
    return *this;
}

void SupplInterestList::PushSpilled(InterestPtr<const Actor> supplier) {
    // A supplier that cannot be kept goes again with `supplier`, and the list stays as it was.
    if (!IsSpilled()) {
        auto spill = std::make_unique<Spill>();
        spill->reserve(4);
        spill->push_back(reinterpret_cast<const Actor*>(m_Last));
        spill->push_back(supplier.release());
        m_Last = reinterpret_cast<std::uintptr_t>(spill.release()) | c_SpillMark;
        return;
    }
    GetSpill()->push_back(supplier.get());
    (void)supplier.release();
}

void SupplInterestList::clear() noexcept {
    // Each interest leaves the list before it is given back (a release may look at the list), the last first.
    if (const std::uintptr_t last = std::exchange(m_Last, 0)) {
        if (last & c_SpillMark) {
            const std::unique_ptr<Spill> spill(reinterpret_cast<Spill*>(last & ~c_SpillMark));
            while (!spill->empty()) {
                const Actor* supplier = spill->back();
                spill->pop_back();
                supplier->DecInterestCountAndRelease();
            }
        } else
            reinterpret_cast<const Actor*>(last)->DecInterestCountAndRelease();
    }
    for (std::uint32_t n = NrFew(); n != 0;) {
        const Actor* last = std::exchange(m_Few[--n], nullptr);
        // As an interest pointer gives them back: the interest first, then the reference.
        last->DecInterestCountAndRelease();
    }
}

// An interest in an actor that seemed to have none; the first one runs StartInterest.
void Actor::TakeFirstInterest() const {
    const Actor* actor = this;
    actor->DetermineState();
    // The count rises as the transition is entered, before StartInterest runs, so that an interest taken again through
    // a cyclic supplier chain takes the quick path of IncInterestCount.
    ActorTransition transition(actor, +1);
    if (transition.CountBefore() != 0)
        return;
    try {
        if (transition.HoldsBusyState(actor)) {
            // As the lock below, with the busy state in the transition's mark.
            if (actor->WasFailedAt(PS_ChangeInterest))
                actor->ThrowFail();
            actor->StartInterest();
        } else {
            Actor::UpdateLock lock(actor, PS_ChangeInterest);
            actor->StartInterest();
        }
    } catch (...) {
        if (actor->DoesHaveSupplInterest())
            actor->StopSupplInterest();
        // The count is above zero here, so the transition word above it stays as it is. Interest taken again through
        // a cycle meanwhile stays, but what StartInterest took went back: the last release, which waits for this
        // transition, must not give it back once more.
        const std::uint64_t before = actor->m_Interest.fetch_sub(1, std::memory_order_acq_rel);
        if (Actor::InterestCountOf(before) > 1)
            actor->m_State.Set(AF_InterestUnstarted);
        throw;
    }
}

namespace {

/// The interests that are given back while the last interest of another actor is given back on this thread. The
/// last interest of an actor releases those it holds in its suppliers, which may be their last too: along a long
/// chain of rules that would nest a release per rule. They are given back one after the other instead, the latest
/// first, each holding a reference to its actor until then. The queue is the thread's own and lives in static TLS, so
/// that a release that defers nothing costs no more than the release itself; the usual few wait in slots that are not
/// cleared beforehand, a long queue goes on in a list that goes again when the queue is drained.
struct PendingReleases {
    static constexpr std::uint32_t c_Few = 16;

    const Actor* few[c_Few];
    std::uint32_t nrFew;
    /// Set while a last interest is given back on this thread: others wait in the queue until it is done.
    bool draining;
    std::vector<const Actor*>* more;
};
[[gnu::tls_model("initial-exec")]] constinit thread_local PendingReleases t_PendingReleases{};

/// Defer of an actor that finds the slots taken.
[[gnu::noinline]] void DeferMore(PendingReleases& pending, const Actor* actor) {
    if (!pending.more)
        pending.more = new std::vector<const Actor*>;
    pending.more->push_back(actor);
}

/// Queues an actor, with a reference to it that the caller hands over.
void Defer(PendingReleases& pending, const Actor* actor) {
    if (pending.nrFew != PendingReleases::c_Few) [[likely]] {
        pending.few[pending.nrFew++] = actor;
        return;
    }
    DeferMore(pending, actor);
}

const Actor* PopLatest(PendingReleases& pending) noexcept {
    if (pending.more && !pending.more->empty()) {
        const Actor* last = pending.more->back();
        pending.more->pop_back();
        return last;
    }
    return pending.nrFew ? pending.few[--pending.nrFew] : nullptr;
}

} // namespace

inline void ActorTransition::ReleaseLast(const Actor* actor) noexcept {
    ActorTransition transition(actor, -1);
    if (transition.CountBefore() != 1)
        return;
    if (actor->m_State.Get(AF_InterestUnstarted)) [[unlikely]] {
        actor->m_State.Clear(AF_InterestUnstarted);
        if (actor->DoesHaveSupplInterest())
            actor->StopSupplInterest();
        return;
    }
    // The last release runs from destructors too, so it never throws; it also runs for a failed actor, which
    // must give back whatever its first interest took.
    if (transition.HoldsBusyState(actor)) {
        try {
            actor->StopInterest();
        } catch (...) {
            ReportFailedRelease(actor);
        }
        return;
    }
    const std::uint32_t previousBusy = actor->m_State.GetBusy();
    if (previousBusy == 0)
        actor->m_State.Set(ShiftedState(PS_ChangeInterest));
    else
        actor->m_State.SetBusy(ShiftedState(PS_ChangeInterest));
    try {
        actor->StopInterest();
    } catch (...) {
        ReportFailedRelease(actor);
    }
    if (previousBusy == 0)
        actor->m_State.Clear(AF_BusyMask);
    else
        actor->m_State.SetBusy(previousBusy);
}

// Gives back the last interest of the actor and then, one after the other, those that this defers.
void ActorTransition::ReleaseInTurn(const Actor* actor, CallerReference reference) noexcept {
    PendingReleases& pending = t_PendingReleases;
    pending.draining = true;
    ReleaseLast(actor);
    while (const Actor* next = PopLatest(pending)) {
        if (!DecreaseIfNotLast(next->m_Interest))
            ReleaseLast(next);
        next->Release();
    }
    delete std::exchange(pending.more, nullptr);
    pending.draining = false;
    if (reference == CallerReference::Released)
        actor->Release();
}

// What may be the last interest: given back now, or after the one that this thread is giving back.
void Actor::GiveBackLastInterest() const noexcept {
    PendingReleases& pending = t_PendingReleases;
    if (pending.draining) {
        IncRef();
        Defer(pending, this);
        return;
    }
    ActorTransition::ReleaseInTurn(this, ActorTransition::CallerReference::Kept);
}

// The same, where the caller's reference goes with the interest: a deferred release takes it over.
void Actor::GiveBackLastInterestAndRelease() const noexcept {
    PendingReleases& pending = t_PendingReleases;
    if (pending.draining) {
        Defer(pending, this);
        return;
    }
    ActorTransition::ReleaseInTurn(this, ActorTransition::CallerReference::Released);
}

void Actor::StartInterest() const {
    // A failed actor holds no supplier interest, as Fail gives it back: one that failed before its data takes none
    // either, or a supplier that holds it in turn (its domain, say, through a circle of rules) would keep the pair
    // held after every client gave its interest back. An invalidation clears the failure and takes them then.
    if (GetProgress() < PS_PrimaryData && !WasFailed())
        StartSupplInterest();
}

void Actor::StopInterest() const {
    if (DoesHaveSupplInterest())
        StopSupplInterest();
}

void Actor::StartSupplInterest() const {
    if (IsPassor())
        return;
    SupplInterestList suppliers;
    auto visitor = MakeDerivedProcVisitor(
        [&suppliers](const Actor* supplier) { suppliers.push_back(InterestPtr<const Actor>(supplier)); });
    VisitSuppliers(visitor); // when a supplier cannot be taken, the interests taken so far go with the list
    // An actor that failed before its data while its suppliers were visited, or before, keeps none of them, as Fail
    // gives back what it holds: a supplier that holds it in turn would keep the pair held for good.
    if (WasFailedAt(PS_PrimaryData))
        return;

    // Each actor that holds supplier interest counts once, however often it takes it again, and its mark is set once.
    const bool first = !DoesHaveSupplInterest();
    if (first)
        IncRemainingTargetCount();
    m_SupplInterest.swap(suppliers);
    if (first)
        m_State.Set(AF_SupplInterest);
    // The previous list, now in `suppliers`, goes only after the new one is in place.
}

SupplInterestList Actor::DetachSupplInterest() const {
    SupplInterestList detached;
    if (!DoesHaveSupplInterest())
        return detached;
    detached.swap(m_SupplInterest);
    DecRemainingTargetCount();
    m_State.Clear(AF_SupplInterest);
    return detached;
}

void Actor::StopSupplInterest() const {
    SupplInterestList detached = DetachSupplInterest();
}

} // namespace kel
