// The system calls behind file buffers and file maps: descriptors, space reservation, locks and mapped views.
// Every call answers 0 or the errno of its failure, so that callers word their own error texts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kel::platform {

enum class OpenDisposition {
    CreateNew,    ///< fails when the file exists
    CreateAlways, ///< creates or truncates
    OpenAlways,   ///< opens, or creates when missing
    OpenExisting, ///< fails when the file is missing
};

enum class FileAccess { Read, Write, ReadWrite };

enum class LockKind { Shared, Exclusive };

/// One open file descriptor, close-on-exec; closed when destroyed.
class NativeFile {
public:
    NativeFile() = default;
    ~NativeFile();
    NativeFile(NativeFile&& other) noexcept;
    NativeFile& operator=(NativeFile&& other) noexcept;
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;

    int Open(const char* path, FileAccess access, OpenDisposition disposition);
    bool IsOpen() const { return m_Fd >= 0; }
    int Descriptor() const { return m_Fd; }

    /// A lock that does not wait: EWOULDBLOCK when another open file holds a conflicting one.
    int TryLock(LockKind kind);
    /// A lock of the whole file for one writer that does not wait, held by this open file (opened for writing)
    /// against every other open file, also in this process; EWOULDBLOCK when another holds it. It is independent
    /// of the locks of TryLock, which readers of the file take.
    int TryLockForWriter();
    int GetSize(std::uint64_t& size) const;
    int Truncate(std::uint64_t size);
    /// Reserves the blocks of the first `size` bytes and extends the file to at least that length, so that a
    /// full disk shows here and not as a signal when mapped pages are written.
    int Reserve(std::uint64_t size);
    int Sync();
    /// Reads up to n bytes; done is 0 at the end of the file.
    int Read(char* dst, std::size_t n, std::size_t& done);
    /// Writes all n bytes or fails.
    int Write(const char* src, std::size_t n);
    void AdviseRandomAccess();
    int Close();

private:
    int m_Fd = -1;
};

/// A shared mapping of the first bytes of a file. It stays valid after the file's descriptor is closed,
/// so that a mapped file holds no descriptor.
class MappedView {
public:
    /// Maps above this size get transparent huge pages where the kernel offers them.
    static constexpr std::uint64_t huge_page_threshold = std::uint64_t(2) << 20;

    MappedView() = default;
    ~MappedView();
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    /// Maps the first bytes of the file. The name, when given, is the file's for the report of a fault in the view
    /// (MappedFileAt).
    int Map(const NativeFile& file, std::uint64_t size, bool readWrite, const char* name = nullptr);
    int Unmap();
    bool IsMapped() const { return m_Data != nullptr; }
    char* Data() const { return m_Data; }
    std::uint64_t Size() const { return m_Size; }
    /// Whether pages of the view were lost because its file was cut short while it was in view (see
    /// ReplaceLostPages): what the view holds from there on is zeros, not the file's content.
    bool IsCutShort() const { return m_CutShort.load(std::memory_order_acquire); }
    /// Whether the file of a view mapped with a name is now shorter than the view: a cut within the last page takes
    /// no page away, so no fault tells of it, and the end of that page reads as zeros. Such a view is marked cut
    /// short as one that lost pages is, and the count of such events grows (see ReplaceLostPages). A file that
    /// went, or whose name another file took, leaves the view what it holds.
    bool FindCutShort() const noexcept;

private:
    friend std::string MappedFileAt(std::uintptr_t address);
    friend bool ReplaceLostPages(std::uintptr_t address) noexcept;
    void Unname() noexcept;
    /// Marks the view cut short and counts the event; its name goes to the room for the last one, under the lock of
    /// the named views.
    void MarkCutShort(char* lastName, std::size_t room) const noexcept;

    char* m_Data = nullptr;
    std::uint64_t m_Size = 0;
    /// The file's name, for views mapped with one; such views are linked in a list of their own.
    std::string m_Name;
    bool m_Named = false;
    bool m_ReadWrite = false;
    /// Marked also by a check of a view that is otherwise only read.
    mutable std::atomic<bool> m_CutShort = false;
    /// The mapped file, told from one that takes its name later.
    std::uint64_t m_Device = 0;
    std::uint64_t m_Inode = 0;
    MappedView* m_PrevNamed = nullptr;
    MappedView* m_NextNamed = nullptr;
};

/// The name of the file whose mapped view, mapped with a name, holds the address; empty when none does. A fault in
/// such a view means that the file was cut short, or could not give the page, while it was in view.
std::string MappedFileAt(std::uintptr_t address);

/// For the handler of a fault at an address that no page of a file backs (the file is shorter than its view): when
/// a view mapped with a name holds the address, its pages from there to its end are replaced by zero pages, the view
/// is marked cut short and the count of such events grows; the faulting access can then go on. Answers whether it
/// did so. Runs inside a signal handler: it takes only the lock of the named views, which no code holds while it
/// touches a view's content.
bool ReplaceLostPages(std::uintptr_t address) noexcept;

/// How many times pages of a named view were replaced so far, in the whole process.
std::uint64_t LostPageEvents();

/// The name of the file whose view lost its pages last; empty when none did.
std::string LastFileCutShort();

} // namespace kel::platform
