// Desktops, the histogram, the export dialogs, the Options dialog and the wizards that make items, as a user meets
// them in the main window: what the dialogs show and what they store.
#include "JourneySupport.h"

#include "client/app/ItemHelpers.h"
#include "client/dialogs/EditPropertyDialog.h"
#include "client/dialogs/SettingsDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace kel::test {
namespace {

// clang-format off
const char* const DesktopsModel = R"kel(container dwModel {
  container Units { unit<UInt32> Rows: nrofrows = 5; }
  container Data { attribute<UInt32> Twice (Units/Rows): Expr = "UInt32(id(Units/Rows)) * 2"; }
}
)kel";
// clang-format on

class DesktopsAndWizardsJourneysTest : public CleanJourneyTest {
protected:
    void StartWithModel() {
        Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cfg/dwModel.kel", DesktopsModel))) << Failures();
    }
    /// Chooses "<EMPTY DESKTOP>" in the template list of File > New Desktop... and hands each name question to
    /// `answer` with its number from 0; `answer` tells whether the program will ask again.
    using NameAnswer = std::function<bool(EditPropertyDialog*, int)>;
    void NewDesktopAnswering(const NameAnswer& answer) {
        AnswerNextDialog([this, answer](QWidget* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>();
            ASSERT_TRUE(list);
            const QList<QTreeWidgetItem*> rows = list->findItems("<EMPTY DESKTOP>", Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows[0]).center());
            AnswerName(answer, 0);
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        });
        ChooseMenu({"&File", "Ne&w Desktop..."});
        DrawAll();
    }
    void AnswerName(const NameAnswer& answer, int n) {
        AnswerNextDialog([this, answer, n](QWidget* asked) {
            auto* question = qobject_cast<EditPropertyDialog*>(asked);
            ASSERT_TRUE(question) << "the name is asked in a " << asked->metaObject()->className();
            if (answer(question, n))
                AnswerName(answer, n + 1);
        });
    }
};

// File > "Ne&w Desktop...": the name is asked in the program's one-value dialog, an edit box with "&Ok" and
// "&Cancel" under the title and no prompt of its own. A name that, trimmed, matches the description of a desktop in
// another letter case is refused with "(already exists)" in the title and the entry kept; blanks alone are refused
// without a reason; a new name makes the next free "Desktop_<n>" with its description and file and opens it.
TEST_F(DesktopsAndWizardsJourneysTest, ANewDesktopIsNamedInTheOneValueDialogUntilTheNameIsFree) {
    StartWithModel();
    NewDesktopAnswering([](EditPropertyDialog* q, int) {
        RetypeField(q->Edit(), "Work");
        QTest::mouseClick(q->OkButton(), Qt::LeftButton);
        return false;
    });
    ASSERT_TRUE(Item("DesktopRoot/Desktops/Desktop_0")) << Failures();

    QStringList titles, shown, labels, buttons;
    NewDesktopAnswering([&](EditPropertyDialog* q, int n) {
        titles << q->windowTitle();
        shown << q->Edit()->text();
        if (n == 0) {
            for (QLabel* label : q->findChildren<QLabel*>())
                labels << label->text();
            for (QPushButton* button : q->findChildren<QPushButton*>())
                if (button->isVisibleTo(q))
                    buttons << button->text();
        }
        const char* typed[] = {"  wORK ", "   ", "Second"};
        RetypeField(q->Edit(), typed[n]);
        QTest::mouseClick(q->OkButton(), Qt::LeftButton);
        return n < 2;
    });
    EXPECT_EQ(titles, QStringList({"New Desktop: name ", "New Desktop: name (already exists)", "New Desktop: name "}));
    EXPECT_EQ(shown, QStringList({"", "  wORK ", "   "})) << "each question holds the previous entry";
    EXPECT_TRUE(labels.isEmpty()) << labels.join('|').toStdString();
    EXPECT_EQ(buttons, QStringList({"&Ok", "&Cancel"}));

    const KEL_TreeItem* second = Item("DesktopRoot/Desktops/Desktop_1");
    ASSERT_TRUE(second) << Failures();
    EXPECT_EQ(PropertyText(second, "Descr"), "Second");
    EXPECT_EQ(PropertyText(second, "ConfigStore"), "Desktop_1.kel");
    EXPECT_FALSE(Item("DesktopRoot/Desktops/Desktop_2"));
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: Second");

    // Cancel leaves the open desktop as it is.
    NewDesktopAnswering([](EditPropertyDialog* q, int) {
        RetypeField(q->Edit(), "Third");
        QTest::mouseClick(q->CancelButton(), Qt::LeftButton);
        return false;
    });
    EXPECT_FALSE(Item("DesktopRoot/Desktops/Desktop_2"));
    EXPECT_EQ(m_Window->StatusText(MainWindow::StatusPanel::Desktop), "Desktop: Second");
}

// The sample's "Land use" desktop, with the detail pages hidden, holds a map at (0, 0) and a table at (700, 0). Left
// for a new desktop, which shows the detail pages, and opened again, its windows come back where they were stored.
TEST_F(DesktopsAndWizardsJourneysTest, WindowsOfADesktopOpenedAgainComeBackWhereTheyWereStored) {
    const QString sample = CopySample(true);
    Start(TracedSettings());
    m_Window->resize(1600, 1000);
    m_Window->show();
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample})) << Failures();
    DrawAll();
    auto geometries = [this] {
        QStringList shown;
        for (QMdiSubWindow* w : m_Window->MdiArea()->subWindowList())
            shown << QStringLiteral("%1 %2,%3 %4x%5")
                         .arg(w->windowTitle())
                         .arg(w->x())
                         .arg(w->y())
                         .arg(w->width())
                         .arg(w->height());
        shown.sort();
        return shown;
    };
    const QStringList first = geometries();
    ASSERT_EQ(first.size(), 2) << Failures();
    NewDesktop("Other");
    DrawAll();
    OpenDesktop("Land use");
    DrawAll();
    EXPECT_EQ(geometries(), first);
}

// The sample's "Land use" desktop holds a map whose palette names its classes Classes/LandUse, as the desktop file
// gives it. A table of the cells per class makes the desktop's own items for Classes/LandUse beside the palette;
// saved with the desktop and opened again, every window comes back and nothing fails.
TEST_F(DesktopsAndWizardsJourneysTest, ADesktopSavedWithATableOfTheLandUseClassesOpensAgain) {
    const QString sample = CopySample(true);
    Start(TracedSettings());
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample})) << Failures();
    DrawAll();
    ASSERT_TRUE(FrameOfStyle(ViewStyle::Map)) << Failures();
    ASSERT_TRUE(OpenTableOf("Results/CellsPerClass")) << Failures();
    const std::size_t shown = Windows().size();
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    ASSERT_TRUE(m_Window->Root()) << Failures();
    EXPECT_EQ(Windows().size(), shown) << Failures();
    KelControl* map = FrameOfStyle(ViewStyle::Map);
    ASSERT_TRUE(map && map->View()) << Failures();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Tools > Options, "Current configuration": a colour field opens the colour dialog when it is clicked or entered with
// Tab, once. The key that closes the colour dialog (Escape or Enter) is released over the field, which then has the
// focus again: that opens nothing, else the dialog could never be closed from the keyboard. The colours chosen are
// what "&Ok" keeps.
TEST_F(DesktopsAndWizardsJourneysTest, AColourFieldOpensTheColourDialogOnceAndNotOnTheKeyThatClosedIt) {
    StartWithModel();
    int asked = 0;
    const QColor answers[] = {QColor(0, 160, 0), QColor(200, 100, 0)};
    SettingsDialog::SetColorChooser([&](const QColor&, QWidget*) { return answers[std::min(asked++, 1)]; });
    int askedAfterTab = -1, askedAfterKeys = -1, askedAfterClick = -1;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* options = qobject_cast<SettingsDialog*>(dialog);
        ASSERT_TRUE(options);
        ClickPage(options->Pages(), "Current configuration");
        QLineEdit* noData = options->ColorField(OptionSettings::Color::NoData);
        QLineEdit* background = options->ColorField(OptionSettings::Color::Background);
        noData->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, 0) << "a focus that the user did not move there opens nothing";
        QTest::keyClick(noData, Qt::Key_Tab);
        QCoreApplication::processEvents();
        askedAfterTab = asked;
        EXPECT_TRUE(background->hasFocus());
        // The colour dialog has closed; the release of its closing key comes to the field that has the focus.
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return})
            QTest::keyRelease(background, key);
        QCoreApplication::processEvents();
        askedAfterKeys = asked;
        QTest::mouseClick(options->ColorField(OptionSettings::Color::RampStart), Qt::LeftButton);
        QCoreApplication::processEvents();
        askedAfterClick = asked;
        QTest::mouseClick(options->OkButton(), Qt::LeftButton);
    });
    ChooseMenu({"&Tools", "&Options"});
    DrawAll();
    SettingsDialog::SetColorChooser({});
    EXPECT_EQ(askedAfterTab, 1) << "entering the field with Tab opens the colour dialog once";
    EXPECT_EQ(askedAfterKeys, 1) << "the released key reopened the colour dialog";
    EXPECT_EQ(askedAfterClick, 2);

    QColor background, rampStart;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* options = qobject_cast<SettingsDialog*>(dialog);
        ASSERT_TRUE(options);
        background = options->ColorField(OptionSettings::Color::Background)->property("color").value<QColor>();
        rampStart = options->ColorField(OptionSettings::Color::RampStart)->property("color").value<QColor>();
        QTest::mouseClick(options->CancelButton(), Qt::LeftButton);
    });
    ChooseMenu({"&Tools", "&Options"});
    DrawAll();
    EXPECT_EQ(background, answers[0]) << background.name().toStdString();
    EXPECT_EQ(rampStart, answers[1]) << rampStart.name().toStdString();
}

} // namespace
} // namespace kel::test
