// The main module of the program as a user meets it: a view window named by its view, what the program keeps of
// the user's settings for the next start, and what it does while idle.
#include "JourneySupport.h"

#include <QDirIterator>
#include <QFile>
#include <QMdiSubWindow>

namespace kel::test {
namespace {

// clang-format off
const char* const MainModel = R"kel(container mmModel {
  unit<UInt32> Plots: nrofrows = 5 {
    attribute<Float64> H: [25, 5, 15, 35, 45];
  }
}
)kel";
// clang-format on

class MainModuleJourneysTest : public CleanJourneyTest {
protected:
    /// The main window with the trace log on, the model loaded; again after a restart.
    void StartWithModel() {
        Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cfg/mmModel.kel", MainModel))) << Failures();
        DrawAll();
    }
    /// The text of the first stored desktop of the model.
    QString DesktopText() const {
        QDirIterator files(QString::fromStdString(m_Folder.Path()), {"DefaultDesktop.kel"}, QDir::Files,
                           QDirIterator::Subdirectories);
        if (!files.hasNext())
            return {};
        QFile file(files.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }
    /// The caption that the user reads on the view window's frame.
    static QString TitleOf(PrimaryDataViewer* viewer) {
        return viewer->SubWindow() ? viewer->SubWindow()->windowTitle() : viewer->windowTitle();
    }
};

// A table names its window by the rows it shows. The name reaches the window's title and the label of the view in
// the desktop; the stored desktop holds it, and after a restart the window comes back under the name its view gives.
TEST_F(MainModuleJourneysTest, AViewRenamesItsWindowAndItsStoredLabel) {
    StartWithModel();
    KelControl* frame = OpenTableOf("Plots/H");
    ASSERT_TRUE(frame && frame->View()) << Failures();
    PrimaryDataViewer* viewer = Windows().back();
    EXPECT_EQ(TitleOf(viewer), "Plots: 5 recs");
    TableControl& table = TableOf(frame);
    QTest::mouseClick(frame, Qt::LeftButton, {}, table.GetColumn(1)->CellRect(1).center());
    QTest::keyClick(frame, Qt::Key_Down, Qt::ShiftModifier);
    DrawAll();
    ClickTool(frame, "sbSelectRows");
    ClickTool(frame, "sbToggleShowSelOnly2");
    DrawAll();
    EXPECT_EQ(TitleOf(viewer), "Plots: 2/5 recs");
    EXPECT_EQ(LabelOf(frame->ViewItem()), "Plots: 2/5 recs");

    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    EXPECT_TRUE(DesktopText().contains(R"(Label = "Plots: 2/5 recs")")) << DesktopText().toStdString();

    ChooseMenu({"&File", "E&xit"});
    StartWithModel();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    EXPECT_EQ(TitleOf(Windows().back()), "Plots: 2/5 recs");
    EXPECT_EQ(LabelOf(Windows().back()->ViewItem()), "Plots: 2/5 recs");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
