// The journeys of a modeller through the real main window, typed and clicked as a user does: keys go through the
// shortcuts, menus and dialogs are opened and answered with the mouse, and the views get their events from the
// main window's own widgets.
#include "JourneySupport.h"

#include "client/app/Startup.h"
#include "client/desktops/ItemText.h"
#include "client/dialogs/SettingsDialog.h"
#include "client/pages/DetailPanel.h"
#include "client/pages/PageTabs.h"
#include "client/tree/ItemTreeModel.h"
#include "client/tree/ItemTreeView.h"
#include "client/views/KelControl.h"
#include "client/views/PrimaryDataViewer.h"
#include "client/views/ToolButtons.h"
#include "client/views/ViewHost.h"
#include "client/views/ViewWorkspace.h"

#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ItemSchemaView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/IdleTimer.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/TableControl.h"
#include "viewer/table/TableViewControl.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Selection.h"
#include "viewer/themes/Theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

namespace kel::test {
namespace {

const char* const GridModel =
    "container ujModel {\n"
    "  unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n"
    "  unit<UInt8> Kind: nrofrows = 3 {\n"
    "    attribute<String> Label: ['low', 'mid', 'high'];\n"
    "    attribute<UInt32> BrushColor: [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];\n"
    "  }\n"
    "  unit<SPoint> Land: Range = \"[{0, 0}, {20, 30})\", DialogData = \"World\";\n"
    "  attribute<Kind> LandKind (Land): Expr = "
    "\"value(UInt8(pointcol(id(Land)) / Int16(10)), Kind)\";\n"
    "  unit<UInt8> HeightClass: nrofrows = 3 { attribute<String> Label: ['low', 'mid', 'high']; }\n"
    "  attribute<Float64> Height (Land): Expr = \"Float64(pointcol(id(Land)))\", "
    "cdf = \"HeightBreaks\";\n"
    "  attribute<Float64> HeightBreaks (HeightClass): DialogType = \"Classification\", "
    "[0, 10, 20];\n"
    "  unit<UInt32> Region: nrofrows = 12;\n"
    "  container Figures {\n"
    "    attribute<Float64> Pop (Region): Expr = \"Float64(id(Region)) * 10.0 + 5.0\";\n"
    "    attribute<UInt32> Code (Region): Expr = \"id(Region) * 2\";\n"
    "  }\n"
    "  container Slow {\n"
    "    unit<UInt32> Many: nrofrows = 300000;\n"
    "%1"
    "  }\n"
    "}\n";

/// The grid model with a hundred items that each take a moment to calculate.
std::string GridModelText() {
    QString items;
    QString total;
    for (int i = 0; i != 100; ++i) {
        items += QString("    attribute<Float64> S%1 (Many): Expr = \"sqrt(Float64(id(Many)) + %1.0)\";\n").arg(i);
        total += (i ? " + S" : "S") + QString::number(i);
    }
    items += "    attribute<Float64> Total (Many): Expr = \"" + total + "\";\n";
    return QString(GridModel).arg(items).toStdString();
}

/// Counts Qt's warnings of the painter, such as one ended with saved states, while it lives.
class PainterWarnings {
public:
    PainterWarnings() : m_Previous(qInstallMessageHandler(&Handle)) { s_Count = 0; }
    ~PainterWarnings() { qInstallMessageHandler(m_Previous); }
    static int Count() { return s_Count; }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains("QPainter"))
            ++s_Count;
    }
    static inline int s_Count = 0;
    QtMessageHandler m_Previous;
};

class UserJourneysTest : public JourneyTestBase {
protected:
    void TearDown() override {
        m_PainterWarnings.reset();
        JourneyTestBase::TearDown();
    }

    /// The program started with the grid model open.
    void StartWithTheGridModel() {
        Start(DataSettings());
        ASSERT_TRUE(Open(Write("ujModel.kel", GridModelText()))) << Failures();
    }
    /// The sample's start-up desktop opened as OpenSampleDesktop opens it, with the trace log written and the
    /// painter's warnings counted from the start.
    void OpenTracedSampleDesktop(KelControl*& map, KelControl*& table) {
        const QString sample = CopySample(true);
        Start(DataSettings());
        m_Settings->SetStatus(StatusFlag::TraceLogFile, true);
        m_PainterWarnings.emplace();
        ASSERT_NO_FATAL_FAILURE(OpenSampleDesktop(sample, map, table));
    }
    /// The zoom-in tool clicked three times in the middle of the map, until a cell of the sample's grid covers a
    /// block of pixels.
    void ZoomInThreeClicksAtTheCentre(KelControl* map) {
        ClickTool(map, "sbZoomIn2");
        for (int i = 0; i != 3; ++i) {
            QTest::mouseClick(map, Qt::LeftButton, {}, InPort(map, 0.5, 0.5));
            DrawAll();
        }
    }
    /// Closes the configuration and expects its trace log to hold no exception and no failed internal check; no
    /// trace log is written afterwards.
    void ExpectACleanTraceLog() {
        const QString log = ClosedTraceLog();
        EXPECT_FALSE(log.contains("Exception")) << log.toStdString();
        EXPECT_FALSE(log.contains("check failure")) << log.toStdString();
        m_Settings->SetStatus(StatusFlag::TraceLogFile, false);
    }

    /// The map of "Height" (Ctrl+M) and the palette editor that its legend's "Edit Palette" opens in a window of
    /// its own, as the user gets them once the program has started with the grid model.
    struct HeightMapAndEditor {
        KelControl* map = nullptr;
        LayerControlSet* legend = nullptr;
        KelControl* editorFrame = nullptr;
        EditPaletteView* editor = nullptr;
    };
    void OpenHeightMapAndItsPaletteEditor(HeightMapAndEditor& opened) {
        ASSERT_NO_FATAL_FAILURE(StartWithTheGridModel());
        ClickItem("Height");
        Key(Qt::Key_M, Qt::ControlModifier);
        DrawAll();
        ASSERT_EQ(Windows().size(), 1u) << Failures();
        opened.map = FrameOf(Windows()[0]);
        opened.legend = &static_cast<GraphDataView*>(opened.map->View())->GetMapControl().GetLegend();
        ASSERT_EQ(opened.legend->NrEntries(), 1u);
        ChooseInNextPopup({"&Edit Palette"});
        RightClick(opened.map, opened.legend->GetEntry(0)->GetAbsDeviceRect().topLeft() + QPoint(10, 5));
        DrawAll();
        ASSERT_EQ(Windows().size(), 2u) << Failures();
        opened.editorFrame = ActiveFrame();
        ASSERT_TRUE(opened.editorFrame && opened.editorFrame != opened.map && opened.editorFrame->View());
        opened.editor = static_cast<EditPaletteView*>(opened.editorFrame->View());
    }

    // The user's hands.

    void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
        // A closed dialog gives the activation back to the main window, as the desktop's window manager does.
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(m_Window.get());
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    void ClickTab(PageKind page) {
        QTest::mouseClick(m_Window->Details()->Tabs()->Button(int(TabPages().indexOf(page))), Qt::LeftButton);
        RunIdle();
    }

    // What the user sees.

    static double Area(const WorldRect& r) {
        return std::abs((r.second.first - r.first.first) * (r.second.second - r.first.second));
    }
    /// A point of the map's view port, as a fraction of its rectangle in the frame.
    static QPoint InPort(KelControl* frame, double x, double y) {
        const QRect r = PortOf(frame).GetAbsDeviceRect();
        return QPoint(r.left() + int(r.width() * x), r.top() + int(r.height() * y));
    }
    static QString Text(const SharedStr& s) { return QString::fromUtf8(s.c_str()); }
    QString Page() const { return m_Window->Details()->Browser()->toPlainText(); }

    /// The program waits for input: an idle pass finds nothing to do, and no pass is armed again meanwhile.
    void ExpectIdle() {
        DrawAll();
        EXPECT_TRUE(m_Window->State().RunIdlePass()) << "work is left";
        QTest::qWait(100);
        int armed = 0;
        for (int i = 0; i != 10; ++i) {
            QTest::qWait(20);
            armed += m_Window->State().IdleArmed();
        }
        EXPECT_EQ(armed, 0) << "idle passes keep coming";
    }
    /// The trace log of the configuration as it stands once the configuration is closed.
    QString ClosedTraceLog() {
        const QString log = m_Window->CurrentConfiguration()->Expand("%localDataProjDir%/trace.log");
        EXPECT_TRUE(m_Window->CloseConfiguration());
        QFile file(log);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
        return QString::fromUtf8(file.readAll());
    }
    static QMdiSubWindow* WindowOf(KelControl* frame) {
        return qobject_cast<PrimaryDataViewer*>(frame->parentWidget())->SubWindow();
    }
    /// Makes the frame's window the active one, as a click on its title does, and lets it draw.
    void Activate(KelControl* frame) {
        m_Window->MdiArea()->setActiveSubWindow(WindowOf(frame));
        DrawAll();
    }
    /// The sample's start-up desktop opened; its map and its regions table, the map's window active.
    void OpenSampleDesktop(const QString& sample, KelControl*& map, KelControl*& table) {
        ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample}));
        DrawAll();
        map = FrameOfStyle(ViewStyle::Map);
        table = FrameOfStyle(ViewStyle::ContainerTable);
        ASSERT_TRUE(map && table) << Failures();
        Activate(map);
    }
    /// The label of the main window's tool bar that shows the active view's coordinates.
    QLabel* CoordinatesOnTheToolBar() {
        for (QToolBar* bar : m_Window->findChildren<QToolBar*>())
            if (bar->parentWidget() == m_Window.get())
                if (auto* label = bar->findChild<QLabel*>("lblCoord"); label && label->isVisible())
                    return label;
        return nullptr;
    }

    std::optional<PainterWarnings> m_PainterWarnings;
};

TEST_F(UserJourneysTest, OpenAndBrowse) {
    const QString model = Write("ujModel.kel", GridModelText());
    Start(DataSettings());
    m_FileToOpen = model;
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {"/noconfig"}));
    EXPECT_EQ(m_OpenDialogs, 1) << "the Open Configuration dialog";
    ASSERT_TRUE(m_Window->Root()) << Failures();
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: <Default Desktop>");

    m_Window->SetDetailPagesVisible(true);
    ClickItem("Figures/Pop");
    RunIdle();
    ClickTab(PageKind::General);
    EXPECT_TRUE(Page().contains("Pop")) << Page().toStdString();
    ClickTab(PageKind::Explore);
    EXPECT_FALSE(Page().isEmpty());
    ClickTab(PageKind::Properties);
    EXPECT_TRUE(Page().contains("Expr")) << Page().toStdString();
    ClickTab(PageKind::Config);
    EXPECT_TRUE(Page().contains("attribute<Float64> Pop")) << Page().toStdString();
    ClickTab(PageKind::Xml);
    EXPECT_TRUE(Page().contains("<")) << Page().toStdString();
    ClickTab(PageKind::ValueInfo);
    const QString statistics = Page();
    EXPECT_FALSE(statistics.isEmpty());

    // A link of the General page leads to the domain; Back returns, Forward goes there again.
    ClickTab(PageKind::General);
    const QString general = Page();
    ASSERT_TRUE(ClickLink("Region")) << general.toStdString();
    RunIdle();
    const QString followed = Page();
    EXPECT_NE(followed, general);
    // The item of the page followed becomes current, and the tree selects it.
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Region"));
    EXPECT_EQ(m_Window->TreeModel()->Item(m_Window->TreeView()->currentIndex()), Item("Region"));
    ASSERT_EQ(m_Window->TreeView()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(m_Window->TreeModel()->Item(m_Window->TreeView()->selectionModel()->selectedRows()[0]), Item("Region"));
    QToolBar* tools = m_Window->Details()->findChild<QToolBar*>();
    QWidget* back = tools->widgetForAction(m_Window->Details()->BackAction());
    QWidget* forward = tools->widgetForAction(m_Window->Details()->ForwardAction());
    ASSERT_TRUE(back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    RunIdle();
    EXPECT_EQ(Page(), general);
    ASSERT_TRUE(forward->isEnabled());
    QTest::mouseClick(forward, Qt::LeftButton);
    RunIdle();
    EXPECT_EQ(Page(), followed);

    // File > Exit closes without a question; the next start without arguments opens the same model.
    ChooseMenu({"&File", "E&xit"});
    EXPECT_FALSE(m_Window->isVisible());
    EXPECT_TRUE(m_Questions.isEmpty()) << m_Questions.join('\n').toStdString();
    Start({});
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {}));
    ASSERT_TRUE(m_Window->Root());
    EXPECT_EQ(m_Window->CurrentConfiguration()->FilePath(), model);
    ASSERT_FALSE(m_Window->Recent().Files().isEmpty());
    EXPECT_EQ(m_Window->Recent().Files().front(), model);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(UserJourneysTest, MapAGrid) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheGridModel());
    m_Window->SetDetailPagesVisible(true);
    ClickItem("LandKind");
    ChooseMenu({"&View", "&Map"});
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* map = FrameOf(Windows()[0]);
    ASSERT_TRUE(map && map->View());
    // The cells have their class colours: the left third red, the middle green, the right blue.
    const QImage& image = static_cast<DataView*>(map->View())->GetImage();
    auto colourAt = [&](double x) { return image.pixelColor(InPort(map, x, 0.5) * image.devicePixelRatio()); };
    EXPECT_EQ(colourAt(0.5).green(), 255) << colourAt(0.5).name().toStdString();
    GraphicLayer* layer = PortOf(map).GetLayerSet().GetActiveLayer();
    ASSERT_TRUE(layer);

    // Zoom by rectangle, pan, the wheel.
    const WorldRect whole = PortOf(map).GetROI();
    ClickTool(map, "sbZoomIn2");
    Drag(map, InPort(map, 0.3, 0.3), InPort(map, 0.6, 0.6));
    DrawAll();
    const WorldRect zoomed = PortOf(map).GetROI();
    EXPECT_LT(Area(zoomed), Area(whole) / 2);
    ClickTool(map, "sbPan");
    Drag(map, InPort(map, 0.5, 0.5), InPort(map, 0.6, 0.5));
    DrawAll();
    const WorldRect panned = PortOf(map).GetROI();
    EXPECT_NE(panned.first.second, zoomed.first.second);
    TurnWheel(map, InPort(map, 0.5, 0.5), -120);
    DrawAll();
    EXPECT_GT(Area(PortOf(map).GetROI()), Area(panned)) << "the wheel turned back zooms out";
    // Ctrl+L in the focused map goes to the map, not to "C&lose All".
    map->setFocus();
    Key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(Windows().size(), 1u);
    // The scale bar.
    ClickTool(map, "sbScaleBarToggle");
    DrawAll();
    EXPECT_TRUE(map->Button("sbScaleBarToggle")->isChecked());

    // The identify tool stays down for the clicks that follow.
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, InPort(map, 0.5, 0.5));
    DrawAll();
    RunIdle();
    EXPECT_TRUE(map->Button("sbInfo")->isChecked());
    // The legend shows the value of the cell with its label: the middle column's class.
    LayerControlSet& legend = LegendOf(map);
    EXPECT_EQ(static_cast<LayerControl*>(legend.GetEntry(0))->InfoText(), "1 (mid)");
    // Value Info explains the value of that cell. This needs the map's identify tool to send the view action
    // "dp.vi.attr!<element>" with the layer's active attribute, which the client answers as from a table.
    EXPECT_EQ(m_Window->Details()->ActivePage(), PageKind::ValueInfo) << "no view action came from the map";
    const QString explained = Page();
    EXPECT_TRUE(explained.contains("/LandKind") && explained.contains("Selected value")) << explained.toStdString();
    // Ctrl+W closes the active window: its own window menu holds no second Ctrl+W, which would cancel both.
    map->setFocus();
    Key(Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Windows().empty());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The identify tool's focus change reaches the client as the viewer's view action "dp.vi.attr!<element>" with the
// map's active attribute, as a table's cursor does: Value Info explains the value of that cell.
TEST_F(UserJourneysTest, AMapsFocusActionExplainsTheCell) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheGridModel());
    m_Window->SetDetailPagesVisible(true);
    ClickItem("Figures/Pop");
    ClickTab(PageKind::General);
    ClickItem("LandKind");
    ChooseMenu({"&View", "&Map"});
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    // Row 4, column 15 of the 20 by 30 cells, of class 1.
    constexpr int Columns = 30;
    const int element = 4 * Columns + 15;
    emit ClientSession().viewActionRequested(Item("LandKind"), QString("dp.vi.attr!%1").arg(element), -1, -1, -1, true,
                                             false);
    RunIdle();
    EXPECT_EQ(m_Window->Details()->ActivePage(), PageKind::ValueInfo);
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("LandKind"));
    const QString page = Page();
    EXPECT_TRUE(page.contains("/LandKind")) << page.toStdString();
    EXPECT_TRUE(QRegularExpression("\\{4, 15\\}\\s+1\\s").match(page).hasMatch()) << page.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Ctrl+M on a grid that is not calculated yet opens the map at once; the cells take their class colours once the
// grid is calculated.
TEST_F(UserJourneysTest, MapAGridBeforeItIsCalculated) {
    const char* const model = "container ujLate {\n"
                              "  unit<DPoint> World: Range = \"[{0, 0}, {1500, 1500})\";\n"
                              "  unit<UInt8> Kind: nrofrows = 3 {\n"
                              "    attribute<String> Label: ['low', 'mid', 'high'];\n"
                              "    attribute<UInt32> BrushColor: [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];\n"
                              "  }\n"
                              "  unit<SPoint> Land: Range = \"[{0, 0}, {1500, 1500})\", DialogData = \"World\";\n"
                              "  attribute<Float64> Slope (Land): Expr = \"sqrt(Float64(pointcol(id(Land))) + 1.0)\";\n"
                              "  attribute<Kind> Late (Land): Expr = \"value(UInt8(Slope * Slope / 501.0), Kind)\";\n"
                              "}\n";
    Start(DataSettings());
    ASSERT_TRUE(Open(Write("ujLate.kel", model))) << Failures();
    ClickItem("Late");
    ASSERT_LT(KEL_TreeItem_GetProgressState(Item("Late")), 5u) << "not calculated yet";
    Key(Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* map = FrameOf(Windows()[0]);
    ASSERT_TRUE(map && map->View());
    EXPECT_EQ(map->Style(), int(ViewStyle::Map));
    DrawAll();
    EXPECT_GE(KEL_TreeItem_GetProgressState(Item("Late")), 5u);
    // The left third red, the middle green, the right blue.
    const QImage& image = static_cast<DataView*>(map->View())->GetImage();
    auto colourAt = [&](double x) { return image.pixelColor(InPort(map, x, 0.5) * image.devicePixelRatio()); };
    EXPECT_EQ(colourAt(0.15), QColor(255, 0, 0)) << colourAt(0.15).name().toStdString();
    EXPECT_EQ(colourAt(0.5), QColor(0, 255, 0)) << colourAt(0.5).name().toStdString();
    EXPECT_EQ(colourAt(0.85), QColor(0, 0, 255)) << colourAt(0.85).name().toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The sample's truth-valued grid of built-up land opens as a map: its cells, packed one bit each, show the
// colours of their two classes, and the program ends idle with a trace log free of exceptions.
TEST_F(UserJourneysTest, MapTheSamplesBuiltUpLand) {
    const QString sample = CopySample();
    Start(DataSettings());
    m_Settings->SetStatus(StatusFlag::TraceLogFile, true);
    ASSERT_TRUE(Open(sample)) << Failures();
    ClickItem("Results/IsBuiltUp");
    Key(Qt::Key_M, Qt::ControlModifier);
    ExpectIdle();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* map = FrameOf(Windows()[0]);
    ASSERT_TRUE(map && map->View());
    GraphicLayer* layer = PortOf(map).GetLayerSet().GetActiveLayer();
    ASSERT_TRUE(layer && layer->GetActiveTheme()) << Failures();
    const Classification& classes = layer->GetActiveTheme()->GetClassification();
    ASSERT_EQ(classes.size(), 2u) << "a class for false and one for true";
    const QRgb open = ToArgb(classes.ColorOf(0)), built = ToArgb(classes.ColorOf(1));
    ASSERT_NE(open, built);
    // Both kinds of land show, and together they cover most of the view port.
    const QImage& image = static_cast<DataView*>(map->View())->GetImage();
    const double ratio = image.devicePixelRatio();
    const QRect port = PortOf(map).GetAbsDeviceRect();
    const QRect pixels = QRect(port.topLeft() * ratio, port.size() * ratio) & image.rect();
    int nrOpen = 0, nrBuilt = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            nrOpen += c == open;
            nrBuilt += c == built;
        }
    EXPECT_GT(nrBuilt, 0);
    EXPECT_GT(nrOpen, nrBuilt) << "most land is not built up";
    EXPECT_GT(nrOpen + nrBuilt, pixels.width() * pixels.height() / 4);
    // The information tool on a cell: the legend shows its truth value.
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, InPort(map, 0.5, 0.5));
    ExpectIdle();
    ASSERT_TRUE(layer->GetFocusElement()) << Failures();
    auto& legend = LegendOf(map);
    const auto* entry = dynamic_cast<const LayerControl*>(legend.GetEntry(0));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->InfoText().isEmpty());

    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    ExpectACleanTraceLog();
}

// A map's window keeps the caption of its view: the tables in its legend count their classes for themselves.
TEST_F(UserJourneysTest, AMapKeepsItsCaptionBesideItsLegend) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheGridModel());
    ClickItem("Height");
    ChooseMenu({"&View", "&Map"});
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* map = FrameOf(Windows()[0]);
    LayerControlSet& legend = LegendOf(map);
    ASSERT_EQ(legend.NrEntries(), 1u);
    ASSERT_TRUE(static_cast<LayerControl*>(legend.GetEntry(0))->GetPalette()) << "the legend shows a palette";
    EXPECT_EQ(Windows()[0]->SubWindow()->windowTitle(), "View_0");
    EXPECT_EQ(map->ViewCaption(), "View_0");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(UserJourneysTest, WorkATable) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheGridModel());
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    ClickItem("Figures");
    Key(Qt::Key_D, Qt::ControlModifier);
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* frame = FrameOf(Windows()[0]);
    TableControl& table = TableOf(frame);
    ASSERT_GE(table.NrEntries(), 3u);
    DataItemColumn* pop = nullptr;
    SizeT popAt = 0;
    for (SizeT i = 0; i != table.NrEntries(); ++i)
        if (table.GetColumn(i)->GetActiveAttr() && std::string(table.GetColumn(i)->GetActiveAttr()->GetName()) == "Pop")
            pop = table.GetColumn(i), popAt = i;
    ASSERT_TRUE(pop);
    const QPoint header = static_cast<TableDataView*>(frame->View())
                              ->GetViewControl()
                              .GetHeader()
                              ->GetHeader(popAt)
                              ->GetAbsDeviceRect()
                              .center();

    ChooseInNextPopup({"Sort on Pop", "Descending"});
    RightClick(frame, header);
    DrawAll();
    EXPECT_TRUE(table.IsSorted());
    EXPECT_EQ(table.GetRecordIndex(0), 11u) << "the largest first";
    ChooseInNextPopup({"&Relative Display (as % of total)"});
    RightClick(frame, header);
    DrawAll();
    EXPECT_TRUE(Text(pop->GetCellText(0)).endsWith("%")) << Text(pop->GetCellText(0)).toStdString();
    pop->ToggleRelativeDisplay();

    // A copy of the column takes typed values; a mistyped one changes nothing.
    const SizeT before = table.NrEntries();
    ChooseInNextPopup({"&Copy Pop"});
    RightClick(frame, header);
    DrawAll();
    ASSERT_EQ(table.NrEntries(), before + 1);
    DataItemColumn* copy = table.GetColumn(popAt);
    ASSERT_NE(copy->GetActiveAttr(), pop->GetActiveAttr());
    // Cells are shown by row; the rows are sorted, so each row shows the element that the table says.
    auto cell = [&](UInt32 row) { return Text(copy->GetCellText(table.GetRecordIndex(row))); };
    QTest::mouseClick(frame, Qt::LeftButton, {}, copy->CellRect(0).center());
    QTest::keyClicks(frame, "1000");
    Key(Qt::Key_Return);
    DrawAll();
    EXPECT_EQ(cell(0), "1000");
    const QString second = cell(1), third = cell(2);
    QTest::mouseClick(frame, Qt::LeftButton, {}, copy->CellRect(1).center());
    QTest::keyClicks(frame, "1o0");
    Key(Qt::Key_Return);
    DrawAll();
    // A mistyped value is refused with what was typed, and changes no cell, its own included.
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("'1o0' cannot be read")) << Failures();
    m_Errors.clear();
    EXPECT_EQ(cell(1), second);
    EXPECT_EQ(cell(0), "1000") << "a mistyped value leaves the other cells";
    EXPECT_EQ(cell(2), third);

    // Five rows from the top, then "Ramp Values" between the first and the last.
    QTest::mouseClick(frame, Qt::LeftButton, {}, copy->CellRect(0).center());
    for (int i = 0; i != 4; ++i)
        Key(Qt::Key_Down, Qt::ShiftModifier);
    const double first = cell(0).toDouble(), last = cell(4).toDouble();
    ChooseInNextPopup({"Ramp Values"});
    RightClick(frame, copy->CellRect(2).center());
    DrawAll();
    EXPECT_DOUBLE_EQ(cell(2).toDouble(), (first + last) / 2) << cell(2).toStdString();
    EXPECT_DOUBLE_EQ(cell(1).toDouble(), first + (last - first) / 4) << cell(1).toStdString();

    // Ctrl+N: the table on the clipboard, separated by ";".
    frame->setFocus();
    Key(Qt::Key_N, Qt::ControlModifier);
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.section('\n', 0, 0).contains(';')) << text.toStdString();
    EXPECT_EQ(text.count('\n'), 13) << text.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(UserJourneysTest, Classify) {
    // The legend's "Edit Palette" opens the palette editor in a window of its own.
    HeightMapAndEditor opened;
    ASSERT_NO_FATAL_FAILURE(OpenHeightMapAndItsPaletteEditor(opened));
    KelControl* map = opened.map;
    LayerControlSet& legend = *opened.legend;
    KelControl* editorFrame = opened.editorFrame;
    EditPaletteView* editor = opened.editor;
    PaletteControl& palette = *editor->GetControl().GetPalette();

    // "Change Color" > "Select from Palette" on a class's colour answers the colour dialog with the colour; the
    // editor, the map's legend and the map's cells of that class show it.
    const QImage& mapImage = static_cast<DataView*>(map->View())->GetImage();
    auto mapShows = [&](const QColor& colour) {
        const QRect port = PortOf(map).GetAbsDeviceRect();
        for (int y = port.top(); y < port.bottom(); y += 2)
            for (int x = port.left(); x < port.right(); x += 2)
                if (mapImage.pixelColor(QPoint(x, y) * mapImage.devicePixelRatio()) == colour)
                    return true;
        return false;
    };
    auto legendBox = [&](SizeT i) {
        const QRect box = static_cast<LayerControl*>(legend.GetEntry(0))->ClassBox(i);
        return mapImage.pixelColor(box.center() * mapImage.devicePixelRatio());
    };
    auto changeColour = [&](int row, const QColor& chosen) {
        ASSERT_FALSE(mapShows(chosen));
        const QRect colourCell = palette.GetColumn(0)->CellRect(row);
        QTest::mouseClick(editorFrame, Qt::LeftButton, {}, colourCell.center());
        ChangeColourOfCell(editorFrame, colourCell.center(), chosen);
        const QImage& editorImage = static_cast<DataView*>(editorFrame->View())->GetImage();
        EXPECT_EQ(editorImage.pixelColor(colourCell.center() * editorImage.devicePixelRatio()), chosen);
        EXPECT_EQ(legendBox(row), chosen) << legendBox(row).name().toStdString();
        EXPECT_NE(legendBox(row == 0 ? 1 : 0), chosen);
        EXPECT_TRUE(mapShows(chosen)) << "the cells of the class";
    };

    // "Classify ..." > "Equal Counts" makes as many classes as "#Classes" says, with their labels.
    const auto classes = int(editor->GetControl().GetClassCountField()->GetValue());
    const QPoint firstClass = palette.GetColumn(0)->CellRect(0).center();
    ChooseInNextPopup({"Classify Height", "Equal Counts"});
    RightClick(editorFrame, firstClass);
    DrawAll();
    ASSERT_EQ(int(palette.NrRows()), classes) << Failures();
    ASSERT_TRUE(palette.GetLabelAttr());
    // The map's legend follows the new classes.
    EXPECT_EQ(int(static_cast<LayerControl*>(legend.GetEntry(0))->GetPalette()->NrRows()), classes);
    changeColour(2, QColor(204, 17, 170));
    // "Classes" > "Split" on the second class makes one more.
    QTest::mouseClick(editorFrame, Qt::LeftButton, {}, palette.GetColumn(0)->CellRect(1).center());
    ChooseInNextPopup({"Classes", "Split"});
    RightClick(editorFrame, palette.GetColumn(0)->CellRect(1).center());
    DrawAll();
    EXPECT_EQ(int(palette.NrRows()), classes + 1);
    EXPECT_EQ(int(static_cast<LayerControl*>(legend.GetEntry(0))->GetPalette()->NrRows()), classes + 1)
        << "the map's legend follows the split";
    const AbstrDataItem* breaks = palette.GetClassification();
    ASSERT_TRUE(breaks);
    changeColour(1, QColor(17, 170, 204));

    // View > Histogram with that classification: one bar per class, together every cell.
    ClickItem("Height");
    const HistogramJourney seen = OpenHistogram(QString::fromStdString(item::FullName(breaks)));
    ASSERT_TRUE(seen.histogram) << Failures();
    const std::vector<HistogramBar>& bars = seen.histogram->Chart()->Bars();
    ASSERT_EQ(int(bars.size()), classes + 1);
    double cells = 0;
    for (const HistogramBar& bar : bars)
        cells += bar.count;
    EXPECT_EQ(cells, 600);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// In administrator mode Edit > "Classification and Palette" opens the palette editor of a classification, and
// Insert > "Classification and Palette" one with a new classification for a numeric attribute.
TEST_F(UserJourneysTest, ThePaletteEditorOpensFromTheMenus) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheGridModel());
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    ClickItem("HeightBreaks");
    ChooseMenu({"&Edit", "C&lassification and Palette"});
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    EditPaletteView* editor = PaletteEditorOf(ActiveFrame());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetControl().GetPalette()->GetClassification(), AsDataItem(Item("HeightBreaks")));
    EXPECT_EQ(int(editor->GetControl().GetPalette()->NrRows()), 3);

    ClickItem("Figures/Pop");
    ChooseMenu({"&Insert", "C&lassification and Palette"});
    DrawAll();
    ASSERT_EQ(Windows().size(), 2u) << Failures();
    editor = PaletteEditorOf(ActiveFrame());
    ASSERT_TRUE(editor);
    const AbstrDataItem* made = editor->GetControl().GetPalette()->GetClassification();
    ASSERT_TRUE(made);
    EXPECT_NE(made, AsDataItem(Item("HeightBreaks")));
    EXPECT_GT(editor->GetControl().GetPalette()->NrRows(), 0u);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
}

// View > Histogram on numbers without a classification: the palette editor derives one, and the histogram counts
// the values by its classes.
TEST_F(UserJourneysTest, AHistogramOfNumbersWithoutAClassification) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheGridModel());
    ClickItem("Figures/Pop");
    const HistogramJourney seen = OpenHistogram();
    const QString& offered = seen.offered;
    HistogramControl* histogram = seen.histogram;
    KelControl* editorFrame = nullptr;
    for (PrimaryDataViewer* viewer : Windows())
        if (KelControl* frame = FrameOf(viewer); frame && dynamic_cast<EditPaletteView*>(frame->View()))
            editorFrame = frame;
    ASSERT_TRUE(editorFrame) << "the palette editor of the derived classification" << Failures();
    ASSERT_TRUE(histogram) << Failures();
    const AbstrDataItem* derived =
        static_cast<EditPaletteView*>(editorFrame->View())->GetControl().GetPalette()->GetClassification();
    ASSERT_TRUE(derived);
    EXPECT_EQ(offered.section('|', 0, 0), QString::fromStdString(item::FullName(derived))) << offered.toStdString();
    const std::vector<HistogramBar>& bars = histogram->Chart()->Bars();
    ASSERT_GT(bars.size(), 1u);
    double regions = 0;
    for (const HistogramBar& bar : bars)
        regions += bar.count;
    EXPECT_EQ(regions, 12) << "every region in one class";
    // The histogram has no tools, the palette editor has: the tool bar keeps its room for both, so that the
    // windows stay where they are when the other becomes active.
    auto areaTop = [this] {
        QCoreApplication::processEvents();
        return m_Window->MdiArea()->mapTo(m_Window.get(), QPoint()).y();
    };
    m_Window->MdiArea()->setActiveSubWindow(qobject_cast<PrimaryDataViewer*>(histogram->parentWidget())->SubWindow());
    const int withoutTools = areaTop();
    m_Window->MdiArea()->setActiveSubWindow(qobject_cast<PrimaryDataViewer*>(editorFrame->parentWidget())->SubWindow());
    EXPECT_EQ(areaTop(), withoutTools);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A number typed into the palette editor's "#Classes" and taken with Enter stays there through the updates of
// the view, and the next classification makes that many classes.
TEST_F(UserJourneysTest, ThePaletteEditorTakesATypedClassCount) {
    HeightMapAndEditor opened;
    ASSERT_NO_FATAL_FAILURE(OpenHeightMapAndItsPaletteEditor(opened));
    KelControl* editorFrame = opened.editorFrame;
    EditPaletteView* editor = opened.editor;
    PaletteControl& palette = *editor->GetControl().GetPalette();
    NumericEditControl& classCount = *editor->GetControl().GetClassCountField();
    const int classes = int(classCount.GetValue()) == 5 ? 4 : 5;

    QTest::mouseDClick(editorFrame, Qt::LeftButton, {}, classCount.GetAbsDeviceRect().center());
    Key(Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(QApplication::focusWidget(), QString::number(classes));
    Key(Qt::Key_Return);
    DrawAll();
    EXPECT_EQ(int(classCount.GetValue()), classes);
    EXPECT_EQ(std::string(classCount.GetText()), std::to_string(classes));
    ChooseInNextPopup({"Classify Height", "Equal Counts"});
    RightClick(editorFrame, palette.GetColumn(0)->CellRect(0).center());
    DrawAll();
    EXPECT_EQ(int(palette.NrRows()), classes) << Failures();
    EXPECT_EQ(int(classCount.GetValue()), classes);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Tools > Options in administrator mode switches the trace log on; the next load of the configuration records
// its messages in "trace.log" of the project's local data, closed with the configuration.
TEST_F(UserJourneysTest, TheTraceLogRecordsALoad) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheGridModel());
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    const QString log = m_Window->CurrentConfiguration()->Expand("%localDataProjDir%/trace.log");
    QFile::remove(log);
    AnswerNextDialog([](QWidget* widget) {
        auto* dialog = qobject_cast<SettingsDialog*>(widget);
        ASSERT_TRUE(dialog);
        QCheckBox* trace = dialog->StatusBox(OptionSettings::TraceLogFile);
        ASSERT_TRUE(trace->isVisible() && trace->isEnabled());
        QTest::mouseClick(trace, Qt::LeftButton, {}, QPoint(8, trace->height() / 2));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    ChooseMenu({"&Tools", "&Options"});
    ASSERT_TRUE(m_Settings->GetStatus(StatusFlag::TraceLogFile));
    ChooseMenu({"&File", "&Reopen current configuration"});
    ASSERT_TRUE(m_Window->Root()) << Failures();
    ClickItem("LandKind");
    Key(Qt::Key_M, Qt::ControlModifier);
    DrawAll();
    ASSERT_TRUE(m_Window->CloseConfiguration());
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("KEL_CreateTreeFromConfiguration::ujModel.kel")) << text.toStdString();
    EXPECT_TRUE(text.contains("Logging ended")) << "closed with the configuration";
    m_Settings->SetStatus(StatusFlag::TraceLogFile, false);
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
}

TEST_F(UserJourneysTest, StayResponsive) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheGridModel());
    // Tools > Options, tick "Administrator mode", Ok.
    AnswerNextDialog([](QWidget* widget) {
        auto* dialog = qobject_cast<SettingsDialog*>(widget);
        ASSERT_TRUE(dialog);
        QCheckBox* admin = dialog->StatusBox(OptionSettings::AdminMode);
        ASSERT_TRUE(admin->isVisible());
        QTest::mouseClick(admin, Qt::LeftButton, {}, QPoint(8, admin->height() / 2));
        ASSERT_TRUE(admin->isChecked());
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    ChooseMenu({"&Tools", "&Options"});
    ASSERT_TRUE(m_Settings->GetStatus(StatusFlag::AdminMode));

    // A map to pan while the items calculate.
    ClickItem("LandKind");
    Key(Qt::Key_M, Qt::ControlModifier);
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* map = FrameOf(Windows()[0]);
    ClickTool(map, "sbPan");
    const WorldRect before = PortOf(map).GetROI();

    ClickItem("Slow/S0");
    const QModelIndex first = m_Window->TreeView()->currentIndex();
    const QVariant waiting = first.data(Qt::ForegroundRole);
    // Edit > Update Subtree on the container: the schema view of its sub-items opens and brings them up to date.
    ClickItem("Slow");
    ChooseMenu({"&Edit", "Update Sub&tree"});
    ASSERT_EQ(Windows().size(), 2u) << "the schema view" << Failures();
    KelControl* schema = ActiveFrame();
    ASSERT_TRUE(schema && schema != map && schema->View());
    EXPECT_EQ(schema->Style(), int(ViewStyle::UpdateTree));
    const std::vector<std::string>& nodes = static_cast<ItemSchemaView*>(schema->View())->GetNetwork().names;
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "Slow"), 1) << "the container is the schema's root";
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "Total"), 1) << "with its sub-items";
    // While the items calculate, menus open, the tree scrolls, the map pans and idle passes give way; the nodes of
    // finished items take their colour while the others still wait.
    int passes = 0;
    bool menuOpened = false;
    bool colouredBeforeTheEnd = false;
    const KEL_TreeItem* firstItem = Item("Slow/S0");
    const KEL_TreeItem* lastItem = Item("Slow/Total");
    QElapsedTimer clock;
    clock.start();
    while (KEL_TreeItem_GetProgressState(lastItem) < 5 && clock.elapsed() < 30000) {
        ++passes;
        m_Window->State().RunIdlePass();
        QCoreApplication::processEvents();
        if (passes == 1) {
            QMenuBar* bar = m_Window->menuBar();
            QAction* title = FindAction(bar->actions(), "&View");
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
            menuOpened = title->menu()->isVisible() && FindAction(title->menu()->actions(), "&Map")->isVisible();
            title->menu()->close();
            m_Window->TreeView()->scrollToBottom();
            m_Window->TreeView()->scrollTo(first);
        } else if (passes == 2) {
            Drag(map, InPort(map, 0.5, 0.5), InPort(map, 0.7, 0.5));
        }
        if (KEL_TreeItem_GetProgressState(firstItem) >= 5 && KEL_TreeItem_GetProgressState(lastItem) < 5)
            colouredBeforeTheEnd = colouredBeforeTheEnd || first.data(Qt::ForegroundRole) != waiting;
    }
    EXPECT_TRUE(menuOpened) << "a menu opens between the slices of work";
    EXPECT_GT(passes, 2) << "the work went in slices";
    EXPECT_GE(KEL_TreeItem_GetProgressState(lastItem), 5u) << "every item finished";
    EXPECT_TRUE(colouredBeforeTheEnd) << "the tree follows the items as they finish";
    EXPECT_NE(PortOf(map).GetROI().first.second, before.first.second) << "the map panned meanwhile";
    RunIdle();
    EXPECT_NE(first.data(Qt::ForegroundRole), waiting) << "the node of a finished item takes the valid colour";
    // Afterwards the program waits for input: once the last pass found nothing to do, no pass is armed again.
    QTest::qWait(300);
    int armed = 0;
    for (int i = 0; i != 10; ++i) {
        QTest::qWait(20);
        armed += m_Window->State().IdleArmed();
    }
    EXPECT_EQ(armed, 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(UserJourneysTest, MapAndTableTogether) {
    const QString sample = CopySample();
    Start(DataSettings());
    ASSERT_TRUE(Open(sample)) << Failures();
    m_Window->resize(1600, 1000);
    m_Window->SetDetailPagesVisible(false);
    ClickItem("Source/Regions/Geometry");
    Key(Qt::Key_M, Qt::ControlModifier);
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* map = FrameOf(Windows()[0]);
    // Drag the towns from the tree onto the map.
    ClickItem("Source/Towns/Location");
    const QModelIndex towns = m_Window->TreeView()->currentIndex();
    std::unique_ptr<QMimeData> dragged(m_Window->TreeModel()->mimeData({towns}));
    ASSERT_TRUE(dragged);
    const QPoint at = InPort(map, 0.5, 0.5);
    QDragEnterEvent enter(at, Qt::CopyAction, dragged.get(), Qt::LeftButton, {});
    QApplication::sendEvent(map, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, dragged.get(), Qt::LeftButton, {});
    QApplication::sendEvent(map, &drop);
    DrawAll();
    LayerSet& layers = PortOf(map).GetLayerSet();
    ASSERT_EQ(layers.NrEntries(), 2u) << Failures();
    EXPECT_EQ(layers.GetActiveLayer()->GetSourceAttr(), AsDataItem(Item("Source/Towns/Location")));

    // Drag the towns' legend entry (the top layer, listed first) down onto that of the regions: the towns go
    // below the regions in the drawing order, the legend lists them last and the map draws them under the
    // polygons.
    LayerControlSet& legend = LegendOf(map);
    auto layerOfEntry = [&](SizeT i) { return static_cast<LayerControl*>(legend.GetEntry(i))->GetLayer(); };
    ASSERT_EQ(legend.NrEntries(), 2u);
    GraphicLayer* townLayer = layerOfEntry(0);
    GraphicLayer* regionLayer = layerOfEntry(1);
    ASSERT_EQ(townLayer->GetSourceAttr(), AsDataItem(Item("Source/Towns/Location")));
    ASSERT_EQ(layers.GetEntry(1), townLayer) << "the towns lie on top";
    // Only the map's port: the legend's own entries change places anyway.
    auto portImage = [&] {
        const QImage& image = static_cast<DataView*>(map->View())->GetImage();
        const QRect port = PortOf(map).GetAbsDeviceRect();
        return image.copy(QRect(port.topLeft() * image.devicePixelRatio(), port.size() * image.devicePixelRatio()));
    };
    // Plain polygons show their outlines; with their brush group shown they are filled and cover what lies below.
    regionLayer->ToggleGroupHidden(AspectGroup::Brush, true);
    DrawAll();
    const QImage townsOnTop = portImage();
    Drag(map, legend.GetEntry(0)->GetAbsDeviceRect().center(), legend.GetEntry(1)->GetAbsDeviceRect().center());
    DrawAll();
    ASSERT_EQ(legend.NrEntries(), 2u);
    EXPECT_EQ(layers.GetEntry(0), townLayer) << "the towns are drawn first, under the regions";
    EXPECT_EQ(layers.GetEntry(1), regionLayer);
    EXPECT_EQ(layerOfEntry(0), regionLayer) << "the legend follows the layers";
    EXPECT_EQ(layerOfEntry(1), townLayer);
    EXPECT_EQ(layers.GetActiveLayer(), townLayer) << "the dragged entry's layer stays active";
    EXPECT_NE(portImage(), townsOnTop) << "the polygons now cover the towns";

    // View > Table on the towns, then Window > Tile Vertical.
    ChooseMenu({"&View", "Table"});
    DrawAll();
    ASSERT_EQ(Windows().size(), 2u) << Failures();
    KelControl* table = ActiveFrame();
    ASSERT_TRUE(table && table != map);
    ChooseMenu({"&Window", "Tile &Vertical"});
    const QRect a = Windows()[0]->SubWindow()->geometry(), b = Windows()[1]->SubWindow()->geometry();
    EXPECT_FALSE(a.intersects(b));
    // With the point layer active, select by rectangle over the whole map: the table's rows follow.
    auto windowOf = [](KelControl* frame) {
        return qobject_cast<PrimaryDataViewer*>(frame->parentWidget())->SubWindow();
    };
    m_Window->MdiArea()->setActiveSubWindow(windowOf(map));
    DrawAll();
    ClickTool(map, "sbSelectRect");
    ASSERT_GT(PortOf(map).GetAbsDeviceRect().width(), 100) << "the map keeps room beside its legend";
    Drag(map, InPort(map, 0.01, 0.01), InPort(map, 0.5, 0.99));
    DrawAll();
    m_Window->MdiArea()->setActiveSubWindow(windowOf(table));
    DrawAll();
    ClickTool(table, "sbToggleShowSelOnly2");
    DrawAll();
    const QString caption = windowOf(table)->windowTitle();
    EXPECT_TRUE(QRegularExpression("^Towns: [1-5]/6 recs$").match(caption).hasMatch()) << caption.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The sample project opens on its start-up desktop: a map of the land use and a table of the regions.
TEST_F(UserJourneysTest, TheSampleOpensOnItsStartupDesktop) {
    const QString sample = CopySample(true);
    Start(DataSettings());
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample}));
    DrawAll();
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: Land use");
    ASSERT_EQ(Windows().size(), 2u) << Failures();
    KelControl* map = FrameOfStyle(ViewStyle::Map);
    KelControl* table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(map && table) << Failures();
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 1u);
    EXPECT_EQ(PortOf(map).GetLayerSet().GetActiveLayer()->GetSourceAttr(), AsDataItem(Item("Source/Land/GridData")));
    EXPECT_EQ(TableOf(table).NrRows(), 4u);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(UserJourneysTest, KeepADesktop) {
    const QString sample = CopySample();
    Start(DataSettings());
    ASSERT_TRUE(Open(sample)) << Failures();
    NewDesktop("Work");
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: Work");

    // A map of two layers, zoomed, and a sorted table; the event log hidden.
    ClickItem("Source/Regions/Geometry");
    Key(Qt::Key_M, Qt::ControlModifier);
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* map = FrameOf(Windows()[0]);
    ASSERT_TRUE(map->AddItem(Item("Source/Towns/Location")));
    DrawAll();
    // The towns go below the regions: their legend entry is dragged onto that of the regions.
    {
        LayerControlSet& legend = LegendOf(map);
        ASSERT_EQ(legend.NrEntries(), 2u);
        Drag(map, legend.GetEntry(0)->GetAbsDeviceRect().center(), legend.GetEntry(1)->GetAbsDeviceRect().center());
        DrawAll();
    }
    const AbstrDataItem* towns = AsDataItem(Item("Source/Towns/Location"));
    auto bottomLayer = [](KelControl* frame) {
        return static_cast<GraphicLayer*>(PortOf(frame).GetLayerSet().GetEntry(0))->GetSourceAttr();
    };
    ASSERT_EQ(bottomLayer(map), towns);
    ClickTool(map, "sbZoomIn2");
    Drag(map, InPort(map, 0.2, 0.2), InPort(map, 0.5, 0.5));
    DrawAll();
    const WorldRect region = PortOf(map).GetROI();
    ClickItem("Results/PerRegion");
    Key(Qt::Key_D, Qt::ControlModifier);
    DrawAll();
    ASSERT_EQ(Windows().size(), 2u);
    KelControl* table = ActiveFrame();
    TableOf(table).SortOnAttr(TableOf(table).GetColumn(2)->GetActiveAttr(), true);
    const std::string sortedOn = TableOf(table).GetSortAttr()->GetName();
    m_Window->SetEventLogVisible(true);
    ChooseMenu({"&View", "E&ventlog"});
    EXPECT_FALSE(m_Window->EventLog()->isVisible());
    const std::string expanded = m_Window->TreeExpandedState();

    AnswerNextDialog([](QWidget* dialog) {
        auto* list = dialog->findChild<QTreeWidget*>();
        const QList<QTreeWidgetItem*> rows = list->findItems("Work", Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        list->setCurrentItem(rows[0]);
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    ChooseMenu({"&File", "Set Start&up Desktop"});
    ChooseMenu({"&File", "Save Desktop to &File"});
    EXPECT_TRUE(m_Messages.isEmpty()) << Failures();

    // Start again: the windows, their layers, region and sort, the panels and the tree come back.
    Start(DataSettings());
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample}));
    DrawAll();
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: Work");
    ASSERT_EQ(Windows().size(), 2u) << Failures();
    map = FrameOfStyle(ViewStyle::Map);
    table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(map && table);
    ASSERT_EQ(PortOf(map).GetLayerSet().NrEntries(), 2u);
    EXPECT_EQ(bottomLayer(map), AsDataItem(Item("Source/Towns/Location"))) << "the layer order comes back";
    const WorldRect back = PortOf(map).GetROI();
    EXPECT_NEAR(back.first.first, region.first.first, 1);
    EXPECT_NEAR(back.second.second, region.second.second, 1);
    ASSERT_TRUE(TableOf(table).IsSorted());
    EXPECT_EQ(std::string(TableOf(table).GetSortAttr()->GetName()), sortedOn);
    EXPECT_FALSE(m_Window->EventLog()->isVisible());
    EXPECT_EQ(m_Window->TreeExpandedState(), expanded);

    // File > Open Desktop... goes to the default one and back.
    OpenDesktop("<Default Desktop>");
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: <Default Desktop>");
    EXPECT_TRUE(Windows().empty());
    OpenDesktop("Work");
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: Work");
    EXPECT_EQ(Windows().size(), 2u);
    // Reopening the configuration stays on the desktop in use, also when it is not the start-up desktop.
    OpenDesktop("<Default Desktop>");
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: <Default Desktop>");
    EXPECT_TRUE(Windows().empty());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

TEST_F(UserJourneysTest, Recover) {
    const QString good = Write("ujModel.kel", GridModelText());
    const QString broken = Write("ujBroken.kel", "container ujBroken { unit<UInt32> ; }\n");
    Start(DataSettings() + "LastConfigFile=" + good + "\n");
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {"/fallback", broken}));
    EXPECT_TRUE(m_Messages.contains("The specified config file (" + broken + ") did not load correctly."))
        << Failures();
    ASSERT_TRUE(m_Window->Root());
    EXPECT_EQ(m_Window->CurrentConfiguration()->FilePath(), good);

    ClickItem("Figures/Pop");
    ChooseMenu({"&View", "Table"});
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    std::string changed = GridModelText();
    changed.replace(changed.find("nrofrows = 12"), 13, "nrofrows = 14");
    Write("ujModel.kel", changed);
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    ASSERT_TRUE(m_Window->Root()) << Failures();
    EXPECT_EQ(KEL_Unit_GetCount(AsUnit(Item("Region"))), 14u);
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Figures/Pop"));
    EXPECT_EQ(m_Window->TreeModel()->Item(m_Window->TreeView()->currentIndex()), Item("Figures/Pop"));
    ChooseMenu({"&File", "E&xit"});
    EXPECT_FALSE(m_Window->isVisible());
    EXPECT_TRUE(m_Questions.isEmpty());
}

// The start-up desktop of the sample as a user meets it: a click zooms the map in, the information tool picks a
// cell, the tables take clicks, and the desktop is left and taken up again. Nothing fails on the way, nothing is
// drawn again and again, and the trace log stays free of exceptions.
TEST_F(UserJourneysTest, TheInformationToolOnTheStartupDesktop) {
    KelControl* map = nullptr;
    KelControl* table = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTracedSampleDesktop(map, table));
    // The map starts without a tool; with the zoom-in tool a click halves the region.
    ClickTool(map, "sbZoomIn2");
    const WorldRect before = PortOf(map).GetROI();
    QTest::mouseClick(map, Qt::LeftButton, {}, InPort(map, 0.4, 0.5));
    DrawAll();
    EXPECT_NEAR(Area(PortOf(map).GetROI()), Area(before) / 4, Area(before) / 100);

    // "i" and a cell: the grid's focus moves there, and the legend names the cell's land use.
    ClickTool(map, "sbInfo");
    QTest::mouseClick(map, Qt::LeftButton, {}, InPort(map, 0.4, 0.5));
    ExpectIdle();
    GraphicLayer* grid = PortOf(map).GetLayerSet().GetActiveLayer();
    ASSERT_TRUE(grid && grid->GetFocusElement()) << Failures();
    auto& legend = LegendOf(map);
    const auto* entry = dynamic_cast<const LayerControl*>(legend.GetEntry(0));
    ASSERT_TRUE(entry);
    const QString info = entry->InfoText();
    EXPECT_TRUE(QRegularExpression("^[0-6] \\((none|water|forest|farmland|grassland|urban|industry)\\)$")
                    .match(info)
                    .hasMatch())
        << info.toStdString();

    // A click in the legend's palette, then in a row of the regions table.
    QTest::mouseClick(map, Qt::LeftButton, {}, entry->ClassBox(3).center());
    ExpectIdle();
    Activate(table);
    const DataItemColumn* names = TableOf(table).GetColumn(1);
    QTest::mouseClick(table, Qt::LeftButton, {}, names->CellRect(2).center());
    ExpectIdle();
    EXPECT_EQ(TableOf(table).RowRange().caret, 2u);

    // To the default desktop and back: the views come back and draw.
    OpenDesktop("<Default Desktop>");
    EXPECT_TRUE(Windows().empty());
    OpenDesktop("Land use");
    ASSERT_EQ(Windows().size(), 2u) << Failures();
    ExpectIdle();

    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_EQ(PainterWarnings::Count(), 0);
    ExpectACleanTraceLog();
}

// Where a user looks for the world coordinates of the mouse: on the main window's tool bar, beside the buttons of
// the active map.
TEST_F(UserJourneysTest, TheMapsCoordinatesShowOnTheMainToolBar) {
    const QString sample = CopySample(true);
    Start(DataSettings());
    KelControl* map = nullptr;
    KelControl* table = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenSampleDesktop(sample, map, table));
    QLabel* coordinates = CoordinatesOnTheToolBar();
    ASSERT_TRUE(coordinates) << "no coordinates on the main tool bar";
    const QPoint at = InPort(map, 0.5, 0.5);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), map->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(map, &move);
    const QRegularExpressionMatch moved =
        QRegularExpression("^\\[ X=([0-9.]+); Y=([0-9.]+)\\]$").match(coordinates->text());
    ASSERT_TRUE(moved.hasMatch()) << coordinates->text().toStdString();
    // The sample's world runs from 100 to 130 km east and from 400 to 420 km north.
    EXPECT_GT(moved.captured(1).toDouble(), 100000);
    EXPECT_LT(moved.captured(1).toDouble(), 130000);
    EXPECT_GT(moved.captured(2).toDouble(), 400000);
    EXPECT_LT(moved.captured(2).toDouble(), 420000);
    // A press shows the point that it took.
    ClickTool(map, "sbPan");
    QTest::mousePress(map, Qt::LeftButton, {}, at);
    EXPECT_TRUE(QRegularExpression("^\\[ X=[0-9.]+; Y=[0-9.]+\\]$").match(coordinates->text()).hasMatch())
        << coordinates->text().toStdString();
    QTest::mouseRelease(map, Qt::LeftButton, {}, at);
    // Each view that becomes active brings its own label; one shows at a time.
    Activate(table);
    Activate(map);
    int shown = 0;
    for (QLabel* label : m_Window->findChildren<QLabel*>("lblCoord"))
        shown += label->isVisible();
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(CoordinatesOnTheToolBar());
    EXPECT_TRUE(CoordinatesOnTheToolBar()->text().startsWith("[ X=")) << "the active map's last text";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Ctrl+I is shown by "Invalidate" and by "Data item": it invalidates an item that can be, else it inserts a data
// item in it.
TEST_F(UserJourneysTest, CtrlIInvalidatesOrInsertsADataItem) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheGridModel());
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    QAction* dataItem = m_Window->Commands().MainAction(Command::InsertDataItem);
    QAction* invalidate = m_Window->Commands().MainAction(Command::Invalidate);
    ASSERT_TRUE(dataItem && invalidate);
    EXPECT_TRUE(dataItem->text().endsWith("\tCtrl+I")) << dataItem->text().toStdString();
    EXPECT_TRUE(invalidate->text().endsWith("\tCtrl+I")) << invalidate->text().toStdString();
    // A unit without rule or sub-items cannot be invalidated: the key opens the dialog of a new data item.
    ClickItem("Region");
    bool composed = false;
    AnswerNextDialog([&composed](QWidget* dialog) {
        composed = true;
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
    });
    Key(Qt::Key_I, Qt::ControlModifier);
    DrawAll();
    EXPECT_TRUE(composed) << "Ctrl+I on a unit";
    // A calculated item is invalidated: it is calculated anew when asked.
    m_Pending.clear();
    ClickItem("Figures/Pop");
    const KEL_TreeItem* pop = Item("Figures/Pop");
    KelSession::Call([&] { KEL_TreeItem_Update(pop); });
    ASSERT_GE(KEL_TreeItem_GetProgressState(pop), 5u);
    Key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_LT(KEL_TreeItem_GetProgressState(pop), 5u);
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
}

// The wheel moves a table's cursor by a row for every notch begun; a turn of less than a notch waits for more.
TEST_F(UserJourneysTest, ATablesWheelMovesARowForEveryNotchBegun) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheGridModel());
    ClickItem("Figures/Pop");
    Key(Qt::Key_D, Qt::ControlModifier);
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* frame = FrameOf(Windows()[0]);
    TableControl& table = TableOf(frame);
    const DataItemColumn* column = table.GetColumn(table.NrEntries() - 1);
    QTest::mouseClick(frame, Qt::LeftButton, {}, column->CellRect(8).center());
    DrawAll();
    ASSERT_EQ(table.RowRange().caret, 8u);
    auto wheel = [&](int delta) { TurnWheel(frame, column->CellRect(4).center(), delta); };
    wheel(121);
    EXPECT_EQ(table.RowRange().caret, 6u) << "a notch and a little is two rows";
    wheel(119);
    EXPECT_EQ(table.RowRange().caret, 6u) << "less than a notch waits";
    wheel(1);
    EXPECT_EQ(table.RowRange().caret, 5u) << "and makes a notch with the next";
    wheel(-240);
    EXPECT_EQ(table.RowRange().caret, 7u);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map whose data fail while it draws says so once, in the event log, and then waits: the failed layer draws
// nothing more until its data change.
TEST_F(UserJourneysTest, AMapWhoseDataFailSaysSoOnce) {
    Start(DataSettings());
    // The grid's file is cut short: it fails when its cells are read, which the map does first.
    Write("cut.asc", "ncols 30\nnrows 20\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value 255\n0 1 2\n");
    ASSERT_TRUE(Open(Write("ujFailing.kel", "container ujFailing {\n"
                                            "  unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n"
                                            "  unit<UInt8> Kind: nrofrows = 3 {\n"
                                            "    attribute<UInt32> BrushColor: [rgb(255, 0, 0), rgb(0, 255, 0), "
                                            "rgb(0, 0, 255)];\n"
                                            "  }\n"
                                            "  unit<SPoint> Land: Range = \"[{0, 0}, {20, 30})\", "
                                            "DialogData = \"World\";\n"
                                            "  attribute<Kind> Broken (Land): StorageName = \"%projDir%/cut.asc\";\n"
                                            "}\n")))
        << Failures();
    m_Window->SetEventLogVisible(true);
    auto failures = [this] {
        int n = 0;
        for (int i = 0; i != m_Window->EventLog()->count(); ++i)
            n += m_Window->EventLog()->item(i)->text().contains("Exception while drawing");
        return n;
    };
    ClickItem("Broken");
    Key(Qt::Key_M, Qt::ControlModifier);
    ExpectIdle();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    EXPECT_EQ(failures(), 1);
    // Asked to draw again, the map leaves the failed layer out: it is tried again once its data change.
    KelControl* map = FrameOf(Windows()[0]);
    PortOf(map).InvalidateDraw();
    ExpectIdle();
    EXPECT_EQ(failures(), 1);
    EXPECT_FALSE(PortOf(map).GetLayerSet().GetLayer(0)->FailReason().isEmpty());
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

/// The processor time that the program has used so far, in seconds.
double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// What the window shows against the view's own image: the pixels that differ, each of which must be the image's
/// pixel as the selection shows it. The scroll bars of the panes are widgets over the image, and do not count.
QRegion InvertedInTheWindow(KelControl* frame) {
    const QImage shown = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& image = static_cast<DataView*>(frame->View())->GetImage();
    QRegion bars;
    for (const QScrollBar* bar : frame->findChildren<QScrollBar*>())
        if (bar->isVisible())
            bars += QRect(bar->mapTo(frame, QPoint(0, 0)), bar->size());
    QRegion inverted;
    int wrong = 0;
    for (int y = 0; y < std::min(shown.height(), image.height()); ++y)
        for (int x = 0; x < std::min(shown.width(), image.width()); ++x)
            if (shown.pixel(x, y) != image.pixel(x, y) && !bars.contains(QPoint(x, y))) {
                const QColor was = image.pixelColor(x, y), now = shown.pixelColor(x, y);
                // Inverted, but at the dots of the selection pattern shifted by half the range.
                const QColor selected =
                    DataView::IsSelectionDot(QPoint(x, y),
                                             static_cast<DataView*>(frame->View())->SelectionPatternOrigin())
                        ? QColor(std::abs(was.red() - 128), std::abs(was.green() - 128), std::abs(was.blue() - 128))
                        : QColor(255 - was.red(), 255 - was.green(), 255 - was.blue());
                wrong += now != selected;
                inverted += QRect(x, y, 1, 1);
            }
    EXPECT_EQ(wrong, 0) << "pixels that differ without being inverted";
    return inverted;
}

int PixelCount(const QRegion& region) {
    int n = 0;
    for (const QRect& r : region)
        n += r.width() * r.height();
    return n;
}

int CountSelected(const AbstrDataItem* selection, SizeT n) {
    const std::vector<bool> flags = ReadSelection(selection, n);
    return int(std::count(flags.begin(), flags.end(), true));
}

// The selection tools on the sample's start-up map, as a new user tries them first: one cell of the land-use grid,
// a rectangle of cells, then the towns on a map of their own. The grid's selected cells show inverted in what the
// window paints, the towns in the selection colour; no painter complains, and the program falls idle after each
// step. A context menu held open costs next to nothing, while the viewer's own timer keeps the views drawing.
TEST_F(UserJourneysTest, TheSelectionToolsOnTheStartupMap) {
    KelControl* map = nullptr;
    KelControl* table = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTracedSampleDesktop(map, table));
    // The zoom-in tool: closer, until a cell covers a block of pixels.
    ZoomInThreeClicksAtTheCentre(map);
    auto* grid = dynamic_cast<GridLayer*>(PortOf(map).GetLayerSet().GetActiveLayer());
    ASSERT_TRUE(grid);
    const DPoint cellSize = grid->CellSize();
    const double cellPixels = cellSize.second * std::abs(PortOf(map).Scale());
    ASSERT_GE(cellPixels, 4) << "zoomed in";
    const auto& view = *static_cast<DataView*>(map->View());

    // One cell: its block of pixels, and only that, shows inverted.
    ClickTool(map, "sbSelectObject");
    const QPoint at = InPort(map, 0.5, 0.5);
    QTest::mouseClick(map, Qt::LeftButton, {}, at);
    ExpectIdle();
    const DPoint world = PortOf(map).DeviceToWorld(QPointF(at) + QPointF(0.5, 0.5));
    const AbstrDataItem* selection = grid->GetSelectionAttr(false);
    ASSERT_TRUE(selection) << Failures();
    const SizeT nrCells = grid->GetWorldCrdUnit() ? SizeT(selection->GetAbstrDomainUnit()->GetCount()) : 0;
    EXPECT_EQ(CountSelected(selection, nrCells), 1);
    EXPECT_EQ(ReadSelection(selection, nrCells)[*grid->CellIndexAt(world)], true);
    QRegion inverted = InvertedInTheWindow(map);
    EXPECT_EQ(inverted, view.GetSelectionOverlay());
    EXPECT_EQ(inverted.rectCount(), 1);
    EXPECT_TRUE(inverted.contains(at));
    EXPECT_NEAR(inverted.boundingRect().width(), cellPixels, 1);
    EXPECT_NEAR(inverted.boundingRect().height(), cellPixels, 1);

    // A rectangle of cells replaces it: the cells whose centres lie in the band.
    ClickTool(map, "sbSelectRect");
    const QPoint from = InPort(map, 0.2, 0.2), to = InPort(map, 0.35, 0.4);
    Drag(map, from, to);
    ExpectIdle();
    const int cells = CountSelected(selection, nrCells);
    EXPECT_GT(cells, 4);
    inverted = InvertedInTheWindow(map);
    EXPECT_EQ(inverted, view.GetSelectionOverlay());
    EXPECT_FALSE(inverted.contains(at)) << "the first cell is no longer selected";
    const QRect band = QRect(from, to).normalized();
    const int margin = int(std::ceil(cellPixels));
    EXPECT_TRUE(band.adjusted(-margin, -margin, margin, margin).contains(inverted.boundingRect()));
    EXPECT_TRUE(inverted.boundingRect().contains(band.adjusted(margin, margin, -margin, -margin)));
    EXPECT_NEAR(PixelCount(inverted), cells * cellPixels * cellPixels, cells * 2 * cellPixels + 1);

    // A context menu held open for three seconds: the viewer's timer runs under it, and it costs almost nothing.
    double used = -1;
    bool timerUnderTheMenu = false;
    WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
             [&](QWidget* popup) {
                 const double start = ProcessorSeconds();
                 QTimer::singleShot(3000, popup, [&used, &timerUnderTheMenu, popup, start] {
                     used = (ProcessorSeconds() - start) / 3.0;
                     timerUnderTheMenu = IdleTimer::IsRunning();
                     popup->close();
                 });
             });
    RightClick(map, InPort(map, 0.6, 0.6));
    EXPECT_TRUE(timerUnderTheMenu);
    EXPECT_GE(used, 0) << "the menu opened";
    EXPECT_LT(used, 0.10) << "share of a core while the menu was open";
    EXPECT_FALSE(IdleTimer::IsRunning()) << "the timer goes with the menu";
    ExpectIdle();

    // The towns on a map of their own: a click selects the nearest, a rectangle those inside it.
    ClickItem("Source/Towns/Location");
    Key(Qt::Key_M, Qt::ControlModifier);
    DrawAll();
    KelControl* towns = ActiveFrame();
    ASSERT_TRUE(towns && towns != map && towns->Style() == int(ViewStyle::Map)) << Failures();
    std::vector<DPoint> places;
    {
        const auto* location = static_cast<const AbstrDataItem*>(Item("Source/Towns/Location"));
        DataReadLock lock(location, true);
        const auto points = debug_valcast<DPoint>(location->GetRefObj())->GetDataRead();
        places.assign(points.begin(), points.end());
    }
    ASSERT_GE(places.size(), 2u);
    auto townAt = [&](std::size_t i) {
        const DPoint d = PortOf(towns).WorldToDevice().Apply(places[i]);
        return QPoint(int(std::floor(d.second)), int(std::floor(d.first)));
    };
    const QColor selectedColour = QColor::fromRgb(ToArgb(GetSelectionColor()));
    auto& points = dynamic_cast<FeatureLayer&>(*PortOf(towns).GetLayerSet().GetActiveLayer());
    const auto& townsImage = static_cast<DataView*>(towns->View())->GetImage();
    ClickTool(towns, "sbSelectObject");
    QTest::mouseClick(towns, Qt::LeftButton, {}, townAt(1));
    ExpectIdle();
    const AbstrDataItem* townSelection = points.GetSelectionAttr(false);
    ASSERT_TRUE(townSelection) << Failures();
    EXPECT_EQ(ReadSelection(townSelection, SizeT(places.size()))[1], true);
    EXPECT_EQ(CountSelected(townSelection, SizeT(places.size())), 1);
    EXPECT_EQ(townsImage.pixelColor(townAt(1)), selectedColour);
    EXPECT_NE(townsImage.pixelColor(townAt(0)), selectedColour);
    EXPECT_TRUE(InvertedInTheWindow(towns).isEmpty()) << "points show their selection in the drawing itself";
    ClickTool(towns, "sbSelectRect");
    Drag(towns, InPort(towns, 0.01, 0.01), InPort(towns, 0.99, 0.99));
    ExpectIdle();
    EXPECT_EQ(CountSelected(townSelection, SizeT(places.size())), int(places.size()));
    for (std::size_t i = 0; i != places.size(); ++i)
        EXPECT_EQ(townsImage.pixelColor(townAt(i)), selectedColour) << i;

    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_EQ(PainterWarnings::Count(), 0);
    ExpectACleanTraceLog();
}

/// The pixels of the window that show the dots of the selection pattern over the view's own image: each channel
/// shifted by half its range, where the rest of the selection shows the image inverted.
QRegion SelectionDotsInTheWindow(KelControl* frame) {
    const QImage shown = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& image = static_cast<DataView*>(frame->View())->GetImage();
    QRegion dots;
    for (int y = 0; y < std::min(shown.height(), image.height()); ++y)
        for (int x = 0; x < std::min(shown.width(), image.width()); ++x) {
            const QColor was = image.pixelColor(x, y), now = shown.pixelColor(x, y);
            if (now != was &&
                now == QColor(std::abs(was.red() - 128), std::abs(was.green() - 128), std::abs(was.blue() - 128)))
                dots += QRect(x, y, 1, 1);
        }
    return dots;
}

// The dots of the pattern over selected cells lie on the cells: a pan that is no multiple of the pattern's size
// moves them with the map, as it moves the cells' pixels, and does not leave them where they were in the window.
TEST_F(UserJourneysTest, ThePatternOfSelectedCellsMovesWithThePan) {
    KelControl* map = nullptr;
    KelControl* table = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTracedSampleDesktop(map, table));
    ZoomInThreeClicksAtTheCentre(map);
    const auto& view = *static_cast<DataView*>(map->View());
    ClickTool(map, "sbSelectRect");
    Drag(map, InPort(map, 0.3, 0.3), InPort(map, 0.5, 0.5));
    ExpectIdle();
    const QRegion selected = view.GetSelectionOverlay();
    ASSERT_FALSE(selected.isEmpty()) << Failures();
    const QRegion dots = SelectionDotsInTheWindow(map);
    ASSERT_FALSE(dots.isEmpty());
    EXPECT_TRUE(selected.contains(dots.boundingRect()));

    ClickTool(map, "sbPan");
    Drag(map, InPort(map, 0.5, 0.5), InPort(map, 0.5, 0.5) + QPoint(5, 3));
    ExpectIdle();
    const QPoint moved = view.GetSelectionOverlay().boundingRect().topLeft() - selected.boundingRect().topLeft();
    ASSERT_EQ(moved, QPoint(5, 3)) << "the selected cells moved with the pan";
    ASSERT_EQ(view.GetSelectionOverlay(), selected.translated(moved));
    const QRegion after = SelectionDotsInTheWindow(map);
    const QPoint first = dots.begin()->topLeft() + moved;
    EXPECT_TRUE(after == dots.translated(moved))
        << "a dot that was at " << first.x() << "," << first.y() << " before the pan is "
        << (after.contains(first) ? "still there" : "gone") << "; the dots now start at " << after.boundingRect().x()
        << "," << after.boundingRect().y();

    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    ExpectACleanTraceLog();
}

/// The tools that act where the mouse presses, drags and releases on the map.
bool TakesTheMouse(const ToolButtonSpec& tool) {
    return tool.kind == ButtonKind::Toggle && tool.group == 1;
}

// Every button of the map's tool bar, once, on every kind of layer of the sample: its grid, polygons, arcs and
// points. None may bring the program down, each leaves it idle, and the trace log holds no failed internal check
// and no exception but the refusals that a tool gives on a kind of layer that it does not work on.
TEST_F(UserJourneysTest, EveryMapToolOnEveryLayerKindOfTheSample) {
    KelControl* grid = nullptr;
    KelControl* table = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTracedSampleDesktop(grid, table));
    std::vector<std::pair<const char*, KelControl*>> maps{{"Source/Land/GridData", grid}};
    for (const char* path : {"Source/Regions/Geometry", "Source/Roads/Geometry", "Source/Towns/Location"}) {
        ClickItem(path);
        Key(Qt::Key_M, Qt::ControlModifier);
        DrawAll();
        KelControl* map = ActiveFrame();
        ASSERT_TRUE(map && map->Style() == int(ViewStyle::Map)) << path << ": " << Failures();
        maps.emplace_back(path, map);
    }
    int used = 0;
    for (auto [path, map] : maps) {
        Activate(map);
        for (const ToolButtonSpec& tool : MapToolButtons()) {
            SCOPED_TRACE(std::string(path) + ": " + tool.name);
            QAction* action = map->Button(tool.name);
            ASSERT_TRUE(action);
            if (!action->isVisible() || !action->isEnabled())
                continue;
            ++used;
            if (tool.kind == ButtonKind::Export)
                AnswerNextDialog([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
            ClickTool(map, tool.name);
            if (TakesTheMouse(tool) && action->isChecked()) {
                QTest::mouseClick(map, Qt::LeftButton, {}, InPort(map, 0.5, 0.5));
                Drag(map, InPort(map, 0.4, 0.4), InPort(map, 0.6, 0.55));
                // The polygon tool takes a vertex a click and ends at a double click.
                QTest::mouseClick(map, Qt::LeftButton, {}, InPort(map, 0.3, 0.6));
                QTest::mouseDClick(map, Qt::LeftButton, {}, InPort(map, 0.45, 0.7));
                // The tool goes up again, as the next one would put it.
                if (action->isChecked())
                    ClickTool(map, tool.name);
            }
            DrawAll();
            EXPECT_TRUE(m_Window->State().RunIdlePass()) << "work is left";
        }
    }
    EXPECT_GT(used, 4 * 15) << "buttons tried";
    ExpectIdle();
    EXPECT_EQ(PainterWarnings::Count(), 0);
    const QString log = ClosedTraceLog();
    EXPECT_FALSE(log.contains("check failure")) << log.toStdString();
    // What the tools refuse on layers that are not theirs, and nothing else.
    const QStringList refusals{"SelectRect on ArcLayer Not Yet Implemented (NYI)",
                               "SelectCircle on ArcLayer Not Yet Implemented (NYI)",
                               "SelectPolygon on ArcLayer Not Yet Implemented (NYI)",
                               "SelectRect on PolygonLayer Not Yet Implemented (NYI)",
                               "SelectCircle on PolygonLayer Not Yet Implemented (NYI)",
                               "SelectPolygon on PolygonLayer Not Yet Implemented (NYI)",
                               "SelectDistrict Error: Active Layer is not a GridLayer",
                               "EditLayer Error: This tool is only available for GridLayers"};
    for (qsizetype at = log.indexOf("Exception"); at >= 0; at = log.indexOf("Exception", at + 1)) {
        const QString what = log.mid(at, 400);
        EXPECT_TRUE(std::any_of(refusals.begin(), refusals.end(), [&](const QString& r) { return what.contains(r); }))
            << what.toStdString();
    }
    m_Settings->SetStatus(StatusFlag::TraceLogFile, false);
}

} // namespace
} // namespace kel::test
