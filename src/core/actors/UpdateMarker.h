// Change time stamps: one process-wide counter that orders all changes.
#pragma once

#include <atomic>

namespace kel {

class Actor;

/// A new number is issued only after the current one was observed (committed), so that all changes between
/// two observations share one time stamp. 0 means none; 1 stamps whatever never changed.
namespace UpdateMarker {

namespace impl {
/// The last issued time stamp; starts at 1.
extern std::atomic<unsigned> tsLast;
/// tsLast has been observed: the next change needs a new number.
extern std::atomic<bool> bCommitted;
/// The calling thread's active time stamp (0 for none) and its nesting of determinations. Read by every state
/// determination and change, also inline: in static TLS, as the thread record is.
[[gnu::tls_model("initial-exec")]] extern thread_local constinit unsigned t_ActiveTS;
[[gnu::tls_model("initial-exec")]] extern thread_local constinit unsigned t_DetermineDepth;
} // namespace impl

/// The time stamp that a change made now carries: the thread's active one, tsLast inside a determination,
/// else tsLast, first advanced when it was committed.
unsigned GetActiveTS();
/// tsLast, first advanced when it was committed.
unsigned GetFreshTS();
void TriggerFreshTS();
/// True when the active time stamp (tsLast when none) is at least ts.
bool CheckTS(unsigned ts);
/// 1 for a null actor, else its re-determined last change.
unsigned GetLastChangeTS(const Actor* actor);
bool IsInActiveState();
bool IsInDetermineState();
/// Gives the time stamps behind the pointers (read back from a file, for instance) new numbers after tsLast,
/// keeping their order and their equalities; zeros stay zero.
void Renumber(unsigned** begin, unsigned** end);
/// Observes tsLast and answers it.
inline unsigned CommitLastTS() {
    // Every determination commits: the mark is written only when it changes, so that the threads that observe
    // time stamps keep it in their caches and do not pay for an atomic exchange each time.
    if (!impl::bCommitted.load(std::memory_order_relaxed))
        impl::bCommitted = true;
    return impl::tsLast;
}

/// While it lives, changes on this thread carry the actor's last change time stamp (1 without an actor).
class ChangeSourceLock {
public:
    /// Taken around every update and data preparation: inline, defined after the actor (in Actor.h).
    inline ChangeSourceLock(const Actor* actor, const char* activity);
    ~ChangeSourceLock() { impl::t_ActiveTS = m_PrevActiveTS; }
    ChangeSourceLock(const ChangeSourceLock&) = delete;
    ChangeSourceLock& operator=(const ChangeSourceLock&) = delete;

private:
    unsigned m_PrevActiveTS;
};

/// Marks a state determination on this thread: it issues no new time stamps. Taken at every determination: inline.
class DetermineChangeLock {
public:
    DetermineChangeLock() : m_PrevActiveTS(impl::t_ActiveTS) {
        ++impl::t_DetermineDepth;
        impl::t_ActiveTS = 0;
    }
    ~DetermineChangeLock() {
        --impl::t_DetermineDepth;
        impl::t_ActiveTS = m_PrevActiveTS;
    }
    DetermineChangeLock(const DetermineChangeLock&) = delete;
    DetermineChangeLock& operator=(const DetermineChangeLock&) = delete;

private:
    unsigned m_PrevActiveTS;
};

} // namespace UpdateMarker
} // namespace kel
