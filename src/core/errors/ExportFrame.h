// The frame of every exported plain function of every library.
#pragma once

#include "core/errors/KelException.h"

#include <cstdint>
#include <type_traits>

extern "C" {
/// The host's exception translator: receives the error text and normally raises the host's own exception.
typedef void (*CppExceptionTranslator)(const char* message);
}

namespace kel {

/// Records what escaped the body of an exported function, and reports it when the frame ends.
class ExceptionFrame {
public:
    /// Classifies the exception in flight; call it from a catch-all handler.
    void processCaughtException();
    bool Failed() const { return m_Severity != SeverityLevel::nothing; }
    /// Reports the failure, keeps it as the last error and hands it to the host's translator when this is
    /// the outermost frame of the thread; otherwise, or without a translator, raises it as a KelException. An
    /// outermost frame inside a ClientCallFrame without a translator raises nothing: that frame keeps the failure.
    void Finish();

private:
    enum class SeverityLevel : int { nothing = 6 };
    SharedStr m_Message;
    SeverityLevel m_Severity = SeverityLevel::nothing;
};

/// Counts the exported calls in progress on the calling thread; only the outermost one sees the translator. Each
/// call also keeps the context (see CallContext) that was current before it made another one current, and makes
/// that one current again when it ends.
class SeTranslatorFrame {
public:
    SeTranslatorFrame();
    ~SeTranslatorFrame();
    SeTranslatorFrame(const SeTranslatorFrame&) = delete;
    SeTranslatorFrame& operator=(const SeTranslatorFrame&) = delete;
    static bool IsOutermost();

private:
    friend struct CallContext;
    SeTranslatorFrame* m_Outer;
    std::uint64_t m_ContextBefore = 0;
};

/// The libraries above keep one context current at a time (a loaded configuration), which the code reaches through
/// globals. An exported call on an object of another context makes that one current while the call runs; the one
/// that was current before is current again when the call returns, also when the call was made from a callback
/// inside another call. Here a context is only a nonzero number that the library that owns it gives.
struct CallContext {
    /// Makes the context with this number current again; a number whose context has gone is passed over.
    using ResumeFunc = void (*)(std::uint64_t context);
    static void SetResumeFunc(ResumeFunc resume);
    /// Tells the innermost exported call of the thread that it makes another context current than `before`; the
    /// first such notice of a call counts. Outside any exported call the switch stays.
    static void NoteSwitch(std::uint64_t before);
};

CppExceptionTranslator SetCppTranslator(CppExceptionTranslator translator);

/// Surrounds a call into code of the client: a callback that it handed over through the plain functions. That code
/// may be C, or another language behind a foreign-function layer, whose frames no C++ exception may pass. While the
/// call lasts, the exported functions that the client calls are the thread's outermost ones again: a failure is
/// reported to the host's translator and the function answers its failure value, and without a translator it is
/// not raised either. The first such failure is kept; see CallClient.
class ClientCallFrame {
public:
    ClientCallFrame();
    ~ClientCallFrame();
    ClientCallFrame(const ClientCallFrame&) = delete;
    ClientCallFrame& operator=(const ClientCallFrame&) = delete;

    /// Whether an exported function that the client called inside this frame failed.
    bool Failed() const { return m_Failed; }
    /// Raises, in our own frames, the first failure of a call inside this frame; nothing when none failed.
    void RaiseFailure() const;

    /// Keeps the failure of an exported call that the client made inside the innermost frame of the thread;
    /// answers whether there is such a frame.
    static bool KeepFailure(WeakStr message);

private:
    unsigned m_Depth;
    ClientCallFrame* m_Outer;
    bool m_Failed = false;
    SharedStr m_Failure;
};

/// Calls client code whose work or answer we rely on (a client operator's callbacks, a visitor): when an exported
/// function that it called failed, the failure is raised here once the client's code has returned, so that what
/// asked for the work fails with the reason instead of going on as if it was done.
template <typename Call>
decltype(auto) CallClient(Call&& call) {
    ClientCallFrame frame;
    if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
        call();
        frame.RaiseFailure();
    } else {
        auto answer = call();
        frame.RaiseFailure();
        return answer;
    }
}

/// Calls client code that only hears of something (a message, a change of state, progress): what fails inside it
/// has been reported to the host as for any of its calls, and the sender goes on.
template <typename Call>
decltype(auto) NotifyClient(Call&& call) {
    ClientCallFrame frame;
    return call();
}

/// What a file view that lost its pages (its file was cut short while in view) means for the work that used it. Take
/// the count before the work; after it, FailIfFileCutShortSince raises the fault with the file's name when such a
/// loss happened in the meantime and no work of this thread inside it raised it already, so that the innermost work
/// fails, not every work around it.
std::uint64_t FilesCutShortSoFar();
void FailIfFileCutShortSince(std::uint64_t before);

namespace detail {
/// Runs an exported function's body. In the thread's outermost exported call, a processor fault inside the body
/// (a bad address, an integer division by zero, a stack that ran out) is raised here as an error, and so is a file
/// view that lost its pages while the body ran, unless what the body did failed for it already.
void RunBody(void (*call)(void* body), void* body);
} // namespace detail

/// Runs an exported function's body. A failure is reported as told at ExceptionFrame; where control comes back
/// (the host's translator returned), the answer is `failure`.
template <typename Body, typename Result>
Result ExportFrame(Body&& body, Result failure) {
    ExceptionFrame frame;
    try {
        SeTranslatorFrame nesting;
        Result result = failure;
        auto run = [&] { result = body(); };
        using Run = decltype(run);
        detail::RunBody([](void* bodyRun) { (*static_cast<Run*>(bodyRun))(); }, &run);
        return result;
    } catch (...) {
        frame.processCaughtException();
    }
    frame.Finish();
    return failure;
}

/// As above, with the empty value of the body's result (null, 0, false) as failure value.
template <typename Body>
auto ExportFrame(Body&& body) {
    using Result = std::invoke_result_t<Body>;
    if constexpr (std::is_void_v<Result>)
        ExportFrame(
            [&] {
                body();
                return true;
            },
            false);
    else
        return ExportFrame(std::forward<Body>(body), Result{});
}

} // namespace kel
