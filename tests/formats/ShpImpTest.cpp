/*
 * Checks the shapefile reader and writer in both directions: files written by ShpImp are compared
 * byte by byte or read back, and files built with ShapeFileBytes.h carry one chosen fault that
 * Open or a read must refuse with a message naming the file. Coordinates change order on the way:
 * the file and the byte builders have x before y, while a DPoint has the row, y, first. Lengths
 * and offsets in the headers count 16-bit words, so they are half the byte counts seen in the
 * checks.
 */
#include "formats/shp/ShpImp.h"

#include "FormatTestSupport.h"
#include "ShapeFileBytes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

// Shares its name with the builder of multi-point records, which is therefore written as
// shapefile::Points below.
std::vector<DPoint> Points(const sequence_array<DPoint>& shapes, SizeT i) {
    return shapes[i].AsSeqVector();
}

// An undefined point is written as a null shape, which other programs take for a feature without a place, and
// reads back undefined; the box is that of the others.
TEST(ShpImp, PointsAreWrittenAndReadRowFirstTheUndefinedOneToo) {
    TempFolder folder;
    const std::vector<DPoint> points = {{400000.5, 100000.25}, UNDEFINED_VALUE<DPoint>(), {-1, 2}};
    ShpImp::WritePoints(folder.Str("p.shp"), nullptr, points.data(), 3);
    const std::string written = ReadAll(folder / "p.shp");
    // The header takes 100 bytes, a point record 8 + 20 and a null shape 8 + 4. The second record
    // thus starts at byte 100 + 28 = 128.
    ASSERT_EQ(written.size(), 100u + 2 * 28 + 12);
    // record 2: its number, a length of 2 words and shape type 0
    EXPECT_EQ(written.substr(128, 12), std::string("\0\0\0\2\0\0\0\2\0\0\0\0", 12));
    // An index entry has 8 bytes, so the second one starts at 108. It gives the offset in words,
    // 0x40 = 64 for byte 128, and the content length of 2 words for the 4 bytes of the shape type.
    EXPECT_EQ(ReadAll(folder / "p.shx").substr(100 + 8, 8), std::string("\0\0\0\x40\0\0\0\2", 8));
    ShpImp shapes;
    ASSERT_TRUE(shapes.Open(folder.Str("P.SHP"), nullptr)); // siblings in any letter case
    EXPECT_EQ(shapes.GetShapeType(), ST_Point);
    ASSERT_EQ(shapes.NrRecords(), 3u);
    std::vector<DPoint> back(3);
    shapes.ReadPoints(back.data(), 0, 3);
    EXPECT_EQ(back[0], points[0]);
    EXPECT_FALSE(value_traits<DPoint>::IsDefined(back[1]));
    EXPECT_EQ(back[2], points[2]);
    // The header's box is kept row first.
    EXPECT_EQ(shapes.BoxMin(), DPoint(-1, 2));
    EXPECT_EQ(shapes.BoxMax(), DPoint(400000.5, 100000.25));
}

TEST(ShpImp, SequencesRoundTripAsOnePart) {
    TempFolder folder;
    sequence_array<DPoint> shapes(3);
    const std::vector<DPoint> square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    shapes[0].assign(square.data(), square.data() + square.size());
    // An empty sequence still takes a record, a null shape, so the triangle after it keeps its
    // place as the third shape.
    shapes[1].clear();
    const std::vector<DPoint> triangle = {{0, 0}, {0, 1}, {1, 1}, {0, 0}};
    shapes[2].assign(triangle.data(), triangle.data() + triangle.size());
    ShpImp::WriteSequences(folder.Str("a.shp"), nullptr, shapes, ST_Polygon);
    ShpImp file;
    ASSERT_TRUE(file.Open(folder.Str("a.shp"), nullptr));
    sequence_array<DPoint> back(3);
    file.ReadSequences(back, 0, 3);
    EXPECT_EQ(Points(back, 0), square);
    EXPECT_TRUE(back[1].empty());
    EXPECT_EQ(Points(back, 2), triangle);
}

std::string TwoRingPolygonFile() {
    return shapefile::Main(ST_Polygon, {shapefile::TwoRings()});
}

TEST(ShpImp, RingsAreJoinedBackOverTheirStarts) {
    TempFolder folder;
    folder.Write("r.shp", TwoRingPolygonFile());
    ShpImp file;
    ASSERT_TRUE(file.Open(folder.Str("r.shp"), nullptr));
    sequence_array<DPoint> back(1);
    file.ReadSequences(back, 0, 1);
    // Eight points in the file become nine: after the hole the path goes back to the start of the
    // outer ring, (0, 0), so that both rings form one closed sequence. The file has the second
    // point as x 0, y 10, which reads as (10, 0).
    const std::vector<DPoint> expected = {{0, 0}, {10, 0}, {10, 10}, {0, 0}, {1, 1}, {1, 2}, {2, 1}, {1, 1}, {0, 0}};
    EXPECT_EQ(Points(back, 0), expected);
}

TEST(ShpImp, DamagedFilesAndIndexesThatDifferNameTheFile) {
    TempFolder folder;
    std::string good = TwoRingPolygonFile();
    std::string badPart = good;
    // The part starts follow 4 bytes of type, 32 of box and two counts of 4, at 44 in the content;
    // the second start is 4 bytes further. Numbers are little-endian there, so changing the first
    // byte turns the start 4 into 9, while the points are 0 to 7.
    badPart[100 + 8 + 44 + 4] = 9; // the second part starts beyond the points
    std::string badCount = good;
    badCount[100 + 8 + 40] = 100; // more points than the record holds
    // The cut takes the last coordinate away while both the file header and the record header keep
    // their old lengths.
    for (const std::string& content : {good.substr(0, good.size() - 8), badPart, badCount}) {
        folder.Write("bad.shp", content);
        ShpImp file;
        EXPECT_NE(TextOf([&] { file.Open(folder.Str("bad.shp"), nullptr); }).find("bad.shp"), std::string::npos);
    }
    ShpImp file;
    // A multi-patch (type 31) is no shape that we read.
    std::string patch = good;
    // Byte 32 of the header is the low byte of the shape type. The record itself still says
    // polygon, so it is the header's type that must be refused.
    patch[32] = 31;
    folder.Write("patch.shp", patch);
    EXPECT_NE(TextOf([&] {
                  file.Open(folder.Str("patch.shp"), nullptr);
              }).find("ShapeType 31 in ShapeFile '" + (folder / "patch.shp") + "' is not supported"),
              std::string::npos);
}

// Points come only from a file of points and sequences only from a file of other shapes.
TEST(ShpImp, PointsAndShapesAreReadOnlyFromTheirOwnFiles) {
    TempFolder folder;
    folder.Write("r.shp", TwoRingPolygonFile());
    const std::vector<DPoint> points = {{1, 2}};
    ShpImp::WritePoints(folder.Str("p.shp"), nullptr, points.data(), 1);
    // Both files open without complaint, as each is valid by itself; the mismatch can only be seen
    // when a read asks for the wrong kind.
    ShpImp rings, wells;
    ASSERT_TRUE(rings.Open(folder.Str("r.shp"), nullptr));
    ASSERT_TRUE(wells.Open(folder.Str("p.shp"), nullptr));
    std::vector<DPoint> back(1);
    EXPECT_NE(TextOf([&] { rings.ReadPoints(back.data(), 0, 1); }).find("r.shp"), std::string::npos);
    sequence_array<DPoint> shapes(1);
    EXPECT_NE(TextOf([&] { wells.ReadSequences(shapes, 0, 1); }).find("p.shp"), std::string::npos);
}

// Each record is checked against its number, the file's shape type and its own content length; the error names
// the file and the record.
TEST(ShpImp, RecordsThatDoNotFitTheirNumberOrLengthAreRefusedByNumber) {
    using namespace shapefile;
    // Its content is 44 bytes up to the part starts, 4 for one start and 4 * 16 for the points,
    // 112 in all. The errors below quote this sum: a count of 3 points would need 96 bytes and is
    // refused although it stays within the record.
    const std::string ring = Parts(ST_Polygon, {0}, {0, 0, 0, 1, 1, 1, 0, 0});
    struct Case {
        const char* what;
        std::string file;
        const char* error;
    };
    // Each case breaks one rule and gives the part of the message that tells which check caught
    // it. In a file of points a record must have 20 bytes, or 4 for a null shape, so 8 and 24 are
    // refused. The type 0xFF000005 has the low byte of a polygon but is -16777211 as a whole, so a
    // reader that looked at one byte would accept it.
    const Case cases[] = {
        {"numbered from 0", Main(ST_Polygon, {ring}, {0}), "record 1 is numbered 0"},
        {"numbered from 2", Main(ST_Polygon, {ring}, {2}), "record 1 is numbered 2"},
        {"a number skipped", Main(ST_Polygon, {ring, ring}, {1, 3}), "record 2 is numbered 3"},
        {"points without parts", Main(ST_Polygon, {ring, Parts(ST_Polygon, {}, {0, 0, 1, 1})}),
         "record 2 has 2 points but no parts"},
        {"fewer points than the content holds", Main(ST_Polygon, {Parts(ST_Polygon, {0}, {0, 0, 0, 1, 1, 1, 0, 0}, 3)}),
         "record 1 gives 1 parts and 3 points, which do not fill its 112 bytes"},
        {"more points than the content holds", Main(ST_Polyline, {Parts(ST_Polyline, {0}, {0, 0, 1, 1}, 3)}),
         "record 1 gives 1 parts and 3 points, which do not fill its 80 bytes"},
        {"a multi-point of fewer points", Main(ST_MultiPoint, {shapefile::Points({0, 0, 1, 1}, 1)}),
         "record 1 gives 1 parts and 1 points, which do not fill its 72 bytes"},
        {"high bits in the shape type", Main(ST_Polygon, {Parts(std::int32_t(0xFF000005), {0}, {0, 0, 1, 1, 0, 0})}),
         "record 1 has shape type -16777211, which is no arc, polygon or multi-point"},
        {"a point in a file of polygons", Main(ST_Polygon, {ring, OnePoint(1, 2)}), "record 2 has shape type 1"},
        {"a point of 12 words", Main(ST_Point, {OnePoint(1, 2), OnePoint(3, 4, 4)}), "record 2 is a point of 24 bytes"},
        {"a null shape with bytes in a file of points", Main(ST_Point, {OnePoint(1, 2), std::string(8, '\0')}),
         "record 2 is a point of 8 bytes (rhead.ContentLength *2 == 4+2*8)"},
        {"a null shape of a point's length", Main(ST_Point, {std::string(20, '\0')}),
         "record 1 has shape type 0 (IsPoint(shapeType))"},
        {"a polygon in a file of points", Main(ST_Point, {Parts(ST_Polygon, {0}, {0, 0, 1, 1, 0, 0})}),
         "record 1 is a point of 96 bytes"},
        {"no shape type in the header", Main(0, {std::string(4, '\0')}), "ShapeType 0 in ShapeFile"},
        {"a point file numbered from 0", Main(ST_Point, {OnePoint(1, 2)}, {0}),
         "record 1 is numbered 0 (rhead.RecordNumber == m_Points.size())"},
        {"high bits in the header's type", Main(std::int32_t(0xFF000005), {ring}), "ShapeType -16777211 in ShapeFile"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        // The same name is written again for each case, without an index beside it, so the records
        // are counted from the main file alone.
        folder.Write("bad.shp", c.file);
        ShpImp file;
        const std::string error = TextOf([&] { file.Open(folder.Str("bad.shp"), nullptr); });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(folder / "bad.shp"), std::string::npos) << c.what << ": " << error;
    }
    // Null shapes, a shape of no points and a multi-point fit their lengths; each record is read by its own type,
    // an arc and a multi-point in a file of polygons too.
    folder.Write("good.shp", Main(ST_Polygon, {ring, std::string(4, '\0'), Parts(ST_Polygon, {}, {}),
                                               Parts(ST_Polyline, {0}, {5, 6, 7, 8}), shapefile::Points({2, 3})}));
    ShpImp file;
    ASSERT_TRUE(file.Open(folder.Str("good.shp"), nullptr));
    EXPECT_EQ(file.NrRecords(), 5u);
    sequence_array<DPoint> mixed(5);
    // One read takes all five records, of four types. The arc's x, y pairs 5, 6 and 7, 8 come back
    // row first as (6, 5) and (8, 7).
    file.ReadSequences(mixed, 0, 5);
    EXPECT_TRUE(mixed[1].empty());
    EXPECT_EQ(Points(mixed, 3), (std::vector<DPoint>{{6, 5}, {8, 7}}));
    EXPECT_EQ(Points(mixed, 4), (std::vector<DPoint>{{3, 2}}));
    folder.Write("good.shp", Main(ST_MultiPoint, {shapefile::Points({0, 0, 1, 1})}));
    // The same object is opened a second time, on new content under the old name; it must give the
    // one multi-point now there and nothing of the five records read before.
    ASSERT_TRUE(file.Open(folder.Str("good.shp"), nullptr));
    sequence_array<DPoint> back(1);
    file.ReadSequences(back, 0, 1);
    EXPECT_EQ(Points(back, 0), (std::vector<DPoint>{{0, 0}, {1, 1}}));
}

// The header of the index counts the records; a count of 0 leaves them to the main file, and a count beyond the
// index file's own length is refused.
TEST(ShpImp, TheIndexHeaderCountsTheRecords) {
    using namespace shapefile;
    TempFolder folder;
    // The main file holds three of these throughout; only the index changes below.
    const std::string ring = Parts(ST_Polygon, {0}, {0, 0, 0, 1, 1, 1, 0, 0});
    folder.Write("s.shp", Main(ST_Polygon, {ring, ring, ring}));
    struct Case {
        std::uint32_t counted, held, expected;
    };
    // In order: an index that counts fewer records than the main file, one that counts more, one
    // that counts none, and one that holds more entries than its header counts. The header's count
    // wins except when it is 0.
    for (Case c : {Case{2, 2, 2}, Case{4, 4, 4}, Case{0, 0, 3}, Case{3, 5, 3}}) {
        // The entries are all zeros, offsets included, yet the shapes are read without error: the
        // records are found by going through the main file, and the index serves for the count.
        folder.Write("s.shx", Index(ST_Polygon, c.counted, c.held));
        ShpImp file;
        ASSERT_TRUE(file.Open(folder.Str("s.shp"), nullptr));
        EXPECT_EQ(file.NrRecords(), c.expected) << c.counted;
        sequence_array<DPoint> back(file.NrRecords());
        const std::string error = ErrorOf([&] { file.ReadSequences(back, 0, file.NrRecords()); });
        // A count of 4 passes Open, as the index itself is long enough, and fails at the read,
        // when the main file has no fourth shape to give.
        if (c.expected <= 3)
            EXPECT_EQ(error, "") << c.counted;
        else
            EXPECT_NE(error.find((folder / "s.shp") + ": holds 3 shapes, fewer than the 4"), std::string::npos)
                << error;
    }
    // Three entries counted make 100 + 24 = 124 bytes, or 62 words, while the two held make 116
    // bytes. This is refused by Open already, and the error names the index and not the main file.
    folder.Write("s.shx", Index(ST_Polygon, 3, 2));
    ShpImp file;
    const std::string error = TextOf([&] { file.Open(folder.Str("s.shp"), nullptr); });
    EXPECT_NE(error.find((folder / "s.shx") + ": the header gives a length of 62 words to an index of 116 bytes"),
              std::string::npos)
        << error;
}

// An empty set is written with the box that no point widened: the largest minimum, the smallest maximum.
TEST(ShpImp, AnEmptySetIsWrittenWithTheEmptyBox) {
    TempFolder folder;
    // With a count of 0 the pointer may be null, as there is no point to read from it.
    ShpImp::WritePoints(folder.Str("p.shp"), nullptr, nullptr, 0);
    ShpImp::WriteSequences(folder.Str("a.shp"), nullptr, sequence_array<DPoint>(SizeT(0)), ST_Polygon);
    for (const char* name : {"p.shp", "p.shx", "a.shp", "a.shx"}) {
        const std::string bytes = ReadAll(folder / name);
        ASSERT_EQ(bytes.size(), 100u) << name;
        EXPECT_EQ(bytes.substr(24, 4), std::string("\0\0\0\x32", 4)) << name; // 50 words
        double box[4];
        // The box starts at byte 36, which is not aligned for a double, so it is copied out and
        // not read in place. It holds the two minima first, then the two maxima.
        std::memcpy(box, bytes.data() + 36, sizeof box);
        EXPECT_EQ(box[0], DBL_MAX) << name;
        EXPECT_EQ(box[1], DBL_MAX) << name;
        // The most negative double is -DBL_MAX; DBL_MIN would be the smallest positive one.
        EXPECT_EQ(box[2], -DBL_MAX) << name;
        EXPECT_EQ(box[3], -DBL_MAX) << name;
    }
    ShpImp file;
    // The inverted box must not hinder reading: an empty file opens normally and has no records.
    ASSERT_TRUE(file.Open(folder.Str("a.shp"), nullptr));
    EXPECT_EQ(file.NrRecords(), 0u);
}

} // namespace
