// The bytes of a whole file, mapped read-only, and the writing of new files under a working name. Every error
// names the file.
#pragma once

#include "core/platform/MappedFile.h"
#include "core/text/SharedStr.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace kel {

class SafeFileWriterArray;

/// A file mapped for reading; an empty file maps to no bytes.
class FileData {
public:
    FileData() = default;
    /// Opens the working file of an uncommitted write when the writers have one, else the file itself.
    bool Open(WeakStr fileName, SafeFileWriterArray* writers);
    /// Raises, naming the file, why the last Open failed: the system's reason ("Is a directory").
    [[noreturn]] void throwOpenError() const;
    void Close();
    bool IsOpen() const { return m_Open; }

    const char* begin() const { return m_View.Data(); }
    const char* end() const { return m_View.Data() + m_Size; }
    std::uint64_t size() const { return m_Size; }
    std::string_view view() const { return {begin(), std::size_t(m_Size)}; }
    WeakStr GetFileName() const { return m_FileName; }

    /// Raises "%s: %s" with the file name and the reason.
    [[noreturn]] void throwError(const char* reason) const;

private:
    platform::MappedView m_View;
    std::uint64_t m_Size = 0;
    SharedStr m_FileName;
    int m_OpenError = 0;
    bool m_Open = false;
};

/// A new file written under the writers' working name. The bytes go to a scratch file beside it, which replaces the
/// working file only at Commit; without Commit the scratch file goes and what the session wrote before stays.
class FileOut {
public:
    /// Creates the scratch file (its folder too); raises "Cannot create %s: <the system's reason>" when it cannot.
    FileOut(WeakStr fileName, SafeFileWriterArray* writers);
    ~FileOut();
    FileOut(const FileOut&) = delete;
    FileOut& operator=(const FileOut&) = delete;

    /// Buffered; raises "Cannot write %s" on failure.
    void Write(const char* data, std::size_t n);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    std::uint64_t Position() const { return m_Written + m_Buffer.size(); }
    /// Flushes, closes and moves the scratch file in; failures raise.
    void Commit();
    /// Commits files that belong together: all are flushed and closed before any is moved in, so that a full disk
    /// or a failed close leaves none of them.
    static void CommitTogether(std::initializer_list<FileOut*> files);
    /// For a library that writes the file by its name: the scratch file to write, which this object no longer
    /// holds open, and the commit of what was written there.
    SharedStr HandOver();
    void CommitHandedOver();
    /// Whether creating, writing, closing or moving in this file raised: tells which of files committed together
    /// refused.
    bool HasFailed() const { return m_Failed; }

private:
    void Flush();
    /// Flushes and closes the scratch file.
    void Finish();
    /// Moves the closed scratch file in as the working file.
    void MoveIn();
    [[noreturn]] void throwError(const char* what) const;

    platform::NativeFile m_File;
    SharedStr m_FileName;
    SharedStr m_WorkingName;
    SharedStr m_ScratchName;
    SafeFileWriterArray* m_Writers;
    std::string m_Buffer;
    std::uint64_t m_Written = 0;
    bool m_WriterIsNew = false;
    bool m_Committed = false;
    mutable bool m_Failed = false;
};

/// Drops a file that a failed write made: its working file, or the new file itself.
void DiscardWrittenFile(WeakStr fileName, SafeFileWriterArray* writers);

} // namespace kel
