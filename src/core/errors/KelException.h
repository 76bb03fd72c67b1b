// The one error type of the system and the helpers that throw it.
#pragma once

#include "core/text/Format.h"

#include <cstdint>
#include <exception>
#include <typeinfo>

namespace kel {

/// An error: a message body and, when the failing thread had open context handles, a context section.
/// Making one appends that section, makes its text the last error and reports it at severity 3.
class KelException : public std::exception {
public:
    explicit KelException(WeakStr message);
    KelException(const KelException& other);
    KelException& operator=(const KelException& other);
    ~KelException() override;

    const char* what() const noexcept override { return m_Message.c_str(); }
    WeakStr GetAsText() const { return m_Message; }

    /// Throws the text as it stands; it is never used as a format.
    [[noreturn]] static void throwMsg(WeakStr text);
    /// Formats like printf and throws the result.
    template <typename... Args>
    [[noreturn]] static void throwMsg(const char* format, const Args&... args) {
        throwMsgF(format, args...);
    }
    template <typename... Args>
    [[noreturn]] static void throwMsgF(const char* format, const Args&... args);

    static unsigned GetConstrCount();

protected:
    struct no_context_tag {};
    KelException(WeakStr message, no_context_tag);

private:
    SharedStr m_Message;
};

/// The fixed error of an allocation that cannot be satisfied; thrown as copies of one static instance.
class MemoryAllocFailure : public KelException {
public:
    MemoryAllocFailure();
    /// Throws a copy of the one instance; needs no memory.
    [[noreturn]] static void throwStatic();
};

/// "Stack Overflow", thrown as copies of one instance made before any stack is short.
class StackOverflowException : public KelException {
public:
    StackOverflowException();
    [[noreturn]] static void throwStatic();
};

namespace detail {
/// Counts the throwMsg calls between their start and the moment their exception leaves them.
struct ConstructionCount {
    ConstructionCount();
    ~ConstructionCount();
    bool Nested() const; ///< an error arose while the message of an error was formatted
};
[[noreturn]] void throwFormattingFailure();
} // namespace detail

template <typename... Args>
void KelException::throwMsgF(const char* format, const Args&... args) {
    detail::ConstructionCount count;
    if (count.Nested())
        detail::throwFormattingFailure();
    throw KelException(mySSPrintF(format, args...));
}

/// "%s Error: %s"; the message alone when the category is empty or the message already carries it.
[[noreturn]] void throwErrorD(const char* category, const char* message);
template <typename... Args>
[[noreturn]] void throwErrorF(const char* category, const char* format, const Args&... args) {
    throwErrorD(category, mySSPrintF(format, args...).c_str());
}
[[noreturn]] inline void throwKelErrD(const char* message) {
    throwErrorD("Tarkel", message);
}
template <typename... Args>
[[noreturn]] void throwKelErrF(const char* format, const Args&... args) {
    throwErrorF("Tarkel", format, args...);
}

class PersistentObject;
[[noreturn]] void throwIllegalAbstract(const char* file, int line, const PersistentObject* object, const char* method);
[[noreturn]] void throwIllegalAbstract(const char* file, int line, const char* method);
[[noreturn]] void throwPreconditionFailed(const char* file, int line, const char* condition);
[[noreturn]] void throwCheckFailed(const char* file, int line, const char* condition);
/// A soft check: reports "check failure" at severity 1 and returns.
void kel_check_failed(const char* condition, const char* file, unsigned line);
[[noreturn]] void throwConversionFailure(const std::type_info& type);

/// Raises "Failed to convert to %s" with the readable name of a type.
struct throw_func {
    [[noreturn]] void applyBase(const std::type_info& type) const;
};

/// A precondition failure when a pointer handed to an exported function is null; answers the pointer otherwise.
template <typename T>
T* CheckNotNull(T* pointer, const char* name, const char* file, int line) {
    if (!pointer)
        throwPreconditionFailed(file, line, name);
    return pointer;
}

/// A system call failed: "%s:\nErrorCode %d: %s" with the system's text for the error number.
[[noreturn]] void throwSystemErrorD(int code, const char* message);
template <typename... Args>
[[noreturn]] void throwSystemError(int code, const char* format, const Args&... args) {
    throwSystemErrorD(code, mySSPrintF(format, args...).c_str());
}
/// As throwSystemError, with errno.
template <typename... Args>
[[noreturn]] void throwLastSystemError(const char* format, const Args&... args);

namespace detail {
/// The addresses that a frame of the calling thread may have: from `low` (the stack's start and its reserve) up to
/// `high`. Both zero until the thread first asks; plain words, so that asking costs no initialisation guard. Asked
/// at every level of every recursion: in static TLS, as the thread record is.
struct StackWindow {
    std::uintptr_t low;
    std::uintptr_t high;
};
[[gnu::tls_model("initial-exec")]] extern thread_local constinit StackWindow t_StackWindow;
/// Finds the thread's window when it has none yet; throws "Stack Overflow" when `here` lies outside it.
void CheckStackSpaceAt(std::uintptr_t here);
} // namespace detail

/// Throws "Stack Overflow" when the calling thread's stack is nearly used up; recursive walks call it.
/// It compares the frame address with the thread's stack bounds, inline, so it costs a few instructions.
inline void CheckStackSpace() {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const detail::StackWindow& window = detail::t_StackWindow;
    // One comparison for both ends, and for a thread that has not asked yet: below `low` the difference wraps
    // round to a huge number, and an empty window holds nothing.
    if (here - window.low > window.high - window.low) [[unlikely]]
        detail::CheckStackSpaceAt(here);
}

/// The calling thread's last error message's text, or the empty text; valid until its next error.
WeakStr GetLastErrorMsg();
void SetLastErrorMsg(WeakStr text);
bool HasContext(WeakStr text);
SharedStr GetErrorBody(WeakStr text);
SharedStr GetErrorContext(WeakStr text);

} // namespace kel

#define KEL_PRECONDITION(condition)                                                                                    \
    ((condition) ? (void)0 : ::kel::throwPreconditionFailed(__FILE__, __LINE__, #condition))
#define KEL_CHECK(condition) ((condition) ? (void)0 : ::kel::throwCheckFailed(__FILE__, __LINE__, #condition))
/// Answers the pointer, or raises a precondition failure naming it when it is null.
#define KEL_NOT_NULL(pointer) (::kel::CheckNotNull((pointer), #pointer " != nullptr", __FILE__, __LINE__))
#define KEL_SOFT_CHECK(condition) ((condition) ? (void)0 : ::kel::kel_check_failed(#condition, __FILE__, __LINE__))

#include <cerrno>
template <typename... Args>
void kel::throwLastSystemError(const char* format, const Args&... args) {
    int code = errno;
    throwSystemError(code, format, args...);
}
