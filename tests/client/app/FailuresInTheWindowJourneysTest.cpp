// Refusals as the window shows them: an item that failed on every other channel is not drawn in a table as if its
// values were good data, and once the cause is gone the window shows the new values and no failure.
#include "MapJourneySupport.h"
#include "client/views/HistogramChart.h"
#include "client/views/HistogramControl.h"
#include "formats/odbc/OdbcImp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QTest>
#include <QTextBrowser>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kel::test {
namespace {

// clang-format off
const char* const ChecksModel = R"kel(container fwChecks {
  unit<UInt32> Region: nrofrows = 5;
  attribute<Float64> Pop (Region): Expr = "Float64(id(Region)) * 10.0 + 5.0", IntegrityCheck = "Pop < 30.0";
}
)kel";

const char* const CheckedGridModel = R"kel(container fwGrid {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Land: Range = "[{0, 0}, {4, 4})", DialogData = "World";
  attribute<Float32> H (Land): Expr = "Float32(pointrow(id(Land)))", IntegrityCheck = "H < Float32(2)";
}
)kel";

/// Two plots, two posts and two roads whose heights the class unit `Kind` classifies; `Kind` gives the fills,
/// symbol colours and sizes, pen widths and labels of its classes. Its breaks and fills take the values of items of
/// their own: the rule editor opens the palette editor for a classification or a palette.
const char* const ClassesModel = R"kel(container fwClasses {
  unit<DPoint> World: Range = "[{0, 0}, {100, 100})";
  unit<UInt8> Kind: nrofrows = 2 {
    attribute<Float64> Bounds: Expr = "Float64(id(Kind)) * 10.0";
    attribute<Float64> Breaks: DialogType = "Classification", Expr = "Bounds";
    attribute<UInt32> Fill: Expr = "UInt32(id(Kind)) * 16383750 + 250";
    attribute<UInt32> BrushColor: DialogType = "BrushColor", Expr = "Fill";
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", [rgb(0, 160, 0), rgb(160, 0, 160)];
    attribute<Float32> SymbolSize: DialogType = "SymbolSize", Expr = "Float32(id(Kind)) * Float32(12) + Float32(8)";
    attribute<UInt32> PenColor: DialogType = "PenColor", [rgb(200, 0, 0), rgb(0, 0, 200)];
    attribute<Float32> PenWidth: DialogType = "PenWidth", Expr = "Float32(id(Kind)) * Float32(4) + Float32(3)";
    attribute<String> Label: DialogType = "Labels", Expr = "'K' + String(id(Kind))";
  }
  unit<UInt32> Corners: nrofrows = 10 {
    attribute<World> At: [{10, 10}, {10, 30}, {30, 30}, {30, 10}, {10, 10}, {60, 60}, {60, 90}, {90, 90}, {90, 60}, {60, 60}];
    attribute<UInt32> Rank: Expr = "id(Corners) % 5";
  }
  unit<UInt32> Plots: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, value(id(Corners) / 5, Plots), Corners/Rank)";
    attribute<Float64> Height: [5, 15], cdf = "/Kind/Breaks";
  }
  unit<UInt32> Roads: nrofrows = 2, DialogType = "map", DialogData = "Line" {
    attribute<World> Line (arc): Expr = "points2sequence(Corners/At, value(id(Corners) / 5, Roads), Corners/Rank)";
    attribute<Float64> Height: [5, 15], cdf = "/Kind/Breaks";
  }
  unit<UInt32> Posts: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{20, 20}, {75, 75}];
    attribute<Float64> Height: [5, 15], cdf = "/Kind/Breaks";
  }
}
)kel";

/// Two lots drawn for the entities that they belong to: the owners by a shared key, the tenants by the lot that
/// each tenant names, and the heirs numbered from 1 whom each lot names. The keys and the references have rules of
/// their own.
const char* const RelatedModel = R"kel(container fwRelated {
  unit<DPoint> World: Range = "[{0, 0}, {100, 100})";
  unit<UInt32> Corners: nrofrows = 10 {
    attribute<World> At: [{10, 10}, {10, 30}, {30, 30}, {30, 10}, {10, 10}, {60, 60}, {60, 90}, {90, 90}, {90, 60}, {60, 60}];
    attribute<UInt32> Rank: Expr = "id(Corners) % 5";
  }
  unit<UInt32> Lots: nrofrows = 2, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, value(id(Corners) / 5, Lots), Corners/Rank)";
    attribute<LotCode> Code: Expr = "value(Int32(id(Lots)) * Int32(10) + Int32(10), LotCode)";
    attribute<Heirs> Heir: Expr = "value(id(Lots) + 1, Heirs)";
  }
  unit<Int32> LotCode: DialogType = "map", DialogData = "Lots/Code";
  unit<UInt32> Owners: nrofrows = 2, DialogType = "map", DialogData = "Code" {
    attribute<LotCode> Code: Expr = "value(Int32(id(Owners)) * Int32(10) + Int32(10), LotCode)";
    attribute<Float64> Worth: [1, 2];
  }
  unit<UInt32> Heirs: Range = "[1, 3)", DialogType = "map", DialogData = "Lots/Heir" {
    attribute<Float64> Worth: [1, 2];
  }
  unit<UInt32> Tenants: Range = "[1, 3)", DialogType = "map", DialogData = "Lot" {
    attribute<Lots> Lot: Expr = "value(id(Tenants) - 1, Lots)";
    attribute<Float64> Worth: [1, 2];
  }
}
)kel";
// clang-format on

// The failures end on the message path, which a clean journey takes for a fault of the program unless it expects
// them; an exception or a failed internal check in the trace log is still one.
class FailuresInTheWindowJourneysTest : public MapJourneyTest {
protected:
    FailuresInTheWindowJourneysTest() : MapJourneyTest(c_WordsOnly) {}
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
    /// Edit > Update Treeitem (or Update Subtree) on the item, then the view brought to the front again.
    void UpdateFromTheEditMenu(const char* path, KelControl* view, const char* entry = "&Update Treeitem") {
        ClickItem(path);
        ChooseMenu({"&Edit", entry});
        DrawAll();
        BringForward(view);
    }
    /// Whether the start of the entry's caption line shows on the failed colour.
    static bool ShowsFailed(KelControl* map, const LayerControl& entry) {
        const QRect caption = entry.CaptionRect();
        return Pixel(map, QPoint(caption.left() + 2, caption.center().y())) ==
               QColor::fromRgb(ToArgb(LayerControl::c_FailedColor));
    }
    /// The colours of the grid's cells in its first column, from the top row down.
    static std::vector<QColor> FirstColumn(KelControl* map) {
        std::vector<QColor> colours;
        for (int row = 0; row != 4; ++row)
            colours.push_back(CellColour(map, row, 0));
        return colours;
    }
    /// The lines of the event log that hold the words.
    int Logged(const QString& words) const {
        int n = 0;
        for (int i = 0; i != m_Window->EventLog()->count(); ++i)
            n += m_Window->EventLog()->item(i)->text().contains(words);
        return n;
    }
};

// A table of an attribute whose integrity check fails: the check runs before the values are drawn, so the tree
// shows it failed, and so does its column, red with the check's reason in its menu, instead of the values that the
// check refused; the event log tells the failure once, and an update tells it again. With the rule mended in the
// desktop the column shows the new values, not red, and the update passes.
TEST_F(FailuresInTheWindowJourneysTest, AColumnWhoseItemFailsItsCheckShowsTheFailureUntilTheRuleIsMended) {
    Start("fwChecks.kel", ChecksModel);
    m_Window->SetEventLogVisible(true);
    KelControl* table = OpenTableOf("Pop");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* pop = ColumnNamed(table, "Pop");
    ASSERT_TRUE(pop);
    // The check runs before the values are drawn: they never show as good data, also before an update.
    EXPECT_EQ(RedRows(table, *pop, 5), 5) << "the values that the check refuses show as good data";
    EXPECT_FALSE(MenuEntriesAt(table, pop->CellRect(1).center()).filter("fail the test of Pop < 30.0").isEmpty());
    EXPECT_EQ(Logged("IntegrityCheck: 2 element(s) fail the test of Pop < 30.0"), 1);
    EXPECT_EQ(PassesUntilIdle(), 0) << "the failed column is drawn again and again";
    EXPECT_EQ(TreeStateOf("Pop"), ItemState::Failed);
    BringForward(table);

    UpdateFromTheEditMenu("Pop", table);
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("IntegrityCheck: 2 element(s) fail the test of Pop < 30.0")) << Failures();
    m_Errors.clear();
    EXPECT_EQ(TreeStateOf("Pop"), ItemState::Failed);
    EXPECT_EQ(RedRows(table, *pop, 5), 5) << "the refused values show as good data";
    const QStringList menu = MenuEntriesAt(table, pop->CellRect(1).center());
    EXPECT_FALSE(menu.filter("fail the test of Pop < 30.0").isEmpty()) << menu.join('|').toStdString();
    // Copied as text, the refused values are refused with the check's reason.
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(table, Qt::LeftButton, {}, pop->CellRect(0).center());
    QTest::keyClick(table, Qt::Key_N, Qt::ControlModifier);
    DrawAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("fail the test of Pop < 30.0")) << Failures();
    m_Errors.clear();
    EXPECT_NE(m_Complaints.Take().find("fail the test of Pop < 30.0"), std::string::npos) << "the refused copy";

    ApplyRule("Pop", "Float64(id(Region)) * 5.0 + 1.0");
    BringForward(table);
    EXPECT_EQ(RedRows(table, *pop, 5), 0);
    EXPECT_EQ(CellTexts(*pop, 5), QStringList({"1", "6", "11", "16", "21"}));
    QTest::mouseClick(table, Qt::LeftButton, {}, pop->CellRect(0).center());
    QTest::keyClick(table, Qt::Key_N, Qt::ControlModifier);
    DrawAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "id;Pop\n0;1\n1;6\n2;11\n3;16\n4;21\n");
    UpdateFromTheEditMenu("Pop", table);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_NE(TreeStateOf("Pop"), ItemState::Failed);
    EXPECT_EQ(RedRows(table, *pop, 5), 0);
    EXPECT_TRUE(MenuEntriesAt(table, pop->CellRect(1).center()).filter("FailReason").isEmpty());
}

// A text column of a dBase table whose values the file cannot hold, shown in a table before the update: Update
// Subtree refuses to write it, and the column shows the refusal, not the texts as if they were in the file. The
// file holds no such column. With the rule mended the update writes it and the column shows the file's values.
TEST_F(FailuresInTheWindowJourneysTest, AColumnWhoseWriteIsRefusedShowsTheRefusalUntilTheRuleIsMended) {
    const std::string file = m_Folder / "out/names.dbf";
    const std::string longText(300, 'x');
    Start("fwWrite.kel", "container fwWrite {\n  unit<UInt32> Rows: nrofrows = 3;\n"
                         "  container Table: StorageName = \"" +
                             file + "\" {\n    attribute<String> Name (Rows): Expr = \"'" + longText +
                             "' + String(id(Rows))\";\n  }\n}\n");
    KelControl* table = OpenTableOf("Table/Name");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* name = ColumnNamed(table, "Name");
    ASSERT_TRUE(name);
    EXPECT_EQ(RedRows(table, *name, 3), 0);

    UpdateFromTheEditMenu("Table", table, "Update Sub&tree");
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("exceeds the field length")) << Failures();
    EXPECT_TRUE(m_Errors[0].contains(QString::fromStdString("Cannot write data to " + file + " because")))
        << Failures();
    m_Errors.clear();
    EXPECT_EQ(TreeStateOf("Table/Name"), ItemState::Failed);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(RedRows(table, *name, 3), 3) << "texts the file does not hold show as good data";
    const QStringList menu = MenuEntriesAt(table, name->CellRect(1).center());
    EXPECT_FALSE(menu.filter("exceeds the field length").isEmpty()) << menu.join('|').toStdString();

    ApplyRule("Table/Name", "'n' + String(id(Rows))");
    BringForward(table);
    EXPECT_EQ(RedRows(table, *name, 3), 0);
    EXPECT_EQ(CellTexts(*name, 3), QStringList({"n0", "n1", "n2"}));
    UpdateFromTheEditMenu("Table", table, "Update Sub&tree");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_NE(TreeStateOf("Table/Name"), ItemState::Failed);
    EXPECT_EQ(RedRows(table, *name, 3), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
}

// A table of an attribute calculated from a column of a dBase table whose texts the file cannot hold: the table
// shows the values before any update. Updating the attribute then has the column written, and the refusal fails
// the column and the attribute with its reason, once and again on a second update; the file is not made.
TEST_F(FailuresInTheWindowJourneysTest, AnUpdateAfterATableOfAUserWasShownWritesWhatItUses) {
    const std::string file = m_Folder / "out/names.dbf";
    const std::string longText(300, 'x');
    Start("fwUser.kel", "container fwUser {\n  unit<UInt32> Rows: nrofrows = 3;\n"
                        "  container Table: StorageName = \"" +
                            file + "\" {\n    attribute<String> Name (Rows): Expr = \"'" + longText +
                            "' + String(id(Rows))\";\n  }\n"
                            "  attribute<String> User (Rows): Expr = \"Table/Name + 'b'\";\n}\n");
    KelControl* table = OpenTableOf("User");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* user = ColumnNamed(table, "User");
    ASSERT_TRUE(user);
    EXPECT_EQ(RedRows(table, *user, 3), 0);

    for (int update = 1; update <= 2; ++update) {
        SCOPED_TRACE(update);
        UpdateFromTheEditMenu("User", table);
        if (update == 1) {
            ASSERT_FALSE(m_Errors.isEmpty()) << "a refused write reported as done";
            EXPECT_TRUE(m_Errors[0].contains("exceeds the field length")) << Failures();
            EXPECT_TRUE(m_Errors[0].contains(QString::fromStdString("Cannot write data to " + file + " because")))
                << Failures();
        }
        m_Errors.clear();
        EXPECT_EQ(TreeStateOf("Table/Name"), ItemState::Failed);
        EXPECT_EQ(TreeStateOf("User"), ItemState::Failed);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(m_Complaints.Take().find("Cannot write data to " + file), std::string::npos);
}

// The same over a tiled domain, with a column of numbers whose table cannot be made where its name points (a file
// stands where its folder should): the table shows the user's values before any update; each update of the user then
// fails the column and the user with the reason, and no table is made.
TEST_F(FailuresInTheWindowJourneysTest, AnUpdateAfterATableOfATiledUserWasShownWritesWhatItUses) {
    m_Folder.Write("out", "a file where a folder should be\n");
    const std::string file = m_Folder / "out/numbers.dbf";
    Start("fwTiled.kel", "container fwTiled {\n  unit<UInt32> Rows: nrofrows = 5;\n"
                         "  unit<UInt32> Tiled: Expr = \"TiledUnit(convert(2, Rows))\";\n"
                         "  container Table: StorageName = \"" +
                             file +
                             "\" {\n    attribute<Int32> N (Tiled): Expr = \"Int32(id(Tiled)) * Int32(3)\";\n  }\n"
                             "  attribute<Float64> User (Tiled): Expr = \"Float64(Table/N) + 0.5\";\n}\n");
    KelControl* table = OpenTableOf("User");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* user = ColumnNamed(table, "User");
    ASSERT_TRUE(user);
    EXPECT_EQ(RedRows(table, *user, 5), 0);
    for (int update = 1; update <= 2; ++update) {
        SCOPED_TRACE(update);
        UpdateFromTheEditMenu("User", table);
        if (update == 1) {
            ASSERT_FALSE(m_Errors.isEmpty()) << "a refused write reported as done";
            EXPECT_TRUE(m_Errors[0].contains(QString::fromStdString(file))) << Failures();
        }
        m_Errors.clear();
        EXPECT_EQ(TreeStateOf("Table/N"), ItemState::Failed);
        EXPECT_EQ(TreeStateOf("User"), ItemState::Failed);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(m_Complaints.Take().find(file), std::string::npos);
}

// An attribute whose rule reads a column that its text table refuses to take: updating the attribute from the Edit
// menu, before anything read it, fails it with the column's reason, as the update of the C interface and the command
// line do, and not only the column.
TEST_F(FailuresInTheWindowJourneysTest, AnItemUpdatedFromTheEditMenuFailsWithTheRefusedWriteOfWhatItReads) {
    Write("fwRead/t.xdb", "3 0\nA 8 8\n");
    Write("fwRead/t.txt", "     1.0\r\n     2.0\r\n     3.0\r\n");
    Start("fwRead.kel", "container fwRead {\n"
                        "  unit<UInt32> T: StorageName = \"%configDir%/t.xdb\" {\n"
                        "    attribute<Float64> A: Expr = \"Float64(id(T)) + 10.0\";\n  }\n"
                        "  attribute<Float64> B (T): Expr = \"T/A\";\n}\n");
    m_Errors.clear();
    for (int update = 0; update != 2; ++update) {
        SCOPED_TRACE(update);
        ClickItem("B");
        ChooseMenu({"&Edit", "&Update Treeitem"});
        DrawAll();
        EXPECT_FALSE(m_Errors.filter("XdbWriteColumn").isEmpty()) << Failures();
        m_Errors.clear();
        EXPECT_EQ(TreeStateOf("B"), ItemState::Failed);
        EXPECT_TRUE(QString(KEL_TreeItem_GetFailReason(Item("B"))).contains("XdbWriteColumn"));
        EXPECT_EQ(TreeStateOf("T/A"), ItemState::Failed);
        m_Errors.clear();
    }
    m_Complaints.Take();
}

// A map of a grid whose integrity check fails: the check runs before the grid is drawn, so the layer fails with the
// check's reason, its legend entry shows the failure, and neither its cells nor the value identified on the tool bar
// show the refused values, from the start and after an update. With the rule mended in the desktop the map draws the
// new values, the tool bar tells the new value, and the entry no longer shows a failure.
TEST_F(FailuresInTheWindowJourneysTest, AGridLayerWhoseItemFailsItsCheckShowsTheFailureUntilTheRuleIsMended) {
    Start("fwGrid.kel", CheckedGridModel);
    KelControl* map = OpenDefaultView("H");
    ASSERT_TRUE(map && map->View()) << Failures();
    const LayerControl* entry = EntryOf(map);
    ASSERT_TRUE(entry);
    ClickTool(map, "sbInfo");
    auto showsRefusal = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(entry->GetLayer()->FailReason().contains("fail the test of H")) << Failures();
        EXPECT_TRUE(ShowsFailed(map, *entry));
        for (const QColor& cell : FirstColumn(map))
            EXPECT_EQ(cell, QColor(Qt::white)) << "the refused values are drawn";
        QTest::mouseClick(map, Qt::LeftButton, {}, AtCell(map, 3, 0));
        DrawAll();
        EXPECT_EQ(map->CoordText(), "") << "a refused value identified";
    };
    showsRefusal("opened");
    EXPECT_EQ(PassesUntilIdle(), 0) << "the failed layer is drawn again and again";
    EXPECT_EQ(TreeStateOf("H"), ItemState::Failed);
    BringForward(map);

    UpdateFromTheEditMenu("H", map);
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("IntegrityCheck: 8 element(s) fail the test of H < Float32(2)")) << Failures();
    m_Errors.clear();
    // The update of the item that failed already raises its failure again, which the trace tells.
    EXPECT_NE(m_Complaints.Take().find("fail the test of H < Float32(2)"), std::string::npos);
    EXPECT_EQ(TreeStateOf("H"), ItemState::Failed);
    BringForward(map);
    showsRefusal("updated");

    ApplyRule("H", "Float32(pointrow(id(Land))) * Float32(0.25)");
    BringForward(map);
    EXPECT_TRUE(entry->GetLayer()->FailReason().isEmpty()) << entry->GetLayer()->FailReason().toStdString();
    EXPECT_FALSE(ShowsFailed(map, *entry));
    EXPECT_EQ(map->CoordText(), "Land[12]: 0.75") << "the value of the mended rule where the user clicked";
    const std::vector<QColor> mended = FirstColumn(map);
    EXPECT_NE(mended[0], QColor(Qt::white));
    EXPECT_NE(mended[0], mended[3]) << "the grid draws its new values";
    UpdateFromTheEditMenu("H", map);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_FALSE(ShowsFailed(map, *entry));
}

// A database read through a query that would change it, a table that no item can be named after and a value too
// large for its column's type: the query is refused in the box and the tree without being run, the table that is
// passed over is named in the event log, and the value shows as undefined.
TEST_F(FailuresInTheWindowJourneysTest, ADatabaseThatCannotBeReadAsItIsShowsWhyInTheWindow) {
    const std::string db = m_Folder / "d.db";
    {
        TDatabase database("");
        database.SetDatasourceName(("Driver=SQLite3;Database=" + db).c_str());
        for (const char* sql :
             {"CREATE TABLE T (N INTEGER)", "INSERT INTO T VALUES (1), (2), (3)", "CREATE TABLE \"1st\" (N INTEGER)",
              "CREATE TABLE Big (N INTEGER)", "INSERT INTO Big VALUES (1), (5000000000), (3)"}) {
            TRecordSet statement(&database);
            statement.CreateExecSQL(sql);
            statement.OpenLocked();
        }
    }
    JourneyTestBase::Start(TracedSettings(1));
    m_Window->resize(1400, 900);
    m_Window->SetEventLogVisible(true);
    ASSERT_TRUE(
        Open(Write("fwDb.kel", "container fwDb {\n  container Db: StorageName = \"!Driver=SQLite3;Database=" + db +
                                   "\", StorageType = \"odbc\", SyncMode = \"AllTables\" {\n"
                                   "    unit<UInt32> Wipe: SqlString = \"DELETE FROM T\" { attribute<Int32> N; }\n"
                                   "    unit<UInt32> Big { attribute<Int32> N; }\n  }\n}\n")))
        << Failures();
    ClickItem("Db");
    DrawAll();
    QStringList passedOver;
    for (int i = 0; i != m_Window->EventLog()->count(); ++i)
        if (m_Window->EventLog()->item(i)->text().contains("is not read"))
            passedOver << m_Window->EventLog()->item(i)->text();
    ASSERT_EQ(passedOver.size(), 1) << passedOver.join('\n').toStdString();
    EXPECT_TRUE(passedOver[0].startsWith("/Db: table '1st' is not read: ")) << passedOver[0].toStdString();

    const std::size_t before = Windows().size();
    ClickItem("Db/Wipe/N");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
    DrawAll();
    EXPECT_EQ(Windows().size(), before) << "a table of what the query cannot give";
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("the statement gives no rows, and a database is only read, so it is not run"))
        << Failures();
    m_Errors.clear();
    EXPECT_EQ(TreeStateOf("Db/Wipe/N"), ItemState::Failed);
    EXPECT_EQ(ValuesOf("Db/T/N", 3), QStringList({"1", "2", "3"})) << "the rows that the query would delete";

    KelControl* big = OpenTableOf("Db/Big/N");
    ASSERT_TRUE(big && big->View()) << Failures();
    const DataItemColumn* n = ColumnNamed(big, "N");
    ASSERT_TRUE(n);
    EXPECT_EQ(CellTexts(*n, 3), QStringList({"1", "null", "3"}));
    EXPECT_EQ(RedRows(big, *n, 3), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map of a grid of codes calculated into a bitmap, shown before the update: Update Treeitem refuses to write a
// code that is no palette index, leaves no file, and the layer shows the refusal instead of the codes that the
// file would not hold.
TEST_F(FailuresInTheWindowJourneysTest, AGridLayerWhoseWriteIsRefusedShowsTheRefusal) {
    const std::string file = m_Folder / "out/codes.bmp";
    Start("fwBmp.kel",
          "container fwBmp {\n"
          "  unit<DPoint> World: Expr = \"BaseUnit('m', DPoint)\", Range = \"[{0, 0}, {1000, 1000})\";\n"
          "  unit<SPoint> Land: Range = \"[{0, 0}, {4, 4})\", DialogData = \"World\";\n"
          "  attribute<UInt32> Codes (Land): Expr = \"UInt32(pointrow(id(Land))) * 100\", StorageName = \"" +
              file + "\";\n}\n");
    KelControl* map = OpenDefaultView("Codes");
    ASSERT_TRUE(map && map->View()) << Failures();
    const LayerControl* entry = EntryOf(map);
    ASSERT_TRUE(entry);
    EXPECT_NE(FirstColumn(map)[0], QColor(Qt::white)) << "the grid draws its codes";

    UpdateFromTheEditMenu("Codes", map);
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("300 at row 3, column 0 is no palette index of a bitmap")) << Failures();
    m_Errors.clear();
    EXPECT_EQ(TreeStateOf("Codes"), ItemState::Failed);
    EXPECT_FALSE(std::filesystem::exists(file));
    BringForward(map);
    EXPECT_TRUE(entry->GetLayer()->FailReason().contains("no palette index")) << Failures();
    EXPECT_TRUE(ShowsFailed(map, *entry));
    for (const QColor& cell : FirstColumn(map))
        EXPECT_EQ(cell, QColor(Qt::white)) << "the codes that the file does not hold are drawn";
}

// A histogram of an attribute whose integrity check fails: the check runs before the values are counted, so the
// chart tells the check's reason instead of the counts of the refused values, from the start and after an update,
// and counts the values of the mended rule.
TEST_F(FailuresInTheWindowJourneysTest, AHistogramOfAnItemThatFailsItsCheckShowsTheFailureUntilTheRuleIsMended) {
    Start("fwChecks.kel", ChecksModel);
    ClickItem("Pop");
    const HistogramJourney shown = OpenHistogram();
    ASSERT_TRUE(shown.histogram) << Failures();
    HistogramChart* chart = shown.histogram->Chart();
    EXPECT_TRUE(chart->Bars().empty()) << "the counts of the values that the check refuses";
    EXPECT_TRUE(chart->Failure().contains("IntegrityCheck: 2 element(s) fail the test of Pop < 30.0"))
        << chart->Failure().toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << "the chart tells it: " << Failures();
    const std::string opened = m_Complaints.Take();
    EXPECT_EQ(opened.find("Exception"), std::string::npos) << opened;

    ClickItem("Pop");
    ChooseMenu({"&Edit", "&Update Treeitem"});
    DrawAll();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    m_Errors.clear();
    EXPECT_TRUE(chart->Failure().contains("IntegrityCheck: 2 element(s) fail the test of Pop < 30.0"))
        << chart->Failure().toStdString();
    EXPECT_TRUE(chart->Bars().empty()) << "the counts of the refused values";
    // The update of the failed item tells its failure, in the box and in the log.
    const std::string updated = m_Complaints.Take();
    EXPECT_NE(updated.find("fail the test of Pop < 30.0"), std::string::npos) << updated;

    ApplyRule("Pop", "Float64(id(Region)) * 5.0 + 1.0");
    DrawAll();
    EXPECT_TRUE(chart->Failure().isEmpty()) << chart->Failure().toStdString();
    // Counted in the classes made of the first values, from 5 by steps of 10: 6 and 11 in the first, 16 and 21 in
    // the second.
    std::vector<double> counts;
    for (const HistogramBar& bar : chart->Bars())
        counts.push_back(bar.count);
    EXPECT_EQ(counts, std::vector<double>({2, 2, 0, 0, 0}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table of many columns whose last, out of sight, fails its integrity check: the column takes the failure at once,
// without being drawn, and the program comes to rest.
TEST_F(FailuresInTheWindowJourneysTest, AColumnOutOfSightThatFailsLeavesTheProgramIdle) {
    std::string model = "container fwWide {\n  unit<UInt32> Region: nrofrows = 5;\n  container Wide {\n";
    for (int i = 0; i != 40; ++i)
        model += "    attribute<Float64> A" + std::to_string(i) + " (Region): Expr = \"Float64(id(Region))\";\n";
    model += "    attribute<Float64> Pop (Region): Expr = \"Float64(id(Region)) * 10.0 + 5.0\", IntegrityCheck = "
             "\"Pop < 30.0\";\n  }\n}\n";
    Start("fwWide.kel", model);
    KelControl* table = OpenTableOf("Wide");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* pop = ColumnNamed(table, "Pop");
    ASSERT_TRUE(pop);
    ASSERT_GT(pop->GetAbsDeviceRect().left(), table->width()) << "the column is in sight";
    UpdateFromTheEditMenu("Wide/Pop", table);
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    m_Errors.clear();
    EXPECT_LT(PassesUntilIdle(), 5);
    EXPECT_FALSE(pop->FailReason().isEmpty());
}

// An attribute whose domain or values unit cannot be found, or whose value type has no units, fails whatever is
// asked of it, its view style too, and so does the view style of its container. The tree read their nodes again at
// every idle pass, and every pass raised the same error box, without end. Now the model opens at rest, with one box
// for the container that is current, a click on the attribute tells why and leaves it red in the tree, as its page
// does, and its container and its neighbour stay as they are.
TEST_F(FailuresInTheWindowJourneysTest, AnAttributeWhoseUnitCannotBeFoundLeavesTheProgramIdleAndShowsWhyItFails) {
    struct Case {
        const char* declaration;
        const char* reason;
    };
    const Case cases[] = {
        {"attribute<Float64> A (NoDomain);", "Cannot find Domain unit NoDomain"},
        {"attribute<Metre> A (D);", "Cannot find Values unit Metre"},
        {"attribute<DPolygon> A (D);", "Cannot find related UnitClass"},
    };
    Start("fwUnits.kel", "container fwUnits { parameter<Float64> B: Expr = \"1.0\"; }\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        ASSERT_TRUE(m_Window->CloseConfiguration());
        m_Errors.clear();
        ASSERT_TRUE(Open(Write("fwUnits.kel", std::string("container fwUnits {\n  unit<UInt32> D: nrofrows = 2;\n  ") +
                                                  c.declaration + "\n  parameter<Float64> B: Expr = \"1.0\";\n}\n")))
            << Failures();
        EXPECT_LT(PassesUntilIdle(), 5);
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_TRUE(m_Errors.front().contains(c.reason)) << Failures();
        m_Errors.clear();
        EXPECT_LT(PassesUntilIdle(), 5);
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
        EXPECT_EQ(TreeStateOf("A"), ItemState::Failed);
        ASSERT_FALSE(m_Errors.isEmpty());
        EXPECT_TRUE(m_Errors.front().contains(c.reason)) << Failures();
        EXPECT_TRUE(m_Errors.front().contains("/A")) << Failures();
        m_Errors.clear();
        ClickDetailTab(PageKind::General);
        DrawAll();
        EXPECT_TRUE(m_Window->Details()->Browser()->toPlainText().contains(c.reason));
        EXPECT_NE(TreeStateOf("B"), ItemState::Failed);
        EXPECT_NE(m_Window->TreeModel()->NodeState(m_Window->TreeModel()->index(0, 0)), ItemState::Failed);
        // Back on the container, its menu tells its failure again, and its commands are its own, not those of
        // the parameter clicked before.
        ClickItem("");
        DrawAll();
        ASSERT_FALSE(m_Errors.isEmpty());
        EXPECT_TRUE(m_Errors.filter(c.reason).size() == m_Errors.size()) << Failures();
        m_Errors.clear();
        EXPECT_TRUE(m_Window->Commands().IsEnabled(Command::SchemeSubItems));
        EXPECT_FALSE(m_Window->Commands().IsEnabled(Command::Delete));
        EXPECT_LT(PassesUntilIdle(), 5);
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
        // The libraries log each failed question about the attribute.
        EXPECT_NE(m_Complaints.Take().find(c.reason), std::string::npos);
    }
}

// An attribute whose storage type cannot be told from its storage name fails as soon as it is current. Each action
// of the user on it tells why in one error box: the commands' states, computed again whenever a menu opens or a
// command runs, asked for its storage once more each time and showed every failure again, so that one Update
// Treeitem raised two boxes and never ran. The page and the tree keep telling the reason; with the storage name
// mended and the configuration reopened the item gives its values and updates without a box.
TEST_F(FailuresInTheWindowJourneysTest, AnItemWhoseStorageTypeCannotBeToldShowsOneBoxPerAction) {
    const std::string file = m_Folder / "out/noext";
    auto model = [](const std::string& storage) {
        return "container fwType {\n  unit<UInt32> Rows: nrofrows = 3;\n  attribute<Float64> A (Rows): Expr = "
               "\"Float64(id(Rows)) * 2.0\"" +
               storage + ";\n}\n";
    };
    Start("fwType.kel", model(", StorageName = \"" + file + "\""));
    const QString reason = "Cannnot derive storage type for storage '" + QString::fromStdString(file) + "'";
    ClickItem("A");
    DrawAll();
    ASSERT_FALSE(m_Errors.isEmpty()) << "a click on the failing item tells nothing";
    EXPECT_EQ(m_Errors.filter(reason).size(), m_Errors.size()) << Failures();
    m_Errors.clear();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ChooseMenu({"&Edit", "&Update Treeitem"});
        DrawAll();
        ASSERT_EQ(m_Errors.size(), 1) << Failures();
        EXPECT_TRUE(m_Errors[0].contains(reason)) << Failures();
        EXPECT_TRUE(m_Errors[0].contains("Failed because")) << "the update did not run: " << Failures();
        m_Errors.clear();
    }
    EXPECT_EQ(TreeStateOf("A"), ItemState::Failed);
    m_Errors.clear();
    ClickDetailTab(PageKind::General);
    EXPECT_TRUE(m_Window->Details()->Browser()->toPlainText().contains(reason));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_NE(m_Complaints.Take().find("Cannnot derive storage type"), std::string::npos);

    Write("fwType.kel", model(""));
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    m_Errors.clear();
    EXPECT_EQ(ValuesOf("A", 3), QStringList({"0", "2", "4"}));
    ClickItem("A");
    ChooseMenu({"&Edit", "&Update Treeitem"});
    DrawAll();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_NE(TreeStateOf("A"), ItemState::Failed);
}

// A map whose layer takes its classes from a class unit, while a rule of that unit that the layer reads besides the
// values fails: the class breaks, the fill colours, the labels of the legend, the symbol sizes or the pen widths.
// The layer fails with the rule's reason and draws nothing, its legend entry shows the failure, and the program
// goes idle; it never goes on drawing the classes of before as if they were current. With the rule set right the
// map draws what the rule gives now and the entry no longer shows a failure.
TEST_F(FailuresInTheWindowJourneysTest, AMapLayerWhoseClassesFailShowsTheFailureUntilTheRuleIsSetRight) {
    struct Case {
        const char* map;
        DPoint at;        ///< a place where the layer draws something of its classes
        const char* item; ///< the item of the class unit whose rule fails: read by the layer, or by what it reads
        const char* mended;
        const char* legendShows; ///< what the legend shows of the mended rule; none where the map shows it at `at`
    };
    const Case cases[] = {
        {"Plots/Height", {20, 20}, "Kind/Fill", "UInt32(id(Kind)) * 250 + rgb(0, 250, 0)", nullptr},
        {"Plots/Height", {75, 75}, "Kind/Bounds", "Float64(id(Kind)) * 20.0", nullptr},
        {"Plots/Height", {20, 20}, "Kind/Label", "'L' + String(id(Kind))", "L1"},
        {"Posts/Height", {20, 20}, "Kind/SymbolSize", "Float32(id(Kind)) * Float32(4) + Float32(30)", nullptr},
        {"Roads/Height", {20, 10}, "Kind/PenWidth", "Float32(id(Kind)) * Float32(2) + Float32(12)", nullptr},
    };
    // What the map shows around a place.
    auto around = [](KelControl* map, DPoint world) {
        return static_cast<DataView*>(map->View())
            ->GetImage()
            .copy(QRect(At(map, world) - QPoint(30, 30), QSize(61, 61)));
    };
    auto legendTexts = [](const LayerControl& entry) {
        QStringList texts;
        if (const PaletteControl* palette = entry.GetPalette())
            for (SizeT j = 0; j != palette->NrEntries(); ++j)
                for (UInt32 r = 0; r != palette->NrRows(); ++r)
                    try {
                        texts << QString::fromUtf8(palette->GetColumn(j)->GetCellText(r).c_str());
                    } catch (const KelException&) {
                        // the colour column draws boxes of its values, which it keeps in no array of texts
                    }
        return texts;
    };
    Start("fwClasses.kel", ClassesModel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        KelControl* map = OpenMap(c.map);
        ASSERT_TRUE(map && map->View()) << Failures();
        const LayerControl* entry = EntryOf(map);
        ASSERT_TRUE(entry);
        const QImage before = around(map, c.at);
        ASSERT_NE(Pixel(map, At(map, c.at)), QColor(Qt::white)) << "the layer draws its classes";
        ASSERT_FALSE(ShowsFailed(map, *entry));

        ApplyRule(c.item, "nosuch(1)");
        m_Errors.clear();
        BringForward(map);
        EXPECT_TRUE(entry->GetLayer()->FailReason().contains("nosuch"))
            << entry->GetLayer()->FailReason().toStdString();
        EXPECT_TRUE(ShowsFailed(map, *entry)) << "the legend does not show the failure";
        EXPECT_FALSE(MenuEntriesAt(map, entry->CaptionRect().center()).filter("Unknown identifier 'nosuch'").isEmpty())
            << "the legend's menu does not tell why";
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
        EXPECT_EQ(Pixel(map, At(map, c.at)), QColor(Qt::white)) << "the classes of before are drawn as current";
        EXPECT_EQ(PassesUntilIdle(), 0) << "the failed layer is tried again and again";
        SavePicture(map, (std::string("failed-") + c.item).replace(11, 1, "-").c_str());

        ApplyRule(c.item, c.mended);
        BringForward(map);
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
        EXPECT_TRUE(entry->GetLayer()->FailReason().isEmpty()) << entry->GetLayer()->FailReason().toStdString();
        EXPECT_FALSE(ShowsFailed(map, *entry));
        EXPECT_NE(Pixel(map, At(map, c.at)), QColor(Qt::white)) << "the layer draws again";
        if (c.legendShows)
            EXPECT_TRUE(legendTexts(*entry).contains(c.legendShows)) << legendTexts(*entry).join('|').toStdString();
        else
            EXPECT_NE(around(map, c.at), before) << "the map draws what the rule gave before";
    }
}

// A histogram in the classes of a class unit whose labels are changed, made to fail and set right again in the rule
// editor: its bars carry the labels that the rule gives now, never those of before, and tell the failure while it
// lasts.
TEST_F(FailuresInTheWindowJourneysTest, AHistogramFollowsTheLabelsOfItsClassesAndTheirFailure) {
    Start("fwClasses.kel", ClassesModel);
    ClickItem("Posts/Height");
    HistogramControl* histogram = OpenHistogram("/Kind/Breaks").histogram;
    ASSERT_TRUE(histogram) << Failures();
    auto labels = [&] {
        DrawAll();
        QStringList shown;
        for (const HistogramBar& bar : histogram->Chart()->Bars())
            shown << QString::fromStdString(bar.label);
        return shown;
    };
    EXPECT_EQ(labels(), QStringList({"K0", "K1"}));

    ApplyRule("Kind/Label", "'L' + String(id(Kind))");
    EXPECT_EQ(labels(), QStringList({"L0", "L1"})) << "the labels of before";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();

    ApplyRule("Kind/Label", "nosuch(1)");
    EXPECT_EQ(labels(), QStringList()) << "the labels of before";
    EXPECT_TRUE(histogram->Chart()->Failure().contains("Unknown identifier 'nosuch'"))
        << histogram->Chart()->Failure().toStdString();
    m_Errors.clear();
    // The chart that could not be filled logs why, once.
    const std::string failed = m_Complaints.Take();
    EXPECT_NE(failed.find("Unknown identifier 'nosuch'"), std::string::npos) << failed;

    ApplyRule("Kind/Label", "'M' + String(id(Kind))");
    EXPECT_EQ(labels(), QStringList({"M0", "M1"}));
    EXPECT_TRUE(histogram->Chart()->Failure().isEmpty()) << histogram->Chart()->Failure().toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_EQ(PassesUntilIdle(), 0);
}
// Failures of many kinds, each in a table as the user opens it: a rule that names an item without values, a storage
// kind that only writes, a shape that its file cannot hold, a note of the facts file that would write lines of its
// own, a value type that a text table does not take, a statistic of values in several tiles and a table file cut
// short. The tree shows the item failed, its column is red and its menu tells the reason; where the item has a rule,
// Update Treeitem tells the reason and leaves it so, also when it is chosen a second time. An attribute of a table
// whose file cannot be read has no column to show: the table does not open, and the box tells why.
TEST_F(FailuresInTheWindowJourneysTest, EachKindOfFailureShowsRedWithItsReasonInTheMenu) {
    struct Case {
        const char* body;
        const char* path;
        const char* column;
        const char* reason;
        std::vector<std::pair<const char*, const char*>> files; ///< written beside the model first
        bool opens = true;
    };
    const Case cases[] = {
        {"unit<UInt32> U: nrofrows = 3;\n attribute<Float64> A (U);\n attribute<Float64> B (U): Expr = \"A * 2.0\";",
         "B",
         "B",
         "No calculation rule or storage manager was specified",
         {}},
        {"unit<UInt32> U: nrofrows = 3;\n attribute<UInt32> R (U): StorageName = \"%configDir%/w.tif\", "
         "StorageType = \"tifdir\";",
         "R",
         "R",
         "Failure during Reading from storage",
         {{"fwSweep/w.tif", "no image"}}},
        {"unit<DPoint> World: Range = \"[{0, 0}, {100, 100})\";\n unit<UInt32> L: nrofrows = 2;\n"
         " attribute<World> Given (L, arc): [{2: {0, 0} {1, 2}}, {1: {3, 3}}];\n"
         " attribute<World> Lines (L, arc): Expr = \"Given\", StorageName = \"%configDir%/lines.shp\";",
         "Lines",
         "Lines",
         "element 1 is an arc of one point",
         {}},
        {"container ExportSettings { container MetaInfo {\n"
         "  parameter<String> FileName: Expr = \"'%configDir%/meta.ini'\";\n"
         "  container Contents { container General { parameter<String> Note: Expr = \"'one\\ntwo'\"; } } } }\n"
         " unit<UInt32> U: nrofrows = 3;\n"
         " attribute<Float64> A (U): Expr = \"Float64(id(U))\", StorageName = \"%configDir%/a.dbf\";",
         "A",
         "A",
         "holds a line end",
         {}},
        {"unit<UInt32> U: nrofrows = 2;\n container T: StorageName = \"%configDir%/t.xdb\" {\n"
         "  attribute<String> S (U): Expr = \"String(id(U))\"; }",
         "T/S",
         "S",
         "xdb: unsupported value-type String",
         {{"fwSweep/t.xdb", "2 0\nA 5 1\n"}, {"fwSweep/t.txt", "    1\r\n    3\r\n"}}},
        {"unit<UInt32> D: nrofrows = 10;\n unit<UInt32> T: Expr = \"TiledUnit(convert(4, D))\";\n"
         " unit<UInt8> R: nrofrows = 3;\n attribute<Float64> V (T): Expr = \"Float64(id(T))\";\n"
         " attribute<R> P (T): Expr = \"value(UInt8(id(T) % 3), R)\";\n"
         " attribute<Float64> C (R): Expr = \"cov(V, V, P)\";",
         "C",
         "C",
         "Operation does not support tiled data",
         {}},
        {"unit<UInt32> U: StorageName = \"%configDir%/short.dbf\" { attribute<Int32> A; }",
         "U/A",
         "A",
         "the file is too short for a dBase header",
         {{"fwSweep/short.dbf", "\x03\x7b\x01"}},
         false},
    };
    Start("fwSweep.kel", "container fwSweep { parameter<Float64> B: Expr = \"1.0\"; }\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_TRUE(m_Window->CloseConfiguration());
        m_Errors.clear();
        for (const auto& [file, content] : c.files)
            Write(file, content);
        ASSERT_TRUE(Open(Write("fwSweep.kel", std::string("container fwSweep {\n ") + c.body + "\n}\n"))) << Failures();
        m_Errors.clear();
        if (!c.opens) {
            ClickItem(c.path);
            QTest::keyClick(m_Window.get(), Qt::Key_D, Qt::ControlModifier);
            DrawAll();
            EXPECT_FALSE(m_Errors.filter(c.reason).isEmpty()) << Failures();
            m_Errors.clear();
            EXPECT_TRUE(Windows().empty());
            EXPECT_EQ(TreeStateOf(c.path), ItemState::Failed);
            m_Errors.clear();
            m_Complaints.Take();
            continue;
        }
        KelControl* table = OpenTableOf(c.path);
        ASSERT_TRUE(table && table->View()) << Failures();
        DataItemColumn* column = ColumnNamed(table, c.column);
        ASSERT_TRUE(column) << Failures();
        m_Errors.clear();
        ClickItem(c.path);
        const bool calculated = m_Window->Commands().IsEnabled(Command::UpdateTreeItem);
        for (int update = 0; update != 2; ++update) {
            SCOPED_TRACE(update);
            if (calculated) {
                UpdateFromTheEditMenu(c.path, table);
                EXPECT_FALSE(m_Errors.filter(c.reason).isEmpty()) << Failures();
            }
            m_Errors.clear();
            EXPECT_EQ(TreeStateOf(c.path), ItemState::Failed);
            m_Errors.clear();
            BringForward(table);
            EXPECT_GT(RedRows(table, *column, 1), 0) << "the failed column shows as good data";
            const QStringList menu = MenuEntriesAt(table, column->CellRect(0).center());
            EXPECT_FALSE(menu.filter(c.reason).isEmpty()) << menu.join('|').toStdString();
            m_Errors.clear();
        }
        m_Complaints.Take();
    }
}

// A map of entities drawn on the features of another domain, while the key or the reference that relates them
// fails: the layer fails with the rule's reason and draws nothing, and once the rule is set right it draws the
// entities on their features again.
TEST_F(FailuresInTheWindowJourneysTest, AMapOfRelatedEntitiesShowsTheFailureOfTheirRelationUntilItIsSetRight) {
    struct Case {
        const char* map;
        const char* item; ///< the key or reference whose rule fails
        const char* mended;
    };
    const Case cases[] = {
        {"Owners/Worth", "Lots/Code", "value(Int32(id(Lots)) * Int32(10) + Int32(10), LotCode)"},
        {"Owners/Worth", "Owners/Code", "value(Int32(id(Owners)) * Int32(10) + Int32(10), LotCode)"},
        {"Tenants/Worth", "Tenants/Lot", "value(id(Tenants) - 1, Lots)"},
        {"Heirs/Worth", "Lots/Heir", "value(id(Lots) + 1, Heirs)"},
    };
    const DPoint inside{20, 20};
    Start("fwRelated.kel", RelatedModel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        KelControl* map = OpenMap(c.map);
        ASSERT_TRUE(map && map->View()) << Failures();
        const LayerControl* entry = EntryOf(map);
        ASSERT_TRUE(entry);
        const QColor drawn = Pixel(map, At(map, inside));
        ASSERT_NE(drawn, QColor(Qt::white)) << "the layer draws the entity on its lot";
        ASSERT_FALSE(ShowsFailed(map, *entry));

        ApplyRule(c.item, "nosuch(1)");
        m_Errors.clear();
        BringForward(map);
        EXPECT_TRUE(entry->GetLayer()->FailReason().contains("nosuch"))
            << entry->GetLayer()->FailReason().toStdString();
        EXPECT_TRUE(ShowsFailed(map, *entry)) << "the legend does not show the failure";
        EXPECT_EQ(Pixel(map, At(map, inside)), QColor(Qt::white)) << "the entities of before are drawn as current";
        EXPECT_EQ(PassesUntilIdle(), 0) << "the failed layer is tried again and again";
        SavePicture(map, ("related-failed-" + std::to_string(&c - cases)).c_str());

        ApplyRule(c.item, c.mended);
        BringForward(map);
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
        EXPECT_TRUE(entry->GetLayer()->FailReason().isEmpty()) << entry->GetLayer()->FailReason().toStdString();
        EXPECT_FALSE(ShowsFailed(map, *entry));
        EXPECT_EQ(Pixel(map, At(map, inside)), drawn) << "the layer draws again";
        m_Complaints.Take();
        ChooseMenu({"&Window", "Close"});
        DrawAll();
    }
}

// Columns that fail on calculation, on reading a damaged table and on a refused write, each in a table of its own:
// the column shows red with the reason in its menu, the tree shows the item failed, and Update Treeitem tells the
// reason again and leaves it failed.
TEST_F(FailuresInTheWindowJourneysTest, ColumnsThatFailToReadToCalculateOrToBeWrittenShowWhyInTheWindow) {
    {
        // A dBase header that claims more bytes than the file has.
        std::string header(32, '\0');
        header[0] = 3;
        header[4] = 1;
        header[8] = char(193);
        header[10] = 10;
        std::ofstream(m_Folder / "short.dbf", std::ios::binary) << header << std::string(68, '\0');
    }
    const std::string model = std::string(R"kel(container fwKinds {
  unit<DPoint> World: Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Farm: nrofrows = 3;
  parameter<String> Text: Expr = "'12'";
  parameter<UInt32> Start: Expr = "3";
  attribute<UInt32> Read (Farm): Expr = "ReadArray(Text, Farm, UInt32, Start)";
  attribute<String> Texts (Farm): ['1 2', '4', ''];
  attribute<UInt32> Starts (Farm): [0, 5, 0];
  attribute<Float64> Elems (Farm): Expr = "ReadElems(Texts, Float64, Starts)";
  unit<UInt32> Short: StorageName = ")kel") +
                              (m_Folder / "short.dbf") + R"kel(" { attribute<Float64> V; }
  container Out: StorageName = ")kel" +
                              (m_Folder / "out.dbf") + R"kel(" {
    attribute<World> At (Farm): Expr = "point(Float64(id(Farm)), 1.0, World)";
  }
}
)kel";
    Start("fwKinds.kel", model);
    const struct {
        const char* path;
        const char* column;
        const char* says;
    } cases[] = {
        {"Read", "Read", "readPos 3 is larger than dataArraySize 2"},
        {"Elems", "Elems", "Elem 1: readPos 5 is larger than dataArraySize 1"},
        {"Short/V", "V", "short.dbf: the header size does not fit the file"},
        {"Out/At", "At", "WriteDataItem not implemented for dbf data with ValuesUnitType: DPoint"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        m_Errors.clear();
        const std::size_t before = Windows().size();
        ClickItem(c.path);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
        DrawAll();
        if (Windows().size() == before) {
            // A column over a domain that cannot be read has no rows to show: the table is refused with the reason.
            EXPECT_EQ(c.path, std::string("Short/V")) << Failures();
            EXPECT_TRUE(m_Errors.join('\n').contains(c.says)) << Failures();
            m_Errors.clear();
            EXPECT_EQ(TreeStateOf(c.path), ItemState::Failed);
            m_Errors.clear();
            continue;
        }
        KelControl* table = FrameOf(Windows().back());
        ASSERT_TRUE(table && table->View()) << Failures();
        m_Errors.clear();
        UpdateFromTheEditMenu(c.path, table);
        ASSERT_FALSE(m_Errors.isEmpty()) << "the update tells why";
        EXPECT_TRUE(m_Errors.join('\n').contains(c.says)) << Failures();
        m_Errors.clear();
        EXPECT_EQ(TreeStateOf(c.path), ItemState::Failed);
        m_Errors.clear();
        BringForward(table);
        const DataItemColumn* column = ColumnNamed(table, c.column);
        ASSERT_TRUE(column);
        EXPECT_EQ(RedRows(table, *column, 3), 3);
        const QStringList menu = MenuEntriesAt(table, column->CellRect(1).center());
        EXPECT_FALSE(menu.filter(c.says).isEmpty()) << menu.join('|').toStdString();
        m_Errors.clear();
    }
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "out.dbf")) << "no table of the refused column";
    m_Complaints.Take();
}

} // namespace
} // namespace kel::test
