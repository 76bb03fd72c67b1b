// Messages by severity, handed to the callbacks that hosts register, and the trace log.
#pragma once

#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "core/text/Format.h"

#include <memory>
#include <mutex>
#include <vector>

extern "C" {
typedef void (*MsgCallbackFunc)(void* clientData, int severity, const char* text);
}

namespace kel {

/// The severity of a message.
enum class SeverityTypeID : int {
    ST_Trace = 0,
    ST_MajorTrace = 1, ///< progress and information
    ST_Warning = 2,
    ST_Error = 3,
    ST_FatalError = 4, ///< an exception other than KelException caught at an exported function
    ST_DispError = 5,  ///< to be shown to the user
    ST_Nothing = 6,    ///< the exported-call frame's "nothing caught"; never a message's severity
};

/// The bytes of the messages composed and not yet dispatched. Each message is one byte holding its severity
/// plus one, its text (no zero byte inside) and a zero byte.
class DebugOutStreamBuff : public VectorOutStreamBuff {
public:
    void WriteBytes(const char* src, streamsize_t n) override;

    bool IsMessageOpen() const { return GetDataSize() != 0 && GetDataEnd()[-1] != 0; }
    /// Ends the open message, if any.
    void EndMessage();
    void SetSeverity(SeverityTypeID severity) { m_Severity = severity; }
    /// Takes out every complete message, leaving an open one behind.
    std::vector<char> TakeCompleteMessages();
    /// Puts messages that could not be dispatched back in front, so that none is lost or reordered.
    void PutBack(const char* begin, const char* end);

private:
    SeverityTypeID m_Severity = SeverityTypeID::ST_Trace;
};

/// The one debug stream of the process. Writers compose a message under its lock (see MsgLock); complete
/// messages reach the callbacks on the main thread only, after the lock is released, in the order in which they
/// were completed.
class DebugOutStream {
public:
    /// Ends the open message, if any, and sets the severity of the next one. The next three expect the lock held.
    void SetSeverity(SeverityTypeID severity);
    /// Ends the open message, if any.
    void NewLine();
    /// Ends the open message, if any, then writes the thread number and three spaces per call depth.
    void PrintSpaces();
    /// Dispatches every complete message held now. A dispatch that is already running on this stream takes
    /// them instead, so callbacks never run nested.
    void Flush();

    FormattedOutStream& Out() { return m_Out; }
    std::mutex& Lock() { return m_Lock; }
    DebugOutStreamBuff& Buffer() { return m_Buff; }

    template <typename T>
    DebugOutStream& operator<<(const T& value) {
        m_Out << value;
        return *this;
    }

private:
    std::mutex m_Lock;
    DebugOutStreamBuff m_Buff;
    FormattedOutStream m_Out{&m_Buff};
};

/// The process's debug stream; made on first use and never destroyed, so that teardown can still report.
DebugOutStream& GetDebugStream();

/// Lets `g_DebugStream->Flush()` read as a pointer to the one stream without a static of its own.
struct DebugStreamRef {
    DebugOutStream* operator->() const { return &GetDebugStream(); }
    DebugOutStream& operator*() const { return GetDebugStream(); }
};
inline constexpr DebugStreamRef g_DebugStream{};

/// The scope of writing one message: takes the stream's lock, begins a message of the severity with the thread
/// number and indentation; the end of the scope ends the message and releases the lock, also after a failure.
/// Dispatching is left to the caller, after the scope (see WriteMessage), so that no callback runs under the lock.
class MsgLock {
public:
    explicit MsgLock(SeverityTypeID severity);
    ~MsgLock();
    MsgLock(const MsgLock&) = delete;
    MsgLock& operator=(const MsgLock&) = delete;
    DebugOutStream& Stream() const { return m_Stream; }

private:
    DebugOutStream& m_Stream;
    std::lock_guard<std::mutex> m_Guard;
};

/// On the main thread, dispatches the complete messages; elsewhere they wait for the main thread or Flush.
void DispatchMessages();
/// As DispatchMessages, for destructors: a failing callback cannot go on to the writer there, so it is dropped.
void DispatchMessagesNoThrow() noexcept;

/// Composes one message with `write(DebugOutStream&)` and dispatches it when the calling thread is the main one.
template <typename Write>
void WriteMessage(SeverityTypeID severity, Write&& write) {
    {
        MsgLock lock(severity);
        write(lock.Stream());
    }
    DispatchMessages();
}

/// One message.
void reportD(SeverityTypeID severity, const char* text);
void reportD(SeverityTypeID severity, const char* text1, const char* text2);

template <typename... Args>
void reportF(SeverityTypeID severity, const char* format, const Args&... args) {
    reportD(severity, mySSPrintF(format, args...).c_str());
}

/// Calls every registered callback with one message, in registration order; a callback is never re-entered
/// through its own pair. A failing callback's failure goes on to the caller.
void MsgDispatch(SeverityTypeID severity, const char* text);

/// Dispatches every complete message that waits; worker threads' messages wait for this or for the main thread.
inline void FlushDebugStream() {
    g_DebugStream->Flush();
}

void RegisterMsgCallback(MsgCallbackFunc callback, void* clientData);
/// Removes every pair equal to (callback, clientData); raises "Check Failed" when no callback is registered.
void ReleaseMsgCallback(MsgCallbackFunc callback, void* clientData);

class FileOutStreamBuff;

/// A trace log: a text file that receives a line break and then the text of every dispatched message, each
/// message written through at once. A file that cannot be opened gives a log that only says so; a file that exists
/// read-only raises the write-permission error. After a failed write the log writes nothing more.
class CDebugLog {
public:
    explicit CDebugLog(WeakStr fileName);
    ~CDebugLog();
    CDebugLog(const CDebugLog&) = delete;
    CDebugLog& operator=(const CDebugLog&) = delete;

    /// Whether the log writes to its file: it opened, and no write has failed since.
    bool IsOpen() const { return m_File != nullptr; }
    WeakStr FileName() const { return m_FileName; }

private:
    static void Write(void* clientData, int severity, const char* text);

    SharedStr m_FileName;
    std::unique_ptr<FileOutStreamBuff> m_File;
    bool m_Registered = false;
};

/// While it lives, every dispatched message goes to the standard error stream as well.
class CDebugCOutHandle {
public:
    CDebugCOutHandle();
    ~CDebugCOutHandle();
    CDebugCOutHandle(const CDebugCOutHandle&) = delete;
    CDebugCOutHandle& operator=(const CDebugCOutHandle&) = delete;
};

} // namespace kel
