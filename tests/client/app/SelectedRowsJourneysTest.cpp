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
    attribute<Float64> Twice: Expr = "Depth * 2.0";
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
};

TEST_F(SelectedRowsJourneysTest, TheCopyOfATableShowingOnlyItsSelectionHoldsTheRowsShown) {
    Start();
    KelControl* table = OpenTableOf("TiledWells");
    ASSERT_TRUE(table && table->View()) << Failures();
    const SizeT depth = ColumnOf(table, "Depth");
    ASSERT_NE(depth, SizeT(-1));
    SelectRows(table, depth, 1, 4);
    ClickTool(table, "sbToggleShowSelOnly2");
    DrawAll();
    ASSERT_EQ(TableOf(table).NrRows(), 4u) << Failures();
    QGuiApplication::clipboard()->clear();
    ClickTool(table, "SpeedButton8");
    DrawAll();
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << QGuiApplication::clipboard()->text().toStdString() << Failures();
    QStringList depths;
    for (qsizetype i = 1; i != lines.size(); ++i)
        depths << lines[i].split(';').value(qsizetype(depth));
    EXPECT_EQ(depths, QStringList({"7", "3", "12", "0"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
