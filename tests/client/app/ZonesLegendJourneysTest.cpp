// Journeys over maps of zones whose values are kept in tiles, and over the legend's clicks and drags: what the
// map shows must follow the classes of the zones' values and the order and visibility the user gives the layers.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/Legend.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
/// Six zones in two tiles of three, their depths classified by breaks 0, 10, 10 and 20 into red, green, blue and
/// yellow; a grid of two rows by four columns names a zone per cell, the zones of both tiles side by side in each
/// row, and one cell lies in no zone. Level is a second grid over the same field, in the same classes.
const char* const TiledZonesModel = R"kel(container tzModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {2, 4})", DialogData = "World";
  unit<UInt32> Whole: Range = "[0, 6)";
  unit<UInt32> Zone: Expr = "TiledUnit(value(3, Whole))", DialogType = "map", DialogData = "ZoneGrid" {
    attribute<Int32> Depth: Expr = "iif(id(Zone) == 0, Int32(15), iif(id(Zone) == 1, Int32(10), iif(id(Zone) == 2, Int32(5), iif(id(Zone) == 3, Int32(25), iif(id(Zone) == 4, Int32(-1), Int32(-9999))))))", cdf = "/Kinds/Breaks";
  }
  attribute<Zone> ZoneGrid (Field): Expr = "union_data(Field, value(0, Zone), value(3, Zone), value(1, Zone), value(4, Zone), value(2, Zone), value(5, Zone), value(4294967295, Zone), value(3, Zone))";
  attribute<Int32> Level (Field): Expr = "Int32(pointcol(id(Field))) * Int32(8)", cdf = "/Kinds/Breaks";
  unit<UInt8> Kinds: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 0)];
    attribute<Int32> Breaks: DialogType = "Classification", [0, 10, 10, 20];
  }
}
)kel";
// clang-format on

class ZonesLegendJourneysTest : public MapJourneyTest {};

// A map of the zones' depths through the grid of zones: each cell shows the class of its zone's depth, whichever
// tile holds the zone, also where the cells of one row lie in zones of both tiles; a depth below every break, an
// undefined depth and a cell of no zone show no class colour.
TEST_F(ZonesLegendJourneysTest, EachCellShowsTheClassOfItsZoneWhicheverTileHoldsTheZone) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/tzModel.kel", TiledZonesModel)) << Failures();
    KelControl* map = OpenMap("Zone/Depth");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbZoomAllLayers");
    DrawAll();
    SavePicture(map, "tiled-zones");
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), yellow(255, 255, 0);
    // Zones 0 to 5 hold 15, 10, 5, 25, -1 and undefined: classes 2, 2, 0, 3 and none twice.
    const int zoneOfCell[8] = {0, 3, 1, 4, 2, 5, -1, 3};
    const std::vector<QColor> classOfZone{blue, blue, red, yellow, QColor(), QColor()};
    for (int cell = 0; cell != 8; ++cell) {
        const int zone = zoneOfCell[cell];
        const QColor seen = CellColour(map, cell / 4, cell % 4);
        // Every device row and column of the cell shows the same.
        const QPoint at = AtCell(map, cell / 4, cell % 4);
        EXPECT_EQ(Pixel(map, at + QPoint(0, 3)).name().toStdString(), seen.name().toStdString()) << "cell " << cell;
        EXPECT_EQ(Pixel(map, at + QPoint(3, 0)).name().toStdString(), seen.name().toStdString()) << "cell " << cell;
        if (zone >= 0 && classOfZone[std::size_t(zone)].isValid())
            EXPECT_EQ(seen.name().toStdString(), classOfZone[std::size_t(zone)].name().toStdString())
                << "cell " << cell;
        else
            EXPECT_TRUE(seen != red && seen != green && seen != blue && seen != yellow)
                << "cell " << cell << " shows " << seen.name().toStdString();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Two grids on one map show one at a time: a double click on the hidden one's legend entry shows it and hides the
// other, with Shift held both show. A layer that is hidden keeps its details off in its view settings, and gets
// them back when it shows again.
TEST_F(ZonesLegendJourneysTest, ADoubleClickShowsOneGridAtATimeUnlessShiftIsHeld) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/tzModel.kel", TiledZonesModel)) << Failures();
    KelControl* map = OpenMap("Zone/Depth");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_TRUE(map->AddItem(Item("Level")));
    DrawAll();
    LayerControlSet& legend = LegendOf(map);
    ASSERT_EQ(legend.NrEntries(), 2u);
    auto entry = [&](SizeT i) { return static_cast<LayerControl*>(legend.GetEntry(i)); };
    GraphicLayer* level = entry(0)->GetLayer();
    GraphicLayer* depth = entry(1)->GetLayer();
    ASSERT_EQ(level->GetSourceAttr(), AsDataItem(Item("Level")));
    auto detailsStored = [](const GraphicLayer* layer) {
        const TreeItem* setting =
            layer->GetContext() ? layer->GetContext()->GetConstSubTreeItemByID(TokenID("DetailsVisible")) : nullptr;
        if (!setting)
            return std::string("none");
        PreparedDataReadLock lock(AsDataItem(setting), true);
        return std::string(AsDataItem(setting)->GetRefObj()->GetValueAsFloat64(0) ? "on" : "off");
    };
    EXPECT_TRUE(level->AllVisible());
    EXPECT_FALSE(depth->AllVisible()) << "the grid added later hides the other";
    EXPECT_FALSE(depth->DetailsVisible());
    EXPECT_EQ(detailsStored(depth), "off");

    QTest::mouseDClick(map, Qt::LeftButton, {}, entry(1)->CaptionRect().center());
    DrawAll();
    EXPECT_TRUE(depth->AllVisible());
    EXPECT_FALSE(level->AllVisible()) << "showing one grid hides the other";
    EXPECT_TRUE(depth->DetailsVisible());
    EXPECT_EQ(detailsStored(depth), "on");
    EXPECT_EQ(detailsStored(level), "off");

    QTest::mouseDClick(map, Qt::LeftButton, Qt::ShiftModifier, entry(0)->CaptionRect().center());
    DrawAll();
    EXPECT_TRUE(depth->AllVisible()) << "with Shift held the other grid stays";
    EXPECT_TRUE(level->AllVisible());
    EXPECT_EQ(detailsStored(level), "on");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
