// The item schema views driven through the main window as a user does.
#include "MapJourneySupport.h"

#include "client/app/ClientSettings.h"
#include "tree/data/DataLocks.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/FontCache.h"
#include "viewer/map/ItemSchemaView.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

#include <fstream>
#include <regex>

namespace kel::test {
namespace {

// clang-format off
const std::string SchemaModel = std::string(R"kel(container sjModel {
  container A {
    container Buildings { container Dwellings; }
    container C;
  }
  parameter<Float64> P: [2];
  attribute<Float64> Q (Towns): Expr = "Towns/H * P";
  unit<UInt32> Towns: nrofrows = 3 {
    attribute<FPoint> At: [{1, 1}, {2, 3}, {3, 2}];
    attribute<Float64> H: [1, 2, 3];
  }
)kel") + SoilGridUnits + "}\n";

// clang-format on

class SchemaJourneysTest : public MapJourneyTest {
protected:
    /// The program as an administrator (status bit 1: the schemas and the Edit menu) with the trace log on (bit
    /// 8), the model open.
    void Start() {
        JourneyTestBase::Start(DataSettings() +
                               QString("StatusFlags=%1\n").arg(ClientSettings::DefaultStatusFlags | 1 | 8));
        ASSERT_TRUE(m_Settings->IsAdminMode());
        ASSERT_TRUE(m_Settings->GetStatus(StatusFlag::TraceLogFile));
        // What the program writes for the project stays in the test's folder.
        Write("cfg/sjModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
        Write("data/soil.asc", ShiftedSoilGrid);
        ASSERT_TRUE(Open(Write("cfg/sjModel.kel", SchemaModel))) << Failures();
    }
    void TearDown() override {
        if (m_Settings) {
            m_Settings->SetStatus(StatusFlag::TraceLogFile, false);
            m_Settings->SetStatus(StatusFlag::AdminMode, false);
        }
        MapJourneyTest::TearDown();
    }
    static void MoveMouse(QWidget* w, QPoint to, Qt::MouseButtons buttons = Qt::NoButton) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::NoButton, buttons, {});
        QApplication::sendEvent(w, &move);
    }
    static ItemSchemaView& SchemaOf(KelControl* frame) { return static_cast<ItemSchemaView&>(*frame->View()); }
    /// The nodes whose label, in the font that the layer draws it with, reaches beyond the map's port.
    static QStringList LabelsOutside(KelControl* frame) {
        const ItemSchemaView& view = SchemaOf(frame);
        const SchemaNetwork& net = view.GetNetwork();
        const ViewPort& port = view.GetViewPort();
        const FontSizeCache fonts =
            LayerOf(frame).MakeLabelFontCache(SizeT(net.items.size()), std::abs(port.Scale()), 1);
        const std::vector<std::optional<QFont>> drawn = CreateFonts(fonts.Specs());
        QStringList outside;
        for (SizeT node = 0; node != SizeT(net.items.size()); ++node) {
            const QFontMetricsF metrics(drawn[fonts.FontIndex(node)].value());
            const DPoint d = port.WorldToDevice().Apply(DPoint(net.locations[node].first, net.locations[node].second));
            const double width = metrics.horizontalAdvance(QString::fromStdString(net.names[node]));
            // A label is centred across its node with its baseline through it.
            const QRectF label(d.second - width / 2, d.first - metrics.ascent(), width, metrics.height());
            if (!QRectF(port.GetAbsDeviceRect()).contains(label))
                outside << QString::fromStdString(net.names[node]);
        }
        return outside;
    }
    /// The pixels on the port's left and right edge that are not the white background: ink of what reaches
    /// beyond it.
    static int InkOnTheSides(KelControl* frame) {
        const QRect area = PortOf(frame).GetAbsDeviceRect();
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x : {area.left(), area.right()})
                ink += Pixel(frame, QPoint(x, y)) != QColor(Qt::white);
        return ink;
    }
};

// Update Subtree and the supplier schema show every node with its whole label inside the map, in the size that
// the labels are drawn at the scale that the zoom chose, also after zooming in and back to all.
TEST_F(SchemaJourneysTest, TheSchemasShowEveryLabelWholeInsideTheMap) {
    Start();
    ClickItem("A");
    ChooseMenu({"&Edit", "Update Sub&tree"});
    DrawAll();
    KelControl* frame = ActiveFrame();
    ASSERT_TRUE(frame && frame->View()) << Failures();
    ASSERT_EQ(frame->Style(), int(ViewStyle::UpdateTree));
    ASSERT_EQ(SchemaOf(frame).GetNetwork().names, (std::vector<std::string>{"A", "Buildings", "Dwellings", "C"}));
    EXPECT_EQ(LabelsOutside(frame), QStringList());
    EXPECT_EQ(InkOnTheSides(frame), 0);
    SavePicture(frame, "subtree");

    ClickTool(frame, "sbZoomIn2");
    QTest::mouseClick(frame, Qt::LeftButton, {}, At(frame, DPoint(0, 80)));
    DrawAll();
    EXPECT_NE(LabelsOutside(frame), QStringList()) << "zoomed in, the outer nodes leave the map";
    ClickTool(frame, "sbZoomAllLayers");
    DrawAll();
    EXPECT_EQ(LabelsOutside(frame), QStringList());
    EXPECT_EQ(InkOnTheSides(frame), 0);

    // The suppliers of Q: its domain and its parent; the zoom-all tool shows them all.
    ClickItem("Q");
    ChooseMenu({"&View", "&Process Schemes", "&Suppliers"});
    DrawAll();
    frame = ActiveFrame();
    ASSERT_TRUE(frame && frame->View()) << Failures();
    ASSERT_EQ(frame->Style(), int(ViewStyle::SupplierSchema));
    ClickTool(frame, "sbZoomAllLayers");
    DrawAll();
    EXPECT_EQ(SchemaOf(frame).GetNetwork().names, (std::vector<std::string>{"Q", "Towns", "sjModel"}));
    EXPECT_EQ(LabelsOutside(frame), QStringList());
    EXPECT_EQ(InkOnTheSides(frame), 0);
    SavePicture(frame, "suppliers");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Export View with the map's own settings: the box tells the tiles and their size, and OK writes every tile at that
// size as a 24-bit BMP into the folder of the view, which did not exist yet.
TEST_F(SchemaJourneysTest, ExportViewWritesEveryTileAtTheSizeThatItTold) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    // A small window gives tiles of fewer pixels.
    Windows().back()->SubWindow()->resize(200, 160);
    DrawAll();
    QString caption, text;
    AnswerNextDialog([&](QWidget* box) {
        caption = box->windowTitle();
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
            text = label->text();
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == "OK")
                QTest::mouseClick(button, Qt::LeftButton);
    });
    ClickTool(map, "sbExport");
    DrawAll();
    EXPECT_EQ(caption, "Export View");
    const QRegularExpressionMatch told =
        QRegularExpression(R"(^Export (\d+) x (\d+) tiles of (\d+) x (\d+) pixels to (.+)$)").match(text);
    ASSERT_TRUE(told.hasMatch()) << text.toStdString();
    const int across = told.captured(1).toInt(), down = told.captured(2).toInt();
    const int width = told.captured(3).toInt(), height = told.captured(4).toInt();
    const QString base = told.captured(5);
    ASSERT_GT(across * down, 0);
    EXPECT_TRUE(base.startsWith(QString::fromStdString(m_Folder / "project/"))) << base.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();

    bool drawn = false;
    const int rowBytes = (3 * width + 3) / 4 * 4;
    for (int row = 0; row != down; ++row)
        for (int column = 0; column != across; ++column) {
            const QString name = QStringLiteral("%1_%2_%3.bmp").arg(base).arg(row).arg(column);
            SCOPED_TRACE(name.toStdString());
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ASSERT_GE(bytes.size(), 54);
            auto number = [&](int at, int size) {
                quint32 n = 0;
                for (int i = size - 1; i >= 0; --i)
                    n = n << 8 | quint8(bytes[at + i]);
                return n;
            };
            EXPECT_EQ(bytes.left(2), "BM");
            EXPECT_EQ(number(2, 4), quint32(54 + rowBytes * height)) << "the file size in its header";
            EXPECT_EQ(bytes.size(), 54 + rowBytes * height);
            EXPECT_EQ(number(10, 4), 54u) << "pixels after both headers";
            EXPECT_EQ(number(14, 4), 40u);
            EXPECT_EQ(number(28, 2), 24u) << "bits per pixel";
            const QImage tile = QImage::fromData(bytes, "BMP");
            EXPECT_EQ(tile.size(), QSize(width, height));
            for (int y = 0; y < tile.height() && !drawn; ++y)
                for (int x = 0; x < tile.width() && !drawn; ++x)
                    drawn = tile.pixelColor(x, y) == QColor(0, 128, 0);
        }
    EXPECT_TRUE(drawn) << "the towns' symbols";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Paste and place: the copied cells follow the mouse over the grid in their colours under the open hand, a click
// writes them where they are and ends the tool; a right click ends it and leaves the grid as it was.
TEST_F(SchemaJourneysTest, PastedCellsFollowTheMouseUntilAClickPlacesThem) {
    Start();
    KelControl* map = OpenMap("Land/GridData");
    ASSERT_TRUE(map && map->View());
    const std::vector<QColor> soil{QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200), QColor(200, 200, 0)};
    const std::vector<int> before = Soils();
    ASSERT_EQ(before, (std::vector<int>{0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2}));
    ASSERT_EQ(CellColour(map, 2, 1), soil[3]);
    // The first two cells of the top row, red and green, go to the clipboard.
    ClickTool(map, "sbSelectRect");
    QTest::mousePress(map, Qt::LeftButton, {}, AtCell(map, 0, 0) - QPoint(10, 10));
    MoveMouse(map, AtCell(map, 0, 1), Qt::LeftButton);
    QTest::mouseRelease(map, Qt::LeftButton, {}, AtCell(map, 0, 1));
    DrawAll();
    ClickTool(map, "sbCopySel");
    DrawAll();

    ClickTool(map, "sbPasteSel");
    DrawAll();
    EXPECT_EQ(map->cursor().shape(), Qt::OpenHandCursor);
    MoveMouse(map, AtCell(map, 2, 1));
    DrawAll();
    SavePicture(map, "paste-carried");
    EXPECT_EQ(CellColour(map, 2, 1), soil[0]) << "carried over the cell";
    EXPECT_EQ(CellColour(map, 2, 2), soil[1]);
    EXPECT_EQ(CellColour(map, 2, 3), soil[1]) << "the cell's own";
    EXPECT_EQ(Soils(), before) << "nothing written while carried";
    MoveMouse(map, AtCell(map, 3, 2));
    DrawAll();
    EXPECT_EQ(CellColour(map, 2, 1), soil[3]) << "left behind";
    EXPECT_EQ(CellColour(map, 2, 2), soil[0]);
    EXPECT_EQ(CellColour(map, 3, 2), soil[0]);
    EXPECT_EQ(CellColour(map, 3, 3), soil[1]);
    QTest::mouseClick(map, Qt::LeftButton, {}, AtCell(map, 3, 2));
    DrawAll();
    std::vector<int> placed = before;
    placed[14] = 0;
    placed[15] = 1;
    EXPECT_EQ(Soils(), placed);
    EXPECT_NE(map->cursor().shape(), Qt::OpenHandCursor) << "the tool ended";
    MoveMouse(map, AtCell(map, 1, 0));
    DrawAll();
    EXPECT_EQ(CellColour(map, 1, 0), soil[1]) << "nothing carried any more";

    // A right click gives up.
    ClickTool(map, "sbPasteSel");
    MoveMouse(map, AtCell(map, 1, 0));
    DrawAll();
    EXPECT_EQ(CellColour(map, 1, 1), soil[1]);
    QTest::mousePress(map, Qt::RightButton, {}, AtCell(map, 1, 0));
    DrawAll();
    EXPECT_EQ(CellColour(map, 1, 1), soil[2]);
    EXPECT_NE(map->cursor().shape(), Qt::OpenHandCursor);
    // The release opens the map's context menu, which the user closes.
    WhenOpen([] { return QApplication::activePopupWidget(); }, [](QWidget* popup) { popup->close(); });
    QTest::mouseRelease(map, Qt::RightButton, {}, AtCell(map, 1, 0));
    DrawAll();
    EXPECT_EQ(Soils(), placed);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A sub-item schema (which never zooms by itself) shows its root whole from the first view on, and both sub-item
// schemas, stored with their desktop, come back with their nodes and the region they were stored with, the one
// that calculates its tree (style 10) without zooming away from it. The first view of a style-11 schema used to put
// its root in the port's corner until Zoom All, and both schemas came back from the desktop without nodes. The
// desktop file used to hold the schemas' nodes and links as well, which are made again from the tree.
TEST_F(SchemaJourneysTest, SubItemSchemasShowTheirRootAtOnceAndComeBackWithTheDesktop) {
    Start();
    NewDesktop("Schemas");
    DrawAll();
    ClickItem("A");
    ChooseMenu({"&View", "&Process Schemes", "Sub&items"});
    DrawAll();
    KelControl* tree = ActiveFrame();
    ASSERT_TRUE(tree && tree->View()) << Failures();
    ASSERT_EQ(tree->Style(), int(ViewStyle::SubItemSchema));
    const std::vector<std::string> names{"A", "Buildings", "Dwellings", "C"};
    ASSERT_EQ(SchemaOf(tree).GetNetwork().names, names);
    EXPECT_EQ(LabelsOutside(tree), QStringList());
    EXPECT_EQ(InkOnTheSides(tree), 0);

    ClickItem("A");
    ChooseMenu({"&Edit", "Update Sub&tree"});
    DrawAll();
    KelControl* updated = ActiveFrame();
    ASSERT_TRUE(updated && updated->View() && updated != tree) << Failures();
    ASSERT_EQ(updated->Style(), int(ViewStyle::UpdateTree));
    // The user zooms in on the root; that is the region stored.
    const WorldRect all = PortOf(updated).GetROI();
    ClickTool(updated, "sbZoomIn2");
    QTest::mouseClick(updated, Qt::LeftButton, {}, At(updated, DPoint(0, 0)));
    DrawAll();
    const WorldRect zoomed = PortOf(updated).GetROI();
    ASSERT_NE(zoomed, all);
    const WorldRect whole = PortOf(tree).GetROI();
    ChooseMenu({"&File", "Save Desktop to &File"});
    // The desktop keeps each view's settings and roots; the nodes and links are the program's own and are made
    // again from the tree.
    std::string stored;
    for (const auto& file : std::filesystem::recursive_directory_iterator(m_Folder.Path()))
        if (file.is_regular_file() && file.path().string().find("DesktopRoot") != std::string::npos)
            stored += GetFile(file.path().string());
    EXPECT_NE(stored.find("SchemaRoots"), std::string::npos) << stored;
    for (const char* made : {"container Schema\n", "unit<UInt32> Nodes", "unit<UInt32> Links", "> Location(",
                             "> LabelText(", "> F1(", "> F2("})
        EXPECT_EQ(stored.find(made), std::string::npos) << made << " in\n" << stored;
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();

    ASSERT_EQ(Windows().size(), 2u) << Failures();
    for (PrimaryDataViewer* window : Windows()) {
        KelControl* frame = FrameOf(window);
        ASSERT_TRUE(frame && frame->View()) << Failures();
        SCOPED_TRACE(frame->Style());
        EXPECT_EQ(SchemaOf(frame).GetNetwork().names, names);
        EXPECT_EQ(PortOf(frame).GetLayerSet().NrEntries(), 1u) << "one layer of nodes, not one more for each opening";
        EXPECT_EQ(PortOf(frame).GetROI(), frame->Style() == int(ViewStyle::UpdateTree) ? zoomed : whole);
        // The root's node and label are drawn where the stored region puts them.
        const QPoint root = At(frame, DPoint(0, 0));
        int ink = 0;
        for (int dx = -20; dx <= 20; ++dx)
            ink += Pixel(frame, root + QPoint(dx, 0)) != QColor(Qt::white);
        EXPECT_GT(ink, 0);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A desktop written before schema views stored their roots holds the nodes and links instead. Reopened, a schema
// shows each stored root that exactly one item of the configuration gives again, and tells of the others rather
// than showing a blank map without a word.
TEST_F(SchemaJourneysTest, ASchemaFromAnOlderDesktopFindsItsRootsFromTheStoredNodes) {
    Start();
    NewDesktop("Schemas");
    DrawAll();
    ClickItem("A");
    ChooseMenu({"&View", "&Process Schemes", "Sub&items"});
    DrawAll();
    ChooseMenu({"&File", "Save Desktop to &File"});
    // The same desktop as an older program wrote it: root A with its sub-items and root Towns without the
    // attributes that it has now, no stored roots.
    std::filesystem::path desktop;
    for (const auto& file : std::filesystem::recursive_directory_iterator(m_Folder.Path()))
        if (file.is_regular_file() && GetFile(file.path().string()).find("SchemaRoots") != std::string::npos)
            desktop = file.path();
    ASSERT_FALSE(desktop.empty());
    std::string text = GetFile(desktop.string());
    const std::regex roots(R"(container SchemaRoots\s*\{[^}]*\})");
    ASSERT_TRUE(std::regex_search(text, roots)) << text;
    text = std::regex_replace(text, roots, R"(container Schema
		{
			unit<UInt32> Nodes: Range = "[0, 5) "
			{
				attribute<DPoint> Location(.): [{0, 0},{0, 80},{0, 160},{-10, 80},{-15, 0}];
				attribute<String> LabelText(.): ['A','Buildings','Dwellings','C','Towns'];
			}
			unit<UInt32> Links: Range = "[0, 3) "
			{
				attribute<Nodes> F1(.): [0,1,0];
				attribute<Nodes> F2(.): [1,2,3];
			}
		})");
    std::ofstream(desktop) << text;
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();

    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* frame = FrameOf(Windows().front());
    ASSERT_TRUE(frame && frame->View()) << Failures();
    const std::vector<std::string> names{"A", "Buildings", "Dwellings", "C"};
    EXPECT_EQ(SchemaOf(frame).GetNetwork().names, names);
    EXPECT_EQ(PortOf(frame).GetLayerSet().NrEntries(), 1u);
    QStringList told;
    for (int i = 0; i != m_Window->EventLog()->count(); ++i)
        if (m_Window->EventLog()->item(i)->text().contains("stored without its items"))
            told << m_Window->EventLog()->item(i)->text();
    ASSERT_EQ(told.size(), 1) << Failures();
    EXPECT_TRUE(told[0].contains("nodes of Towns")) << told[0].toStdString();
    // Saved again, the desktop holds the root that was found.
    ChooseMenu({"&File", "Save Desktop to &File"});
    const std::string saved = GetFile(desktop.string());
    EXPECT_NE(saved.find("SchemaRoots"), std::string::npos) << saved;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Names that the process met first in another spelling, such as those of operators: the labels of a schema spell
// them as the script does, and a desktop stored by an older program with the other spelling finds its root again.
TEST_F(SchemaJourneysTest, LabelsSpellTheNamesAsTheScriptDoes) {
    JourneyTestBase::Start(DataSettings() + QString("StatusFlags=%1\n").arg(ClientSettings::DefaultStatusFlags | 1));
    Write("cfg/sjNames/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
    ASSERT_TRUE(Open(Write("cfg/sjNames.kel", "container sjNames {\n"
                                              "  container Sum { container Mean; container Count; }\n"
                                              "}\n")))
        << Failures();
    NewDesktop("Names");
    DrawAll();
    ClickItem("Sum");
    ChooseMenu({"&View", "&Process Schemes", "Sub&items"});
    DrawAll();
    KelControl* frame = ActiveFrame();
    ASSERT_TRUE(frame && frame->View()) << Failures();
    const std::vector<std::string> names{"Sum", "Mean", "Count"};
    EXPECT_EQ(SchemaOf(frame).GetNetwork().names, names);

    ChooseMenu({"&File", "Save Desktop to &File"});
    std::filesystem::path desktop;
    for (const auto& file : std::filesystem::recursive_directory_iterator(m_Folder.Path()))
        if (file.is_regular_file() && GetFile(file.path().string()).find("SchemaRoots") != std::string::npos)
            desktop = file.path();
    ASSERT_FALSE(desktop.empty());
    std::string text = GetFile(desktop.string());
    const std::regex roots(R"(container SchemaRoots\s*\{[^}]*\})");
    ASSERT_TRUE(std::regex_search(text, roots)) << text;
    text = std::regex_replace(text, roots, R"(container Schema
		{
			unit<UInt32> Nodes: Range = "[0, 3) "
			{
				attribute<DPoint> Location(.): [{0, 0},{0, 80},{-5, 80}];
				attribute<String> LabelText(.): ['sum','mean','count'];
			}
			unit<UInt32> Links: Range = "[0, 2) "
			{
				attribute<Nodes> F1(.): [0,0];
				attribute<Nodes> F2(.): [1,2];
			}
		})");
    std::ofstream(desktop) << text;
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    frame = FrameOf(Windows().front());
    ASSERT_TRUE(frame && frame->View()) << Failures();
    EXPECT_EQ(SchemaOf(frame).GetNetwork().names, names);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A schema of sub-items follows the tree while it is open: a sub-item deleted from the configuration leaves it, and
// one pasted under a node joins it, each with the nodes and links that a new schema of the same item shows. The
// schema used to show the nodes of the tree as it was when the item was added, a deleted item among them.
TEST_F(SchemaJourneysTest, ASubItemSchemaFollowsItemsDeletedAndPastedWhileItIsOpen) {
    Start();
    ClickItem("A");
    ChooseMenu({"&View", "&Process Schemes", "Sub&items"});
    DrawAll();
    KelControl* frame = ActiveFrame();
    ASSERT_TRUE(frame && frame->View()) << Failures();
    ASSERT_EQ(frame->Style(), int(ViewStyle::SubItemSchema));
    ASSERT_EQ(SchemaOf(frame).GetNetwork().names, (std::vector<std::string>{"A", "Buildings", "Dwellings", "C"}));

    ClickItem("A/C");
    ChooseMenu({"&Edit", "Delete TreeItem"});
    DrawAll();
    ASSERT_FALSE(Item("A/C")) << Failures();
    EXPECT_EQ(SchemaOf(frame).GetNetwork().names, (std::vector<std::string>{"A", "Buildings", "Dwellings"}));
    EXPECT_EQ(SchemaOf(frame).GetNodes()->GetCount(), 3u);

    ClickItem("Q");
    ChooseMenu({"&Edit", "&Copy TreeItem"});
    ClickItem("A/Buildings");
    ChooseMenu({"&Edit", "&Paste TreeItem"});
    DrawAll();
    ASSERT_TRUE(Item("A/Buildings/Q")) << Failures();
    const SchemaNetwork& shown = SchemaOf(frame).GetNetwork();
    EXPECT_EQ(shown.names, (std::vector<std::string>{"A", "Buildings", "Dwellings", "Q"}));
    EXPECT_EQ(SchemaOf(frame).GetNodes()->GetCount(), 4u);

    // A schema opened now shows the same network.
    ClickItem("A");
    ChooseMenu({"&View", "&Process Schemes", "Sub&items"});
    DrawAll();
    KelControl* again = ActiveFrame();
    ASSERT_TRUE(again && again != frame && again->View()) << Failures();
    const SchemaNetwork& fresh = SchemaOf(again).GetNetwork();
    EXPECT_EQ(shown.names, fresh.names);
    EXPECT_EQ(shown.locations, fresh.locations);
    EXPECT_EQ(shown.from, fresh.from);
    EXPECT_EQ(shown.to, fresh.to);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}
} // namespace
} // namespace kel::test
