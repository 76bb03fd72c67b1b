/*
 * Hands out change stamps from one atomic counter, which a fresh request advances only when the
 * commit mark is set, clearing the mark as it does. Thread-local state picks the stamp a change
 * gets: an active stamp wins, then a running determination commits and reuses the last number, and
 * otherwise a fresh one is drawn.
 */
#include "core/actors/UpdateMarker.h"
#include "core/actors/DeterminationEnd.h"

#include "core/actors/Actor.h"

#include <algorithm>

namespace kel::UpdateMarker {

namespace impl {
std::atomic<unsigned> tsLast = 1;
std::atomic<bool> bCommitted = true;
[[gnu::tls_model("initial-exec")]] constinit thread_local unsigned t_ActiveTS = 0;
[[gnu::tls_model("initial-exec")]] constinit thread_local unsigned t_DetermineDepth = 0;
} // namespace impl

using impl::t_ActiveTS;
using impl::t_DetermineDepth;

unsigned GetFreshTS() {
    // Only the thread that takes the commit mark issues the new number.
    if (impl::bCommitted.exchange(false))
        return ++impl::tsLast;
    return impl::tsLast;
}

void TriggerFreshTS() {
    GetFreshTS();
}

unsigned GetActiveTS() {
    if (t_ActiveTS)
        return t_ActiveTS;
    if (t_DetermineDepth)
        return CommitLastTS();
    return GetFreshTS();
}

bool CheckTS(unsigned ts) {
    unsigned active = t_ActiveTS ? t_ActiveTS : impl::tsLast.load();
    return active >= ts;
}

unsigned GetLastChangeTS(const Actor* actor) {
    return actor ? actor->GetLastChangeTS() : 1;
}

bool IsInActiveState() {
    return t_ActiveTS != 0;
}

bool IsInDetermineState() {
    return t_DetermineDepth != 0;
}

namespace {
std::atomic<DeterminationEndHook> s_DeterminationEndHook = nullptr;
} // namespace

void SetDeterminationEndHook(DeterminationEndHook hook) {
    s_DeterminationEndHook = hook;
}

void RunDeterminationEndHook() {
    if (t_DetermineDepth != 0)
        return;
    if (DeterminationEndHook hook = s_DeterminationEndHook.load(std::memory_order_relaxed))
        hook();
}

// Sorts the pointers themselves, so the caller's array is reordered; with tsLast at 10, stamps 5,
// 0, 3, 5 become 12, 0, 11, 12.
void Renumber(unsigned** begin, unsigned** end) {
    std::sort(begin, end, [](const unsigned* a, const unsigned* b) { return *a < *b; });
    unsigned previousOld = 0;
    unsigned current = 0;
    for (unsigned** p = begin; p != end; ++p) {
        unsigned old = **p;
        if (old == 0)
            continue;
        // Sorting made equal old stamps adjacent, so comparing with the previous one is enough.
        if (current == 0 || old != previousOld) {
            previousOld = old;
            current = ++impl::tsLast;
        }
        **p = current;
    }
    // Makes the next fresh stamp go past the renumbered ones instead of equalling the highest.
    impl::bCommitted = true;
}

} // namespace kel::UpdateMarker
