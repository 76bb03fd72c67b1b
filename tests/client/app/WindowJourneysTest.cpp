// Journeys through the main window's tree, child windows and dialogs, typed and clicked as a user does: new items
// in the tree, a table beside other views, the item schema, the rule editor's tools, the error box and the event
// log. Each ends with the program idle and its trace log free of exceptions.
#include "JourneySupport.h"

#include "client/app/IniFile.h"
#include "client/app/ItemHelpers.h"
#include "client/app/Startup.h"
#include "client/dialogs/ErrorDialog.h"
#include "client/dialogs/PickList.h"
#include "client/wizards/DialogParts.h"
#include "client/wizards/ExprEditor.h"
#include "client/wizards/ItemComposers.h"
#include "client/wizards/SourceDataWizard.h"

#include "viewer/map/FontCache.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ItemSchemaView.h"
#include "viewer/map/Overview.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolButton>

#include <dlfcn.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kel::test {
namespace {

const char* const WindowModel =
    "container wjModel {\n"
    "  container Units { unit<UInt32> Region: nrofrows = 3; }\n"
    "  container Data {\n"
    "    attribute<Float64> Pop (Units/Region): Expr = \"Float64(id(Units/Region)) * 2.0\";\n"
    "    attribute<Float64> Area (Units/Region): Expr = \"Float64(id(Units/Region)) + 0.5\";\n"
    "    attribute<Float64> Broken (Units/Region): Expr = \"NoSuchThing * 2.0\";\n"
    "    attribute<Float64> Twice (Units/Region): Expr = \"Area * 2.0\";\n"
    "  }\n"
    "  container Empty;\n"
    "}\n";

class WindowJourneysTest : public JourneyTestBase {
protected:
    /// The program started on the sample with its stored desktop, as from the command line, the trace log on;
    /// the sample's configuration file.
    QString StartOnTheSample() {
        const QString sample = CopySample(true);
        Start(DataSettings());
        m_Settings->SetStatus(StatusFlag::TraceLogFile, true);
        EXPECT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample})) << Failures();
        return sample;
    }
    /// The program started with the trace log on and the model open.
    void StartWith(const char* file, const char* model, const QString& settings = {}) {
        Start(DataSettings() + settings);
        m_Settings->SetStatus(StatusFlag::TraceLogFile, true);
        ASSERT_TRUE(Open(Write(file, model))) << Failures();
    }
    void TearDown() override {
        if (m_Settings)
            m_Settings->SetStatus(StatusFlag::TraceLogFile, false);
        JourneyTestBase::TearDown();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(m_Window.get());
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    /// The program waits for input and has written no exception or check failure into its trace log.
    void ExpectIdleAndClean() {
        DrawAll();
        EXPECT_TRUE(m_Window->State().RunIdlePass()) << "work is left";
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
        const QString log = m_Window->CurrentConfiguration()->Expand("%localDataProjDir%/trace.log");
        ASSERT_TRUE(m_Window->CloseConfiguration());
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_FALSE(text.contains("Exception")) << text.toStdString();
        EXPECT_FALSE(text.contains("check failure")) << text.toStdString();
    }
    /// The tree's current row: its item, and whether it is selected and lies on screen.
    struct ShownRow {
        const KEL_TreeItem* item = nullptr;
        QString text;
        bool selected = false;
        bool onScreen = false;
    };
    ShownRow CurrentRow() {
        QTreeView* tree = m_Window->TreeView();
        const QModelIndex index = tree->currentIndex();
        ShownRow row;
        row.item = m_Window->TreeModel()->Item(index);
        row.text = index.data().toString();
        row.selected = tree->selectionModel()->isSelected(index);
        const QRect rect = tree->visualRect(index);
        row.onScreen = index.isValid() && !rect.isEmpty() && tree->viewport()->rect().contains(rect.center());
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            row.onScreen = row.onScreen && tree->isExpanded(up);
        return row;
    }
    /// Clicks the row of the configuration's root.
    void ClickRoot() {
        QTreeView* tree = m_Window->TreeView();
        const QModelIndex root = m_Window->TreeModel()->index(0, 0);
        tree->scrollTo(root);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(root).center());
        ASSERT_EQ(m_Window->State().CurrentItem(), m_Window->Root());
    }
    /// Opens the rule editor of the item with Ctrl+Alt+E, as an administrator.
    ExprEditor* EditRule(const char* path) {
        m_Settings->SetStatus(StatusFlag::AdminMode, true);
        return JourneyTestBase::EditRule(path);
    }
    QToolBar* MainToolBar() const { return m_Window->findChild<QToolBar*>("MainToolbar"); }
    /// Expands the item's node as a click on its arrow does.
    void ExpandNode(const char* path) {
        ClickItem(path);
        QTest::keyClick(m_Window->TreeView(), Qt::Key_Right);
        ASSERT_TRUE(m_Window->TreeView()->isExpanded(m_Window->TreeView()->currentIndex())) << path;
    }
    /// Insert > Container on the current item: the name typed, "Create", "Close".
    void InsertContainer(const QString& name) {
        AnswerNextDialog([name](QWidget* widget) {
            auto* dialog = qobject_cast<ContainerComposer*>(widget);
            ASSERT_TRUE(dialog);
            QTest::keyClicks(dialog->NameEdit(), name);
            QTest::mouseClick(dialog->CreateButton(), Qt::LeftButton);
            QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
        });
        ChooseMenu({"&Insert", "C&ontainer"});
        DrawAll();
    }
};

// An item made with Insert gets its node in the tree, selected and on screen, also under a node that was expanded
// before and under one that had no sub-items; so does the classification that Insert > Classification and Palette
// makes. The popup names Enter beside "Default View".
TEST_F(WindowJourneysTest, ANewItemGetsItsNodeAndTheSelection) {
    ASSERT_NO_FATAL_FAILURE(StartWith("wjModel.kel", WindowModel));
    m_Settings->SetStatus(StatusFlag::AdminMode, true);

    ASSERT_NO_FATAL_FAILURE(ExpandNode("Data"));
    InsertContainer("Made");
    ASSERT_TRUE(Item("Data/Made")) << Failures();
    ShownRow row = CurrentRow();
    EXPECT_EQ(row.item, Item("Data/Made"));
    EXPECT_EQ(row.text, "Made");
    EXPECT_TRUE(row.selected);
    EXPECT_TRUE(row.onScreen);
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Data/Made"));

    // A node without sub-items gets them, and is opened to show the new one.
    ClickItem("Empty");
    InsertContainer("Inner");
    ASSERT_TRUE(Item("Empty/Inner")) << Failures();
    row = CurrentRow();
    EXPECT_EQ(row.item, Item("Empty/Inner"));
    EXPECT_TRUE(row.selected);
    EXPECT_TRUE(row.onScreen);

    // The classification that the palette editor makes for an attribute, also where the tree shows the
    // desktop's view data already.
    for (const char* attribute : {"Data/Pop", "Data/Area"}) {
        SCOPED_TRACE(attribute);
        ClickItem(attribute);
        ChooseMenu({"&Insert", "C&lassification and Palette"});
        row = CurrentRow();
        ASSERT_TRUE(row.item) << "no node for the classification made";
        EXPECT_TRUE(IsClassification(row.item)) << FullName(row.item).toStdString();
        EXPECT_TRUE(FullName(row.item).contains(QString(attribute).mid(5), Qt::CaseInsensitive))
            << FullName(row.item).toStdString();
        EXPECT_TRUE(row.selected);
        EXPECT_TRUE(row.onScreen);
        DrawAll();
        if (QString(attribute) == "Data/Pop") {
            const QString viewData = FullName(row.item).section('/', 1, 4);
            ASSERT_NO_FATAL_FAILURE(ExpandNode(viewData.toUtf8().constData()));
        }
    }

    // The popup of a row shows the key of its default view.
    ClickItem("Data/Pop");
    QString caption;
    WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
             [this, &caption](QWidget* popup) {
                 const QAction* entry = m_Window->Commands().PopupAction(Command::DefaultView);
                 caption = entry ? entry->text() : QString();
                 popup->close();
             });
    QTreeView* tree = m_Window->TreeView();
    QContextMenuEvent context(QContextMenuEvent::Mouse, tree->visualRect(tree->currentIndex()).center(),
                              tree->viewport()->mapToGlobal(tree->visualRect(tree->currentIndex()).center()));
    QApplication::sendEvent(tree->viewport(), &context);
    QTest::qWait(50);
    EXPECT_EQ(caption, "Default View\tEnter");
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    ExpectIdleAndClean();
}

// A table opened with Ctrl+D beside the sample's map and table keeps what it drew while another view window is
// active.
TEST_F(WindowJourneysTest, ATableKeepsItsRowsWhileAnotherWindowIsActive) {
    StartOnTheSample();
    ASSERT_FALSE(HasFailure());
    DrawAll();
    KelControl* map = FrameOfStyle(ViewStyle::Map);
    ASSERT_TRUE(map) << Failures();
    ClickItem("Results/CellsPerClass");
    Key(Qt::Key_D, Qt::ControlModifier);
    DrawAll();
    KelControl* table = ActiveFrame();
    ASSERT_TRUE(table && table != map && table->Style() != int(ViewStyle::Map)) << Failures();
    const QImage drawn = table->grab().toImage();
    const DataItemColumn* values = TableOf(table).GetColumn(TableOf(table).NrEntries() - 1);
    ASSERT_TRUE(values);
    const QRect cell = values->CellRect(3);
    auto inked = [&](const QImage& image) {
        int dark = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    ASSERT_GT(inked(drawn), 0) << "the cell shows its number";

    m_Window->MdiArea()->setActiveSubWindow(qobject_cast<PrimaryDataViewer*>(map->parentWidget())->SubWindow());
    DrawAll();
    ASSERT_EQ(ActiveFrame(), map);
    EXPECT_EQ(inked(table->grab().toImage()), inked(drawn));
    EXPECT_GT(inked(static_cast<DataView*>(table->View())->GetImage()), 0);
    ExpectIdleAndClean();
}

// The Window menu shows its entries grey while no window is open; once it has closed, their shortcuts work on the
// windows opened after it.
TEST_F(WindowJourneysTest, WindowShortcutsWorkAfterTheMenuShowedThemGrey) {
    StartOnTheSample();
    ASSERT_FALSE(HasFailure());
    DrawAll();
    QMenu* menu = m_Window->WindowMenu();
    auto entry = [&](const QString& caption) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text() == caption)
                return action;
        return nullptr;
    };
    ASSERT_TRUE(entry("C&lose All") && entry("Close"));
    emit menu->aboutToShow();
    entry("C&lose All")->trigger();
    emit menu->aboutToHide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(m_Window->MdiArea()->subWindowList().isEmpty());
    emit menu->aboutToShow();
    EXPECT_FALSE(entry("Close")->isEnabled()) << "grey while there is no window";
    emit menu->aboutToHide();

    ClickItem("Results/CellsPerClass");
    Key(Qt::Key_D, Qt::ControlModifier);
    DrawAll();
    KelControl* table = ActiveFrame();
    ASSERT_TRUE(table) << Failures();
    table->setFocus();
    Key(Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_Window->MdiArea()->subWindowList().isEmpty()) << "Ctrl+W closed nothing";
    ExpectIdleAndClean();
}

// Update Subtree of A { B { D }, C } shows every node of the schema with its label inside the map, as does the
// zoom-all tool afterwards.
TEST_F(WindowJourneysTest, TheItemSchemaShowsAllItsNodes) {
    ASSERT_NO_FATAL_FAILURE(StartWith("wjSchema.kel", "container A { container B { container D; } container C; }\n"));
    ASSERT_NO_FATAL_FAILURE(ClickRoot());
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    // The root stays current; its shortcut works at once in administrator mode.
    Key(Qt::Key_T, Qt::ControlModifier);
    DrawAll();
    KelControl* frame = ActiveFrame();
    ASSERT_TRUE(frame) << Windows().size() << " windows " << Failures();
    ASSERT_EQ(frame->Style(), int(ViewStyle::UpdateTree));
    auto* schema = static_cast<ItemSchemaView*>(frame->View());
    const SchemaNetwork& net = schema->GetNetwork();
    for (const char* name : {"A", "B", "C", "D"})
        EXPECT_NE(std::find(net.names.begin(), net.names.end(), name), net.names.end()) << name;
    const QFontMetrics metrics(GetFont(FontFace::Default, c_FontSmall));
    auto outside = [&] {
        const ViewPort& port = schema->GetViewPort();
        const QRect area = port.GetAbsDeviceRect();
        QStringList names;
        for (size_t node = 0; node != net.items.size(); ++node) {
            const DPoint d = port.WorldToDevice().Apply(DPoint(net.locations[node].first, net.locations[node].second));
            const int width = metrics.horizontalAdvance(QString::fromStdString(net.names[node]));
            const QRect label(int(d.second) - width / 2, int(d.first) - metrics.height() / 2, width, metrics.height());
            if (!area.contains(label))
                names << QString::fromStdString(net.names[node]);
        }
        return names;
    };
    EXPECT_EQ(outside(), QStringList());
    // The node of A is drawn where it lies.
    const DPoint a = schema->GetViewPort().WorldToDevice().Apply(DPoint(0, 0));
    const QImage& image = static_cast<DataView*>(frame->View())->GetImage();
    EXPECT_NE(image.pixelColor(QPoint(int(a.second), int(a.first)) * image.devicePixelRatio()), QColor(Qt::white));

    ClickTool(frame, "sbZoomIn2");
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(int(a.second), int(a.first)));
    DrawAll();
    ClickTool(frame, "sbZoomAllLayers");
    DrawAll();
    EXPECT_EQ(outside(), QStringList());
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    ExpectIdleAndClean();
}

// The rule editor's buttons stand on the main window's tool bar while it is the active window, not inside it;
// a table's window brings its own, and the editor's come back with it.
TEST_F(WindowJourneysTest, TheRuleEditorsToolsStandOnTheMainToolBar) {
    ASSERT_NO_FATAL_FAILURE(StartWith("wjModel.kel", WindowModel));
    ClickItem("Data/Pop");
    Key(Qt::Key_D, Qt::ControlModifier);
    DrawAll();
    KelControl* table = ActiveFrame();
    ASSERT_TRUE(table) << Failures();
    ExprEditor* editor = EditRule("Data/Broken");
    ASSERT_TRUE(editor) << Failures();
    QToolBar* main = MainToolBar();
    ASSERT_TRUE(main && main->isVisible());
    auto buttonOf = [main](QAction* action) { return main->widgetForAction(action); };
    for (QAction* action : {editor->ClearAction(), editor->ApplyAction(), editor->ResetAction(), editor->SyntaxAction(),
                            editor->TestAction()}) {
        ASSERT_TRUE(buttonOf(action)) << action->toolTip().toStdString();
        EXPECT_TRUE(buttonOf(action)->isVisible()) << action->toolTip().toStdString();
    }
    EXPECT_FALSE(buttonOf(table->Button("sbSelectAll2")));
    for (QToolBar* bar : editor->findChildren<QToolBar*>())
        EXPECT_FALSE(bar->isVisible()) << "a tool bar inside the editor";
    // The main tool bar's button checks the rule.
    ASSERT_TRUE(buttonOf(editor->SyntaxAction()));
    QTest::mouseClick(buttonOf(editor->SyntaxAction()), Qt::LeftButton);
    EXPECT_EQ(editor->Syntax(), ExprEditor::SyntaxState::Failed);
    ASSERT_EQ(m_Errors.size(), 1);
    m_Errors.clear();

    m_Window->MdiArea()->setActiveSubWindow(qobject_cast<PrimaryDataViewer*>(table->parentWidget())->SubWindow());
    DrawAll();
    EXPECT_TRUE(buttonOf(table->Button("sbSelectAll2")));
    EXPECT_FALSE(buttonOf(editor->SyntaxAction()));
    m_Window->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(editor->parentWidget()));
    DrawAll();
    EXPECT_TRUE(buttonOf(editor->SyntaxAction()));
    EXPECT_FALSE(buttonOf(table->Button("sbSelectAll2")));
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    ExpectIdleAndClean();
}

// The rule editor's dependency tree offers the item menu on a node, for the node's item, and shows its default
// view on a double click.
TEST_F(WindowJourneysTest, TheRuleEditorsDependenciesOfferTheItemMenu) {
    ASSERT_NO_FATAL_FAILURE(StartWith("wjModel.kel", WindowModel));
    ExprEditor* editor = EditRule("Data/Twice");
    ASSERT_TRUE(editor) << Failures();
    QTreeWidget* tree = editor->Dependencies();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_TRUE(root);
    root->setExpanded(true);
    QTreeWidgetItem* area = nullptr;
    for (int i = 0; i != root->childCount(); ++i)
        if (root->child(i)->text(0) == "/Data/Area")
            area = root->child(i);
    ASSERT_TRUE(area) << "no node of the supplier";
    const QPoint at = tree->visualItemRect(area).center();
    bool popped = false;
    WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
             [this, &popped](QWidget* popup) {
                 popped = popup == m_Window->Commands().Popup();
                 popup->close();
             });
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
    QApplication::sendEvent(tree->viewport(), &context);
    QTest::qWait(50);
    EXPECT_TRUE(popped) << "the item menu";
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Data/Area"));
    const size_t before = Windows().size();
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    DrawAll();
    ASSERT_EQ(Windows().size(), before + 1) << Failures();
    KelControl* table = ActiveFrame();
    ASSERT_TRUE(table && table->View());
    EXPECT_NE(table->Style(), int(ViewStyle::Map));
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    ExpectIdleAndClean();
}

// The error box keeps the size the user gave it: closing it writes the settings at once.
TEST_F(WindowJourneysTest, TheErrorBoxWritesItsSizeWhenItCloses) {
    ASSERT_NO_FATAL_FAILURE(StartWith("wjModel.kel", WindowModel));
    // Errors show in the program's own error box.
    m_Window->State().SetErrorDialog([this](const QString& text) {
        m_Errors << text;
        return ErrorDialog::ShowError(text, m_Window.get()) == ErrorDialog::Ignore ? ClientState::ErrorChoice::Ignore
                                                                                   : ClientState::ErrorChoice::Ok;
    });
    ExprEditor* editor = EditRule("Data/Broken");
    ASSERT_TRUE(editor) << Failures();
    // A syntax check of the broken rule tells why in the error box, which the user makes larger and closes.
    AnswerNextDialog([](QWidget* dialog) {
        ASSERT_TRUE(qobject_cast<ErrorDialog*>(dialog));
        dialog->resize(731, 412);
        QTest::mouseClick(static_cast<ErrorDialog*>(dialog)->OkButton(), Qt::LeftButton);
    });
    QWidget* check = MainToolBar()->widgetForAction(editor->SyntaxAction());
    ASSERT_TRUE(check);
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_EQ(m_Errors.size(), 1) << "the broken rule is told";
    m_Errors.clear();
    const IniFile stored(m_Settings->FileName());
    EXPECT_EQ(stored.Integer("Settings", "ErrBoxWidth", 0), 731);
    EXPECT_EQ(stored.Integer("Settings", "ErrBoxHeight", 0), 412);
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    ExpectIdleAndClean();
}

// Loading a configuration tells its steps in the event log.
TEST_F(WindowJourneysTest, TheEventLogTellsTheStepsOfALoad) {
    ASSERT_NO_FATAL_FAILURE(StartWith("wjModel.kel", WindowModel, "StatusFlags=198\n"));
    ASSERT_TRUE(m_Window->EventLog()->isVisible());
    QStringList lines;
    for (int i = 0; i != m_Window->EventLog()->count(); ++i)
        lines << m_Window->EventLog()->item(i)->text();
    const qsizetype named = lines.indexOf("TConfiguration.LoadConfiguration: wjModel.kel");
    ASSERT_GE(named, 0) << lines.join('\n').toStdString();
    const qsizetype created = lines.indexOf("created config");
    const qsizetype ok = lines.indexOf("init ok");
    EXPECT_GT(created, named);
    EXPECT_GT(ok, created) << lines.join('\n').toStdString();
    ExpectIdleAndClean();
}

// The project's plug-in shows its start-up window with the application object while a configuration loads, and
// hides it with neither owner nor application; the captions stay the client's own.
TEST_F(WindowJourneysTest, ThePluginsStartUpWindowIsHiddenWithoutTheApplication) {
    Start(DataSettings());
    m_Settings->SetStatus(StatusFlag::TraceLogFile, true);
    m_Folder.Write("wjPlugin/config.ini", std::string("[general]\nKelProjectDLL=") + KEL_PROJECT_PLUGIN_PROBE + "\n");
    ASSERT_TRUE(Open(Write("wjPlugin.kel", WindowModel))) << Failures();
    void* probe = dlopen(KEL_PROJECT_PLUGIN_PROBE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(probe) << "the plug-in was not loaded";
    auto calls = reinterpret_cast<const char* (*)()>(dlsym(probe, "ProbeSplashCalls"));
    ASSERT_TRUE(calls);
    EXPECT_EQ(std::string(calls()), "show owner:yes application:yes version:given\n"
                                    "hide owner:none application:none version:empty\n");
    dlclose(probe);
    // Binding the plug-in gives Qt no display name, which the platform would append to every window's caption;
    // the main window's caption is the title and the configuration.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(m_Window->windowTitle(), "KELClient - wjPlugin.kel");
    ExpectIdleAndClean();
}

// On the sample, Insert > Data Item offers the units that its config.ini names as unit containers: the regions as a
// domain, the land-use classes as values; an attribute made from them gets that domain and values unit.
TEST_F(WindowJourneysTest, TheDataItemDialogOffersTheSamplesUnits) {
    StartOnTheSample();
    ASSERT_FALSE(HasFailure());
    DrawAll();
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    ASSERT_NO_FATAL_FAILURE(ClickRoot());
    auto rows = [](TreeItemPickList* list) {
        QStringList texts;
        QAbstractItemModel* model = list->View()->model();
        for (int row = 0; row != model->rowCount(); ++row)
            texts << model->index(row, 0).data().toString();
        return texts;
    };
    auto clickRow = [](TreeItemPickList* list, const QString& text) {
        QTreeView* view = list->View();
        QAbstractItemModel* model = view->model();
        for (int row = 0; row != model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data().toString() != text)
                continue;
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            return true;
        }
        return false;
    };
    QStringList domains, values;
    AnswerNextDialog([&](QWidget* widget) {
        auto* dialog = qobject_cast<DataItemComposer*>(widget);
        ASSERT_TRUE(dialog);
        domains = rows(dialog->DomainList());
        values = rows(dialog->ValuesList());
        QTest::keyClicks(dialog->NameEdit(), "MainUse");
        EXPECT_TRUE(clickRow(dialog->DomainList(), "/Source/Regions"));
        EXPECT_TRUE(clickRow(dialog->ValuesList(), "/Classes/LandUse"));
        EXPECT_TRUE(dialog->CreateButton()->isEnabled());
        QTest::mouseClick(dialog->CreateButton(), Qt::LeftButton);
        QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
    });
    ChooseMenu({"&Insert", "&Data Item\tCtrl+I"});
    DrawAll();
    for (const char* unit : {"/Classes/LandUse", "/Source/Regions", "/Source/Towns", "/Scenario/Types"})
        EXPECT_TRUE(domains.contains(unit)) << unit << " not in " << domains.join(' ').toStdString();
    EXPECT_FALSE(domains.contains("/Source/Land")) << "a grid's point unit is no domain";
    for (const char* unit : {"/Classes/LandUse", "/Source/Land", "/Pressure/Reach", "/Travel/Origin"})
        EXPECT_TRUE(values.contains(unit)) << unit << " not in " << values.join(' ').toStdString();
    EXPECT_EQ(values.removeDuplicates(), 0) << "the classes are both a unit container and the classifications";
    const KEL_TreeItem* made = Item("MainUse");
    ASSERT_TRUE(made) << Failures();
    const KEL_DataItem* attribute = AsDataItem(made);
    ASSERT_TRUE(attribute);
    EXPECT_EQ(AsItem(KEL_DataItem_GetDomainUnit(attribute)), Item("Source/Regions"));
    EXPECT_EQ(AsItem(KEL_DataItem_GetValuesUnit(attribute)), Item("Classes/LandUse"));
    EXPECT_EQ(m_Window->State().CurrentItem(), made);
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    ExpectIdleAndClean();
}

// The status bar's panels keep their places: hints in the first 300 pixels, progress in the next 650, the desktop
// after them, whether the mouse rests on a control with a long hint, a short one or none.
TEST_F(WindowJourneysTest, TheStatusPanelsKeepTheirWidths) {
    StartOnTheSample();
    ASSERT_FALSE(HasFailure());
    m_Window->resize(1600, 1000);
    DrawAll();
    const QList<QLabel*> panels = m_Window->statusBar()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 3);
    auto places = [&] {
        QApplication::processEvents();
        QList<QRect> rects;
        for (const QLabel* panel : panels)
            rects << panel->geometry();
        return rects;
    };
    QToolBar* bar = MainToolBar();
    ASSERT_TRUE(bar);
    QWidget* withHint = nullptr;
    for (QAction* action : bar->actions())
        if (QWidget* button = bar->widgetForAction(action); button && button->toolTip().size() > 40)
            withHint = button;
    ASSERT_TRUE(withHint) << "no tool with a long hint";
    QWidget* short_ = new QToolButton(m_Window.get());
    short_->setToolTip("Zoom");
    QEvent enter(QEvent::Enter);
    const QList<QRect> idle = places();
    QApplication::sendEvent(withHint, &enter);
    ASSERT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Hints), withHint->toolTip());
    const QList<QRect> hinted = places();
    QApplication::sendEvent(short_, &enter);
    const QList<QRect> shortHint = places();
    EXPECT_EQ(hinted, idle);
    EXPECT_EQ(shortHint, idle);
    EXPECT_EQ(idle[0].width(), 300);
    EXPECT_EQ(idle[1].width(), 650);
    EXPECT_GE(idle[1].left(), 300);
    EXPECT_LT(idle[1].left(), 320);
    EXPECT_GE(idle[2].left(), 950);
    ExpectIdleAndClean();
}

// The layout tool's third state shows the overview beside the sample's map. Its grid brings no background layers,
// so the overview has nothing to show: it stays blank, not tinted all over by the map's area, and the map keeps
// its pixels.
TEST_F(WindowJourneysTest, AnOverviewWithoutLayersStaysBlank) {
    StartOnTheSample();
    ASSERT_FALSE(HasFailure());
    DrawAll();
    KelControl* frame = FrameOfStyle(ViewStyle::Map);
    ASSERT_TRUE(frame) << Failures();
    m_Window->MdiArea()->setActiveSubWindow(qobject_cast<PrimaryDataViewer*>(frame->parentWidget())->SubWindow());
    DrawAll();
    MapControl& control = static_cast<GraphDataView*>(frame->View())->GetMapControl();
    OverviewPort& overview = control.GetOverview();
    for (int click = 0; click != 3 && !overview.IsVisible(); ++click) {
        ClickTool(frame, "sbShowToggle");
        DrawAll();
    }
    ASSERT_TRUE(overview.IsVisible()) << "the layout tool never showed the overview";
    const QRect pane = overview.GetAbsDeviceRect();
    ASSERT_GT(pane.width(), 20);
    ASSERT_GT(pane.height(), 20);
    const QImage& image = static_cast<DataView*>(frame->View())->GetImage();
    const qreal ratio = image.devicePixelRatio();
    const QColor background = image.pixelColor(QPoint(pane.left() + 2, pane.top() + 2) * ratio);
    int other = 0;
    for (int y = pane.top() + 2; y < pane.bottom() - 2; y += 3)
        for (int x = pane.left() + 2; x < pane.right() - 2; x += 3)
            other += image.pixelColor(QPoint(x, y) * ratio) != background;
    EXPECT_EQ(background, QColor(Qt::white));
    EXPECT_EQ(other, 0) << "the empty overview draws something";
    EXPECT_EQ(control.GetOverviewRect(), nullptr);
    ExpectIdleAndClean();
}

// On the sample, Insert > External Data Link > Ascii Grid offers the grid's own domain for its land-use file, since
// config.ini names the source container as the geography; the link made reads the grid into that domain.
TEST_F(WindowJourneysTest, TheAsciiGridLinkOffersTheSamplesGridDomain) {
    const QString sample = StartOnTheSample();
    ASSERT_FALSE(HasFailure());
    DrawAll();
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    ASSERT_NO_FATAL_FAILURE(ClickRoot());
    const QString grid = QFileInfo(sample).dir().absoluteFilePath("../data/landuse.asc");
    // Answers a pick list with the row of that text; gives the texts that it offered.
    auto choose = [this](const QString& text, QStringList& offered) {
        AnswerNextDialog([text, &offered](QWidget* widget) {
            auto* dialog = qobject_cast<PickListDialog*>(widget);
            ASSERT_TRUE(dialog);
            QTreeView* view = dialog->List()->View();
            QAbstractItemModel* model = view->model();
            for (int row = 0; row != model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                offered << index.data().toString();
                if (index.data().toString() == text)
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            }
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
            if (dialog->isVisible())
                dialog->reject();
        });
    };
    QStringList domains, values;
    AnswerNextDialog([&](QWidget* widget) {
        auto* wizard = qobject_cast<SourceDataWizard*>(widget);
        ASSERT_TRUE(wizard);
        QTest::keyClicks(wizard->FileEdit(), grid);
        choose("/Source/Land", domains);
        QTest::mouseClick(wizard->DomainField()->Browse(), Qt::LeftButton);
        choose("LandUse", values);
        QTest::mouseClick(wizard->ValuesField()->Browse(), Qt::LeftButton);
        EXPECT_EQ(wizard->NameEdit()->text(), "landuse");
        EXPECT_TRUE(wizard->OkButton()->isEnabled()) << wizard->OkButton()->toolTip().toStdString();
        QTest::mouseClick(wizard->OkButton(), Qt::LeftButton);
        if (wizard->isVisible())
            wizard->reject();
    });
    ChooseMenu({"&Insert", "E&xternal Data Link", "&Ascii Grid"});
    DrawAll();
    EXPECT_EQ(domains, QStringList{"/Source/Land"});
    EXPECT_TRUE(values.contains("LandUse")) << values.join(' ').toStdString();
    const KEL_DataItem* linked = AsDataItem(Item("landuse/GridData"));
    ASSERT_TRUE(linked) << Failures();
    EXPECT_EQ(AsItem(KEL_DataItem_GetDomainUnit(linked)), Item("Source/Land"));
    EXPECT_EQ(AsItem(KEL_DataItem_GetValuesUnit(linked)), Item("Classes/LandUse"));
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    ExpectIdleAndClean();
}

// Switching the map's layout changes what is drawn, not what the model holds: the sample's land-use file is opened
// no more while the tool goes round its layouts, and the event log reports no read of it.
TEST_F(WindowJourneysTest, SwitchingTheLayoutReadsNoFileAgain) {
    const QString sample = StartOnTheSample();
    ASSERT_FALSE(HasFailure());
    m_Window->SetEventLogVisible(true);
    DrawAll();
    KelControl* frame = FrameOfStyle(ViewStyle::Map);
    ASSERT_TRUE(frame) << Failures();
    m_Window->MdiArea()->setActiveSubWindow(qobject_cast<PrimaryDataViewer*>(frame->parentWidget())->SubWindow());
    DrawAll();
    const QString grid = QFileInfo(sample).dir().absoluteFilePath("../data/landuse.asc");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, grid.toLocal8Bit().constData(), IN_OPEN), 0);
    auto reads = [this] {
        int n = 0;
        for (int i = 0; i != m_Window->EventLog()->count(); ++i)
            n += m_Window->EventLog()->item(i)->text().contains("landuse.asc");
        return n;
    };
    const int readsBefore = reads();
    for (int click = 0; click != 6; ++click) {
        ClickTool(frame, "sbShowToggle");
        DrawAll();
        ASSERT_TRUE(m_Window->State().RunIdlePass());
    }
    int opened = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;
             at += ssize_t(sizeof(inotify_event) + reinterpret_cast<inotify_event*>(buffer + at)->len))
            ++opened;
    ::close(watch);
    EXPECT_EQ(opened, 0) << "the land-use file was opened again";
    EXPECT_EQ(reads(), readsBefore) << "the event log reports the land-use file read again";
    ExpectIdleAndClean();
}

} // namespace
} // namespace kel::test
