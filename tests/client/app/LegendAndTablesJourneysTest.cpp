// Legends, tables and schemas as the user works them in the main window: the context menu of a column header, a
// column moved by dragging its header, and the schema of an item's suppliers.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/ItemSchemaView.h"
#include "viewer/scene/DataView.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/TableControl.h"
#include "viewer/table/TableViewControl.h"

#include <QMenu>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const TablesModel = R"kel(container ltModel {
  unit<UInt32> Plots: nrofrows = 4 {
    attribute<String> Name: ['north', 'east', 'south', 'west'];
    attribute<Float64> Area: [10, 20, 30, 40];
  }
}
)kel";
const char* const SuppliersModel = R"kel(container ltModel {
  container Plots {
    unit<UInt32> Cells: nrofrows = 2;
    attribute<Float64> Top (Cells): [1, 2];
  }
}
)kel";
// clang-format on

class LegendAndTablesJourneysTest : public MapJourneyTest {
protected:
    void Start(const char* model, bool admin = false) {
        ASSERT_TRUE(OpenMapWorkbench("ltModel.kel", model, admin ? 1 : 0)) << Failures();
    }
    /// A point inside the cell of the table's column at the row.
    static QPoint CellOf(KelControl* table, SizeT column, int row) {
        const DataItemColumn& c = Column(table, column);
        const QRect r = c.GetAbsDeviceRect();
        return QPoint(r.left() + 10, r.top() + 1 + row * (c.CellHeight() + 1) + c.CellHeight() / 2);
    }
};

// A right click on a column header selects the column, as a left press on it does, before its menu opens: the
// menu then offers what a selection of the column's rows allows (ramping the values), and the column's cells show
// selected, already while the menu is open.
TEST_F(LegendAndTablesJourneysTest, TheMenuOfAHeaderActsOnItsSelectedColumn) {
    Start(TablesModel);
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View()) << Failures();
    const SizeT area = ColumnOf(table, "Area");
    ASSERT_NE(area, SizeT(-1));
    // The cursor starts in another column.
    QTest::mouseClick(table, Qt::LeftButton, {}, CellOf(table, ColumnOf(table, "Name"), 1));
    DrawAll();
    const QColor before = Pixel(table, CellOf(table, area, 0) + QPoint(-8, 0));

    // What the menu offers, and what the column looks like while it is open.
    QStringList entries;
    QColor underMenu;
    WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
             [&](QWidget* popup) {
                 entries = MenuEntryPaths(static_cast<QMenu*>(popup));
                 underMenu = Pixel(table, CellOf(table, area, 0) + QPoint(-8, 0));
                 popup->close();
             });
    RightClick(table, HeaderRect(table, area).center());
    DrawAll();
    EXPECT_TRUE(entries.contains("Ramp Values")) << entries.join(", ").toStdString();
    const TableControl& body = TableOf(table);
    EXPECT_EQ(body.GetCursorColumn(), &Column(table, area));
    EXPECT_EQ(body.RowRange().begin, 0u);
    EXPECT_EQ(body.RowRange().end, 3u);
    EXPECT_NE(underMenu, before) << "the cells show selected already under the menu";
    EXPECT_EQ(Pixel(table, CellOf(table, area, 0) + QPoint(-8, 0)), underMenu);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A header dragged onto another moves its column there, selected; the header keeps the keys, so the column's
// cursor cell shows selected like its other cells, not as the cell being edited, and typing goes to the header.
TEST_F(LegendAndTablesJourneysTest, AColumnMovedByItsHeaderStaysSelectedWithTheKeysAtTheHeader) {
    Start(TablesModel);
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_EQ(ColumnOf(table, "Name"), 1u);
    ASSERT_EQ(ColumnOf(table, "Area"), 2u);
    QTest::mouseClick(table, Qt::LeftButton, {}, CellOf(table, 1, 2));
    DrawAll();

    Drag(table, HeaderRect(table, 2).center(), HeaderRect(table, 1).center());
    DrawAll();
    ASSERT_EQ(ColumnOf(table, "Area"), 1u) << "moved in front of the names";
    const DataItemColumn& area = Column(table, 1);
    auto* view = static_cast<DataView*>(table->View());
    EXPECT_EQ(view->CurrentActiveObject(), HeadersOf(table).GetHeader(1));
    EXPECT_FALSE(area.IsActive());
    // Every cell of the column shows selected, inverted to black beside its text.
    for (int row = 0; row != 4; ++row) {
        const QRect r = area.GetAbsDeviceRect();
        const QPoint blank(r.right() - 4, CellOf(table, 1, row).y());
        EXPECT_EQ(Pixel(table, blank), QColor(Qt::black)) << "row " << row;
    }
    // F2 edits the header's name, not a cell.
    QTest::keyClick(table, Qt::Key_F2);
    DrawAll();
    EXPECT_EQ(EditedText(table), "Area");
    QTest::keyClick(table, Qt::Key_Escape);
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// View > Process Schemes > Suppliers shows each supplier once, under the first item through which the depth-first
// visit reaches it: the container, which supplies both the attribute and its domain, hangs under the domain that
// is visited first, one column further right, and not beside the domain under the attribute.
TEST_F(LegendAndTablesJourneysTest, ASchemaOfSuppliersShowsASharedSupplierUnderTheFirstItemThatReachesIt) {
    Start(SuppliersModel, true);
    ClickItem("Plots/Top");
    ChooseMenu({"&View", "&Process Schemes", "&Suppliers"});
    DrawAll();
    KelControl* frame = ActiveFrame();
    ASSERT_TRUE(frame && frame->View()) << Failures();
    ASSERT_EQ(frame->Style(), int(ViewStyle::SupplierSchema));
    const SchemaNetwork& net = static_cast<const ItemSchemaView&>(*frame->View()).GetNetwork();
    ASSERT_EQ(net.names, (std::vector<std::string>{"Top", "Cells", "Plots", "ltModel"})) << Failures();
    EXPECT_EQ(net.locations, (std::vector<IPoint>{{0, 0}, {0, 80}, {0, 160}, {0, 240}}));
    EXPECT_EQ(net.from, (std::vector<UInt32>{0, 1, 2}));
    EXPECT_EQ(net.to, (std::vector<UInt32>{1, 2, 3}));
    // The schema keeps its region until the user zooms to all its nodes.
    ClickTool(frame, "sbZoomAllLayers");
    DrawAll();
    EXPECT_GT(InkAround(frame, DPoint(0, 160)), 0) << "the container's node and label";
    EXPECT_EQ(InkAround(frame, DPoint(-5, 80)), 0) << "nothing below the domain";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
