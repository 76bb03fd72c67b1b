#include "core/errors/DebugStream.h"
#include "core/errors/ExportFrame.h"

#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Memory.h"
#include "core/platform/Threads.h"
#include "core/streams/FileBuffers.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

namespace kel {

// ---- the buffer

void DebugOutStreamBuff::WriteBytes(const char* src, streamsize_t n) {
    if (!IsMessageOpen())
        Data().push_back(static_cast<char>(static_cast<int>(m_Severity) + 1));
    Data().insert(Data().end(), src, src + n);
    if (n > 0 && src[n - 1] == 0)
        m_Severity = SeverityTypeID::ST_Trace;
}

void DebugOutStreamBuff::EndMessage() {
    if (IsMessageOpen())
        WriteBytes("", 1);
}

std::vector<char> DebugOutStreamBuff::TakeCompleteMessages() {
    auto& data = Data();
    auto lastEnd = std::find(data.rbegin(), data.rend(), 0);
    std::vector<char> complete(data.begin(), lastEnd.base());
    data.erase(data.begin(), lastEnd.base());
    return complete;
}

void DebugOutStreamBuff::PutBack(const char* begin, const char* end) {
    Data().insert(Data().begin(), begin, end);
}

// ---- the stream

namespace {

struct Callback {
    MsgCallbackFunc func;
    void* clientData;
    bool busy = false;     ///< running now; blank for this pair until it returns
    bool released = false; ///< released while a dispatch ran; removed when it ends
};

/// The registered callbacks; the list exists from its first registration until its last pair is released.
/// Registration, release and dispatch happen on the main thread, so the list has no lock.
struct CallbackList {
    std::unique_ptr<std::vector<Callback>> list;
    unsigned dispatchDepth = 0;

    bool HasLivePairs() const {
        return list && std::any_of(list->begin(), list->end(), [](const Callback& c) { return !c.released; });
    }
    void Compact() {
        if (!list || dispatchDepth != 0)
            return;
        std::erase_if(*list, [](const Callback& c) { return c.released; });
        if (list->empty())
            list.reset();
    }
};

CallbackList& GetCallbacks() {
    static Immortal<CallbackList> callbacks;
    return callbacks.get();
}

std::atomic<bool> s_Dispatching = false;

struct DispatchingScope {
    bool entered = !s_Dispatching.exchange(true);
    ~DispatchingScope() {
        if (entered)
            s_Dispatching = false;
    }
};

/// Dispatches the complete messages now held and those that arrive meanwhile, in order. Not under the lock.
void DispatchAll(DebugOutStream& stream) {
    DispatchingScope scope;
    if (!scope.entered)
        return; // the running dispatch delivers them after the ones it holds
    for (;;) {
        std::vector<char> batch;
        {
            std::lock_guard guard(stream.Lock());
            batch = stream.Buffer().TakeCompleteMessages();
        }
        if (batch.empty())
            return;
        const char* message = batch.data();
        const char* end = batch.data() + batch.size();
        while (message != end) {
            const char* text = message + 1;
            const char* next = text + std::strlen(text) + 1;
            auto severity = static_cast<SeverityTypeID>(static_cast<unsigned char>(*message) - 1);
            try {
                MsgDispatch(severity, text);
            } catch (...) {
                std::lock_guard guard(stream.Lock());
                stream.Buffer().PutBack(next, end);
                throw;
            }
            message = next;
        }
    }
}

} // namespace

DebugOutStream& GetDebugStream() {
    static Immortal<DebugOutStream> stream;
    return stream.get();
}

void DebugOutStream::SetSeverity(SeverityTypeID severity) {
    m_Buff.EndMessage();
    m_Buff.SetSeverity(severity);
}

void DebugOutStream::NewLine() {
    m_Buff.EndMessage();
}

void DebugOutStream::PrintSpaces() {
    m_Buff.EndMessage();
    m_Out.Write(mySSPrintF("%3d", GetThreadID()).view());
    for (std::uint32_t depth = GetCallCount(); depth != 0; --depth)
        m_Out.Write("   ");
}

void DebugOutStream::Flush() {
    DispatchAll(*this);
}

MsgLock::MsgLock(SeverityTypeID severity) : m_Stream(GetDebugStream()), m_Guard(m_Stream.Lock()) {
    m_Stream.SetSeverity(severity);
    m_Stream.PrintSpaces();
}

MsgLock::~MsgLock() {
    m_Stream.NewLine();
}

void DispatchMessages() {
    if (IsMainThread())
        DispatchAll(GetDebugStream());
}

void DispatchMessagesNoThrow() noexcept {
    try {
        DispatchMessages();
    } catch (...) {
    }
}

void reportD(SeverityTypeID severity, const char* text1, const char* text2) {
    WriteMessage(severity, [&](DebugOutStream& out) { out << (text1 ? text1 : "") << (text2 ? text2 : ""); });
}

void reportD(SeverityTypeID severity, const char* text) {
    WriteMessage(severity, [&](DebugOutStream& out) { out << (text ? text : ""); });
}

void MsgDispatch(SeverityTypeID severity, const char* text) {
    auto& callbacks = GetCallbacks();
    if (!callbacks.list)
        return;
    ++callbacks.dispatchDepth;
    struct DepthScope {
        CallbackList& callbacks;
        ~DepthScope() {
            --callbacks.dispatchDepth;
            callbacks.Compact();
        }
    } depthScope{callbacks};
    // Indices, not iterators: a callback may register another one, which may move the list.
    std::size_t count = callbacks.list->size();
    for (std::size_t i = 0; i != count && callbacks.list && i < callbacks.list->size(); ++i) {
        Callback& pair = (*callbacks.list)[i];
        if (pair.busy || pair.released)
            continue;
        pair.busy = true;
        MsgCallbackFunc func = pair.func;
        void* clientData = pair.clientData;
        struct BusyScope {
            CallbackList& callbacks;
            std::size_t index;
            ~BusyScope() { (*callbacks.list)[index].busy = false; }
        } busyScope{callbacks, i};
        NotifyClient([&] { func(clientData, static_cast<int>(severity), text); });
    }
}

void RegisterMsgCallback(MsgCallbackFunc callback, void* clientData) {
    auto& callbacks = GetCallbacks();
    if (!callbacks.list)
        callbacks.list = std::make_unique<std::vector<Callback>>();
    callbacks.list->push_back({callback, clientData});
}

void ReleaseMsgCallback(MsgCallbackFunc callback, void* clientData) {
    auto& callbacks = GetCallbacks();
    if (!callbacks.HasLivePairs())
        throwCheckFailed(__FILE__, __LINE__, "g_MsgCallbacks");
    for (auto& pair : *callbacks.list)
        if (pair.func == callback && pair.clientData == clientData)
            pair.released = true;
    callbacks.Compact();
}

// ---- the trace log

namespace {

/// Writes all bytes to a descriptor; the standard error stream goes on without what it could not write.
void WriteAll(int file, const char* bytes, std::size_t n) {
    while (n != 0) {
        ssize_t written = ::write(file, bytes, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        n -= static_cast<std::size_t>(written);
    }
}

} // namespace

CDebugLog::CDebugLog(WeakStr fileName) : m_FileName(fileName) {
    // A read-only log file or a folder that cannot be made raise here; a file that does not open only gives the
    // announcement below, which the system error made on the way has already explained.
    GetWritePermission(m_FileName);
    try {
        m_File = std::make_unique<FileOutStreamBuff>(m_FileName, nullptr, true);
    } catch (const KelException&) {
    }
    if (IsOpen()) {
        RegisterMsgCallback(&CDebugLog::Write, this);
        m_Registered = true;
    }
    WriteMessage(SeverityTypeID::ST_Trace, [&](DebugOutStream& out) {
        if (IsOpen())
            out << 1u << "Logging started for " << m_FileName;
        else
            out << 2u << "Unable to open debug output file " << m_FileName;
    });
}

CDebugLog::~CDebugLog() {
    try {
        {
            MsgLock lock(SeverityTypeID::ST_Trace);
            lock.Stream() << 1u << "Logging ended for " << m_FileName;
        }
        DispatchMessagesNoThrow();
        if (m_Registered)
            ReleaseMsgCallback(&CDebugLog::Write, this);
        if (m_File)
            m_File->Close();
    } catch (...) {
        // A destructor cannot pass the failure on; the file is closed all the same.
    }
}

void CDebugLog::Write(void* clientData, int, const char* text) {
    auto* log = static_cast<CDebugLog*>(clientData);
    if (!log->m_File)
        return;
    try {
        log->m_File->WriteBytes("\n", 1);
        log->m_File->WriteBytes(text, std::strlen(text));
        log->m_File->Flush(); // what was logged before a crash is in the file
    } catch (const KelException&) {
        // The failure has been reported as it was made; writing on would report it again for every message,
        // this report among them.
        log->m_File.reset();
    }
}

namespace {
void WriteToStdErr(void*, int, const char* text) {
    WriteAll(STDERR_FILENO, "\n", 1);
    WriteAll(STDERR_FILENO, text, std::strlen(text));
}
} // namespace

CDebugCOutHandle::CDebugCOutHandle() {
    RegisterMsgCallback(&WriteToStdErr, this);
}

CDebugCOutHandle::~CDebugCOutHandle() {
    try {
        ReleaseMsgCallback(&WriteToStdErr, this);
    } catch (...) {
    }
}

} // namespace kel
