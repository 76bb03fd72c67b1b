// sequence2points and arc2segm name, in "SequenceNr", the element of the argument's domain that holds the sequence
// each point or segment comes from, so that an attribute of that domain can be looked up through it. Checked from a
// script over grids in tiles, whose elements follow each other tile by tile rather than row by row, and over the
// domain types that lookups do not index.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

// Each arc of the grid holds its own cell as its points, so a point and its SequenceNr must agree.
TEST(SequenceNrScript, AGridInTilesNamesTheCellOfEachSequence) {
    TempFolder folder;
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load("unit<SPoint> Grid: Range = \"[{0, 0}, {2, 4})\";\n"
               "unit<SPoint> Tiled: Expr = \"TiledUnit(convert(point(Int16(2), Int16(2), SPoint), Grid))\";\n"
               "attribute<FPoint> Arcs (Grid, arc): [{1: {0, 0}}, {1: {0, 1}}, {1: {0, 2}}, {1: {0, 3}}, {1: {1, 0}}, "
               "{1: {1, 1}}, {1: {1, 2}}, {1: {1, 3}}];\n"
               "attribute<FPoint> Lines (Grid, arc): [{2: {0, 0} {0, 0}}, {2: {0, 1} {0, 1}}, {2: {0, 2} {0, 2}}, {2: "
               "{0, 3} {0, 3}}, {2: {1, 0} {1, 0}}, {2: {1, 1} {1, 1}}, {2: {1, 2} {1, 2}}, {2: {1, 3} {1, 3}}];\n"
               "attribute<FPoint> TiledArcs (Tiled, arc): Expr = \"Arcs[value(id(Tiled), Grid)]\";\n"
               "attribute<FPoint> TiledLines (Tiled, arc): Expr = \"Lines[value(id(Tiled), Grid)]\";\n"
               "unit<UInt32> Dots: Expr = \"sequence2points(TiledArcs)\";\n"
               "unit<UInt32> Segments: Expr = \"arc2segm(TiledLines)\";\n"
               "attribute<FPoint> DotCell (Dots): Expr = \"FPoint(Dots/SequenceNr)\";\n"
               "attribute<FPoint> SegmentCell (Segments): Expr = \"FPoint(Segments/SequenceNr)\";\n"
               "attribute<UInt32> Order (Grid): Expr = \"UInt32(Int32(pointrow(id(Grid))) * Int32(4) + "
               "Int32(pointcol(id(Grid))))\";\n"
               "attribute<UInt32> DotOrder (Dots): Expr = \"Order[value(Dots/SequenceNr, Grid)]\";\n");
    const std::vector<std::string> points = model.Texts("Dots/Point");
    ASSERT_EQ(points.size(), 8u);
    // The tiles of two by two cells hold (0, 0), (0, 1), (1, 0), (1, 1) first.
    EXPECT_EQ(points[2], "{1, 0}");
    EXPECT_EQ(model.Texts("DotCell"), points);
    EXPECT_EQ(model.Texts("SegmentCell"), model.Texts("Segments/Point"));
    EXPECT_EQ(model.Values("DotOrder"), (std::vector<double>{0, 1, 4, 5, 2, 3, 6, 7}));
}

// Domains of UInt64 and of 32-bit points are domains too: their SequenceNr holds their elements.
TEST(SequenceNrScript, EveryKindOfDomainGetsItsSequenceNumbers) {
    struct Case {
        const char* unit;
        std::vector<std::string> points;
        std::vector<std::string> sequenceNrs;
    } cases[] = {
        {"unit<UInt64> D: Range = \"[5, 8)\";", {"{1, 1}", "{3, 3}", "{4, 4}"}, {"5", "7", "7"}},
        {"unit<UInt32> D: Range = \"[5, 8)\";", {"{1, 1}", "{3, 3}", "{4, 4}"}, {"5", "7", "7"}},
        {"unit<IPoint> D: Range = \"[{-1, 2}, {0, 5})\";",
         {"{1, 1}", "{3, 3}", "{4, 4}"},
         {"{-1, 2}", "{-1, 4}", "{-1, 4}"}},
        {"unit<UPoint> D: Range = \"[{7, 2}, {8, 5})\";",
         {"{1, 1}", "{3, 3}", "{4, 4}"},
         {"{7, 2}", "{7, 4}", "{7, 4}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        TempFolder folder;
        ScriptModel::LoadSpatialOperators();
        ScriptModel model(folder);
        model.Load(std::string(c.unit) + "\nattribute<DPoint> Arcs (D, arc): [{1: {1, 1}}, {0:}, {2: {3, 3} {4, 4}}];\n"
                                         "unit<UInt32> Dots: Expr = \"sequence2points(Arcs)\";\n"
                                         "unit<UInt32> Segments: Expr = \"arc2segm(Arcs)\";\n");
        ASSERT_EQ(model.Failure("Dots/SequenceNr"), "");
        EXPECT_EQ(model.Texts("Dots/Point"), c.points);
        EXPECT_EQ(model.Texts("Dots/SequenceNr"), c.sequenceNrs);
        ASSERT_EQ(model.Failure("Segments/SequenceNr"), "");
        EXPECT_EQ(model.Texts("Segments/SequenceNr"), std::vector<std::string>{c.sequenceNrs[2]});
    }
}

} // namespace
} // namespace kel::test
