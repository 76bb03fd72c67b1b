// View windows in a real MDI area, driven with Qt events: a map view with its tool bar and the states the view
// gives its buttons, the table tool bar, a window that the viewer asks for, a desktop stored and reopened with
// its windows, and the histogram with its parameters dialog.
#include "ClientViewTest.h"

#include "client/app/KelSession.h"
#include "client/desktops/DesktopManager.h"
#include "client/desktops/ItemText.h"
#include "client/tree/ItemTreeModel.h"
#include "client/views/HistogramControl.h"
#include "client/views/HistogramParameters.h"
#include "client/views/KelControl.h"
#include "client/views/ViewHost.h"
#include "client/views/ViewWorkspace.h"

#include "client/views/ItemKinds.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <set>

namespace kel::test {
namespace {

/// The main window's panels and tree as records.
struct PanelsOnly : DesktopHost {
    // Holds what ApplyPanel recorded, and tests also fill it directly: the desktop test puts a
    // hidden event log of size 150 here before the desktop is stored. A panel without an entry
    // reads as shown with size 100.
    std::map<DesktopPanel, PanelData> panels;
    PanelData Panel(DesktopPanel p) const override { return panels.count(p) ? panels.at(p) : PanelData{true, 100}; }
    // An absent size changes whether the panel is shown and keeps the size recorded before.
    void ApplyPanel(DesktopPanel p, bool shown, std::optional<int> size) override {
        panels[p] = {shown, size ? *size : panels[p].size};
    }
    std::string TreeExpandedState() const override { return {}; }
    std::string TreeFocusPath() const override { return {}; }
    void RestoreTreeState(const std::string&, const std::string&) override {}
};

// The tests count on these values. Size is 1, 2, 2, 3 and names its classification with cdf, while
// Score has no cdf and finds Breaks among the items of its values unit Grade. Spread puts one town
// each in four far or adjoining classes of 2500. Broken divides by an item that the model does not
// have, so its calculation must fail.
constexpr const char* c_Model = R"kel(container vwModel {
    unit<UInt32> Town: nrofrows = 4;
    attribute<Float64> Y (Town): [1, 2, 3, 4];
    attribute<Float64> X (Town): [1, 4, 2, 3];
    attribute<DPoint> Location (Town): Expr = "point(Y, X)";
    attribute<UInt8> Size (Town): [1, 2, 2, 3], cdf = "SizeBreaks", Descr = "Inhabitants in thousands";
    attribute<String> Name (Town): ["a", "b", "c", "d"];
    parameter<UInt8> Limit: [2];
    unit<UInt8> SizeClass: nrofrows = 3 {
        attribute<String> Label: ["small", "large", "huge"];
    }
    attribute<UInt8> SizeBreaks (SizeClass): DialogType = "Classification", [0, 2, 10];
    unit<UInt32> Many: nrofrows = 2500;
    attribute<Many> Spread (Town): [0, 999, 1000, 2499];
    unit<UInt8> GradeClass: nrofrows = 2;
    unit<UInt8> Grade: nrofrows = 5 {
        attribute<Grade> Breaks (GradeClass): DialogType = "Classification", [0, 3];
    }
    attribute<Grade> Score (Town): [0, 1, 3, 4];
    attribute<UInt8> Broken (Town): Expr = "Size / NoSuchItem";
})kel";

// Builds the part of the main window that views need: an MDI area, the workspace on it, and the
// tool bar switching. Dialogs are replaced by entries in m_Messages, so a test can check what the
// user would have been told without anything waiting for an answer.
class ViewWindowsTest : public ClientViewTest {
protected:
    // The order matters: the workspace needs the area, and the services must be replaced before
    // Open, so that messages given while the desktop opens are recorded as well. The connection is
    // made before a first window can be activated, or that window's tool bar would not be placed
    // in the main window.
    void SetUp() override {
        ClientViewTest::SetUp();
        Load(c_Model);
        m_Main = std::make_unique<QMainWindow>();
        m_Area = new QMdiArea(m_Main.get());
        m_Main->setCentralWidget(m_Area);
        m_Main->resize(1000, 700);
        m_Workspace = std::make_unique<ViewWorkspace>(m_Area, m_Panels, m_Main.get());
        m_Host = &m_Workspace->Views();
        // As the main window does: the tool bar of the active view window.
        QObject::connect(m_Area, &QMdiArea::subWindowActivated, m_Main.get(), [this](QMdiSubWindow* w) {
            // The bar of the window that was active is hidden before the next one is fetched, so
            // two view tool bars do not stand side by side. The signal also comes with a null
            // window when no window is active any more, which is why the new bar is tested before
            // use.
            if (m_Shown)
                m_Shown->hide();
            m_Shown = m_Host->ToolBarOf(w);
            if (m_Shown) {
                m_Main->addToolBar(m_Shown);
                m_Shown->show();
            }
        });
        m_Main->show();
        ViewServices& services = m_Workspace->Services();
        services.showMessage = [this](const QString& t) { m_Messages.push_back(t.toStdString()); };
        services.showError = [this](const QString& t) { m_Messages.push_back(t.toStdString()); };
        // Answering no makes each confirmed action a cancelled one, so an export writes nothing.
        // Caption and text are joined as "caption: text", the form that the export check compares
        // with.
        services.confirm = [this](const QString& text, const QString& caption) {
            m_Messages.push_back(caption.toStdString() + ": " + text.toStdString());
            return false;
        };
        // The desktop manager is fetched after Open has succeeded. If Open fails, the assertion
        // leaves SetUp here and m_Desktops stays null.
        ASSERT_TRUE(m_Workspace->Open(m_Root, "")) << m_Workspace->LastError();
        m_Desktops = m_Workspace->Desktops();
    }
    // The interest counts go back first, while the items still exist. The workspace then closes
    // its windows while the MDI area is alive, since deleting the main window deletes the area
    // too. One test closes the workspace itself, so Close runs a second time here and must bear
    // that.
    void TearDown() override {
        for (KEL_TreeItem* i : m_Kept)
            KEL_TreeItem_DecInterestCount(i);
        m_Workspace->Close();
        m_Main.reset();
        m_Workspace.reset();
        ClientViewTest::TearDown();
    }
    /// The viewer draws and restores only data that is there already: calculate the item and keep it.
    void KeepCalculated(const char* path) {
        // The interest is raised before the update, so that the calculated data is kept once the
        // update is done. Each item goes into m_Kept, and TearDown lowers its count once per
        // entry; an item passed twice is therefore also released twice.
        KEL_TreeItem* i = Item(path);
        KEL_TreeItem_IncInterestCount(i);
        KEL_TreeItem_Update(i);
        m_Kept.push_back(i);
    }
    // Serves map and table windows alike, as both have a KelControl for their frame. A frame of
    // another kind, such as a histogram, gives null. The viewer itself must not be null, so tests
    // assert it first.
    KelControl* MapOf(PrimaryDataViewer* viewer) { return qobject_cast<KelControl*>(viewer->Frame()); }
    // Runs idle passes until one reports that no view has work left, and handles events in between
    // so that paints and queued calls get their turn. The limit of 1000 passes keeps a view that
    // does not finish from hanging the test; reaching it is not reported here. The last round of
    // events delivers what the final pass queued.
    void DrawAll() {
        for (int i = 0; i < 1000 && !m_Host->IdleUpdate(); ++i)
            QApplication::processEvents();
        QApplication::processEvents();
    }
    // Mouse clicks need the widget that the tool bar made for the action, not the action itself.
    // Clicking it goes through the same path as a user's click, including the change of the
    // checked state.
    QWidget* ButtonWidget(KelControl* frame, const char* name) {
        return frame->ToolBar()->widgetForAction(frame->Button(name));
    }
    /// A picture for a person to look at, only when KEL_SHOTS names a folder for it.
    static void Save(QWidget* w, const char* name) {
        const QString folder = qEnvironmentVariable("KEL_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        w->grab().save(folder + "/" + name + ".png");
    }

    PanelsOnly m_Panels;
    // Owns the area and, through Qt's parent relation, what lies in it; m_Area is a plain pointer
    // that is valid as long as this window lives.
    std::unique_ptr<QMainWindow> m_Main;
    QMdiArea* m_Area = nullptr;
    std::unique_ptr<ViewWorkspace> m_Workspace;
    // Points to the view host that the workspace returns, so it must not be used after m_Workspace
    // is reset.
    ViewHost* m_Host = nullptr;
    DesktopManager* m_Desktops = nullptr;
    std::vector<std::string> m_Messages;
    std::vector<KEL_TreeItem*> m_Kept;
    // A guarded pointer, because the bar can be deleted together with its view while it is the one
    // shown; it then reads as null and the activation handler skips hiding it.
    QPointer<QToolBar> m_Shown;
};

TEST(ToolButtons, ClicksSendTheirCommands) {
    auto find = [](const char* name) -> const ToolButtonSpec& {
        for (const ToolButtonSpec& s : MapToolButtons())
            if (std::string(s.name) == name)
                return s;
        // Reached when no map button has the name; the lambda returns a reference and so needs
        // some existing element.
        return TableToolButtons()[0];
    };
    // These buttons stand for a tool that stays active while pressed, so releasing one sends
    // NoTool. The checks below show the other kinds: sbSelectDistrict and sbPasteSel send their
    // own command without being pressed, and the released scale bar toggle sends the command that
    // turns the bar off.
    for (const char* name : {"sbZoomIn2", "sbZoomOut2", "sbPan", "sbInfo", "sbSelectObject", "sbSelectRect",
                             "sbSelectCircle", "sbSelectPolygon"})
        EXPECT_EQ(CommandOfClick(find(name), false), ToolCommand::NoTool) << name;
    EXPECT_EQ(CommandOfClick(find("sbSelectDistrict"), false), ToolCommand::SelectDistrict);
    EXPECT_EQ(CommandOfClick(find("sbPasteSel"), false), ToolCommand::PasteCells);
    EXPECT_EQ(CommandOfClick(find("sbPan"), true), ToolCommand::Pan);
    EXPECT_EQ(CommandOfClick(find("sbScaleBarToggle"), false), ToolCommand::ScaleBarOff);
    EXPECT_EQ(MapToolButtons().size(), 27u);
    EXPECT_EQ(TableToolButtons().size(), 7u);
}

/// A button's look for a state as text: "none" when the state changes nothing, else visible, enabled and
/// pressed as "V"/"v", "E"/"e" and "D" (down), "U" (up) or "-" (left as it is).
std::string LookText(std::uint32_t state) {
    // LookOf gives no value for a state that leaves the button alone, so that case is settled
    // before anything is read from the look.
    const std::optional<ButtonLook> look = LookOf(state);
    if (!look)
        return "none";
    std::string text;
    text += look->visible ? 'V' : 'v';
    text += look->enabled ? 'E' : 'e';
    // The pressed part is itself optional. An absent value means that the state says nothing about
    // it, which is different from released, so presence is tested before the value is read.
    text += !look->down ? '-' : *look->down ? 'D' : 'U';
    return text;
}

TEST(ToolButtons, StatesShowAsTheViewSays) {
    const std::vector<std::string> looks = {LookText(0), LookText(1), LookText(2),
                                            LookText(3), LookText(4), LookText(5)};
    // States 0 to 2 set visibility and enabling and leave the pressed look: usable, greyed,
    // hidden. States 3 and 4 mean usable and pressed or released, and 5 changes nothing. The map
    // test below compares CommandState with these same numbers.
    EXPECT_EQ(looks, (std::vector<std::string>{"VE-", "Ve-", "ve-", "VED", "VEU", "none"}));
}

TEST(ToolButtons, LayoutAndLegendDetailGoRound) {
    ToolCommand layout = ToolCommand::LayoutMapOnly, legend = ToolCommand::LegendActiveOnly;
    std::vector<int> layouts, legends;
    // Each cycle has three members, so the fourth entry must equal the first. The legend starts in
    // the middle of its range, at 30, and thereby also shows the step from 31 back to 29.
    for (int i = 0; i < 4; ++i) {
        layouts.push_back(int(layout));
        legends.push_back(int(legend));
        layout = NextLayout(layout);
        legend = NextLegendDetail(legend);
    }
    EXPECT_EQ(layouts, (std::vector<int>{26, 27, 28, 26}));
    EXPECT_EQ(legends, (std::vector<int>{30, 31, 29, 30}));
}

// The map's layer is calculated when it is drawn: nothing is calculated before the view opens.
TEST_F(ViewWindowsTest, AMapViewOpensWithItsToolBarAndFollowsItsButtons) {
    KEL_TreeItem* location = Item("Location");
    ASSERT_TRUE(ViewHost::CanOpenView(location, 0));
    PrimaryDataViewer* viewer = m_Host->OpenView(location, 0);
    ASSERT_TRUE(viewer);
    KelControl* map = MapOf(viewer);
    ASSERT_TRUE(map && map->View());
    EXPECT_TRUE(viewer->SubWindow()->isMaximized()) << "the first window";
    KEL_TreeItem* viewItem = viewer->ViewItem();
    EXPECT_EQ(item::Name(viewItem), "View_0");
    EXPECT_EQ(item::Property(viewItem, "DialogData"), "TfraKelControl.0");
    EXPECT_EQ(KEL_TreeItem_GetParent(viewItem), m_Desktops->ActiveDesktop());
    EXPECT_EQ(static_cast<GraphDataView*>(map->View())->GetViewPort().GetLayerSet().NrEntries(), 1u);

    QToolBar* bar = map->ToolBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->parentWidget(), m_Main.get()) << "the main window shows it";
    // Counts the actions whose name begins with "sb", which passes over separators and the
    // coordinate label. The total must agree with the size of MapToolButtons, so a button missing
    // from the bar is noticed.
    int buttons = 0;
    for (QAction* a : bar->actions()) {
        if (a->objectName().startsWith("sb")) {
            ++buttons;
            EXPECT_FALSE(a->icon().pixmap(20, 20).isNull()) << a->objectName().toStdString();
            EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();
        }
    }
    EXPECT_EQ(buttons, 27);

    DrawAll();
    const QImage picture = map->grab().toImage();
    Save(m_Main.get(), "map-window");
    // Counts dark pixels in the right two thirds of the picture, since dark text in the legend on
    // the left would satisfy the check without a single point being drawn. The comparison adds 1
    // for a pixel with a grey value below 60 and 0 otherwise.
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = picture.width() / 3; x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, y)) < 60;
    EXPECT_GT(dark, 10) << "the points are drawn beside the legend";

    // The view's status texts go to the coordinate label of the tool bar.
    const QPointF middle = QRectF(map->rect()).center() + QPointF(100, 0);
    // Sent straight to the control and handled before sendEvent returns, so the coordinate text
    // can be read on the next line. The position lies 100 pixels right of the centre.
    QMouseEvent move(QEvent::MouseMove, middle, map->mapToGlobal(middle), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(map, &move);
    EXPECT_TRUE(map->CoordText().startsWith("[ X=")) << map->CoordText().toStdString();
    EXPECT_EQ(viewer->SubWindow()->windowTitle(), "View_0") << "other status texts leave the caption";

    // The tools of group 1 exclude each other; releasing one leaves no tool.
    Click(ButtonWidget(map, "sbZoomIn2"));
    EXPECT_EQ(map->CommandState(ToolCommand::ZoomIn), 3u);
    Click(ButtonWidget(map, "sbPan"));
    EXPECT_FALSE(map->Button("sbZoomIn2")->isChecked());
    EXPECT_EQ(map->CommandState(ToolCommand::ZoomIn), 4u);
    EXPECT_EQ(map->CommandState(ToolCommand::Pan), 3u);
    Click(ButtonWidget(map, "sbPan"));
    EXPECT_FALSE(map->Button("sbPan")->isChecked());

    // The view's states reach the refreshed buttons on the idle pass, also against what the user pressed.
    map->SendCommand(ToolCommand::SelectRect);
    // The command was sent without a click, so the button does not know of it yet; this pass
    // carries the view's state over to the button.
    m_Host->IdleUpdate();
    EXPECT_TRUE(map->Button("sbSelectRect")->isChecked());
    for (const ToolButtonSpec& spec : MapToolButtons()) {
        if (!spec.refreshed)
            continue;
        // Reads the optional without a test: a refreshed button must have a command whose state
        // the view can tell. State 2 hides the button and state 1 greys it, while 0, 3 and 4 leave
        // it visible and enabled.
        const std::uint32_t state = *map->CommandState(spec.down);
        QAction* button = map->Button(spec.name);
        EXPECT_EQ(button->isVisible(), state != 2) << spec.name << " " << state;
        EXPECT_EQ(button->isEnabled(), state != 1 && state != 2) << spec.name << " " << state;
    }

    for (ToolCommand expected :
         {ToolCommand::LayoutWithLegend, ToolCommand::LayoutWithOverview, ToolCommand::LayoutMapOnly}) {
        Click(ButtonWidget(map, "sbShowToggle"));
        EXPECT_EQ(map->NextLayoutCommand(), expected);
    }

    // Exporting a view with export settings asks first; cancelled, nothing is written.
    m_Messages.clear();
    Click(ButtonWidget(map, "sbExport"));
    if (map->CanExport()) {
        ASSERT_EQ(m_Messages.size(), 1u);
        // Searching backwards from position 0 can match at the start alone, so this tests a
        // prefix; the rest of the text depends on the view.
        EXPECT_EQ(m_Messages[0].rfind("Export View: Export ", 0), 0u) << m_Messages[0];
    } else
        EXPECT_TRUE(m_Messages.empty());

    // A caption from the view renames the window and the view item; the same caption again changes nothing.
    map->SetViewCaption("Towns");
    EXPECT_EQ(viewer->SubWindow()->windowTitle(), "Towns");
    EXPECT_EQ(item::Property(viewItem, "Label"), "Towns");

    viewer->SubWindow()->close();
    QApplication::processEvents();
    EXPECT_TRUE(m_Host->Windows().empty());
    // A closed window's view item is hidden and left to the library, which deletes it as nothing refers to it.
    const KEL_TreeItem* left = item::FindSubItem(m_Desktops->ActiveDesktop(), "View_0");
    EXPECT_TRUE(!left || KEL_TreeItem_IsHidden(left));
    // Activating the desktop that is already active stores it, frees its windows and reopens what
    // was stored. A closed view that was still stored would reappear here.
    m_Desktops->ActivateDesktop(m_Desktops->ActiveDesktop());
    EXPECT_TRUE(m_Host->Windows().empty()) << "the closed window does not come back with its desktop";
}

TEST_F(ViewWindowsTest, ATableViewShowsTheTableToolBarAndCopiesWithoutAsking) {
    KeepCalculated("Size");
    PrimaryDataViewer* viewer = m_Host->OpenView(Item("Size"), 1);
    ASSERT_TRUE(viewer);
    KelControl* table = MapOf(viewer);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->View());
    QToolBar* bar = table->ToolBar();
    EXPECT_EQ(bar->objectName(), "pnlTableView");
    std::vector<std::string> names;
    // Leaves out nameless actions, such as separators, and the coordinate label, so the comparison
    // covers the buttons and their order.
    for (QAction* a : bar->actions())
        if (!a->objectName().isEmpty() && a->objectName() != "lblCoord")
            names.push_back(a->objectName().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"sbCopy2", "SpeedButton8", "sbZoomSelectedObj2", "sbSelectRows",
                                               "sbSelectAll2", "sbSelectNone2", "sbToggleShowSelOnly2"}));
    for (QAction* a : bar->actions()) {
        if (a->objectName().startsWith("s") || a->objectName().startsWith("S")) {
            EXPECT_FALSE(a->icon().pixmap(20, 20).isNull()) << a->objectName().toStdString();
            EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();
        }
    }
    DrawAll();
    m_Messages.clear();
    // Emptied first, so that text found afterwards can only come from the click.
    QApplication::clipboard()->clear();
    Click(ButtonWidget(table, "SpeedButton8"));
    EXPECT_TRUE(m_Messages.empty()) << "a table has no export settings: no question";
    EXPECT_FALSE(QApplication::clipboard()->text().isEmpty()) << "the table went to the clipboard as text";
    Save(m_Main.get(), "table-window");
}

TEST_F(ViewWindowsTest, OnlyStylesThatAFrameCanShowOpenAWindow) {
    // Default styles 2 and 6 (calculated item, container) have no view: nothing opens.
    for (int style : {2, 5, 6})
        EXPECT_FALSE(m_Host->OpenView(Item("Size"), style)) << style;
    EXPECT_FALSE(m_Host->OpenView(Item("Name"), 8)) << "no histogram of texts";
    EXPECT_FALSE(m_Host->OpenView(Item("Limit"), 8)) << "nor of a parameter";
    EXPECT_TRUE(m_Host->Windows().empty());
    EXPECT_FALSE(HistogramControl::CanUseViewStyle(Item("Limit"), 8));
    EXPECT_FALSE(HistogramControl::CanShowHistogram(Item("Name")));

    // The viewer refuses a map of plain numbers, but one with a classification can be shown as a map.
    EXPECT_FALSE(VWR_CanUseViewStyle(Item("Score"), 0));
    // The two answers differ because the frame also accepts an attribute that it can colour by
    // classes. Score holds values of Grade, and Breaks in Grade classifies them; the text
    // attribute Name has nothing of the kind.
    EXPECT_TRUE(KelControl::CanUseViewStyle(Item("Score"), 0));
    EXPECT_FALSE(KelControl::CanUseViewStyle(Item("Name"), 0));
}

TEST_F(ViewWindowsTest, AViewerRequestGetsAWindowOfTheAskedSize) {
    KEL_TreeItem* context = KEL_CreateTreeItem(m_Desktops->ActiveDesktop(), "PaletteView");
    KEL_DataView* view = VWR_DataView_Create(context, 0, 1);
    ASSERT_TRUE(view);
    // The last member starts as null and is filled in by the workspace: after OnStateChange it
    // must be the frame of the new window, which is how the requester learns where its view went.
    ViewRequest request{0, view, context, "Palette of Size", 1, 320, 240, nullptr};
    m_Workspace->OnStateChange(&request, ViewWorkspace::c_ViewRequestCode);
    ASSERT_EQ(m_Host->Windows().size(), 1u);
    PrimaryDataViewer* viewer = m_Host->Windows().front();
    QApplication::processEvents();
    EXPECT_EQ(request.window, viewer->Frame());
    EXPECT_FALSE(viewer->SubWindow()->isMaximized()) << "even as the first window";
    // The asked size applies to the viewer inside the window. The subwindow is larger by its title
    // bar and borders.
    EXPECT_EQ(viewer->size(), QSize(320, 240));
    EXPECT_EQ(viewer->SubWindow()->windowTitle(), "Palette of Size");
    EXPECT_EQ(item::Property(context, "DialogType"), "TfrmPrimaryDataViewer");
    EXPECT_EQ(item::Property(context, "DialogData"), "TfraKelControl.0");
}

// A window asked for with a size that fits the area, but not where it would open, lies inside the area all the
// same.
TEST_F(ViewWindowsTest, AViewerRequestOpensInsideTheArea) {
    KeepCalculated("Location");
    ASSERT_TRUE(m_Host->OpenView(Item("Location"), 0));
    m_Host->Windows().front()->SubWindow()->showNormal();
    m_Host->Windows().front()->SubWindow()->setGeometry(0, 0, 200, 150);
    const QSize area = m_Area->viewport()->size();
    KEL_TreeItem* context = KEL_CreateTreeItem(m_Desktops->ActiveDesktop(), "PaletteView");
    KEL_DataView* view = VWR_DataView_Create(context, 0, 1);
    ASSERT_TRUE(view);
    // The request leaves 100 pixels of the area's width free. It therefore fits, yet opening it
    // too far to the right of the small first window would push its edge outside.
    ViewRequest request{0, view, context, "Wide Palette", 1, area.width() - 100, 100, nullptr};
    m_Workspace->OnStateChange(&request, ViewWorkspace::c_ViewRequestCode);
    ASSERT_EQ(m_Host->Windows().size(), 2u);
    QApplication::processEvents();
    const QRect placed = m_Host->Windows().back()->SubWindow()->geometry();
    EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height() << " in " << area.width()
        << "x" << area.height();
}

TEST_F(ViewWindowsTest, ADesktopStoredAndReopenedBringsBackItsWindows) {
    KeepCalculated("Location");
    PrimaryDataViewer* viewer = m_Host->OpenView(Item("Location"), 0);
    ASSERT_TRUE(viewer);
    m_Host->OpenView(Item("Location"), 0);
    QMdiSubWindow* first = viewer->SubWindow();
    first->showNormal();
    first->setGeometry(10, 20, 300, 200);
    KEL_TreeItem* histogramItem = nullptr;
    {
        HistogramControl* h = nullptr;
        // OpenView runs the parameters dialog modally and does not return until it is closed, so
        // the answer must be queued beforehand. The timer fires inside the dialog's own event
        // loop, where the dialog is the active modal widget.
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<HistogramParameters*>(QApplication::activeModalWidget()))
                d->accept();
        });
        PrimaryDataViewer* hv = m_Host->OpenView(Item("Size"), 8);
        ASSERT_TRUE(hv);
        h = qobject_cast<HistogramControl*>(hv->Frame());
        ASSERT_TRUE(h);
        // The item is remembered, not the viewer, because the viewer is freed when the desktop is
        // activated again and the item has to stay.
        histogramItem = hv->ViewItem();
    }
    // Set before the desktop is stored, so that the stored text can be checked: a hidden panel of
    // size 150 becomes "N;150".
    m_Panels.panels[DesktopPanel::EventLog] = {false, 150};
    ASSERT_EQ(m_Host->Windows().size(), 3u);

    KEL_TreeItem* desktop = m_Desktops->ActiveDesktop();
    m_Desktops->ActivateDesktop(desktop); // stores, frees the windows, reopens what was stored
    QApplication::processEvents();
    // The list is fetched anew, as the viewers and subwindows from before the activation have been
    // freed; viewer and first must not be used from here on.
    std::vector<PrimaryDataViewer*> windows = m_Host->Windows();
    ASSERT_EQ(windows.size(), 2u) << "the maps come back; histograms are not restored";
    EXPECT_EQ(item::Property(KEL_TreeItem_GetItem(desktop, "showlogdata", nullptr), "DialogData"), "N;150");
    KelControl* map = MapOf(windows[0]);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->View()) << (s_Errors.empty() ? "" : s_Errors.back());
    EXPECT_EQ(static_cast<GraphDataView*>(map->View())->GetViewPort().GetLayerSet().NrEntries(), 1u)
        << "the layer comes back from the view item";
    EXPECT_EQ(windows[0]->SubWindow()->geometry(), QRect(10, 20, 300, 200));
    EXPECT_FALSE(KEL_TreeItem_IsHidden(histogramItem)) << "freed windows keep their items";
    EXPECT_GE(windows[1]->SubWindow()->width(), 320) << "a window opened beside a maximised one keeps a usable size";
    DrawAll();
    Save(m_Main.get(), "desktop-restored");
}

TEST_F(ViewWindowsTest, AHistogramCountsByValueOrByClassWithItsParametersDialog) {
    std::vector<std::string> listed;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<HistogramParameters*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "Histogram parameters");
        for (int i = 0; i < d->List()->count(); ++i)
            listed.push_back(d->List()->itemText(i).toStdString());
        Save(d, "histogram-parameters");
        Click(d->findChild<QPushButton*>("btnOk"));
    });
    PrimaryDataViewer* viewer = m_Host->OpenView(Item("Size"), 8);
    ASSERT_TRUE(viewer);
    // One entry for no classification and one for SizeBreaks. Breaks is not offered, since it
    // classifies values of Grade and Size holds plain UInt8 values.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], "<DON'T USE CLASSIFICATION>");
    EXPECT_EQ(listed[1], item::FullName(Item("SizeBreaks")));
    auto* histogram = qobject_cast<HistogramControl*>(viewer->Frame());
    ASSERT_TRUE(histogram);
    EXPECT_EQ(viewer->SubWindow()->windowTitle(), "HistogramView");
    // A reference to the chart's own bars, so the checks after each later AddItem see the new
    // contents without fetching them again.
    const std::vector<HistogramBar>& bars = histogram->Chart()->Bars();
    ASSERT_EQ(bars.size(), KEL_Unit_GetCount(KEL_DataItem_GetValuesUnit(item::AsDataItem(Item("Size")))))
        << "one bar per value of UInt8";
    // Without a classification a bar's index is the value itself: Size holds 1, 2, 2, 3, which
    // gives counts 1, 2, 1 at indices 1 to 3.
    EXPECT_EQ(bars[1].count, 1);
    EXPECT_EQ(bars[2].count, 2);
    EXPECT_EQ(bars[3].count, 1);
    EXPECT_EQ(bars[0].label, "");
    const HistogramTitles& titles = histogram->Chart()->Titles();
    EXPECT_EQ(titles.title, item::FullName(Item("Size")) + "\nInhabitants in thousands");
    EXPECT_EQ(titles.left, "Count[Town]");
    KEL_TreeItem* count = item::FindSubItem(viewer->ViewItem(), "HistogramCount");
    ASSERT_TRUE(count);
    EXPECT_EQ(std::string(KEL_TreeItem_GetExpr(count)), "pcount(" + item::FullName(Item("Size")) + ")");

    // By the classification: the rule classifies, the bottom axis names the classes, an empty class shows its
    // index instead of its label.
    histogram->SetAskParameters([&](const KEL_DataItem*, const KEL_DataItem*& c) {
        c = item::AsDataItem(Item("SizeBreaks"));
        return true;
    });
    ASSERT_TRUE(histogram->AddItem(Item("Size")));
    ASSERT_EQ(bars.size(), 3u) << "the bars are replaced, not stacked";
    // The breaks 0, 2, 10 are lower bounds: 1 falls in class 0, while 2, 2 and 3 fall in class 1.
    // Nothing reaches 10, so class 2 is empty and shows "2" in place of "huge".
    EXPECT_EQ(bars[0].count, 1);
    EXPECT_EQ(bars[1].count, 3);
    EXPECT_EQ(bars[2].count, 0);
    EXPECT_EQ(bars[0].label, "small");
    EXPECT_EQ(bars[1].label, "large");
    EXPECT_EQ(bars[2].label, "2");
    EXPECT_EQ(histogram->Chart()->Titles().bottom, "SizeClass");
    Save(histogram, "histogram-classes");

    EXPECT_FALSE(histogram->AddItem(Item("Name"))) << "a text attribute is refused";
    // The refusal must come before the chart is changed, so the three bars by class are still
    // there.
    EXPECT_EQ(bars.size(), 3u);

    // 2500 classes are read in chunks.
    histogram->SetAskParameters([](const KEL_DataItem*, const KEL_DataItem*& c) {
        // Null with a true result means going on without a classification; a false result would
        // cancel.
        c = nullptr;
        return true;
    });
    ASSERT_TRUE(histogram->AddItem(Item("Spread")));
    ASSERT_EQ(bars.size(), 2500u);
    // The first and last class and two neighbours each hold one town, so a class lost, doubled or
    // shifted where two chunks meet would show in these counts.
    for (std::uint32_t i : {0u, 999u, 1000u, 2499u})
        EXPECT_EQ(bars[i].count, 1) << i;
    EXPECT_EQ(bars[500].count, 0);
    // At most 600 columns for 2500 bars puts more than four bars on each pixel, so a bar drawn at
    // its true width could vanish.
    histogram->resize(600, 400);
    const QImage chart = histogram->Chart()->grab().toImage();
    // A set, because a bar covers many pixels of the same column and the column is to count once.
    // Four filled classes give three columns, as two of them are neighbours.
    std::set<int> blueColumns;
    for (int y = 0; y < chart.height(); ++y)
        for (int x = 0; x < chart.width(); ++x)
            if (chart.pixelColor(x, y) == QColor(0, 0, 255))
                blueColumns.insert(x);
    EXPECT_EQ(blueColumns.size(), 3u) << "every class with a count shows, however thin; 999 and 1000 share a column";
    Save(histogram, "histogram-many");
}

TEST_F(ViewWindowsTest, ACancelledHistogramLeavesNeitherAWindowNorAViewItem) {
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<HistogramParameters*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        Click(d->findChild<QPushButton*>("btnCancel"));
    });
    // The cancelled dialog makes OpenView return null, although a view item may already have been
    // made for the window by then.
    EXPECT_FALSE(m_Host->OpenView(Item("Size"), 8));
    EXPECT_TRUE(m_Host->Windows().empty());
    const KEL_TreeItem* left = item::FindSubItem(m_Desktops->ActiveDesktop(), "View_0");
    EXPECT_TRUE(!left || KEL_TreeItem_IsHidden(left)) << "the view item is given back";
}

TEST(HistogramChart, LabelsAreThinnedToWhatFitsAndTicksAreRound) {
    // The expected steps equal the sum of the last two arguments divided by the first, rounded up
    // and at least 1: 26 / 40 gives 1, 26 / 10 gives 3, 36 / 0.2 gives 180. A label of width 0
    // still gives 1, so a loop using the step moves on.
    EXPECT_EQ(HistogramChart::LabelStep(40, 20, 6), 1);
    EXPECT_EQ(HistogramChart::LabelStep(10, 20, 6), 3);
    EXPECT_EQ(HistogramChart::LabelStep(0.2, 30, 6), 180);
    EXPECT_EQ(HistogramChart::LabelStep(10, 0, 6), 1);
    // The range divided by the number of ticks is taken up to a round number: 3 / 5 becomes 1, 100
    // / 5 is 20 already, and 7000 / 4 = 1750 becomes 2000.
    EXPECT_EQ(HistogramChart::TickStep(3, 5), 1);
    EXPECT_EQ(HistogramChart::TickStep(100, 5), 20);
    EXPECT_EQ(HistogramChart::TickStep(7000, 4), 2000);
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(ViewWindowsTest, ClosingTheConfigurationFreesTheWindowsWithoutTouchingTheDesktop) {
    PrimaryDataViewer* viewer = m_Host->OpenView(Item("Location"), 0);
    ASSERT_TRUE(viewer);
    KEL_TreeItem* viewItem = viewer->ViewItem();
    // Closes the workspace while the configuration stays loaded, so the view item can still be
    // read below. Desktops() is asked again afterwards because the fixture's own m_Desktops is not
    // reset.
    m_Workspace->Close();
    EXPECT_TRUE(m_Host->Windows().empty());
    EXPECT_EQ(m_Workspace->Desktops(), nullptr);
    EXPECT_FALSE(KEL_TreeItem_IsHidden(viewItem)) << "the stored view stays for the next session";
    EXPECT_EQ(m_Workspace->Services().idle.Size(), 0u) << "no idle callback of a freed frame is left";
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

/// Drops the item, as the item tree drags it, in the middle of the widget.
void DropItem(QWidget* target, const KEL_TreeItem* dropped) {
    QMimeData data;
    // The drag carries the item's full name and no pointer, so the receiving view has to look the
    // item up. The data lives on the stack and must outlast both events, which sendEvent ensures
    // by returning after they are handled.
    data.setData(ItemTreeModel::ItemMimeType(), QByteArray::fromStdString(item::FullName(dropped)));
    const QPointF at = QRectF(target->rect()).center();
    // A drag enters before it drops, and the widget may decide on entering whether it takes the
    // data, so this event is sent first.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

TEST_F(ViewWindowsTest, AnItemDroppedOnAMapBecomesALayerOrIsRefused) {
    PrimaryDataViewer* viewer = m_Host->OpenView(Item("Location"), 0);
    ASSERT_TRUE(viewer);
    KelControl* map = MapOf(viewer);
    // Counts the layers afresh on each call, so the same expression serves before and after a
    // drop.
    auto layers = [&] { return static_cast<GraphDataView*>(map->View())->GetViewPort().GetLayerSet().NrEntries(); };
    ASSERT_EQ(layers(), 1u);
    DropItem(map, Item("Limit"));
    EXPECT_EQ(m_Messages, std::vector<std::string>{"Item is incompatible with this view."});
    EXPECT_EQ(layers(), 1u);
    m_Messages.clear();
    // The map already shows this item. A second drop is not treated as a duplicate but adds
    // another layer.
    DropItem(map, Item("Location"));
    EXPECT_TRUE(m_Messages.empty());
    EXPECT_EQ(layers(), 2u);

    // The main window's "add to view" goes to the active view.
    EXPECT_EQ(m_Host->ActiveFrame(), map);
    EXPECT_FALSE(m_Host->ActiveViewCanContain(Item("Limit")));
    EXPECT_FALSE(m_Host->AddToActiveView(Item("Limit")));
    ASSERT_TRUE(m_Host->ActiveViewCanContain(Item("Location")));
    EXPECT_TRUE(m_Host->AddToActiveView(Item("Location")));
    EXPECT_EQ(layers(), 3u);
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(ViewWindowsTest, AFailedCountReachesTheErrorHandlingAndGivesTheInterestBack) {
    auto* histogram = new HistogramControl(nullptr, m_Workspace->Services(), m_Desktops->ViewDataContainer());
    // The control has no parent widget that would delete it, so this pointer does, also when an
    // assertion leaves the test early.
    std::unique_ptr<HistogramControl> owned(histogram);
    histogram->SetAskParameters([](const KEL_DataItem*, const KEL_DataItem*& c) {
        c = nullptr;
        return true;
    });
    UseSessionTranslator();
    // The asker agrees to go on without a classification, so the failure comes from counting
    // Broken and not from a cancelled dialog.
    EXPECT_THROW(histogram->AddItem(Item("Broken")), LibraryError);
    KEL_TreeItem* count = item::FindSubItem(m_Desktops->ViewDataContainer(), "HistogramCount");
    ASSERT_TRUE(count);
    // The interest taken for reading the counts must be released on the way out of the exception
    // too; a count left above 0 would keep the item's data in use after the control is gone.
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(count), 0u);
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST(IdleCallbacks, RunFromTheLastRegisteredAndSurviveRemovalWhileRunning) {
    IdleCallbacks idle;
    std::vector<int> ran;
    // The addresses of these variables serve as the keys under which callbacks are added and
    // removed; their values are not used.
    int a = 0, b = 0, c = 0;
    idle.Add(&a, [&](bool&) { ran.push_back(1); });
    idle.Add(&b, [&](bool& done) {
        ran.push_back(2);
        done = false;
        idle.Remove(&a); // a window that closes during the pass
    });
    idle.Add(&c, [&](bool&) { ran.push_back(3); });
    EXPECT_FALSE(idle.Run()) << "one view has work left";
    // The pass goes backwards: c runs, then b, which removes a before its turn. A removed callback
    // must not run any more, as its owner may already be gone.
    EXPECT_EQ(ran, (std::vector<int>{3, 2}));
    ran.clear();
    idle.Remove(&b);
    // With b gone no callback clears the flag, so the pass reports that all work is done. Just c
    // is left to run.
    EXPECT_TRUE(idle.Run());
    EXPECT_EQ(ran, std::vector<int>{3});
    EXPECT_EQ(idle.Size(), 1u);
}

} // namespace
} // namespace kel::test
