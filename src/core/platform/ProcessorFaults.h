// Processor faults of the calling thread (a bad address, an integer division by zero, a stack that runs out) caught
// where a guarded run started, instead of ending the process.
//
// A fault jumps back to the start of the outermost guarded run of its thread; the frames in between are left
// without running their destructors. What cannot be caught: faults on threads that are not inside a guarded run
// (workers of a parallel loop, the host's own threads), faults while the fault handler of another component is
// installed in place of ours, and faults that the sanitizers handle (a sanitized build guards nothing).
//
// One fault does not jump: an access to a file view mapped with a name whose file was cut short gets zero pages in
// place of the lost ones and goes on, on any thread (see ReplaceLostPages).
#pragma once

#include <cstdint>

namespace kel {

enum class FaultKind : std::uint8_t {
    StackOverflow,
    AccessViolation,
    Misaligned,
    PageNotLoaded, ///< a mapped page whose file could not give or take it (cut short, full disk)
    IllegalInstruction,
    PrivilegedInstruction,
    IntDivideByZero,
    IntOverflow,
    FltDivideByZero,
    FltOverflow,
    FltUnderflow,
    FltInexact,
    FltInvalid,
    FltSubscript,
    Breakpoint,
    Other,
};

struct ProcessorFault {
    FaultKind kind = FaultKind::Other;
    bool write = false;         ///< an access violation by a write rather than a read
    std::uintptr_t address = 0; ///< the address that could not be reached
};

/// Called on the faulting thread, from the signal handler, before the jump back; it may only touch plain memory.
using FaultUnwinder = void (*)(void* context) noexcept;

/// Runs `call(context)`. When this is the calling thread's outermost guarded run, a synchronous processor fault
/// inside it comes back here: `unwind(unwindContext)` is called and the answer is false, with `fault` filled in.
/// Nested runs leave their faults to the outermost one. Answers true when the call returned.
bool RunCatchingFaults(void (*call)(void* context), void* context, ProcessorFault& fault, FaultUnwinder unwind,
                       void* unwindContext);

} // namespace kel
