// Grids and queries that the library refuses as they stand, as the window shows them: the tree, the detail pages, a
// table and a map tell the reason, none of them shows values as if they had been read, and once the model is mended
// and reopened they show its values and no failure.
#include "MapJourneySupport.h"

#include <QListWidget>
#include <QTextBrowser>

#include <fstream>
#include <string>

namespace kel::test {
namespace {

/// A gridset over a base of the given range, an attribute over it and a grid cut from its corner.
std::string GridsetModel(const char* range) {
    return std::string("container rsGrid {\n"
                       "  unit<DPoint> World: Range = \"") +
           range +
           "\";\n"
           "  unit<SPoint> G: Expr = \"gridset(World, point(2.0, 2.0, World), point(0.0, 0.0, World), SPoint)\";\n"
           "  attribute<UInt8> Ones (G): Expr = \"const(UInt8(1), G)\";\n"
           "  unit<SPoint> H: Expr = \"range(G, point(Int16(0), Int16(0)), point(Int16(4), Int16(4)))\";\n"
           "  attribute<Float32> Row (H): Expr = \"Float32(pointrow(id(H)))\";\n}\n";
}

class RefusedSourcesInTheWindowJourneysTest : public MapJourneyTest {
protected:
    RefusedSourcesInTheWindowJourneysTest() : MapJourneyTest(c_WordsOnly) {}
    void Start(const std::string& file, const std::string& model) {
        JourneyTestBase::Start(TracedSettings(1));
        m_Window->resize(1400, 900);
        ASSERT_TRUE(Open(Write(file, model))) << Failures();
    }
    /// The model file rewritten, as the user does in an editor, and the configuration reopened from the File menu.
    void MendAndReopen(const std::string& file, const std::string& model) {
        Write(file, model);
        ChooseMenu({"&File", "&Reopen current configuration"});
        DrawAll();
    }
    ItemState TreeStateOf(const char* path) {
        ClickItem(path);
        DrawAll();
        return m_Window->TreeModel()->NodeState(m_Window->TreeView()->currentIndex());
    }
    /// The text of the item's detail page.
    QString PageOf(const char* path, PageKind page) {
        ClickItem(path);
        ClickDetailTab(page);
        return m_Window->Details()->Browser()->toPlainText();
    }
    static bool ShowsFailed(KelControl* map, const LayerControl& entry) {
        const QRect caption = entry.CaptionRect();
        return Pixel(map, QPoint(caption.left() + 2, caption.center().y())) ==
               QColor::fromRgb(ToArgb(LayerControl::c_FailedColor));
    }
    /// The map's layer fails with the words, its legend entry shows it, and the tree marks the item failed.
    void ExpectFailedLayer(KelControl* map, const char* path, const QString& words) {
        ASSERT_TRUE(map && map->View()) << Failures();
        const LayerControl* entry = EntryOf(map);
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->GetLayer()->FailReason().contains(words)) << entry->GetLayer()->FailReason().toStdString();
        EXPECT_TRUE(ShowsFailed(map, *entry));
        EXPECT_EQ(TreeStateOf(path), ItemState::Failed);
    }
    /// A table asked for the item opens no window, and the error box tells why.
    void ExpectNoTable(const char* path, const QString& words) {
        const std::size_t before = Windows().size();
        ClickItem(path);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
        DrawAll();
        EXPECT_EQ(Windows().size(), before) << "an empty table is left open";
        ASSERT_FALSE(m_Errors.isEmpty());
        EXPECT_TRUE(m_Errors.join('\n').contains(words)) << Failures();
        m_Errors.clear();
    }
};

// An SPoint gridset over a base of 50000 cells a side: its attribute fails in the map, the tree, the pages and the
// error box that a table asked for it brings, with no empty table left, while a grid cut from its corner draws its
// cells. With the base mended the attribute's table shows its values.
TEST_F(RefusedSourcesInTheWindowJourneysTest, AGridsetItsCoordinatesCannotHoldFailsItsDataButNotAGridCutFromIt) {
    Start("rsGrid.kel", GridsetModel("[{0, 0}, {100000, 100000})"));
    KelControl* map = OpenMap("Ones");
    ExpectFailedLayer(map, "Ones", "Cannot derive cardinality for domain");
    EXPECT_TRUE(PageOf("Ones", PageKind::General).contains("Cannot derive cardinality for domain"));
    const QString stats = PageOf("Ones", PageKind::ValueInfo);
    EXPECT_TRUE(stats.contains("Processing statistics failed")) << stats.toStdString();
    m_Errors.clear();
    ExpectNoTable("Ones", "Cannot derive cardinality for domain");

    KelControl* cut = OpenMap("Row");
    ASSERT_TRUE(cut && cut->View()) << Failures();
    EXPECT_NE(TreeStateOf("Row"), ItemState::Failed);
    BringForward(cut);
    const QColor top = CellColour(cut, 0, 0), bottom = CellColour(cut, 3, 0);
    EXPECT_NE(top, QColor(Qt::white));
    EXPECT_NE(top, bottom) << "the cut grid draws one colour for rows of other values";
    EXPECT_LT(PassesUntilIdle(), 5);
    EXPECT_NE(m_Complaints.Take().find("Cannot derive cardinality for domain"), std::string::npos);

    m_Errors.clear();
    MendAndReopen("rsGrid.kel", GridsetModel("[{0, 0}, {1000, 1000})"));
    EXPECT_NE(TreeStateOf("Ones"), ItemState::Failed);
    KelControl* table = OpenTableOf("Ones");
    ASSERT_TRUE(table && table->View()) << Failures();
    const DataItemColumn* ones = ColumnNamed(table, "Ones");
    ASSERT_TRUE(ones);
    EXPECT_EQ(CellTexts(*ones, 3), QStringList({"1", "1", "1"}));
    EXPECT_EQ(RedRows(table, *ones, 3), 0);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// An ASCII grid of 2 by 40000 cells read into an SPoint domain: the domain and its data fail with the file's range
// in the map, the tree and the error box of a table; read into an IPoint domain, once the model is mended and
// reopened, the map draws it.
TEST_F(RefusedSourcesInTheWindowJourneysTest, AGridFileWiderThanItsSPointDomainFailsInTheWindow) {
    std::string row;
    for (int c = 0; c != 40000; ++c)
        row += c == 0 ? "1" : " 1";
    std::ofstream(m_Folder / "wide.asc") << "ncols 40000\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                            "NODATA_value -9999\n"
                                         << row << "\n"
                                         << row << "\n";
    auto model = [&](const char* type) {
        return "container rsWide {\n  container Wide: StorageName = \"" + std::string(m_Folder / "wide.asc") +
               "\" {\n    unit<" + type + "> GridDomain;\n    attribute<UInt8> GridData (GridDomain);\n  }\n}\n";
    };
    Start("rsWide.kel", model("SPoint"));
    const QString words = "Range [{0, 0}, {2, 40000}) lies outside the values of SPoint";
    ExpectFailedLayer(OpenMap("Wide/GridData"), "Wide/GridData", words);
    EXPECT_EQ(TreeStateOf("Wide/GridDomain"), ItemState::Failed);
    EXPECT_TRUE(PageOf("Wide/GridData", PageKind::General).contains(words));
    m_Errors.clear();
    ExpectNoTable("Wide/GridData", words);
    EXPECT_NE(m_Complaints.Take().find(words.toStdString()), std::string::npos);

    MendAndReopen("rsWide.kel", model("IPoint"));
    KelControl* map = OpenMap("Wide/GridData");
    ASSERT_TRUE(map && map->View()) << Failures();
    const LayerControl* entry = EntryOf(map);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->GetLayer()->FailReason().isEmpty()) << entry->GetLayer()->FailReason().toStdString();
    EXPECT_FALSE(ShowsFailed(map, *entry));
    EXPECT_NE(TreeStateOf("Wide/GridData"), ItemState::Failed);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// An attribute over a unit whose rule names nothing: its value page says why it fails, as the tree and the general
// page do, where the statistics on it said only that the unit's count is undefined.
TEST_F(RefusedSourcesInTheWindowJourneysTest, AnAttributeOverAUnitWhoseRuleFailsShowsThatReasonOnItsValuePage) {
    Start("rsUnit.kel", "container rsUnit {\n"
                        "  unit<UInt32> Plots: Expr = \"Nowhere\";\n"
                        "  attribute<Float64> Yield (Plots): Expr = \"Float64(id(Plots))\";\n}\n");
    const QString words = "Unknown identifier 'Nowhere'";
    const QString values = PageOf("Yield", PageKind::ValueInfo);
    EXPECT_TRUE(values.contains("Processing statistics failed")) << values.toStdString();
    EXPECT_TRUE(values.contains(words)) << values.toStdString();
    EXPECT_FALSE(values.contains("Cardinality is undefined")) << values.toStdString();
    EXPECT_EQ(TreeStateOf("Yield"), ItemState::Failed);
    EXPECT_TRUE(PageOf("Yield", PageKind::General).contains(words));
    m_Errors.clear();
    m_Complaints.Take();
}

// An attribute whose values are calculated but whose file cannot be written, a file standing where its folder
// should be: its value page says that it failed and why, as the tree does, and shows no numbers as if it had been
// written.
TEST_F(RefusedSourcesInTheWindowJourneysTest, AnAttributeWhoseWriteIsRefusedShowsThatOnItsValuePage) {
    std::ofstream(m_Folder / "blocker") << "a file where a folder should be\n";
    Start("rsWrite.kel", "container rsWrite {\n"
                         "  unit<UInt32> Plots: nrofrows = 3;\n"
                         "  attribute<Float64> Yield (Plots): Expr = \"Float64(id(Plots)) + 1.0\", StorageName = \"" +
                             std::string(m_Folder / "blocker/yield.dbf") + "\";\n}\n");
    ClickItem("Yield");
    ChooseMenu({"&Edit", "&Update Treeitem"});
    DrawAll();
    EXPECT_EQ(TreeStateOf("Yield"), ItemState::Failed);
    const QString values = PageOf("Yield", PageKind::ValueInfo);
    EXPECT_TRUE(values.contains("Processing statistics failed")) << values.toStdString();
    EXPECT_TRUE(values.contains("blocker")) << values.toStdString();
    EXPECT_FALSE(values.contains("Sum")) << values.toStdString();
    m_Errors.clear();
    m_Complaints.Take();
}

// A query that gives two columns one name, in a table of its unit: the column of that name shows red with the
// reason in its menu, next to the column read; renamed apart and reopened, both columns show the file's values.
TEST_F(RefusedSourcesInTheWindowJourneysTest, AQueryColumnOfANameGivenTwiceFailsInATableNextToGoodOnes) {
    std::ofstream(m_Folder / "pts.csv") << "n,r,s\n3,1.5,a\n-4,2.25,b\n";
    std::ofstream(m_Folder / "pts.csvt") << "Integer,Real,String\n";
    auto model = [&](const char* query) {
        return "container rsQuery {\n  container Src: StorageName = \"" + std::string(m_Folder / "pts.csv") +
               "\", StorageType = \"gdal.vect\" {\n    unit<UInt32> Q: SqlString = \"" + query +
               "\" {\n      attribute<Float64> n;\n      attribute<String> s;\n    }\n  }\n}\n";
    };
    Start("rsQuery.kel", model("SELECT r AS n, n, s FROM pts"));
    KelControl* table = OpenTableOf("Src/Q");
    ASSERT_TRUE(table && table->View()) << Failures();
    DataItemColumn* n = ColumnNamed(table, "n");
    const DataItemColumn* s = ColumnNamed(table, "s");
    ASSERT_TRUE(n && s);
    EXPECT_EQ(RedRows(table, *n, 2), 2) << "the values of one column read as the type of the other";
    const QStringList menu = MenuEntriesAt(table, n->CellRect(0).center());
    EXPECT_FALSE(menu.filter("more than one column named n").isEmpty()) << menu.join('|').toStdString();
    EXPECT_EQ(CellTexts(*s, 2), QStringList({"a", "b"}));
    EXPECT_EQ(RedRows(table, *s, 2), 0);
    EXPECT_EQ(TreeStateOf("Src/Q/n"), ItemState::Failed);
    EXPECT_NE(TreeStateOf("Src/Q/s"), ItemState::Failed);
    EXPECT_TRUE(PageOf("Src/Q/n", PageKind::General).contains("more than one column named n"));
    EXPECT_LT(PassesUntilIdle(), 5);
    m_Errors.clear();

    MendAndReopen("rsQuery.kel", model("SELECT r AS n, n AS m, s FROM pts"));
    table = OpenTableOf("Src/Q");
    ASSERT_TRUE(table && table->View()) << Failures();
    n = ColumnNamed(table, "n");
    ASSERT_TRUE(n);
    EXPECT_EQ(RedRows(table, *n, 2), 0);
    EXPECT_EQ(CellTexts(*n, 2), QStringList({"1.5", "2.25"}));
    EXPECT_NE(TreeStateOf("Src/Q/n"), ItemState::Failed);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
