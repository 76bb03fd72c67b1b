// Maps of arcs and of grids of polygon numbers driven through the main window as a user does, checking what each
// draws: the pen of each road in either tile of a tiled domain, a map zoomed to its lanes when one lane has no
// points, the colours of a grid whose cells hold the numbers of polygons, and the numbered classes of a legend
// whose classes have no labels.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "tree/data/DataLocks.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/themes/Theme.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const ArcModel = R"kel(container alModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> RoadRows: nrofrows = 4 {
    attribute<World> Line (arc): Expr = "points2sequence(Ends/At, Ends/Road, Ends/Rank)";
  }
  unit<UInt32> Roads: Expr = "TiledUnit(convert(2, RoadRows))" {
    attribute<World> Line (arc): Expr = "lookup(convert(id(Roads), RoadRows), RoadRows/Line)";
    attribute<UInt32> Colour: DialogType = "PenColor", [rgb(200, 0, 0), rgb(0, 160, 0), rgb(0, 0, 200), rgb(200, 0, 200)];
    attribute<Float32> Width: DialogType = "PenWidth", [1, 3, 5, 7];
  }
  unit<UInt32> Lanes: nrofrows = 5 {
    attribute<World> Line (arc): Expr = "points2sequence(Ends/At, Ends/Lane, Ends/Rank)";
  }
  unit<UInt32> Ends: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 900}, {300, 100}, {300, 900}, {500, 100}, {500, 900}, {700, 100}, {700, 900}];
    attribute<RoadRows> Road: Expr = "value(id(Ends) / 2, RoadRows)";
    attribute<Lanes> Lane: Expr = "value(id(Ends) / 2, Lanes)";
    attribute<UInt32> Rank: Expr = "id(Ends) % 2";
  }
  unit<UInt32> Nodes: nrofrows = 3 {
    attribute<World> At: [{200, 200}, {200, 800}, {800, 800}];
  }
  unit<UInt32> Links: nrofrows = 2 {
    attribute<Nodes> From: [0, 1];
    attribute<Nodes> To: [1, 2];
  }
  unit<UInt32> Corners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 400}, {400, 400}, {400, 100}, {500, 500}, {500, 900}, {900, 900}, {900, 500}];
    attribute<Fields> Field: Expr = "value(id(Corners) / 4, Fields)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Fields: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Field, Corners/Rank)";
    attribute<Float32> Yield: [3, 8], cdf = "/YieldClasses/Breaks";
  }
  unit<UInt8> YieldClasses: nrofrows = 2 {
    attribute<Float32> Breaks: [0, 5];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 200, 0), rgb(0, 120, 0)];
  }
  unit<SPoint> Cells: Expr = "range(gridset(World, point(100.0, 100.0, World), point(0.0, 0.0, World), SPoint), point(Int16(0), Int16(0), SPoint), point(Int16(10), Int16(10), SPoint))";
  parameter<UInt32> One: [1];
  attribute<Fields> FieldOf (Cells): Expr = "poly2grid(Fields/Shape, Cells, One)";
  attribute<UInt32> Tint (Cells): DialogType = "BrushColor", Expr = "UInt32(FieldOf) * 200";
}
)kel";
// clang-format on

class ArcLayerJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("cfg/alModel.kel", ArcModel))) << Failures();
    }
    /// The pixels of the colour in the column of the frame's pixels through a world point, within 10 of it.
    static int RunOf(KelControl* frame, DPoint world, const QColor& color) {
        return PixelsAround(frame, world, 0, 10, [&](const QColor& p) { return p == color; });
    }
    static QColor AsShown(UInt32 color) { return QColor::fromRgb(ToArgb(color)); }
};

TEST_F(ArcLayerJourneysTest, RoadsOfATiledDomainAreDrawnInBothTilesWithThePenColourAndWidthOfEachRoad) {
    Start();
    // Two roads lie in each tile of two; each has a colour and a width of its own.
    KelControl* map = OpenMap("Roads/Line");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "tiled-roads");
    const struct {
        double row;
        QColor color;
        int width;
    } roads[] = {{100, QColor(200, 0, 0), 1},
                 {300, QColor(0, 160, 0), 3},
                 {500, QColor(0, 0, 200), 5},
                 {700, QColor(200, 0, 200), 7}};
    for (const auto& road : roads) {
        EXPECT_EQ(RunOf(map, DPoint(road.row, 500), road.color), road.width) << road.row;
        EXPECT_EQ(RunOf(map, DPoint(road.row, 200), road.color), road.width) << road.row;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ArcLayerJourneysTest, ALaneWithoutPointsLeavesTheMapZoomedToTheLanesThatHavePoints) {
    Start();
    // The fifth lane has no points, so no box: the map shows the four others across its width.
    KelControl* map = OpenMap("Lanes/Line");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "lanes");
    const WorldRect full = PortOf(map).CalcFullWorldRect();
    // The lanes reach from (100, 100) to (700, 900); the map adds a small margin around them.
    EXPECT_TRUE(full.first.first > 0 && full.first.first <= 100) << full.first.first;
    EXPECT_TRUE(full.first.second > 0 && full.first.second <= 100) << full.first.second;
    EXPECT_TRUE(full.second.first >= 700 && full.second.first < 1000) << full.second.first;
    EXPECT_TRUE(full.second.second >= 900 && full.second.second < 1000) << full.second.second;
    const QColor darkRed(128, 0, 0);
    for (double row : {100.0, 300.0, 500.0, 700.0})
        EXPECT_EQ(RunOf(map, DPoint(row, 500), darkRed), 1) << row;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ArcLayerJourneysTest, AGridOfPolygonNumbersIsClassifiedWhileAGridMarkedAsColoursShowsItsColours) {
    Start();
    // The cells hold the numbers of the fields, no colours: they fall into classes of the default ramp.
    KelControl* fields = OpenMap("FieldOf");
    ASSERT_TRUE(fields && fields->View()) << Failures();
    SavePicture(fields, "field-numbers");
    const Theme* theme = PortOf(fields).GetLayerSet().GetLayer(0)->GetTheme(AspectNr::BrushColor);
    ASSERT_TRUE(theme);
    EXPECT_FALSE(theme->IsDirectColor());
    const QColor first = Pixel(fields, At(fields, DPoint(250, 250)));
    const QColor second = Pixel(fields, At(fields, DPoint(650, 650)));
    for (const QColor& c : {first, second}) {
        EXPECT_NE(c, AsShown(0)) << "field 0 as a colour";
        EXPECT_NE(c, AsShown(1)) << "field 1 as a colour";
        EXPECT_NE(c, QColor(Qt::white));
    }
    EXPECT_NE(first, second);
    const Classification& classes = theme->GetClassification();
    ASSERT_FALSE(classes.colors.empty());
    EXPECT_EQ(first, AsShown(classes.colors.front()));
    EXPECT_EQ(second, AsShown(classes.colors.back()));
    // Values that the model marks as fill colours still show as they are.
    KelControl* tint = OpenMap("Tint");
    ASSERT_TRUE(tint && tint->View()) << Failures();
    EXPECT_EQ(Pixel(tint, At(tint, DPoint(250, 250))), AsShown(0));
    EXPECT_EQ(Pixel(tint, At(tint, DPoint(650, 650))), AsShown(200));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(ArcLayerJourneysTest, TheLegendOfClassesWithoutLabelsNumbersTheClasses) {
    Start();
    KelControl* map = OpenMap("Fields/Yield");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "yield-legend");
    LayerControlSet& legend = LegendOf(map);
    auto* entry = dynamic_cast<LayerControl*>(legend.GetEntry(0));
    ASSERT_TRUE(entry && entry->GetPalette());
    const PaletteControl& palette = *entry->GetPalette();
    // Colours, numbers, breaks and counts, in that order.
    ASSERT_EQ(palette.NrEntries(), 4u);
    const AbstrDataItem* labels = palette.GetColumn(1)->GetActiveAttr();
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->GetAbstrDomainUnit(), Item("YieldClasses"));
    {
        PreparedDataReadLock lock(labels, true);
        EXPECT_STREQ(labels->GetRefObj()->GetValueAsSharedStr(0).c_str(), "0");
        EXPECT_STREQ(labels->GetRefObj()->GetValueAsSharedStr(1).c_str(), "1");
    }
    EXPECT_EQ(palette.GetColumn(2)->GetActiveAttr(), Item("YieldClasses/Breaks"));
    // The numbers are written in their cells.
    const QImage& image = static_cast<DataView*>(map->View())->GetImage();
    for (UInt32 row = 0; row < 2; ++row) {
        const QRect cell = palette.GetColumn(1)->CellRect(row);
        int ink = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                ink += image.pixelColor(QPoint(x, y) * image.devicePixelRatio()).lightness() < 128;
        EXPECT_GT(ink, 3) << row;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
