// What a view keeps of itself and what it builds from the data, driven through the main window as a user does:
// a desktop left and taken up again, and what comes back of each view.
#include "MapJourneySupport.h"

#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/Legend.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/themes/Palette.h"

#include <QClipboard>
#include <QInputDialog>
#include <QMdiSubWindow>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const ViewDataModel = R"kel(container vdModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 12 {
    attribute<World> At: [{100, 100}, {100, 300}, {300, 300}, {300, 100}, {100, 400}, {100, 600}, {300, 600}, {300, 400}, {100, 700}, {100, 900}, {300, 900}, {300, 700}];
    attribute<Plots> Plot: Expr = "value(id(Corners) / 4, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Plots: nrofrows = 3, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
    attribute<Float64> H: [25, 5, 15];
    attribute<Float64> Depth: [3, 1, 2];
    attribute<String> Name: ['north', 'middle', 'south'];
  }
  unit<SPoint> Land: Range = "[{0, 0}, {4, 4})", DialogData = "World";
  attribute<UInt8> Height (Land): [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15];
  attribute<UInt32> LandColor (Land): DialogType = "Palette", Expr = "rgb(Height, Height, Height)";
  unit<UInt8> Kinds: nrofrows = 3 {
    attribute<UInt32> Colors: DialogType = "Palette", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
    attribute<UInt8> Breaks: DialogType = "Classification", [0, 5, 10];
  }
  container Nested {
    container Inner {
      attribute<Float64> Deep (Plots): [1, 2, 3];
    }
  }
  unit<UInt32> Tall: nrofrows = 40 {
    attribute<UInt32> Nr: Expr = "id(Tall) * 3";
  }
  unit<UInt32> Many: nrofrows = 60 {
    attribute<UInt32> Nr: Expr = "id(Many) * 7";
    attribute<UInt32> Column0: Expr = "id(Many) * 1000003";
    attribute<UInt32> Column1: Expr = "id(Many) * 2000006";
    attribute<UInt32> Column2: Expr = "id(Many) * 3000009";
    attribute<UInt32> Column3: Expr = "id(Many) * 4000012";
    attribute<UInt32> Column4: Expr = "id(Many) * 5000015";
    attribute<UInt32> Column5: Expr = "id(Many) * 6000018";
    attribute<UInt32> Column6: Expr = "id(Many) * 7000021";
    attribute<UInt32> Column7: Expr = "id(Many) * 8000024";
    attribute<UInt32> Column8: Expr = "id(Many) * 9000027";
    attribute<UInt32> Column9: Expr = "id(Many) * 10000030";
    attribute<UInt32> Column10: Expr = "id(Many) * 11000033";
    attribute<UInt32> Column11: Expr = "id(Many) * 12000036";
  }
}
)kel";
// clang-format on

class ViewDataJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("vdModel.kel", ViewDataModel))) << Failures();
    }
    /// File > New Desktop..., from "<EMPTY DESKTOP>", under the name, and drawn.
    void NewDesktop(const QString& name) {
        JourneyTestBase::NewDesktop(name);
        DrawAll();
    }
    /// Clicks the item's row in the tree and presses the view's shortcut; the new view's frame.
    KelControl* OpenView(const char* path, Qt::Key key) {
        // A closed dialog gives the activation back to the main window, as the desktop's window manager does.
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(m_Window.get());
        ClickItem(path);
        const std::size_t before = Windows().size();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), key,
                        Qt::ControlModifier);
        DrawAll();
        EXPECT_EQ(Windows().size(), before + 1) << path << ": " << Failures();
        return Windows().size() > before ? qobject_cast<KelControl*>(Windows().back()->Frame()) : nullptr;
    }
    /// The position of the column of the attribute; the column count when there is none.
    static SizeT ColumnOf(TableControl& table, const char* name) {
        for (SizeT j = 0; j != table.NrEntries(); ++j)
            if (const AbstrDataItem* attr = table.GetColumn(j)->GetActiveAttr();
                attr && std::string(attr->GetName()) == name)
                return j;
        return table.NrEntries();
    }
};

// A plot picked on the map with the information tool puts the table's cursor on its row, in the first column of
// data, the whole row selected. Left for the default desktop and taken up again, the table comes back so: the
// cursor is where it was within the selection, not moved to the selection's last column.
TEST_F(ViewDataJourneysTest, ATableCursorInsideItsSelectionComesBackWhereItWas) {
    Start();
    NewDesktop("Plots");
    KelControl* map = OpenView("Plots/Shape", Qt::Key_M);
    ASSERT_TRUE(map && map->View()) << Failures();
    KelControl* table = OpenView("Plots", Qt::Key_D);
    ASSERT_TRUE(table && table->View()) << Failures();
    m_Window->MdiArea()->setActiveSubWindow(qobject_cast<PrimaryDataViewer*>(map->parentWidget())->SubWindow());
    DrawAll();
    ClickTool(map, "sbInfo");
    // The middle plot: from (100, 400) to (300, 600).
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(200, 500)));
    DrawAll();
    // The table behind the map follows the focus once the user brings it forward.
    BringForward(table);
    const SizeT h = ColumnOf(TableOf(table), "H");
    ASSERT_LT(h, TableOf(table).NrEntries());
    const CaretRange rows = TableOf(table).RowRange(), cols = TableOf(table).ColRange();
    ASSERT_EQ(rows.caret, 1u) << Failures();
    ASSERT_EQ(cols.begin, 0u);
    ASSERT_EQ(cols.end, TableOf(table).NrEntries() - 1);
    ASSERT_GT(cols.caret, cols.begin);
    ASSERT_LT(cols.caret, cols.end) << "the cursor lies inside the selected row";

    OpenDesktop("<Default Desktop>");
    EXPECT_TRUE(Windows().empty());
    OpenDesktop("Plots");
    table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table) << Failures();
    EXPECT_EQ(TableOf(table).RowRange(), rows);
    EXPECT_EQ(TableOf(table).ColRange(), cols);
    // Drawn so too: the rest of the row inverted, black on its white, and the cursor's cell not.
    const QImage& image = static_cast<DataView*>(table->View())->GetImage();
    auto blackShare = [&](UInt32 column) {
        const QRect cell = TableOf(table).GetColumn(column)->CellRect(1).intersected(
            QRect(QPoint(), image.deviceIndependentSize().toSize()));
        int black = 0;
        for (int x = cell.left(); x <= cell.right(); ++x)
            black += Pixel(table, QPoint(x, cell.top() + 2)) == QColor(Qt::black);
        return cell.isEmpty() ? 0.0 : double(black) / cell.width();
    };
    EXPECT_LT(blackShare(cols.caret), 0.1);
    EXPECT_GT(blackShare(cols.end), 0.7);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table taller and wider than its window shows both scroll bars, 16 pixels across; a click on the vertical bar's
// arrow scrolls by one line of 10 pixels, and the rows are drawn that much higher; a click below its thumb scrolls
// by a page, the height of the rows in sight above the horizontal bar.
TEST_F(ViewDataJourneysTest, TheScrollBarsOfATableScrollByALineAndByAPage) {
    Start();
    KelControl* frame = OpenView("Many", Qt::Key_D);
    ASSERT_TRUE(frame && frame->View()) << Failures();
    auto* view = static_cast<TableDataView*>(frame->View());
    ScrollPort& port = view->GetViewControl().GetTablePort();
    QScrollBar* bar = port.GetScrollBar(Qt::Vertical);
    ASSERT_TRUE(bar && bar->isVisible()) << "60 rows do not fit";
    QScrollBar* across = port.GetScrollBar(Qt::Horizontal);
    ASSERT_TRUE(across && across->isVisible()) << "13 columns do not fit";
    EXPECT_EQ(bar->width(), 16);
    EXPECT_EQ(across->height(), 16);
    EXPECT_EQ(bar->geometry().right(), port.GetAbsDeviceRect().right());
    const SizeT nr = 0;
    const int top = TableOf(frame).GetColumn(nr)->CellRect(0).top();
    EXPECT_EQ(port.GetOffset().y(), 0);
    // The arrow at the bar's lower end.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
    DrawAll();
    EXPECT_EQ(port.GetOffset().y(), 10);
    EXPECT_EQ(TableOf(frame).GetColumn(nr)->CellRect(0).top(), top - 10);
    // What a click in the trough below the thumb does, where the style does not jump there instead.
    const int page = port.GetAbsDeviceRect().height() - 16;
    EXPECT_EQ(bar->pageStep(), page);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    DrawAll();
    EXPECT_EQ(port.GetOffset().y(), 10 + page);
    // Where the two bars meet, the port shows its own background, no cell of the table.
    const QRect r = port.GetAbsDeviceRect();
    const QRect corner(r.right() - 15, r.bottom() - 15, 16, 16);
    int cellPixels = 0;
    for (int y = corner.top(); y <= corner.bottom(); ++y)
        for (int x = corner.left(); x <= corner.right(); ++x)
            cellPixels += Pixel(frame, QPoint(x, y)) != QColor::fromRgb(ToArgb(port.GetBkColor()));
    EXPECT_EQ(cellPixels, 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table a little narrower than its window, and taller: its vertical bar covers the right end of the columns, so
// the horizontal bar shows too, and scrolled down to the end the last row shows whole above that bar.
TEST_F(ViewDataJourneysTest, TheLastRowOfATableThatNeedsBothBarsOnlyForTheVerticalOneShowsWhole) {
    Start();
    KelControl* frame = OpenView("Tall", Qt::Key_D);
    ASSERT_TRUE(frame && frame->View()) << Failures();
    auto* view = static_cast<TableDataView*>(frame->View());
    ScrollPort& port = view->GetViewControl().GetTablePort();
    TableControl& table = TableOf(frame);
    // The window's edge dragged to leave 8 pixels right of the columns.
    QMdiSubWindow* window = qobject_cast<PrimaryDataViewer*>(frame->parentWidget())->SubWindow();
    window->resize(window->width() + table.FullSize().width() + 8 - port.GetAbsDeviceRect().width(), window->height());
    DrawAll();
    ASSERT_EQ(port.GetAbsDeviceRect().width(), table.FullSize().width() + 8);
    QScrollBar* down = port.GetScrollBar(Qt::Vertical);
    QScrollBar* across = port.GetScrollBar(Qt::Horizontal);
    ASSERT_TRUE(down && down->isVisible()) << "40 rows do not fit";
    EXPECT_TRUE(across && across->isVisible()) << "the vertical bar covers the columns' right end";
    // The thumb dragged to the bar's end.
    down->triggerAction(QAbstractSlider::SliderToMaximum);
    DrawAll();
    const QRect last = table.GetColumn(0)->CellRect(table.NrRows() - 1);
    EXPECT_LE(last.bottom(), port.GetAbsDeviceRect().bottom() - 16) << "the last row lies under the bar";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Ctrl+C in a map, a table or a palette editor puts what the view shows on the clipboard as a picture.
TEST_F(ViewDataJourneysTest, CtrlCCopiesTheDrawingOfAMapATableOrAPaletteEditor) {
    Start();
    // Enter, the default view, opens the classification's palette editor.
    for (auto [path, key] :
         {std::pair("Plots/H", Qt::Key_M), std::pair("Plots", Qt::Key_D), std::pair("Kinds/Breaks", Qt::Key_Return)}) {
        SCOPED_TRACE(path);
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(m_Window.get());
        KelControl* frame = nullptr;
        if (key == Qt::Key_Return) {
            ClickItem(path);
            QTest::keyClick(m_Window->TreeView(), key);
            DrawAll();
            frame = ActiveFrame();
        } else {
            frame = OpenView(path, key);
        }
        ASSERT_TRUE(frame && frame->View()) << Failures();
        QApplication::clipboard()->clear();
        frame->setFocus();
        QTest::keyClick(frame, Qt::Key_C, Qt::ControlModifier);
        DrawAll();
        const QImage copied = QApplication::clipboard()->image();
        const QImage& shown = static_cast<DataView*>(frame->View())->GetImage();
        ASSERT_FALSE(copied.isNull());
        EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The columns of a table are kept apart by black lines, as its rows are.
TEST_F(ViewDataJourneysTest, BlackLinesSeparateTheColumnsOfATableAsTheyDoItsRows) {
    Start();
    KelControl* frame = OpenView("Plots", Qt::Key_D);
    ASSERT_TRUE(frame && frame->View()) << Failures();
    TableControl& table = TableOf(frame);
    ASSERT_GE(table.NrEntries(), 3u);
    const QColor black(Qt::black);
    for (SizeT j = 0; j + 1 != table.NrEntries(); ++j) {
        SCOPED_TRACE(j);
        const QRect cell = table.GetColumn(j)->CellRect(1), next = table.GetColumn(j + 1)->CellRect(1);
        if (cell.right() + 1 >= static_cast<DataView*>(frame->View())->GetImage().deviceIndependentSize().width())
            break;
        ASSERT_LT(cell.right(), next.left());
        // Between this column's cell and the next one's, and the line above the row.
        for (int x = cell.right() + 1; x < next.left(); ++x)
            EXPECT_EQ(Pixel(frame, QPoint(x, cell.center().y())), black) << x;
        EXPECT_EQ(Pixel(frame, QPoint(cell.center().x(), cell.top() - 1)), black);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// "Default View" opens, for each kind of item, the view that suits it best: a map for what has a place in the
// world, even a palette there; a palette editor for a palette or classification; a table for other attributes and
// for a container of them; nothing for a container whose attributes lie deeper.
TEST_F(ViewDataJourneysTest, TheDefaultViewOfEachKindOfItem) {
    Start();
    const struct {
        const char* path;
        int style; // -1: no view opens
    } cases[] = {
        {"Land", -1},
        {"Height", int(ViewStyle::Map)},
        {"LandColor", int(ViewStyle::Map)},
        {"Plots/Shape", int(ViewStyle::Map)},
        {"Plots/H", int(ViewStyle::Map)},
        {"Many/Nr", int(ViewStyle::Table)},
        {"Kinds/Colors", int(ViewStyle::Palette)},
        {"Kinds/Breaks", int(ViewStyle::Classification)},
        {"Many", int(ViewStyle::ContainerTable)},
        {"Nested/Inner", int(ViewStyle::ContainerTable)},
        {"Nested", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(m_Window.get());
        // The windows of the case before go first: an open map would take what suits it as a layer.
        if (!Windows().empty()) {
            ChooseMenu({"&Window", "C&lose All"});
            DrawAll();
        }
        ASSERT_TRUE(Windows().empty());
        ClickItem(c.path);
        const std::size_t before = Windows().size();
        if (c.style < 0) {
            // Nothing to open: the menu shows the entry grey.
            QMenuBar* bar = m_Window->menuBar();
            QAction* title = FindAction(bar->actions(), "&View");
            ASSERT_TRUE(title);
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
            ASSERT_TRUE(title->menu()->isVisible());
            QAction* entry = FindAction(title->menu()->actions(), "Default\tEnter");
            ASSERT_TRUE(entry) << Captions(title->menu()).toStdString();
            EXPECT_FALSE(entry->isEnabled());
            title->menu()->close();
            QTest::keyClick(m_Window->TreeView(), Qt::Key_Return);
            DrawAll();
            EXPECT_EQ(Windows().size(), before) << Failures();
            continue;
        }
        // Enter on the tree's row is the default view's key.
        QTest::keyClick(m_Window->TreeView(), Qt::Key_Return);
        DrawAll();
        ASSERT_EQ(Windows().size(), before + 1) << Failures();
        KelControl* frame = FrameOf(Windows().back());
        ASSERT_TRUE(frame && frame->View());
        EXPECT_EQ(frame->Style(), c.style);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map whose layer of depths the user hid under that of heights comes back so when its desktop is taken up
// again; its legend, hidden too, is not kept with the view and comes back shown.
TEST_F(ViewDataJourneysTest, AMapComesBackWithItsHiddenLayerHiddenAndItsLegendShown) {
    Start();
    NewDesktop("Plots");
    KelControl* map = OpenView("Plots/H", Qt::Key_M);
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Plots/Depth");
    LayerSet& layers = PortOf(map).GetLayerSet();
    ASSERT_EQ(layers.NrEntries(), 2u);
    auto* view = static_cast<GraphDataView*>(map->View());
    LayerControlSet& legend = view->GetMapControl().GetLegend();
    ASSERT_TRUE(legend.IsVisible());
    // A double click on the caption of the depths' legend entry, the upper one, hides their layer.
    ASSERT_EQ(legend.NrEntries(), 2u);
    QTest::mouseDClick(map, Qt::LeftButton, {}, legend.GetEntry(0)->GetAbsDeviceRect().topLeft() + QPoint(20, 6));
    DrawAll();
    ASSERT_FALSE(layers.GetLayer(1)->IsVisible());
    ASSERT_TRUE(layers.GetLayer(0)->IsVisible());
    // The layout button's first step shows the map alone.
    ClickTool(map, "sbShowToggle");
    DrawAll();
    ASSERT_FALSE(legend.IsVisible());
    const int portWidth = PortOf(map).GetAbsDeviceRect().width();

    OpenDesktop("<Default Desktop>");
    OpenDesktop("Plots");
    map = FrameOfStyle(ViewStyle::Map);
    ASSERT_TRUE(map) << Failures();
    view = static_cast<GraphDataView*>(map->View());
    EXPECT_TRUE(view->GetMapControl().GetLegend().IsVisible());
    EXPECT_LT(PortOf(map).GetAbsDeviceRect().width(), portWidth) << "the legend takes its part of the width";
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 2u);
    EXPECT_TRUE(PortOf(map).GetLayerSet().GetLayer(0)->IsVisible());
    EXPECT_FALSE(PortOf(map).GetLayerSet().GetLayer(1)->IsVisible());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
