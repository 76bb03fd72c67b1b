#include "formats/dbf/DbfImpl.h"

#include "FormatTestSupport.h"
#include "core/streams/SafeFileWriter.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

/// A table of one numeric column "v" of the given width and decimals with the fields as written.
std::string OneColumnTable(const std::vector<std::string>& fields, int width, int decimals, char type = 'N') {
    std::string t(32 + 32 + 1, '\0');
    t[0] = 3;
    std::uint32_t n = std::uint32_t(fields.size());
    std::memcpy(&t[4], &n, 4);
    std::uint16_t header = 65, record = std::uint16_t(1 + width);
    std::memcpy(&t[8], &header, 2);
    std::memcpy(&t[10], &record, 2);
    t[32] = 'v';
    t[43] = type;
    t[48] = char(width);
    t[49] = char(decimals);
    t[64] = '\r';
    for (const std::string& f : fields)
        t += " " + f;
    return t;
}

TEST(DbfImplRead, BlankStarredAndNullFieldsAreUndefinedAndScanfInputIsAccepted) {
    TempFolder folder;
    std::string zeroAfter("  12\0\0", 6);
    folder.Write("t.dbf",
                 OneColumnTable({"    +7", "      ", "******", "  NULL", zeroAfter, "   300", " -4.75"}, 6, 0));
    DbfImpl table;
    ASSERT_TRUE(table.Open(folder.Str("t.dbf"), nullptr));
    ASSERT_EQ(table.RecordCount(), 7u);
    std::vector<Int32> ints(7);
    ASSERT_TRUE(table.ReadData(ints.data(), 7, "V"));
    const Int32 u = UNDEFINED_VALUE<Int32>();
    EXPECT_EQ(ints, (std::vector<Int32>{7, u, u, u, 12, 300, -4}));
    // A number that the type cannot hold is undefined, not its low bits.
    std::vector<UInt8> bytes(7);
    ASSERT_TRUE(table.ReadData(bytes.data(), 7, "v"));
    EXPECT_EQ(bytes[5], UNDEFINED_VALUE<UInt8>());
    // 64-bit columns are read as decimals too.
    std::vector<Int64> wide(7);
    ASSERT_TRUE(table.ReadData(wide.data(), 7, "v"));
    EXPECT_EQ(wide[0], 7);
    EXPECT_FALSE(table.ReadData(ints.data(), 7, "w"));
}

TEST(DbfImplRead, InconsistentOrTruncatedTablesNameTheFile) {
    TempFolder folder;
    std::string good = OneColumnTable({"  1", "  2", "  3"}, 3, 0);
    std::string wrongRecord = good;
    wrongRecord[10] = 9; // record size differs from the field widths
    const std::string cases[] = {good.substr(0, good.size() - 2), wrongRecord, good.substr(0, 20)};
    for (const std::string& content : cases) {
        folder.Write("bad.dbf", content);
        DbfImpl table;
        EXPECT_NE(TextOf([&] { table.Open(folder.Str("bad.dbf"), nullptr); }).find("bad.dbf"), std::string::npos);
    }
}

// The header size must be that of 32 bytes, whole column descriptions and a terminator: one byte short or long
// would shift every record.
TEST(DbfImplRead, HeadersThatDoNotHoldWholeDescriptionsAreRefused) {
    TempFolder folder;
    const std::string good = OneColumnTable({"  1", "  2"}, 3, 0);
    auto withHeaderSize = [&](std::uint16_t size, std::uint16_t recordSize = 4) {
        std::string t = good;
        std::memcpy(&t[8], &size, 2);
        std::memcpy(&t[10], &recordSize, 2);
        return t;
    };
    struct Case {
        std::string table;
        const char* check;
        const char* figures;
    };
    const Case cases[] = {
        {withHeaderSize(64), "((m_HeaderSize - 1) % DBF_HEADER_BLOCK_SIZE) == 0", "64 bytes with records of 4"},
        {withHeaderSize(66), "((m_HeaderSize - 1) % DBF_HEADER_BLOCK_SIZE) == 0", "66 bytes"},
        {withHeaderSize(32), "m_HeaderSize > DBF_HEADER_BLOCK_SIZE", "32 bytes"},
        {withHeaderSize(33), "m_ColumnDescriptions.size() > 0", "33 bytes"},
        {withHeaderSize(65, 0), "m_RecordSize > 0", "records of 0 bytes"},
        {withHeaderSize(65, 5), "m_RecordSize == RecordLength()", "records of 5 bytes"},
    };
    for (const Case& c : cases) {
        folder.Write("bad.dbf", c.table);
        DbfImpl table;
        const std::string error = TextOf([&] { table.Open(folder.Str("bad.dbf"), nullptr); });
        // The failed check, then the table and its figures.
        EXPECT_NE(error.find(std::string("Check Failed Error: ") + c.check + "\n" + (folder / "bad.dbf") +
                             ": the header of "),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(c.figures), std::string::npos) << error;
    }
}

// A table of columns and no records reads as empty columns.
TEST(DbfImplRead, ATableWithoutRecordsHasEmptyColumns) {
    TempFolder folder;
    folder.Write("empty.dbf", OneColumnTable({}, 10, 0) + "\x1A");
    DbfImpl table;
    ASSERT_TRUE(table.Open(folder.Str("empty.dbf"), nullptr));
    EXPECT_EQ(table.RecordCount(), 0u);
    std::vector<SharedStr> texts;
    EXPECT_TRUE(table.ReadData(static_cast<Float64*>(nullptr), 0, "v"));
    EXPECT_TRUE(table.ReadStrings(texts, 0, "v"));
    EXPECT_TRUE(texts.empty());
    const std::string error = TextOf([&] { table.ReadStrings(texts, 1, "v"); });
    EXPECT_NE(error.find("the table has fewer records than asked for"), std::string::npos) << error;
}

TEST(DbfImplWrite, ColumnsAreAppendedAndReplacedAndReadBack) {
    TempFolder folder;
    SharedStr name = folder.Str("out.dbf");
    const std::vector<Int32> codes = {1, -20, UNDEFINED_VALUE<Int32>(), 1000000};
    const std::vector<Float64> shares = {0.125, -1234.5, 1e-3, 99999.875};
    const std::vector<SharedStr> towns = {SharedStr("a town"), SharedStr(""), SharedStr::Undefined(), SharedStr("x")};
    DbfImpl::WriteData(name, nullptr, codes.data(), 4, "code");
    DbfImpl::WriteData(name, nullptr, shares.data(), 4, "share_of_the_total");
    DbfImpl::WriteStrings(name, nullptr, towns, "TOWN");
    // Replacing a column with wider values keeps the others.
    const std::vector<Int32> wider = {123456789, 2, 3, 4};
    DbfImpl::WriteData(name, nullptr, wider.data(), 4, "CODE");

    DbfImpl table;
    ASSERT_TRUE(table.Open(name, nullptr));
    ASSERT_EQ(table.Columns().size(), 3u);
    EXPECT_EQ(table.Columns()[1].m_Name, "share_of_t");
    std::vector<Int32> c(4);
    std::vector<Float64> s(4);
    std::vector<SharedStr> t;
    ASSERT_TRUE(table.ReadData(c.data(), 4, "code"));
    ASSERT_TRUE(table.ReadData(s.data(), 4, "SHARE_OF_T"));
    ASSERT_TRUE(table.ReadStrings(t, 4, "town"));
    EXPECT_EQ(c, wider);
    EXPECT_EQ(s, shares);
    EXPECT_EQ(std::string(t[0].view()), "a town");
    EXPECT_TRUE(t[1].IsDefined());
    EXPECT_FALSE(t[2].IsDefined()); // stored as "null"
    EXPECT_EQ(table.Columns()[2].m_Width, 6);
}

// A float column of another writer keeps its values and is written back as a numeric column.
TEST(DbfImplWrite, AFloatColumnIsWrittenBackAsNumeric) {
    TempFolder folder;
    folder.Write("f.dbf", OneColumnTable({"  1.50", " -2.25"}, 6, 2, 'F'));
    SharedStr name = folder.Str("f.dbf");
    const std::vector<Int32> codes = {7, 8};
    DbfImpl::WriteData(name, nullptr, codes.data(), 2, "code");
    const std::string written = folder.Read("f.dbf");
    ASSERT_GT(written.size(), 43u);
    EXPECT_EQ(written[43], 'N');
    DbfImpl table;
    ASSERT_TRUE(table.Open(name, nullptr));
    std::vector<Float64> v(2);
    ASSERT_TRUE(table.ReadData(v.data(), 2, "v"));
    EXPECT_EQ(v, (std::vector<Float64>{1.5, -2.25}));
}

// Record by record: a table is read a record at a time, its records appended to a new table of the same columns,
// whose header gets its record count afterwards.
TEST(DbfImplRecords, RecordsAreReadAppendedAndCounted) {
    TempFolder folder;
    const SharedStr name = folder.Str("in.dbf"), copy = folder.Str("copy.dbf");
    const std::vector<Int32> codes = {7, -8, 9};
    const std::vector<SharedStr> towns = {SharedStr("north"), SharedStr("mid"), SharedStr("south")};
    DbfImpl::WriteData(name, nullptr, codes.data(), 3, "code");
    DbfImpl::WriteStrings(name, nullptr, towns, "town");

    DbfImpl closed;
    EXPECT_EQ(closed.RecordCount(), 0xFFFFFFFFu);
    DbfImpl source;
    ASSERT_TRUE(source.Open(name, nullptr, FCM_ReadOnly));
    ASSERT_EQ(source.ColumnCount(), 2u);
    EXPECT_STREQ(source.ColumnIndexToName(1), "town");
    EXPECT_EQ(source.ColumnWidth(1), 5);
    EXPECT_EQ(source.ColumnType(0u), ValueClassID::VT_Int32);
    EXPECT_EQ(source.ColumnNameToIndex("TOWN_OF_THE"), -1);
    EXPECT_EQ(source.RecordLength(), 1u + 11u + 5u);
    EXPECT_TRUE(source.IsAt(0));

    DbfImpl target;
    ASSERT_TRUE(target.CreateFromSource(copy, nullptr, source));
    EXPECT_EQ(target.RecordCount(), 0u);
    std::vector<char> record(source.RecordLength());
    for (std::uint32_t r = 0; r != 3; ++r) {
        ASSERT_TRUE(source.ReadRecord(record.data())) << r;
        ASSERT_TRUE(target.AppendRecord(record.data())) << r;
    }
    EXPECT_TRUE(source.IsAt(3));
    EXPECT_FALSE(source.ReadRecord(record.data()));
    ASSERT_TRUE(source.GoTo(1));
    ASSERT_TRUE(source.ReadRecord(record.data()));
    EXPECT_EQ(std::string(record.begin() + 12, record.end()), "mid  ");
    EXPECT_TRUE(source.GoEnd() && source.IsAt(3));
    EXPECT_EQ(target.RecordCount(), 3u);
    target.Close();
    EXPECT_EQ(target.RecordCount(), 0xFFFFFFFFu);

    // Appending leaves the stored count as it was until the header is written again.
    DbfImpl read;
    ASSERT_TRUE(read.Open(copy, nullptr));
    EXPECT_EQ(read.RecordCount(), 0u);
    read.Close();
    ASSERT_TRUE(read.SetRecordCount(3, copy, nullptr));
    ASSERT_TRUE(read.Open(copy, nullptr));
    std::vector<Int32> c(3);
    std::vector<SharedStr> t;
    ASSERT_TRUE(read.ReadData(c.data(), 3, "CODE"));
    ASSERT_TRUE(read.ReadStrings(t, 3, "town"));
    EXPECT_EQ(c, codes);
    EXPECT_EQ(std::string(t[2].view()), "south");
    read.Close();
    const std::string header = folder.Read("copy.dbf").substr(0, 4);
    EXPECT_EQ(header, std::string("\x03\x6d\x09\x09", 4));

    // A table without columns gets the header alone, with records of no bytes.
    ASSERT_TRUE(target.CreateFromSource(folder.Str("none.dbf"), nullptr, closed));
    target.Close();
    const std::string none = folder.Read("none.dbf");
    ASSERT_EQ(none.size(), 33u);
    EXPECT_EQ(none.substr(8, 4), std::string("\x21\x00\x00\x00", 4));
    EXPECT_EQ(none[32], '\r');
}

TEST(DbfImplRecords, AHeaderThatCannotBeWrittenIsAFailure) {
    TempFolder folder;
    const SharedStr name = folder.Str("in.dbf");
    const std::vector<Int32> codes = {7, -8, 9};
    DbfImpl::WriteData(name, nullptr, codes.data(), 3, "code");
    DbfImpl::WriteData(name, nullptr, codes.data(), 3, "other");
    DbfImpl source;
    ASSERT_TRUE(source.Open(name, nullptr, FCM_ReadOnly));
    source.Close();

    // A header of 97 bytes where the disk takes no more than 40: neither a new table nor a new record count is
    // there, and the caller must hear so.
    kel::test::FileSizeLimit limit(40);
    DbfImpl changed;
    EXPECT_FALSE(changed.SetRecordCount(5, name, nullptr));
    DbfImpl copy;
    ASSERT_TRUE(source.Open(name, nullptr, FCM_ReadOnly));
    EXPECT_FALSE(copy.CreateFromSource(folder.Str("copy.dbf"), nullptr, source));
}

TEST(DbfImplWrite, AFailedColumnLeavesTheColumnsWrittenBeforeInTheSession) {
    TempFolder folder;
    folder.Write("t.dbf", OneColumnTable({"  1", "  2"}, 3, 0));
    SharedStr name = folder.Str("t.dbf");
    SafeFileWriterArray writers;
    const std::vector<Int32> first = {5, 6};
    DbfImpl::WriteData(name, &writers, first.data(), 2, "n");
    // A field holds at most 255 characters: a longer text is refused by its column, record and text.
    const std::vector<SharedStr> tooLong = {SharedStr("y"), SharedStr(std::string(256, 'x'))};
    EXPECT_NE(TextOf([&] { DbfImpl::WriteStrings(name, &writers, tooLong, "s"); })
                  .find("Writing column s of record 1 failed because '" + std::string(256, 'x') +
                        "' exceeds the field length 255"),
              std::string::npos);
    // The session's working file still has both the old and the new column; the file itself is untouched.
    DbfImpl table;
    ASSERT_TRUE(table.Open(name, &writers));
    EXPECT_EQ(table.Columns().size(), 2u);
    EXPECT_EQ(ReadAll(folder / "t.dbf"), OneColumnTable({"  1", "  2"}, 3, 0));
    writers.Commit();
    ASSERT_TRUE(table.Open(name, nullptr));
    std::vector<Int32> n(2);
    ASSERT_TRUE(table.ReadData(n.data(), 2, "N"));
    EXPECT_EQ(n, first);
}

// A column written again takes the form that its new values need: decimals for reals over integers, decimals for
// 64-bit values; a text column keeps its width, and longer texts are refused; a new text column is as wide as its
// longest text up to 255, at least 1 wide, and 4 when it holds "null".
TEST(DbfImplWrite, AColumnWrittenAgainTakesTheFormOfItsNewValues) {
    TempFolder folder;
    SharedStr name = folder.Str("t.dbf");
    const std::vector<Int32> whole = {1, 2};
    DbfImpl::WriteData(name, nullptr, whole.data(), 2, "v");
    const std::vector<Float64> reals = {0.125, -2.75};
    DbfImpl::WriteData(name, nullptr, reals.data(), 2, "v");
    DbfImpl::WriteStrings(name, nullptr, {SharedStr("a"), SharedStr("b")}, "s");
    EXPECT_NE(TextOf([&] {
                  DbfImpl::WriteStrings(name, nullptr, {SharedStr("a longer text"), SharedStr("b")}, "s");
              }).find("Writing column s of record 0 failed because 'a longer text' exceeds the field length 1"),
              std::string::npos);
    DbfImpl::WriteStrings(name, nullptr, {SharedStr("c"), SharedStr("d")}, "s");
    DbfImpl::WriteStrings(name, nullptr, {SharedStr(""), SharedStr("")}, "empty");
    // An undefined text is written as "null", which does not widen the column: among shorter texts it is refused,
    // and the column is not written.
    EXPECT_NE(TextOf([&] {
                  DbfImpl::WriteStrings(name, nullptr, {SharedStr::Undefined(), SharedStr("")}, "none");
              }).find("Writing column none of record 0 failed because 'null' exceeds the field length 1"),
              std::string::npos);
    DbfImpl::WriteStrings(name, nullptr, {SharedStr::Undefined(), SharedStr("four")}, "some");
    const std::string longest(255, 'w');
    DbfImpl::WriteStrings(name, nullptr, {SharedStr(longest), SharedStr("")}, "longest");
    const std::vector<Int64> wide = {-(Int64(1) << 62), UNDEFINED_VALUE<Int64>()};
    const std::vector<UInt64> unsignedWide = {UInt64(1) << 63, UNDEFINED_VALUE<UInt64>()};
    DbfImpl::WriteData(name, nullptr, wide.data(), 2, "i64");
    DbfImpl::WriteData(name, nullptr, unsignedWide.data(), 2, "u64");

    DbfImpl table;
    ASSERT_TRUE(table.Open(name, nullptr));
    ASSERT_EQ(table.Columns().size(), 7u);
    EXPECT_EQ(table.Columns()[3].m_Name, "some");
    std::vector<Float64> v(2);
    ASSERT_TRUE(table.ReadData(v.data(), 2, "v"));
    EXPECT_EQ(v, reals);
    std::vector<SharedStr> s;
    ASSERT_TRUE(table.ReadStrings(s, 2, "s"));
    EXPECT_EQ(std::string(s[0].view()), "c");
    EXPECT_EQ(table.Columns()[1].m_Width, 1);
    EXPECT_EQ(table.Columns()[2].m_Width, 1);
    EXPECT_EQ(table.Columns()[3].m_Width, 4);
    ASSERT_TRUE(table.ReadStrings(s, 2, "some"));
    EXPECT_FALSE(s[0].IsDefined());
    EXPECT_EQ(std::string(s[1].view()), "four");
    EXPECT_EQ(table.Columns()[4].m_Width, 255);
    ASSERT_TRUE(table.ReadStrings(s, 2, "longest"));
    EXPECT_EQ(std::string(s[0].view()), longest);
    std::vector<Int64> i64(2);
    std::vector<UInt64> u64(2);
    ASSERT_TRUE(table.ReadData(i64.data(), 2, "i64"));
    ASSERT_TRUE(table.ReadData(u64.data(), 2, "u64"));
    EXPECT_EQ(i64, wide);
    EXPECT_EQ(u64, unsignedWide);
}

// A column of reals is 11 (Float32) or 21 (Float64) wide with as many decimals as the greatest magnitude leaves;
// a value whose digits and sign exceed that width without decimals is refused (width -1 below). (1e11 as a
// Float32 is 99999997952, which fits.)
TEST(DbfImplWrite, RealColumnsTakeTheWidthAndDecimalsOfTheirGreatestMagnitude) {
    struct Case {
        std::vector<double> values;
        bool single;
        int width, decimals;
    };
    const Case cases[] = {
        {{5.0, -1.25}, true, 11, 8},  {{12345.5, -1.0}, true, 11, 4}, {{1e9, -1.0}, true, 11, 0},
        {{-1e9, 1.0}, true, 11, 0},   {{-1e10, 2.0}, true, -1, 0},    {{2e11, 2.0}, true, -1, 0},
        {{1e10, 2.0}, true, 11, 0},   {{1e11, 2.0}, true, 11, 0},     {{1.5, -2.25}, false, 21, 18},
        {{1e18, 1.0}, false, 21, 0},  {{-1e19, 1.0}, false, 21, 0},   {{1e20, 1.0}, false, 21, 0},
        {{-1e20, 1.0}, false, -1, 0},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values[0]);
        SharedStr name = folder.Str(c.single ? "f32.dbf" : "f64.dbf");
        std::vector<double> back(c.values.size());
        DbfImpl table;
        if (c.width < 0) {
            const std::vector<Float32> single(c.values.begin(), c.values.end());
            const std::string error = TextOf([&] {
                if (c.single)
                    DbfImpl::WriteData(name, nullptr, single.data(), 2, "v");
                else
                    DbfImpl::WriteData(name, nullptr, c.values.data(), 2, "v");
            });
            EXPECT_NE(error.find("Writing column v of record 0 failed because"), std::string::npos) << error;
            EXPECT_NE(error.find(c.single ? "exceeds the field length 11" : "exceeds the field length 21"),
                      std::string::npos)
                << error;
            continue;
        }
        if (c.single) {
            const std::vector<Float32> values(c.values.begin(), c.values.end());
            DbfImpl::WriteData(name, nullptr, values.data(), 2, "v");
            ASSERT_TRUE(table.Open(name, nullptr));
            std::vector<Float32> read(2);
            ASSERT_TRUE(table.ReadData(read.data(), 2, "v"));
            back.assign(read.begin(), read.end());
            EXPECT_EQ(back, std::vector<double>(values.begin(), values.end()));
        } else {
            DbfImpl::WriteData(name, nullptr, c.values.data(), 2, "v");
            ASSERT_TRUE(table.Open(name, nullptr));
            ASSERT_TRUE(table.ReadData(back.data(), 2, "v"));
            EXPECT_EQ(back, c.values);
        }
        EXPECT_EQ(table.Columns()[0].m_Width, c.width);
        EXPECT_EQ(table.Columns()[0].m_Decimals, c.decimals);
    }
}

} // namespace
