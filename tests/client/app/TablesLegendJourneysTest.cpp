// Tables, their headers and the legend as the user works with them: what a key typed after moving a column by its
// header renames.
#include "JourneySupport.h"

#include "viewer/table/DataItemColumn.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const TablesModel = R"kel(container tlModel {
  unit<UInt32> Plots: nrofrows = 3 {
    attribute<Float64> H: [25, 5, 15];
    attribute<Float64> W: [1, 2, 3];
    attribute<Float64> Sum: Expr = "Float64(id(Plots))";
  }
}
)kel";
// clang-format on

class TablesLegendJourneysTest : public CleanJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("tlModel.kel", TablesModel))) << Failures();
    }
    /// The names of the table's columns from the left, the id column first.
    static std::string ColumnNames(KelControl* frame) {
        const TableControl& table = TableOf(frame);
        std::string names;
        for (SizeT j = 0; j != table.NrEntries(); ++j) {
            const AbstrDataItem* attr = table.GetColumn(j)->GetActiveAttr();
            if (j)
                names += ',';
            names += attr ? std::string_view(attr->GetName()) : std::string_view("?");
        }
        return names;
    }
    /// The header j pressed, dragged onto header k and released there.
    void DragHeader(KelControl* frame, SizeT j, SizeT k) {
        QTest::mousePress(frame, Qt::LeftButton, {}, HeaderRect(frame, j).center());
        DragTo(frame, (HeaderRect(frame, j).center() + HeaderRect(frame, k).center()) / 2);
        DragTo(frame, HeaderRect(frame, k).center());
        QTest::mouseRelease(frame, Qt::LeftButton, {}, HeaderRect(frame, k).center());
        DrawAll();
    }
};

// Headers stand by position, so the header pressed to drag a column comes to head the column that takes its place.
// What the user types next renames the column that was dragged, not the one that now stands where it was.
TEST_F(TablesLegendJourneysTest, AKeyTypedAfterMovingAColumnRenamesTheColumnThatWasMoved) {
    Start();
    KelControl* frame = OpenTableOf("Plots");
    ASSERT_TRUE(frame && frame->View());
    ASSERT_EQ(ColumnNames(frame), "id,H,W,Sum");
    struct Case {
        SizeT from, onto;
        const char* typed;
        const char* names; ///< the columns afterwards
    };
    const Case cases[] = {
        {3, 1, "Total", "id,Total,H,W"},       // leftwards: in front of H
        {2, 3, "Height", "id,Total,W,Height"}, // rightwards: H behind W
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        DragHeader(frame, c.from, c.onto);
        QTest::keyClicks(frame, c.typed);
        QTest::keyClick(frame, Qt::Key_Return);
        DrawAll();
        EXPECT_EQ(ColumnNames(frame), c.names);
        // The header shows the new name above the column that carries it.
        for (SizeT j = 0; j != TableOf(frame).NrEntries(); ++j)
            EXPECT_EQ(HeadersOf(frame).GetHeader(j)->GetColumn(), TableOf(frame).GetColumn(j));
    }
    EXPECT_TRUE(Item("Plots/Total") && Item("Plots/Height") && Item("Plots/W")) << Failures();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
