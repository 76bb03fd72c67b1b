// Selections of entities whose domain is kept in tiles, as the user makes and sees them: the rows of a table and
// the cells of a grid that shows the entities.
#include "MapJourneySupport.h"

#include "viewer/layers/GridLayer.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/DataView.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const TiledModel = R"kel(container tsModel {
  unit<UInt32> Wells: nrofrows = 6;
  unit<SPoint> Land: Range = "[{0, 0}, {2, 3})";
  unit<UInt32> TiledWells: Expr = "TiledUnit(convert(2, Wells))", DialogType = "map", DialogData = "Where" {
    attribute<Float64> Depth: [1, 7, 3, 12, 0, 9];
    attribute<UInt4> Band: Expr = "UInt4(Depth)";
    attribute<Bool> Deep: Expr = "Depth > 5.0";
    attribute<TiledWells> Where (Land): [0, 1, 2, 3, 4, 5];
  }
  attribute<Bool> Wet (Land): [false, true, true, false, true, false];
  unit<SPoint> Whole: Range = "[{0, 0}, {4, 8})";
  unit<SPoint> Cells: Expr = "TiledUnit(point(Int16(2), Int16(4), Whole))";
  attribute<UInt8> Kind (Cells): Expr = "UInt8(pointcol(id(Cells)))";
}
)kel";
// clang-format on

class TiledSelectionJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("tsModel.kel", TiledModel))) << Failures();
    }
    /// A point of the cell right of its text, where the cell shows its background.
    static QPoint Blank(KelControl* table, SizeT column, UInt32 row) {
        const QRect cell = Column(table, column).CellRect(row);
        return QPoint(cell.right() - 3, cell.center().y());
    }
    static GridLayer& GridOf(KelControl* frame) {
        return static_cast<GridLayer&>(*PortOf(frame).GetLayerSet().GetLayer(0));
    }
    /// The frame's point of the centre of a cell of the land grid.
    QPoint AtCell(KelControl* frame, Int32 row, Int32 col) {
        const auto* cells = static_cast<const AbstrUnit*>(Item("Land"));
        const DPoint world = ToWorldTransformation(cells).Apply(DPoint(row + 0.5, col + 0.5));
        const DPoint d = PortOf(frame).WorldToDevice().Apply(world);
        return QPoint(int(std::floor(d.second)), int(std::floor(d.first)));
    }
};

// Rows of every tile marked and selected with the tool bar's button: every column, numbers, packed four-bit numbers
// and truth values alike, shows them in the colour of selected rows, the rows left out in their own, and the
// selection holds those entities.
TEST_F(TiledSelectionJourneysTest, SelectedRowsOfATiledDomainShowInEveryColumn) {
    Start();
    KelControl* table = OpenTableOf("TiledWells");
    ASSERT_TRUE(table && table->View()) << Failures();
    const SizeT nrColumns = TableOf(table).NrEntries();
    std::vector<SizeT> shown; // the columns of Depth, Band and Deep
    for (SizeT j = 0; j < nrColumns; ++j)
        if (const AbstrDataItem* attr = Column(table, j).GetActiveAttr())
            for (const char* name : {"Depth", "Band", "Deep"})
                if (std::string(attr->GetName()) == name)
                    shown.push_back(j);
    ASSERT_EQ(shown.size(), 3u) << Failures();
    // The values of each tile show: a depth of the middle tile, its four-bit band, a truth value of the last tile.
    EXPECT_EQ(std::string(Column(table, shown[0]).GetOrgText(3).c_str()), "12");
    EXPECT_EQ(std::string(Column(table, shown[1]).GetOrgText(3).c_str()), "12");
    EXPECT_EQ(std::string(Column(table, shown[2]).GetOrgText(5).c_str()), "True");
    std::vector<QColor> before;
    for (SizeT j : shown)
        before.push_back(Pixel(table, Blank(table, j, 1)));

    // Rows 1 to 4, from the first tile to the last, marked and selected; then the cursor goes to row 0.
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, shown[0]).CellRect(1).center());
    for (int k = 0; k < 3; ++k)
        QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    DrawAll();
    ClickTool(table, "sbSelectRows");
    DrawAll();
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, shown[0]).CellRect(0).center());
    DrawAll();
    ASSERT_TRUE(m_Errors.isEmpty()) << Failures();
    const AbstrDataItem* selection = TableOf(table).GetSelectionAttr(false);
    ASSERT_TRUE(selection);
    EXPECT_EQ(ReadSelection(selection, 6), (std::vector<bool>{false, true, true, true, true, false}));

    const QColor selected = QColor::fromRgb(ToArgb(SelectionColorOf(selection)));
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const SizeT j = shown[k];
        for (UInt32 row : {1u, 2u, 3u, 4u})
            EXPECT_EQ(Pixel(table, Blank(table, j, row)), selected) << "column " << j << ", row " << row;
        for (UInt32 row : {0u, 5u})
            EXPECT_EQ(Pixel(table, Blank(table, j, row)), before[k]) << "column " << j << ", row " << row;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A grid whose cells name entities of a tiled domain: a click with the selection tool selects the entity of the
// cell, Shift adds the entity of a cell in another tile, and the map shows exactly their cells selected.
TEST_F(TiledSelectionJourneysTest, CellsOfEntitiesOfATiledDomainShowTheirSelection) {
    Start();
    KelControl* map = OpenMap("TiledWells/Depth");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_TRUE(m_Errors.isEmpty()) << Failures();
    ClickTool(map, "sbSelectObject");
    // Cell (0, 1) names well 1 (first tile), cell (1, 1) well 4 (last tile).
    QTest::mouseClick(map, Qt::LeftButton, {}, AtCell(map, 0, 1));
    DrawAll();
    QTest::mouseClick(map, Qt::LeftButton, Qt::ShiftModifier, AtCell(map, 1, 1));
    DrawAll();
    SavePicture(map, "tiled-entities-selected");
    ASSERT_TRUE(m_Errors.isEmpty()) << Failures();
    const AbstrDataItem* selection = GridOf(map).GetSelectionAttr(false);
    ASSERT_TRUE(selection);
    EXPECT_EQ(ReadSelection(selection, 6), (std::vector<bool>{false, true, false, false, true, false}));

    const QRegion& overlay = static_cast<DataView*>(map->View())->GetSelectionOverlay();
    for (Int32 row = 0; row < 2; ++row)
        for (Int32 col = 0; col < 3; ++col)
            EXPECT_EQ(overlay.contains(AtCell(map, row, col)), col == 1) << "cell " << row << ", " << col;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The legend of a map of truth values without a palette of its own: beside each colour the class number that the
// legend makes as label, then the class break, "False" and "True".
TEST_F(TiledSelectionJourneysTest, TheLegendOfTruthValuesNumbersItsClassesBesideTheirBreaks) {
    Start();
    KelControl* map = OpenMap("Wet");
    ASSERT_TRUE(map && map->View()) << Failures();
    LayerControlSet& legend = LegendOf(map);
    auto* entry = dynamic_cast<LayerControl*>(legend.GetEntry(0));
    ASSERT_TRUE(entry && entry->GetPalette());
    PaletteControl& palette = *entry->GetPalette();
    ASSERT_GE(palette.NrEntries(), 3u) << "colours, labels, breaks";
    auto texts = [&](SizeT c) {
        std::string t;
        for (UInt32 row = 0; row != palette.NrRows(); ++row)
            t += std::string(row ? " " : "") + palette.GetColumn(c)->GetOrgText(palette.GetRecordIndex(row)).c_str();
        return t;
    };
    EXPECT_EQ(texts(1), "0 1");
    EXPECT_EQ(texts(2), "False True");
    EXPECT_EQ(palette.GetColumn(2)->GetActiveAttr(), palette.GetClassification());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Cells of a grid kept in tiles are numbered per tile, not row by row over the grid, so the grid refuses to select
// them: a click with the selection tool tells so in one box, stores no selection and leaves the map drawn.
TEST_F(TiledSelectionJourneysTest, SelectingCellsOfATiledGridIsRefusedAndTold) {
    Start();
    KelControl* map = OpenMap("Kind");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_TRUE(m_Errors.isEmpty()) << Failures();
    const DPoint world = ToWorldTransformation(static_cast<const AbstrUnit*>(Item("Cells"))).Apply(DPoint(1.5, 5.5));
    const QPoint at = At(map, world);
    const QColor drawn = Pixel(map, at);
    ClickTool(map, "sbSelectObject");
    QTest::mouseClick(map, Qt::LeftButton, {}, at);
    DrawAll();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("Operation does not support tiled data")) << Failures();
    m_Errors.clear();
    EXPECT_FALSE(GridOf(map).GetSelectionAttr(false) &&
                 ReadSelection(GridOf(map).GetSelectionAttr(false), 32) != std::vector<bool>(32, false));
    EXPECT_EQ(Pixel(map, at), drawn);
    EXPECT_TRUE(static_cast<DataView*>(map->View())->GetSelectionOverlay().isEmpty());
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("Operation does not support tiled data"), std::string::npos) << complaints;
}

} // namespace
} // namespace kel::test
