// The client's windows and dialogs driven as a user does: the help of the container dialog, the account that the
// event log gives of a configuration that does not load, and a table column whose rule fails.
#include "JourneySupport.h"

#include "client/pages/DetailPanel.h"
#include "viewer/table/TextEditState.h"

#include <QDesktopServices>
#include <QListWidget>
#include <QTextBrowser>
#include <QUrl>

namespace kel::test {
namespace {

// clang-format off
const char* const PartsModel = R"kel(container wpModel {
  container Units {
    unit<UInt32> Plots: nrofrows = 3;
  }
  container Data;
}
)kel";
const char* const PlotsModel = R"kel(container wtModel {
  unit<UInt32> Plots: nrofrows = 3 {
    attribute<Float64> H: [25, 5, 15];
    attribute<Float64> W: [1, 2, 3];
    attribute<Float64> Sum: Expr = "H + W";
  }
}
)kel";
// clang-format on

/// Takes the addresses that the program hands to the desktop, so that no browser starts.
class OpenedAddresses : public QObject {
    Q_OBJECT
public:
    explicit OpenedAddresses(const QString& scheme) : m_Scheme(scheme) {
        QDesktopServices::setUrlHandler(m_Scheme, this, "Open");
    }
    ~OpenedAddresses() override { QDesktopServices::unsetUrlHandler(m_Scheme); }
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }

private:
    QString m_Scheme;
};

class WindowPartsJourneysTest : public CleanJourneyTest {
protected:
    /// The main window with the trace log on and the settings given, the event log shown as View > Event Log does.
    void StartWith(const QString& extraSettings = {}) {
        JourneyTestBase::Start(DataSettings() + "StatusFlags=" +
                               QString::number(ClientSettings::DefaultStatusFlags | 8) + "\n" + extraSettings);
        m_Window->SetEventLogVisible(true);
    }
    QStringList EventLogLines() const {
        QStringList lines;
        for (int i = 0; i != m_Window->EventLog()->count(); ++i)
            lines << m_Window->EventLog()->item(i)->text();
        return lines;
    }
};

// The container dialog's Help opens the help address through the desktop and tells so in the event log, as the
// main window's Help > Online Help does.
TEST_F(WindowPartsJourneysTest, TheContainerDialogsHelpOpensTheHelpAddressAndLogsTheCommand) {
    const QString address = QStringLiteral("https://help.tarkel.test/index.html");
    OpenedAddresses opened(QStringLiteral("https"));
    StartWith("HelpFileUrl=" + address + "\n");
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    ASSERT_TRUE(Open(Write("wpModel.kel", PartsModel))) << Failures();
    ClickItem("Data");

    QString caption;
    AnswerNextDialog([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        QPushButton* help = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "&Help")
                help = button;
        ASSERT_TRUE(help);
        ASSERT_TRUE(help->isEnabled());
        QTest::mouseClick(help, Qt::LeftButton);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "C&lose")
                QTest::mouseClick(button, Qt::LeftButton);
    });
    ChooseMenu({"&Insert", "Containe&r"});
    DrawAll();
    EXPECT_EQ(caption, "Insert Container");
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(address)});
    EXPECT_TRUE(EventLogLines().contains("CMD: " + address)) << EventLogLines().join('\n').toStdString();

    // The main window's Online Help writes the same line.
    m_Window->EventLog()->clear();
    ChooseMenu({"&Help", "&Online Help"});
    EXPECT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(EventLogLines(), QStringList{"CMD: " + address});
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A script that the library refuses to read raises out of the load; the event log still ends the load's account
// with "init failed", and the status bar tells that the configuration failed to load.
TEST_F(WindowPartsJourneysTest, AConfigurationThatRaisesWhileLoadingIsLoggedAsAFailedInit) {
    StartWith();
    const QString file =
        Write("wpBroken.kel", "container wpBroken {\n  unit<UInt32> U: nrofrows = 3\n  container C;\n}\n");
    EXPECT_FALSE(Open(file));
    DrawAll();
    EXPECT_FALSE(m_Window->CurrentConfiguration());
    ASSERT_FALSE(m_Errors.isEmpty()) << "the parse error is shown";
    EXPECT_TRUE(m_Errors.front().contains("wpBroken.kel")) << Failures();
    QStringList steps;
    for (const QString& line : EventLogLines())
        if (line.startsWith("TConfiguration.") || line == "created config" || line.startsWith("init "))
            steps << line;
    EXPECT_EQ(steps, (QStringList{"TConfiguration.LoadConfiguration: wpBroken.kel", "created config", "init failed"}))
        << EventLogLines().join('\n').toStdString();
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Failed to load configuration wpBroken.kel");
    // The refusal itself is what the libraries complained of; nothing else.
    const std::string complaints = m_Complaints.Take();
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;

    // A sound script loads afterwards, and its load ends "init ok".
    m_Window->EventLog()->clear();
    m_Errors.clear();
    ASSERT_TRUE(Open(Write("wpModel.kel", PartsModel))) << Failures();
    EXPECT_TRUE(EventLogLines().contains("init ok")) << EventLogLines().join('\n').toStdString();
}

// A column whose rule fails after the user renamed the attribute it names, through the header: choosing that
// column explains its value as the failure, and the program falls idle, so the header still draws what is typed.
TEST_F(WindowPartsJourneysTest, AColumnThatFailsAfterARenameIsExplainedAndTheWindowFallsIdle) {
    StartWith();
    ASSERT_TRUE(Open(Write("wtModel.kel", PlotsModel))) << Failures();
    ClickItem("Plots");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
    DrawAll();
    ASSERT_EQ(Windows().size(), 1u) << Failures();
    KelControl* frame = FrameOf(Windows().back());
    TableControl& table = TableOf(frame);
    TableHeaderControl* headers = static_cast<TableDataView*>(frame->View())->GetViewControl().GetHeader();
    ASSERT_EQ(table.NrEntries(), 4u) << "id, H, W and Sum";
    auto headerAt = [&](SizeT j) { return headers->GetHeader(j)->GetAbsDeviceRect(); };
    auto drawnHeader = [&](SizeT j) {
        const QImage& image = static_cast<DataView*>(frame->View())->GetImage();
        const qreal ratio = image.devicePixelRatio();
        const QRect r = headerAt(j);
        return image.copy(QRect(r.topLeft() * ratio, r.size() * ratio));
    };

    // H becomes Hx by a double click on its header, a letter and Enter; the rule of Sum names H no more.
    QTest::mouseDClick(frame, Qt::LeftButton, {}, headerAt(1).center());
    QTest::keyClicks(frame, "x");
    QTest::keyClick(frame, Qt::Key_Return);
    DrawAll();
    ASSERT_TRUE(Item("Plots/Hx")) << Failures();
    ASSERT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Plots/Sum")); }));

    QTest::mouseClick(frame, Qt::LeftButton, {}, headerAt(3).center());
    DrawAll();
    EXPECT_EQ(table.ColRange().caret, 3u);
    EXPECT_TRUE(m_Window->State().RunIdlePass()) << "still busy once the failed column is chosen";
    const QString page = m_Window->Details()->Browser()->toPlainText();
    EXPECT_TRUE(page.contains("Unknown identifier 'H'")) << page.toStdString();

    // The header's edit shows at once.
    const QImage before = drawnHeader(3);
    QTest::keyClick(frame, Qt::Key_F2);
    QTest::keyClicks(frame, "zz");
    DrawAll();
    EXPECT_TRUE(static_cast<DataView*>(frame->View())->GetTextEditState().IsEditing());
    EXPECT_NE(drawnHeader(3), before) << "the typed name is not drawn";
    QTest::keyClick(frame, Qt::Key_Escape);
    DrawAll();
    EXPECT_TRUE(Item("Plots/Sum")) << "Escape keeps the name";
    // What the libraries said of the failed rule is all that was logged.
    const std::string complaints = m_Complaints.Take();
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
}

} // namespace
} // namespace kel::test

#include "WindowPartsJourneysTest.moc"
