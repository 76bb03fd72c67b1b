// Stream buffers over files: read or written through a descriptor, or mapped whole.
#pragma once

#include "core/platform/MappedFile.h"
#include "core/streams/FileMapHandle.h"
#include "core/streams/StreamBuff.h"

#include <vector>

namespace kel {

class SafeFileWriterArray;

/// Reads a file. In text mode a CR LF pair reads as LF and a byte 0x1A ends the text.
/// A file that cannot be opened gives a closed buffer without an error: it is at its end at once.
/// The end shows only after a read has run short, as it does for the C runtime's streams.
class FileInpStreamBuff : public InpStreamBuff {
public:
    /// The writer set is accepted and not consulted.
    FileInpStreamBuff(WeakStr fileName, SafeFileWriterArray* writers, bool asText);
    void ReadBytes(char* dst, streamsize_t n) const override;
    streamsize_t CurrPos() const override { return m_Pos; }
    bool AtEnd() const override { return m_RanShort || !IsOpen(); }
    WeakStr FileName() const override { return m_FileName; }
    bool IsOpen() const { return m_File.IsOpen(); }

private:
    bool Fill() const;

    SharedStr m_FileName;
    mutable platform::NativeFile m_File;
    bool m_AsText;
    mutable std::vector<char> m_Block;
    mutable std::size_t m_BlockPos = 0;
    mutable std::vector<char> m_Raw;
    mutable bool m_PendingCR = false;
    mutable bool m_SourceDone = false;
    mutable bool m_RanShort = false;
    mutable streamsize_t m_Pos = 0;
};

/// Writes a file (creating or truncating it): the name itself without writers, else the writers' working file of
/// it, which takes the name's place when they commit. Failing to open, to write or to close raises a system error;
/// close explicitly to see the last write's failure, as the destructor cannot raise. Text mode writes line ends as
/// they come.
class FileOutStreamBuff : public OutStreamBuff {
public:
    FileOutStreamBuff(WeakStr fileName, SafeFileWriterArray* writers, bool asText);
    ~FileOutStreamBuff() override;
    void WriteBytes(const char* src, streamsize_t n) override;
    streamsize_t CurrPos() const override { return m_Pos; }
    WeakStr FileName() const override { return m_FileName; }
    bool IsOpen() const { return m_File.IsOpen(); }
    /// Writes what is buffered to the file.
    void Flush();
    /// Writes what is buffered and closes the file.
    void Close();

private:
    SharedStr m_FileName;
    platform::NativeFile m_File;
    std::vector<char> m_Block;
    streamsize_t m_Pos = 0;
};

/// Reads a file through a read-only view of the whole of it; the end shows exactly.
class MappedFileInpStreamBuff : public InpStreamBuff {
public:
    /// A missing file gives an empty source unless mustExist.
    MappedFileInpStreamBuff(WeakStr fileName, SafeFileWriterArray* writers, bool mustExist);
    void ReadBytes(char* dst, streamsize_t n) const override;
    streamsize_t CurrPos() const override { return m_Cursor - m_View; }
    bool AtEnd() const override { return m_Cursor == m_View + m_ViewLength; }
    WeakStr FileName() const override { return m_FileName; }
    bool IsOpen() const { return m_Handle.IsOpen(); }

private:
    SharedStr m_FileName;
    FileMapHandle m_Handle;
    streamsize_t m_ViewLength = 0;
    const char* m_View = nullptr;
    mutable const char* m_Cursor = nullptr;
};

/// Writes a file of fixed length through a read-write view, under the working name of the writer set.
/// A write past the end raises before anything is copied.
class MappedFileOutStreamBuff : public OutStreamBuff {
public:
    /// size FileMapHandle::unknown_size takes the file's length with keepContent, else 0; a length of 0 raises.
    MappedFileOutStreamBuff(WeakStr fileName, SafeFileWriterArray* writers, streamsize_t size, bool keepContent,
                            bool temporary);
    void WriteBytes(const char* src, streamsize_t n) override;
    streamsize_t CurrPos() const override { return m_Cursor - m_Begin; }
    WeakStr FileName() const override { return m_FileName; }
    bool IsOpen() const { return m_ViewLength != 0; }
    /// Releases the view and closes the file at its length.
    void Close();

private:
    SharedStr m_FileName;
    char* m_Begin = nullptr;
    char* m_Cursor = nullptr;
    FileMapHandle m_Handle;
    streamsize_t m_ViewLength = 0;
};

} // namespace kel
