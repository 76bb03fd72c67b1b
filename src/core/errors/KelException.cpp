#include "core/errors/KelException.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"

#include <atomic>
#include <cstring>

namespace kel {

namespace {

constexpr unsigned c_MaxContextEntries = 10;
constexpr const char* c_ContextHeader = "\n\n# Context description:\n";
constexpr const char* c_ContextMark = "\n# ";

thread_local SharedStr t_LastErrorMsg;
thread_local unsigned t_ConstructionCount = 0;
thread_local unsigned t_ContextDumpCount = 0;

SharedStr WithContext(WeakStr message) {
    if (!AbstrContextHandle::GetLast() || HasContext(message))
        return SharedStr(message);
    if (t_ContextDumpCount++ != 0) {
        --t_ContextDumpCount;
        return message + "\n\n# while dumping context description in the KelException constructor: context therefore "
                         "not available";
    }
    SharedStr text = message + c_ContextHeader;
    unsigned entries = 0;
    for (auto* handle = AbstrContextHandle::GetLast(); handle && entries != c_MaxContextEntries;
         handle = handle->GetPrev()) {
        const char* description = handle->GetDescription();
        if (!description || !*description)
            continue;
        text = text + "\n" + description + "\n";
        ++entries;
    }
    --t_ContextDumpCount;
    return text;
}

} // namespace

KelException::KelException(WeakStr message) : m_Message(message) {
    t_LastErrorMsg = m_Message;
    if (t_ConstructionCount > 1)
        return;
    m_Message = WithContext(message);
    t_LastErrorMsg = m_Message;
    reportD(SeverityTypeID::ST_Error, m_Message.c_str());
}

KelException::KelException(WeakStr message, no_context_tag) : m_Message(message) {}

KelException::KelException(const KelException& other) : std::exception(other), m_Message(other.m_Message) {
    t_LastErrorMsg = m_Message;
}

KelException& KelException::operator=(const KelException& other) {
    m_Message = other.m_Message;
    t_LastErrorMsg = m_Message;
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
    if (!category || !*category) {
        KelException::throwMsg(SharedStr(message));
    }
    SharedStr prefix = mySSPrintF("%s Error: ", category);
    if (std::strncmp(message, prefix.c_str(), prefix.ssize()) == 0)
        KelException::throwMsg(SharedStr(message));
    KelException::throwMsg(prefix + message);
}

static SharedStr LocationText(const char* file, int line) {
    if (!file || !*file)
        return SharedStr();
    return mySSPrintF("%s(%d):\n", file, line);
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
    reportF(SeverityTypeID::ST_MajorTrace, "check failure: %s\n%s(%d)", condition, file, line);
}

void throwConversionFailure(const std::type_info& type) {
    throwKelErrF("Failed to convert to %s", type.name());
}

void throwSystemErrorD(int code, const char* message) {
    throwErrorF("WindowsSystem", "%s:\nErrorCode %d: %s", message, code, std::strerror(code));
}

WeakStr GetLastErrorMsg() {
    return t_LastErrorMsg;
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

} // namespace kel

#include "core/objects/Class.h"

namespace kel {

void throwIllegalAbstract(const char* file, int line, const PersistentObject* object, const char* method) {
    throwErrorF("Illegal Abstract", "%s::%s called on\n%s\n%s", object->GetCurrentObjClass()->GetName(), method,
                object->GetSourceName(), LocationText(file, line));
}

} // namespace kel
