// Files that change under an open desktop, and storage properties changed in it, as the window shows them: an item
// that the change makes fail is red in the tree and in its table, its menu tells why, also after a second update,
// and an item that the change does not make fail shows the values of the new file.
#include "MapJourneySupport.h"

#include "client/dialogs/EditPropertyDialog.h"
#include "storage/ForeignDbase.h"
#include "tree/api/StorageManager.h"
#include "tree/api/Tree.h"

#include <QListWidget>
#include <QTest>

#include <filesystem>
#include <string>

namespace kel::test {
namespace {

class StorageChangesInTheWindowJourneysTest : public MapJourneyTest {
protected:
    StorageChangesInTheWindowJourneysTest() : MapJourneyTest(c_WordsOnly) {}
    /// The model opened in administrator mode, which the update commands ask for.
    void Start(const std::string& file, const std::string& model) {
        JourneyTestBase::Start(TracedSettings(1));
        ASSERT_TRUE(Open(Write(file, model))) << Failures();
        m_Window->resize(1400, 900);
    }
    ItemState TreeStateOf(const char* path) {
        ClickItem(path);
        DrawAll();
        return m_Window->TreeModel()->NodeState(m_Window->TreeView()->currentIndex());
    }
    /// Edit > Update Treeitem on the item, then the view brought to the front again.
    void UpdateFromTheEditMenu(const char* path, KelControl* view) {
        ClickItem(path);
        ChooseMenu({"&Edit", "&Update Treeitem"});
        DrawAll();
        BringForward(view);
    }
    /// The item updated twice from the Edit menu: each time the error box, the tree, the column's cells and its
    /// menu tell the reason.
    void ExpectFailedTwice(const char* path, KelControl* table, const char* column, const QString& reason) {
        DataItemColumn* shown = ColumnNamed(table, column);
        ASSERT_TRUE(shown) << Failures();
        for (int update = 0; update != 2; ++update) {
            SCOPED_TRACE(update);
            UpdateFromTheEditMenu(path, table);
            EXPECT_FALSE(m_Errors.filter(reason).isEmpty()) << Failures();
            m_Errors.clear();
            EXPECT_EQ(TreeStateOf(path), ItemState::Failed);
            m_Errors.clear();
            BringForward(table);
            EXPECT_GT(RedRows(table, *shown, 1), 0) << "the failed column shows as good data";
            const QStringList menu = MenuEntriesAt(table, shown->CellRect(0).center());
            EXPECT_FALSE(menu.filter(reason).isEmpty()) << menu.join('|').toStdString();
            m_Errors.clear();
        }
    }
    /// The lines of the event log that hold the words.
    int Logged(const QString& words) const {
        int n = 0;
        for (int i = 0; i != m_Window->EventLog()->count(); ++i)
            n += m_Window->EventLog()->item(i)->text().contains(words);
        return n;
    }
};

// A text table whose types file goes while a result of its real column is shown: the column now holds texts,
// and an update of the result tells so in the tree, the column and its menu, twice, and the column read from the
// file is failed too; a result of an undeclared column whose field changed type is refused in the same way.
TEST_F(StorageChangesInTheWindowJourneysTest, AColumnThatATypesFileChangedFailsInTheWindow) {
    Write("cfg/scTypes/p.csv", "A,B\n1,2.5\n2,3.75\n");
    Write("cfg/scTypes/p.csvt", "\"Integer\",\"Real\"\n");
    Write("cfg/scTypes/q.csv", "A,B\n1,2.5\n2,3.75\n");
    Write("cfg/scTypes/q.csvt", "\"Integer\",\"Integer\"\n");
    Start("cfg/scTypes.kel", "container scTypes {\n"
                             "  unit<UInt32> P: StorageName = \"%configDir%/p.csv\", StorageType = \"gdal.vect\" {\n"
                             "    attribute<Int32> A; attribute<Float64> B; }\n"
                             "  attribute<Float64> PB (P): Expr = \"P/B * 2.0\";\n"
                             "  unit<UInt32> Q: StorageName = \"%configDir%/q.csv\", StorageType = \"gdal.vect\";\n"
                             "  attribute<Float64> QB (Q): Expr = \"Float64(Q/B)\";\n"
                             "}\n");
    KelControl* table = OpenTableOf("PB");
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_TRUE(ColumnNamed(table, "PB"));
    EXPECT_EQ(CellTexts(*ColumnNamed(table, "PB"), 2), QStringList({"5", "7.5"}));
    std::filesystem::remove(m_Folder / "cfg/scTypes/p.csvt");
    ExpectFailedTwice("PB", table, "PB", "inconsistent value types");
    EXPECT_EQ(TreeStateOf("P/B"), ItemState::Failed);

    KelControl* derived = OpenTableOf("QB");
    ASSERT_TRUE(derived && derived->View()) << Failures();
    ASSERT_TRUE(ColumnNamed(derived, "QB"));
    EXPECT_EQ(CellTexts(*ColumnNamed(derived, "QB"), 2), QStringList({"2", "3"}));
    Write("cfg/scTypes/q.csvt", "\"Integer\",\"Real\"\n");
    ExpectFailedTwice("QB", derived, "QB", "column B now holds Float64 values");
    m_Errors.clear();
    m_Complaints.Take();
}

// A projection file that goes while the description it gives is shown: the next update shows the description of
// the script instead.
TEST_F(StorageChangesInTheWindowJourneysTest, AProjectionFileThatGoesTakesItsDescriptionFromTheWindow) {
    std::filesystem::create_directories(m_Folder / "cfg/scPrj");
    for (const char* extension : {"shp", "shx", "dbf"})
        std::filesystem::copy_file(SourceFolder() / "examples/sample/data" / (std::string("towns.") + extension),
                                   m_Folder / (std::string("cfg/scPrj/towns.") + extension));
    Write("cfg/scPrj/towns.prj", "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                                 "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");
    Start("cfg/scPrj.kel", "container scPrj {\n"
                           "  unit<UInt32> T: StorageName = \"%configDir%/towns.shp\", StorageType = \"gdal.vect\" {\n"
                           "    attribute<DPoint> Geometry: Descr = \"points of towns\"; }\n"
                           "  unit<UInt32> One: nrofrows = 1;\n"
                           "  attribute<String> System (One): Expr = \"const(PropValue(T/Geometry, 'Descr'), One)\";\n"
                           "}\n");
    KelControl* table = OpenTableOf("System");
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_TRUE(ColumnNamed(table, "System"));
    EXPECT_TRUE(CellTexts(*ColumnNamed(table, "System"), 1)[0].contains("WGS"));
    std::filesystem::remove(m_Folder / "cfg/scPrj/towns.prj");
    UpdateFromTheEditMenu("System", table);
    EXPECT_EQ(CellTexts(*ColumnNamed(table, "System"), 1), QStringList({"points of towns"}));
    EXPECT_NE(TreeStateOf("System"), ItemState::Failed);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A storage name of an unknown kind typed in the property editor for a holder that nothing holds stays, and the
// attribute below it that a table shows fails with the reason: in the tree, red in its column and in the column's
// menu, also after a second update. The name mended, the column shows its values again. A calculated attribute below
// a storage that the script marks read-only is updated without failing, and the event log tells that its values are
// not stored there.
TEST_F(StorageChangesInTheWindowJourneysTest, AStorageNameOfNoKindAndAReadOnlyStorageInTheWindow) {
    Start("cfg/scProps.kel", "container scProps {\n"
                             "  unit<UInt32> U: nrofrows = 3;\n"
                             "  container B: StorageName = \"%configDir%/b.dbf\" {\n"
                             "    attribute<Float64> A (U): Expr = \"Float64(id(U)) * 2.0\"; }\n"
                             "  container R: StorageName = \"%configDir%/r.dbf\", StorageReadOnly = \"True\" {\n"
                             "    attribute<Float64> A (U): Expr = \"Float64(id(U)) * 3.0\"; }\n"
                             "}\n");
    m_Window->SetEventLogVisible(true);
    KelControl* table = OpenTableOf("B/A");
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_TRUE(ColumnNamed(table, "A"));
    EXPECT_EQ(CellTexts(*ColumnNamed(table, "A"), 3), QStringList({"0", "2", "4"}));
    EditProperty("B", "StorageName", "b.x");
    m_Errors.clear();
    ExpectFailedTwice("B/A", table, "A", "unknown storage type");
    EditProperty("B", "StorageName", "%configDir%/b.dbf");
    UpdateFromTheEditMenu("B/A", table);
    EXPECT_NE(TreeStateOf("B/A"), ItemState::Failed);
    BringForward(table);
    EXPECT_EQ(CellTexts(*ColumnNamed(table, "A"), 3), QStringList({"0", "2", "4"}));
    EXPECT_EQ(RedRows(table, *ColumnNamed(table, "A"), 3), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Complaints.Take();

    KelControl* readOnly = OpenTableOf("R/A");
    ASSERT_TRUE(readOnly && readOnly->View()) << Failures();
    UpdateFromTheEditMenu("R/A", readOnly);
    EXPECT_NE(TreeStateOf("R/A"), ItemState::Failed);
    EXPECT_GE(Logged("calculated values are not stored in"), 1);
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "cfg/scProps/r.dbf"));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table holder whose table is shown takes another storage in one call, as a client gives it: the window shows
// the new storage's values, and the column that the former one added for itself, which the table still uses, is
// red in the tree and the table, with the reason in its menu, rather than showing its old values as good data.
TEST_F(StorageChangesInTheWindowJourneysTest, AHolderSwitchedToAnotherStorageShowsItsNewColumns) {
    m_Folder.Write("cfg/scSwitch/t.dbf",
                   ForeignDbaseTable({{"NAME", 'C', 10, 0}, {"VAL", 'N', 10, 2}},
                                     {"a               1.50", "b               2.50", "c               3.50"}));
    Write("cfg/scSwitch/u.csv", "NAME,OTHER\nx,1\ny,2\nz,3\n");
    Start("cfg/scSwitch.kel", "container scSwitch {\n"
                              "  unit<UInt32> T: StorageName = \"%configDir%/t.dbf\" { attribute<String> NAME; }\n"
                              "}\n");
    KelControl* table = OpenTableOf("T");
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_TRUE(ColumnNamed(table, "VAL"));
    EXPECT_EQ(CellTexts(*ColumnNamed(table, "VAL"), 3), QStringList({"1.5", "2.5", "3.5"}));
    const std::string csv = m_Folder / "cfg/scSwitch/u.csv";
    KelSession::Call(
        [&] { KEL_TreeItem_SetStorageManager(const_cast<KEL_TreeItem*>(Item("T")), csv.c_str(), "gdal.vect", false); });
    DrawAll();
    BringForward(table);
    ASSERT_TRUE(ColumnNamed(table, "NAME"));
    EXPECT_EQ(CellTexts(*ColumnNamed(table, "NAME"), 3), QStringList({"x", "y", "z"}));
    if (DataItemColumn* val = ColumnNamed(table, "VAL")) {
        EXPECT_EQ(RedRows(table, *val, 3), 3) << CellTexts(*val, 3).join('|').toStdString();
        const QStringList menu = MenuEntriesAt(table, val->CellRect(0).center());
        EXPECT_FALSE(menu.filter("has no field VAL").isEmpty()) << menu.join('|').toStdString();
        EXPECT_EQ(TreeStateOf("T/VAL"), ItemState::Failed);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    m_Complaints.Take();
}

} // namespace
} // namespace kel::test
