// Preparing, streaming, checking and dumping the tiles of the data arrays.
#include "ArrayTestUnits.h"

#include "core/markup/OutStreamKel.h"
#include "core/streams/BinaryStream.h"
#include "core/streams/FileBuffers.h"
#include "core/streams/MemoryBuffers.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <cmath>
#include <limits>

using namespace kel;
using namespace kel::test;

namespace {

using DataArrayStorageTest = ArrayTest;

// Writes tile t of the array into a memory buffer and returns the bytes as they stand in the
// stream: a four-byte count first, then the values in the layout of their type.
template <typename T>
std::vector<char> Streamed(const DataArray<T>& array, tile_id t = 0) {
    VectorOutStreamBuff buffer;
    BinaryOutStream out(&buffer);
    array.WriteTileData(out, t);
    return buffer.Data();
}

// Reads the bytes back into tile t of an array whose tiles Make has already prepared. The tile
// keeps its own size, so a stored count that differs is refused. keepUnset decides what a stored
// count of -1 does: true leaves the tile as it is, false makes it an error.
template <typename T>
void StreamIn(DataArray<T>& array, const std::vector<char>& bytes, tile_id t = 0, bool keepUnset = true) {
    // The buffer reads from the caller's vector by pointer, so the vector must outlive the stream.
    MemoInpStreamBuff buffer(bytes.data(), bytes.data() + bytes.size());
    BinaryInpStream in(&buffer);
    array.ReadTileData(in, t, keepUnset);
}

TEST_F(DataArrayStorageTest, TilesStreamInTheirThreeLayouts) {
    ArrayTestUnit five = ArrayTestUnit::Domain(5);
    auto numbers = Make<UInt32>(five, {1u, 2u, 3u, 0xFFFFFFFFu, 5u});
    const std::vector<char> bytes = Streamed(*numbers);
    // The count takes 4 bytes and the five UInt32 values 4 bytes each, 24 in all. The value
    // 0xFFFFFFFF is among them to show that it travels like any other number.
    EXPECT_EQ(bytes.size(), 4u + 5 * 4);
    ArrayTestItem item2;
    auto copy = Make<UInt32>(five, item2);
    StreamIn(*copy, bytes);
    EXPECT_EQ(Elements(*copy), Elements(*numbers));

    ArrayTestUnit four = ArrayTestUnit::Domain(4);
    ArrayTestItem item3;
    auto other = Make<UInt32>(four, item3);
    EXPECT_NE(TextOf([&] {
                  StreamIn(*other, bytes);
              }).find("ReadSequence Error: stream size 5 conflicts with internal size 4"),
              std::string::npos);
    StreamIn(*other, std::vector<char>(4, char(0xFF))); // a stored count of -1 leaves the tile alone
    EXPECT_EQ(Elements(*other), std::vector<UInt32>(4, 0));
    // A reader that must give the values has none to leave alone: the same count is refused there.
    EXPECT_NE(TextOf([&] {
                  // Four bytes of 0xFF read as an unsigned count give 4294967295, which is the
                  // size that the message reports.
                  StreamIn(*other, std::vector<char>(4, char(0xFF)), 0, false);
              }).find("stream size 4294967295 conflicts with internal size 4"),
              std::string::npos);

    ArrayTestUnit many = ArrayTestUnit::Domain(40);
    ArrayTestItem item4, item5;
    auto bools = Make<Bool>(many, item4);
    // Sets 0, 3, up to 39, so that both the first block of 32 bits and the partly used second one
    // hold ones.
    for (SizeT i = 0; i < 40; i += 3)
        bools->SetIndexedValue(i, Bool(1));
    const std::vector<char> packed = Streamed(*bools);
    // Forty bits need two blocks of 32, so the stream holds 4 + 8 = 12 bytes rather than a byte
    // for each value.
    EXPECT_EQ(packed.size(), 4u + 2 * 4);
    auto boolsBack = Make<Bool>(many, item5);
    StreamIn(*boolsBack, packed);
    EXPECT_EQ(Elements(*boolsBack), Elements(*bools));
}

TEST_F(DataArrayStorageTest, PackedTilesStreamNoBitsBeyondTheirLastValue) {
    // Memory that held ones before: a fresh tile must not hand what it held on to the stream.
    {
        // Each sequence has 224 bits, seven blocks of 32, the same number of blocks as the tile of
        // 193 bits below. They are all filled with ones and freed at the end of the scope, so the
        // heap may hand one of them to the new tile.
        std::vector<sequence_obj<bit_value<1>>> used;
        for (int i = 0; i != 64; ++i) {
            used.emplace_back(heap_sequence_provider<bit_value<1>>::CreateProvider());
            used.back().resize(224);
            range_fill(used.back().begin(), used.back().end(), bit_value<1>(1));
        }
    }
    // 193 is 6 * 32 + 1: the seventh block has one bit in use and 31 that belong to no value.
    ArrayTestUnit domain = ArrayTestUnit::Domain(193);
    ArrayTestItem item;
    auto bools = Make<Bool>(domain, item);
    bools->SetIndexedValue(192, Bool(1));
    const std::vector<char> bytes = Streamed(*bools);
    // This has to stop the test on failure, because the memcpy below reads 28 bytes after the
    // count.
    ASSERT_EQ(bytes.size(), 4u + 7 * 4);
    std::vector<UInt32> blocks(7);
    std::memcpy(blocks.data(), bytes.data() + 4, 7 * 4);
    // Index 192 is the lowest bit of block 6, hence the 1. A leftover one in the unused bits would
    // make that block larger, and one in an earlier block would show as a value that nobody set.
    EXPECT_EQ(blocks, (std::vector<UInt32>{0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(DataArrayStorageTest, StringTilesStreamCompactlyAndMustMatchTheTile) {
    ArrayTestUnit three = ArrayTestUnit::Domain(3);
    auto strings = Make<SharedStr>(three, {SharedStr("first"), SharedStr::Undefined(), SharedStr("x")});
    strings->SetIndexedValue(0, SharedStr("1")); // leaves unused characters behind
    // Taken after the replacement, so that it includes the characters that "first" left behind.
    const std::uint64_t before = strings->GetNrTileBytes(0);
    const std::vector<char> bytes = Streamed(*strings);
    EXPECT_EQ(strings->GetNrTileBytes(0), before); // writing leaves the tile as it is
    // The count takes 4 bytes, the three index ranges 8 each, the number of characters 4, and the
    // characters themselves 2: "1" and "x". The undefined string has a range but no characters,
    // and the leftovers of "first" are not written.
    EXPECT_EQ(bytes.size(), 4u + 3 * 8 + 4 + 2);

    ArrayTestItem item2, item3;
    auto copy = Make<SharedStr>(three, item2);
    StreamIn(*copy, bytes);
    EXPECT_EQ(std::string(copy->GetIndexedValue(0).view()), "1");
    // An undefined string must come back undefined and not as an empty one.
    EXPECT_FALSE(copy->GetIndexedValue(1).IsDefined());
    EXPECT_EQ(std::string(copy->GetIndexedValue(2).view()), "x");

    ArrayTestUnit two = ArrayTestUnit::Domain(2);
    auto shorter = Make<SharedStr>(two, item3);
    // The stream holds three strings and this tile two. The refusal must come before the tile is
    // resized, which the element count after it checks.
    EXPECT_NE(TextOf([&] { StreamIn(*shorter, bytes); }).find("ReadSequence"), std::string::npos);
    EXPECT_EQ(shorter->GetNrTileElements(0), 2u);

    // A range that points past the stored characters is refused.
    std::vector<char> damaged = bytes;
    // Offset 24 skips the count, two whole ranges and the start of the third. The end becomes 9
    // while only two characters are stored.
    damaged[4 + 2 * 8 + 4] = 9; // the end of the third range
    ArrayTestItem item4;
    auto victim = Make<SharedStr>(three, item4);
    EXPECT_NE(ErrorOf([&] { StreamIn(*victim, damaged); }), "");
}

// One row of the check mode test: the values of a single tile, the range of their values unit, the
// mode already known and the mode that must come out.
struct CheckCase {
    std::vector<Int32> values;
    Range<Int32> range;
    // Tests listed here stay in the result even when the values do not call for them: 1, 2, 3 with
    // a known DCM_CheckRange still gives DCM_CheckRange.
    DataCheckMode known;
    DataCheckMode expected;
};

TEST_F(DataArrayStorageTest, CheckModeSaysWhichTestsTheValuesNeed) {
    // Int32 arrays take this number for undefined.
    constexpr Int32 u = -9999;
    const Range<Int32> whole(MIN_VALUE<Int32>(), MAX_VALUE<Int32>());
    // An undefined value asks for the defined test only and never counts as out of range: 1, 2, u
    // in 0 to 10 gives DCM_CheckDefined, and so does a range from -10000 that contains the number
    // -9999. The range 5 to 5 is empty, so every defined value lies outside it.
    const std::vector<CheckCase> cases = {
        {{1, 2, 3}, whole, DCM_None, DCM_None},
        {{1, u, 3}, whole, DCM_None, DCM_CheckDefined},
        {{1, 2, 3}, whole, DCM_CheckDefined, DCM_CheckDefined},
        {{1, 2, 3}, Range<Int32>(0, 10), DCM_None, DCM_None},
        {{1, 20, 3}, Range<Int32>(0, 10), DCM_None, DCM_CheckRange},
        {{1, 20, u}, Range<Int32>(0, 10), DCM_None, DCM_CheckBoth},
        {{1, 2, u}, Range<Int32>(0, 10), DCM_None, DCM_CheckDefined},
        {{1, 2, u}, Range<Int32>(-10000, 10), DCM_None, DCM_CheckDefined},
        {{1, 2, 3}, Range<Int32>(0, 10), DCM_CheckRange, DCM_CheckRange},
        {{1, 2, 3}, Range<Int32>(5, 5), DCM_None, DCM_CheckRange},
        {{1, u, 3}, Range<Int32>(5, 5), DCM_None, DCM_CheckBoth},
    };
    for (const CheckCase& c : cases) {
        ArrayTestUnit domain = ArrayTestUnit::Domain(SizeT(c.values.size()));
        ArrayTestUnit values = ArrayTestUnit::Values(c.range);
        ArrayTestItem item;
        auto array = Make<Int32>(domain, item, &values);
        for (SizeT i = 0; i != c.values.size(); ++i)
            array->SetIndexedValue(i, c.values[i]);
        // The domain has one tile, so tile 0 and c_AllTiles cover the same values. The rows with a
        // known mode go through the first way of asking, the others through the second.
        EXPECT_EQ(array->DetermineCheckMode(c.known != DCM_None ? 0 : c_AllTiles, c.known), c.expected)
            << c.range.first << " " << c.range.second << " known " << c.known;
    }

    // A NaN is a defined value outside every range; a point with one undefined coordinate is defined.
    ArrayTestUnit two = ArrayTestUnit::Domain(2);
    ArrayTestUnit floatRange = ArrayTestUnit::Values(Range<Float64>(0, 1));
    ArrayTestItem item2;
    auto doubles = Make<Float64>(two, item2, &floatRange);
    // The other element is still zero, which lies inside 0 to 1, so the NaN alone brings about the
    // range test.
    doubles->SetIndexedValue(0, std::numeric_limits<Float64>::quiet_NaN());
    EXPECT_EQ(doubles->DetermineCheckMode(0, DCM_None), DCM_CheckRange);
    ArrayTestItem item3;
    auto points = Make<SPoint>(two, item3);
    points->SetIndexedValue(0, SPoint(-9999, 1));
    EXPECT_EQ(points->DetermineCheckMode(0, DCM_None), DCM_None);

    // RefineCheckMode changes its argument in place, so the mode is set to both tests again before
    // each call. It can only be seen to drop a test when both are present at the start.
    DataCheckMode mode = DCM_CheckBoth;
    ArrayTestItem item4;
    auto unsignedArray = Make<UInt16>(two, item4);
    unsignedArray->RefineCheckMode(mode);
    EXPECT_EQ(mode, DCM_CheckRange);
    mode = DCM_CheckBoth;
    doubles->RefineCheckMode(mode);
    EXPECT_EQ(mode, DCM_CheckRange);
    // This range reaches below the undefined value, so a range test would let that value pass and
    // the defined test has to stay. With 0 to 1 the range test already stops it.
    ArrayTestUnit wideFloats = ArrayTestUnit::Values(Range<Float64>(-10000, 1));
    ArrayTestItem item5;
    auto includesUndefined = Make<Float64>(two, item5, &wideFloats);
    mode = DCM_CheckBoth;
    includesUndefined->RefineCheckMode(mode);
    EXPECT_EQ(mode, DCM_CheckBoth);
}

// The second argument of PrepareForWrite chooses between keeping the old values and starting from
// zeros. The array looks at its domain unit again on each call, so changing count in the test unit
// is enough to resize it.
TEST_F(DataArrayStorageTest, PreparingKeepsOrDropsTheValues) {
    ArrayTestUnit three = ArrayTestUnit::Domain(3);
    auto array = Make<Int32>(three, {Int32(1), Int32(2), Int32(3)});
    array->PrepareForWrite(m_Item.get(), true, nullptr);
    EXPECT_EQ(Elements(*array), (std::vector<Int32>{1, 2, 3}));
    three.count = 5; // the domain grew: the first values stay, the new ones are zero
    array->PrepareForWrite(m_Item.get(), true, nullptr);
    EXPECT_EQ(Elements(*array), (std::vector<Int32>{1, 2, 3, 0, 0}));
    array->PrepareForWrite(m_Item.get(), false, nullptr);
    EXPECT_EQ(Elements(*array), (std::vector<Int32>(5, 0)));
    // This count stands for an unknown number of elements. Preparing has to fail instead of trying
    // to allocate that many.
    three.count = 0xFFFFFFFF;
    EXPECT_NE(TextOf([&] {
                  array->PrepareForWrite(m_Item.get(), true, nullptr);
              }).find("Cannot derive cardinality for domain"),
              std::string::npos);

    ArrayTestUnit packed = ArrayTestUnit::Domain(40);
    ArrayTestItem item2;
    auto bools = Make<Bool>(packed, item2);
    bools->FillWithUInt32Values(0, 40, 1, 0);
    // Both 35 and 40 bits fit in two blocks, so the storage need not change size. If bits 35 to 39
    // were not cleared, the old ones would reappear on growing and the count would be 40.
    packed.count = 35;
    bools->PrepareForWrite(item2.get(), true, nullptr);
    packed.count = 40;
    bools->PrepareForWrite(item2.get(), true, nullptr);
    EXPECT_EQ(bools->CountValues(Bool(1)), 35u); // the values that came back on growing are zero
}

TEST_F(DataArrayStorageTest, AShapeTheWriterKnowsIsNotAskedAgain) {
    ArrayTestUnit four = ArrayTestUnit::Domain(4);
    auto array = Make<Float64>(four, {1.0, 2.0, 3.0, 4.0});
    const DomainShape known{4, 1};
    // Read after Make, so that questions asked while the array was built do not count.
    const int asked = m_Services.shapeQuestions;
    array->PrepareForWrite(m_Item.get(), true, nullptr, &known);
    EXPECT_EQ(m_Services.shapeQuestions, asked);
    EXPECT_EQ(Elements(*array), (std::vector<Float64>{1.0, 2.0, 3.0, 4.0}));
    array->PrepareForWrite(m_Item.get(), false, nullptr, &known);
    EXPECT_EQ(Elements(*array), (std::vector<Float64>(4, 0.0)));
    array->PrepareForWrite(m_Item.get(), true, nullptr); // nothing known: the domain is asked
    EXPECT_EQ(m_Services.shapeQuestions, asked + 1);

    // A change of the domain gives the new count itself: what the writer knew of the old shape is not used.
    ArrayTestUnit two = ArrayTestUnit::Domain(2);
    ArrayTestItem item;
    auto grown = Make<UInt8>(two, item);
    grown->SetIndexedValue(0, UInt8(10));
    grown->SetIndexedValue(1, UInt8(20));
    // The fields are the new count, the position in the old elements and the shift. Here element 1
    // is split once, which turns two elements into three.
    const DomainChangeInfo split{3, 1, 1};
    // Still tells of two elements. If it won over the change, the array would end up one element
    // short.
    const DomainShape old{2, 1};
    grown->PrepareForWrite(item.get(), true, &split, &old);
    EXPECT_EQ(Elements(*grown), (std::vector<UInt8>{10, 20, 20}));
}

TEST_F(DataArrayStorageTest, SplitsAndRemovalsMoveTheOldValues) {
    // Builds an untiled array from the given values, applies one domain change with keep, and
    // returns what the elements have become. A positive shift splits that many elements from
    // position on, a negative one removes them.
    auto split = [&](auto first, SizeT position, std::int32_t shift) {
        using T = typename decltype(first)::value_type;
        ArrayTestUnit domain = ArrayTestUnit::Domain(SizeT(first.size()));
        ArrayTestItem item;
        auto array = Make<T>(domain, item);
        for (SizeT i = 0; i != first.size(); ++i)
            array->SetIndexedValue(i, first[i]);
        // The sum is made in signed 64 bits, so that a negative shift lowers the count: 4 elements
        // with shift -2 leave 2.
        const DomainChangeInfo info{SizeT(std::int64_t(first.size()) + shift), position, shift};
        array->PrepareForWrite(item.get(), true, &info);
        return Elements(*array);
    };
    // Elements 0 and 1 are split. Each keeps its value and is followed by the mean of itself and
    // its old successor: (10 + 20) / 2 = 15 and (20 + 30) / 2 = 25.
    EXPECT_EQ(split(std::vector<UInt8>{10, 20, 30}, 0, 2), (std::vector<UInt8>{10, 15, 20, 25, 30}));
    // The last element has no successor to average with, so its new neighbour repeats it.
    EXPECT_EQ(split(std::vector<UInt8>{10, 20}, 1, 1), (std::vector<UInt8>{10, 20, 20}));
    // Booleans have no mean: each new element repeats the one it was split from. Strings do the
    // same.
    EXPECT_EQ(split(std::vector<Bool>{Bool(1), Bool(0)}, 0, 2),
              (std::vector<Bool>{Bool(1), Bool(1), Bool(0), Bool(0)}));
    EXPECT_EQ(split(std::vector<SharedStr>{SharedStr("a"), SharedStr("b")}, 1, 1),
              (std::vector<SharedStr>{SharedStr("a"), SharedStr("b"), SharedStr("b")}));
    // Removes the run of two from position 1, the values 2 and 3, and moves the 4 down.
    EXPECT_EQ(split(std::vector<Int32>{1, 2, 3, 4}, 1, -2), (std::vector<Int32>{1, 4}));
    EXPECT_EQ(split(std::vector<SharedStr>{SharedStr("a"), SharedStr("b"), SharedStr("c")}, 0, -1),
              (std::vector<SharedStr>{SharedStr("b"), SharedStr("c")}));

    // Means neither wrap nor take undefined values for numbers.
    EXPECT_EQ(split(std::vector<UInt32>{0xFFFFFFF0u, 0xFFFFFFFAu}, 0, 1),
              (std::vector<UInt32>{0xFFFFFFF0u, 0xFFFFFFF5u, 0xFFFFFFFAu}));
    // The sum of these two does not fit in an Int64, yet the mean must still be the lower value
    // plus half the difference of 10.
    EXPECT_EQ(split(std::vector<Int64>{0x7FFFFFFFFFFFFFF0, 0x7FFFFFFFFFFFFFFA}, 0, 1),
              (std::vector<Int64>{0x7FFFFFFFFFFFFFF0, 0x7FFFFFFFFFFFFFF5, 0x7FFFFFFFFFFFFFFA}));
    // The mean of -3 and 0 is -1.5 and is rounded towards zero.
    EXPECT_EQ(split(std::vector<Int32>{-3, 0}, 0, 1), (std::vector<Int32>{-3, -1, 0}));
    // A mean with an undefined neighbour is itself undefined. Treating -9999 as a number would
    // give about -4997 between it and 4.
    EXPECT_EQ(split(std::vector<Int16>{4, -9999, 8}, 0, 2), (std::vector<Int16>{4, -9999, -9999, -9999, 8}));

    // A run outside the old elements, and a change of a tiled domain, are refused.
    ArrayTestUnit domain = ArrayTestUnit::Domain(3);
    auto array = Make<UInt8>(domain, {UInt8(1), UInt8(2), UInt8(3)});
    // The run covers old elements 2 and 3, but the last one is 2.
    const DomainChangeInfo outside{5, 2, 2};
    EXPECT_NE(TextOf([&] { array->PrepareForWrite(m_Item.get(), true, &outside); }).find("outside the old elements"),
              std::string::npos);
    const DomainChangeInfo removal{1, 2, -2};
    EXPECT_NE(ErrorOf([&] { array->PrepareForWrite(m_Item.get(), true, &removal); }), "");
    // Both refusals must come before any value is moved or the tile is resized.
    EXPECT_EQ(Elements(*array), (std::vector<UInt8>{1, 2, 3}));
    ArrayTestUnit tiled = ArrayTestUnit::Tiled({{0, 2}, {2, 4}});
    ArrayTestItem item2;
    auto tiledArray = Make<UInt8>(tiled, item2);
    const DomainChangeInfo grow{5, 0, 1};
    EXPECT_NE(TextOf([&] { tiledArray->PrepareForWrite(item2.get(), true, &grow); }).find("tiled"), std::string::npos);
}

TEST_F(DataArrayStorageTest, ValuesThatMoveToTheCacheKeepTheirValues) {
    // Declared before the arrays, so it is destroyed after them and their files are no longer in
    // use by then.
    TempFolder folder;
    ArrayTestUnit domain = ArrayTestUnit::Domain(3);
    auto array = Make<Float32>(domain, {1.5f, 2.5f, 3.5f});
    // Set only after Make has put the values on the heap. The next PrepareForWrite therefore has
    // to move them to the cache file and apply the split in the same step.
    m_Item.storeData = true;
    m_Item.cacheFile = folder / "cache/x.keldata";
    domain.count = 4;
    const DomainChangeInfo split{4, 1, 1};
    array->PrepareForWrite(m_Item.get(), true, &split);
    EXPECT_TRUE(m_Item.inCache);
    EXPECT_EQ(std::string(array->GetTileFileName(0).view()), folder / "cache/x.keldata");
    // Element 1 is split, and the new value is the mean of 2.5 and 3.5.
    EXPECT_EQ(Elements(*array), (std::vector<Float32>{1.5f, 2.5f, 3.0f, 3.5f}));

    // Cached tiles of strings and a tiled domain: one file per tile, and one for each tile's index ranges.
    ArrayTestUnit tiled = ArrayTestUnit::Tiled({{0, 2}, {2, 5}});
    ArrayTestItem item2;
    item2.storeData = true;
    item2.cacheFile = folder / "cache/s.keldata";
    auto strings = Make<SharedStr>(tiled, item2);
    // Index 3 lies in the second tile, which runs from 2 to 5, so its text ends up in the files
    // named t1.
    strings->SetIndexedValue(3, SharedStr("three"));
    EXPECT_EQ(std::string(strings->GetIndexedValue(3).view()), "three");
    EXPECT_TRUE(folder.Exists("cache/s/t1.keldata"));
    EXPECT_TRUE(folder.Exists("cache/s/t1.keldataseq.keldata"));
    EXPECT_EQ(std::string(strings->GetTileFileName(1).view()), folder / "cache/s/t1.keldata");

    // A cached tile that is written again keeps its file and, with keep, its values.
    strings->PrepareForWrite(item2.get(), true, nullptr);
    EXPECT_EQ(std::string(strings->GetIndexedValue(3).view()), "three");
    // Dropping the tiles also deletes their files, whereas CloseTiles in the next test leaves them
    // on disk.
    strings->DropTiles();
    EXPECT_FALSE(folder.Exists("cache/s/t1.keldata"));
}

// The first array writes two tile files and closes them. A second array over the same domain then
// binds to those files by name and must find the same values.
TEST_F(DataArrayStorageTest, ClosedCacheFilesOpenAgainReadOnly) {
    TempFolder folder;
    ArrayTestUnit domain = ArrayTestUnit::Tiled({{0, 3}, {3, 5}});
    m_Item.storeData = true;
    m_Item.cacheFile = folder / "c/v.keldata";
    {
        auto array = Make<Int64>(domain, m_Item);
        for (SizeT i = 0; i != 5; ++i)
            array->SetIndexedValue(i, Int64(i) * 1000000000000);
        array->CloseTiles();
    }
    ArrayTestItem reader;
    auto again = Make<Int64>(domain, reader); // prepared on the heap, then bound to the files read-only
    // The order matters: the file name comes first, DoCreateMappedFile derives the name of each
    // tile's file from it, and OpenTiles then opens those files.
    again->SetFileName(SharedStr(std::string_view(m_Item.cacheFile)));
    again->DoCreateMappedFile(false);
    again->OpenTiles(nullptr, true, true);
    // Index 4 is in the second tile, and its value needs more than 32 bits, so a narrowed read
    // would show.
    EXPECT_EQ(again->GetIndexedValue(4), 4000000000000);
    // The second tile holds two values of 8 bytes.
    EXPECT_EQ(again->GetNrTileBytes(1), 16u);
    EXPECT_EQ(again->GetNrUndefinedValues(), 0u);
}

// Returns the display form of the dump. The stream has its own scope, so that it is finished
// before the buffer is read.
std::string Dumped(const AbstrDataObject& array, const AbstrDataItem* item) {
    VectorOutStreamBuff buffer;
    {
        OutStream_KEL out(&buffer);
        array.XML_DumpObjData(&out, item);
    }
    return std::string(buffer.view());
}

/// The dump of the array written into a file, as a saved configuration writes it.
std::string DumpedToFile(const AbstrDataObject& array, const AbstrDataItem* item) {
    const TempFolder folder;
    const std::string name = folder / "daDump.kel";
    {
        // At the end of the scope the stream goes first and the buffer after it, so the file is
        // complete before it is opened for reading.
        FileOutStreamBuff buffer(SharedStr(name.c_str()), nullptr, true);
        OutStream_KEL out(&buffer);
        array.XML_DumpObjData(&out, item);
    }
    // Declared after the folder, so the file is closed again before the folder object is
    // destroyed.
    std::ifstream file(name);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(DataArrayStorageTest, DumpsWriteDisplayTextsAndIntoFilesValuesThatReadBackExactly) {
    ArrayTestUnit three = ArrayTestUnit::Domain(3);
    ArrayTestItem a, b, c, d, e;
    auto doubles = Make<Float64>(three, a);
    doubles->SetIndexedValue(0, 0.1);
    doubles->SetIndexedValue(1, 1.0 / 3.0);
    doubles->SetNull(2);
    EXPECT_EQ(Dumped(*doubles, a.get()), "0.1,0.333333333,null");
    // A file gets as many digits as are needed to read the same double back, here sixteen. The
    // display text stops at nine.
    EXPECT_EQ(DumpedToFile(*doubles, a.get()), "0.1,0.3333333333333333,null");

    auto colours = Make<UInt32>(three, b);
    // As a number this is 3 * 65536 + 2 * 256 + 1 = 197121. As a colour the lowest byte is red,
    // which gives rgb(1,2,3).
    colours->SetIndexedValue(0, 0x00030201);
    colours->SetNull(1);
    EXPECT_EQ(Dumped(*colours, b.get()), "197121,null,0");
    // Only the item's dialog type changes, not the array: the dump asks the item how its numbers
    // are to be shown.
    b.dialogType = TokenID("palette");
    EXPECT_EQ(Dumped(*colours, b.get()), "rgb(1,2,3),null,rgb(0,0,0)");

    auto strings = Make<SharedStr>(three, c);
    strings->SetIndexedValue(0, SharedStr("it's"));
    strings->SetNull(1);
    // A quote inside a string is doubled. The null stands without quotes, which keeps it apart
    // from the empty string of the element that was never set.
    EXPECT_EQ(Dumped(*strings, c.get()), "'it''s',null,''");

    auto polygons = Make<DPolygon>(three, d);
    polygons->SetIndexedValue(0, DPolygon{DPoint(1, 2.5), DPoint(3, 0.1)});
    polygons->SetNull(1);
    // Each polygon starts with its number of points, so the one that was never set is written as
    // {0:} and differs from null.
    EXPECT_EQ(Dumped(*polygons, d.get()), "{2: {1, 2.5} {3, 0.1}},null,{0:}");

    auto bools = Make<Bool>(three, e);
    bools->SetIndexedValue(1, Bool(1));
    EXPECT_EQ(Dumped(*bools, e.get()), "False,True,False");

    ArrayTestUnit tiled = ArrayTestUnit::Tiled({{0, 1}, {1, 2}});
    ArrayTestItem f;
    auto twoTiles = Make<UInt8>(tiled, f);
    EXPECT_NE(TextOf([&] { Dumped(*twoTiles, f.get()); }).find("Operation does not support tiled data"),
              std::string::npos);
}

TEST_F(DataArrayStorageTest, CountingBooleansCoversEveryTile) {
    ArrayTestUnit tiled = ArrayTestUnit::Tiled({{0, 40}, {40, 100}});
    auto bools = Make<Bool>(tiled, m_Item);
    // The arguments are the first index within the tile, the number of values, the value and the
    // tile. Indexes 3 to 32 begin and end inside a block of 32 bits, which leaves 10 of the 40
    // values in tile 0 at zero.
    bools->FillWithUInt8Values(3, 30, 1, 0);
    bools->FillWithUInt8Values(0, 60, 1, 1);
    EXPECT_EQ(bools->CountValues(Bool(1)), 90u);
    EXPECT_EQ(bools->CountValues(Bool(0)), 10u);
}

} // namespace
