#include "formats/common/FileData.h"

#include "core/errors/KelException.h"
#include "core/platform/Environment.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/streams/SafeFileWriter.h"
#include "core/text/Format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace kel {

using platform::FileAccess;
using platform::OpenDisposition;

bool FileData::Open(WeakStr fileName, SafeFileWriterArray* writers) {
    Close();
    m_FileName = fileName;
    SharedStr working = GetWorkingFileName(writers, fileName, FCM_ReadOnly);
    platform::NativeFile file;
    m_OpenError = file.Open(ConvertKelFileName(working).c_str(), FileAccess::Read, OpenDisposition::OpenExisting);
    if (m_OpenError == 0)
        m_OpenError = file.TryLock(platform::LockKind::Shared);
    if (m_OpenError == 0)
        m_OpenError = file.GetSize(m_Size);
    if (m_OpenError == 0 && m_Size)
        m_OpenError = m_View.Map(file, m_Size, false, m_FileName.c_str());
    m_Open = m_OpenError == 0;
    return m_Open;
}

void FileData::throwOpenError() const {
    switch (m_OpenError) {
    case EISDIR: throwError("it is a folder, not a file");
    case ESPIPE: throwError("it is a pipe or a socket, not a file");
    case ENODEV: throwError("it is a device, not a file");
    default: throwError(std::strerror(m_OpenError ? m_OpenError : EIO));
    }
}

void FileData::Close() {
    m_View.Unmap();
    m_Size = 0;
    m_Open = false;
}

void FileData::throwError(const char* reason) const {
    throwErrorF("FileData", "%s: %s", m_FileName, reason);
}

FileOut::FileOut(WeakStr fileName, SafeFileWriterArray* writers) : m_FileName(fileName), m_Writers(writers) {
    m_WorkingName = fileName;
    if (writers) {
        SafeFileWriter* known = writers->FindExisting(fileName.c_str());
        m_WriterIsNew = !known || !known->IsOpen();
        // Also a new file comes in only at the commit, so that a failed write never removes a file of that name
        // that another process has made meanwhile.
        m_WorkingName = writers->OpenOrCreate(fileName.c_str(), FCM_CreateAlways, true)->GetWorkingFileName();
    }
    // The scratch name is this process's own: another process that writes the same file at the same time then
    // neither mixes its bytes into ours nor takes our scratch file away, and the last rename stands whole. It
    // carries the process's mark after the target's name, so that a later write of the target removes it when the
    // process was killed.
    m_ScratchName = mySSPrintF("%s%s.new", fileName, ProcessFileMark());
    MakeDirsForFile(m_ScratchName);
    // The reason matters most where the name itself is good: a working name too long for the file system, say.
    if (int error =
            m_File.Open(ConvertKelFileName(m_ScratchName).c_str(), FileAccess::Write, OpenDisposition::CreateAlways))
        throwErrorF("FileData", "Cannot create %s: %s", fileName, std::strerror(error));
    m_Buffer.reserve(1 << 16);
}

FileOut::~FileOut() {
    if (m_Committed)
        return;
    m_File.Close();
    KillFileOrDir(m_ScratchName, false);
    // Nothing was moved in: a new file of that name is not ours to remove.
    if (m_Writers && m_WriterIsNew)
        m_Writers->Forget(m_FileName.c_str());
}

void FileOut::throwError(const char* what) const {
    m_Failed = true;
    throwErrorF("FileData", "Cannot %s %s: %s", what, m_FileName, std::strerror(errno));
}

void FileOut::Flush() {
    if (m_Buffer.empty())
        return;
    if (m_File.Write(m_Buffer.data(), m_Buffer.size()) != 0)
        throwError("write");
    m_Written += m_Buffer.size();
    m_Buffer.clear();
}

void FileOut::Write(const char* data, std::size_t n) {
    if (m_Buffer.size() + n > (1 << 16))
        Flush();
    if (n > (1 << 16)) {
        if (m_File.Write(data, n) != 0)
            throwError("write");
        m_Written += n;
        return;
    }
    m_Buffer.append(data, n);
}

void FileOut::Finish() {
    Flush();
    if (m_File.Sync() != 0 || m_File.Close() != 0)
        throwError("close");
}

void FileOut::MoveIn() {
    if (std::rename(ConvertKelFileName(m_ScratchName).c_str(), ConvertKelFileName(m_WorkingName).c_str()) != 0) {
        // Removed by someone else while it was written: what was written went with it.
        const int error = errno;
        if (error == ENOENT && !IsFileOrDirAccessible(m_ScratchName)) {
            m_Failed = true;
            throwErrorF("FileData", "The working file %s of %s has gone: the new data were not stored", m_ScratchName,
                        m_FileName);
        }
        errno = error;
        throwError("rename");
    }
    m_Committed = true;
    if (m_Writers)
        if (SafeFileWriter* writer = m_Writers->FindExisting(m_FileName.c_str()))
            writer->MarkWritten();
}

void FileOut::Commit() {
    Finish();
    MoveIn();
}

void FileOut::CommitTogether(std::initializer_list<FileOut*> files) {
    for (FileOut* file : files)
        file->Finish();
    for (FileOut* file : files)
        file->MoveIn();
}

SharedStr FileOut::HandOver() {
    Flush();
    if (m_File.Close() != 0)
        throwError("close");
    return ConvertKelFileName(m_ScratchName);
}

void FileOut::CommitHandedOver() {
    MoveIn();
}

void DiscardWrittenFile(WeakStr fileName, SafeFileWriterArray* writers) {
    if (writers && writers->Discard(fileName.c_str()))
        return;
    KillFileOrDir(fileName, false);
}

} // namespace kel
