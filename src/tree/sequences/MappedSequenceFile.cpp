#include "tree/sequences/MappedSequenceFile.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/AllocationFaults.h"
#include "core/platform/FileSystem.h"
#include "core/platform/MappedFile.h"
#include "core/platform/Memory.h"
#include "core/platform/NativePath.h"
#include "core/streams/SafeFileWriter.h"
#include "core/values/WholeWriteScope.h"
#include "tree/sequences/TemporaryFileRemover.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kel {

namespace {

/// The stored files whose content lies in memory, by name. Its lock comes after that of the parked views where
/// both are taken, and a thread that holds it may take it again (a write back under it forgets the file).
struct StoredInMemory {
    std::recursive_mutex lock;
    std::unordered_map<std::string, MappedSequenceFile*> files;
    std::atomic<std::size_t> count{0};

    void Add(WeakStr name, MappedSequenceFile* file) {
        std::lock_guard guard(lock);
        files[std::string(name.view())] = file;
        count.store(files.size());
    }
    void Remove(WeakStr name, const MappedSequenceFile* file) noexcept {
        std::lock_guard guard(lock);
        if (auto found = files.find(std::string(name.view())); found != files.end() && found->second == file)
            files.erase(found);
        count.store(files.size());
    }
};

StoredInMemory& StoredFiles() {
    static Immortal<StoredInMemory> s_Files;
    return s_Files.get();
}

} // namespace

namespace {

/// Whether this thread holds the lock of the parked views: an allocation that fails under it must not wait for it.
thread_local bool t_HoldsParkedLock = false;

} // namespace

/// The unlocked views that are kept, the most recently unlocked first. A view is given up only while it is in
/// this list and only under its lock, and an owner takes its view out of the list (under the same lock) before it
/// touches it, so a view is never given up while its owner uses it.
class ParkedViews {
public:
    static ParkedViews& Get() {
        static Immortal<ParkedViews> s_Views;
        return s_Views.get();
    }
    /// Content that files hold in memory is the first to go when an allocation fails.
    ParkedViews() { g_InternalCoalesceHeapFunc = &WriteBackForAllocation; }

    void Park(MappedSequenceFile* file) {
        const Guard lock(m_Lock);
        if (file->m_Parked)
            return;
        Link(file);
        Trim();
    }
    void Claim(MappedSequenceFile* file) {
        const Guard lock(m_Lock);
        if (file->m_Parked)
            Unlink(file);
    }
    void SetMax(std::uint32_t n) {
        const Guard lock(m_Lock);
        m_Max = n;
        Trim();
    }
    std::uint32_t GetMax() const { return m_Max.load(); }
    std::uint32_t GetCount() {
        const Guard lock(m_Lock);
        return m_Count;
    }

    /// Writes the content that another file than `except` holds in memory for the stored file of that name.
    void WriteBackNamed(WeakStr name, const MappedSequenceFile* except) {
        const Guard lock(m_Lock);
        std::lock_guard stored(StoredFiles().lock);
        auto found = StoredFiles().files.find(std::string(name.view()));
        if (found != StoredFiles().files.end() && found->second != except)
            WriteBackStored(found->second);
    }
    /// Writes the content that stored files of the writer set hold in memory; the files are then written as named
    /// once the set commits them. Answers the names of those whose write failed, each reported.
    std::vector<SharedStr> WriteBackAll(const SafeFileWriterArray* writers) {
        const Guard lock(m_Lock);
        std::lock_guard stored(StoredFiles().lock);
        std::vector<MappedSequenceFile*> files;
        for (const auto& [name, file] : StoredFiles().files)
            if (file->m_Writers == writers)
                files.push_back(file);
        std::vector<SharedStr> failed;
        for (MappedSequenceFile* file : files) {
            try {
                WriteBackStored(file);
            } catch (const KelException& error) {
                reportF(SeverityTypeID::ST_Warning, "%s was not written: %s", file->m_FileName, error.GetAsText());
                failed.push_back(file->m_FileName);
            } catch (...) {
                reportF(SeverityTypeID::ST_Warning, "%s was not written", file->m_FileName);
                failed.push_back(file->m_FileName);
            }
            // Whatever is written later goes to the committed file; the set may be gone by then.
            file->m_Writers = nullptr;
        }
        return failed;
    }

    /// Writes the content that parked files hold in memory to their files, the least recently used first, until
    /// `bytes` of memory, and of the budget, are free (0: any), and answers the bytes freed. Never on a thread that
    /// holds the lock. Where a file's content first takes memory (mayWait), it waits for the lock as long as
    /// another thread's write back takes; an allocation that fails anywhere else waits only a little, since it may
    /// fail where the list is changed, or where another lock is held that a write back takes, and then goes
    /// without. Only temporaries are written when temporariesOnly: a stored file's write asks its writer set, whose
    /// lock the thread may hold.
    std::uint64_t WriteBackOldest(std::uint64_t bytes, bool mayWait, bool temporariesOnly = false) noexcept {
        if (t_HoldsParkedLock)
            return 0;
        std::unique_lock lock(m_Lock, std::defer_lock);
        if (mayWait)
            lock.lock();
        else if (!TryLockAWhile(lock))
            return 0;
        t_HoldsParkedLock = true;
        std::uint64_t freed = 0;
        for (MappedSequenceFile* file = m_Last; file && (freed < bytes || (bytes == 0 && freed == 0));) {
            MappedSequenceFile* newer = file->m_PrevParked;
            if (file->m_Deferred && file->m_Memory && (file->m_Temporary || !temporariesOnly)) {
                const std::uint64_t size = file->m_Size;
                Unlink(file);
                file->Unmap(); // reports a failed write and keeps the content
                if (file->m_Deferred) {
                    Link(file);
                    break; // the disk takes no more now
                }
                freed += size;
            }
            file = newer;
        }
        t_HoldsParkedLock = false;
        return freed;
    }

private:
    /// The tries of the lock, with a yield between, of a write back that may not wait for it.
    static constexpr unsigned c_LockTries = 1000;

    static bool TryLockAWhile(std::unique_lock<std::mutex>& lock) {
        for (unsigned tries = 0; !lock.try_lock(); ++tries) {
            if (tries == c_LockTries)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
    /// Called where any allocation fails, whatever locks the thread holds.
    static bool WriteBackForAllocation(unsigned size) { return Get().WriteBackOldest(size, false, true) != 0; }

    /// The lock of the list, with the mark that this thread holds it.
    struct Guard {
        explicit Guard(std::mutex& mutex) : lock(mutex) { t_HoldsParkedLock = true; }
        ~Guard() { t_HoldsParkedLock = false; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        std::lock_guard<std::mutex> lock;
    };

    void Link(MappedSequenceFile* file) {
        file->m_Parked = true;
        file->m_PrevParked = nullptr;
        file->m_NextParked = m_First;
        if (m_First)
            m_First->m_PrevParked = file;
        m_First = file;
        if (!m_Last)
            m_Last = file;
        ++m_Count;
    }
    /// Both locks are held. A parked file is written and gives up its memory, as when its view is given up, and
    /// stays parked when that fails; the owner of one in use is not disturbed: a copy of its content is written
    /// and it keeps its memory, to write it once more when it gives up its view.
    void WriteBackStored(MappedSequenceFile* file) {
        if (!file->m_Parked) {
            file->WriteCopy();
            return;
        }
        Unlink(file);
        try {
            file->WriteBack();
        } catch (...) {
            Link(file);
            throw;
        }
    }

    void Unlink(MappedSequenceFile* file) {
        (file->m_PrevParked ? file->m_PrevParked->m_NextParked : m_First) = file->m_NextParked;
        (file->m_NextParked ? file->m_NextParked->m_PrevParked : m_Last) = file->m_PrevParked;
        file->m_PrevParked = file->m_NextParked = nullptr;
        file->m_Parked = false;
        --m_Count;
    }
    void Trim() {
        while (m_Count > m_Max && m_Last) {
            MappedSequenceFile* oldest = m_Last;
            Unlink(oldest);
            oldest->Unmap();
        }
    }

    std::mutex m_Lock;
    MappedSequenceFile* m_First = nullptr;
    MappedSequenceFile* m_Last = nullptr;
    std::uint32_t m_Count = 0;
    // Far below the system's limit on mappings per process (65530 by default), which tile locks also need.
    std::atomic<std::uint32_t> m_Max = 4096;
};

namespace {

/// The budget of content that files hold in memory, and what they hold now. Unless it is set, the budget follows
/// what the process may use (GetUsableMemorySize): half of that and of what files hold already, at most a quarter of
/// the machine's memory. It is worked out again when a limit of the process changes, and at most once a second
/// otherwise.
class DeferredBudget {
public:
    bool Take(std::uint64_t bytes) {
        const std::uint64_t max = Max();
        std::uint64_t now = m_Used.load();
        do
            if (bytes > max || now > max - bytes)
                return false;
        while (!m_Used.compare_exchange_weak(now, now + bytes));
        return true;
    }
    void Give(std::uint64_t bytes) { m_Used.fetch_sub(bytes); }
    std::uint64_t Used() const { return m_Used.load(); }
    std::uint64_t Max() {
        if (m_Set.load())
            return m_Max.load();
        const Limits limits = ReadLimits();
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        if (limits.data != m_Data.load() || limits.address != m_Address.load() ||
            now - m_WorkedOutAt.load() > c_Refresh) {
            std::unique_lock refresh(m_Refresh, std::try_to_lock);
            if (refresh.owns_lock()) {
                m_Data.store(limits.data);
                m_Address.store(limits.address);
                m_WorkedOutAt.store(now);
                m_Max.store(WorkOut());
            }
        }
        return m_Max.load();
    }
    void Set(std::uint64_t bytes) {
        if (bytes == MappedSequenceFile::c_FollowLimits) {
            m_Set.store(false);
            m_WorkedOutAt.store(0); // worked out at the next look
            return;
        }
        m_Max.store(bytes);
        m_Set.store(true);
    }

private:
    /// The soft limits on data and on address space.
    struct Limits {
        std::uint64_t data = 0;
        std::uint64_t address = 0;
    };
    static Limits ReadLimits() {
        rlimit data{}, address{};
        ::getrlimit(RLIMIT_DATA, &data);
        ::getrlimit(RLIMIT_AS, &address);
        return {std::uint64_t(data.rlim_cur), std::uint64_t(address.rlim_cur)};
    }
    std::uint64_t WorkOut() const {
        const std::uint64_t usable = (GetUsableMemorySize() + m_Used.load()) / 2;
        const std::uint64_t machine = GetPhysicalMemorySize() / 4;
        return machine ? std::min(usable, machine) : usable;
    }

    static constexpr std::int64_t c_Refresh =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1)).count();

    std::atomic<std::uint64_t> m_Max{0};
    std::atomic<std::uint64_t> m_Used{0};
    std::atomic<bool> m_Set{false};
    std::atomic<std::uint64_t> m_Data{0};
    std::atomic<std::uint64_t> m_Address{0};
    std::atomic<std::int64_t> m_WorkedOutAt{0}; ///< 0: never
    std::mutex m_Refresh;
};

DeferredBudget& Budget() {
    static Immortal<DeferredBudget> s_Budget;
    return s_Budget.get();
}

} // namespace

MappedSequenceFile::MappedSequenceFile(WeakStr fileName, bool writable) : m_FileName(fileName), m_Writable(writable) {}

MappedSequenceFile::~MappedSequenceFile() {
    Claim();
    // Content in memory goes to the file, which may be opened again by name; the handle closes the file at its
    // recorded size. A failure cannot pass a destructor.
    Unmap();
    FreeMemory();
}

namespace {

/// Makes a missing file of the system's own naming exactly as written, in a folder that exists as written. A name
/// that is missing is otherwise looked for among all entries of its folder without regard to case, which for the
/// tile files of one array, made one after another in one folder, costs time in the square of their number. The
/// file is left alone when it exists, and so is everything when the folder is not found as written.
void MakeExactly(WeakStr fileName) {
    SharedStr path = ToNativePathText(fileName);
    platform::NativeFile file;
    if (file.Open(path.c_str(), platform::FileAccess::ReadWrite, platform::OpenDisposition::CreateNew) == 0)
        file.Close();
}

/// Whether a file of the system's own naming is there, exactly as written: no look for other letter cases.
bool ExistsAsWritten(WeakStr fileName) {
    struct stat info;
    return ::lstat(ToNativePathText(fileName).c_str(), &info) == 0;
}

} // namespace

void MappedSequenceFile::OpenRw(std::uint64_t size, bool keepContent, bool temporary, SafeFileWriterArray* writers) {
    Claim();
    WriteBackOthers();
    if (keepContent)
        WriteBack();
    FreeMemory();
    m_Handle.Close();
    m_State = State::Closed;
    m_Temporary = temporary;
    m_Writers = temporary ? nullptr : writers;
    const SharedStr working =
        GetWorkingFileName(m_Writers, m_FileName, keepContent ? FCM_OpenAlways : FCM_CreateAlways);
    // A dropped temporary file of the same size has its blocks and, mostly, its pages already: cleared in place,
    // it is a new file without the faults of fresh pages.
    const bool reused =
        !keepContent && size != unknown_size && size != 0 && TemporaryFileRemover::Get().Reuse(size, working);
    // Fresh content that memory can hold needs no file until it leaves memory: a temporary is mostly dropped before
    // that, and a file made and removed for it would cost more than its content.
    if (!keepContent && !reused && size != unknown_size) {
        m_Size = size;
        if (Defer())
            return;
    }
    if (!reused)
        MakeExactly(working);
    m_Handle.OpenRw(m_FileName, m_Writers, size, keepContent || reused, temporary);
    m_Size = m_Handle.GetSize();
    if (m_Size == 0) {
        m_Handle.Close(); // sets the length; no descriptor is held until the file is mapped
        m_State = State::Open;
        return;
    }
    // Mapping reserves the file's blocks, so that a full disk shows here, where the file is sized; the view is
    // kept for the first Lock and holds no descriptor.
    try {
        m_Handle.Map(true, m_FileName, m_Writers);
    } catch (...) {
        Unmap();
        throw;
    }
    if (reused) {
        // Its pages are in the file cache: one call maps them all writable, where a fault each would cost more.
        ::madvise(m_Handle.GetView(), std::size_t(m_Size), MADV_POPULATE_WRITE); // advice: a refusal costs faults
        // A writer that writes every element finds nothing of the old content: clearing would be a wasted pass.
        if (!WholeWriteScope::IsActive())
            std::memset(m_Handle.GetView(), 0, std::size_t(m_Size));
    }
    m_State = State::Open;
    Park();
}

void MappedSequenceFile::OpenRead(bool temporary, SafeFileWriterArray* writers) {
    Claim();
    WriteBackOthers();
    WriteBack();
    FreeMemory();
    m_Handle.Close();
    m_State = State::Closed;
    m_Temporary = temporary;
    m_Writers = temporary ? nullptr : writers;
    m_Handle.OpenForRead(m_FileName, m_Writers, true);
    m_Size = m_Handle.GetSize();
    m_Handle.Close();
    m_State = State::Open;
}

char* MappedSequenceFile::Map() {
    Claim();
    if (m_Deferred)
        return Memory();
    if (m_State == State::Closed) {
        // As a reopening after an unlock: the file as it is.
        if (m_Writable)
            OpenRw(unknown_size, true, m_Temporary, m_Writers);
        else
            OpenRead(m_Temporary, m_Writers);
    }
    if (m_Size == 0) {
        m_Handle.Close(); // an empty file has no view
        return nullptr;
    }
    const bool mappedBefore = m_Handle.IsMapped();
    if (!mappedBefore) {
        m_Handle.Map(m_Writable, m_FileName, m_Writers);
        if (m_Handle.GetSize() != m_Size) {
            // Only a read-only file can have changed under us: its recorded size is what the caller checked.
            std::uint64_t found = m_Handle.GetSize();
            m_Handle.Close();
            throwErrorF("MappedFile", "'%s' changed its size from %u to %u bytes while in use", m_FileName, m_Size,
                        found);
        }
    }
    RefuseIfCutShort();
    // A view kept since an earlier use may have lost the end of its file meanwhile (a fresh one was measured
    // above): one found so now counts as one that lost its pages, and what this use makes fails for it.
    if (mappedBefore)
        m_Handle.FindCutShort();
    return m_Handle.GetView();
}

void MappedSequenceFile::RefuseIfCutShort() const {
    if (m_Handle.IsCutShort())
        throwErrorF("MappedFile", "'%s' was cut short while in use: its view holds zeros where the file ended",
                    m_FileName);
}

void MappedSequenceFile::RefuseLostView() const {
    if (m_Handle.IsMapped())
        m_Handle.FindCutShort();
    RefuseIfCutShort();
}

char* MappedSequenceFile::Lock() {
    char* view = Map();
    m_State = State::Locked;
    return view;
}

void MappedSequenceFile::UnLock() {
    if (m_State != State::Locked)
        return;
    m_State = State::Unlocked;
    Park();
}

char* MappedSequenceFile::Use() {
    return Map();
}

void MappedSequenceFile::EndUse() {
    if (m_State != State::Locked)
        Park();
}

char* MappedSequenceFile::Resize(std::uint64_t size) {
    Claim();
    KEL_CHECK(m_Writable);
    if (m_State == State::Closed)
        OpenRw(unknown_size, true, m_Temporary, m_Writers);
    if (size == m_Size)
        return Map();
    // A file that holds nothing yet gets fresh content, which memory may hold as for a fresh file of that size.
    if (m_Size == 0) {
        const State state = m_State;
        m_Size = size;
        if (Defer()) {
            m_State = state;
            return Map();
        }
        m_Size = 0;
    }
    WriteBack();
    try {
        m_Handle.Close();
        m_Handle.realloc(size, m_FileName, m_Writers);
    } catch (...) {
        // Back to the old length, so that the next Lock maps the old content again.
        Unmap();
        try {
            m_Handle.OpenRw(m_FileName, m_Writers, m_Size, true, m_Temporary);
            m_Handle.Close();
        } catch (...) {
            Unmap();
        }
        throw;
    }
    m_Size = size;
    if (size == 0) {
        m_Handle.Close();
        return nullptr;
    }
    return m_Handle.GetView();
}

void MappedSequenceFile::Close(std::uint64_t cutTo) {
    Claim();
    bool cut = m_Writable && IsOpen() && cutTo != unknown_size && cutTo != m_Size;
    WriteBack();
    m_Handle.Close();
    m_State = State::Closed;
    if (cut) {
        m_Handle.OpenRw(m_FileName, m_Writers, cutTo, true, m_Temporary);
        m_Handle.Close(); // sets the length
    }
    m_Size = 0;
}

void MappedSequenceFile::Drop() {
    Claim();
    // A file that is open or in view has the recorded length. One whose content was in memory has none of its
    // pages in the system's cache, which makes it worth no more for reuse than a new one.
    // Its memory is kept for the next content of its size, as large buffers given back are.
    const bool deferred = IsDeferred();
    FreeMemory();
    const std::uint64_t length = !deferred && (IsOpen() || m_State == State::Unlocked) ? m_Size : 0;
    m_Handle.Close();
    m_State = State::Closed;
    m_Size = 0;
    // The working file of an uncommitted write is what this sequence holds; the previous version stays.
    SharedStr name = GetWorkingFileName(m_Writers, m_FileName, FCM_ReadOnly);
    // The write that the working file was made for is given up with it: a commit would find it gone and report
    // new data that were never to be stored, and a commit of the files beside it would be rolled back for that.
    if (m_Writers)
        if (SafeFileWriter* writer = m_Writers->FindExisting(m_FileName.c_str()); writer && writer->IsOpen())
            if (name != writer->GetFileName())
                writer->Reset();
    if (deferred && !ExistsAsWritten(name))
        return; // never made, and no older file of that name to go either
    if (m_Temporary)
        TemporaryFileRemover::Get().Remove(name, length);
    else
        KillFileOrDir(name, true);
}

void MappedSequenceFile::ReleaseView() {
    Claim();
    WriteBack();
    Unmap();
}

void MappedSequenceFile::Park() {
    if (m_Handle.IsMapped() || m_Deferred)
        ParkedViews::Get().Park(this);
}

void MappedSequenceFile::Claim() {
    ParkedViews::Get().Claim(this);
}

void MappedSequenceFile::Unmap() noexcept {
    try {
        WriteBack();
    } catch (const KelException& error) {
        reportF(SeverityTypeID::ST_Warning, "%s stays in memory: %s", m_FileName, error.GetAsText());
    } catch (...) {
        // Kept in memory all the same.
    }
    try {
        m_Handle.Close();
    } catch (...) {
        // Unmapping a view that holds no descriptor has nothing left that could fail and matter.
    }
}

namespace {

/// Whether the machine has memory to spare for content that only a write to its file can free: the load is below
/// the one at which new views wait for the system to write pages out.
bool HasMemoryToSpare() {
    const unsigned threshold = GetMemoryFlushThreshold();
    if (threshold >= 100)
        return true;
    try {
        return GetPhysicalMemoryLoad() < threshold;
    } catch (...) {
        return false; // unknown: the file is the safe place
    }
}

} // namespace

namespace {

/// Takes the bytes from the budget; when it is full, the content that files hold in memory longest goes to them to
/// make room.
bool TakeBudget(std::uint64_t bytes) {
    for (unsigned round = 0; round != 8; ++round) {
        if (!AllocationFails(AllocationPoint::HeldBudget) && Budget().Take(bytes))
            return true;
        if (bytes > Budget().Max() || ParkedViews::Get().WriteBackOldest(bytes, true) == 0)
            return false;
    }
    return false;
}

} // namespace

bool MappedSequenceFile::Defer() {
    // A stored file may wait only for an owner of its writers that has it written before they commit it.
    const bool mayWait = m_Temporary || (m_Writers && m_Writers->MayHoldContentInMemory());
    if (!mayWait || m_Size < c_MinDeferredSize || m_Size > c_MaxDeferredSize || m_Size > Budget().Max() ||
        !HasMemoryToSpare())
        return false;
    // The memory, and its share of the budget, come with the first use, so that the tiles of a result made one
    // after another can take the buffers that consumed arguments gave up meanwhile, and so that the many tiles of
    // a result opened at once hold none of the budget before they are made. A writer that writes every element
    // finds nothing of the old content, so it may take such memory; any other reads zeros, as in a new file.
    m_Deferred = true;
    m_Overwrite = WholeWriteScope::IsActive();
    if (!m_Temporary)
        StoredFiles().Add(m_FileName, this);
    m_State = State::Open;
    Park();
    return true;
}

char* MappedSequenceFile::Memory() {
    if (m_Memory)
        return m_Memory;
    // When the budget or memory is short, content that other files held longest goes to them first; when that is
    // not enough, this content goes to its file too, never used so far: its zeros are what the fresh file holds.
    if (!TakeBudget(m_Size))
        return MapFile();
    const std::size_t size = std::size_t(m_Size);
    m_Memory = static_cast<char*>(TryAllocateLargeBuffer(size, m_Overwrite));
    while (!m_Memory && ParkedViews::Get().WriteBackOldest(m_Size, true) != 0)
        m_Memory = static_cast<char*>(TryAllocateLargeBuffer(size, m_Overwrite));
    if (m_Memory)
        return m_Memory;
    Budget().Give(m_Size);
    return MapFile();
}

char* MappedSequenceFile::MapFile() {
    FreeMemory();
    m_Handle.Close();
    try {
        m_Handle.OpenRw(m_FileName, m_Writers, m_Size, false, m_Temporary);
        m_Handle.Map(true, m_FileName, m_Writers);
    } catch (...) {
        Unmap();
        throw;
    }
    return m_Handle.GetView();
}

void MappedSequenceFile::WriteBack() {
    if (!m_Deferred)
        return;
    m_Handle.Close();
    try {
        m_Handle.OpenRw(m_FileName, m_Writers, m_Size, m_Memory != nullptr, m_Temporary);
        if (m_Memory)
            m_Handle.Write(m_Memory, m_Size, m_FileName);
        else
            m_Handle.Reserve(m_FileName); // content never used is the zeros of a sized file
        m_Handle.Close();
    } catch (...) {
        try {
            m_Handle.Close(); // the next try opens it again
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
    FreeMemory();
}

void MappedSequenceFile::FreeMemory() noexcept {
    if (!m_Deferred)
        return;
    if (m_Memory) {
        FreeLargeBuffer(m_Memory, std::size_t(m_Size));
        Budget().Give(m_Size);
    }
    m_Memory = nullptr;
    m_Deferred = false;
    if (!m_Temporary)
        StoredFiles().Remove(m_FileName, this);
}

void MappedSequenceFile::WriteCopy() const {
    if (!m_Deferred || !m_Memory)
        return;
    FileMapHandle handle;
    handle.OpenRw(m_FileName, m_Writers, m_Size, true, m_Temporary);
    handle.Write(m_Memory, m_Size, m_FileName);
    handle.Close();
}

void MappedSequenceFile::WriteBackOthers() {
    if (StoredFiles().count.load() != 0)
        ParkedViews::Get().WriteBackNamed(m_FileName, this);
}

std::vector<SharedStr> MappedSequenceFile::WriteBackStored(const SafeFileWriterArray* writers) {
    if (StoredFiles().count.load() == 0)
        return {};
    return ParkedViews::Get().WriteBackAll(writers);
}

std::uint32_t MappedSequenceFile::GetMaxParkedViews() {
    return ParkedViews::Get().GetMax();
}

void MappedSequenceFile::SetMaxParkedViews(std::uint32_t n) {
    ParkedViews::Get().SetMax(n);
}

std::uint32_t MappedSequenceFile::GetNrParkedViews() {
    return ParkedViews::Get().GetCount();
}

std::uint64_t MappedSequenceFile::GetMaxDeferredBytes() {
    return Budget().Max();
}

void MappedSequenceFile::SetMaxDeferredBytes(std::uint64_t bytes) {
    Budget().Set(bytes);
}

std::uint64_t MappedSequenceFile::GetDeferredBytes() {
    return Budget().Used();
}

} // namespace kel
