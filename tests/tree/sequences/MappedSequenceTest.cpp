/*
 * Exercises sequences whose elements live in a file, with a temporary folder per test. The usual
 * path is Open, Lock to map a view, access through begin(), view() or an index, then UnLock or
 * Close, after which the tests compare the file on disk with the values they expect. begin() is
 * null while no view is held, so elements are only touched between Lock and UnLock or Close. The
 * SequenceIndexFile tests do the same for sequence_array, which keeps its values in one file and
 * the range of each element in a second. The limit on parked views holds for the whole process, so
 * tests that lower it put the old value back.
 */
#include "core/platform/NativePath.h"
#include "core/streams/SafeFileWriter.h"
#include "tree/sequences/MappedSequenceProvider.h"
#include "tree/sequences/TemporaryFileRemover.h"

#include "support/ErrorText.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kel;
using kel::test::ErrorOf;
using kel::test::FileSizeLimit;
using kel::test::TempFolder;
using kel::test::TextOf;

namespace {

// Throws when the file does not exist, so a missing file fails the test instead of passing as an
// empty one.
std::uint64_t FileSize(const std::string& path) {
    return std::filesystem::file_size(path);
}

// Copies through begin() and end(), so the sequence has to be locked first. Packed element types
// are read through view() instead.
std::vector<UInt32> Values(const sequence_obj<UInt32>& seq) {
    return std::vector<UInt32>(seq.begin(), seq.end());
}

// Counts the entries of /proc/self/fd, leaving out "." and "..". The descriptor that opendir
// itself uses is part of the count, so a result means something only when compared with another
// call.
int NrOpenDescriptors() {
    int n = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dirent* entry = ::readdir(dir))
        n += entry->d_name[0] != '.';
    ::closedir(dir);
    return n;
}

// Takes the length explicitly, so zero bytes inside the data are kept, where a C string would end
// at the first one.
std::string Bytes(const void* data, std::size_t n) {
    return std::string(static_cast<const char*>(data), n);
}

} // namespace

// Follows the capacity through 5, 10 and 27 while values shift around the insertions. Growth takes
// the larger of twice the old capacity and the needed count.
TEST(MappedSequence, GrowsByDoublingAndKeepsTheValuesAroundAnInsertion) {
    TempFolder folder;
    sequence_obj<UInt32> seq(new mappable_sequence<UInt32>(folder.Str("grow.keldata")));
    seq.Open(c_UndefinedCount, false, true, nullptr);
    EXPECT_EQ(seq.size(), 0u);
    EXPECT_EQ(FileSize(folder / "grow.keldata"), 0u);
    seq.Lock();
    // An empty file has nothing to map, so begin() stays null even while locked.
    EXPECT_EQ(seq.begin(), nullptr);

    const UInt32 first[] = {1, 2, 3, 4, 5};
    seq.insert(seq.end(), first, first + 5);
    EXPECT_EQ(seq.capacity(), 5u); // the first insertion maps exactly what it needs
    EXPECT_EQ(Values(seq), (std::vector<UInt32>{1, 2, 3, 4, 5}));

    seq.insert(seq.begin() + 2, 2, UInt32(9)); // needs 7, doubles to 10
    EXPECT_EQ(seq.capacity(), 10u);
    EXPECT_EQ(Values(seq), (std::vector<UInt32>{1, 2, 9, 9, 3, 4, 5}));

    std::vector<UInt32> many(20, 7);
    seq.insert(seq.begin() + 1, many.data(), many.data() + many.size()); // needs 27, more than twice 10
    EXPECT_EQ(seq.capacity(), 27u);
    EXPECT_EQ(seq[0], 1u);
    // The 20 sevens take positions 1 to 20, so the old element 1 moves to 21 and the old last one,
    // at 6, to 26.
    EXPECT_EQ(seq[21], 2u);
    EXPECT_EQ(seq[26], 5u);

    seq.erase(seq.begin() + 1, seq.begin() + 21);
    EXPECT_EQ(Values(seq), (std::vector<UInt32>{1, 2, 9, 9, 3, 4, 5}));
    EXPECT_EQ(seq.capacity(), 27u); // erasing does not shrink the file

    // A source inside the view is copied before the view moves.
    seq.insert(seq.end(), seq.begin(), seq.end());
    EXPECT_EQ(Values(seq), (std::vector<UInt32>{1, 2, 9, 9, 3, 4, 5, 1, 2, 9, 9, 3, 4, 5}));

    seq.resize(16); // growth adds zeros
    EXPECT_EQ(seq[14], 0u);
    EXPECT_EQ(seq[15], 0u);

    seq.Close(); // still locked: the file is cut to the count
    EXPECT_EQ(seq.begin(), nullptr);
    // The capacity of 27 would take 108 bytes; cutting to the count of 16 leaves 64.
    EXPECT_EQ(FileSize(folder / "grow.keldata"), 16u * 4);

    // With an undefined count the size comes from the file: 64 bytes of 4-byte values give 16
    // elements.
    seq.Open(c_UndefinedCount, true, true, nullptr);
    EXPECT_EQ(seq.size(), 16u);
    seq.Lock();
    // Positions 7 to 13 hold the copy that the sequence appended of itself, from its 1 up to its
    // 5.
    EXPECT_EQ(seq[7], 1u);
    EXPECT_EQ(seq[13], 5u);
    seq.UnLock();
    seq.Close();
}

// Whether freeing the handle deletes the file depends on IsOpen(): true after Open, false after
// UnLock. The two scopes below differ only in that Lock and UnLock pair.
TEST(MappedSequence, UnlockKeepsTheMappedSizeAndFreeDropsOnlyAnOpenFile) {
    TempFolder folder;
    {
        sequence_obj<Float64> seq(new mappable_sequence<Float64>(folder.Str("kept.keldata")));
        seq.Open(3, false, true, nullptr);
        EXPECT_TRUE(seq.IsOpen());
        seq.Lock();
        seq.reserve(8);
        seq[2] = 2.5;
        seq.UnLock();
        EXPECT_EQ(seq.begin(), nullptr); // an unlocked handle points nowhere
        EXPECT_FALSE(seq.IsOpen());
        EXPECT_EQ(seq.size(), 3u);
        // The reserved room of 8 values of 8 bytes is the file's size, though the count is still
        // 3. UnLock does not cut the file to its 24 used bytes.
        EXPECT_EQ(FileSize(folder / "kept.keldata"), 64u);
        seq.Lock(); // the same values again
        EXPECT_EQ(seq[2], 2.5);
        seq.UnLock();
        seq.Close();
        EXPECT_EQ(FileSize(folder / "kept.keldata"), 64u); // an unlocked file is not cut
        // A file longer than the requested count is accepted: 3 values need 24 of its 64 bytes.
        seq.Open(3, true, true, nullptr);
        seq.Lock();
        seq.UnLock();
    } // Free after UnLock leaves the file
    EXPECT_TRUE(folder.Exists("kept.keldata"));
    {
        sequence_obj<Float64> seq(new mappable_sequence<Float64>(folder.Str("kept.keldata")));
        seq.Open(3, true, true, nullptr);
    } // Free of an open file drops it
    EXPECT_FALSE(folder.Exists("kept.keldata"));
}

TEST(MappedSequence, ByteSizesAreSixtyFourBit) {
    // 0x20000000 values of 8 bytes are exactly 2^32 bytes, which 32-bit arithmetic would turn into
    // 0.
    EXPECT_EQ(detail::mapped_layout<Float64>::Bytes(0x20000000), std::uint64_t(1) << 32);
    EXPECT_EQ(detail::mapped_layout<DPoint>::Bytes(0xFFFFFFFF), std::uint64_t(0xFFFFFFFF) * 16);
    // 2^32 - 1 bits round up to 2^27 blocks of 4 bytes. Adding 31 before the division would
    // already overflow in 32 bits.
    EXPECT_EQ(detail::mapped_layout<Bool>::Bytes(0xFFFFFFFF), std::uint64_t(0x8000000) * 4);
    // 2^40 bytes have room for 2^41 values of 4 bits, more than a 32-bit count can express, so the
    // capacity stops at the largest count.
    EXPECT_EQ(detail::mapped_layout<UInt4>::Capacity(std::uint64_t(1) << 40), 0xFFFFFFFFu);
}

TEST(MappedSequence, PackedFilesHoldWholeBlocks) {
    TempFolder folder;
    // Two 32-bit blocks, stored least significant byte first: the first is all ones and the second
    // is 1, so the bits 0 to 32 are set and the rest are clear.
    folder.Write("bits.keldata", std::string("\xff\xff\xff\xff\x01\x00\x00\x00", 8));
    sequence_obj<Bool> seq(new mappable_sequence<Bool>(folder.Str("bits.keldata")));
    seq.Open(c_UndefinedCount, true, true, nullptr);
    // The file does not record a count that ends inside a block, so all bits of both blocks count
    // as elements.
    EXPECT_EQ(seq.size(), 64u);
    seq.Lock();
    EXPECT_EQ(seq.view()[31], Bool(1));
    EXPECT_EQ(seq.view()[32], Bool(1));
    EXPECT_EQ(seq.view()[33], Bool(0));
    // Shrinking to 3 leaves the old ones of the bits 3 to 32 in reach of the next growth. Unless
    // they are cleared, the count below would be 33 instead of 3.
    seq.resize(3);
    seq.resize(40); // the values between 3 and 40 read 0, also where the file held ones
    EXPECT_EQ(CountBits(seq.view().begin(), seq.view().end(), Bool(1)), 3u);
    seq.resize(33);
    seq.Close();
    // 33 bits need a second block, and a block is written whole, so the file has 8 bytes.
    EXPECT_EQ(FileSize(folder / "bits.keldata"), 8u);

    sequence_obj<UInt2> two(new mappable_sequence<UInt2>(folder.Str("two.keldata")));
    two.Open(0, false, true, nullptr);
    two.Lock();
    // Inserting at the front shifts all earlier values by 2 bits. A block holds 16 of them, so
    // from the 17th on the shift also carries values into the second block.
    for (UInt8 i = 0; i < 20; ++i)
        two.insert(two.begin(), 1, UInt2(i % 4));
    EXPECT_EQ(two.size(), 20u);
    EXPECT_EQ(two.view()[0], UInt2(19 % 4));
    EXPECT_EQ(two.view()[19], UInt2(0));
    // The values stand in reverse order of insertion, so the last three left are those of i = 2, 1
    // and 0.
    two.erase(two.begin(), two.begin() + 17);
    EXPECT_EQ(two.view()[0], UInt2(2));
    EXPECT_EQ(two.view()[2], UInt2(0));
    two.Close();
    EXPECT_EQ(FileSize(folder / "two.keldata"), 4u);
}

// Covers a missing file, a file too short for the requested count, changes through a read-only
// provider and a file that shrinks behind an open sequence. A failed Open has to leave IsOpen()
// false.
TEST(MappedSequence, ReadOnlyFilesAreCheckedAndRefuseChanges) {
    TempFolder folder;
    sequence_obj<UInt32> missing(new mappable_const_sequence<UInt32>(folder.Str("missing.keldata")));
    EXPECT_NE(ErrorOf([&] { missing.Open(c_UndefinedCount, true, true, nullptr); }), "");
    EXPECT_FALSE(missing.IsOpen());

    // The length of 13 is given because the text contains zero bytes. It makes three whole values
    // and one byte over, which is not counted as an element.
    folder.Write("ro.keldata", std::string("\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00\x04", 13));
    sequence_obj<UInt32> seq(new mappable_const_sequence<UInt32>(folder.Str("ro.keldata")));
    EXPECT_FALSE(seq.CanWrite());
    // 13 bytes hold three values, not four
    std::string shortText = TextOf([&] { seq.Open(4, true, true, nullptr); });
    EXPECT_NE(shortText.find("ro.keldata"), std::string::npos) << shortText;
    EXPECT_NE(shortText.find("fewer than the 4 expected"), std::string::npos) << shortText;
    EXPECT_FALSE(seq.IsOpen());

    seq.Open(c_UndefinedCount, true, true, nullptr);
    EXPECT_EQ(seq.size(), 3u);
    seq.Lock();
    EXPECT_EQ(Values(seq), (std::vector<UInt32>{1, 2, 3}));
    // Each call has to raise an error that names the refused operation and leave the mapped values
    // as they were. push_back is reported as an insert.
    for (auto [name, call] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"mappable_const_sequence.reserve", [&] { seq.reserve(10); }},
             {"mappable_const_sequence.resize", [&] { seq.resize(1); }},
             {"mappable_const_sequence.insert", [&] { seq.push_back(4); }},
             {"mappable_const_sequence.erase", [&] { seq.erase(seq.begin(), seq.end()); }},
             {"mappable_const_sequence.clear", [&] { seq.clear(); }},
         }) {
        std::string text = TextOf(call);
        EXPECT_NE(text.find(name), std::string::npos) << text;
        EXPECT_EQ(Values(seq), (std::vector<UInt32>{1, 2, 3}));
    }
    seq.UnLock();
    // A file cut shorter while it was open is refused when it is mapped again, not read beyond its end.
    std::uint32_t oldMax = MappedSequenceFile::GetMaxParkedViews();
    // A parked view would let Lock go on without mapping the file again. At a limit of 0 none is
    // kept, not even the one from the UnLock just before, so the new size is noticed.
    MappedSequenceFile::SetMaxParkedViews(0);
    std::filesystem::resize_file(folder / "ro.keldata", 4);
    std::string changed = TextOf([&] { seq.Lock(); });
    EXPECT_NE(changed.find("changed its size from 13 to 4 bytes"), std::string::npos) << changed;
    EXPECT_EQ(seq.begin(), nullptr);
    MappedSequenceFile::SetMaxParkedViews(oldMax);
    // Drop deletes the file even though CanWrite() is false for this sequence.
    seq.Drop();
    EXPECT_FALSE(folder.Exists("ro.keldata"));
}

TEST(MappedSequence, DropDeletesOnlyOwnFileKinds) {
    TempFolder folder;
    folder.Write("model.kel", "container x;");
    sequence_obj<UInt8> seq(new mappable_sequence<UInt8>(folder.Str("model.kel")));
    seq.Open(c_UndefinedCount, true, true, nullptr);
    std::string text = TextOf([&] { seq.Drop(); });
    // The refusal depends on the extension and comes before anything is deleted, so the file keeps
    // its content.
    EXPECT_NE(text.find("Only .keldata, .tmp or .old extensions are allowed"), std::string::npos) << text;
    EXPECT_EQ(folder.Read("model.kel"), "container x;");
}

// Opens a new file under the name of one that was just dropped, while the removal of the old one
// may still be pending. Neither may disturb the other.
TEST(MappedSequence, ADroppedTemporaryFileFreesItsNameAtOnceAndGoesLater) {
    TempFolder folder;
    SharedStr name = folder.Str("01.keldata");
    {
        sequence_obj<Int32> dropped(new mappable_sequence<Int32>(name));
        dropped.Open(1000, false, true, nullptr);
        dropped.Lock();
        dropped[5] = 7;
        dropped.UnLock();
        dropped.Drop();
    }
    sequence_obj<Int32> again(new mappable_sequence<Int32>(name));
    again.Open(10, false, true, nullptr);
    again.Lock();
    again[3] = 9;
    again.UnLock();
    // Removal goes on in the background, so the folder is listed only after the pending removals
    // are finished. Otherwise the dropped file could still show up.
    TemporaryFileRemover::Get().Drain();
    // Only the new file is left, whole.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"01.keldata"});
    // 10 values of 4 bytes. The dropped file was sized for 1000, so 4000 here would mean that its
    // content had come back.
    EXPECT_EQ(std::filesystem::file_size(folder / "01.keldata"), 40u);
    again.Lock();
    EXPECT_EQ(again[3], 9);
    again.UnLock();
}

// Many open tiles must not use up descriptors or mappings. Both an opened file and a parked view
// have to do without a descriptor, and the number of parked views stays at the limit however many
// tiles are unlocked.
TEST(MappedSequence, OpenAndUnlockedFilesHoldNoDescriptorAndKeptViewsAreBounded) {
    TempFolder folder;
    std::uint32_t oldMax = MappedSequenceFile::GetMaxParkedViews();
    MappedSequenceFile::SetMaxParkedViews(3);
    // The one descriptor of the process for notices of folder changes is made by the first look for a name
    // missing as written, before the count.
    ToNativePath(folder.Str("missing"));
    int before = NrOpenDescriptors();
    std::vector<sequence_obj<Int32>> tiles;
    for (int i = 0; i < 50; ++i) {
        tiles.emplace_back(new mappable_sequence<Int32>(folder.Str("tiles/t" + std::to_string(i) + ".keldata")));
        tiles.back().Open(1000, false, true, nullptr);
    }
    EXPECT_EQ(NrOpenDescriptors(), before);
    for (int i = 0; i < 50; ++i) {
        tiles[i].Lock();
        tiles[i][999] = i;
        tiles[i].UnLock();
    }
    EXPECT_EQ(NrOpenDescriptors(), before);
    // 50 tiles were unlocked and 3 may stay parked, so 47 views were given up. The next loop
    // checks that their values were not lost with them.
    EXPECT_EQ(MappedSequenceFile::GetNrParkedViews(), 3u);
    for (int i = 0; i < 50; ++i) { // views given up are mapped again
        tiles[i].Lock();
        EXPECT_EQ(tiles[i][999], i);
        tiles[i].UnLock();
    }
    for (auto& tile : tiles)
        tile.Close();
    // Closing a tile also gives up its parked view.
    EXPECT_EQ(MappedSequenceFile::GetNrParkedViews(), 0u);
    MappedSequenceFile::SetMaxParkedViews(oldMax);
}

// With writers given and the third argument false, changes go to a working file, and the
// persistent one keeps its content until Commit, even after Close.
TEST(MappedSequence, WritersRedirectAPersistentFileUntilCommit) {
    TempFolder folder;
    folder.Write("kept.keldata", std::string(8, '\0'));
    SafeFileWriterArray writers;
    sequence_obj<UInt16> seq(new mappable_sequence<UInt16>(folder.Str("kept.keldata")));
    seq.Open(2, false, false, &writers);
    seq.Lock();
    seq[0] = 0x4142;
    seq[1] = 0x4344;
    seq.Close();
    EXPECT_EQ(folder.Read("kept.keldata"), std::string(8, '\0'));
    writers.Commit();
    // The low byte is stored first: 0x4142 becomes "BA" and 0x4344 becomes "DC". The result is 4
    // bytes long, so Commit replaced the whole old file of 8 rather than writing over its start.
    EXPECT_EQ(folder.Read("kept.keldata"), "BADC");
}

// Writes a defined, an undefined and an empty string, checks the bytes of both files and reads
// them back through a read-only provider. The index file's name is that of the values with
// "seq.keldata" appended.
TEST(SequenceIndexFile, StringsKeepValuesAndIndexInTwoFiles) {
    TempFolder folder;
    {
        sequence_array<char> strings(new mappable_sequence<char>(folder.Str("names.keldata")));
        strings.Open(3, false, true, nullptr);
        strings.Lock();
        strings[0] = SharedStr("ab");
        strings[1] = SharedStr::Undefined();
        strings[2] = SharedStr("");
        strings.Close();
    }
    // Only "ab" takes room here. That the second string is undefined and the third empty can be
    // told from the index alone.
    EXPECT_EQ(folder.Read("names.keldata"), "ab");
    std::string index = folder.Read("names.keldataseq.keldata");
    // One record of two 32-bit numbers per element: 3 times 8 bytes.
    ASSERT_EQ(index.size(), 24u);
    IndexRange<UInt32> records[3];
    std::memcpy(records, index.data(), 24);
    // A record holds the first position and the one past the last, so "ab" is (0, 2).
    EXPECT_EQ(records[0], IndexRange<UInt32>(0, 2));
    EXPECT_EQ(records[1], IndexRange<UInt32>::undefined());
    EXPECT_TRUE(records[2].empty());

    sequence_array<char> read(new mappable_const_sequence<char>(folder.Str("names.keldata")));
    EXPECT_FALSE(read.CanWrite());
    read.Open(3, true, true, nullptr);
    EXPECT_EQ(read.actual_data_size(), 2u);
    read.Lock();
    EXPECT_EQ(std::string(read[0].AsSharedStr().view()), "ab");
    EXPECT_FALSE(read[1].IsDefined());
    EXPECT_TRUE(read[2].IsDefined());
    EXPECT_TRUE(read[2].empty());
    read.UnLock();
    read.Close();

    // An index entry beyond the values is refused when the files are opened.
    IndexRange<UInt32> bad(1, 5);
    // Overwrites record 0 only. Its range ends at 5 while the values file holds 2 characters, so
    // reading the element would run past the end.
    std::memcpy(index.data(), &bad, sizeof bad);
    folder.Write("names.keldataseq.keldata", index);
    std::string text = TextOf([&] { read.Open(3, true, true, nullptr); });
    EXPECT_NE(text.find("element 0 (1, 5) lies outside the 2 values of"), std::string::npos) << text;
    EXPECT_NE(text.find("names.keldata"), std::string::npos) << text;
    EXPECT_FALSE(read.IsOpen());
}

// A writable sequence fills in the records that its index lacks, while a read-only one needs the
// index file to exist.
TEST(SequenceIndexFile, AShortWritableIndexGivesEmptyElementsAndAMissingReadOnlyOneFailsFirst) {
    TempFolder folder;
    folder.Write("codes.keldata", "xyz");
    IndexRange<UInt32> first(0, 3);
    // 8 bytes are one record, while Open asks for three elements. The other two read as empty, and
    // as defined rather than undefined.
    folder.Write("codes.keldataseq.keldata", Bytes(&first, sizeof first));
    sequence_array<char> codes(new mappable_sequence<char>(folder.Str("codes.keldata")));
    codes.Open(3, true, true, nullptr);
    codes.Lock();
    EXPECT_EQ(std::string(codes[0].AsSharedStr().view()), "xyz");
    EXPECT_TRUE(codes[1].IsDefined());
    EXPECT_TRUE(codes[1].empty());
    EXPECT_TRUE(codes[2].empty());
    codes.UnLock();
    codes.Close();

    folder.Write("lonely.keldata", "abc");
    sequence_array<char> lonely(new mappable_const_sequence<char>(folder.Str("lonely.keldata")));
    std::string text = TextOf([&] { lonely.Open(1, true, true, nullptr); });
    // The values file exists, so the error has to name the index file as the missing one.
    EXPECT_NE(text.find("lonely.keldataseq.keldata"), std::string::npos) << text;
    EXPECT_FALSE(lonely.IsOpen());
}

// Reset replaces the provider, and the old pair of files is deleted only if it is open at that
// moment. Opening for new content, with a false second argument, leaves the pair open; opening
// existing content does not, as reading it ends with an unlock.
TEST(SequenceIndexFile, ReplacingAnOpenWritablePairDeletesBothFiles) {
    TempFolder folder;
    sequence_array<FPoint> shapes(new mappable_sequence<FPoint>(folder.Str("shapes.keldata")));
    shapes.Open(2, false, true, nullptr);
    EXPECT_TRUE(folder.Exists("shapes.keldataseq.keldata"));
    shapes.Lock();
    shapes[1] = FPolygon{FPoint(1, 2), FPoint(3, 4)};
    shapes.UnLock();
    shapes.Close();
    EXPECT_EQ(Bytes(folder.Read("shapes.keldata").data(), 16).size(), 16u);

    shapes.Reset(new mappable_sequence<FPoint>(folder.Str("shapes.keldata"))); // closed: both files stay
    EXPECT_TRUE(folder.Exists("shapes.keldata"));
    shapes.Open(2, true, true, nullptr); // reading the content locks and unlocks: the pair stays
    EXPECT_EQ(shapes.actual_data_size(), 2u);
    shapes.Reset(new mappable_sequence<FPoint>(folder.Str("shapes.keldata")));
    EXPECT_TRUE(folder.Exists("shapes.keldataseq.keldata"));
    shapes.Open(2, false, true, nullptr);
    shapes.Reset(heap_sequence_provider<FPoint>::CreateProvider()); // open: both files go
    EXPECT_FALSE(folder.Exists("shapes.keldata"));
    EXPECT_FALSE(folder.Exists("shapes.keldataseq.keldata"));
}

// When the file cannot grow, the handle loses its view but keeps its count and capacity, so the
// caller has to Lock again before touching an element.
TEST(MappedSequence, AFailedGrowthRaisesEmptiesTheHandleAndKeepsTheValues) {
    TempFolder folder;
    sequence_obj<UInt32> seq(new mappable_sequence<UInt32>(folder.Str("full.keldata")));
    seq.Open(1000, false, true, nullptr);
    seq.Lock();
    seq[999] = 99;
    {
        // 1000 values take 4000 bytes and fit, while 3000 would take 12000.
        FileSizeLimit limit(8192); // the space for 3000 values cannot be had
        std::string text = TextOf([&] { seq.insert(seq.end(), 2000, UInt32(5)); });
        EXPECT_NE(text.find("full.keldata"), std::string::npos) << text;
        EXPECT_EQ(seq.begin(), nullptr);
        EXPECT_EQ(seq.capacity(), 1000u);
        EXPECT_EQ(seq.size(), 1000u);
        // Growing a handle that the failure left without a view has to raise as well, without
        // changing the count.
        EXPECT_NE(ErrorOf([&] { seq.resize(5000); }), "");
        EXPECT_EQ(seq.size(), 1000u);
    }
    // Nothing of the failed growth stays behind: the file is back at its 1000 values.
    EXPECT_EQ(FileSize(folder / "full.keldata"), 4000u);
    {
        FileSizeLimit limit(8192);
        sequence_obj<UInt32> other(new mappable_sequence<UInt32>(folder.Str("sized.keldata")));
        EXPECT_NE(ErrorOf([&] { other.Open(3000, false, true, nullptr); }), ""); // raised where it is sized
        EXPECT_FALSE(other.IsOpen());
    }
    // Outside the limit's scope the file is mapped again, and the value written before the failure
    // is still there.
    seq.Lock();
    EXPECT_EQ(seq[999], 99u);
    seq.insert(seq.end(), 2000, UInt32(5)); // with room again
    EXPECT_EQ(seq.size(), 3000u);
    EXPECT_EQ(seq[2999], 5u);
    seq.UnLock();
}

TEST(MappedSequence, DropDeletesTheWorkingFileOfAnUncommittedWrite) {
    TempFolder folder;
    folder.Write("result.keldata", "previous");
    SafeFileWriterArray writers;
    sequence_obj<char> seq(new mappable_sequence<char>(folder.Str("result.keldata")));
    seq.Open(4, false, false, &writers);
    // The working file exists from Open on. Its name is that of the target, followed by the
    // process mark and .tmp.
    EXPECT_TRUE(folder.Exists("result.keldata" + std::string(ProcessFileMark().view()) + ".tmp"));
    // Without a Commit, Drop removes the working file only, and the earlier result stays readable.
    seq.Drop();
    EXPECT_FALSE(folder.Exists("result.keldata" + std::string(ProcessFileMark().view()) + ".tmp"));
    EXPECT_EQ(folder.Read("result.keldata"), "previous");
}
