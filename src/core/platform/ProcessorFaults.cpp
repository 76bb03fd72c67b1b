#include "core/platform/ProcessorFaults.h"

#include "core/platform/MappedFile.h"

#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <iterator>

#include <sys/mman.h>
#include <ucontext.h>

namespace kel {

namespace {

/// The outermost guarded run of a thread: where a fault jumps back to, and what it found.
struct ArmedRun {
    sigjmp_buf jump;
    ProcessorFault fault;
    FaultUnwinder unwind;
    void* unwindContext;
    ProcessorFault* faultOut;
    bool handling;
};

// Asked at every exported call, and in the handler: in static TLS, reached without a call into the loader.
[[gnu::tls_model("initial-exec")]] constinit thread_local ArmedRun* t_Armed = nullptr;
[[gnu::tls_model("initial-exec")]] constinit thread_local bool t_Prepared = false;

constexpr int c_Signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction s_Previous[std::size(c_Signals)];

/// Room for the handler on a thread whose own stack has run out.
constexpr std::size_t c_AltStackBytes = std::size_t{64} * 1024;

/// Distance from the stack pointer within which a fault is taken for the end of the stack.
constexpr std::uintptr_t c_StackOverflowReach = std::uintptr_t{64} * 1024;

std::size_t SignalIndex(int signal) {
    for (std::size_t i = 0; i != std::size(c_Signals); ++i)
        if (c_Signals[i] == signal)
            return i;
    return 0;
}

/// Hands a fault that no guarded run takes to the handler that was there before ours; without one, to the
/// default action, which ends the process.
void PassOn(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = s_Previous[SignalIndex(signal)];
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // A fault happens again when the instruction runs again; a signal that was sent must be sent anew.
    if (info->si_code <= 0)
        raise(signal);
}

std::uintptr_t StackPointer(const void* context) {
#if defined(__x86_64__)
    return std::uintptr_t(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return std::uintptr_t(static_cast<const ucontext_t*>(context)->uc_mcontext.sp);
#else
    (void)context;
    return 0;
#endif
}

bool WasWrite(const void* context) {
#if defined(__x86_64__)
    // Bit 1 of the page-fault error code tells a write from a read.
    return (static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
    (void)context;
    return false;
#endif
}

ProcessorFault Classify(int signal, const siginfo_t* info, const void* context) {
    ProcessorFault fault;
    fault.address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    switch (signal) {
    case SIGSEGV: {
        const std::uintptr_t sp = StackPointer(context);
        const bool nearStack =
            sp != 0 && fault.address + c_StackOverflowReach >= sp && fault.address < sp + c_StackOverflowReach;
        fault.kind = nearStack ? FaultKind::StackOverflow : FaultKind::AccessViolation;
        fault.write = WasWrite(context);
        break;
    }
    case SIGBUS: fault.kind = info->si_code == BUS_ADRALN ? FaultKind::Misaligned : FaultKind::PageNotLoaded; break;
    case SIGILL:
        fault.kind = info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? FaultKind::PrivilegedInstruction
                                                                                : FaultKind::IllegalInstruction;
        break;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV: fault.kind = FaultKind::IntDivideByZero; break;
        case FPE_INTOVF: fault.kind = FaultKind::IntOverflow; break;
        case FPE_FLTDIV: fault.kind = FaultKind::FltDivideByZero; break;
        case FPE_FLTOVF: fault.kind = FaultKind::FltOverflow; break;
        case FPE_FLTUND: fault.kind = FaultKind::FltUnderflow; break;
        case FPE_FLTRES: fault.kind = FaultKind::FltInexact; break;
        case FPE_FLTINV: fault.kind = FaultKind::FltInvalid; break;
        case FPE_FLTSUB: fault.kind = FaultKind::FltSubscript; break;
        default: fault.kind = FaultKind::Other; break;
        }
        break;
    default: fault.kind = FaultKind::Other; break;
    }
    return fault;
}

void OnFault(int signal, siginfo_t* info, void* context) {
    // A read or write of a named file view beyond the end of its file, which another program cut short: the lost
    // pages become zeros and the access goes on, on whichever thread it happened. The code that used the view
    // learns of it from the view and from LostPageEvents, and fails what it made; no frame is left half done.
    if (signal == SIGBUS && info->si_code == BUS_ADRERR &&
        platform::ReplaceLostPages(reinterpret_cast<std::uintptr_t>(info->si_addr)))
        return;
    ArmedRun* armed = t_Armed;
    // Only faults that the processor raised on this thread, inside a guarded run, and not in the handler itself.
    if (!armed || armed->handling || info->si_code <= 0) {
        PassOn(signal, info, context);
        return;
    }
    armed->handling = true;
    armed->fault = Classify(signal, info, context);
    // The frames that the jump leaves behind are still whole here, on the thread's own stack.
    if (armed->unwind)
        armed->unwind(armed->unwindContext);
    siglongjmp(armed->jump, 1);
}

bool InstallHandlers() {
    for (std::size_t i = 0; i != std::size(c_Signals); ++i) {
        struct sigaction action = {};
        action.sa_sigaction = &OnFault;
        // On the alternate stack, so that a stack that ran out can still be handled; not deferred, as the jump
        // leaves the handler without restoring the signal mask.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(c_Signals[i], &action, &s_Previous[i]);
    }
    return true;
}

/// The calling thread's alternate signal stack, made on its first guarded run unless it has one.
class AltStack {
public:
    AltStack() {
        stack_t current = {};
        if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
            return;
        void* memory = mmap(nullptr, c_AltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_t own = {};
        own.ss_sp = memory;
        own.ss_size = c_AltStackBytes;
        if (sigaltstack(&own, nullptr) != 0) {
            munmap(memory, c_AltStackBytes);
            return;
        }
        m_Memory = memory;
    }
    ~AltStack() {
        if (!m_Memory)
            return;
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(m_Memory, c_AltStackBytes);
    }
    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;

private:
    void* m_Memory = nullptr;
};

void PrepareThread() {
    static const bool installed = InstallHandlers();
    (void)installed;
    thread_local AltStack t_AltStack;
    t_Prepared = true;
}

struct ArmScope {
    explicit ArmScope(ArmedRun& run) { t_Armed = &run; }
    ~ArmScope() { t_Armed = nullptr; }
    ArmScope(const ArmScope&) = delete;
    ArmScope& operator=(const ArmScope&) = delete;
};

} // namespace

bool RunCatchingFaults(void (*call)(void*), void* context, ProcessorFault& fault, FaultUnwinder unwind,
                       void* unwindContext) {
    if (t_Armed) {
        call(context);
        return true;
    }
    if (!t_Prepared)
        PrepareThread();
    ArmedRun run;
    run.fault = ProcessorFault{};
    run.unwind = unwind;
    run.unwindContext = unwindContext;
    run.handling = false;
    run.faultOut = &fault;
    ArmScope scope(run);
    // Without the signal mask: the handler does not block the signal, so there is none to restore.
    if (sigsetjmp(run.jump, 0) != 0) {
        *run.faultOut = run.fault;
        return false;
    }
    call(context);
    return true;
}

} // namespace kel
