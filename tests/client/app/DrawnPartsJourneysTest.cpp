// Parts of the program that a user meets in the window, driven as a user does: the links of a network, the columns
// of a table, the item tree and the detail pages.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/TableControl.h"

#include <QTest>

#include <string>

namespace kel::test {
namespace {
// clang-format off
const std::string DrawnModel = std::string(R"kel(container dpModel {
  unit<DPoint> World: Range = "[{0, 0}, {100, 100})";
  unit<UInt32> Nodes: nrofrows = 4 {
    attribute<World> At: [{10, 10}, {10, 90}, {90, 90}, {90, 10}];
  }
  unit<UInt32> Links: nrofrows = 4 {
    attribute<Nodes> F1: [0, 1, 2, 3];
    attribute<Nodes> F2: [1, 2, 2, null];
  }
  unit<UInt32> ManyLinks: nrofrows = 100000 {
    attribute<Nodes> F1: Expr = "value(id(ManyLinks) / 99999 * 2, Nodes)";
    attribute<Nodes> F2: Expr = "value(id(ManyLinks) / 99999 * 2 + 1, Nodes)";
  }
  unit<UInt32> Plots: nrofrows = 4 {
    attribute<Float64> H: [25, 5, 15, 5];
    attribute<Float64> Zero: [0, 0, 0, 0];
    attribute<Float64> Twice: Expr = "H * 2.0";
    attribute<Bool> Dry: [true, false, true, false];
    attribute<String> Name: ['north', 'middle', 'south', 'east'];
  }
  unit<UInt32> Plain: nrofrows = 1, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{50, 50}];
  }
  unit<UInt32> Unsized: nrofrows = 1, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{50, 50}];
    parameter<Float32> SymbolSize: DialogType = "SymbolSize", [-9999];
  }
  unit<UInt32> Sized: nrofrows = 1, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{50, 50}];
    parameter<Float32> SymbolSize: DialogType = "SymbolSize", [30];
  }
  container Hid: IsHidden = "True" {
    parameter<Float64> Secret: [1];
  }
  parameter<Float64> )kel") + "L" + std::string(299, 'x') + R"kel(: [7];
}
)kel";
// clang-format on

class DrawnPartsJourneysTest : public MapJourneyTest {
protected:
    void Start(std::uint32_t moreFlags = 0) {
        ASSERT_TRUE(OpenMapWorkbench("cfg/dpModel.kel", DrawnModel, moreFlags)) << Failures();
    }
    static QColor LinkColour() { return QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultLineColor)); }
    /// The pixels of the link colour along a short stretch around the world point.
    static int LinkPixelsAround(KelControl* map, DPoint world) {
        return PixelsAround(map, world, 3, 3, [](const QColor& p) { return p == LinkColour(); });
    }
};

// The nodes of a map with both link ends dropped on it are joined by straight lines in the links' default colour:
// a link to the same node draws nothing to see, and a link whose end is undefined is left out. With the pen group
// switched off the links go and the nodes stay.
TEST_F(DrawnPartsJourneysTest, TheLinksOfANetworkJoinTheirNodesAndGoWithThePenGroup) {
    Start();
    KelControl* map = OpenMap("Nodes/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Links/F1");
    DropItem(map, "Links/F2");
    DrawAll();
    SavePicture(map, "network");
    EXPECT_GT(LinkPixelsAround(map, DPoint(10, 50)), 0) << "link 0 to 1";
    EXPECT_GT(LinkPixelsAround(map, DPoint(50, 90)), 0) << "link 1 to 2";
    EXPECT_EQ(LinkPixelsAround(map, DPoint(50, 10)), 0) << "link 3 has no second end";
    EXPECT_EQ(LinkPixelsAround(map, DPoint(90, 50)), 0) << "nothing joins 2 and 3";
    auto* entry = dynamic_cast<LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(entry);
    ChooseInNextPopup({"Select SubLayer(s)", "Pen", "Visible"});
    RightClick(map, entry->CaptionRect().center());
    DrawAll();
    EXPECT_TRUE(entry->GetLayer()->IsGroupHidden(AspectGroup::Pen));
    EXPECT_EQ(LinkPixelsAround(map, DPoint(10, 50)), 0);
    const QColor node = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultSymbolColor));
    EXPECT_GT(PixelsAround(map, DPoint(10, 10), 3, 3, [&](QColor p) { return p == node; }), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table of numbers, truth values and texts: numbers and truth values start 60 pixels wide, texts 120.
TEST_F(DrawnPartsJourneysTest, ColumnsOfNumbersAndTruthValuesStartNarrowAndOfTextsWide) {
    Start();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View()) << Failures();
    for (const char* numeric : {"H", "Zero", "Dry"})
        EXPECT_EQ(ColumnNamed(table, numeric)->CellWidth(), DataItemColumn::c_NumericWidth) << numeric;
    EXPECT_EQ(ColumnNamed(table, "Name")->CellWidth(), DataItemColumn::c_TextWidth);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Shares of a total of 0 show the plain value; other shares show as a percentage of the total.
TEST_F(DrawnPartsJourneysTest, SharesOfATotalOfZeroShowThePlainValue) {
    Start();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View()) << Failures();
    for (const char* name : {"H", "Zero"}) {
        DataItemColumn* column = ColumnNamed(table, name);
        ChooseInNextPopup({"&Relative Display (as % of total)"});
        RightClick(table, column->CellRect(0).center());
        DrawAll();
        ASSERT_TRUE(column->IsRelativeDisplay()) << name;
    }
    EXPECT_EQ(std::string(ColumnNamed(table, "H")->GetCellText(0).c_str()), "50 %");
    EXPECT_EQ(std::string(ColumnNamed(table, "H")->GetCellText(1).c_str()), "10 %");
    EXPECT_EQ(std::string(ColumnNamed(table, "Zero")->GetCellText(0).c_str()), "0");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Cells with a frame: a click in the frame's 2 pixels leaves the cursor where it is; one inside the cell moves it.
TEST_F(DrawnPartsJourneysTest, AClickInTheFrameOfACellLeavesTheCursor) {
    Start();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* column = ColumnNamed(table, "H");
    column->SetElemBorder(true);
    DrawAll();
    QTest::mouseClick(table, Qt::LeftButton, {}, column->CellRect(0).center());
    DrawAll();
    ASSERT_EQ(column->GetCurrentRow(), 0u);
    const QRect cell = column->CellRect(2);
    EXPECT_EQ(cell.width(), DataItemColumn::c_NumericWidth + 4);
    for (QPoint inFrame : {cell.topLeft() + QPoint(1, 10), cell.topLeft() + QPoint(20, 1),
                           cell.bottomRight() - QPoint(0, 10), cell.bottomRight() - QPoint(20, 1)}) {
        QTest::mouseClick(table, Qt::LeftButton, {}, inFrame);
        DrawAll();
        EXPECT_EQ(column->GetCurrentRow(), 0u) << inFrame.x() << "," << inFrame.y();
    }
    QTest::mouseClick(table, Qt::LeftButton, {}, cell.center());
    DrawAll();
    EXPECT_EQ(column->GetCurrentRow(), 2u);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A name of 300 characters shows as its first 250 and "..."; outside the administrator mode a hidden item has no
// row, and revealing it leaves no row chosen.
TEST_F(DrawnPartsJourneysTest, LongNamesAreCutAndHiddenItemsAreNotRevealed) {
    Start();
    const std::string longName = "L" + std::string(299, 'x');
    ClickItem(longName.c_str());
    const QModelIndex shown = m_Window->TreeView()->currentIndex();
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(shown.data().toString(), QString::fromStdString(longName.substr(0, 250)) + "...");
    m_Window->RevealItem(Item("Hid/Secret"));
    DrawAll();
    EXPECT_TRUE(m_Window->TreeView()->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A value being typed into a cell is taken when the cursor leaves the cell: for another row of the column, and for
// a cell of another column. A click on the line between two rows leaves the cursor where it is.
TEST_F(DrawnPartsJourneysTest, ATypedValueIsTakenWhenTheCursorLeavesItsCell) {
    Start();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* h = ColumnNamed(table, "H");
    auto typeWithoutReturn = [&](UInt32 row, const char* typed) {
        QTest::mouseClick(table, Qt::LeftButton, {}, h->CellRect(row).center());
        DrawAll();
        QTest::keyClick(table, Qt::Key_F2);
        QTest::keyClick(table, Qt::Key_End);
        QTest::keyClick(table, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(table, typed);
    };
    typeWithoutReturn(0, "77");
    QTest::mouseClick(table, Qt::LeftButton, {}, h->CellRect(2).center());
    DrawAll();
    typeWithoutReturn(1, "66");
    QTest::mouseClick(table, Qt::LeftButton, {}, ColumnNamed(table, "Name")->CellRect(3).center());
    DrawAll();
    EXPECT_EQ(ValuesOf("Plots/H", 4), (QStringList{"77", "66", "15", "5"}));
    QTest::mouseClick(table, Qt::LeftButton, {}, h->CellRect(1).center());
    DrawAll();
    ASSERT_EQ(h->GetCurrentRow(), 1u);
    const QRect second = h->CellRect(2);
    QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(second.center().x(), second.top() - 1));
    DrawAll();
    EXPECT_EQ(h->GetCurrentRow(), 1u) << "the separator above row 2";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A size given to all symbols by a parameter: a size of -9999 leaves the layer's own size, another size sets it.
TEST_F(DrawnPartsJourneysTest, ASymbolSizeParameterOfMinus9999LeavesTheDefaultSize) {
    Start();
    const QColor symbol = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultSymbolColor));
    auto symbolPixels = [&](const char* path) {
        KelControl* map = OpenMap(path);
        EXPECT_TRUE(map && map->View()) << Failures();
        if (!map || !map->View())
            return -1;
        DrawAll();
        return PixelsAround(map, DPoint(50, 50), 40, 40, [&](QColor p) { return p == symbol; });
    };
    const int plain = symbolPixels("Plain/At");
    ASSERT_GT(plain, 0);
    EXPECT_EQ(symbolPixels("Unsized/At"), plain);
    EXPECT_GT(symbolPixels("Sized/At"), plain);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A hundred thousand links drawn in slices of the idle time: the drawing resumes where it gave way, and the last
// link, the only one between its two nodes, shows in the end.
TEST_F(DrawnPartsJourneysTest, ALinkDrawingThatGivesWayResumesWhereItStopped) {
    Start();
    ASSERT_EQ(ValuesOf("ManyLinks/F2", 1), QStringList{"1"});
    KelControl* map = OpenMap("Nodes/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "ManyLinks/F1");
    DropItem(map, "ManyLinks/F2");
    ASSERT_EQ(ValuesOf("ManyLinks/F1", 1), QStringList{"0"});
    // Drawn again from the start, as after a change of the view.
    static_cast<DataView*>(map->View())->InvalidateAll();
    EXPECT_GE(PassesUntilIdle(), 2) << "the drawing gave way to the event loop";
    EXPECT_GT(LinkPixelsAround(map, DPoint(10, 50)), 0) << "the many links from 0 to 1";
    EXPECT_GT(LinkPixelsAround(map, DPoint(90, 50)), 0) << "the last link, from 2 to 3";
    EXPECT_EQ(LinkPixelsAround(map, DPoint(50, 90)), 0) << "nothing joins 1 and 2";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Shares follow the values: a value typed into a column changes the total that its shares are taken of, and so
// does one typed into the supplier of a calculated column.
TEST_F(DrawnPartsJourneysTest, SharesFollowAValueTypedIntoTheColumnOrItsSupplier) {
    Start();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* h = ColumnNamed(table, "H");
    DataItemColumn* twice = ColumnNamed(table, "Twice");
    for (DataItemColumn* column : {h, twice}) {
        ChooseInNextPopup({"&Relative Display (as % of total)"});
        RightClick(table, column->CellRect(0).center());
        DrawAll();
    }
    ASSERT_EQ(std::string(h->GetCellText(1).c_str()), "10 %");
    ASSERT_EQ(std::string(twice->GetCellText(1).c_str()), "10 %");
    QTest::mouseClick(table, Qt::LeftButton, {}, h->CellRect(0).center());
    DrawAll();
    QTest::keyClick(table, Qt::Key_F2);
    QTest::keyClick(table, Qt::Key_End);
    QTest::keyClick(table, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(table, "75");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    EXPECT_EQ(ValuesOf("Plots/H", 1), QStringList{"75"});
    for (DataItemColumn* column : {h, twice}) {
        EXPECT_EQ(std::string(column->GetCellText(0).c_str()), "75 %");
        EXPECT_EQ(std::string(column->GetCellText(1).c_str()), "5 %");
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The links follow their ends: a node typed into a link end in a table moves that link in the open map.
TEST_F(DrawnPartsJourneysTest, ALinkFollowsAnEndTypedIntoATable) {
    Start();
    KelControl* map = OpenMap("Nodes/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Links/F1");
    DropItem(map, "Links/F2");
    ASSERT_EQ(LinkPixelsAround(map, DPoint(90, 50)), 0);
    KelControl* table = OpenTableOf("Links");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* f2 = ColumnNamed(table, "F2");
    QTest::mouseClick(table, Qt::LeftButton, {}, f2->CellRect(2).center());
    DrawAll();
    QTest::keyClick(table, Qt::Key_F2);
    QTest::keyClick(table, Qt::Key_End);
    QTest::keyClick(table, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(table, "3");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    ASSERT_EQ(ValuesOf("Links/F2", 3), (QStringList{"1", "2", "3"}));
    BringForward(map);
    DrawAll();
    SavePicture(map, "moved-link");
    EXPECT_GT(LinkPixelsAround(map, DPoint(90, 50)), 0) << "link 2 now runs from 2 to 3";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
