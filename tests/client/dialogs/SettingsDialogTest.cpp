/*
 * Drives a settings dialog through its widgets and checks what reaches a settings store kept in
 * memory, then checks the adapter that puts the same option interface on the client's settings.
 * The dialog tests share a fixture that owns the store and answers each colour choice with
 * `m_Chosen`. A test prepares the store before it builds the dialog, changes widgets, presses OK
 * or Apply and reads the store's fields directly. The adapter test uses no dialog and compares
 * both sides after each setter.
 */
#include "client/dialogs/SettingsDialog.h"
#include "client/dialogs/ClientOptionSettings.h"

#include "client/app/ClientSettings.h"

#include "client/pages/GuiTestApp.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <map>

namespace kel::test {
namespace {

class MemorySettings : public OptionSettings {
public:
    bool Status(StatusFlag flag) const override { return (status & flag) != 0; }
    void SetStatus(StatusFlag flag, bool on) override {
        // Only the named bit changes: clearing 8 in a status of 10 leaves 2.
        status = on ? status | flag : status & ~unsigned(flag);
        // Logged on every call, also when the bit already had that value, so the list shows which
        // flags were written and in what order.
        order << QString::number(flag);
    }
    QString GetText(Text which) const override { return texts.value(int(which)); }
    void SetText(Text which, const QString& value) override { texts[int(which)] = value; }
    bool WriteUserSettings() override {
        ++writes;
        return true;
    }
    bool ConfigurationLoaded() const override { return loaded; }
    // A colour that was never set reads as white, and `value()` inserts nothing, so `colors` stays
    // empty until `SetColor` is called.
    QColor GetColor(Color which) const override { return colors.value(int(which), Qt::white); }
    bool SetColor(Color which, const QColor& color) override {
        colors[int(which)] = color;
        return true;
    }
    qint64 SwapfileMinSize() const override { return swap; }
    bool SetSwapfileMinSize(qint64 bytes) override {
        swap = bytes;
        return true;
    }
    int MemoryFlushThreshold() const override { return threshold; }
    bool SetMemoryFlushThreshold(int percent) override {
        threshold = percent;
        return true;
    }

    unsigned status = AdminMode | TraceLogFile;
    QMap<int, QString> texts{{int(Text::Editor), "xdg-open \"%F\""}};
    QMap<int, QColor> colors;
    bool loaded = true;
    qint64 swap = 2048;
    int threshold = 80;
    int writes = 0;
    QStringList order;
};

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTestApp();
        // The chooser is static and captures this fixture, so `TearDown` must clear it before the
        // fixture goes. It reads `m_Chosen` at the click, so a test can still change the colour
        // after the dialog is built.
        SettingsDialog::SetColorChooser([this](const QColor&, QWidget*) { return m_Chosen; });
    }
    void TearDown() override { SettingsDialog::SetColorChooser({}); }
    // Replaces the text by key events, passing through an empty field. `setText` would not emit
    // `textEdited`.
    static void Retype(QLineEdit* field, const QString& text) {
        field->selectAll();
        Key(field, Qt::Key_Backspace);
        Type(field, text);
    }

    MemorySettings m_Settings;
    QColor m_Chosen = Qt::red;
};

TEST_F(SettingsDialogTest, ValidatesItsNumbersAlsoAfterAColourChoice) {
    SettingsDialog dialog(m_Settings);
    dialog.show();
    EXPECT_EQ(dialog.SwapfileMinSizeField()->text(), "2048");
    // Nothing has been changed yet, so there is nothing to accept.
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    struct Case {
        const char* swap;
        const char* threshold;
        const char* hint;
    };
    // The first two rows pair a bad swap size with a valid threshold, so the hint can only come
    // from the swap size. The others test both edges of the threshold: 9 and 101 fail, 10 and 100
    // pass.
    const Case cases[] = {
        {"-1", "90", "Configuration.MinSwapfileSize must be a nonnegative integer"},
        {"4k", "90", "Configuration.MinSwapfileSize must be a nonnegative integer"},
        {"0", "9", "ConfigurationMemoryFlushThreshold must be an integer between 10 and 100"},
        {"0", "101", "ConfigurationMemoryFlushThreshold must be an integer between 10 and 100"},
        {"0", "10", ""},
        {"4000", "100", ""},
    };
    // One dialog serves all rows, so the last row leaves 4000 in the swap field, which is the
    // value stored at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.swap) + " " + c.threshold);
        Retype(dialog.SwapfileMinSizeField(), QString::fromLatin1(c.swap));
        Retype(dialog.FlushThresholdField(), QString::fromLatin1(c.threshold));
        // An empty hint marks a row whose numbers are both acceptable.
        bool valid = *c.hint == 0;
        EXPECT_EQ(dialog.OkButton()->isEnabled(), valid);
        EXPECT_EQ(dialog.ApplyButton()->isEnabled(), valid);
        EXPECT_EQ(dialog.OkButton()->toolTip().toStdString(), c.hint);
    }
    Retype(dialog.FlushThresholdField(), QStringLiteral("5"));
    dialog.Pages()->setCurrentIndex(1);
    Click(dialog.ColorField(OptionSettings::Color::NoData));
    EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "a colour does not make an invalid number acceptable";
    Retype(dialog.FlushThresholdField(), QStringLiteral("50"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    Click(dialog.OkButton());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_Settings.colors.value(int(OptionSettings::Color::NoData)), QColor(Qt::red));
    EXPECT_EQ(m_Settings.swap, 4000);
    EXPECT_EQ(m_Settings.threshold, 50);
    EXPECT_EQ(m_Settings.writes, 1);
    // No box was touched, yet all six flags are written, in this fixed order.
    EXPECT_EQ(m_Settings.order, (QStringList{"1", "8", "4", "2", "256", "512"}));
}

TEST_F(SettingsDialogTest, AdministratorModeEnablesTheAdvancedSwitchesWhichStillApply) {
    SettingsDialog dialog(m_Settings);
    dialog.show();
    QCheckBox* admin = dialog.StatusBox(OptionSettings::AdminMode);
    QCheckBox* trace = dialog.StatusBox(OptionSettings::TraceLogFile);
    EXPECT_TRUE(admin->isChecked());
    EXPECT_TRUE(trace->isChecked());
    EXPECT_TRUE(trace->isEnabled());
    // Aims near the left edge, at the box itself, since a click in the middle of a wide check box
    // can miss its clickable area.
    Click(admin, QPoint(8, admin->height() / 2));
    EXPECT_FALSE(trace->isEnabled());
    EXPECT_FALSE(dialog.ColorField(OptionSettings::Color::Valid)->isEnabled());
    EXPECT_TRUE(dialog.ColorField(OptionSettings::Color::NoData)->isEnabled());
    EXPECT_TRUE(trace->isChecked()) << "its value stays";
    Retype(dialog.TextField(OptionSettings::Text::GeneralUrl), QStringLiteral("https://example.org/Help"));
    Click(dialog.ApplyButton());
    EXPECT_FALSE(m_Settings.Status(OptionSettings::AdminMode));
    // A disabled box is still saved with its checked state.
    EXPECT_TRUE(m_Settings.Status(OptionSettings::TraceLogFile));
    EXPECT_EQ(m_Settings.texts.value(int(OptionSettings::Text::GeneralUrl)), "https://example.org/Help");
    EXPECT_EQ(m_Settings.texts.value(int(OptionSettings::Text::Editor)), "xdg-open \"%F\"");
}

TEST_F(SettingsDialogTest, WithoutAConfigurationWritesNoneOfItsSettings) {
    // Set before the dialog is built, whose fields then show 4000 and 90 instead of the store's
    // 2048 and 80.
    m_Settings.loaded = false;
    SettingsDialog dialog(m_Settings);
    dialog.show();
    EXPECT_EQ(dialog.SwapfileMinSizeField()->text(), "4000");
    EXPECT_EQ(dialog.FlushThresholdField()->text(), "90");
    m_Chosen = Qt::gray;
    Click(dialog.ColorField(OptionSettings::Color::Background));
    EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "the same colour again changes nothing";
    // The status flag gives the dialog a change to accept. It is saved without a configuration,
    // while colours and swap size are not.
    QCheckBox* suspend = dialog.StatusBox(OptionSettings::SuspendForGui);
    Click(suspend, QPoint(8, suspend->height() / 2));
    Click(dialog.OkButton());
    EXPECT_TRUE(m_Settings.colors.isEmpty());
    EXPECT_EQ(m_Settings.swap, 2048);
    EXPECT_TRUE(m_Settings.Status(OptionSettings::SuspendForGui));
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST(ClientOptionSettings, PassesTheDialogsValuesToTheProgramsSettings) {
    GuiTestApp();
    // Declared before `settings` and so destroyed after it: the folder outlasts the object that
    // uses a file in it.
    TempFolder folder;
    ClientSettings settings(QString::fromStdString(folder / "settings.ini"));
    // The callback yields null, which the adapter reports as no configuration loaded.
    ClientOptionSettings options(settings, [] { return nullptr; });
    EXPECT_FALSE(options.ConfigurationLoaded());
    options.SetStatus(OptionSettings::TraceLogFile, true);
    EXPECT_TRUE(settings.GetStatus(StatusFlag::TraceLogFile));
    options.SetStatus(OptionSettings::SuspendForGui, true);
    EXPECT_TRUE(settings.GetStatus(StatusFlag::SuspendViewUpdates));
    options.SetText(OptionSettings::Text::Editor, QStringLiteral("ed \"%F\""));
    EXPECT_EQ(settings.GetString(SettingText::KelEditor), "ed \"%F\"");
    EXPECT_EQ(options.GetText(OptionSettings::Text::Editor), "ed \"%F\"");
    // Kept so that the last line can put it back. A failing `EXPECT_EQ` does not end the test, so
    // the restore still runs.
    int threshold = options.MemoryFlushThreshold();
    options.SetMemoryFlushThreshold(75);
    EXPECT_EQ(options.MemoryFlushThreshold(), 75);
    options.SetMemoryFlushThreshold(threshold);
}

} // namespace
} // namespace kel::test
