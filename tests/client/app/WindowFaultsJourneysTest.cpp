// Windows that told of success where the work behind them failed, or showed values other than the model's: each
// journey drives the window as a modeller does and checks what it says against what the model holds.
#include "MapJourneySupport.h"

#include "../wizards/DialogEvents.h"

#include "client/views/HistogramParameters.h"
#include "client/wizards/UnitWizard.h"
#include "tree/api/DataValues.h"
#include "viewer/layers/GridLayer.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <cstring>
#include <functional>

namespace kel::test {
namespace {

// clang-format off
const char* const FaultsModel = R"kel(container wfModel {
  container Units { unit<UInt32> Region: nrofrows = 3; }
  container Heights: StorageName = "%projDir%/data/heights.asc", StorageReadOnly = "True" {
    unit<SPoint> Cells;
    attribute<Float32> GridData (Cells);
  }
}
)kel";

// Items of four regions: one good, one whose file is missing, one calculated from that and one whose integrity check
// refuses two of its values.
const char* const FailedColumnsModel = R"kel(container wfColumns {
  unit<UInt32> Region: nrofrows = 4;
  container Data {
    attribute<Float64> Fine (Region): Expr = "Float64(id(Region))";
    attribute<Float64> Missing (Region): StorageName = "%projDir%/data/missing.dbf";
    attribute<Float64> Twice (Region): Expr = "Missing * 2.0";
    attribute<Float64> Pop (Region): Expr = "Float64(id(Region)) * 10.0 + 5.0", IntegrityCheck = "Pop < 30.0";
  }
}
)kel";

// A grid of 2 rows by 4 columns whose one tile holds columns 2 and 3, its cells' values, and zones of its rows that
// a map shows through the grid.
const char* const PartialTileModel = R"kel(container wfTile {
  unit<DPoint> World: Range = "[{0, 0}, {10, 10})";
  unit<SPoint> Whole: Range = "[{0, 0}, {2, 4})";
  unit<UInt32> T: nrofrows = 1;
  attribute<Whole> Lo (T): Expr = "const(point(Int16(0), Int16(2), Whole), T)";
  attribute<Whole> Hi (T): Expr = "const(point(Int16(2), Int16(4), Whole), T)";
  unit<SPoint> Cells: Expr = "TiledUnit(Lo, Hi)", DialogData = "World";
  attribute<UInt8> Quarter (Cells): Expr = "UInt8(pointcol(id(Cells))) + UInt8(pointrow(id(Cells))) * UInt8(4)";
  unit<UInt8> Zones: nrofrows = 2, DialogType = "map", DialogData = "ZoneOf" {
    attribute<UInt8> Code: [10, 20];
  }
  attribute<Zones> ZoneOf (Cells): Expr = "value(UInt8(pointrow(id(Cells))), Zones)";
}
)kel";

// Integers of several types over five regions.
const char* const CountsModel = R"kel(container wfCounts {
  unit<UInt32> Region: nrofrows = 5;
  unit<Int32> Level: Range = "[0, 20)";
  unit<UInt8> Small: nrofrows = 16;
  container Data {
    attribute<Int32> Plain32 (Region): [-2, 5, 5, 9, 12];
    attribute<Level> Ranged32 (Region): [1, 5, 5, 9, 12];
    attribute<Int16> Plain16 (Region): [1, 5, 5, 9, 12];
    attribute<Int8> Plain8 (Region): [1, 5, 5, 9, 12];
    attribute<Small> Unsigned (Region): [1, 5, 5, 9, 12];
  }
}
)kel";
// clang-format on

class WindowFaultsJourneysTest : public MapJourneyTest {
protected:
    // Some journeys expect the failures that the window tells: the log's errors are theirs to check.
    WindowFaultsJourneysTest() : MapJourneyTest(c_WordsOnly) {}

    /// The first values of the item as the C functions give them, element by element over its domain's range.
    static std::vector<double> ValuesThroughC(const KEL_TreeItem* item, quint32 count) {
        std::vector<double> values(count, -1);
        KelSession::Call([&] { KEL_NumericAttr_GetValuesAsFloat64Array(AsDataItem(item), 0, count, values.data()); });
        return values;
    }
    void Start() {
        Write("data/heights.asc",
              "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2 3\n4 5 6\n");
        ASSERT_TRUE(OpenMapWorkbench("cfg/wfModel.kel", FaultsModel, 1)) << Failures();
        ASSERT_TRUE(m_Settings->IsAdminMode());
    }
};

// Insert > Entity/Unit in a container read from a file that is only read: the range that the page asks for cannot
// be given to a unit there. The wizard says why and stays open, and no unit without its range is left in the tree;
// Cancel then closes it.
TEST_F(WindowFaultsJourneysTest, AUnitWizardWhoseRangeIsRefusedSaysWhyAndStaysOpen) {
    Start();
    using T = UnitWizard::UnitType;
    const struct {
        const char* what;
        T type;
        std::function<void(UnitWizard*)> fill;
    } cases[] = {
        {"table base unit", T::Table,
         [](UnitWizard* w) {
             PickEntry(w, "tableType", "uint32");
             FillField(w, "tableCount", "5");
         }},
        {"grid base unit", T::Grid,
         [](UnitWizard* w) {
             FillField(w, "gridTopLeftX", "0");
             FillField(w, "gridTopLeftY", "0");
             FillField(w, "gridBottomRightX", "4");
             FillField(w, "gridBottomRightY", "3");
         }},
        {"point unit", T::Point,
         [](UnitWizard* w) {
             PickEntry(w, "pointType", "dpoint");
             FillField(w, "pointTopLeftX", "0");
             FillField(w, "pointTopLeftY", "0");
             FillField(w, "pointBottomRightX", "10");
             FillField(w, "pointBottomRightY", "10");
         }},
        {"code unit", T::Code,
         [](UnitWizard* w) {
             PickEntry(w, "codeType", "int16");
             FillField(w, "codeFrom", "1");
             FillField(w, "codeTo", "9");
         }},
        {"focal point matrix", T::FocalPointMatrix,
         [](UnitWizard* w) {
             FillField(w, "fpmDistance", "2");
             PickEntry(w, "fpmType", "float32");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool openAfterOk = false;
        int errorsAfterOk = -1;
        AnswerNextDialog([&](QWidget* dialog) {
            auto* wizard = qobject_cast<UnitWizard*>(dialog);
            ASSERT_TRUE(wizard) << dialog->metaObject()->className();
            ClickOn(wizard->TypeButton(c.type));
            ClickOn(wizard->OkButton());
            ASSERT_EQ(wizard->CurrentPage(), c.type);
            Type(wizard->NameEdit(), "Made");
            c.fill(wizard);
            ASSERT_TRUE(wizard->OkButton()->isEnabled()) << wizard->OkButton()->toolTip().toStdString();
            ClickOn(wizard->OkButton());
            openAfterOk = wizard->isVisible();
            errorsAfterOk = int(m_Errors.size());
            QTest::mouseClick(ButtonOf(wizard, "Cancel"), Qt::LeftButton);
        });
        ClickItem("Heights");
        ChooseMenu({"&Insert", "&Entity/Unit"});
        DrawAll();
        EXPECT_TRUE(openAfterOk) << "OK closed the wizard as if the unit were made";
        EXPECT_EQ(errorsAfterOk, 1) << Failures();
        EXPECT_TRUE(!m_Errors.isEmpty() && m_Errors.front().contains("Range")) << Failures();
        EXPECT_FALSE(Item("Heights/Made")) << "a unit without its range is left";
        m_Errors.clear();
        // The log holds the one refusal, as the library reported it.
        const std::string logged = m_Complaints.Take();
        EXPECT_NE(logged.find("Illegal attempt to change the Range"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("Exception"), logged.rfind("Exception")) << logged;
    }
}

// A table of items that failed, one because its file is missing, one because its source is, one at its integrity
// check after its values were there: their cells are red and hold no text, the reason is in the column's menu, and
// F2 on such a cell starts no edit from values that are not there. The good column shows its values.
TEST_F(WindowFaultsJourneysTest, TheCellsOfFailedColumnsShowTheFailureAndNoValues) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/wfColumns.kel", FailedColumnsModel)) << Failures();
    KelControl* table = OpenTableOf("Data");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* fine = ColumnNamed(table, "Fine");
    ASSERT_TRUE(fine);
    EXPECT_EQ(CellTexts(*fine, 4), QStringList({"0", "1", "2", "3"}));
    EXPECT_EQ(RedRows(table, *fine, 4), 0);
    const struct {
        const char* name;
        const char* reason;
    } failed[] = {{"Missing", "does not exist"}, {"Twice", "does not exist"}, {"Pop", "fail the test of Pop < 30.0"}};
    for (const auto& f : failed) {
        SCOPED_TRACE(f.name);
        DataItemColumn* column = ColumnNamed(table, f.name);
        ASSERT_TRUE(column);
        EXPECT_EQ(RedRows(table, *column, 4), 4);
        EXPECT_EQ(CellTexts(*column, 4), QStringList({"", "", "", ""}));
        const QStringList menu = MenuEntriesAt(table, column->CellRect(1).center());
        EXPECT_FALSE(menu.filter(f.reason).isEmpty()) << menu.join('|').toStdString();
        QTest::mouseClick(table, Qt::LeftButton, {}, column->CellRect(1).center());
        QTest::keyClick(table, Qt::Key_F2);
        DrawAll();
        EXPECT_EQ(EditedText(table), "");
        QTest::keyClick(table, Qt::Key_Escape);
        DrawAll();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    const std::string logged = m_Complaints.Take();
    EXPECT_EQ(logged.find("Exception"), std::string::npos) << logged;
}

// The tools of a map of a grid whose one tile covers only part of its range: the cells are numbered over the whole
// range, while the data hold the tile's cells only. The value told at a clicked cell, the district of a cell and a
// rectangle of cells select and tell what the C functions give for those cells, in the grid's own values and in the
// zones that it shows.
TEST_F(WindowFaultsJourneysTest, TheToolsOfAGridWhoseOneTileCoversPartOfItsRangeMeetTheClickedCells) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/wfTile.kel", PartialTileModel)) << Failures();
    const double u = -9999;
    ASSERT_EQ(ValuesThroughC(Item("Quarter"), 8), (std::vector<double>{u, u, 2, 3, u, u, 6, 7}));
    ASSERT_EQ(ValuesThroughC(Item("ZoneOf"), 8), (std::vector<double>{u, u, 0, 0, u, u, 1, 1}));
    auto cell = [](KelControl* map, int row, int col) { return At(map, DPoint(row + 0.5, col + 0.5)); };
    auto selected = [](KelControl* map, quint32 count) {
        const AbstrDataItem* selection = GridOf(map).GetSelectionAttr(false);
        return selection ? ValuesThroughC(selection, count) : std::vector<double>();
    };

    KelControl* quarter = OpenMap("Quarter");
    ASSERT_TRUE(quarter && quarter->View()) << Failures();
    auto* entry = static_cast<LayerControl*>(LegendOf(quarter).GetEntry(0));
    ClickTool(quarter, "sbInfo");
    for (const auto& [row, col, told] : {std::tuple{0, 2, "2"}, {0, 3, "3"}, {1, 2, "6"}, {1, 3, "7"}}) {
        QTest::mouseClick(quarter, Qt::LeftButton, {}, cell(quarter, row, col));
        DrawAll();
        EXPECT_EQ(entry->InfoText(), QString(told)) << "cell " << row << ", " << col;
    }
    // Each cell has a value of its own: the district of a cell is that cell.
    ClickTool(quarter, "sbSelectDistrict");
    QTest::mouseClick(quarter, Qt::LeftButton, {}, cell(quarter, 0, 2));
    DrawAll();
    EXPECT_EQ(selected(quarter, 8), (std::vector<double>{u, u, 1, 0, u, u, 0, 0}));
    // The first row by a rectangle: its cells in the tile.
    ClickTool(quarter, "sbSelectRect");
    Drag(quarter, At(quarter, DPoint(0.1, 0.1)), At(quarter, DPoint(0.9, 3.9)));
    DrawAll();
    EXPECT_EQ(selected(quarter, 8), (std::vector<double>{u, u, 1, 1, u, u, 0, 0}));
    // Copied, the selected cells hold their own values: the rectangle of their places and then the values.
    ClickTool(quarter, "sbCopySel");
    DrawAll();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasFormat(GridLayer::c_CellsMimeType));
    const QByteArray block = copied->data(GridLayer::c_CellsMimeType);
    ASSERT_EQ(block.size(), 22);
    std::uint32_t rectangle[4];
    std::memcpy(rectangle, block.constData() + 4, sizeof rectangle);
    EXPECT_EQ(std::vector<std::uint32_t>(rectangle, rectangle + 4), (std::vector<std::uint32_t>{0, 2, 1, 4}));
    EXPECT_EQ(std::vector<int>({block[20], block[21]}), (std::vector<int>{2, 3}));

    KelControl* zones = OpenMap("Zones/Code");
    ASSERT_TRUE(zones && zones->View()) << Failures();
    auto* zoneEntry = static_cast<LayerControl*>(LegendOf(zones).GetEntry(0));
    ClickTool(zones, "sbInfo");
    for (const auto& [row, col, told] : {std::tuple{0, 2, "10"}, {0, 3, "10"}, {1, 2, "20"}, {1, 3, "20"}}) {
        QTest::mouseClick(zones, Qt::LeftButton, {}, cell(zones, row, col));
        DrawAll();
        EXPECT_EQ(zoneEntry->InfoText(), QString(told)) << "cell " << row << ", " << col;
    }
    // The first row lies in the first zone only.
    ClickTool(zones, "sbSelectRect");
    Drag(zones, At(zones, DPoint(0.1, 0.1)), At(zones, DPoint(0.9, 3.9)));
    DrawAll();
    EXPECT_EQ(selected(zones, 2), (std::vector<double>{1, 0}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_EQ(m_Complaints.Take(), "");
}

// View > Histogram of integers of every type up to 32 bits: the histogram opens and its bars count the five
// regions. Unsigned values are counted per value; signed ones, whose own values were offered as classes that the
// counts cannot be made for, in the classes of the classification that the palette editor derives.
TEST_F(WindowFaultsJourneysTest, AHistogramOfIntegersCountsTheirValues) {
    ASSERT_TRUE(OpenMapWorkbench("cfg/wfCounts.kel", CountsModel)) << Failures();
    const struct {
        const char* path;
        bool perValue;
    } cases[] = {{"Data/Unsigned", true},
                 {"Data/Plain32", false},
                 {"Data/Ranged32", false},
                 {"Data/Plain16", false},
                 {"Data/Plain8", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ClickItem(c.path);
        const HistogramJourney shown = OpenHistogram();
        ASSERT_TRUE(shown.histogram) << Failures();
        EXPECT_EQ(shown.offered == HistogramParameters::c_NoClassification, c.perValue) << shown.offered.toStdString();
        const HistogramChart* chart = shown.histogram->Chart();
        EXPECT_TRUE(chart->Failure().isEmpty()) << chart->Failure().toStdString();
        double counted = 0;
        for (const HistogramBar& bar : chart->Bars())
            counted += bar.count;
        EXPECT_EQ(counted, 5);
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
        m_Errors.clear();
    }
    EXPECT_EQ(m_Complaints.Take(), "");
}

} // namespace
} // namespace kel::test
