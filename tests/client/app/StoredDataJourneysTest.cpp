// Items read from a storage, brought up to date from the Edit menu as a user does: one whose file cannot give its
// data shows as failed in the tree and in the status of its General page, with the reason and the file, before any
// view reads it; a map of it then shows the error box with that reason. Values written in the script, which are
// never stored, are logged as such. A second grid calculated into the file of a first fails in the tree and the
// box.
#include "JourneySupport.h"

#include <QListWidget>

#include <filesystem>

namespace kel::test {
namespace {

// The failed read is an error on the message path, which a clean journey would take for a fault of the program;
// an exception or a failed internal check is one, unless the journey takes it.
class StoredDataJourneysTest : public CleanJourneyTest {
protected:
    StoredDataJourneysTest() : CleanJourneyTest(c_WordsOnly) {}

    /// The state that the tree shows for the item, after clicking it.
    ItemState TreeStateOf(const char* path) {
        ClickItem(path);
        DrawAll();
        return m_Window->TreeModel()->NodeState(m_Window->TreeView()->currentIndex());
    }
};

TEST_F(StoredDataJourneysTest, AnUpdatedGridWhoseFileIsMissingShowsFailedWithTheFile) {
    Start(TracedSettings(1)); // administrator mode, which the update commands ask for
    const std::string missing = m_Folder / "missing.asc";
    m_Folder.Write("good.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n");
    ASSERT_TRUE(Open(Write("proj/cfg/sdModel.kel", "container sdModel {\n  container Stored {\n"
                                                   "    unit<SPoint> Missing: StorageName = \"" +
                                                       missing +
                                                       "\" { attribute<Float32> GridData; }\n"
                                                       "    unit<SPoint> Good: StorageName = \"" +
                                                       (m_Folder / "good.asc") +
                                                       "\" { attribute<Float32> GridData; }\n  }\n}\n")))
        << Failures();
    m_Window->SetDetailPagesVisible(true);
    ClickItem("Stored");
    ChooseMenu({"&Edit", "Update Sub&tree"});
    DrawAll();
    // The update that the user asked for tells its failure at once, in one box naming the failed item and file.
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("/Stored/Missing/GridData: DataItem[Float32] Failed because:"))
        << m_Errors[0].toStdString();
    EXPECT_TRUE(m_Errors[0].contains(QString::fromStdString("Cannot read data from " + missing)))
        << m_Errors[0].toStdString();
    EXPECT_FALSE(m_Errors[0].contains("/Stored/Good")) << m_Errors[0].toStdString();
    m_Errors.clear();
    EXPECT_EQ(TreeStateOf("Stored/Missing/GridData"), ItemState::Failed);
    const QColor shown = m_Window->TreeView()->currentIndex().data(Qt::ForegroundRole).value<QColor>();
    EXPECT_EQ(shown, StateColor(ItemState::Failed, ItemTreeModel::Colors(), false));
    ClickDetailTab(PageKind::General);
    const QString page = m_Window->Details()->Browser()->toPlainText();
    EXPECT_TRUE(page.contains(QString::fromStdString("Cannot read data from " + missing))) << page.toStdString();
    EXPECT_TRUE(page.contains("Failed at")) << "the status row: " << page.toStdString();
    EXPECT_NE(TreeStateOf("Stored/Good/GridData"), ItemState::Failed);
    const QString good = m_Window->Details()->Browser()->toPlainText();
    EXPECT_TRUE(good.contains("Validated at")) << good.toStdString();
    // Up to here nothing was thrown: the update failed the grid. A map of it then shows the error box with the
    // reason again, which the view raises as any view of a failed item does.
    EXPECT_EQ(m_Complaints.Take(), "");
    ClickItem("Stored/Missing/GridData");
    ChooseMenu({"&View", "&Map"});
    DrawAll();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("/Stored/Missing/GridData")) << m_Errors[0].toStdString();
    EXPECT_TRUE(m_Errors[0].contains(QString::fromStdString("Cannot read data from " + missing)))
        << m_Errors[0].toStdString();
    m_Complaints.Take();
}

// Edit > Update Treeitem on a grid whose file is missing: the box opens once the update ends, naming the item and
// the file, and the program is idle afterwards. A view that meets the failed item while drawing opens none: the
// failure was told where the user asked for the work.
TEST_F(StoredDataJourneysTest, AnUpdateThatFailsTheItemShowsTheErrorBoxWithTheItemAndFile) {
    Start(TracedSettings(1));
    const std::string missing = m_Folder / "nothere.asc";
    ASSERT_TRUE(Open(
        Write("proj/cfg/sdBox.kel", "container sdBox {\n  unit<SPoint> Grid: StorageName = \"" + missing +
                                        "\" {\n    attribute<Float32> GridData;\n"
                                        "    attribute<Float32> Twice: Expr = \"GridData + GridData\";\n  }\n}\n")))
        << Failures();
    ClickItem("Grid/Twice");
    ChooseMenu({"&Edit", "&Update Treeitem"});
    DrawAll();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    const std::string box = m_Errors[0].toStdString();
    EXPECT_NE(box.find("sdBox.kel(4,"), std::string::npos) << box;
    EXPECT_NE(box.find("/Grid/Twice: DataItem[Float32] Failed because:"), std::string::npos) << box;
    EXPECT_NE(box.find("Cannot read data from " + missing), std::string::npos) << box;
    EXPECT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Grid/Twice")); }));
    EXPECT_EQ(TreeStateOf("Grid/Twice"), ItemState::Failed);
    // More idle passes tell nothing more.
    EXPECT_EQ(PassesUntilIdle(), 0);
    EXPECT_EQ(m_Errors.size(), 1) << Failures();
    // The failed read was logged, and nothing was thrown.
    const std::string complaints = m_Complaints.Take();
    EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
}

// Values written in the script below a dBase table are not stored with the calculated column beside them: the
// update says so in the event log, naming the item and the file.
TEST_F(StoredDataJourneysTest, AnUpdateLogsThatValuesOfTheScriptAreNotStored) {
    Start(TracedSettings(1));
    const std::string table = m_Folder / "table.dbf";
    ASSERT_TRUE(Open(Write("proj/cfg/sdValues.kel", "container sdValues {\n  unit<UInt32> Rows: nrofrows = 2;\n"
                                                    "  container Table: StorageName = \"" +
                                                        table +
                                                        "\" {\n    attribute<Int32> Given (Rows): [5, 6];\n"
                                                        "    attribute<Int32> Calculated (Rows): Expr = "
                                                        "\"Int32(id(Rows))\";\n  }\n}\n")))
        << Failures();
    m_Window->SetEventLogVisible(true);
    ClickItem("Table");
    ChooseMenu({"&Edit", "Update Sub&tree"});
    DrawAll();
    QStringList logged;
    for (int i = 0; i != m_Window->EventLog()->count(); ++i)
        if (m_Window->EventLog()->item(i)->text().contains("values written in the script"))
            logged << m_Window->EventLog()->item(i)->text().trimmed();
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].endsWith(
        QString::fromStdString("/Table/Given: values written in the script are not stored in " + table)))
        << logged[0].toStdString();
    EXPECT_NE(TreeStateOf("Table/Given"), ItemState::Failed);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Two grids of one model calculated into one file: Update Subtree stores the first and fails the second, in one box
// and in the tree, with the file and the item that writes it; the first stays stored and not failed.
TEST_F(StoredDataJourneysTest, ASecondGridWrittenToTheSameFileShowsFailedWithTheFileAndTheFirst) {
    Start(TracedSettings(1));
    const std::string file = m_Folder / "out/shared.asc";
    const std::string grid =
        "    attribute<Float32> %s (Grid): Expr = \"Float32(%s(id(Grid)))\", StorageName = \"" + file + "\";\n";
    std::string model =
        "container sdShared {\n  container Out {\n    unit<SPoint> Grid: Range = \"[{0, 0}, {2, 3})\";\n";
    for (const char* name : {"First", "Second"}) {
        std::string line = grid;
        line.replace(line.find("%s"), 2, name);
        line.replace(line.find("%s"), 2, name[0] == 'F' ? "pointrow" : "pointcol");
        model += line;
    }
    ASSERT_TRUE(Open(Write("proj/cfg/sdShared.kel", model + "  }\n}\n"))) << Failures();
    m_Window->SetDetailPagesVisible(true);
    ClickItem("Out");
    ChooseMenu({"&Edit", "Update Sub&tree"});
    DrawAll();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("/Out/Second")) << m_Errors[0].toStdString();
    EXPECT_TRUE(m_Errors[0].contains(QString::fromStdString(file + " is written by /Out/First already")))
        << m_Errors[0].toStdString();
    m_Errors.clear();
    EXPECT_EQ(TreeStateOf("Out/Second"), ItemState::Failed);
    EXPECT_NE(TreeStateOf("Out/First"), ItemState::Failed);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(m_Complaints.Take(), "");
}

} // namespace
} // namespace kel::test
