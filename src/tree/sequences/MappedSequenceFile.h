// The file behind one memory-mapped sequence, apart from its element type.
//
// What a caller may rely on:
// - The states are those of the provider interface: closed, open (a recorded size, nothing in view), locked (the
//   whole recorded size in view) and unlocked. IsOpen() is true when open or locked.
// - An unlocked file keeps its view until it is locked again, closed or dropped, unless more views are kept than
//   GetMaxParkedViews() allows: then the view unlocked longest ago is given up (the next Lock maps it again).
//   Views in use (locked) are never given up, so the caller must not read an unlocked view.
// - No file descriptor stays open between calls: a file open or in view uses none.
// - A writable file in view has its blocks reserved when it is sized (OpenRw, Resize) and before it is mapped, so
//   a full disk raises an error there instead of a signal when a page is written.
// - Drop deletes only files named ".keldata", ".tmp" or ".old"; for any other name it raises and leaves the file.
// - A fresh temporary file of c_MinDeferredSize to c_MaxDeferredSize bytes, and a fresh stored one whose writers
//   allow it (SafeFileWriterArray::MayHoldContentInMemory), may hold its content in memory instead of in a view of
//   the file, while the machine's memory load is below the one at which new views wait and such memory of all files
//   together stays within GetMaxDeferredBytes(), which follows what the process may use. Such a file is made, and
//   its content written to it, only when the view is given up (Close, Resize, ReleaseView, a reopening that keeps
//   the content, more kept views than allowed, the end of the object), or when memory runs short: the budget is
//   full, or an allocation fails (also one of the process's heap), and then the content held longest goes first,
//   of files not in use. The memory, and its share of the budget, are taken when the content is first used: a file
//   whose memory or budget cannot be had then, after such writes, is mapped as any other. Dropped, such content
//   never reaches the disk. A fresh page of a file costs the system far more than one of memory, and making a file
//   for content that is mostly dropped costs more than the content. A failure to write it, a full disk among
//   others, raises where the view is given up and keeps the content in memory. A stored file's content is also
//   written before another file object opens the file by name, and before its writers commit (WriteBackStored). A
//   file that holds nothing and is resized counts as fresh at its new size.
#pragma once

#include "core/streams/FileMapHandle.h"
#include "core/text/SharedStr.h"

#include <cstdint>
#include <vector>

namespace kel {

class SafeFileWriterArray;

class MappedSequenceFile {
public:
    static constexpr std::uint64_t unknown_size = FileMapHandle::unknown_size;

    MappedSequenceFile(WeakStr fileName, bool writable);
    ~MappedSequenceFile();
    MappedSequenceFile(const MappedSequenceFile&) = delete;
    MappedSequenceFile& operator=(const MappedSequenceFile&) = delete;

    /// Opens for writing under the working name that writers give (temporary files under their own name);
    /// size unknown_size takes the existing file's size with keepContent, else 0. The file gets the recorded size,
    /// with its blocks reserved: a full disk raises here.
    void OpenRw(std::uint64_t size, bool keepContent, bool temporary, SafeFileWriterArray* writers);
    /// Opens an existing file for reading; a missing file raises.
    void OpenRead(bool temporary, SafeFileWriterArray* writers);

    /// Brings the whole recorded size into view; null for an empty file.
    char* Lock();
    /// Ends the use of the view; it is kept for the next Lock.
    void UnLock();
    /// Refuses a view that lost its pages when another program cut the file short, as Lock does: a lock taken
    /// again while the view is in use reads it without mapping it anew.
    void RefuseIfCutShort() const;
    /// As RefuseIfCutShort, and refuses as well a view whose file is now shorter than the view: a cut within the
    /// last page takes no page, so only the file's length tells of it.
    void RefuseLostView() const;
    /// The view for a change made outside Lock and UnLock; EndUse() keeps it like UnLock, without the state.
    char* Use();
    void EndUse();
    /// Maps the file again at a new size, keeping its content (writable files only); null for size 0.
    char* Resize(std::uint64_t size);
    /// Gives up the view and closes; a file still open or locked is cut to cutTo bytes (unknown_size: kept).
    void Close(std::uint64_t cutTo);
    /// Gives up the view and deletes the file.
    void Drop();
    /// Gives up the view without changing the state.
    void ReleaseView();

    bool IsOpen() const { return m_State == State::Open || m_State == State::Locked; }
    bool IsLocked() const { return m_State == State::Locked; }
    /// The recorded size in bytes: the file's length while it is open, locked or unlocked.
    std::uint64_t GetSize() const { return m_Size; }
    WeakStr GetFileName() const { return m_FileName; }

    /// The number of unlocked views that are kept at most, for all files together.
    static std::uint32_t GetMaxParkedViews();
    static void SetMaxParkedViews(std::uint32_t n);
    /// The number of unlocked views kept now.
    static std::uint32_t GetNrParkedViews();

    /// Whether the content lies in memory, still to be written to the file; the memory itself comes with the
    /// first Lock or Use.
    bool IsDeferred() const { return m_Deferred; }
    /// The smallest file whose content may stay in memory.
    static constexpr std::uint64_t c_MinDeferredSize = std::uint64_t(64) << 10;
    /// The largest: content of this size costs about as much in memory as in a file of its own, and a few of them
    /// would take the room of every tile in use.
    static constexpr std::uint64_t c_MaxDeferredSize = std::uint64_t(256) << 20;
    /// The bytes of content that files hold in memory at most, all together. Unless set: half of what the process
    /// may use (the least of its limits on data and address space, its control group's limit and the memory
    /// available, GetUsableMemorySize) with what files hold now, at most a quarter of the machine's memory.
    /// 0 maps every file at once; c_FollowLimits returns to the budget that follows the limits.
    static std::uint64_t GetMaxDeferredBytes();
    static void SetMaxDeferredBytes(std::uint64_t bytes);
    static constexpr std::uint64_t c_FollowLimits = ~std::uint64_t(0);
    /// The bytes of content that files hold in memory now.
    static std::uint64_t GetDeferredBytes();
    /// Writes the content that stored files of the writer set hold in memory to their files, for the set to commit
    /// them; a file in use keeps its memory too. Whatever such a file writes later goes to the file as named, as it
    /// is once committed. Answers the names of the files whose write failed, each reported, which keep their content.
    static std::vector<SharedStr> WriteBackStored(const SafeFileWriterArray* writers);

private:
    enum class State { Closed, Open, Locked, Unlocked };
    friend class ParkedViews;

    char* Map();
    void Park();
    void Claim();
    /// Gives up the view; content held in memory is written to the file first and kept when that fails.
    void Unmap() noexcept;
    /// Holds the fresh content in memory, without a file until the content leaves memory, when the budget could
    /// take it and memory is to spare; answers whether it does.
    bool Defer();
    /// The memory of deferred content, allocated at its first use; when memory cannot be had, the file's view.
    char* Memory();
    /// Maps the file in place of content held in memory that was never used.
    char* MapFile();
    /// Writes the content held in memory to the file, made now (zeros for content never used), and frees the memory;
    /// a failure raises and keeps it.
    void WriteBack();
    void FreeMemory() noexcept;
    /// Writes the content held in memory to the file through a handle of its own, keeping the memory.
    void WriteCopy() const;
    /// Has another file object that holds the content of this file in memory write it.
    void WriteBackOthers();

    FileMapHandle m_Handle;
    /// The content while it is held in memory (m_Size bytes) and was used, else null.
    char* m_Memory = nullptr;
    SharedStr m_FileName;
    SafeFileWriterArray* m_Writers = nullptr;
    std::uint64_t m_Size = 0;
    State m_State = State::Closed;
    bool m_Writable;
    bool m_Temporary = false;
    /// The content belongs in memory (within the budget) until it is written to the file.
    bool m_Deferred = false;
    /// The deferred content was opened by a writer of every element, which may take memory given back as it is.
    bool m_Overwrite = false;

    // The list of parked views, guarded by its lock.
    MappedSequenceFile* m_PrevParked = nullptr;
    MappedSequenceFile* m_NextParked = nullptr;
    bool m_Parked = false;
};

} // namespace kel
