// The main window's windows, dialogs and wizards on a third look, as a user meets them: what each shows and what
// it keeps for the next start.
#include "MapJourneySupport.h"

#include "client/app/IniFile.h"
#include "client/dialogs/SettingsDialog.h"
#include "client/pages/DetailPanel.h"
#include "core/api/Environment.h"

#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>

namespace kel::test {
namespace {

// clang-format off
const char* const ThirdLookModel = R"kel(container tlModel {
  unit<UInt32> Plots: nrofrows = 3 {
    attribute<Float64> H: [25, 5, 15];
  }
}
)kel";
// clang-format on

class WindowsThirdLookJourneysTest : public MapJourneyTest {
protected:
    /// The main window with the trace log on, the model loaded.
    void StartWithModel() {
        JourneyTestBase::Start(TracedSettings());
        Write("cfg/tlModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
        ASSERT_TRUE(Open(Write("cfg/tlModel.kel", ThirdLookModel))) << Failures();
    }
    /// The `DialogData` of a sub-item of a desktop, as its desktop file holds it.
    static QString StoredData(const QString& desktopFile, const QString& itemName) {
        QFile file(desktopFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << desktopFile.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpression data("container " + itemName + R"re(:\s*DialogData = "([^"]*)")re");
        return data.match(text).captured(1);
    }
    /// Replaces the text of a field as the user does: a double click on the word, then typing.
    static void Retype(QLineEdit* field, const QString& text) {
        QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(8, field->height() / 2));
        QTest::keyClicks(field, text);
    }
};

// Tools > Options, "Current configuration": a new memory-flush threshold and "&Ok". The threshold is a setting of
// the user's: the libraries take it at once, and it is in the settings file for the next start of the program.
TEST_F(WindowsThirdLookJourneysTest, TheOptionsKeepTheMemoryFlushThresholdForTheNextStart) {
    StartWithModel();
    const std::uint32_t before = COR_GetRegDWord(0);
    ASSERT_NE(before, 55u);
    QString shown;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* options = qobject_cast<SettingsDialog*>(dialog);
        ASSERT_TRUE(options);
        ClickPage(options->Pages(), "Current configuration");
        shown = options->FlushThresholdField()->text();
        Retype(options->FlushThresholdField(), "55");
        if (QPushButton* ok = ButtonOf(dialog, "&Ok")) {
            EXPECT_TRUE(ok->isEnabled()) << ok->toolTip().toStdString();
            QTest::mouseClick(ok, Qt::LeftButton);
        }
    });
    ChooseMenu({"&Tools", "&Options"});
    DrawAll();
    EXPECT_EQ(shown, QString::number(before));
    EXPECT_EQ(COR_GetRegDWord(0), 55u) << "the libraries have the new threshold";
    // The library reads the settings file at the next start.
    EXPECT_EQ(IniFile(m_Settings->FileName()).Value("Settings", "MemoryFlushThreshold"), "55");
    COR_SetRegDWord(0, before);
}

// The sample's desktop keeps its detail pages hidden at a width of 503 pixels. "Save Desktop to File" stores the
// desktop as it is, so that width stays in the desktop file, and View > "Detail Pages" shows the pages at it. The
// event log hidden by the user keeps its height so.
TEST_F(WindowsThirdLookJourneysTest, AHiddenPanelKeepsItsWidthInTheStoredDesktop) {
    const QString sample = CopySample(true);
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(Open(sample)) << Failures();
    const QString desktop = QFileInfo(sample).path() + "/sample/DesktopRoot/Desktops/Desktop_0.kel";
    ASSERT_EQ(StoredData(desktop, "showdetailpagesdata"), "N;503");
    ASSERT_FALSE(m_Window->Details()->isVisible());

    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    EXPECT_EQ(StoredData(desktop, "showdetailpagesdata"), "N;503");
    EXPECT_EQ(StoredData(desktop, "showtreedata"), "Y;340");

    ChooseMenu({"&View", "Det&ail Pages"});
    DrawAll();
    ASSERT_TRUE(m_Window->Details()->isVisible());
    EXPECT_EQ(m_Window->Details()->width(), 503);
    // Hidden again, the width the pages had is what the desktop keeps.
    ChooseMenu({"&View", "Det&ail Pages"});
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    EXPECT_EQ(StoredData(desktop, "showdetailpagesdata"), "N;503");

    // The event log, hidden by the user, keeps the height it had in the same way.
    auto* logSplitter = qobject_cast<QSplitter*>(m_Window->centralWidget());
    ASSERT_TRUE(logSplitter && logSplitter->count() == 2 && logSplitter->widget(1)->isVisible());
    const int logHeight = logSplitter->widget(1)->height();
    ASSERT_GT(logHeight, 50);
    ChooseMenu({"&View", "E&ventlog"});
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    EXPECT_EQ(StoredData(desktop, "showlogdata"), "N;" + QString::number(logHeight));
    ChooseMenu({"&View", "E&ventlog"});
    DrawAll();
    EXPECT_EQ(logSplitter->widget(1)->height(), logHeight);
}

} // namespace
} // namespace kel::test
