// Table tools driven through the main window as a user does.
#include "JourneySupport.h"

#include "viewer/table/DataItemColumn.h"
#include "viewer/table/TableViewControl.h"

#include <QTest>
#include <QToolBar>

namespace kel::test {
namespace {

// clang-format off
const char* const PlotsModel = R"kel(container ttModel {
  unit<UInt32> Plots: nrofrows = 5 {
    attribute<Float64> H: [25, 5, 15, 35, 45];
  }
  unit<UInt32> Many: nrofrows = 80 {
    attribute<UInt32> Nr: Expr = "id(Many) * 7";
  }
  parameter<Float64> Rate: [0.25];
}
)kel";
// clang-format on

class TableToolsJourneysTest : public CleanJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("ttModel.kel", PlotsModel))) << Failures();
    }
    KelControl* OpenTable(const char* path) {
        ClickItem(path);
        const std::size_t before = Windows().size();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_D,
                        Qt::ControlModifier);
        DrawAll();
        EXPECT_EQ(Windows().size(), before + 1) << path << ": " << Failures();
        return Windows().size() > before ? qobject_cast<KelControl*>(Windows().back()->Frame()) : nullptr;
    }
    /// The button of the frame's tool on the main window's tool bar.
    QWidget* ToolButton(KelControl* frame, const char* name) {
        for (QToolBar* bar : m_Window->findChildren<QToolBar*>())
            if (bar->parentWidget() == m_Window.get())
                if (QWidget* button = bar->widgetForAction(frame->Button(name)))
                    return button;
        return nullptr;
    }
};

// Showing only the selected rows needs a selection: before the first one the tool is disabled, so that a click on
// it cannot switch on a mode that hides rows later, the moment the user selects some.
TEST_F(TableToolsJourneysTest, ShowingSelectedRowsOnlyWaitsForASelection) {
    Start();
    KelControl* frame = OpenTable("Plots/H");
    ASSERT_TRUE(frame && frame->View());
    TableControl& table = TableOf(frame);
    QWidget* filter = ToolButton(frame, "sbToggleShowSelOnly2");
    ASSERT_TRUE(filter);
    EXPECT_FALSE(filter->isEnabled()) << "nothing is selected yet";
    QTest::mouseClick(filter, Qt::LeftButton);
    DrawAll();
    EXPECT_FALSE(frame->Button("sbToggleShowSelOnly2")->isChecked());

    // Two rows marked and selected: the rows stay as they are until the tool is used.
    QTest::mouseClick(frame, Qt::LeftButton, {}, table.GetColumn(1)->CellRect(1).center());
    QTest::keyClick(frame, Qt::Key_Down, Qt::ShiftModifier);
    DrawAll();
    ClickTool(frame, "sbSelectRows");
    DrawAll();
    EXPECT_EQ(table.NrRows(), 5u) << "selecting alone hides no row";
    EXPECT_EQ(frame->ViewCaption(), "Plots: 5 recs");
    EXPECT_TRUE(filter->isEnabled());

    ClickTool(frame, "sbToggleShowSelOnly2");
    DrawAll();
    EXPECT_TRUE(frame->Button("sbToggleShowSelOnly2")->isChecked());
    EXPECT_EQ(table.NrRows(), 2u);
    EXPECT_EQ(frame->ViewCaption(), "Plots: 2/5 recs");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The wheel beside the columns of a long table scrolls it, 37 pixels a notch, and leaves its cursor where it is;
// over the columns it moves the cursor, a row a notch.
TEST_F(TableToolsJourneysTest, TheWheelBesideTheColumnsScrollsTheTable) {
    Start();
    KelControl* frame = OpenTable("Many");
    ASSERT_TRUE(frame && frame->View());
    TableControl& table = TableOf(frame);
    ScrollPort& port = static_cast<TableDataView*>(frame->View())->GetViewControl().GetTablePort();
    ASSERT_TRUE(port.ShowsScrollBar()) << "80 rows do not fit the window";
    const QRect columns = table.GetAbsDeviceRect();
    const QPoint beside(columns.right() + 40, port.GetEntriesArea().center().y());
    ASSERT_TRUE(port.GetEntriesArea().contains(beside));
    ASSERT_FALSE(columns.contains(beside));

    TurnWheel(frame, beside, -240);
    EXPECT_EQ(port.GetOffset().y(), 74) << "two notches towards the end";
    TurnWheel(frame, beside, 120);
    EXPECT_EQ(port.GetOffset().y(), 37);
    EXPECT_TRUE(table.RowRange().IsNone()) << "no cursor was placed";

    // Over a cell the wheel moves the cursor.
    QTest::mouseClick(frame, Qt::LeftButton, {}, table.GetColumn(1)->CellRect(5).center());
    DrawAll();
    ASSERT_EQ(table.RowRange(), CaretRange(5, 5, 5));
    TurnWheel(frame, table.GetColumn(1)->CellRect(5).center(), -120);
    EXPECT_EQ(table.RowRange(), CaretRange(6, 6, 6));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A parameter's table names its one-value domain by the value type, as the script writes that domain: the caption
// said ": 1 recs", with nothing before the colon.
TEST_F(TableToolsJourneysTest, TheTableOfAParameterNamesItsDomain) {
    Start();
    KelControl* frame = OpenTable("Rate");
    ASSERT_TRUE(frame && frame->View());
    EXPECT_EQ(frame->ViewCaption(), "Void: 1 recs");
    EXPECT_EQ(TableOf(frame).NrRows(), 1u);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
