// The legend of a map of polygons driven through the main window as a user does: the menus of its entries and of
// its own area.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"

#include <QMenu>
#include <QTest>

#include <functional>

namespace kel::test {
namespace {
// clang-format off
const char* const FieldsModel = R"kel(container tlModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 400}, {400, 400}, {400, 100}, {600, 600}, {600, 900}, {900, 900}, {900, 600}];
    attribute<Fields> Field: Expr = "value(id(Corners) / 4, Fields)";
    attribute<Plots> Plot: Expr = "value(id(Corners) / 4, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Fields: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Field, Corners/Rank)";
  }
  unit<UInt32> Plots: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
  }
}
)kel";
// clang-format on

class MapsThirdLookJourneysTest : public MapJourneyTest {
protected:
    void Start() { ASSERT_TRUE(OpenMapWorkbench("cfg/tlModel.kel", FieldsModel)) << Failures(); }
    /// A point of the legend's own area, below its entries.
    static QPoint BelowEntries(KelControl* map) {
        return LegendOf(map).GetAbsDeviceRect().bottomLeft() + QPoint(10, -4);
    }
};

// The legend's own area offers what the legend does with its entries: showing those that were hidden, and only
// while one is; the map's layout button is what hides the legend itself.
TEST_F(MapsThirdLookJourneysTest, TheLegendsOwnMenuOffersOnlyToShowHiddenEntriesAndOnlyWhileOneIsHidden) {
    Start();
    KelControl* map = OpenMap("Fields/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Plots/Shape");
    LayerControlSet& legend = LegendOf(map);
    ASSERT_EQ(legend.NrEntries(), 2u);
    // With every entry shown, the legend's own area has nothing to offer, and no menu opens there.
    EXPECT_EQ(MenuEntriesAt(map, BelowEntries(map), false), QStringList())
        << MenuEntriesAt(map, BelowEntries(map), false).join(", ").toStdString();

    // The upper entry, the plots, hidden through its own menu.
    GraphicObject& upper = *legend.GetEntry(0);
    ChooseInNextPopup({"Hide LayerControl for Shape [m]"});
    RightClick(map, upper.GetAbsDeviceRect().topLeft() + QPoint(20, 5));
    DrawAll();
    ASSERT_FALSE(upper.IsVisible());
    const QStringList hidden = MenuEntriesAt(map, BelowEntries(map), false);
    EXPECT_EQ(hidden, QStringList({"&Show Hidden LayerControls"}));
    ChooseInNextPopup({"&Show Hidden LayerControls"});
    RightClick(map, BelowEntries(map));
    DrawAll();
    EXPECT_TRUE(upper.IsVisible());
    EXPECT_TRUE(legend.IsVisible());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
