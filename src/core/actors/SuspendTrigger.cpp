#include "core/actors/SuspendTrigger.h"

#include "core/errors/ContextHandle.h"
#include "core/platform/CacheLine.h"
#include "core/platform/Clock.h"
#include "core/platform/Environment.h"

#include "core/platform/Threads.h"
#include "core/text/Format.h"

#include <cstddef>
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
/// The count is the sum of two parts. Nearly every change comes from the thread that drives a calculation, so the
/// thread that is the main thread at the first change owns one part and changes it with a plain store; every other
/// thread changes the shared part with an atomic step. The owned part keeps a change number in its high half, so a
/// reader can tell that it stayed as it was while the shared part was read, and no reader sees a sum that never was.
/// A change that may be reported takes the count lock for the report, which reads the count anew; inside a blocker
/// nothing is reported, and the blocker's end compares the count with its snapshot.
/// The thread number of the owner of s_OwnedTargetPart; 0 while no thread owns it. Set once: a part that two threads
/// changed with plain stores would lose changes.
std::atomic<std::uint32_t> s_TargetPartOwner = 0;
std::atomic<std::uint64_t> s_OwnedTargetPart = 0;
/// Where the change number of the owned part starts: its low half holds the part itself.
constexpr unsigned c_ChangeNrShift = 32;
/// A cache line of its own, so that the steps of other threads do not take the owner's line away.
struct alignas(c_CacheLineBytes) SharedTargetPart {
    std::atomic<unsigned> value = 0;
};
SharedTargetPart s_SharedTargetPart;

unsigned ReadRemainingTargetCount() {
    std::uint64_t owned = s_OwnedTargetPart.load(std::memory_order_acquire);
    for (;;) {
        const unsigned shared = s_SharedTargetPart.value.load(std::memory_order_acquire);
        const std::uint64_t again = s_OwnedTargetPart.load(std::memory_order_acquire);
        if (again == owned)
            return unsigned(owned) + shared;
        owned = again;
    }
}

bool OwnsTargetPart() {
    const std::uint32_t owner = s_TargetPartOwner.load(std::memory_order_relaxed);
    if (owner != 0)
        return owner == GetThreadRecord().threadNumber;
    if (!IsMainThread())
        return false;
    std::uint32_t none = 0;
    const std::uint32_t self = GetThreadID();
    return s_TargetPartOwner.compare_exchange_strong(none, self) || none == self;
}

/// Adds +1 or -1 (as an unsigned step) to the count.
void ChangeRemainingTargetCount(unsigned step) {
    if (OwnsTargetPart()) {
        const std::uint64_t old = s_OwnedTargetPart.load(std::memory_order_relaxed);
        const std::uint64_t changeNr = (old >> c_ChangeNrShift) + 1;
        s_OwnedTargetPart.store(changeNr << c_ChangeNrShift | unsigned(unsigned(old) + step),
                                std::memory_order_release);
    } else
        s_SharedTargetPart.value.fetch_add(step, std::memory_order_acq_rel);
}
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
    unsigned count = ReadRemainingTargetCount();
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
    t_TargetCountSnapshot = ReadRemainingTargetCount();
    BlockerLevel() = 1;
}

// Called with the calling thread in its outermost blocker.
void LeaveOutermostBlocker() noexcept {
    BlockerLevel() = 0;
    // Called from destructors: a report that fails (no memory, a throwing receiver) is dropped, the next change of
    // the count reports again.
    if (ReadRemainingTargetCount() == t_TargetCountSnapshot || !IsTargetReportHeard())
        return;
    try {
        std::lock_guard lock(s_TargetCountLock);
        if (ReadRemainingTargetCount() != t_TargetCountSnapshot)
            ReportRemainingTargetCount();
    } catch (...) {
    }
}

} // namespace detail

} // namespace SuspendTrigger

namespace {

/// Most changes along a long calculation find no report due: they take no lock. The report looks again under it.
void ReportChangedCount() {
    if (BlockerLevel() || !IsTargetReportHeard())
        return;
    const unsigned count = ReadRemainingTargetCount();
    const std::uint64_t sinceLast =
        CoarseMonotonicMilliseconds() - s_LastTargetReportTime.load(std::memory_order_relaxed);
    if (!ReportDue(count, sinceLast))
        return;
    std::lock_guard lock(s_TargetCountLock);
    ReportRemainingTargetCount();
}

} // namespace

void IncRemainingTargetCount() {
    ChangeRemainingTargetCount(1);
    ReportChangedCount();
}

void DecRemainingTargetCount() {
    ChangeRemainingTargetCount(~0u);
    ReportChangedCount();
}

unsigned GetRemainingTargetCount() {
    return ReadRemainingTargetCount();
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
