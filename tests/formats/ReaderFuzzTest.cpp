// Every reader, given seeded mutations and truncations of a small valid file, gives data or an error that names
// the file.
#include "formats/asc/AsciiImp.h"
#include "formats/bmp/BmpImp.h"
#include "formats/dbf/DbfImpl.h"
#include "formats/shp/ShpImp.h"
#include "formats/tif/TifImp.h"
#include "formats/xdb/XdbImp.h"

#include "FormatTestSupport.h"
#include "FuzzSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

template <typename Cells>
void CheckSize(Int32 rows, Int32 cols) {
    // Counts cells, not bytes, and multiplies in 64 bits: 65536 by 65536 does not fit 32 bits, but
    // here gives 2^32 and fails against the limit of 2^26.
    ASSERT_LE(std::uint64_t(rows) * std::uint64_t(cols), c_MaxCells);
    (void)sizeof(Cells);
}

TEST(ReaderFuzz, AsciiGrid) {
    // Twelve cells that take the number parser along several ways: whole numbers, a decimal, an
    // exponent and the no-data value.
    const std::string valid = "ncols 4\nnrows 3\nxllcorner 10\nyllcorner 20\ncellsize 5\nNODATA_value -9999\n"
                              "1 2 3 4\n5 6.5 -9999 8\n9 10 11 1e2\n";
    Fuzz("f.asc", valid, [](const SharedStr& name) {
        AsciiImp imp;
        // Returning without an error counts as a normal answer for Fuzz; only a raised error is
        // searched for the file name.
        if (!imp.OpenForRead(name, nullptr))
            return;
        CheckSize<Float32>(imp.m_NrRows, imp.m_NrCols);
        std::vector<Float32> cells(std::size_t(imp.m_NrRows) * imp.m_NrCols);
        imp.ReadCells(cells.data(), Window(imp.m_NrRows, imp.m_NrCols));
    });
}

TEST(ReaderFuzz, DbaseTable) {
    TempFolder source;
    // Numbers of different widths with a sign, and below them texts with an undefined one, so that
    // mutations hit full, padded and empty fields.
    const std::vector<Int32> codes = {1, 22, -333, 4444};
    const std::vector<SharedStr> texts = {SharedStr("a"), SharedStr("bb"), SharedStr::Undefined(), SharedStr("dddd")};
    DbfImpl::WriteData(source.Str("t.dbf"), nullptr, codes.data(), 4, "CODE");
    DbfImpl::WriteStrings(source.Str("t.dbf"), nullptr, texts, "NAME");
    Fuzz("f.dbf", ReadAll(source / "t.dbf"), [](const SharedStr& name) {
        DbfImpl table;
        if (!table.Open(name, nullptr))
            return;
        // The valid table has 4 records. A damaged count must be held against the file before it
        // gets here, since both buffers below are sized by it.
        ASSERT_LE(table.RecordCount(), 1000u);
        std::vector<Int32> values(table.RecordCount());
        std::vector<SharedStr> strings;
        // Each column is read as numbers and as text whatever its type, so both conversions meet
        // damaged fields and names.
        for (const DbfColumn& column : table.Columns()) {
            table.ReadData(values.data(), table.RecordCount(), column.m_Name);
            table.ReadStrings(strings, table.RecordCount(), column.m_Name);
        }
    });
}

/// Reads every shape of the file as a sequence and as a point.
void ReadShapes(const SharedStr& name) {
    ShpImp file;
    if (!file.Open(name, nullptr))
        return;
    sequence_array<DPoint> back(file.NrRecords());
    file.ReadSequences(back, 0, file.NrRecords());
    std::vector<DPoint> points(file.NrRecords());
    // A file of polygons refuses to be read as points, so even an undamaged one ends in an error
    // here; Fuzz accepts it because it names the file.
    file.ReadPoints(points.data(), 0, file.NrRecords());
}

/// A shapefile of a ring, a null shape and another ring, with its index.
void WriteShapes(const TempFolder& folder) {
    sequence_array<DPoint> shapes(3);
    // The rings are closed, their last point repeating the first. The empty shape between them
    // gives a much shorter record, so the reader has to step over records of unequal length.
    const std::vector<DPoint> ring = {{0, 0}, {0, 1}, {1, 1}, {0, 0}};
    shapes[0].assign(ring.data(), ring.data() + ring.size());
    shapes[1].clear();
    const std::vector<DPoint> other = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    shapes[2].assign(other.data(), other.data() + other.size());
    ShpImp::WriteSequences(folder.Str("s.shp"), nullptr, shapes, ST_Polygon);
}

TEST(ReaderFuzz, Shapefile) {
    TempFolder source;
    WriteShapes(source);
    // Only the main file is passed on. Fuzz writes it into a folder of its own, without an index,
    // so the records have to be counted from the main file.
    Fuzz("f.shp", ReadAll(source / "s.shp"), ReadShapes);
}

// The index is read with a valid main file beside it; an error about it may name either file.
TEST(ReaderFuzz, ShapefileIndex) {
    TempFolder source;
    WriteShapes(source);
    const std::string shapes = ReadAll(source / "s.shp");
    Fuzz(
        "f.shx", ReadAll(source / "s.shx"),
        [&](const SharedStr& name) {
            const std::string main = std::filesystem::path(name.c_str()).replace_extension("shp").string();
            // The stream is a temporary that closes at the end of the statement, so the main file
            // is complete before it is opened for reading.
            std::ofstream(main, std::ios::binary) << shapes;
            ReadShapes(SharedStr(main.c_str()));
        },
        "f.shp");
}

TEST(ReaderFuzz, TiffImage) {
    // 20 and 30 are no multiples of the tile size 16, so the tiles at the edges are only partly
    // filled. The largest value, 599 * 7 = 4193, fits an Int16.
    std::vector<Int16> cells(std::size_t(20) * 30);
    for (std::size_t i = 0; i != cells.size(); ++i)
        cells[i] = Int16(i * 7);
    // Tiles and strips of one row take other paths through the decoder.
    for (Int32 tileSize : {16, TifImp::c_StripPerRow}) {
        TempFolder source;
        TifImp::WriteCells(source.Str("g.tif"), nullptr, cells.data(), 20, 30, tileSize);
        Fuzz("f.tif", ReadAll(source / "g.tif"), [](const SharedStr& name) {
            TifImp image;
            if (!image.Open(name, nullptr))
                return;
            CheckSize<Int16>(image.GetHeight(), image.GetWidth());
            // A mutation can change the sample width in the header; the buffer below is made for
            // 16-bit cells, so other widths end here.
            if (image.BitsPerPixel() != 16)
                return;
            std::vector<Int16> back(std::size_t(image.GetHeight()) * image.GetWidth());
            image.ReadCells(back.data(), Window(image.GetHeight(), image.GetWidth()));
        });
    }
}

TEST(ReaderFuzz, PackedTiffImage) {
    TempFolder source;
    std::vector<UInt8> cells(std::size_t(20) * 30);
    // One byte per cell in memory, 4 bits in the file; the remainder runs through all the values 0
    // to 15 that fit.
    for (std::size_t i = 0; i != cells.size(); ++i)
        cells[i] = UInt8(i % 16);
    TifImp::WriteBitCells(source.Str("g.tif"), nullptr, cells.data(), 4, 20, 30, TifImp::c_StripPerRow);
    Fuzz("f.tif", ReadAll(source / "g.tif"), [](const SharedStr& name) {
        TifImp image;
        if (!image.Open(name, nullptr))
            return;
        CheckSize<UInt8>(image.GetHeight(), image.GetWidth());
        const std::uint32_t bits = image.BitsPerPixel();
        // The damaged header may give another width than the 4 bits written. The packed widths 1,
        // 2 and 4 are still read, since the buffer has a whole byte for each cell.
        if (bits != 1 && bits != 2 && bits != 4)
            return;
        std::vector<UInt8> back(std::size_t(image.GetHeight()) * image.GetWidth());
        image.ReadBitCells(back.data(), bits, 0, Window(image.GetHeight(), image.GetWidth()));
    });
}

TEST(ReaderFuzz, Bitmap) {
    std::vector<UInt8> pixels(std::size_t(9) * 6);
    // Runs of five equal pixels, so that the run-length form has something to pack.
    for (std::size_t i = 0; i != pixels.size(); ++i)
        pixels[i] = UInt8(i / 5);
    for (bool rle : {true, false}) {
        TempFolder source;
        // Neither 6 nor 9 is a multiple of 4, so rows of one-byte pixels need padding in the
        // uncompressed form, which the reader has to skip.
        BmpImp::Write(source.Str("b.bmp"), nullptr, pixels.data(), 6, 9, {}, 256, rle);
        Fuzz("f.bmp", ReadAll(source / "b.bmp"), [](const SharedStr& name) {
            BmpImp image;
            if (!image.Open(name, nullptr))
                return;
            CheckSize<UInt8>(image.GetHeight(), image.GetWidth());
            std::vector<UInt8> back;
            image.ReadPixels(back);
        });
    }
}

/// Reads every column of a fixed-width table whose layout is set or read from its header.
void ReadXdb(XdbImp& table, const SharedStr& name, bool hasHeader) {
    if (!table.OpenForRead(name, nullptr, "dat", hasHeader))
        return;
    // Comes before the allocation: a negative row count turns into a huge unsigned number and
    // stops here as well.
    ASSERT_LE(std::uint64_t(table.NrOfRows()), c_MaxCells);
    std::vector<double> values(std::size_t(table.NrOfRows()));
    // The number of columns comes from the table itself, so a damaged header decides how often
    // this runs. All columns are read as doubles, whatever their own type.
    for (int c = 0; c != int(table.m_Columns.size()); ++c)
        table.ReadColumn(values.data(), std::uint32_t(values.size()), c);
}

const char* const c_XdbHeader = "3 1\nCODE 6 1\nAREA 10 8\n";
// Each line has 6 + 10 = 16 characters, the two widths of the header above, followed by CR and LF.
// Numbers stand left, right and in the middle of their field, with signs and exponents.
const char* const c_XdbRecords = "header          \r\n    12     3.5e2\r\n    -7  -0.25   \r\n+3    1e-3      \r\n";

TEST(ReaderFuzz, FixedWidthTableHeader) {
    Fuzz(
        "f.xdb", c_XdbHeader,
        [](const SharedStr& name) {
            // Written anew in each round and closed at the end of the statement, so the damaged
            // header meets whole records. Its name is given to Fuzz as companion, since a wrong
            // layout may show up as an error about the records.
            std::ofstream(std::filesystem::path(name.c_str()).replace_extension("dat"), std::ios::binary)
                << c_XdbRecords;
            XdbImp table;
            ReadXdb(table, name, true);
        },
        "f.dat");
}

TEST(ReaderFuzz, FixedWidthTableRecords) {
    Fuzz("f.dat", c_XdbRecords, [](const SharedStr& name) {
        std::ofstream(std::filesystem::path(name.c_str()).replace_extension("xdb"), std::ios::binary) << c_XdbHeader;
        XdbImp table;
        // The table is opened by its header although the records are the damaged file. No
        // companion is given, so an error must name f.dat; one that names only the header fails
        // the test.
        ReadXdb(table, SharedStr(std::filesystem::path(name.c_str()).replace_extension("xdb").c_str()), true);
    });
}

TEST(ReaderFuzz, PointFile) {
    const std::string valid = "         1.5       -2.25   100.5\n         1e3           7      -3\n";
    Fuzz("f.xyz", valid, [](const SharedStr& name) {
        XdbImp table;
        // There is no header, so the layout must be set before opening. The columns fill the
        // record, 12 + 12 + 8 = 32 characters, and one byte of line end follows: the second line
        // of the text starts at byte 33.
        table.m_RecordWidth = 32;
        table.m_EolLength = 1;
        table.m_Columns = {{"X", 0, 12, ValueClassID::VT_Float32},
                           {"Y", 12, 12, ValueClassID::VT_Float32},
                           {"Z", 24, 8, ValueClassID::VT_Float32}};
        ReadXdb(table, name, false);
    });
}

} // namespace
