// The owner of one memory-mapped file.
#pragma once

#include "core/platform/MappedFile.h"
#include "core/streams/SafeFileWriter.h"
#include "core/text/SharedStr.h"

#include <cstdint>
#include <optional>

namespace kel {

/// How a file opened for reading and writing in a creation mode is opened; none for a mode that writes nothing.
std::optional<platform::OpenDisposition> GetCreationDisposition(FileCreationMode mode);

/// One memory-mapped file, opened under the working name that a writer set gives, and sized exactly: any spare
/// capacity is the caller's business. Closed, then open (a size, no view), then mapped (the whole file in view).
/// A mapped file holds no descriptor, so that many mapped tiles do not use up the process's descriptors.
/// The handle keeps no file name: calls that may open, report or delete take it again, with the same writer set.
class FileMapHandle {
public:
    static constexpr std::uint64_t unknown_size = ~std::uint64_t(0);

    FileMapHandle() = default;
    ~FileMapHandle();
    FileMapHandle(const FileMapHandle&) = delete;
    FileMapHandle& operator=(const FileMapHandle&) = delete;

    /// Opens for reading and writing; size unknown_size takes the file's length with keepContent, else 0.
    void OpenRw(WeakStr fileName, SafeFileWriterArray* writers, std::uint64_t size, bool keepContent, bool temporary);
    /// Opens the working file of an uncommitted write, or the file itself; a missing file raises only with mustExist.
    void OpenForRead(WeakStr fileName, SafeFileWriterArray* writers, bool mustExist);
    /// Maps the whole file, opening it first when needed; an empty file has no view.
    void Map(bool readWrite, WeakStr fileName, SafeFileWriterArray* writers);
    /// Releases the view and closes; a file written through the handle keeps the recorded size.
    void UnMap();
    void Close();
    /// Closes, emptied, and deletes the file.
    void Drop(WeakStr fileName);
    /// Reserves the blocks of an open read-write file and gives it its recorded size without mapping it, then
    /// closes it; a full disk raises here, as it does in Map.
    void Reserve(WeakStr fileName);
    /// Writes n bytes from the start of an open read-write file; a failure raises and leaves the file open.
    void Write(const char* data, std::uint64_t n, WeakStr fileName);
    /// Maps the file again at a new size, keeping its content; newSize 0 leaves it open, empty and unmapped.
    void realloc(std::uint64_t newSize, WeakStr fileName, SafeFileWriterArray* writers);

    bool IsOpen() const { return m_IsOpen; }
    bool IsMapped() const { return m_View.IsMapped(); }
    bool IsTemporary() const { return m_Temporary; }
    std::uint64_t GetSize() const { return m_Size; }
    char* GetView() const { return m_View.Data(); }
    /// Whether the view lost pages because the file was cut short while in view.
    bool IsCutShort() const { return m_View.IsCutShort(); }
    /// Whether the view lost pages, or its file is now shorter than the view (see MappedView::FindCutShort).
    bool FindCutShort() const noexcept { return m_View.FindCutShort(); }

private:
    /// Opens and locks; answers 0 or the errno of the failure.
    int OpenFile(WeakStr fileName, const char* path, bool readWrite, bool create);
    /// Reserves the blocks for the recorded size and sets the file's length to it.
    void ReserveBlocks(WeakStr fileName);
    void Release(bool toEmpty);

    platform::NativeFile m_File;
    platform::MappedView m_View;
    std::uint64_t m_Size = unknown_size;
    bool m_IsOpen = false;
    bool m_ReadWrite = false;
    bool m_Temporary = false;
};

} // namespace kel
