// One open C stream of a format reader or writer. A file opened for writing goes to the working name that the
// safe file writers give it, so that it replaces the file only when the writers commit; a read finds the working
// file of a write earlier in the same calculation.
#pragma once

#include "core/streams/SafeFileWriter.h"
#include "core/text/SharedStr.h"

#include <cstdint>
#include <cstdio>

namespace kel {

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle() { CloseFH(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    /// Opens the working name of the file for the mode (1 and 2 create, 6 reads, others update); true when the
    /// file is open afterwards. A file that another holder has open for writing, or that this one would write
    /// while others read it, is refused. `reserved` has no effect.
    bool OpenFH(WeakStr fileName, SafeFileWriterArray* writers, FileCreationMode mode, bool textMode,
                unsigned reserved = 0);
    /// True when nothing was open or closing flushed and released the file.
    bool CloseFH();
    /// The size of the open file in bytes; the position stays where it was.
    std::uint32_t GetFileSize() const;

    FILE* GetFP() const { return m_File; }
    operator FILE*() const { return m_File; }
    bool IsOpen() const { return m_File != nullptr; }

    /// What the last open asked for.
    bool WasTextMode() const { return m_Flags & TextModeFlag; }
    bool OpenedExisting() const { return m_Flags & ExistingFlag; }
    bool OpenedForWriting() const { return m_Flags & WritingFlag; }

private:
    enum Flag : std::uint8_t { TextModeFlag = 1, ExistingFlag = 2, WritingFlag = 4 };

    FILE* m_File = nullptr;
    std::uint8_t m_Flags = 0;
};

} // namespace kel
