// Selections kept with a desktop, as the user makes, stores and opens them again: what the program writes it can
// read back, and a stored selection is drawn again.
#include "MapJourneySupport.h"

#include "client/app/Startup.h"
#include "client/desktops/ItemText.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/Selection.h"

#include <QListWidget>
#include <QTest>

#include <fstream>

namespace kel::test {
namespace {

class StoredSelectionJourneysTest : public MapJourneyTest {
protected:
    /// The sample with its desktops, opened on its start-up desktop with the trace log on; its land-use map.
    KelControl* OpenSampleMap() {
        const QString sample = CopySample(true);
        JourneyTestBase::Start(TracedSettings());
        EXPECT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample})) << Failures();
        DrawAll();
        KelControl* map = FrameOfStyle(ViewStyle::Map);
        if (map)
            BringForward(map);
        return map;
    }
    /// The sample with its desktops, the file at `relative` below its own folder (`folder`) replaced by `text`,
    /// opened on its start-up desktop with the trace log on; whether the opening went through.
    [[nodiscard]] bool OpenSampleWith(const std::string& relative, const std::string& text,
                                      std::filesystem::path& folder) {
        const QString sample = CopySample(true);
        folder = std::filesystem::path(sample.toStdString()).parent_path() / "sample";
        {
            std::ofstream out(folder / relative);
            out << text;
        }
        JourneyTestBase::Start(TracedSettings());
        const bool opened = OpenStartupConfiguration(*m_Window, *m_Settings, {sample});
        DrawAll();
        return opened;
    }
    /// A point of the map's view port, as a fraction of its rectangle in the frame.
    static QPoint InPort(KelControl* frame, double x, double y) {
        const QRect r = PortOf(frame).GetAbsDeviceRect();
        return QPoint(r.left() + int(r.width() * x), r.top() + int(r.height() * y));
    }
    void Reopen() {
        ChooseMenu({"&File", "&Reopen current configuration"});
        DrawAll();
    }
};

// Cells of the sample's land use selected with the rectangle tool, the desktop saved and the configuration opened
// again: it opens with its tree, the map comes back and the same cells are selected.
TEST_F(StoredSelectionJourneysTest, ASelectionOfGridCellsIsStoredSoThatTheDesktopOpensAgain) {
    KelControl* map = OpenSampleMap();
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbSelectRect");
    Drag(map, InPort(map, 0.3, 0.3), InPort(map, 0.5, 0.5));
    DrawAll();
    ASSERT_TRUE(m_Errors.isEmpty()) << Failures();
    const AbstrDataItem* selection = GridOf(map).GetSelectionAttr(false);
    ASSERT_TRUE(selection);
    const SizeT n = selection->GetAbstrDomainUnit()->GetCount();
    const std::vector<bool> selected = ReadSelection(selection, n);
    ASSERT_GT(std::count(selected.begin(), selected.end(), true), 100);

    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    const std::string stored = FileText("Desktop_0.kel");
    EXPECT_EQ(stored.find("[]"), std::string::npos) << stored;
    Reopen();
    ASSERT_TRUE(m_Window->Root()) << Failures();
    EXPECT_TRUE(Item("Source/Land/GridData")) << "the tree is there";
    map = FrameOfStyle(ViewStyle::Map);
    ASSERT_TRUE(map && map->View()) << Failures();
    const AbstrDataItem* back = GridOf(map).GetSelectionAttr(false);
    ASSERT_TRUE(back);
    EXPECT_EQ(ReadSelection(back, n), selected);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// One town selected with the rectangle tool in a map of the towns, the desktop saved and the configuration opened
// again: the towns are drawn as before, with that town selected, and nothing failed while drawing them.
TEST_F(StoredSelectionJourneysTest, AStoredSelectionOfPointsIsDrawnAfterReopening) {
    const QString sample = CopySample(true);
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample})) << Failures();
    m_Window->resize(1400, 900);
    NewDesktop("Towns");
    DrawAll();
    KelControl* map = OpenMap("Source/Towns/Location");
    ASSERT_TRUE(map && map->View()) << Failures();
    const AbstrDataItem* location = AsDataItem(Item("Source/Towns/Location"));
    const DPoint town = debug_valcast<DPoint>(location->GetRefObj())->GetIndexedValue(0);
    auto inked = [&](KelControl* frame) {
        return PixelsAround(frame, town, 6, 6, [](const QColor& p) { return p != QColor(Qt::white); });
    };
    const int drawn = inked(map);
    ASSERT_GT(drawn, 0) << "the town shows";
    ClickTool(map, "sbSelectRect");
    Drag(map, At(map, town) - QPoint(8, 8), At(map, town) + QPoint(8, 8));
    DrawAll();
    ASSERT_TRUE(m_Errors.isEmpty()) << Failures();
    const SizeT n = location->GetAbstrDomainUnit()->GetCount();
    const std::vector<bool> selected = ReadSelection(LayerOf(map).GetSelectionAttr(false), n);
    ASSERT_EQ(std::count(selected.begin(), selected.end(), true), 1);
    ASSERT_TRUE(selected[0]);
    const int drawnSelected = inked(map);

    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    Reopen();
    ASSERT_TRUE(m_Window->Root()) << Failures();
    map = FrameOfStyle(ViewStyle::Map);
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    EXPECT_EQ(ReadSelection(LayerOf(map).GetSelectionAttr(false), n), selected);
    EXPECT_EQ(inked(map), drawnSelected) << "the towns are drawn, the town selected";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A desktop file that does not load, such as one with a word in its data block, is left out: the configuration opens
// with its tree, the user is told which file failed and why, and the other desktops are there.
TEST_F(StoredSelectionJourneysTest, ADesktopThatDoesNotLoadIsLeftOutAndTheConfigurationOpens) {
    std::filesystem::path folder;
    ASSERT_TRUE(OpenSampleWith("DesktopRoot/Desktops/Desktop_0.kel",
                               "container Desktop_0: Descr = \"Broken\" {\n"
                               "  container ViewData { attribute<Bool> Selected(/Source/Land): [x]; }\n"
                               "}\n",
                               folder))
        << Failures();
    ASSERT_TRUE(m_Window->Root()) << Failures();
    EXPECT_TRUE(Item("Source/Land/GridData")) << "the tree is there";
    // Nothing of it came in: what stands in its place only keeps its file and name, hidden.
    if (const KEL_TreeItem* left = Item("DesktopRoot/Desktops/Desktop_0")) {
        EXPECT_TRUE(KEL_TreeItem_IsHidden(left));
        EXPECT_EQ(KEL_TreeItem_GetFirstSubItem(left), nullptr);
        EXPECT_EQ(item::Property(left, "Descr"), "");
    }
    EXPECT_TRUE(Item("DesktopRoot/Desktops/DefaultDesktop"));
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("Desktop_0.kel did not load")) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("data values expected")) << Failures();
    m_Errors.clear();
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: <Default Desktop>");
    // The complaint of the parser reaches the log as well; nothing else does.
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("data values expected"), std::string::npos) << complaints;
}

// What stands in for a desktop file that did not load is no desktop to open: File > Open Desktop lists only the
// desktops that loaded, also in administrator mode, where hidden items are shown.
TEST_F(StoredSelectionJourneysTest, OpenDesktopDoesNotListADesktopThatDidNotLoad) {
    std::filesystem::path folder;
    ASSERT_TRUE(OpenSampleWith("DesktopRoot/Desktops/Desktop_0.kel",
                               "container Desktop_0: Descr = \"Broken\" {\n  container View_0 { unit<UInt32> U:\n}\n",
                               folder))
        << Failures();
    ASSERT_TRUE(Item("DesktopRoot/Desktops/Desktop_0")) << "an item keeps the file's place";
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    m_Errors.clear();
    m_Complaints.Take(); // the parser's complaint
    for (const bool admin : {false, true}) {
        m_Settings->SetStatus(StatusFlag::AdminMode, admin);
        QStringList rows;
        AnswerNextDialog([&rows](QWidget* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>("lvDesktops");
            ASSERT_TRUE(list);
            for (int i = 0; i != list->topLevelItemCount(); ++i)
                rows << list->topLevelItem(i)->text(0);
            qobject_cast<QDialog*>(dialog)->reject();
        });
        ChooseMenu({"&File", "O&pen Desktop..."});
        DrawAll();
        EXPECT_EQ(rows, QStringList{"<Default Desktop>"}) << "administrator mode " << admin;
    }
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: <Default Desktop>");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
}

// A desktop file that does not load stays as the user left it, and so does its include: File > Save Desktop to File
// writes the other desktops and the list of them with that include still in it, the file itself untouched, and a
// new desktop does not take its name. Opened again, the configuration tells of the same file.
TEST_F(StoredSelectionJourneysTest, ADesktopThatDoesNotLoadIsKeptWithItsIncludeWhenTheDesktopsAreSaved) {
    const std::string broken = "container Desktop_0: Descr = \"Broken\" {\n  container View_0 { unit<UInt32> U:\n}\n";
    std::filesystem::path folder;
    ASSERT_TRUE(OpenSampleWith("DesktopRoot/Desktops/Desktop_0.kel", broken, folder)) << Failures();
    const std::filesystem::path desktops = folder / "DesktopRoot";
    ASSERT_TRUE(Item("Source/Land/GridData")) << Failures();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(
        m_Errors[0].contains(QString::fromStdString((desktops / "Desktops/Desktop_0.kel").string() + " did not load")))
        << Failures();
    m_Errors.clear();
    NewDesktop("Another");
    DrawAll();
    EXPECT_TRUE(Item("DesktopRoot/Desktops/Desktop_1")) << "the new desktop takes the next free name";
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_EQ(GetFile((desktops / "Desktops/Desktop_0.kel").string()), broken) << "the file is untouched";
    const std::string list = GetFile((desktops / "Desktops.kel").string());
    EXPECT_NE(list.find("#include <Desktop_0.kel>"), std::string::npos) << list;
    EXPECT_NE(list.find("#include <Desktop_1.kel>"), std::string::npos) << list;
    EXPECT_NE(GetFile((desktops / "Desktops/Desktop_1.kel").string()).find("Another"), std::string::npos);
    // Opened again: the same file is told of, and the other desktops are there.
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    ASSERT_TRUE(Item("Source/Land/GridData")) << Failures();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("Desktop_0.kel did not load")) << Failures();
    m_Errors.clear();
    EXPECT_EQ(item::Property(Item("DesktopRoot/Desktops/Desktop_1"), "Descr"), "Another");
    EXPECT_EQ(GetFile((desktops / "Desktops/Desktop_0.kel").string()), broken);
    m_Complaints.Take(); // the parser's complaint is logged as well
}

// The list of desktops itself does not load: the box names that file, the model opens, and saving the desktops
// leaves the list and the desktops it names as they were, instead of writing an empty list over them.
TEST_F(StoredSelectionJourneysTest, ADesktopListThatDoesNotLoadIsToldAndNotOverwritten) {
    const QString sample = CopySample(true);
    const std::filesystem::path desktops =
        std::filesystem::path(sample.toStdString()).parent_path() / "sample/DesktopRoot";
    const std::string broken = "container Desktops: DialogData = \"Desktop_0\" {\n  #include <DefaultDesktop.kel>\n"
                               "  #include <Desktop_0.kel>\n  container 9\n}\n";
    {
        std::ofstream out(desktops / "Desktops.kel");
        out << broken;
    }
    const std::string desktop = GetFile((desktops / "Desktops/Desktop_0.kel").string());
    const std::string byDefault = GetFile((desktops / "Desktops/DefaultDesktop.kel").string());
    ASSERT_FALSE(desktop.empty());
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample})) << Failures();
    DrawAll();
    ASSERT_TRUE(Item("Source/Land/GridData")) << "the model opens: " << Failures();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains(QString::fromStdString((desktops / "Desktops.kel").string() + " did not load")))
        << Failures();
    m_Errors.clear();
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_EQ(GetFile((desktops / "Desktops.kel").string()), broken);
    EXPECT_EQ(GetFile((desktops / "Desktops/Desktop_0.kel").string()), desktop);
    EXPECT_EQ(GetFile((desktops / "Desktops/DefaultDesktop.kel").string()), byDefault);
    const std::string root = GetFile((desktops.parent_path() / "DesktopRoot.kel").string());
    EXPECT_NE(root.find("#include <Desktops.kel>"), std::string::npos) << root;
    // The event log says why the list was not written.
    QStringList logged;
    for (int i = 0; i != m_Window->EventLog()->count(); ++i)
        if (m_Window->EventLog()->item(i)->text().contains("is kept as it stands"))
            logged << m_Window->EventLog()->item(i)->text().trimmed();
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].contains(
        QString::fromStdString((desktops / "Desktops.kel").string() +
                               " did not load when the configuration was read and is kept as it stands")))
        << logged[0].toStdString();
    m_Complaints.Take(); // the parser's complaint is logged as well
}

// A list of desktops of the older layout, beside the main file, that does not load does not hide the desktops that
// the program writes: the box names that file, the start-up desktop of the desktop root opens, a desktop made and
// saved comes back after a reopen, and the older file stays as it is, so that once it is mended it loads beside them.
TEST_F(StoredSelectionJourneysTest, ABrokenListOfTheOlderLayoutDoesNotHideTheSavedDesktops) {
    const std::string broken = "container Desktops {\n  container 9\n}\n";
    std::filesystem::path folder;
    ASSERT_TRUE(OpenSampleWith("Desktops.kel", broken, folder)) << Failures();
    ASSERT_TRUE(Item("Source/Land/GridData")) << "the model opens: " << Failures();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains(QString::fromStdString((folder / "Desktops.kel").string() + " did not load")))
        << Failures();
    m_Errors.clear();
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: Land use");
    EXPECT_TRUE(FrameOfStyle(ViewStyle::Map)) << "the start-up desktop's map is open";
    NewDesktop("Mine");
    DrawAll();
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_EQ(GetFile((folder / "Desktops.kel").string()), broken) << "the older file is untouched";
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    m_Errors.clear();
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: Mine");
    EXPECT_EQ(item::Property(Item("DesktopRoot/Desktops/Desktop_1"), "Descr"), "Mine");
    // Mended by hand, the older list loads, and the desktops saved meanwhile are still there.
    {
        std::ofstream out(folder / "Desktops.kel");
        out << "container Desktops;\n";
    }
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_TRUE(Item("Desktops")) << "the older list is read";
    EXPECT_EQ(item::Property(Item("DesktopRoot/Desktops/Desktop_1"), "Descr"), "Mine");
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: Mine");
    m_Complaints.Take(); // the parser's complaints are logged as well
}

// The file of the desktop root does not load: the box names it, the model opens, and Save Desktop to File says that
// the desktops could not be written and why, leaving the file as it was.
TEST_F(StoredSelectionJourneysTest, ADesktopRootThatDoesNotLoadIsNotWrittenOver) {
    const std::string broken = "container DesktopRoot {\n  #include <Desktops.kel>\n";
    std::filesystem::path folder;
    ASSERT_TRUE(OpenSampleWith("DesktopRoot.kel", broken, folder)) << Failures();
    const std::filesystem::path root = folder / "DesktopRoot.kel";
    ASSERT_TRUE(Item("Source/Land/GridData")) << "the model opens: " << Failures();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains(QString::fromStdString(root.string() + " did not load"))) << Failures();
    m_Errors.clear();
    m_Messages.clear();
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    EXPECT_EQ(GetFile(root.string()), broken);
    const QString told = (m_Errors + m_Messages).join('\n');
    EXPECT_TRUE(told.contains(QString::fromStdString(
        root.string() + " did not load when the configuration was read and is kept as it stands; it is not written")))
        << Failures();
    // Nothing is left over to surface at a later call.
    m_Errors.clear();
    m_Messages.clear();
    ClickItem("Source/Land/GridData");
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty() && m_Messages.isEmpty()) << Failures();
    m_Complaints.Take(); // the parser's complaint and the refused save are logged as well
}

} // namespace
} // namespace kel::test
