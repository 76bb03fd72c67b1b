#include "client/app/CalculationStack.h"

#include "core/errors/StackWindow.h"

#include <exception>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace kel {

namespace {

// The address sanitizer keeps an account of the stack that a thread runs on: each switch of stacks is told to it,
// or it takes the frames of the other stack for bad accesses.
#if defined(__SANITIZE_ADDRESS__)
void LeaveStack(void** kept, const void* low, std::size_t size) {
    __sanitizer_start_switch_fiber(kept, low, size);
}
void EnterStack(void* kept, const void** left, std::size_t* leftSize) {
    __sanitizer_finish_switch_fiber(kept, left, leftSize);
}
#else
void LeaveStack(void**, const void*, std::size_t) {}
void EnterStack(void*, const void**, std::size_t*) {}
#endif

/// What the stack's first frame needs, and what it hands back.
struct StackRun {
    const std::function<void()>* work;
    void* low;
    std::size_t size;
    std::exception_ptr failure;
    ucontext_t caller;
    void* callerKept = nullptr; ///< what the sanitizer keeps of the caller's stack while it is left
    const void* callerLow = nullptr;
    std::size_t callerSize = 0;
};

/// The first frame on the new stack; its address comes in two halves, as the context functions pass ints.
void Enter(unsigned high, unsigned low) {
    auto* run = reinterpret_cast<StackRun*>((std::uintptr_t(high) << 32) | std::uintptr_t(low));
    EnterStack(nullptr, &run->callerLow, &run->callerSize);
    {
        StackWindowScope window(run->low, run->size);
        try {
            (*run->work)();
        } catch (...) {
            // No exception may leave the first frame of a stack.
            run->failure = std::current_exception();
        }
    }
    // Back to the caller for good: this stack keeps nothing.
    LeaveStack(nullptr, run->callerLow, run->callerSize);
}

/// A reserved stack with a guard page below it, given back at the end.
class ReservedStack {
public:
    explicit ReservedStack(std::size_t bytes) : m_Page(std::size_t(sysconf(_SC_PAGESIZE))), m_Bytes(bytes) {
        void* memory = mmap(nullptr, m_Bytes + m_Page, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        if (mprotect(memory, m_Page, PROT_NONE) != 0) {
            munmap(memory, m_Bytes + m_Page);
            return;
        }
        m_Memory = memory;
    }
    ~ReservedStack() {
        if (m_Memory)
            munmap(m_Memory, m_Bytes + m_Page);
    }
    ReservedStack(const ReservedStack&) = delete;
    ReservedStack& operator=(const ReservedStack&) = delete;

    void* Low() const { return m_Memory ? static_cast<char*>(m_Memory) + m_Page : nullptr; }
    std::size_t Size() const { return m_Bytes; }

private:
    std::size_t m_Page;
    std::size_t m_Bytes;
    void* m_Memory = nullptr;
};

thread_local bool t_OnCalculationStack = false;

} // namespace

void RunOnCalculationStack(const std::function<void()>& work, std::size_t bytes) {
    if (t_OnCalculationStack) {
        work();
        return;
    }
    ReservedStack stack(bytes);
    ucontext_t callee;
    if (!stack.Low() || getcontext(&callee) != 0) {
        work();
        return;
    }
    StackRun run{&work, stack.Low(), stack.Size(), nullptr, {}};
    callee.uc_stack.ss_sp = stack.Low();
    callee.uc_stack.ss_size = stack.Size();
    callee.uc_link = &run.caller;
    const auto address = reinterpret_cast<std::uintptr_t>(&run);
    makecontext(&callee, reinterpret_cast<void (*)()>(&Enter), 2, unsigned(address >> 32), unsigned(address));
    t_OnCalculationStack = true;
    LeaveStack(&run.callerKept, stack.Low(), stack.Size());
    const int switched = swapcontext(&run.caller, &callee);
    EnterStack(run.callerKept, nullptr, nullptr);
    t_OnCalculationStack = false;
    if (switched != 0)
        work();
    if (run.failure)
        std::rethrow_exception(run.failure);
}

} // namespace kel
