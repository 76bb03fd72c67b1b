// A file that holds nothing yet and is then grown gets fresh content, as a file opened at that size does.
#include "core/streams/SafeFileWriter.h"
#include "core/values/WholeWriteScope.h"
#include "tree/sequences/MappedSequenceProvider.h"
#include "tree/sequences/TemporaryFileRemover.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

using namespace kel;
using kel::test::TempFolder;

namespace {

constexpr SizeT c_Count = SizeT(2 * MappedSequenceFile::c_MinDeferredSize / sizeof(UInt32));
constexpr std::uint64_t c_Bytes = std::uint64_t(c_Count) * sizeof(UInt32);

std::vector<UInt32> FileValues(const TempFolder& folder, const char* name) {
    const std::string bytes = folder.Read(name);
    std::vector<UInt32> values(bytes.size() / sizeof(UInt32));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(UInt32));
    return values;
}

std::vector<UInt32> Numbers(UInt32 first) {
    std::vector<UInt32> values(c_Count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

} // namespace

// Grown locked or unlocked, by reserving or by inserting, the content waits in memory, reads zeros where nothing
// was written and reaches the file at the close; writers that do not allow it get the file at once.
TEST(GrownEmptyFile, TheContentWaitsInMemoryAsForAFreshFileOfItsSize) {
    TempFolder folder;
    MappedSequenceFile::SetMaxDeferredBytes(MappedSequenceFile::GetDeferredBytes() + 4 * c_Bytes);
    const std::uint64_t before = MappedSequenceFile::GetDeferredBytes();

    sequence_obj<UInt32> locked(new mappable_sequence<UInt32>(folder.Str("locked.keldata")));
    locked.Open(0, false, true, nullptr);
    locked.Lock();
    locked.reserve(c_Count);
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + c_Bytes);
    EXPECT_TRUE(locked.empty());
    const std::vector<UInt32> numbers = Numbers(3);
    locked.insert(locked.end(), numbers.data(), numbers.data() + c_Count / 2);
    locked.UnLock();

    sequence_obj<UInt32> unlocked(new mappable_sequence<UInt32>(folder.Str("unlocked.keldata")));
    unlocked.Open(0, false, true, nullptr);
    {
        WholeWriteScope wholeWrite; // a writer of every element: the memory need not be zero
        unlocked.insert(unlocked.end(), numbers.data(), numbers.data() + c_Count);
    }
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before + 2 * c_Bytes);
    EXPECT_EQ(std::filesystem::file_size(folder / "unlocked.keldata"), 0u); // as it was opened
    unlocked.Close();
    EXPECT_EQ(FileValues(folder, "unlocked.keldata"), numbers);

    // The half never written reads zero in memory and in the file.
    locked.Lock();
    std::vector<UInt32> expected(numbers.begin(), numbers.begin() + c_Count / 2);
    EXPECT_EQ(std::vector<UInt32>(locked.begin(), locked.end()), expected);
    locked.resize(c_Count);
    expected.resize(c_Count, 0);
    EXPECT_EQ(std::vector<UInt32>(locked.begin(), locked.end()), expected);
    locked.UnLock();
    locked.Close();
    EXPECT_EQ(FileValues(folder, "locked.keldata"), expected);
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);

    SafeFileWriterArray writers; // does not allow stored content to wait in memory
    sequence_obj<UInt32> stored(new mappable_sequence<UInt32>(folder.Str("stored.keldata")));
    stored.Open(0, false, false, &writers);
    stored.reserve(c_Count);
    EXPECT_EQ(MappedSequenceFile::GetDeferredBytes(), before);
    stored.Close();
    writers.Commit();
    EXPECT_EQ(std::filesystem::file_size(folder / "stored.keldata"), 0u); // closed at its count of none
    MappedSequenceFile::SetMaxDeferredBytes(MappedSequenceFile::c_FollowLimits);
    TemporaryFileRemover::Get().Drain();
}
