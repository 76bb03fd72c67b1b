/*
 * Opens a C stream on the working name chosen for a file and holds an flock lock on it until the
 * stream is closed. A refused lock closes the stream again, so callers see it as a failed open.
 */
#include "formats/common/FileHandle.h"

#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"

#include <sys/file.h>

namespace kel {

namespace {

bool IsCreating(FileCreationMode mode) {
    return mode == FCM_CreateNew || mode == FCM_CreateAlways;
}

const char* OpenMode(FileCreationMode mode, bool textMode) {
    if (IsCreating(mode))
        return textMode ? "wt" : "wb";
    if (mode == FCM_ReadOnly)
        return textMode ? "rt" : "rb";
    // Update mode keeps the contents and, unlike the creating modes, fails when the file does not
    // exist.
    return textMode ? "rt+" : "rb+";
}

} // namespace

bool FileHandle::OpenFH(WeakStr fileName, SafeFileWriterArray* writers, FileCreationMode mode, bool textMode,
                        unsigned) {
    SharedStr working = GetWorkingFileName(writers, fileName, mode);
    if (IsCreating(mode))
        GetWritePermission(working);
    // Separate opens conflict under flock even within one process, so a stream still held on this
    // file could refuse the lock below.
    CloseFH();
    m_File = std::fopen(ConvertKelFileName(working).c_str(), OpenMode(mode, textMode));
    // The share modes: readers admit other readers, a writer admits nobody. An advisory lock stands for them, so
    // only holders that lock alike are kept out.
    if (m_File && flock(fileno(m_File), (mode == FCM_ReadOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
        CloseFH();
    // Set after a failed open too; a read-only text open gives 1 | 2 = 3.
    m_Flags = std::uint8_t((m_Flags & ~(TextModeFlag | ExistingFlag | WritingFlag)) | (textMode ? TextModeFlag : 0) |
                           (IsCreating(mode) ? 0 : ExistingFlag) | (mode != FCM_ReadOnly ? WritingFlag : 0));
    return m_File != nullptr;
}

bool FileHandle::CloseFH() {
    const bool closed = !m_File || std::fclose(m_File) == 0; // also releases the lock
    // fclose ends the stream even when it reports an error, so the pointer must go either way.
    m_File = nullptr;
    return closed;
}

std::uint32_t FileHandle::GetFileSize() const {
    std::fpos_t position;
    std::fgetpos(m_File, &position);
    // Seeking writes out buffered output first, so the size includes it.
    std::fseek(m_File, 0, SEEK_END);
    long size = std::ftell(m_File);
    std::fsetpos(m_File, &position);
    return std::uint32_t(size);
}

} // namespace kel
