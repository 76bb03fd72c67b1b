// Journeys through what every view is built of: what a view does with a failure while it handles a click or a
// command of its context menu, and the picture that Ctrl+C puts on the clipboard.
#include "MapJourneySupport.h"

#include "client/views/PrimaryDataViewer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/scene/ScrollPort.h"
#include "viewer/table/DataItemColumn.h"

#include <QApplication>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QMimeData>

namespace kel::test {
namespace {

// clang-format off
const char* const SoilModel = R"kel(container moModel {
  unit<DPoint> World: Range = "[{0, 0}, {400, 400})";
  unit<UInt8> Soil: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
    attribute<String> Label: ['clay', 'sand', 'peat', 'loam'];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/soil.asc" {
    attribute<Soil> GridData;
  }
  unit<UInt32> Farms: nrofrows = 3 {
    attribute<String> Name: ['Hoeve', 'Stee', 'Kamp'];
    attribute<UInt32> Cows: [12, 40, 7];
  }
}
)kel";
// clang-format on

class MovableObjectJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        Write("data/soil.asc", QuadrantSoilGrid);
        ASSERT_TRUE(Open(Write("cfg/moModel.kel", SoilModel))) << Failures();
    }
};

TEST_F(MovableObjectJourneysTest, AFailingCommandOfAMapsContextMenuShowsItsErrorOnceTheMenuIsDone) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View());
    // Another program left a block of grid cells on the clipboard that is cut short.
    auto* mime = new QMimeData;
    mime->setData(GridLayer::c_CellsMimeType, QByteArray("\x04\x00\x00", 3));
    QApplication::clipboard()->setMimeData(mime);
    ChooseInNextPopup({"Paste Selected Cells from Clipboard"});
    RightClick(map, map->rect().center());
    DrawAll();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("The grid cells on the clipboard are cut short")) << Failures();
    // The log tells of the failure as well, and of nothing else.
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("cut short"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
    // The failure went with its box: the next click that works shows nothing.
    m_Errors.clear();
    QTest::mouseClick(map, Qt::LeftButton, {}, map->rect().center());
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Blocks of grid cells that another program left on the clipboard with a header that does not fit them: a length
// beyond the block, a length that is not that of the rectangle, a rectangle turned inside out, and one whose cells
// would count past 32 bits. Each paste is refused with the reason, and the grid file keeps its cells.
TEST_F(MovableObjectJourneysTest, APasteOfCellsThatDoNotFitTheirHeaderIsRefusedAndChangesNothing) {
    Start();
    const std::string file = m_Folder / "data/soil.asc";
    const std::string before = GetFile(file);
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View());
    auto block = [](std::initializer_list<std::uint32_t> words, int cells) {
        QByteArray bytes;
        for (std::uint32_t word : words)
            for (int shift = 0; shift != 32; shift += 8)
                bytes.append(char((word >> shift) & 0xFF));
        return bytes + QByteArray(cells, '\x01');
    };
    const QByteArray blocks[] = {
        block({24, 0, 0, 2, 2}, 2),
        block({40, 0, 0, 2, 2}, 20),
        block({20, 2, 2, 0, 0}, 0),
        block({20, 0, 0, 65536, 65536}, 0),
    };
    for (const QByteArray& cells : blocks) {
        SCOPED_TRACE(cells.toHex().toStdString());
        auto* mime = new QMimeData;
        mime->setData(GridLayer::c_CellsMimeType, cells);
        QApplication::clipboard()->setMimeData(mime);
        ChooseInNextPopup({"Paste Selected Cells from Clipboard"});
        RightClick(map, map->rect().center());
        DrawAll();
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_TRUE(m_Errors[0].contains("The grid cells on the clipboard do not fit their length")) << Failures();
        m_Errors.clear();
    }
    EXPECT_EQ(GetFile(file), before);
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("do not fit their length"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
}

TEST_F(MovableObjectJourneysTest, CtrlCCopiesTheMapAsItShowsAlsoBeforeTheViewHasDrawnIt) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View());
    ClickTool(map, "sbZoomIn2");
    DrawAll();
    const QImage& shown = static_cast<DataView*>(map->View())->GetImage();
    const QImage before = shown.convertToFormat(QImage::Format_RGB32);
    // A click that zooms in, and Ctrl+C at once: the copy shows the zoomed map, which the view draws only after.
    map->setFocus();
    QTest::mouseClick(map, Qt::LeftButton, {}, PortOf(map).GetAbsDeviceRect().center() + QPoint(20, 10));
    QApplication::clipboard()->clear();
    QTest::keyClick(map, Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    DrawAll();
    ASSERT_FALSE(copied.isNull());
    ASSERT_NE(shown.convertToFormat(QImage::Format_RGB32), before) << "the zoom changed nothing";
    EXPECT_EQ(copied, shown.convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A click on a cell wider than the table's window, where it sticks out at the right, brings its left edge into
// sight, and a click on a cell that covers the whole window leaves the table where it is.
TEST_F(MovableObjectJourneysTest, AClickedCellWiderThanTheWindowShowsItsStartAndACoveringCellStays) {
    Start();
    KelControl* frame = OpenTableOf("Farms");
    ASSERT_TRUE(frame && frame->View()) << Failures();
    ScrollPort& port = static_cast<TableDataView*>(frame->View())->GetViewControl().GetTablePort();
    TableControl& table = TableOf(frame);
    const DataItemColumn* names = nullptr;
    for (SizeT j = 0; j != table.NrEntries(); ++j)
        if (table.GetColumn(j)->CellWidth() == DataItemColumn::c_TextWidth)
            names = table.GetColumn(j);
    ASSERT_TRUE(names) << "a column of texts";
    // The window's edge dragged until the names are wider than what it shows.
    QMdiSubWindow* window = qobject_cast<PrimaryDataViewer*>(frame->parentWidget())->SubWindow();
    const int narrower = port.GetEntriesArea().width() - (names->CellRect(1).width() - 30);
    window->resize(window->width() - narrower, window->height());
    DrawAll();
    const QRect sight = port.GetEntriesArea();
    const QRect cell = names->CellRect(1);
    ASSERT_GT(cell.width(), sight.width());
    ASSERT_TRUE(cell.left() > sight.left() && cell.left() < sight.right()) << "it sticks out at the right";
    // The first click makes the column the active one; the table then starts at its left end again.
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(cell.left() + 5, cell.center().y()));
    DrawAll();
    port.ScrollBy(-1000, 0);
    DrawAll();
    ASSERT_EQ(names->CellRect(1), cell);
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(cell.left() + 5, names->CellRect(2).center().y()));
    DrawAll();
    ASSERT_EQ(table.RowRange().caret, 2u);
    EXPECT_EQ(names->CellRect(2).left(), sight.left()) << "its start in sight";
    // Now it covers the part in sight from edge to edge, a little scrolled: a click in it moves nothing.
    port.ScrollBy(10, 0);
    DrawAll();
    const QPoint offset = port.GetOffset();
    ASSERT_LT(names->CellRect(0).left(), sight.left());
    ASSERT_GT(names->CellRect(0).right(), sight.right());
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(sight.center().x(), names->CellRect(0).center().y()));
    DrawAll();
    ASSERT_EQ(table.RowRange().caret, 0u);
    EXPECT_EQ(port.GetOffset(), offset);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
