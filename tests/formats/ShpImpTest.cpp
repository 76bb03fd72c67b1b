#include "formats/shp/ShpImp.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

std::vector<DPoint> Points(const sequence_array<DPoint>& shapes, SizeT i) {
    return shapes[i].AsSeqVector();
}

TEST(ShpImp, PointsAreWrittenAndReadRowFirstWithNullShapesUndefined) {
    TempFolder folder;
    const std::vector<DPoint> points = {{400000.5, 100000.25}, UNDEFINED_VALUE<DPoint>(), {-1, 2}};
    ShpImp::WritePoints(folder.Str("p.shp"), nullptr, points.data(), 3);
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
    shapes[1].clear();
    shapes[2].assign(square.data(), square.data() + 2);
    ShpImp::WriteSequences(folder.Str("a.shp"), nullptr, shapes, ST_Polygon);
    ShpImp file;
    ASSERT_TRUE(file.Open(folder.Str("a.shp"), nullptr));
    sequence_array<DPoint> back(3);
    file.ReadSequences(back, 0, 3);
    EXPECT_EQ(Points(back, 0), square);
    EXPECT_TRUE(back[1].empty());
    EXPECT_EQ(Points(back, 2), std::vector<DPoint>(square.begin(), square.begin() + 2));
}

/// A polygon record of two rings written by hand: the outer ring, then a hole.
std::string TwoRingPolygonFile() {
    auto le32 = [](std::string& s, std::int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    auto be32 = [](std::string& s, std::int32_t v) {
        std::uint32_t b = __builtin_bswap32(std::uint32_t(v));
        s.append(reinterpret_cast<const char*>(&b), 4);
    };
    auto f64 = [](std::string& s, double v) { s.append(reinterpret_cast<const char*>(&v), 8); };
    std::string content;
    le32(content, 5);
    for (double v : {0.0, 0.0, 10.0, 10.0})
        f64(content, v);
    le32(content, 2);
    le32(content, 8);
    le32(content, 0);
    le32(content, 4);
    for (double xy : {0, 0, 0, 10, 10, 10, 0, 0, 1, 1, 2, 1, 1, 2, 1, 1})
        f64(content, xy);
    std::string file;
    be32(file, 9994);
    for (int i = 0; i != 5; ++i)
        be32(file, 0);
    be32(file, std::int32_t((100 + 8 + content.size()) / 2));
    le32(file, 1000);
    le32(file, 5);
    for (int i = 0; i != 8; ++i)
        f64(file, 0);
    be32(file, 1);
    be32(file, std::int32_t(content.size() / 2));
    return file + content;
}

TEST(ShpImp, RingsAreJoinedBackOverTheirStarts) {
    TempFolder folder;
    folder.Write("r.shp", TwoRingPolygonFile());
    ShpImp file;
    ASSERT_TRUE(file.Open(folder.Str("r.shp"), nullptr));
    sequence_array<DPoint> back(1);
    file.ReadSequences(back, 0, 1);
    const std::vector<DPoint> expected = {{0, 0}, {10, 0}, {10, 10}, {0, 0}, {1, 1}, {1, 2}, {2, 1}, {1, 1}, {0, 0}};
    EXPECT_EQ(Points(back, 0), expected);
}

TEST(ShpImp, DamagedFilesAndIndexesThatDifferNameTheFile) {
    TempFolder folder;
    std::string good = TwoRingPolygonFile();
    std::string badPart = good;
    badPart[100 + 8 + 44 + 4] = 9; // the second part starts beyond the points
    std::string badCount = good;
    badCount[100 + 8 + 40] = 100; // more points than the record holds
    for (const std::string& content : {good.substr(0, good.size() - 8), badPart, badCount}) {
        folder.Write("bad.shp", content);
        ShpImp file;
        EXPECT_NE(TextOf([&] { file.Open(folder.Str("bad.shp"), nullptr); }).find("bad.shp"), std::string::npos);
    }
    folder.Write("bad.shp", good);
    folder.Write("bad.shx", std::string(100, '\0') + std::string(16, '\0')); // two entries for one shape
    ShpImp file;
    EXPECT_NE(TextOf([&] { file.Open(folder.Str("bad.shp"), nullptr); }).find("bad.shx"), std::string::npos);
    // A multi-patch (type 31) is no shape that we read.
    std::string patch = good;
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
    ShpImp rings, wells;
    ASSERT_TRUE(rings.Open(folder.Str("r.shp"), nullptr));
    ASSERT_TRUE(wells.Open(folder.Str("p.shp"), nullptr));
    std::vector<DPoint> back(1);
    EXPECT_NE(TextOf([&] { rings.ReadPoints(back.data(), 0, 1); }).find("r.shp"), std::string::npos);
    sequence_array<DPoint> shapes(1);
    EXPECT_NE(TextOf([&] { wells.ReadSequences(shapes, 0, 1); }).find("p.shp"), std::string::npos);
}

} // namespace
