// Table tools driven through the main window as a user does.
#include "JourneySupport.h"

#include "viewer/table/DataItemColumn.h"

#include <QTest>
#include <QToolBar>

namespace kel::test {
namespace {

// clang-format off
const char* const PlotsModel = R"kel(container ttModel {
  unit<UInt32> Plots: nrofrows = 5 {
    attribute<Float64> H: [25, 5, 15, 35, 45];
  }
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

} // namespace
} // namespace kel::test
