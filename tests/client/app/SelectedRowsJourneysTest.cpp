// What leaves a table that shows only its selected rows: the text copied to the clipboard holds exactly the rows
// shown, in the order shown, also for a domain kept in tiles.
#include "MapJourneySupport.h"

#include <QClipboard>

namespace kel::test {
namespace {

// clang-format off
const char* const WellsModel = R"kel(container srModel {
  unit<UInt32> Wells: nrofrows = 6;
  unit<UInt32> TiledWells: Expr = "TiledUnit(convert(2, Wells))" {
    attribute<Float64> Depth: [1, 7, 3, 12, 0, 9];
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
        KelControl* table = OpenTableOf(domain);
        ASSERT_TRUE(table && table->View()) << Failures();
        const SizeT depth = ColumnOf(table, "Depth");
        ASSERT_NE(depth, SizeT(-1));
        SelectRows(table, depth, 1, 4);
        ClickTool(table, "sbToggleShowSelOnly2");
        DrawAll();
        ASSERT_EQ(TableOf(table).NrRows(), 4u) << Failures();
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

} // namespace
} // namespace kel::test
