// A second look at tables and their headers as the user works with them: where a press sizes a column, and what
// it leaves for the window around the view.
#include "JourneySupport.h"

#include "viewer/table/DataItemColumn.h"
#include "viewer/table/TableViewControl.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const SecondLookTablesModel = R"kel(container stModel {
  unit<UInt32> Plots: nrofrows = 3 {
    attribute<Float64> H: [25, 5, 15];
    attribute<String> Name: ['north', 'middle', 'south'];
  }
  unit<UInt32> Cells: nrofrows = 400 {
    attribute<UInt32> A: Expr = "id(Cells)"; attribute<UInt32> B: Expr = "id(Cells) * 2"; attribute<UInt32> C: Expr = "id(Cells) * 3";
    attribute<UInt32> D: Expr = "id(Cells) * 4"; attribute<UInt32> E: Expr = "id(Cells) * 5"; attribute<UInt32> F: Expr = "id(Cells) * 6";
    attribute<UInt32> G: Expr = "id(Cells) * 7"; attribute<UInt32> H: Expr = "id(Cells) * 8"; attribute<UInt32> I: Expr = "id(Cells) * 9";
    attribute<UInt32> J: Expr = "id(Cells) * 10"; attribute<UInt32> K: Expr = "id(Cells) * 11"; attribute<UInt32> L: Expr = "id(Cells) * 12";
  }
}
)kel";
// clang-format on

/// Counts the left presses that reach a widget after the widgets inside it left them.
class PressWatcher : public QObject {
public:
    explicit PressWatcher(QWidget* watched) : m_Watched(watched) { watched->installEventFilter(this); }
    ~PressWatcher() override {
        if (m_Watched)
            m_Watched->removeEventFilter(this);
    }
    int presses = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == m_Watched && e->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }

private:
    QPointer<QWidget> m_Watched;
};

class SecondLookTablesJourneysTest : public CleanJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("stModel.kel", SecondLookTablesModel))) << Failures();
    }
};

// A press in the one-pixel gap right of a column, in the rows or in the header row, starts sizing that column, and
// the press goes on to the window around the view as one that the view did not take; a drag from there sets the
// column's width.
TEST_F(SecondLookTablesJourneysTest, APressInTheGapRightOfAColumnSizesItAndIsNotTaken) {
    Start();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View());
    ASSERT_TRUE(table->parentWidget());
    // The rows' gap first, then the header row's gap, each with the table active from a click in a cell.
    struct Case {
        const char* where;
        bool header;
        std::function<QPoint()> press;
    };
    const Case cases[] = {
        {"the rows", false,
         [&] {
             return QPoint(Column(table, 1).GetAbsDeviceRect().right() + 1, Column(table, 1).CellRect(1).center().y());
         }},
        {"the header row", true,
         [&] { return QPoint(HeaderRect(table, 1).right() + 1, HeaderRect(table, 1).center().y()); }},
    };
    int width = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The first press makes what lies under it the view's active object; the second reaches that object
        // itself, and no activation answers it in the object's stead. In the rows the sizing makes the column
        // active, so that a press in the gap is always answered by activating the table again.
        for (const char* press : {"first", "second"}) {
            SCOPED_TRACE(press);
            PressWatcher around(table->parentWidget());
            const QPoint from = c.press();
            const QPoint to(Column(table, 1).GetAbsDeviceRect().left() + width, from.y());
            Drag(table, from, to);
            DrawAll();
            EXPECT_EQ(Column(table, 1).CellWidth(), width);
            if (c.header && press == std::string("second")) {
                EXPECT_EQ(around.presses, 1) << "the press was taken by the view";
            }
            width += 20;
        }
    }
    // Further right than the gap, in the header row or beside the rows, a drag sizes nothing.
    const SizeT last = TableOf(table).NrEntries() - 1;
    std::vector<int> widths;
    for (SizeT j = 0; j <= last; ++j)
        widths.push_back(Column(table, j).CellWidth());
    for (const QPoint from :
         {QPoint(HeaderRect(table, last).right() + 4, HeaderRect(table, last).center().y()),
          QPoint(Column(table, last).GetAbsDeviceRect().right() + 4, Column(table, last).CellRect(1).center().y())}) {
        Drag(table, from, from + QPoint(30, 0));
        DrawAll();
        for (SizeT j = 0; j <= last; ++j)
            EXPECT_EQ(Column(table, j).CellWidth(), widths[j]) << "column " << j;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table of more rows and columns than its window shows has both bars. The header row is as wide as the cells
// that the rows show: it ends where the vertical bar begins, also after a scroll to the right, so that above the
// bar no header shows a part of a column that the rows do not.
TEST_F(SecondLookTablesJourneysTest, TheHeaderRowEndsWhereTheVerticalBarBegins) {
    Start();
    KelControl* table = OpenTableOf("Cells");
    ASSERT_TRUE(table && table->View());
    TableViewControl& control = static_cast<TableDataView*>(table->View())->GetViewControl();
    ScrollPort& rows = control.GetTablePort();
    ASSERT_TRUE(rows.ShowsScrollBar(Qt::Vertical));
    ASSERT_TRUE(rows.ShowsScrollBar(Qt::Horizontal));
    for (const char* when : {"opened", "scrolled to the right"}) {
        SCOPED_TRACE(when);
        const QRect cells = rows.GetEntriesArea(), header = control.GetHeaderPort().GetAbsDeviceRect();
        EXPECT_EQ(header.right(), cells.right());
        EXPECT_LT(header.right(), rows.GetAbsDeviceRect().right());
        EXPECT_EQ(control.GetHeaderPort().GetOffset().x(), rows.GetOffset().x());
        QTest::keyClick(table, Qt::Key_Right, Qt::ControlModifier);
        DrawAll();
    }
    EXPECT_GT(rows.GetOffset().x(), 0) << "the rows did not scroll";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
