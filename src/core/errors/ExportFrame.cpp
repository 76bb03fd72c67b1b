/*
 * Runs the body of an exported function between a mark of the thread's state and a report of what
 * went wrong. A processor fault jumps back to RunBody, which resets that state and throws an
 * ordinary C++ error in place of the fault. ExportFrame catches that error like any other, lets
 * SeTranslatorFrame end, and only then calls Finish, which picks the host's translator, the
 * surrounding client frame or a new throw. The thread-local depth and frame pointers steer that
 * choice, so the frame objects must end in the reverse order of their making.
 */
#include "core/errors/ExportFrame.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/errors/ErrorState.h"
#include "core/platform/MappedFile.h"
#include "core/platform/ProcessorFaults.h"

#include <atomic>
#include <cfenv>
#include <exception>
#include <string>

namespace kel {

namespace {
std::atomic<CppExceptionTranslator> s_HostTranslator = nullptr;
// Exported calls open on this thread since the innermost ClientCallFrame began, or in total when
// there is none.
thread_local unsigned t_FrameDepth = 0;
thread_local ClientCallFrame* t_ClientCall = nullptr;
} // namespace

namespace {
thread_local SeTranslatorFrame* t_InnermostCall = nullptr;
std::atomic<CallContext::ResumeFunc> s_ResumeContext = nullptr;
} // namespace

SeTranslatorFrame::SeTranslatorFrame() : m_Outer(t_InnermostCall) {
    ++t_FrameDepth;
    t_InnermostCall = this;
}
SeTranslatorFrame::~SeTranslatorFrame() {
    t_InnermostCall = m_Outer;
    --t_FrameDepth;
    // Zero means that no switch was noted, so there is nothing to resume. A destructor is noexcept
    // by default: an exception leaving the resume function would end the process.
    if (m_ContextBefore)
        if (auto resume = s_ResumeContext.load(std::memory_order_relaxed))
            resume(m_ContextBefore);
}

void CallContext::SetResumeFunc(ResumeFunc resume) {
    s_ResumeContext.store(resume);
}

void CallContext::NoteSwitch(std::uint64_t before) {
    SeTranslatorFrame* call = t_InnermostCall;
    // Only the first notice is kept: a call that switches from context 1 to 2 and then to 3 must
    // return to 1, not to 2.
    if (call && !call->m_ContextBefore)
        call->m_ContextBefore = before;
}
// Meant for after the call's own SeTranslatorFrame has ended, as in Finish: the outermost call
// then sees 0, one nested directly in it sees 1. Asked while that frame is still alive, it would
// answer false even for the outermost call.
bool SeTranslatorFrame::IsOutermost() {
    return t_FrameDepth == 0;
}

// Setting the depth aside makes the client's calls count from zero. With two calls open, a
// function called by the callback goes from 0 to 1 and back to 0, so its Finish takes it as
// outermost; the destructor then restores 2.
ClientCallFrame::ClientCallFrame() : m_Depth(t_FrameDepth), m_Outer(t_ClientCall) {
    t_FrameDepth = 0;
    t_ClientCall = this;
}

ClientCallFrame::~ClientCallFrame() {
    t_FrameDepth = m_Depth;
    t_ClientCall = m_Outer;
}

bool ClientCallFrame::KeepFailure(WeakStr message) {
    ClientCallFrame* frame = t_ClientCall;
    if (!frame)
        return false;
    // Later failures leave the first text alone. The flag is separate from the text, so a failure
    // with an empty message still counts.
    if (!frame->m_Failed)
        frame->m_Failure = message;
    frame->m_Failed = true;
    return true;
}

void ClientCallFrame::RaiseFailure() const {
    if (m_Failed)
        KelException::throwMsg(m_Failure);
}

CppExceptionTranslator SetCppTranslator(CppExceptionTranslator translator) {
    return s_HostTranslator.exchange(translator);
}

namespace {

/// What the frames between a fault and the outermost exported call would have undone on their way out.
struct FrameMark {
    // Read while the call's own SeTranslatorFrame is alive, so it includes that call. After a
    // jump, that frame's destructor still has its one step to count down.
    unsigned depth;
    ClientCallFrame* clientCall;
    ContextMark context;
    ErrorCounts errors;
};

// Stands in for destructors that a jump skips: without it the depth would stay too high, and
// Finish would take an outermost call for a nested one.
void UnwindToFrame(void* context) noexcept {
    const auto& mark = *static_cast<const FrameMark*>(context);
    t_FrameDepth = mark.depth;
    t_ClientCall = mark.clientCall;
    AbstrContextHandle::DropTo(mark.context);
    SetErrorCounts(mark.errors);
}

/// The number and text by which a fault is reported.
struct FaultText {
    unsigned code;
    const char* text;
};

FaultText TextOf(FaultKind kind) {
    switch (kind) {
    // The text is empty here and for AccessViolation because throwProcessorFault handles both
    // kinds before it uses the text.
    case FaultKind::StackOverflow: return {0xC00000FD, ""};
    case FaultKind::AccessViolation: return {0xC0000005, ""};
    case FaultKind::Misaligned:
        return {0x80000002, "The thread tried to read or write data that is misaligned on hardware that does not "
                            "provide alignment.\nFor example, 16-bit values must be aligned on 2-byte boundaries; "
                            "32-bit values on 4-byte boundaries, and so on."};
    case FaultKind::Breakpoint: return {0x80000003, "A breakpoint was encountered."};
    case FaultKind::PageNotLoaded:
        return {0xC0000006, "The thread tried to access a page that was not present, and the system was unable to "
                            "load the page.\nPossible causes: lost network connection or full disc volume when "
                            "writing/changing data in a compressed CalcCache entry or other pagefiles."};
    case FaultKind::IllegalInstruction: return {0xC000001D, "The thread tried to execute an invalid instruction."};
    case FaultKind::FltSubscript:
        return {0xC000008C, "The thread tried to access an array element that is out of bounds."};
    case FaultKind::FltDivideByZero:
        return {0xC000008E, "The thread tried to divide a floating-point value by a floating-point divisor of zero."};
    case FaultKind::FltInexact:
        return {0xC000008F,
                "The result of a floating-point operation cannot be represented exactly as a decimal fraction."};
    case FaultKind::FltInvalid: return {0xC0000090, "Unspecified invalid floating-point operation."};
    case FaultKind::FltOverflow:
        return {0xC0000091, "The exponent of a floating-point operation is greater than the magnitude allowed by "
                            "the corresponding type."};
    case FaultKind::FltUnderflow:
        return {0xC0000093, "The exponent of a floating-point operation is less than the magnitude allowed by the "
                            "corresponding type."};
    case FaultKind::IntDivideByZero:
        return {0xC0000094, "The thread tried to divide an integer value by an integer divisor of zero."};
    case FaultKind::IntOverflow:
        return {0xC0000095,
                "The result of an integer operation caused a carry out of the most significant bit of the result."};
    case FaultKind::PrivilegedInstruction:
        return {0xC0000096, "The thread tried to execute an instruction whose operation is not allowed in the "
                            "current machine mode."};
    case FaultKind::Other: break;
    }
    return {0, "Unknown ExceptionCode"};
}

[[noreturn]] void throwFileCutShort(const std::string& file) {
    KelException::throwMsg("OS Structured Exception: 0x%X raised\nThe thread tried to access a page of the file "
                           "%s that was not present: the file was cut short, or could not give the page, "
                           "while it was in use; another program may have changed it.",
                           TextOf(FaultKind::PageNotLoaded).code, file.c_str());
}

[[noreturn]] void throwProcessorFault(const ProcessorFault& fault) {
    // The floating-point state of the faulting code is not that of the code that goes on.
    std::feclearexcept(FE_ALL_EXCEPT);
    // Comes before any formatting, since the ready-made instance needs no message built while the
    // stack has just run out.
    if (fault.kind == FaultKind::StackOverflow)
        StackOverflowException::throwStatic();
    const FaultText text = TextOf(fault.kind);
    if (fault.kind == FaultKind::AccessViolation)
        KelException::throwMsg(
            "OS Structured Exception: 0x%X raised\nThe thread tried to %s virtual address 0x%X for which it does not "
            "have the appropriate access.",
            text.code, fault.write ? "write to" : "read from", fault.address);
    // When no mapped file is found at the address, the general text for the kind is raised below.
    if (fault.kind == FaultKind::PageNotLoaded)
        if (const std::string file = platform::MappedFileAt(fault.address); !file.empty())
            throwFileCutShort(file);
    KelException::throwMsg("OS Structured Exception: 0x%X raised\n%s", text.code, text.text);
}

/// How far this thread has raised the losses of file pages; a work around one that failed for a loss does not
/// fail for it again.
thread_local std::uint64_t t_LostPagesRaised = 0;

} // namespace

std::uint64_t FilesCutShortSoFar() {
    return platform::LostPageEvents();
}

void FailIfFileCutShortSince(std::uint64_t before) {
    const std::uint64_t now = platform::LostPageEvents();
    // With before = 3 and now = 5, the loss is raised and 5 is remembered. Surrounding work that
    // began at 2 then finds 5 already raised and passes; a sixth loss would be raised again.
    if (now == before || now <= t_LostPagesRaised)
        return;
    // Must precede the throw, which does not return.
    t_LostPagesRaised = now;
    throwFileCutShort(platform::LastFileCutShort());
}

void detail::RunBody(void (*call)(void*), void* body) {
    // Mark and loss count are both taken before the body starts, so that they describe the state
    // to return to.
    FrameMark mark{t_FrameDepth, t_ClientCall, AbstrContextHandle::Mark(), GetErrorCounts()};
    const std::uint64_t cutsBefore = FilesCutShortSoFar();
    ProcessorFault fault;
    if (!RunCatchingFaults(call, body, fault, &UnwindToFrame, &mark))
        throwProcessorFault(fault);
    // Reached only when the body returned normally. A throw here discards the result it computed,
    // and ExportFrame goes on to report the failure.
    FailIfFileCutShortSince(cutsBefore);
}

void ExceptionFrame::processCaughtException() {
    try {
        // Rethrows to sort the exception by type, so one must be in flight: a bare throw without
        // one calls std::terminate. StackOverflowException derives from KelException and therefore
        // has to be caught first, or it would get the lower handler's severity.
        throw;
    } catch (const StackOverflowException& error) {
        m_Message = error.GetAsText();
        m_Severity = static_cast<SeverityLevel>(SeverityTypeID::ST_FatalError);
    } catch (const KelException& error) {
        m_Message = error.GetAsText();
        m_Severity = static_cast<SeverityLevel>(SeverityTypeID::ST_MajorTrace);
    } catch (const std::exception& error) {
        m_Message = SharedStr(error.what());
        m_Severity = static_cast<SeverityLevel>(SeverityTypeID::ST_FatalError);
    } catch (...) {
        m_Message = SharedStr("Unknown Error");
        m_Severity = static_cast<SeverityLevel>(SeverityTypeID::ST_FatalError);
    }
}

void ExceptionFrame::Finish() {
    if (!Failed())
        return;
    reportD(static_cast<SeverityTypeID>(m_Severity), "\n*****     Exception:\n", m_Message.c_str());
    // A plain std::exception never passed through a KelException constructor, so its text becomes
    // the last error here.
    SetLastErrorMsg(m_Message);
    if (SeTranslatorFrame::IsOutermost()) {
        // Inside a callback the client's frames lie above this one: the failure waits for the callback's end.
        const bool inClientCall = ClientCallFrame::KeepFailure(m_Message);
        // The failure was kept above because the translator may throw and not come back. If it
        // does return, ExportFrame answers the failure value.
        if (auto translator = s_HostTranslator.load()) {
            translator(m_Message.c_str());
            return;
        }
        if (inClientCall)
            return;
    }
    // The text already carries its context section, so raising it again adds none.
    KelException::throwMsg(m_Message);
}

} // namespace kel
