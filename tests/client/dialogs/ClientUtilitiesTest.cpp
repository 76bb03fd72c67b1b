/*
 * Runs the file-name helpers on plain strings and drives small client dialogs as a user would, by
 * clicks and keys. A modal dialog holds up the call that opens it, so the action for it is handed
 * to WhenOpen before that call, and its checks run while the call waits. The list box is a plain
 * widget, shown by a fixture that also collects the messages meant for the user. The information
 * window reaches its surroundings through callbacks onto local variables, where the test can read
 * what was stored.
 */
#include "client/dialogs/DualListBox.h"
#include "client/dialogs/EditPropertyDialog.h"
#include "client/dialogs/FileNameParts.h"
#include "client/dialogs/OptionalInfo.h"

#include "client/pages/GuiTestApp.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QTreeView>

#include <gtest/gtest.h>

namespace kel::test {
namespace {

TEST(FileNames, TestsAndSplitsNames) {
    // Each name breaks one rule: it is empty, ends in a dot, starts with a blank, or holds a
    // separator, a reserved character or a control character, here the byte 1.
    for (const char* bad : {"", "name.", " name", "a:b", "a/b", "a\\b", "a|b", "a?", "a\"b", "a\x01"})
        EXPECT_FALSE(IsValidFileName(QString::fromUtf8(bad))) << bad;
    for (const char* good : {"Desktop 2", "a1_b", "Kaart één"})
        EXPECT_TRUE(IsValidFileName(QString::fromUtf8(good))) << good;
    // The dot in "my.folder" belongs to a folder, so it starts no extension; of "file.tar.gz" just
    // the last part counts.
    EXPECT_EQ(ExtractExt("/data/my.folder/file"), "");
    EXPECT_EQ(ExtractExt("/data/file.tar.gz"), ".gz");
    EXPECT_EQ(ExtractName("/data/My File.kel"), "My File.kel");
    EXPECT_EQ(ExtractPath("/data/My File.kel"), "/data/");
    EXPECT_EQ(ExtractDir("/data/My File.kel"), "/data");
    // ExtractDir drops the closing separator that ExtractPath keeps, except where the folder is a
    // root: "/" without its separator would be empty, and "C:" would no longer name the root of
    // the drive.
    EXPECT_EQ(ExtractDir("/file"), "/");
    EXPECT_EQ(ExtractDir("C:\\file"), "C:\\");
    EXPECT_EQ(ExtractDir("//file"), "//");
}

TEST(EditPropertyDialog, ReadOnlyClosesOnEnterAsOkWithItsValueAndAPasswordIsMasked) {
    GuiTestApp();
    QString value = QStringLiteral("secret");
    WhenOpen(ActiveModal<EditPropertyDialog>, [](EditPropertyDialog* dialog) {
        EXPECT_EQ(dialog->Edit()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(dialog->Edit()->isReadOnly());
        EXPECT_FALSE(dialog->OkButton()->isVisible());
        EXPECT_EQ(dialog->CancelButton()->text(), "Close");
        // Return counts as OK although the OK button is hidden, so Execute gives true; the value
        // stays "secret" because the field is read-only.
        Key(dialog->Edit(), Qt::Key_Return);
    });
    // EchoOf derives the masking from the property's name: "password" in small letters is masked,
    // "Descr" is plain.
    EXPECT_TRUE(EditPropertyDialog::Execute(QStringLiteral("Password"), value, EditPropertyDialog::Mode::ReadOnly,
                                            EditPropertyDialog::EchoOf(QStringLiteral("password"))));
    EXPECT_EQ(EditPropertyDialog::EchoOf(QStringLiteral("Descr")), EditPropertyDialog::Echo::Plain);
    EXPECT_EQ(value, "secret");

    WhenOpen(ActiveModal<EditPropertyDialog>, [](EditPropertyDialog* dialog) {
        EXPECT_EQ(dialog->Edit()->echoMode(), QLineEdit::Normal);
        // The field opens with the old value, so it is selected first and the typed "new" replaces
        // "secret" instead of mixing with it.
        dialog->Edit()->selectAll();
        Type(dialog->Edit(), "new");
        Key(dialog->Edit(), Qt::Key_Return);
    });
    EXPECT_TRUE(EditPropertyDialog::Execute(QStringLiteral("Label"), value, EditPropertyDialog::Mode::Editable));
    EXPECT_EQ(value, "new");

    // Escape drops what was typed: Execute gives false and the caller's value is still "new" from
    // the round before.
    WhenOpen(ActiveModal<EditPropertyDialog>, [](EditPropertyDialog* dialog) {
        Type(dialog->Edit(), "more");
        Key(dialog->Edit(), Qt::Key_Escape);
    });
    EXPECT_FALSE(EditPropertyDialog::Execute(QStringLiteral("Label"), value, EditPropertyDialog::Mode::Editable));
    EXPECT_EQ(value, "new");
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

class DualListBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTestApp();
        m_PreviousSink = SetUserMessageSink([this](const QString& text) { m_Messages << text; });
        m_Box = std::make_unique<DualListBox>();
        m_Box->resize(400, 200);
        m_Box->show();
    }
    // The sink set in SetUp captures this fixture, so the previous one has to return before the
    // fixture is destroyed.
    void TearDown() override { SetUserMessageSink(m_PreviousSink); }
    // The number is padded to three digits, so that the sorted list keeps numeric order, "item
    // 002" before "item 010", and row i holds item i.
    void Fill(int count) {
        for (int i = 0; i < count; ++i)
            m_Box->AddSourceItem(QStringLiteral("item %1").arg(i, 3, 10, QLatin1Char('0')), i);
    }

    std::unique_ptr<DualListBox> m_Box;
    QStringList m_Messages;
    UserMessageSink m_PreviousSink;
};

TEST_F(DualListBoxTest, MovesEntriesAndKeepsTheSourceSelected) {
    m_Box->AddSourceItem("c", 3);
    m_Box->AddSourceItem("a", 1);
    m_Box->AddSourceItem("b", 2);
    EXPECT_FALSE(m_Box->ExcludeButton()->isEnabled());
    EXPECT_FALSE(m_Box->ExcludeAllButton()->isEnabled());
    int changes = 0;
    QObject::connect(m_Box.get(), &DualListBox::selectionChanged, [&] { ++changes; });
    m_Box->SourceList()->item(1)->setSelected(true); // "b": the lists are sorted
    Click(m_Box->IncludeButton());
    EXPECT_EQ(m_Box->DestinationTexts(), QStringList{"b"});
    EXPECT_EQ(m_Box->DestinationObjects(), QList<QVariant>{2});
    ASSERT_EQ(m_Box->SourceList()->selectedItems().size(), 1);
    EXPECT_EQ(m_Box->SourceList()->selectedItems()[0]->text(), "c") << "the entry now at the place of the first";
    EXPECT_TRUE(m_Box->ExcludeButton()->isEnabled());
    Click(m_Box->IncludeAllButton());
    EXPECT_EQ(m_Box->DestinationTexts(), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(m_Box->IncludeButton()->isEnabled());
    Click(m_Box->ExcludeAllButton());
    EXPECT_EQ(m_Box->SourceList()->count(), 3);
    // Three clicks give three signals: moving two entries by "include all" or three by "exclude
    // all" counts as one change.
    EXPECT_EQ(changes, 3);
}

TEST_F(DualListBoxTest, LimitsTheDestination) {
    Fill(100);
    m_Box->SetMaxSelection(100);
    for (int i = 0; i < 99; ++i)
        m_Box->SourceList()->item(i)->setSelected(true);
    Click(m_Box->IncludeButton());
    EXPECT_EQ(m_Box->DestinationList()->count(), 99);
    // With 99 of 100 taken all selected entries go, even beyond the maximum.
    m_Box->AddSourceItem("extra");
    m_Box->SourceList()->selectAll();
    Click(m_Box->IncludeButton());
    EXPECT_EQ(m_Box->DestinationList()->count(), 101);
    // With 101 entries taken the next one is refused. The list then holds a single message, so
    // going from 99 to 101 gave none.
    m_Box->AddSourceItem("more");
    m_Box->SourceList()->selectAll();
    Click(m_Box->IncludeButton());
    EXPECT_EQ(m_Messages, QStringList{"Maximum allowed: 100"});

    auto other = std::make_unique<DualListBox>();
    m_Box = std::move(other);
    Fill(100);
    for (int i = 0; i < 40; ++i)
        m_Box->SourceList()->item(i)->setSelected(true);
    Click(m_Box->IncludeButton());
    // The refusal is for the whole move: none of the 60 entries goes over, rather than as many as
    // would fit.
    Click(m_Box->IncludeAllButton());
    EXPECT_EQ(m_Box->DestinationList()->count(), 40) << "60 and 40 make the maximum: refused";
    EXPECT_EQ(m_Box->SourceList()->count(), 60);
    EXPECT_EQ(m_Messages.size(), 2);
    // Zero does not become the limit; the box still reports 100.
    m_Box->SetMaxSelection(0);
    EXPECT_EQ(m_Box->MaxSelection(), 100);
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST(OptionalInfo, ShowsAProjectPageUntilTheUserHidesIt) {
    GuiTestApp();
    TempFolder folder;
    folder.Write("Disclaimer.htm", "<HTML><BODY><P>Use at your own risk.</P>"
                                   "<A HREF=\"https://example.org/Terms\">terms</A></BODY></HTML>");
    // QMap::value gives 0 for a kind that was never stored, so a page counts as not hidden until
    // the user says so.
    QMap<int, int> hidden;
    QStringList opened;
    OptionalInfoEnvironment env;
    env.configurationLoaded = [] { return true; };
    env.expand = [&](const QString& text) { return QString(text).replace("%projDir%", folder.Path().c_str()); };
    env.hidden = [&](int kind) { return hidden.value(kind); };
    env.setHidden = [&](int kind, int value) { hidden[kind] = value; };
    env.helpFileUrl = [] { return QStringLiteral("https://example.org/Help"); };
    env.openAddress = [&](const QString& address) { opened << address; };

    WhenOpen(ActiveModal<OptionalInfo>, [](OptionalInfo* window) {
        EXPECT_EQ(window->windowTitle(), "Information");
        EXPECT_TRUE(window->Browser()->toPlainText().contains("Use at your own risk."))
            << window->Browser()->toPlainText().toStdString();
        EXPECT_FALSE(window->HideBox()->isChecked());
        // The click lands 8 pixels from the left, on the tick box itself; the centre of a check
        // box stretched wider than its label does not react.
        Click(window->HideBox(), QPoint(8, window->HideBox()->height() / 2));
        Click(window->OkButton());
    });
    EXPECT_TRUE(OptionalInfo::ShowInfo(OptionalInfo::Kind::Disclaimer, false, env));
    EXPECT_EQ(hidden.value(0), 1);
    // No action waits for a dialog here, because a hidden or missing page must return false
    // without opening one.
    EXPECT_FALSE(OptionalInfo::ShowInfo(OptionalInfo::Kind::Disclaimer, false, env)) << "hidden by the user";
    EXPECT_FALSE(OptionalInfo::ShowInfo(OptionalInfo::Kind::CopyRight, false, env)) << "no such file";

    // Forced, it shows also when hidden; Cancel leaves the stored value.
    WhenOpen(ActiveModal<OptionalInfo>, [](OptionalInfo* window) {
        EXPECT_TRUE(window->HideBox()->isChecked());
        // The tick is taken away and then cancelled, so the stored 1 must survive; storing on the
        // click itself would leave 0.
        Click(window->HideBox(), QPoint(8, window->HideBox()->height() / 2));
        Click(window->CancelButton());
    });
    EXPECT_TRUE(OptionalInfo::ShowInfo(OptionalInfo::Kind::Disclaimer, true, env));
    EXPECT_EQ(hidden.value(0), 1);

    // The help page is remote: a link for the user's browser.
    WhenOpen(ActiveModal<OptionalInfo>, [](OptionalInfo* window) {
        EXPECT_TRUE(window->Browser()->toPlainText().contains("https://example.org/Help"));
        Click(window->OkButton());
    });
    EXPECT_TRUE(OptionalInfo::ShowInfo(OptionalInfo::Kind::Help, false, env));
    // Without a loaded configuration nothing is shown, not even when forced.
    env.configurationLoaded = [] { return false; };
    EXPECT_FALSE(OptionalInfo::ShowInfo(OptionalInfo::Kind::Help, true, env));
}

} // namespace
} // namespace kel::test
