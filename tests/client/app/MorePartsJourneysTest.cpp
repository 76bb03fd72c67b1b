// More of the program driven through the main window as a user does: the caption of a table that shows only the
// rows that the user selected, and Escape in the box that tells of a failed allocation.
#include "JourneySupport.h"

#include "client/app/KelSession.h"
#include "client/dialogs/ErrorDialog.h"
#include "viewer/table/DataItemColumn.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const RecsModel = R"kel(container mpModel {
  unit<UInt32> Plots: nrofrows = 5 {
    attribute<Float64> H: [25, 5, 15, 35, 45];
  }
}
)kel";
// clang-format on

class MorePartsJourneysTest : public CleanJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("mpModel.kel", RecsModel))) << Failures();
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
};

TEST_F(MorePartsJourneysTest, ATableShowingOnlyItsSelectedRowsCountsThemInItsCaption) {
    Start();
    KelControl* frame = OpenTable("Plots/H");
    ASSERT_TRUE(frame && frame->View());
    TableControl& table = TableOf(frame);
    ASSERT_EQ(table.NrEntries(), 2u) << "the id column and H";
    EXPECT_EQ(frame->ViewCaption(), "Plots: 5 recs");

    // The second and third rows marked with the keyboard, then selected by the tool.
    QTest::mouseClick(frame, Qt::LeftButton, {}, table.GetColumn(1)->CellRect(1).center());
    QTest::keyClick(frame, Qt::Key_Down, Qt::ShiftModifier);
    DrawAll();
    ClickTool(frame, "sbSelectRows");
    DrawAll();
    EXPECT_EQ(frame->ViewCaption(), "Plots: 5 recs") << "selecting changes no row count";

    ClickTool(frame, "sbToggleShowSelOnly2");
    DrawAll();
    EXPECT_EQ(table.NrRows(), 2u);
    EXPECT_EQ(frame->ViewCaption(), "Plots: 2/5 recs");
    EXPECT_EQ(Windows().back()->windowTitle(), "Plots: 2/5 recs");

    // All rows again when the tool is released.
    ClickTool(frame, "sbToggleShowSelOnly2");
    DrawAll();
    EXPECT_EQ(table.NrRows(), 5u);
    EXPECT_EQ(frame->ViewCaption(), "Plots: 5 recs");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Escape answers the error box as its OK button does, when the key is released: in the box of a failed allocation
// that is "Retry". A press that closed the box at once would give up the allocation instead.
TEST_F(MorePartsJourneysTest, EscapeInTheBoxOfAFailedAllocationRetriesIt) {
    Start();
    KelSession* session = KelSession::Instance();
    ASSERT_TRUE(session);
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Fail");
        QString caption, okText;
        bool openAfterPress = false;
        AnswerNextDialog([&](QWidget* dialog) {
            auto* box = qobject_cast<ErrorDialog*>(dialog);
            ASSERT_TRUE(box);
            caption = box->windowTitle();
            okText = box->OkButton()->text();
            if (!escape) {
                QTest::mouseClick(box->IgnoreButton(), Qt::LeftButton);
                return;
            }
            QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
            // The press and the release of the key as two events: the release finds the box only while it is open.
            QTest::keyPress(focus, Qt::Key_Escape);
            openAfterPress = box->isVisible();
            if (openAfterPress)
                QTest::keyRelease(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        });
        bool retry = !escape;
        emit session->outOfMemory(4096, QStringLiteral("a test allocation"), &retry);
        EXPECT_EQ(caption, "Memory Allocation Error: allocation of  4096 bytes failed");
        EXPECT_EQ(okText, "Retry");
        EXPECT_EQ(retry, escape);
        // Given up, the program asks no more until it is idle again.
        EXPECT_EQ(m_Window->State().HeapGiveUp(), !escape);
        if (escape) {
            EXPECT_TRUE(openAfterPress) << "pressing Escape closed the box before its release";
        }
        m_Window->State().SetHeapGiveUp(false);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
