#include "core/errors/KelException.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/errors/ErrorState.h"
#include "core/errors/StackWindow.h"
#include "core/errors/SystemError.h"
#include "core/objects/Class.h"

#include <cxxabi.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

namespace kel {

namespace {

constexpr unsigned c_MaxContextEntries = 10;
constexpr const char* c_ContextHeader = "\n\n# Context description:\n";
constexpr const char* c_ContextMark = "\n# ";
constexpr const char* c_ContextUnavailable =
    "\n\n# while dumping context description in the KelException constructor: context therefore not available";

// The error state is kept per thread, so that errors made at the same time on several threads never mix.
//
// The last error's text is held under a key of the thread library, not in a thread_local with a destructor: such a
// variable registers its destructor with the C library at its first use on a thread, which takes memory, and that
// first use can be the throw that reports that memory ran out, upon which the C library ends the process. Here a
// thread whose holder cannot be made keeps no last error, and its error still goes up as any other.
class LastErrorText {
public:
    LastErrorText() noexcept { m_Made = ::pthread_key_create(&m_Key, &Destroy) == 0; }
    LastErrorText(const LastErrorText&) = delete;
    LastErrorText& operator=(const LastErrorText&) = delete;

    WeakStr Get() const noexcept {
        const auto* held = m_Made ? static_cast<const SharedStr*>(::pthread_getspecific(m_Key)) : nullptr;
        return held ? WeakStr(*held) : WeakStr();
    }
    LastErrorText& operator=(WeakStr text) noexcept {
        if (SharedStr* held = Holder(text.has_ptr()))
            *held = SharedStr(text);
        return *this;
    }

private:
    /// The calling thread's holder, made when `make` and there is none; malloc, as the new-handler must not be
    /// asked again while it reports a failure.
    SharedStr* Holder(bool make) noexcept {
        if (!m_Made)
            return nullptr;
        auto* held = static_cast<SharedStr*>(::pthread_getspecific(m_Key));
        if (held || !make)
            return held;
        void* room = std::malloc(sizeof(SharedStr));
        if (!room)
            return nullptr;
        held = new (room) SharedStr();
        if (::pthread_setspecific(m_Key, held) != 0) {
            Destroy(held);
            return nullptr;
        }
        return held;
    }
    static void Destroy(void* held) noexcept {
        static_cast<SharedStr*>(held)->~SharedStr();
        std::free(held);
    }

    pthread_key_t m_Key{};
    bool m_Made = false;
};
LastErrorText s_LastErrorMsg;
thread_local unsigned t_ConstructionCount = 0;
thread_local unsigned t_ContextDumpCount = 0;

struct ContextDumpScope {
    unsigned previous = t_ContextDumpCount++;
    ~ContextDumpScope() { --t_ContextDumpCount; }
};

SharedStr WithContext(WeakStr message) {
    if (!AbstrContextHandle::GetLast() || HasContext(message))
        return SharedStr(message);
    ContextDumpScope scope;
    if (scope.previous != 0)
        return message + c_ContextUnavailable;
    SharedStr text = message + c_ContextHeader;
    unsigned entries = 0;
    for (auto* handle = AbstrContextHandle::GetLast(); handle && entries != c_MaxContextEntries;
         handle = handle->GetPrev()) {
        const char* description = handle->GetDescription();
        if (!description || !*description)
            continue;
        text += "\n";
        text += description;
        text += "\n";
        ++entries;
    }
    return text;
}

// The compiler names a source as the build found it: relative to the build folder ("../src/tree/X.cpp"), or by its
// full path. A message names it from the source tree's top, the same wherever the build was made.
const char* SourceName(const char* file) {
#ifdef KEL_SOURCE_ROOT
    constexpr std::string_view root(KEL_SOURCE_ROOT);
    if (std::string_view(file).starts_with(root))
        return file + root.size();
#endif
    while (file[0] == '.' && (file[1] == '/' || (file[1] == '.' && file[2] == '/')))
        file += file[1] == '/' ? 2 : 3;
    return file;
}

SharedStr LocationText(const char* file, int line) {
    if (!file || !*file)
        return SharedStr();
    return mySSPrintF("%s(%d):\n", SourceName(file), line);
}

SharedStr ReadableTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return SharedStr(status == 0 && name ? name.get() : type.name());
}

} // namespace

KelException::KelException(WeakStr message) : m_Message(message) {
    s_LastErrorMsg = m_Message;
    if (t_ConstructionCount > 1)
        return;
    m_Message = WithContext(message);
    s_LastErrorMsg = m_Message;
    reportD(SeverityTypeID::ST_Error, m_Message.c_str());
}

KelException::KelException(WeakStr message, no_context_tag) : m_Message(message) {}

KelException::KelException(const KelException& other) : std::exception(other), m_Message(other.m_Message) {
    s_LastErrorMsg = m_Message;
}

KelException& KelException::operator=(const KelException& other) {
    m_Message = other.m_Message;
    s_LastErrorMsg = m_Message;
    return *this;
}

KelException::~KelException() = default;

void KelException::throwMsg(WeakStr text) {
    detail::ConstructionCount count;
    throw KelException(text);
}

unsigned KelException::GetConstrCount() {
    return t_ConstructionCount;
}

MemoryAllocFailure::MemoryAllocFailure()
    : KelException(SharedStr("memory allocation failed, no recovery possible, errors during context reporting"),
                   no_context_tag{}) {}

namespace {

// The instances that these errors are thrown as are made when the library loads. Made at the first throw, the one
// of a failed allocation needed memory for its text just when there was none: the allocation failed again inside
// its own making, and that nested throw and every other thread that threw then waited for ever on the making.
const MemoryAllocFailure& AllocFailureInstance() {
    static const MemoryAllocFailure instance;
    return instance;
}
const StackOverflowException& StackOverflowInstance() {
    static const StackOverflowException instance;
    return instance;
}
[[maybe_unused]] const MemoryAllocFailure& s_AllocFailureAtLoad = AllocFailureInstance();
[[maybe_unused]] const StackOverflowException& s_StackOverflowAtLoad = StackOverflowInstance();

} // namespace

void MemoryAllocFailure::throwStatic() {
    throw AllocFailureInstance();
}

StackOverflowException::StackOverflowException() : KelException(SharedStr("Stack Overflow"), no_context_tag{}) {}

void StackOverflowException::throwStatic() {
    throw StackOverflowInstance();
}

namespace detail {
ConstructionCount::ConstructionCount() {
    ++t_ConstructionCount;
}
ConstructionCount::~ConstructionCount() {
    --t_ConstructionCount;
}
bool ConstructionCount::Nested() const {
    return t_ConstructionCount > 2;
}
void throwFormattingFailure() {
    throw KelException(SharedStr("Exception raised during the formatting of an error message"));
}
} // namespace detail

void throwErrorD(const char* category, const char* message) {
    if (!message)
        message = "";
    if (!category || !*category)
        KelException::throwMsg(SharedStr(message));
    SharedStr prefix = mySSPrintF("%s Error: ", category);
    if (std::strncmp(message, prefix.c_str(), prefix.ssize()) == 0)
        KelException::throwMsg(SharedStr(message));
    KelException::throwMsg(prefix + message);
}

void throwIllegalAbstract(const char* file, int line, const char* method) {
    throwErrorF("Illegal Abstract", "%s called.\n%s", method, LocationText(file, line));
}

void throwPreconditionFailed(const char* file, int line, const char* condition) {
    throwErrorF("Precondition Exception", "%s\n%s", condition, LocationText(file, line));
}

void throwCheckFailed(const char* file, int line, const char* condition) {
    throwErrorF("Check Failed", "%s\n%s", condition, LocationText(file, line));
}

void kel_check_failed(const char* condition, const char* file, unsigned line) {
    reportF(SeverityTypeID::ST_MajorTrace, "check failure: %s\n%s(%d)", condition, file ? SourceName(file) : "", line);
}

void throwConversionFailure(const std::type_info& type) {
    KelException::throwMsg("Failed to convert to %s", ReadableTypeName(type));
}

void throw_func::applyBase(const std::type_info& type) const {
    throwConversionFailure(type);
}

void throwSystemErrorD(int code, const char* message) {
    // std::system_category gives the thread-safe text of an errno value.
    std::string text = std::system_category().message(code);
    SharedStr body = mySSPrintF("%s:\nErrorCode %d: %s", message ? message : "", code, text.c_str());
    // The text is that of any other error of its category; the type tells callers that the system refused.
    const char* prefix = "WindowsSystem Error: ";
    detail::ConstructionCount count;
    if (std::strncmp(body.c_str(), prefix, std::strlen(prefix)) == 0)
        throw SystemError(body, code);
    throw SystemError(SharedStr(prefix) + body.c_str(), code);
}

namespace {

/// Room left for the error itself, its message and the unwinding that follows; frames are larger under the
/// address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uintptr_t c_StackReserve = std::uintptr_t{512} * 1024;
#else
constexpr std::uintptr_t c_StackReserve = std::uintptr_t{128} * 1024;
#endif

/// Finds the calling thread's stack once; a thread whose stack cannot be found is never stopped.
[[gnu::noinline]] void FindStackWindow() {
    detail::StackWindow window{0, ~std::uintptr_t{0}};
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* base = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &base, &size) == 0 && size != 0) {
            auto low = reinterpret_cast<std::uintptr_t>(base);
            // A small thread stack keeps a quarter of itself in reserve.
            window = {low + std::min(c_StackReserve, size / 4), low + size};
        }
        pthread_attr_destroy(&attr);
    }
    detail::t_StackWindow = window;
}

} // namespace

[[gnu::tls_model("initial-exec")]] constinit thread_local detail::StackWindow detail::t_StackWindow = {0, 0};

StackWindowScope::StackWindowScope(void* low, std::size_t size) : m_Previous(detail::t_StackWindow) {
    const auto start = reinterpret_cast<std::uintptr_t>(low);
    detail::t_StackWindow = {start + std::min(c_StackReserve, std::uintptr_t(size / 4)), start + size};
}

StackWindowScope::~StackWindowScope() {
    detail::t_StackWindow = m_Previous;
}

void detail::CheckStackSpaceAt(std::uintptr_t here) {
    if (t_StackWindow.high == 0)
        FindStackWindow();
    const StackWindow window = t_StackWindow;
    if (here - window.low > window.high - window.low)
        StackOverflowException::throwStatic();
}

ErrorCounts GetErrorCounts() {
    return {t_ConstructionCount, t_ContextDumpCount};
}

void SetErrorCounts(const ErrorCounts& counts) noexcept {
    t_ConstructionCount = counts.construction;
    t_ContextDumpCount = counts.contextDump;
}

WeakStr GetLastErrorMsg() {
    return s_LastErrorMsg.Get();
}

void SetLastErrorMsg(WeakStr text) {
    s_LastErrorMsg = text;
}

bool HasContext(WeakStr text) {
    return text.find(c_ContextMark) != text.end();
}

SharedStr GetErrorBody(WeakStr text) {
    const char* mark = text.find(c_ContextMark);
    if (mark == text.end())
        return SharedStr(text);
    return SharedStr(text.begin(), mark);
}

SharedStr GetErrorContext(WeakStr text) {
    const char* mark = text.find(c_ContextMark);
    return SharedStr(mark, text.end());
}

void throwIllegalAbstract(const char* file, int line, const PersistentObject* object, const char* method) {
    throwErrorF("Illegal Abstract", "%s::%s called on\n%s\n%s", object->GetCurrentObjClass()->GetName(), method,
                object->GetSourceName(), LocationText(file, line));
}

} // namespace kel
