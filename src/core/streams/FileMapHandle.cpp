/*
 * Opens a file under its working name, locks it, gives it its recorded size and maps it whole.
 * OpenRw and OpenForRead leave an open handle with a descriptor; Map puts the view in place and
 * then gives the descriptor up, so a mapped handle still counts as open while m_File is closed.
 * Closing, by whichever method, ends in Release. m_Size holds the recorded size while the handle
 * is open and unknown_size while it is closed, and Map and realloc build on that.
 */
#include "core/streams/FileMapHandle.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Memory.h"
#include "core/platform/NativePath.h"
#include "core/platform/Threads.h"
#include "core/streams/SafeFileWriter.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace kel {

namespace {

// Gives six attempts with waits of 2, 4, 8, 16 and 32 seconds between them, 62 seconds in all.
constexpr int c_NrLockRetries = 5;

} // namespace

std::optional<platform::OpenDisposition> GetCreationDisposition(FileCreationMode mode) {
    switch (mode) {
    case FCM_CreateNew: return platform::OpenDisposition::CreateNew;
    case FCM_CreateAlways: return platform::OpenDisposition::CreateAlways;
    case FCM_OpenAlways: return platform::OpenDisposition::OpenAlways;
    case FCM_OpenExisting:
    case FCM_ReadOnly: return platform::OpenDisposition::OpenExisting;
    default: return std::nullopt;
    }
}

FileMapHandle::~FileMapHandle() {
    try {
        Close();
    } catch (...) {
        // Reported when made; a destructor cannot pass it on.
    }
}

int FileMapHandle::OpenFile(WeakStr fileName, const char* path, bool readWrite, bool create) {
    using namespace platform;
    FileAccess access = readWrite ? FileAccess::ReadWrite : FileAccess::Read;
    OpenDisposition disposition = create ? OpenDisposition::OpenAlways : OpenDisposition::OpenExisting;
    LockKind lock = readWrite ? LockKind::Exclusive : LockKind::Shared;
    for (int attempt = 0;; ++attempt) {
        int code = m_File.Open(path, access, disposition);
        if (code == 0) {
            // The lock belongs to opening: a file that opens but cannot be locked is closed again,
            // so that the next attempt starts with a closed m_File and a caller that gets an error
            // holds no descriptor.
            code = m_File.TryLock(lock);
            if (code != 0)
                m_File.Close();
        }
        if (code == 0)
            return 0;
        // Another user holding the file is worth waiting for, the more patiently the longer it lasts.
        bool held = code == EWOULDBLOCK && readWrite;
        // Only a writer waits. A reader gets EWOULDBLOCK at once, which OpenForRead can treat like
        // a missing file.
        if (!held || attempt == c_NrLockRetries)
            return code;
        int seconds = 2 << attempt;
        reportF(SeverityTypeID::ST_MajorTrace,
                "WindowsSystemError %s:\nErrorCode %d: %s\nWaiting %d seconds before retry",
                mySSPrintF("CreateRwFileView(%s).CreateFile", fileName), code, std::strerror(code), seconds);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
}

void FileMapHandle::OpenRw(WeakStr fileName, SafeFileWriterArray* writers, std::uint64_t size, bool keepContent,
                           bool temporary) {
    Close();
    m_Temporary = temporary;
    SharedStr working = GetWorkingFileName(writers, fileName, keepContent ? FCM_OpenAlways : FCM_CreateAlways);
    GetWritePermission(working);
    SharedStr path = ConvertKelFileName(working);
    if (int code = OpenFile(working, path.c_str(), true, true))
        throwSystemError(code, "CreateRwFileView(%s).CreateFile", working);
    // Truncating only under the lock keeps a file that another user holds intact.
    if (!keepContent)
        if (int code = m_File.Truncate(0))
            throwSystemError(code, "CreateRwFileView(%s).CreateFile", working);
    m_File.AdviseRandomAccess();
    m_ReadWrite = true;
    m_IsOpen = true;
    // A given size is only recorded here. The file itself takes that length later, in
    // ReserveBlocks or, if it is never mapped, when Release truncates it.
    if (size != unknown_size)
        m_Size = size;
    else if (!keepContent)
        m_Size = 0;
    else if (int code = m_File.GetSize(m_Size)) {
        Close();
        throwSystemError(code, "GetFileSize(%s)", working);
    }
}

void FileMapHandle::OpenForRead(WeakStr fileName, SafeFileWriterArray* writers, bool mustExist) {
    Close();
    SharedStr working = GetWorkingFileName(writers, fileName, FCM_ReadOnly);
    SharedStr path = ConvertKelFileName(working);
    // Without mustExist, a missing or held file leaves the handle closed and raises nothing, so
    // the caller has to look at IsOpen before using the size.
    if (int code = OpenFile(working, path.c_str(), false, false)) {
        // Only a file that is not there, or that a writer holds, may be missing: one that is there and cannot be read
        // (a folder or a pipe of that name, a file without read access) says why.
        if (mustExist || (code != ENOENT && code != ENOTDIR && code != EWOULDBLOCK))
            throwSystemError(code, "FileMapHandle(%s).CreateFile", working);
        return;
    }
    m_ReadWrite = false;
    m_IsOpen = true;
    if (int code = m_File.GetSize(m_Size)) {
        Close();
        throwSystemError(code, "GetFileSize(%s)", working);
    }
}

void FileMapHandle::Map(bool readWrite, WeakStr fileName, SafeFileWriterArray* writers) {
    if (!m_IsOpen) {
        // On a closed handle m_Size is unknown_size, so OpenRw takes the length that the file has
        // now; together with keepContent this lets a file be unmapped and mapped again unchanged.
        if (readWrite)
            OpenRw(fileName, writers, m_Size, true, m_Temporary);
        else
            OpenForRead(fileName, writers, true);
    }
    // The system cannot map zero bytes, so an empty file stays open without a view and keeps its
    // descriptor.
    if (IsMapped() || m_Size == 0)
        return;
    WaitForAvailableMemory(m_Size);
    // Only a writer sets the length. A reader maps the length that OpenForRead found.
    if (readWrite)
        ReserveBlocks(fileName);
    while (int code = m_View.Map(m_File, m_Size, readWrite, fileName.c_str())) {
        // The host's cleanup is asked on the main thread only; tile threads fail at once.
        if (code == ENOMEM && IsMainThread() && CoalesceHeap(0, m_Size))
            continue;
        throwSystemError(code, "FileMapHandle('%s').MapViewOfFile(%d)", fileName, m_Size);
    }
    // A view stays valid after its descriptor is closed. From here on Write fails its check, and
    // Release finds no open file to truncate.
    if (int code = m_File.Close())
        throwSystemError(code, "FileMapHandle('%s').MapViewOfFile(%d)", fileName, m_Size);
}

void FileMapHandle::ReserveBlocks(WeakStr fileName) {
    // Reserving the blocks first makes a full disk an error here instead of a signal at a page write.
    int code = m_File.Reserve(m_Size);
    // The length is set after the blocks are reserved, so a file that was longer is cut: 100 bytes
    // on disk with a recorded size of 60 become 60.
    if (code == 0)
        code = m_File.Truncate(m_Size);
    if (code)
        throwSystemError(code, "FileMapHandle('%s').CreateFileMapping(%d)", fileName, m_Size);
}

void FileMapHandle::Reserve(WeakStr fileName) {
    KEL_CHECK(m_IsOpen && m_ReadWrite && m_Size != unknown_size);
    ReserveBlocks(fileName);
    // Closing also forgets m_Size, so a caller that still needs the size has to read it before
    // this call.
    Close();
}

void FileMapHandle::Write(const char* data, std::uint64_t n, WeakStr fileName) {
    // A mapped file fails this check, as Map has closed the descriptor. Writing does not change
    // m_Size: with 100 recorded and 120 bytes written, closing cuts the file back to 100.
    KEL_CHECK(m_IsOpen && m_ReadWrite && m_File.IsOpen());
    if (int code = m_File.Write(data, std::size_t(n)))
        throwSystemError(code, "FileMapHandle('%s').Write(%d)", fileName, n);
}

void FileMapHandle::UnMap() {
    Close();
}

void FileMapHandle::Release(bool toEmpty) {
    // Each step runs even when an earlier one failed, and the first error is the one raised. The
    // state is reset before raising, so that a second Close, such as the destructor's, does
    // nothing. A file opened for reading is never truncated.
    int code = m_View.Unmap();
    if (m_File.IsOpen() && m_ReadWrite && (toEmpty || m_Size != unknown_size)) {
        int truncated = m_File.Truncate(toEmpty ? 0 : m_Size);
        if (code == 0)
            code = truncated;
    }
    int closed = m_File.Close();
    if (code == 0)
        code = closed;
    m_IsOpen = false;
    m_Size = unknown_size;
    if (code)
        throwSystemError(code, "FileMapHandle.Close");
}

void FileMapHandle::Close() {
    if (m_IsOpen)
        Release(false);
}

void FileMapHandle::Drop(WeakStr fileName) {
    if (m_IsOpen)
        Release(true);
    KillFileOrDir(fileName, true); // the guarded delete: only data, working and old files
}

void FileMapHandle::realloc(std::uint64_t newSize, WeakStr fileName, SafeFileWriterArray* writers) {
    if (newSize == m_Size)
        return;
    // The old view has to go first, and OpenRw then records the new size. Map brings the file to
    // that size through ReserveBlocks, whether it grows or shrinks, and the content up to the
    // smaller size stays.
    Close();
    OpenRw(fileName, writers, newSize, true, m_Temporary);
    // Map returns early for size 0 and would leave the old length on disk, so the file is emptied
    // here.
    if (newSize == 0) {
        if (int code = m_File.Truncate(0))
            throwSystemError(code, "FileMapHandle('%s').realloc(0)", fileName);
        return;
    }
    Map(true, fileName, writers);
}

} // namespace kel
