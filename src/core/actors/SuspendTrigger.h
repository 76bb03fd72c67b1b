// The cooperative suspension of long work, and the count of actors that are still being worked for.
#pragma once

#include "core/platform/Environment.h"
#include "core/platform/Threads.h"
#include "core/text/SharedStr.h"

#include <atomic>
#include <cstdint>

namespace kel {

/// Long work asks MustSuspend and stops when it answers yes; it loses nothing, the next update goes on
/// from the progress reached. Once yes, the answer stays yes until Resume. Inside a blocker the answer is no.
namespace SuspendTrigger {

/// A forced-suspension level that other libraries raise and lower; while it is not 0 and progress was
/// marked, the rule answers yes without asking for waiting input.
extern std::atomic<unsigned> s_SuspendLevel;

bool MustSuspend();
/// Clears the suspension and the progress mark.
void Resume();
/// Progress was made: from now on the rule may answer yes. Nothing inside a blocker.
void MarkProgress();
/// The calling thread is outside any blocker and the work was suspended.
bool DidSuspend();

namespace detail {
/// The outermost blocker of the calling thread begins or ends; those inside it only count.
void EnterOutermostBlocker();
void LeaveOutermostBlocker() noexcept;

/// A blocker begins: inline, as blockers are taken around small steps, mostly inside another one.
inline void EnterBlocker() {
    std::uint32_t& level = GetThreadRecord().suspendBlockers;
    if (level != 0)
        ++level;
    else
        EnterOutermostBlocker();
}
inline void LeaveBlocker() noexcept {
    std::uint32_t& level = GetThreadRecord().suspendBlockers;
    if (level > 1)
        --level;
    else if (level == 1)
        LeaveOutermostBlocker();
}
} // namespace detail

/// Makes the section immune to the rule on the calling thread; blockers nest.
class Blocker {
public:
    Blocker() { detail::EnterBlocker(); }
    ~Blocker() { detail::LeaveBlocker(); }
    Blocker(const Blocker&) = delete;
    Blocker& operator=(const Blocker&) = delete;

    /// The calling thread's nesting depth of blockers.
    static unsigned GetLockLevel() { return GetThreadRecord().suspendBlockers; }
};

/// A blocker when asked for; inside another blocker it always counts as one.
class ConditionalBlocker {
public:
    explicit ConditionalBlocker(bool block) : m_Entered(block || IsBlocked()) {
        if (m_Entered)
            detail::EnterBlocker();
    }
    ~ConditionalBlocker() {
        if (m_Entered)
            detail::LeaveBlocker();
    }
    ConditionalBlocker(const ConditionalBlocker&) = delete;
    ConditionalBlocker& operator=(const ConditionalBlocker&) = delete;

    static bool IsBlocked() { return GetThreadRecord().suspendBlockers != 0; }

private:
    bool m_Entered;
};

} // namespace SuspendTrigger

/// The number of actors that hold interest in their suppliers; each change reports it as a progress text.
void IncRemainingTargetCount();
void DecRemainingTargetCount();
unsigned GetRemainingTargetCount();

namespace detail {
/// "No active DataItems", "1 active DataItem", "%d active DataItems".
SharedStr RemainingTargetText(unsigned count);
/// Whether a count is reported, given the milliseconds since the last report: always up to 32; above it at
/// most every eighth of a second, and only at counts that are small or round enough for the time passed.
bool IsRemainingTargetReportDue(unsigned count, std::uint64_t msSinceLastReport);

/// Where the progress texts of the count go; answers the previous receiver.
using ProgressTextFunc = void (*)(const char* text);
ProgressTextFunc SetRemainingTargetReceiver(ProgressTextFunc receiver);
} // namespace detail

} // namespace kel
