// Fresh temporary and stored files whose content stays in memory until their view is given up.
#include "core/platform/Memory.h"
#include "core/streams/SafeFileWriter.h"
#include "core/values/WholeWriteScope.h"
#include "tree/sequences/MappedSequenceProvider.h"
#include "tree/sequences/TemporaryFileRemover.h"

#include "support/DataLimit.h"
#include "support/ErrorText.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kel;
using kel::test::DataLimit;
using kel::test::ErrorOf;
using kel::test::FileSizeLimit;
using kel::test::TempFolder;

namespace {

/// UInt32 values for a file of 6 MiB: one that may be held in memory, and large enough that a limit on the
/// process's data of a part of it still leaves room for the rest of the process.
constexpr SizeT c_Count = SizeT((std::uint64_t(6) << 20) / sizeof(UInt32));
constexpr std::uint64_t c_Bytes = std::uint64_t(c_Count) * sizeof(UInt32);
static_assert(c_Bytes >= MappedSequenceFile::c_MinDeferredSize && c_Bytes <= MappedSequenceFile::c_MaxDeferredSize);

/// The budget of memory for file content, set for the length of a test.
class DeferredBudget {
public:
    explicit DeferredBudget(std::uint64_t bytes) { MappedSequenceFile::SetMaxDeferredBytes(bytes); }
    ~DeferredBudget() { MappedSequenceFile::SetMaxDeferredBytes(MappedSequenceFile::c_FollowLimits); }
    DeferredBudget(const DeferredBudget&) = delete;
    DeferredBudget& operator=(const DeferredBudget&) = delete;
};

/// The values first + k, k = 0 .. c_Count - 1.
std::vector<UInt32> Numbers(UInt32 first) {
    std::vector<UInt32> values(c_Count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

/// A fresh sequence of c_Count values first + k, left unlocked: temporary, or stored through the writers.
sequence_obj<UInt32> Filled(WeakStr name, UInt32 first, SafeFileWriterArray* writers = nullptr) {
    sequence_obj<UInt32> seq(new mappable_sequence<UInt32>(name));
    seq.Open(c_Count, false, !writers, writers);
    seq.Lock();
    std::iota(seq.begin(), seq.end(), first);
    seq.UnLock();
    return seq;
}

/// The file's bytes as UInt32 values.
std::vector<UInt32> FileValues(const TempFolder& folder, const std::string& name) {
    const std::string bytes = folder.Read(name);
    std::vector<UInt32> values(bytes.size() / sizeof(UInt32));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(UInt32));
    return values;
}

/// The values of a sequence, locked for the reading.
std::vector<UInt32> Values(sequence_obj<UInt32>& seq) {
    seq.Lock();
    std::vector<UInt32> values(seq.begin(), seq.end());
    seq.UnLock();
    return values;
}

/// The file name of tile i.
std::string TileName(UInt32 i) {
    std::string name = "t";
    name += std::to_string(i);
    name += ".keldata";
    return name;
}

std::uint64_t ReservedBytes(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return std::uint64_t(info.st_blocks) * 512;
}

} // namespace

// A file is made when its content leaves memory, at its close; a dropped one goes, also an older file of its name,
// and its memory serves the next content of its size. Until then the values live in memory, across unlocks.
TEST(DeferredFile, TheContentReachesTheFileWhenClosedAndNeverWhenDropped) {
    TempFolder folder;
    DeferredBudget budget(4 * c_Bytes);
    // Buffers that earlier work left kept could fill the room that the dropped memory is kept in.
    const std::size_t keptLimit = GetMaxKeptLargeBufferBytes();
    SetMaxKeptLargeBufferBytes(0);
    SetMaxKeptLargeBufferBytes(keptLimit);
    const std::uint64_t before = MappedSequenceFile::GetDeferredBytes();
    sequence_obj<UInt32> kept = Filled(folder.Str("kept.keldata"), 7);
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes);
    EXPECT_FALSE(std::filesystem::exists(folder / "kept.keldata")); // not made yet
    EXPECT_EQ(Values(kept), Numbers(7));
    kept.Close();
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
    EXPECT_EQ(FileValues(folder, "kept.keldata"), Numbers(7));

    SafeFileWriterArray writers;
    writers.SetMayHoldContentInMemory(true);
    sequence_obj<UInt32> stored = Filled(folder.Str("stored.keldata"), 8, &writers);
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes);
    EXPECT_FALSE(std::filesystem::exists(folder / "stored.keldata"));
    stored.Close();
    EXPECT_EQ(FileValues(folder, "stored.keldata"), Numbers(8));
    writers.Commit();

    folder.Write("dropped.keldata", "left by an earlier session");
    sequence_obj<UInt32> dropped = Filled(folder.Str("dropped.keldata"), 1);
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes);
    dropped.Lock();
    const UInt32* memory = dropped.begin();
    dropped.UnLock();
    dropped.Drop();
    sequence_obj<UInt32> unmade = Filled(folder.Str("unmade.keldata"), 2);
    unmade.Drop();
    TemporaryFileRemover::Get().Drain();
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
    EXPECT_FALSE(std::filesystem::exists(folder / "dropped.keldata"));
    EXPECT_FALSE(std::filesystem::exists(folder / "unmade.keldata"));

    // New content of the same size for a writer of every element takes the memory of the dropped one; any other
    // new content reads zeros, as a new file does.
    sequence_obj<UInt32> zeros(new mappable_sequence<UInt32>(folder.Str("zeros.keldata")));
    zeros.Open(c_Count, false, true, nullptr);
    zeros.Lock();
    EXPECT_EQ(std::vector<UInt32>(zeros.begin(), zeros.end()), std::vector<UInt32>(c_Count, 0));
    const UInt32* zerosMemory = zeros.begin();
    zeros.UnLock();
    zeros.Drop();
    TemporaryFileRemover::Get().Drain();

    sequence_obj<UInt32> next(new mappable_sequence<UInt32>(folder.Str("next.keldata")));
    {
        WholeWriteScope wholeWrite;
        next.Open(c_Count, false, true, nullptr);
    }
    next.Lock();
    EXPECT_TRUE(next.begin() == memory || next.begin() == zerosMemory);
    next.UnLock();
    next.Drop();
}

// Every way of giving up the view writes the content first: freeing an unlocked sequence (a new provider on the
// same file then reads it), growing it, reopening it with its content, and more kept views than allowed.
TEST(DeferredFile, GivingUpTheViewWritesTheContentFirst) {
    TempFolder folder;
    DeferredBudget budget(8 * c_Bytes);
    const std::uint64_t before = MappedSequenceFile::GetDeferredBytes();
    {
        sequence_obj<UInt32> freed = Filled(folder.Str("freed.keldata"), 3);
        freed.ResetProvider(new mappable_sequence<UInt32>(folder.Str("freed.keldata")));
        EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
        freed.Open(c_Count, true, true, nullptr);
        EXPECT_EQ(Values(freed), Numbers(3));
        freed.Drop();
    }
    {
        sequence_obj<UInt32> grown = Filled(folder.Str("grown.keldata"), 5);
        grown.Lock();
        grown.resize(c_Count + 10);
        EXPECT_EQ(grown[c_Count - 1], 5 + c_Count - 1);
        EXPECT_EQ(grown[c_Count + 9], 0u);
        grown.UnLock();
        EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
        grown.Drop();
    }
    {
        sequence_obj<UInt32> reopened = Filled(folder.Str("reopened.keldata"), 9);
        reopened.Open(c_Count, true, true, nullptr);
        EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
        EXPECT_EQ(Values(reopened), Numbers(9));
        reopened.Drop();
    }
    {
        const std::uint32_t oldMax = MappedSequenceFile::GetMaxParkedViews();
        MappedSequenceFile::SetMaxParkedViews(1);
        sequence_obj<UInt32> older = Filled(folder.Str("older.keldata"), 11);
        sequence_obj<UInt32> newer = Filled(folder.Str("newer.keldata"), 13);
        EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes); // the older view went to its file
        EXPECT_EQ(FileValues(folder, "older.keldata"), Numbers(11));
        EXPECT_EQ(Values(older), Numbers(11));
        EXPECT_EQ(Values(newer), Numbers(13));
        MappedSequenceFile::SetMaxParkedViews(oldMax);
        older.Drop();
        newer.Drop();
    }
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
}

// Memory for content is bounded: when the budget is full, the content held longest goes to its file to make room,
// and small files and stored files without writers that allow it are mapped at once. A full disk raises where a
// mapped file is sized; a write back that fails raises where the view is given up and keeps the values for a later
// try.
TEST(DeferredFile, TheBudgetBoundsTheMemoryAndFailedWritesKeepTheValues) {
    TempFolder folder;
    const std::uint64_t before = MappedSequenceFile::GetDeferredBytes();
    DeferredBudget budget(before + c_Bytes);
    sequence_obj<UInt32> first = Filled(folder.Str("first.keldata"), 1);
    sequence_obj<UInt32> second = Filled(folder.Str("second.keldata"), 2);
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes);
    EXPECT_EQ(FileValues(folder, "first.keldata"), Numbers(1)); // made room: the file holds it now
    EXPECT_FALSE(std::filesystem::exists(folder / "second.keldata"));
    EXPECT_EQ(Values(first), Numbers(1));
    first.Drop();
    {
        MappedSequenceFile::SetMaxDeferredBytes(before + c_Bytes - 1); // no room for one file, however made
        sequence_obj<UInt32> mapped = Filled(folder.Str("mapped.keldata"), 3);
        EXPECT_EQ(FileValues(folder, "mapped.keldata"), Numbers(3));
        EXPECT_GE(ReservedBytes(folder / "mapped.keldata"), c_Bytes);
        mapped.Drop();
        MappedSequenceFile::SetMaxDeferredBytes(before + c_Bytes);
    }
    sequence_obj<UInt32> persistent(new mappable_sequence<UInt32>(folder.Str("persistent.keldata")));
    persistent.Open(c_Count, false, false, nullptr);
    sequence_obj<UInt32> small(new mappable_sequence<UInt32>(folder.Str("small.keldata")));
    small.Open(1000, false, true, nullptr);
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes); // only the second is held
    second.Drop();
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
    persistent.Drop();
    small.Drop();
    {
        FileSizeLimit limit(c_Bytes / 2);
        sequence_obj<UInt32> full(new mappable_sequence<UInt32>(folder.Str("full.keldata")));
        EXPECT_NE(ErrorOf([&] { full.Open(c_Count, false, false, nullptr); }), "");
        EXPECT_FALSE(full.IsOpen());
        EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
    }
    sequence_obj<UInt32> later = Filled(folder.Str("later.keldata"), 4);
    {
        FileSizeLimit limit(c_Bytes / 2); // the write beyond the limit fails
        const std::string error = ErrorOf([&] { later.Close(); });
        EXPECT_NE(error.find("later.keldata"), std::string::npos) << error;
        EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes);
    }
    EXPECT_EQ(Values(later), Numbers(4));
    later.Close();
    EXPECT_EQ(FileValues(folder, "later.keldata"), Numbers(4));
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
}

// Tiles opened together beyond the budget hold none of it before they are used: each takes its share when it is
// first written, so that those written, read and dropped one after another never reach a file.
TEST(DeferredFile, ContentOpenedBeyondTheBudgetTakesItsShareWhenFirstUsed) {
    TempFolder folder;
    const std::uint64_t before = MappedSequenceFile::GetDeferredBytes();
    DeferredBudget budget(before + 2 * c_Bytes);
    constexpr UInt32 c_NrTiles = 5;
    std::vector<sequence_obj<UInt32>> tiles;
    for (UInt32 i = 0; i != c_NrTiles; ++i) {
        tiles.emplace_back(new mappable_sequence<UInt32>(folder.Str(TileName(i))));
        tiles.back().Open(c_Count, false, true, nullptr);
    }
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
    for (UInt32 i = 0; i != c_NrTiles; ++i) {
        tiles[i].Lock();
        std::iota(tiles[i].begin(), tiles[i].end(), i);
        tiles[i].UnLock();
        EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes);
        EXPECT_EQ(Values(tiles[i]), Numbers(i));
        tiles[i].Drop();
    }
    for (UInt32 i = 0; i != c_NrTiles; ++i)
        EXPECT_FALSE(std::filesystem::exists(folder / TileName(i))) << i;
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
    TemporaryFileRemover::Get().Drain();
}

// The memory comes with the first lock: tiles opened together and written one after another take the memory that
// consumed ones gave up meanwhile. Content never locked is the zeros that its file holds once made.
TEST(DeferredFile, TheMemoryComesWithTheFirstUse) {
    TempFolder folder;
    const std::size_t kept = GetMaxKeptLargeBufferBytes();
    SetMaxKeptLargeBufferBytes(0); // room for the buffer that the consumed one gives back
    SetMaxKeptLargeBufferBytes(kept);
    DeferredBudget budget(MappedSequenceFile::GetDeferredBytes() + 4 * c_Bytes);
    sequence_obj<UInt32> result(new mappable_sequence<UInt32>(folder.Str("result.keldata")));
    sequence_obj<UInt32> unused(new mappable_sequence<UInt32>(folder.Str("unused.keldata")));
    {
        WholeWriteScope wholeWrite;
        result.Open(c_Count, false, true, nullptr);
        unused.Open(c_Count, false, true, nullptr);
    }
    sequence_obj<UInt32> consumed = Filled(folder.Str("consumed.keldata"), 5);
    consumed.Lock();
    const UInt32* memory = consumed.begin();
    consumed.UnLock();
    consumed.Drop();
    result.Lock();
    EXPECT_EQ(result.begin(), memory);
    std::iota(result.begin(), result.end(), 8);
    result.UnLock();
    EXPECT_EQ(Values(result), Numbers(8));
    result.Close();
    unused.Close();
    EXPECT_EQ(FileValues(folder, "result.keldata"), Numbers(8));
    EXPECT_EQ(FileValues(folder, "unused.keldata"), std::vector<UInt32>(c_Count, 0));
    TemporaryFileRemover::Get().Drain();
}

// A stored file waits in memory only for writers whose owner has it written before they commit: before another
// opens the file by name, and at WriteBackStored, which a file in use survives with its memory. The write goes to
// the working file of a rewrite, which the commit then moves in; a failed write is named and keeps the values.
TEST(DeferredFile, AStoredFileIsWrittenBeforeAnotherOpensItAndBeforeItsWritersCommit) {
    TempFolder folder;
    const std::uint64_t before = MappedSequenceFile::GetDeferredBytes();
    DeferredBudget budget(before + 4 * c_Bytes);
    SafeFileWriterArray plain;
    sequence_obj<UInt32> mapped = Filled(folder.Str("mapped.keldata"), 1, &plain);
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
    EXPECT_EQ(FileValues(folder, "mapped.keldata"), Numbers(1));
    mapped.Close();
    plain.Commit();

    SafeFileWriterArray writers;
    writers.SetMayHoldContentInMemory(true);
    {
        sequence_obj<UInt32> stored = Filled(folder.Str("read.keldata"), 2, &writers);
        EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes);
        EXPECT_FALSE(std::filesystem::exists(folder / "read.keldata"));
        sequence_obj<UInt32> reader(new mappable_const_sequence<UInt32>(folder.Str("read.keldata")));
        reader.Open(c_Count, true, false, &writers);
        EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
        EXPECT_EQ(Values(reader), Numbers(2));
        reader.Close(); // a view for reading holds the file against one for writing
        EXPECT_EQ(Values(stored), Numbers(2));
    }

    folder.Write("rewritten.keldata", "the previous version");
    sequence_obj<UInt32> rewritten = Filled(folder.Str("rewritten.keldata"), 3, &writers);
    sequence_obj<UInt32> inUse = Filled(folder.Str("inuse.keldata"), 4, &writers);
    inUse.Lock();
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + 2 * c_Bytes);
    EXPECT_TRUE(MappedSequenceFile::WriteBackStored(&writers).empty());
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes); // the one in use keeps its memory
    EXPECT_EQ(folder.Read("rewritten.keldata"), "the previous version");
    EXPECT_EQ(FileValues(folder, "rewritten.keldata" + std::string(ProcessFileMark().view()) + ".tmp"), Numbers(3));
    EXPECT_EQ(FileValues(folder, "inuse.keldata"), Numbers(4));
    writers.Commit();
    EXPECT_EQ(FileValues(folder, "rewritten.keldata"), Numbers(3));
    *inUse.begin() = 40; // changed after the commit: written to the file as named when the view goes
    inUse.UnLock();
    inUse.Close();
    std::vector<UInt32> changed = Numbers(4);
    changed[0] = 40;
    EXPECT_EQ(FileValues(folder, "inuse.keldata"), changed);
    EXPECT_EQ(Values(rewritten), Numbers(3));
    rewritten.Close();

    sequence_obj<UInt32> failing = Filled(folder.Str("failing.keldata"), 5, &writers);
    {
        FileSizeLimit limit(c_Bytes / 2);
        const std::vector<SharedStr> failed = MappedSequenceFile::WriteBackStored(&writers);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(std::string(failed[0].view()), folder.Str("failing.keldata").view());
    }
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes);
    EXPECT_EQ(Values(failing), Numbers(5));
    failing.Close();
    EXPECT_EQ(FileValues(folder, "failing.keldata"), Numbers(5));
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
}

// Content larger than any that memory should hold gets its file at once; the budget follows the process's limit on
// its data when none is set.
TEST(DeferredFile, LargeContentAndALimitedProcessGetFilesAtOnce) {
    TempFolder folder;
    const std::uint64_t before = MappedSequenceFile::GetDeferredBytes();
    DeferredBudget budget(before + 4 * MappedSequenceFile::c_MaxDeferredSize);
    sequence_obj<UInt32> large(new mappable_sequence<UInt32>(folder.Str("large.keldata")));
    large.Open(SizeT(MappedSequenceFile::c_MaxDeferredSize / sizeof(UInt32) + 1), false, true, nullptr);
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
    EXPECT_TRUE(std::filesystem::exists(folder / "large.keldata"));
    large.Drop();

    MappedSequenceFile::SetMaxDeferredBytes(MappedSequenceFile::c_FollowLimits);
    const std::uint64_t unlimited = MappedSequenceFile::GetMaxDeferredBytes();
    EXPECT_GT(unlimited, 0u);
    {
        const DataLimit limit(8 * c_Bytes);
        EXPECT_LE(MappedSequenceFile::GetMaxDeferredBytes(), before + 4 * c_Bytes + c_Bytes / 2);
    }
    EXPECT_GT(MappedSequenceFile::GetMaxDeferredBytes(), before + 8 * c_Bytes);
}

// When memory runs short, held content goes to its file before anything fails: content whose memory cannot be had
// at its first use is mapped instead, and an allocation that fails elsewhere has the content held longest written
// out and is tried again. Content in use keeps its memory.
TEST(DeferredFile, AFailedAllocationSendsHeldContentToItsFile) {
    TempFolder folder;
    const std::uint64_t before = MappedSequenceFile::GetDeferredBytes();
    DeferredBudget budget(before + 8 * c_Bytes);
    const std::size_t kept = GetMaxKeptLargeBufferBytes();
    SetMaxKeptLargeBufferBytes(0); // no buffers given back lately, which would make room first
    sequence_obj<UInt32> inUse = Filled(folder.Str("inuse.keldata"), 6);
    sequence_obj<UInt32> fresh(new mappable_sequence<UInt32>(folder.Str("fresh.keldata")));
    fresh.Open(c_Count, false, true, nullptr);
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes); // the fresh one takes its share when used
    inUse.Lock();
    {
        const DataLimit limit(c_Bytes / 4);
        fresh.Lock(); // no memory for it: its file
        std::iota(fresh.begin(), fresh.end(), 7);
        fresh.UnLock();
        EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes);
    }
    EXPECT_EQ(FileValues(folder, "fresh.keldata"), Numbers(7));
    EXPECT_FALSE(std::filesystem::exists(folder / "inuse.keldata"));
    inUse.UnLock();
    EXPECT_EQ(Values(fresh), Numbers(7));
    fresh.Drop();

    {
        const DataLimit limit(c_Bytes / 2);
        void* buffer = AllocateLargeBuffer(c_Bytes); // a heap tile, say: it fits only once the held content went
        FreeLargeBuffer(buffer, c_Bytes);
        EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
    }
    EXPECT_EQ(FileValues(folder, "inuse.keldata"), Numbers(6));
    EXPECT_EQ(Values(inUse), Numbers(6));
    inUse.Drop();
    SetMaxKeptLargeBufferBytes(kept);
    TemporaryFileRemover::Get().Drain();
}
