// The selected rows of a table: what leaves a table that shows only them is exactly the rows shown, and a selection
// holds only for the elements that it was made for.
#include "MapJourneySupport.h"

#include "viewer/themes/Selection.h"

#include <QClipboard>

namespace kel::test {
namespace {

// clang-format off
const char* const WellsModel = R"kel(container srModel {
  unit<UInt32> Wells: nrofrows = 6;
  unit<UInt32> TiledWells: Expr = "TiledUnit(convert(2, Wells))" {
    attribute<Float64> Depth: [1, 7, 3, 12, 0, 9];
  }
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Towns: nrofrows = 6 {
    attribute<Float64> Pop: [10, 70, 30, 120, 5, 90];
    attribute<World> At: [{500, 100}, {500, 250}, {500, 400}, {500, 550}, {500, 700}, {500, 850}];
  }
  unit<UInt32> Big: Expr = "subset(Towns/Pop > 20.0)", DialogType = "map", DialogData = "At" {
    attribute<Float64> Pop: Expr = "Towns/Pop[nr_OrgEntity]";
    attribute<World> At: Expr = "Towns/At[nr_OrgEntity]";
  }
  unit<UInt32> Springs: nrofrows = 6 {
    attribute<Float64> Depth: [1, 7, 3, 12, 0, 9];
  }
}
)kel";
// clang-format on

class SelectedRowsJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("srModel.kel", WellsModel))) << Failures();
    }
    /// The rows of the table from `first` to `last` marked with the mouse and Shift+Down, and selected with the
    /// tool bar's button.
    void SelectRows(KelControl* table, SizeT column, UInt32 first, UInt32 last) {
        QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, column).CellRect(first).center());
        for (UInt32 k = first; k < last; ++k)
            QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
        DrawAll();
        ClickTool(table, "sbSelectRows");
        DrawAll();
    }
    /// The table of the domain with rows 1 to 4 of its Depth column selected and shown alone; the column's index is
    /// put in `depth`.
    KelControl* ShowRowsOneToFourAlone(const char* domain, SizeT& depth) {
        KelControl* table = OpenTableOf(domain);
        EXPECT_TRUE(table && table->View()) << Failures();
        if (!table || !table->View())
            return nullptr;
        depth = ColumnOf(table, "Depth");
        EXPECT_NE(depth, SizeT(-1));
        if (depth == SizeT(-1))
            return nullptr;
        SelectRows(table, depth, 1, 4);
        ClickTool(table, "sbToggleShowSelOnly2");
        DrawAll();
        EXPECT_EQ(TableOf(table).NrRows(), 4u) << Failures();
        return TableOf(table).NrRows() == 4u ? table : nullptr;
    }
    /// The texts of a column of the table, row by row as shown.
    static QStringList ShownValues(KelControl* table, SizeT column) {
        QStringList texts;
        for (UInt32 r = 0; r != TableOf(table).NrRows(); ++r)
            texts << QString::fromUtf8(Column(table, column).GetOrgText(TableOf(table).GetRecordIndex(r)).c_str());
        return texts;
    }
    /// The table copied to the clipboard as text with its tool bar's button: the values of one column, row by row
    /// after the line of captions.
    QStringList CopiedColumn(KelControl* table, SizeT column) {
        QGuiApplication::clipboard()->clear();
        ClickTool(table, "SpeedButton8");
        DrawAll();
        QStringList lines = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        if (lines.isEmpty())
            return {QStringLiteral("<nothing copied>")};
        lines.removeFirst();
        QStringList values;
        for (const QString& line : lines)
            values << line.split(';').value(qsizetype(column));
        return values;
    }
};

// Rows 1 to 4 selected and shown alone, of a domain kept in tiles and of one in a single block, the latter sorted
// as well: the copy holds those rows and no others, in the order shown. The copy of the tiled domain's table
// failed, leaving the clipboard empty.
TEST_F(SelectedRowsJourneysTest, TheCopyOfATableShowingOnlyItsSelectionHoldsTheRowsShown) {
    Start();
    for (const char* domain : {"TiledWells", "Springs"}) {
        SCOPED_TRACE(domain);
        SizeT depth = 0;
        KelControl* table = ShowRowsOneToFourAlone(domain, depth);
        ASSERT_TRUE(table);
        EXPECT_EQ(CopiedColumn(table, depth), QStringList({"7", "3", "12", "0"}));
        if (std::string(domain) == "Springs") {
            ChooseInNextPopup({"Sort on Depth", "Descending"});
            RightClick(table, HeaderRect(table, depth).center());
            DrawAll();
            EXPECT_EQ(CopiedColumn(table, depth), QStringList({"12", "7", "3", "0"}));
        }
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Two configurations in one folder share their calculation cache. The first shows the selected rows of its tiled
// wells and is closed; the second, which has no wells, finds the first one's results in the cache's bookkeeping.
// Closing it asked those results for their state anew, which looked for the wells in the second configuration:
// "Cannot find Item /Wells" was logged and the close broke off before the session ended.
TEST_F(SelectedRowsJourneysTest, ClosingAConfigurationLeavesTheResultsOfAnotherOneInTheSharedCacheAlone) {
    Start();
    SizeT depth = 0;
    ASSERT_TRUE(ShowRowsOneToFourAlone("TiledWells", depth));
    ASSERT_TRUE(m_Window->CloseConfiguration());
    ASSERT_EQ(m_Complaints.Take(), "");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Its rows come from a file, whose time the cache records.
        const std::string rows = m_Folder / "rows.csv";
        m_Folder.Write("rows.csv", "Low,Name\n1,a\n2,b\n3,c\n");
        m_Folder.Write("rows.csvt", "Real,String\n");
        ASSERT_TRUE(Open(Write("srOther.kel", "container srOther {\n  unit<UInt32> Rows: StorageName = \"" + rows +
                                                  "\", StorageType = \"gdal.vect\" {\n"
                                                  "    attribute<Float64> Low;\n  }\n}\n")))
            << Failures();
        KelControl* other = OpenTableOf("Rows");
        ASSERT_TRUE(other && other->View()) << Failures();
        DrawAll();
        ASSERT_TRUE(m_Window->CloseConfiguration());
        EXPECT_EQ(m_Complaints.Take(), "");
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The towns of more than 20 people, the second of them (30 people) selected in a table, where it has the cursor,
// and shown alone; a map shows the towns. Then the rule of the domain changes to the towns of more than 50 people.
// The selection and the focus were kept by element number, so the second of the new towns (120 people), which
// nobody chose, showed selected and alone in the table and had the focus on the map. Now both go with the change
// of their domain, and a selection made afterwards stays while only the values of the domain's attributes change.
TEST_F(SelectedRowsJourneysTest, ASelectionAndFocusGoWhenTheirDomainIsCalculatedAnew) {
    ASSERT_TRUE(OpenMapWorkbench("srModel.kel", WellsModel, 1));
    KelControl* map = OpenMap("Big/Pop");
    ASSERT_TRUE(map && map->View()) << Failures();
    KelControl* table = OpenTableOf("Big");
    ASSERT_TRUE(table && table->View()) << Failures();
    const SizeT pop = ColumnOf(table, "Pop");
    ASSERT_NE(pop, SizeT(-1));
    SelectRows(table, pop, 1, 1);
    ClickTool(table, "sbToggleShowSelOnly2");
    DrawAll();
    ASSERT_EQ(ShownValues(table, pop), QStringList({"30"})) << Failures();
    BringForward(map);
    const DPoint third(500, 400), fourth(500, 550); // the towns of 30 and 120 people
    const QColor selected = Pixel(map, At(map, third));
    ASSERT_NE(Pixel(map, At(map, fourth)), selected) << "the selected town stands out on the map";

    ApplyRule("Big", "subset(Towns/Pop > 50.0)");
    BringForward(map);
    EXPECT_NE(Pixel(map, At(map, fourth)), selected) << "the town of 120 people, now the second, on the map";
    BringForward(table);
    EXPECT_EQ(ShownValues(table, pop), QStringList()) << "no town of the new domain was selected";
    const AbstrDataItem* selection = TableOf(table).GetSelectionAttr(false);
    ASSERT_TRUE(selection);
    EXPECT_EQ(ReadSelection(selection, 3), std::vector<bool>(3, false));
    ClickTool(table, "sbToggleShowSelOnly2");
    DrawAll();
    ASSERT_EQ(ShownValues(table, pop), QStringList({"70", "120", "90"}));

    SelectRows(table, pop, 2, 2);
    ApplyRule("Big/Pop", "Towns/Pop[nr_OrgEntity] * 2.0");
    BringForward(table);
    EXPECT_EQ(ShownValues(table, pop), QStringList({"140", "240", "180"}));
    EXPECT_EQ(ReadSelection(selection, 3), std::vector<bool>({false, false, true}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
