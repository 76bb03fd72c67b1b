#include "core/actors/SuspendTrigger.h"

#include "core/errors/ContextHandle.h"
#include "core/platform/Clock.h"
#include "core/platform/Environment.h"

#include "core/platform/Threads.h"
#include "core/text/Format.h"

#include <mutex>

namespace kel {

namespace {

/// Counts up to this are reported at every change.
constexpr unsigned c_AlwaysReportedCount = 32;
/// Above it, the time since the last report counts in ticks of an eighth of a second: after n ticks the counts
/// up to 2^n are due, and the multiples of 2^(c_CountBits - n); after c_CountBits ticks every count is.
constexpr std::uint64_t c_ReportTickMs = 125;
constexpr std::uint64_t c_CountBits = 32;

/// The rule of IsRemainingTargetReportDue, asked at every change of the count: inline here.
inline bool ReportDue(unsigned count, std::uint64_t msSinceLastReport) {
    if (count <= c_AlwaysReportedCount)
        return true;
    std::uint64_t ticks = msSinceLastReport / c_ReportTickMs;
    if (ticks == 0)
        return false;
    if (ticks >= c_CountBits)
        return true;
    if (count <= (std::uint64_t(1) << ticks))
        return true;
    return count % (std::uint64_t(1) << (c_CountBits - ticks)) == 0;
}

std::atomic<bool> s_IsSuspended = false;
std::atomic<bool> s_ProgressMarked = false;

unsigned& BlockerLevel() {
    return GetThreadRecord().suspendBlockers;
}

// The remaining-target count when the calling thread entered its outermost blocker.
[[gnu::tls_model("initial-exec")]] thread_local unsigned t_TargetCountSnapshot = ~0u;

// Both locks are constant-initialised and trivially destroyed, so no order of static construction matters.
// The count lock is always taken before the report lock.
std::mutex s_TargetCountLock;
std::mutex s_TargetReportLock;
/// Every change is one atomic step. A change that may be reported takes the count lock for the report, which reads
/// the count anew; inside a blocker nothing is reported, and the blocker's end compares the count with its snapshot.
std::atomic<unsigned> s_RemainingTargetCount = 0;
/// Written under the report lock; read without it to let pass the many changes for which no report is due.
std::atomic<std::uint64_t> s_LastTargetReportTime = 0;

/// The remaining-target report goes to the host's progress callback as a sub-level text.
void NotifyProgressSubLevel(const char* text) {
    ProgressMsg(true, text);
}

std::atomic<detail::ProgressTextFunc> s_TargetReceiver = &NotifyProgressSubLevel;

/// Whether a report would reach anyone. The default receiver passes it on to the host's callback, and without one
/// the text is dropped: then neither the clock nor the report lock is needed for it.
bool IsTargetReportHeard() {
    return s_TargetReceiver.load(std::memory_order_relaxed) != &NotifyProgressSubLevel || HasContextNotification();
}

// Called with s_TargetCountLock held.
void ReportRemainingTargetCount() {
    if (BlockerLevel())
        return; // the end of the outermost blocker reports when the count changed meanwhile
    unsigned count = s_RemainingTargetCount;
    std::lock_guard lock(s_TargetReportLock);
    std::uint64_t now = CoarseMonotonicMilliseconds();
    if (!ReportDue(count, now - s_LastTargetReportTime.load(std::memory_order_relaxed)))
        return;
    s_LastTargetReportTime.store(now, std::memory_order_relaxed);
    SharedStr text = detail::RemainingTargetText(count);
    s_TargetReceiver.load()(text.c_str());
}

} // namespace

namespace SuspendTrigger {

std::atomic<unsigned> s_SuspendLevel = 0;

bool MustSuspend() {
    if (BlockerLevel())
        return false;
    if (s_IsSuspended.load(std::memory_order_relaxed))
        return true;
    if (!s_ProgressMarked.load(std::memory_order_relaxed))
        return false;
    if (s_SuspendLevel.load(std::memory_order_relaxed) == 0 && !HasWaitingMessages())
        return false;
    s_IsSuspended = true;
    return true;
}

void Resume() {
    s_IsSuspended = false;
    s_ProgressMarked = false;
}

void MarkProgress() {
    // Asked at every step of progress, on any thread: the flag is written only when it changes, so that the threads
    // that ask the rule keep reading it from their own caches.
    if (BlockerLevel() == 0 && !s_ProgressMarked.load(std::memory_order_relaxed))
        s_ProgressMarked = true;
}

bool DidSuspend() {
    return BlockerLevel() == 0 && s_IsSuspended.load(std::memory_order_relaxed);
}

namespace detail {

// Called with the calling thread outside every blocker.
void EnterOutermostBlocker() {
    t_TargetCountSnapshot = s_RemainingTargetCount.load();
    BlockerLevel() = 1;
}

// Called with the calling thread in its outermost blocker.
void LeaveOutermostBlocker() noexcept {
    BlockerLevel() = 0;
    // Called from destructors: a report that fails (no memory, a throwing receiver) is dropped, the next change of
    // the count reports again.
    if (s_RemainingTargetCount.load() == t_TargetCountSnapshot || !IsTargetReportHeard())
        return;
    try {
        std::lock_guard lock(s_TargetCountLock);
        if (s_RemainingTargetCount != t_TargetCountSnapshot)
            ReportRemainingTargetCount();
    } catch (...) {
    }
}

} // namespace detail

} // namespace SuspendTrigger

namespace {

/// Most changes along a long calculation find no report due: they take no lock. The report looks again under it.
void ReportChangedCount(unsigned count) {
    if (BlockerLevel() || !IsTargetReportHeard())
        return;
    const std::uint64_t sinceLast =
        CoarseMonotonicMilliseconds() - s_LastTargetReportTime.load(std::memory_order_relaxed);
    if (!ReportDue(count, sinceLast))
        return;
    std::lock_guard lock(s_TargetCountLock);
    ReportRemainingTargetCount();
}

} // namespace

void IncRemainingTargetCount() {
    ReportChangedCount(++s_RemainingTargetCount);
}

void DecRemainingTargetCount() {
    ReportChangedCount(--s_RemainingTargetCount);
}

unsigned GetRemainingTargetCount() {
    return s_RemainingTargetCount.load();
}

namespace detail {

SharedStr RemainingTargetText(unsigned count) {
    if (count == 0)
        return SharedStr("No active DataItems");
    if (count == 1)
        return SharedStr("1 active DataItem");
    return mySSPrintF("%d active DataItems", count);
}

bool IsRemainingTargetReportDue(unsigned count, std::uint64_t msSinceLastReport) {
    return ReportDue(count, msSinceLastReport);
}

ProgressTextFunc SetRemainingTargetReceiver(ProgressTextFunc receiver) {
    return s_TargetReceiver.exchange(receiver ? receiver : &NotifyProgressSubLevel);
}

} // namespace detail

} // namespace kel
