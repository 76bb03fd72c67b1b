// Tables and legends driven through the main window as a user does: what a new table shows selected, when the
// context menu opens, and what a click in a legend entry makes active.
#include "JourneySupport.h"
#include "client/app/Startup.h"

#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/Legend.h"
#include "viewer/table/DataItemColumn.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPalette>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const TableModel = R"kel(container tjModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 12 {
    attribute<World> At: [{100, 100}, {100, 300}, {300, 300}, {300, 100}, {100, 400}, {100, 600}, {300, 600}, {300, 400}, {100, 700}, {100, 900}, {300, 900}, {300, 700}];
    attribute<Plots> Plot: Expr = "value(id(Corners) / 4, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt8> HClass: nrofrows = 3 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 0, 255), rgb(255, 255, 0)];
    attribute<String> Label: ['low', 'middle', 'high'];
  }
  unit<UInt32> Plots: nrofrows = 3, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
    attribute<Float64> H: [25, 5, 15], cdf = "HB";
    attribute<Float64> HB (HClass): [0, 10, 20];
    attribute<Float64> Depth: [3, 1, 2], cdf = "HB";
    attribute<String> Name: ['north', 'middle', 'south'];
  }
}
)kel";
// clang-format on

class TableJourneysTest : public CleanJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("tjModel.kel", TableModel))) << Failures();
    }
    /// Clicks the item's row in the tree and presses the view's shortcut; the new view's frame.
    KelControl* OpenView(const char* path, Qt::Key key) {
        ClickItem(path);
        const std::size_t before = Windows().size();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), key,
                        Qt::ControlModifier);
        DrawAll();
        EXPECT_EQ(Windows().size(), before + 1) << path << ": " << Failures();
        return Windows().size() > before ? qobject_cast<KelControl*>(Windows().back()->Frame()) : nullptr;
    }
    static QColor Pixel(KelControl* frame, QPoint p) {
        const QImage& image = static_cast<DataView*>(frame->View())->GetImage();
        return image.pixelColor(p * image.devicePixelRatio());
    }
    static ColumnHeaderControl* HeaderOf(KelControl* frame, SizeT column) {
        return static_cast<TableDataView*>(frame->View())->GetViewControl().GetHeader()->GetHeader(column);
    }
    /// The position of the column of the attribute; the column count when there is none.
    static SizeT ColumnOf(TableControl& table, const char* name) {
        for (SizeT j = 0; j != table.NrEntries(); ++j)
            if (const AbstrDataItem* attr = table.GetColumn(j)->GetActiveAttr();
                attr && std::string(attr->GetName()) == name)
                return j;
        return table.NrEntries();
    }
    /// A pixel of the cell right of its text, where only its background shows.
    static QPoint Blank(const QRect& cell) { return QPoint(cell.right() - 2, cell.center().y()); }
};

TEST_F(TableJourneysTest, ANewTableShowsNothingSelectedUntilACellIsClicked) {
    Start();
    KelControl* frame = OpenView("Plots", Qt::Key_D);
    ASSERT_TRUE(frame && frame->View());
    TableControl& table = TableOf(frame);
    const SizeT h = ColumnOf(table, "H"), depth = ColumnOf(table, "Depth");
    ASSERT_LT(h, table.NrEntries());
    ASSERT_LT(depth, table.NrEntries());
    EXPECT_TRUE(table.RowRange().IsNone());
    EXPECT_TRUE(table.ColRange().IsNone());
    const QColor white(Qt::white);
    auto cellShows = [&](SizeT j, UInt32 row) { return Pixel(frame, Blank(table.GetColumn(j)->CellRect(row))); };
    auto headerShows = [&](SizeT j) {
        return Pixel(frame, Blank(HeaderOf(frame, j)->GetAbsDeviceRect().adjusted(2, 2, -2, -2)));
    };
    // Every row and every header on its own white background: no row and no column is drawn inverted.
    for (SizeT j : {SizeT(0), h, depth}) {
        SCOPED_TRACE(j);
        for (UInt32 row = 0; row != 3; ++row)
            EXPECT_EQ(cellShows(j, row), white) << "row " << row;
        EXPECT_EQ(headerShows(j), white);
    }

    // A click in a cell of the second row puts the cursor there and highlights that column's header alone.
    QTest::mouseClick(frame, Qt::LeftButton, {}, table.GetColumn(h)->CellRect(1).center());
    DrawAll();
    EXPECT_EQ(table.RowRange().caret, 1u);
    EXPECT_EQ(table.ColRange().caret, h);
    EXPECT_NE(headerShows(h), white);
    EXPECT_EQ(headerShows(depth), white);
    EXPECT_EQ(cellShows(depth, 0), white);
    // Escape takes cursor and selection away again.
    QTest::keyClick(frame, Qt::Key_Escape);
    DrawAll();
    EXPECT_TRUE(table.RowRange().IsNone());
    EXPECT_EQ(headerShows(h), white);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(TableJourneysTest, TheContextMenuOpensWhenTheRightButtonIsReleased) {
    Start();
    KelControl* frame = OpenView("Plots", Qt::Key_D);
    ASSERT_TRUE(frame && frame->View());
    TableControl& table = TableOf(frame);
    const SizeT h = ColumnOf(table, "H");
    ASSERT_LT(h, table.NrEntries());
    const QPoint header = HeaderOf(frame, h)->GetAbsDeviceRect().center();

    bool pressed = false, openedWhilePressed = false, opened = false;
    WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
             [&](QWidget* popup) {
                 opened = true;
                 openedWhilePressed = pressed;
                 ClickThrough(static_cast<QMenu*>(popup), {"Sort on H", "Ascending"});
                 if (QWidget* left = QApplication::activePopupWidget())
                     left->close();
             });
    pressed = true;
    QTest::mousePress(frame, Qt::RightButton, {}, header);
    pressed = false;
    EXPECT_FALSE(opened) << "the press alone opens no menu";
    QTest::mouseRelease(frame, Qt::RightButton, {}, header);
    DrawAll();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(openedWhilePressed);
    // The chosen command ran: the heights 5, 15 and 25.
    EXPECT_TRUE(table.IsSorted());
    EXPECT_EQ(table.GetRecordIndex(0), 1u);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(TableJourneysTest, AClickInALegendEntrysPaletteMakesItsLayerTheActiveOne) {
    Start();
    KelControl* map = OpenView("Plots/H", Qt::Key_M);
    ASSERT_TRUE(map && map->View());
    // A second layer on top, the active one now.
    m_Window->RevealItem(Item("Plots/Depth"));
    std::unique_ptr<QMimeData> data(m_Window->TreeModel()->mimeData({m_Window->TreeView()->currentIndex()}));
    ASSERT_TRUE(data);
    QDragEnterEvent enter(map->rect().center(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(map, &enter);
    QDropEvent drop(map->rect().center(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(map, &drop);
    DrawAll();
    auto* view = static_cast<GraphDataView*>(map->View());
    LayerSet& layers = PortOf(map).GetLayerSet();
    ASSERT_EQ(layers.NrEntries(), 2u);
    GraphicLayer* heights = layers.GetLayer(0);
    GraphicLayer* depths = layers.GetLayer(1);
    ASSERT_TRUE(depths->IsActive());
    LayerControlSet& legend = view->GetMapControl().GetLegend();
    auto entryOf = [&](GraphicLayer* layer) -> LayerControl* {
        for (SizeT i = 0; i < legend.NrEntries(); ++i)
            if (auto* e = dynamic_cast<LayerControl*>(legend.GetEntry(i)); e && e->GetLayer() == layer)
                return e;
        return nullptr;
    };
    LayerControl* entry = entryOf(depths);
    ASSERT_TRUE(entryOf(heights) && entry);
    // The pixels of an entry's caption line in the highlight colour: its background while the layer is active.
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    auto highlighted = [&](LayerControl* e) {
        const QRect r = e->CaptionRect();
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += Pixel(map, QPoint(x, y)) == highlight;
        return n;
    };
    // The heights made active by a click on their caption.
    QTest::mouseClick(map, Qt::LeftButton, {}, entryOf(heights)->GetAbsDeviceRect().topLeft() + QPoint(20, 6));
    DrawAll();
    ASSERT_TRUE(heights->IsActive());
    ASSERT_FALSE(depths->IsActive());
    EXPECT_EQ(highlighted(entry), 0);

    // The label of the depths' first class: the click lands in the palette, not on the entry's caption.
    const QRect box = entry->ClassBox(0);
    ASSERT_FALSE(box.isEmpty()) << "the depths' entry shows its classes";
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(box.right() + 30, box.center().y()));
    DrawAll();
    EXPECT_TRUE(entry->IsActive()) << "the entry is on the chain of the view's active object";
    EXPECT_TRUE(depths->IsActive());
    EXPECT_FALSE(heights->IsActive());
    EXPECT_EQ(layers.GetActiveLayer(), depths);
    EXPECT_GT(highlighted(entry), 100) << "the caption shows the active layer";
    EXPECT_EQ(highlighted(entryOf(heights)), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(TableJourneysTest, TheSampleStartsWithItsRegionsTableShowingNothingSelected) {
    JourneyTestBase::Start(DataSettings());
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {CopySample(true)}));
    DrawAll();
    KelControl* frame = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(frame) << Failures();
    TableControl& table = TableOf(frame);
    ASSERT_EQ(table.NrRows(), 4u);
    EXPECT_TRUE(table.RowRange().IsNone());
    EXPECT_TRUE(table.ColRange().IsNone());
    const QColor white(Qt::white);
    for (const char* name : {"AreaHa", "Inhabitants"}) {
        SCOPED_TRACE(name);
        const SizeT j = ColumnOf(table, name);
        ASSERT_LT(j, table.NrEntries());
        EXPECT_EQ(Pixel(frame, Blank(table.GetColumn(j)->CellRect(0))), white) << "the first row";
        EXPECT_EQ(Pixel(frame, Blank(HeaderOf(frame, j)->GetAbsDeviceRect().adjusted(2, 2, -2, -2))), white);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
