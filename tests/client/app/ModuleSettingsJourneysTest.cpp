// The client's own settings, checks and views as the user meets them: the help pages without a help address, a
// command on a failed item answered with Ignore, the histogram's dialog and bars, and a table whose domain is kept
// in tiles, scrolled to its later tiles.
#include "JourneySupport.h"

#include "client/app/IniFile.h"
#include "client/dialogs/ErrorDialog.h"
#include "client/views/HistogramParameters.h"

#include "viewer/table/DataItemColumn.h"

#include "core/api/Environment.h"
#include "core/platform/Settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBrowser>

namespace kel::test {
namespace {

const char* const SettingsModel = R"kel(container msModel {
  unit<UInt32> Rows: nrofrows = 1000;
  unit<UInt32> TiledRows: Expr = "TiledUnit(convert(100, Rows))" {
    attribute<UInt32> Triple: Expr = "UInt32(id(TiledRows)) * 3";
  }
  unit<UInt8> Kind: nrofrows = 4 { attribute<String> Label: ["low", "mid", "high", "none"]; }
  attribute<Kind> Sort (Rows): Expr = "value(UInt32(id(Rows)) % 3, Kind)";
}
)kel";

class ModuleSettingsJourneysTest : public CleanJourneyTest {
protected:
    void StartWithTheModel() {
        Start(TracedSettings());
        ASSERT_TRUE(Open(Write("msModel.kel", SettingsModel))) << Failures();
        DrawAll();
    }
    /// Whether the table shows what the same table drawn at once shows.
    static bool DrawnAsAtOnce(KelControl* table) {
        auto& view = *static_cast<DataView*>(table->View());
        QImage atOnce(view.GetImage().size(), view.GetImage().format());
        atOnce.setDevicePixelRatio(view.GetImage().devicePixelRatio());
        atOnce.fill(Qt::white);
        view.DrawToImage(atOnce, QPoint(0, 0));
        return view.GetImage() == atOnce;
    }
    QStringList EventLogLines() const {
        QStringList lines;
        for (int i = 0; i != m_Window->EventLog()->count(); ++i)
            lines << m_Window->EventLog()->item(i)->text();
        return lines;
    }
};

// Help > Index without a help address in the settings: the information window says there is no page, where it
// showed the project's folder as if that were the help; Online Help then opens nothing and logs no command.
TEST_F(ModuleSettingsJourneysTest, HelpIndexWithoutAHelpAddressShowsNoPage) {
    StartWithTheModel();
    ASSERT_TRUE(m_Settings->GetString(SettingText::HelpFileUrl).isEmpty());
    QString caption, shown;
    AnswerNextDialog([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        auto* browser = dialog->findChild<QTextBrowser*>();
        ASSERT_TRUE(browser);
        shown = browser->toPlainText();
        QPushButton* cancel = ButtonOf(dialog, "&Cancel");
        ASSERT_TRUE(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    ChooseMenu({"&Help", "&Index"});
    DrawAll();
    EXPECT_EQ(caption, "Information");
    EXPECT_EQ(shown, "No page");

    m_Window->EventLog()->clear();
    ChooseMenu({"&Help", "&Online Help"});
    DrawAll();
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_EQ(EventLogLines().filter("CMD:"), QStringList());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table asked for a failed item: the error box tells why; with "&Ok" no table opens, with "&Ignore" the command
// goes on and the table opens, and the next command on the item asks again.
TEST_F(ModuleSettingsJourneysTest, IgnoreInTheErrorBoxOfAFailedItemLetsTheCommandGoOn) {
    Start(TracedSettings());
    ASSERT_TRUE(Open(Write("msBroken.kel", "container msBroken {\n  unit<UInt32> Rows: nrofrows = 3;\n"
                                           "  attribute<Float64> Broken (Rows): Expr = \"NoSuchThing * 2.0\";\n}\n")))
        << Failures();
    DrawAll();
    const KEL_TreeItem* broken = Item("Broken");
    ASSERT_TRUE(broken);
    KelSession::Call([&] { KEL_TreeItem_Update(broken); });
    ASSERT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(broken); }));
    // Each error shows in the program's own box, which the user answers with the button of the moment.
    bool ignore = false;
    m_Window->State().SetErrorDialog([this, &ignore](const QString& text) {
        m_Errors << text;
        WhenOpen([] { return qobject_cast<ErrorDialog*>(QApplication::activeModalWidget()); },
                 [ignore](QWidget* dialog) {
                     auto* box = static_cast<ErrorDialog*>(dialog);
                     QTest::mouseClick(ignore ? box->IgnoreButton() : box->OkButton(), Qt::LeftButton);
                 });
        return ErrorDialog::ShowError(text, m_Window.get()) == ErrorDialog::Ignore ? ClientState::ErrorChoice::Ignore
                                                                                   : ClientState::ErrorChoice::Ok;
    });
    auto tableKeys = [this] {
        ClickItem("Broken");
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_D,
                        Qt::ControlModifier);
        DrawAll();
    };

    const std::size_t before = Windows().size();
    tableKeys();
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors[0].contains(" Failed because: \n")) << Failures();
    EXPECT_TRUE(m_Errors[0].contains("NoSuchThing")) << Failures();
    EXPECT_EQ(Windows().size(), before) << "Ok stops the command";

    ignore = true;
    tableKeys();
    EXPECT_EQ(m_Errors.size(), 2) << Failures();
    EXPECT_EQ(Windows().size(), before + 1) << "Ignore lets the table open";

    ignore = false;
    tableKeys();
    EXPECT_EQ(m_Errors.size(), 3) << "the next check asks again";
    EXPECT_EQ(Windows().size(), before + 1);
    m_Errors.clear();
    // The libraries told of the rule's fault, and of nothing else.
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("NoSuchThing"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
}

// View > Histogram: the parameters dialog's caption and list, one bar per class with the class labels, the number
// of a class that no element falls in, and the titles of the axes.
TEST_F(ModuleSettingsJourneysTest, TheHistogramCountsPerClassWithItsLabels) {
    StartWithTheModel();
    ClickItem("Sort");
    const HistogramJourney seen = OpenHistogram();
    EXPECT_EQ(seen.caption, "Histogram parameters");
    EXPECT_EQ(seen.offered, HistogramParameters::c_NoClassification);
    HistogramControl* histogram = seen.histogram;
    ASSERT_TRUE(histogram) << Failures();
    const std::vector<HistogramBar>& bars = histogram->Chart()->Bars();
    ASSERT_EQ(bars.size(), 4u);
    const std::pair<double, const char*> expected[] = {{334, "low"}, {333, "mid"}, {333, "high"}, {0, "3"}};
    for (std::size_t i = 0; i != bars.size(); ++i) {
        EXPECT_EQ(bars[i].x, i);
        EXPECT_EQ(bars[i].count, expected[i].first) << i;
        EXPECT_EQ(bars[i].label, expected[i].second) << i;
    }
    EXPECT_EQ(histogram->Chart()->Titles().left, "Count[Rows]");
    EXPECT_EQ(histogram->Chart()->Titles().bottom, "Kind");
    EXPECT_TRUE(seen.window->windowTitle().contains("HistogramView")) << seen.window->windowTitle().toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table of a domain kept in tiles of 100 rows, scrolled to the rows of later tiles as a user does: Ctrl+End, Page
// Up and Down, the wheel and the scroll bar's slider. The cursor's row, the values of the rows in sight and what
// is drawn follow, as the same table drawn at once shows them.
TEST_F(ModuleSettingsJourneysTest, ATableOfATiledDomainScrollsToItsLaterTiles) {
    StartWithTheModel();
    KelControl* table = OpenTableOf("TiledRows");
    ASSERT_TRUE(table && table->View()) << Failures();
    TableControl& rows = TableOf(table);
    ASSERT_EQ(rows.NrRows(), 1000u);
    DataItemColumn* triple = ColumnNamed(table, "Triple");
    ASSERT_TRUE(triple) << Failures();
    const QRect sight = static_cast<TableDataView*>(table->View())->GetViewControl().GetTablePort().GetEntriesArea();
    auto inSight = [&](UInt32 row) { return sight.contains(triple->CellRect(row)); };
    auto shown = [&](UInt32 row) { return std::string(triple->GetOrgText(row).c_str()); };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(table, k, modifiers);
        DrawAll();
    };
    QTest::mouseClick(table, Qt::LeftButton, {}, triple->CellRect(1).center());
    DrawAll();
    ASSERT_EQ(rows.RowRange().caret, 1u);

    ScrollPort& port = static_cast<TableDataView*>(table->View())->GetViewControl().GetTablePort();
    // Ctrl+End and Ctrl+Home scroll to the last rows and back and leave the cursor where it is.
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(rows.RowRange().caret, 1u);
    EXPECT_TRUE(inSight(999));
    EXPECT_TRUE(DrawnAsAtOnce(table)) << "after Ctrl+End";
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(inSight(0));
    EXPECT_EQ(rows.RowRange().caret, 1u);

    // End moves the cursor to the last row, in the last tile; Page Up ten rows back, into the rows of that tile.
    key(Qt::Key_End);
    EXPECT_EQ(rows.RowRange().caret, 999u);
    EXPECT_TRUE(inSight(999));
    EXPECT_EQ(shown(999), "2997");
    EXPECT_TRUE(DrawnAsAtOnce(table)) << "after End";
    key(Qt::Key_PageUp);
    EXPECT_EQ(rows.RowRange().caret, 989u);
    EXPECT_TRUE(inSight(989));
    EXPECT_EQ(shown(989), "2967");
    key(Qt::Key_Home);
    EXPECT_EQ(rows.RowRange().caret, 0u);
    // Page Down 30 times: ten rows each, through the first three tiles.
    for (int i = 0; i != 30; ++i)
        QTest::keyClick(table, Qt::Key_PageDown);
    DrawAll();
    EXPECT_EQ(rows.RowRange().caret, 300u);
    EXPECT_TRUE(inSight(300));
    EXPECT_EQ(shown(300), "900");
    EXPECT_TRUE(DrawnAsAtOnce(table)) << "after 30 pages";

    // The wheel: a notch of 120 back moves the cursor a row down, two notches two rows.
    const UInt32 before = rows.RowRange().caret;
    for (const auto& [delta, moved] : {std::pair{-120, 1u}, std::pair{-240, 3u}}) {
        TurnWheel(table, triple->CellRect(rows.RowRange().caret).center(), delta);
        EXPECT_EQ(rows.RowRange().caret, before + moved) << delta;
    }
    EXPECT_TRUE(inSight(rows.RowRange().caret));

    // The scroll bar's slider dragged to the end of its groove shows the last rows.
    QScrollBar* bar = port.GetScrollBar(Qt::Vertical);
    ASSERT_TRUE(bar && bar->isVisible());
    key(Qt::Key_Home);
    ASSERT_FALSE(inSight(999));
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    Drag(bar, slider.center(), QPoint(slider.center().x(), bar->height() + 50));
    DrawAll();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(inSight(999));
    EXPECT_EQ(rows.RowRange().caret, 0u) << "the bar scrolls without moving the cursor";
    EXPECT_TRUE(DrawnAsAtOnce(table)) << "after the slider";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Tools > Options in administrator mode, a model's data already read: a new LocalDataDir is told to take effect
// at the next start, and Multi Threading reaches the libraries at once; both are stored for the next start, which
// reads them back. The same folder again tells nothing.
TEST_F(ModuleSettingsJourneysTest, TheOptionsStoreANewDataFolderAndTheThreadBitsForTheNextStart) {
    Start(TracedSettings(std::uint32_t(StatusFlag::AdminMode)));
    ASSERT_TRUE(Open(Write("msModel.kel", SettingsModel))) << Failures();
    ASSERT_TRUE(KEL_Appl_LocalDataDirWasUsed());
    const QString folder = QString::fromStdString(m_Folder / "otherLocal");
    auto answerOptions = [this](const QString& localDataDir, bool threads) {
        AnswerNextDialog([localDataDir, threads](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Options");
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->text() == "&LocalDataDir:")
                    if (auto* field = qobject_cast<QLineEdit*>(label->buddy())) {
                        field->selectAll();
                        QTest::keyClicks(field, localDataDir);
                    }
            for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
                if (box->text() == "&Multi Threading (experimental)" && box->isChecked() != threads) {
                    ASSERT_TRUE(box->isEnabled());
                    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
                }
            QPushButton* ok = ButtonOf(dialog, "&Ok");
            ASSERT_TRUE(ok && ok->isEnabled());
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        ChooseMenu({"&Tools", "&Options"});
        DrawAll();
    };
    answerOptions(folder, true);
    EXPECT_EQ(m_Messages, QStringList{"new LocalDataDur only becomes active after restarting the Tarkel"});
    EXPECT_TRUE(GetRegStatusFlags() & 256) << "the libraries calculate with threads";
    const IniFile stored(m_Settings->FileName());
    EXPECT_EQ(stored.Value("Settings", "LocalDataDir", {}), folder);
    EXPECT_TRUE(stored.Integer("Settings", "StatusFlags", 0) & 256);

    m_Messages.clear();
    answerOptions(folder, false);
    EXPECT_EQ(m_Messages, QStringList()) << "the same folder";
    EXPECT_FALSE(GetRegStatusFlags() & 256);
    EXPECT_FALSE(IniFile(m_Settings->FileName()).Integer("Settings", "StatusFlags", 0) & 256);

    // The next start reads the folder back.
    MakeWindow();
    EXPECT_EQ(m_Settings->GetString(SettingText::LocalDataDir), folder);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
