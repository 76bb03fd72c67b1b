// Table columns as the user works with them in the window: what a column shows after the values it depends on
// change elsewhere.
#include "MapJourneySupport.h"

#include "tree/data/AbstrDataItem.h"
#include "viewer/table/DataItemColumn.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const SharesModel = R"kel(container capModel {
  unit<UInt32> Plots: nrofrows = 5 {
    attribute<Float64> Pop: [0, 1, 1, 1, 8];
    attribute<Float64> Twice: Expr = "Pop * 2.0";
  }
}
)kel";
// clang-format on

class ColumnsAndPaletteJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("capModel.kel", SharesModel))) << Failures();
    }
    /// The texts of a column's cells, top to bottom.
    static QString Texts(KelControl* table, SizeT j) {
        QStringList texts;
        for (UInt32 r = 0; r < TableOf(table).NrRows(); ++r)
            texts << QString::fromUtf8(Column(table, j).GetCellText(TableOf(table).GetRecordIndex(r)).c_str());
        return texts.join('|');
    }
};

// A column shown as shares of its total follows its values: when the user changes a value that the column's rule
// reads, the shares are of the new total, not of the one that the column summed before.
TEST_F(ColumnsAndPaletteJourneysTest, SharesOfACalculatedColumnFollowAValueChangedInAnotherColumn) {
    Start();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View()) << Failures();
    const SizeT pop = ColumnOf(table, "Pop"), twice = ColumnOf(table, "Twice");
    ASSERT_NE(pop, SizeT(-1));
    ASSERT_NE(twice, SizeT(-1));

    ChooseInNextPopup({"&Relative Display (as % of total)"});
    RightClick(table, HeaderRect(table, twice).center());
    DrawAll();
    ASSERT_EQ(Texts(table, twice), "0 %|9.09091 %|9.09091 %|9.09091 %|72.7273 %");

    // The last plot's 8 becomes 0, typed into its cell: Twice is now 0, 2, 2, 2, 0 of a total of 6.
    QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, pop).CellRect(4).center());
    QTest::keyClick(table, Qt::Key_Backspace);
    QTest::keyClicks(table, "0");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    ASSERT_EQ(Texts(table, pop), "0|1|1|1|0");
    EXPECT_EQ(Texts(table, twice), "0 %|33.3333 %|33.3333 %|33.3333 %|0 %");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
