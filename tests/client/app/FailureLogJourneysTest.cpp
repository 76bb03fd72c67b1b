// What the event log shows of a failing item, driven through the main window as a user does.
#include "JourneySupport.h"

#include <QListWidget>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const FailingModel = R"kel(container flModel {
  unit<UInt32> Plots: nrofrows = 5 {
    attribute<Float64> H: [25, 5, 15, 35, 45];
    attribute<Float64> Bad: StorageName = "%missing.dbf";
    attribute<Float64> Worse: Expr = "Bad * 2.0";
  }
}
)kel";
// clang-format on

class FailureLogJourneysTest : public CleanJourneyTest {
protected:
    // The failure is expected on the message path; the trace log is free of exceptions all the same.
    FailureLogJourneysTest() : CleanJourneyTest(c_WordsOnly) {}
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        std::string text = FailingModel;
        text.replace(text.find('%'), 1, m_Folder / "");
        ASSERT_TRUE(Open(Write("flModel.kel", text.c_str()))) << Failures();
    }
    /// The lines of the event log that hold the words.
    int Logged(const QString& words) const {
        int n = 0;
        for (QListWidget* log : m_Window->findChildren<QListWidget*>())
            for (int i = 0; i != log->count(); ++i)
                n += log->item(i)->text().contains(words);
        return n;
    }
};

// A table of an item whose source is missing shows the failure in its cells and logs it once for each item that
// it reaches: the item raised its failure a second time while it handled the first, so that the failure of
// Worse stood twice in the log. Drawn again, resized or left and shown again, the table logs nothing more.
TEST_F(FailureLogJourneysTest, AFailureIsLoggedOnceForEachItemItReaches) {
    Start();
    const QString reason = "does not exist";
    const QString worseFailed = "/Plots/Worse: DataItem[Float64] Failed.";
    KelControl* frame = OpenTableOf("Plots/Worse");
    ASSERT_TRUE(frame && frame->View());
    EXPECT_TRUE(KEL_TreeItem_IsFailed(Item("Plots/Worse")));
    EXPECT_TRUE(TableOf(frame).GetColumn(1)->FailReason().contains(reason)) << "the cells show the failure";
    // The reading of Bad fails, and the failure reaches Worse: one report of each.
    EXPECT_EQ(Logged(reason), 2);
    EXPECT_EQ(Logged(worseFailed), 1);

    Windows().back()->resize(500, 300);
    ClickItem("Plots/H");
    DrawAll();
    ClickItem("Plots/Worse");
    frame->update();
    DrawAll();
    EXPECT_EQ(Logged(reason), 2);
    EXPECT_EQ(Logged(worseFailed), 1);
}

} // namespace
} // namespace kel::test
