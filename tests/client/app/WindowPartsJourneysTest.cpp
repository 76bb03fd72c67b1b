// The client's windows and dialogs driven as a user does: the help of the container dialog, the account that the
// event log gives of a configuration that does not load, a table column whose rule fails, and columns sized and
// moved by their headers.
#include "JourneySupport.h"

#include "client/pages/DetailPanel.h"
#include "viewer/table/DataItemColumn.h"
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
        JourneyTestBase::Start(TracedSettings() + extraSettings);
        m_Window->SetEventLogVisible(true);
    }
    /// The table of the plots model, opened as the user does: its unit chosen in the tree and Ctrl+D.
    KelControl* OpenPlotsTable() {
        EXPECT_TRUE(Open(Write("wtModel.kel", PlotsModel))) << Failures();
        return OpenTableOf("Plots");
    }
    static QImage Drawn(KelControl* frame, const QRect& r) {
        const QImage& image = static_cast<DataView*>(frame->View())->GetImage();
        const qreal ratio = image.devicePixelRatio();
        return image.copy(QRect(r.topLeft() * ratio, r.size() * ratio));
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
    KelControl* frame = OpenPlotsTable();
    ASSERT_TRUE(frame && frame->View());
    TableControl& table = TableOf(frame);
    ASSERT_EQ(table.NrEntries(), 4u) << "id, H, W and Sum";
    auto drawnHeader = [&](SizeT j) { return Drawn(frame, HeaderRect(frame, j)); };

    // H becomes Hx by a double click on its header, a letter and Enter; the rule of Sum names H no more.
    QTest::mouseDClick(frame, Qt::LeftButton, {}, HeaderRect(frame, 1).center());
    QTest::keyClicks(frame, "x");
    QTest::keyClick(frame, Qt::Key_Return);
    DrawAll();
    ASSERT_TRUE(Item("Plots/Hx")) << Failures();
    ASSERT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Plots/Sum")); }));

    QTest::mouseClick(frame, Qt::LeftButton, {}, HeaderRect(frame, 3).center());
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

// Dragging the right edge of a header sizes its column and selects it, as a click on the header does; the column
// keeps at least its minimum width however far left the mouse goes.
TEST_F(WindowPartsJourneysTest, DraggingAHeaderEdgeSelectsTheColumnItSizes) {
    StartWith();
    KelControl* frame = OpenPlotsTable();
    ASSERT_TRUE(frame && frame->View());
    TableControl& table = TableOf(frame);
    ASSERT_EQ(table.NrEntries(), 4u);
    // A pixel of the header right of its text: white, or inverted while its column is selected.
    auto headerShows = [&](SizeT j) {
        const QRect r = HeaderRect(frame, j);
        return Drawn(frame, QRect(r.right() - 3, r.center().y(), 1, 1)).pixelColor(0, 0);
    };
    QTest::mouseClick(frame, Qt::LeftButton, {}, table.GetColumn(1)->CellRect(1).center());
    DrawAll();
    ASSERT_EQ(table.ColRange().caret, 1u);
    ASSERT_NE(headerShows(1), QColor(Qt::white));

    // The right edge of W's header dragged to where the mouse is released.
    auto dragEdge = [&](int toX) {
        const QRect w = HeaderRect(frame, 2);
        const QPoint press(w.right() - 1, w.center().y());
        QTest::mousePress(frame, Qt::LeftButton, {}, press);
        DragTo(frame, QPoint(toX, press.y()));
        QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(toX, press.y()));
        DrawAll();
    };
    const int left = table.GetColumn(2)->GetAbsDeviceRect().left();
    dragEdge(left + 30);
    EXPECT_EQ(table.GetColumn(2)->CellWidth(), 30);
    EXPECT_EQ(table.ColRange().begin, 2u);
    EXPECT_EQ(table.ColRange().caret, 2u);
    EXPECT_EQ(table.ColRange().end, 2u);
    EXPECT_EQ(table.RowRange().begin, 0u);
    EXPECT_EQ(table.RowRange().end, 2u) << "every row of the sized column";
    // The sized column's cells show selected, those of the column chosen before no longer: a pixel right of the
    // text of each cell.
    auto cellShows = [&](SizeT j, UInt32 row) {
        const QRect cell = table.GetColumn(j)->CellRect(row);
        return Drawn(frame, QRect(cell.right() - 3, cell.center().y(), 1, 1)).pixelColor(0, 0);
    };
    EXPECT_NE(cellShows(2, 0), QColor(Qt::white));
    EXPECT_NE(cellShows(2, 2), QColor(Qt::white));
    EXPECT_EQ(cellShows(1, 0), QColor(Qt::white));
    EXPECT_EQ(cellShows(1, 2), QColor(Qt::white));

    // However far left the mouse goes, the column keeps its minimum width.
    dragEdge(left - 40);
    EXPECT_EQ(table.GetColumn(2)->CellWidth(), DataItemColumn::c_MinWidth);
    EXPECT_EQ(table.ColRange().caret, 2u);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A header dragged onto another moves its column there, and the column stays the selected one: the press chose
// it, and after the drop the selection shows on it in its new place, not on the column now where it was.
TEST_F(WindowPartsJourneysTest, AColumnMovedByItsHeaderStaysSelected) {
    StartWith();
    KelControl* frame = OpenPlotsTable();
    ASSERT_TRUE(frame && frame->View());
    TableControl& table = TableOf(frame);
    ASSERT_EQ(table.NrEntries(), 4u);
    auto nameOf = [&](SizeT j) {
        const AbstrDataItem* attr = table.GetColumn(j)->GetActiveAttr();
        return attr ? std::string(attr->GetName()) : std::string();
    };
    auto cellShows = [&](SizeT j, UInt32 row) {
        const QRect cell = table.GetColumn(j)->CellRect(row);
        return Drawn(frame, QRect(cell.right() - 3, cell.center().y(), 1, 1)).pixelColor(0, 0);
    };
    ASSERT_EQ(nameOf(2), "W");

    // W's header pressed, dragged over H's onto the id column's, and released there.
    const QPoint press = HeaderRect(frame, 2).center();
    QTest::mousePress(frame, Qt::LeftButton, {}, press);
    DragTo(frame, HeaderRect(frame, 1).center());
    DragTo(frame, HeaderRect(frame, 0).center());
    QTest::mouseRelease(frame, Qt::LeftButton, {}, HeaderRect(frame, 0).center());
    DrawAll();
    ASSERT_EQ(nameOf(0), "W") << "leftwards the column goes in front of the target";
    EXPECT_EQ(nameOf(2), "H");
    EXPECT_EQ(table.ColRange().begin, 0u);
    EXPECT_EQ(table.ColRange().caret, 0u);
    EXPECT_EQ(table.ColRange().end, 0u);
    // The cursor stays in the first row; the other rows of the selected column show inverted.
    EXPECT_NE(cellShows(0, 1), QColor(Qt::white)) << "W shows selected";
    EXPECT_NE(cellShows(0, 2), QColor(Qt::white));
    EXPECT_EQ(cellShows(2, 1), QColor(Qt::white)) << "H, now where W was, does not";
    EXPECT_EQ(cellShows(2, 2), QColor(Qt::white));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test

#include "WindowPartsJourneysTest.moc"
