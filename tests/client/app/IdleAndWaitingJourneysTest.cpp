// What the program leaves behind once it is idle: an item that a view holds but does not show yet waits for nothing,
// and the status bar says that nothing is active once nothing is left to calculate.
#include "MapJourneySupport.h"

#include "core/actors/SuspendTrigger.h"
#include "viewer/map/Legend.h"
#include "viewer/table/DataItemColumn.h"

#include <QMdiSubWindow>

namespace kel::test {
namespace {

class IdleAndWaitingJourneysTest : public MapJourneyTest {
protected:
    void OpenTheSample() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(CopySample())) << Failures();
        DrawAll();
    }
    void Idle() {
        PassesUntilIdle();
        DrawAll();
    }
    /// Nothing is left to calculate, and the status bar says so.
    void ExpectNothingActive() {
        EXPECT_EQ(KelSession::Call([] { return GetRemainingTargetCount(); }), 0u);
        EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Progress), "No active DataItems");
    }
    static bool InSight(const DataItemColumn& column, QWidget* window) {
        return window->rect().intersects(column.GetAbsDeviceRect());
    }
};

// A table of the written results in a window too narrow for all its columns: once the program is idle, nothing is
// active. The columns beyond the window's edge held their items, which took in turn what they are calculated from,
// and nothing drew them: the status bar said "22 active DataItems" for as long as the table was open. Made wider,
// the window shows the values of those columns, and still leaves nothing active.
TEST_F(IdleAndWaitingJourneysTest, ATableWiderThanItsWindowLeavesNothingActive) {
    OpenTheSample();
    m_Window->resize(700, 500);
    KelControl* table = OpenTableOf("Results/Written");
    ASSERT_TRUE(table) << Failures();
    Idle();
    QWidget* window = table->View()->GetWindow();
    DataItemColumn* people = ColumnNamed(table, "People");
    ASSERT_TRUE(people);
    ASSERT_FALSE(InSight(*people, window)) << "the window shows every column; the journey needs a narrower one";
    ExpectNothingActive();

    m_Window->resize(1400, 900);
    Windows().back()->SubWindow()->resize(800, 400);
    Idle();
    ASSERT_TRUE(InSight(*people, window));
    // Drawn in sight, the column holds its item and has had it calculated, before anything reads its texts.
    const KEL_TreeItem* shown = Item("Results/Written/People");
    EXPECT_GT(KelSession::Call([&] { return shown->GetInterestCount(); }), 0u);
    EXPECT_GE(KelSession::Call([&] { return KEL_TreeItem_GetProgressState(shown); }), UInt32(PS_DataReady));
    for (const QString& text : CellTexts(*people, 4)) {
        bool number = false;
        text.toDouble(&number);
        EXPECT_TRUE(number) << text.toStdString();
    }
    ExpectNothingActive();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map of the building pressure, whose default classes the map makes: once the program is idle, nothing is active.
// The legend's count column lies beyond the edge of the legend's pane, held the count of values per class, which
// nothing drew, and the unit of the classes, which nothing brought up to date: "8 active DataItems" for as long as
// the map was open.
TEST_F(IdleAndWaitingJourneysTest, AMapWithDefaultClassesLeavesNothingActive) {
    OpenTheSample();
    KelControl* map = OpenMap("Pressure/Potential");
    ASSERT_TRUE(map) << Failures();
    Idle();
    const LayerControl* entry = EntryOf(map);
    ASSERT_TRUE(entry && entry->GetPalette() && entry->GetPalette()->GetCountItem()) << "the legend counts the classes";
    ExpectNothingActive();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
