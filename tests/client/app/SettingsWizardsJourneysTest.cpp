// The Options dialog and the wizards that make items, as a user meets them in the main window: what they store,
// and what becomes of them when the configuration is reopened while they are open.
#include "JourneySupport.h"

#include "../wizards/DialogEvents.h"

#include "client/app/IniFile.h"
#include "client/dialogs/DualListBox.h"
#include "client/dialogs/SettingsDialog.h"
#include "client/wizards/UnitWizard.h"
#include "core/api/Environment.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdint>
#include <cstring>

namespace kel::test {
namespace {

// clang-format off
const char* const OptionsModel = R"kel(container owModel {
  container Units { unit<UInt32> Rows: nrofrows = 5; }
  container Data { attribute<UInt32> Twice (Units/Rows): Expr = "UInt32(id(Units/Rows)) * 2"; }
  container Cases { container Scenario: IsTemplate = "True" { parameter<UInt32> Step: Expr = "1"; } }
}
)kel";
/// The same model after the modeller added an item to it in the editor.
const char* const EditedModel = R"kel(container owModel {
  container Units { unit<UInt32> Rows: nrofrows = 5; }
  container Data { attribute<UInt32> Twice (Units/Rows): Expr = "UInt32(id(Units/Rows)) * 2"; }
  container Cases { container Scenario: IsTemplate = "True" { parameter<UInt32> Step: Expr = "1"; } }
  container Added;
}
)kel";
const char* const CodesModel = R"kel(container owCodes {
  container Units { unit<UInt32> Code; unit<UInt32> Region: nrofrows = 2; unit<UInt8> Kind: nrofrows = 3; }
  container Data {
    attribute<Units/Code> C1 (Units/Region): Expr = "id(Units/Region) + 10";
    attribute<Units/Code> C2 (Units/Kind): Expr = "UInt32(id(Units/Kind)) + 20";
    attribute<Units/Code> C3 (Units/Kind): Expr = "UInt32(id(Units/Kind)) + 30";
  }
}
)kel";
/// Two names of a folder below the source data, the second calculated only later.
const char* const FoldersModel = R"kel(container owFolders {
  parameter<String> Rivers: Expr = "expand(., '%SourceDataDir%/rivers')";
  parameter<String> Lakes: Expr = "expand(., '%SourceDataDir%/lakes')";
}
)kel";
// clang-format on

class SettingsWizardsJourneysTest : public CleanJourneyTest {
protected:
    void StartWithModel() {
        Start(TracedSettings(1));
        Write("cfg/owModel/config.ini", "[Case management]\nTemplateContainers=Cases\n");
        m_Model = Write("cfg/owModel.kel", OptionsModel);
        ASSERT_TRUE(Open(m_Model)) << Failures();
        ASSERT_TRUE(m_Settings->IsAdminMode());
    }
    /// Replaces the text of the field with the caption as the user does: all of it selected, then typed over.
    static void Retype(QWidget* dialog, const QString& caption, const QString& text) {
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == caption)
                if (auto* field = qobject_cast<QLineEdit*>(label->buddy())) {
                    RetypeField(field, text);
                    return;
                }
        ADD_FAILURE() << "no field " << caption.toStdString();
    }

    QString m_Model;
};

// The error box's "&Reopen" while one of the dialogs of the Tools and Insert menus is open: the dialog closes as
// cancelled, and the configuration, which the modeller edited meanwhile, is reopened only once it has closed. The
// dialog showed items and settings of the configuration that goes; left open over the new one, its "OK" made its
// items in the tree that went, where nobody sees them, or wrote that configuration's settings over the new ones.
TEST_F(SettingsWizardsJourneysTest, AReopenClosesTheOpenDialogFirst) {
    StartWithModel();
    struct Case {
        const char* item;
        QStringList menu;
        const char* title;
    };
    const Case cases[] = {
        {"Units", {"&Tools", "&Options"}, "Options"},
        {"Units", {"&Insert", "&Entity/Unit"}, "Insert Entity/Unit"},
        {"Units", {"&Insert", "E&xternal Data Link", "&Ascii Grid"}, "Insert External Datalink"},
        {"Units", {"&Insert", "C&ontainer"}, "Insert Container"},
        {"Units", {"&Insert", "&Data Item\tCtrl+I"}, "Insert Data item"},
        {"Cases", {"&Insert", "Templ&ate Instantiation"}, "Insert Template Instantiation"},
        {"Data/Twice", {"&File", "&Export Primary Data", "&Bitmap (*.TIF or *.BMP)"}, "Export Bitmap"},
        {"Units", {"&File", "Ne&w Desktop..."}, "New Desktop: Select Template"},
        {"Units", {"&File", "O&pen Desktop..."}, "Open Desktop"},
        {"Units", {"&File", "Set Start&up Desktop"}, "Set Startup Desktop"},
    };
    for (const Case& c : cases) {
        const std::string what = c.menu.join(" > ").toStdString();
        Write("cfg/owModel.kel", OptionsModel);
        ChooseMenu({"&File", "&Reopen current configuration"});
        DrawAll();
        ASSERT_TRUE(Item("Units")) << what << Failures();
        ASSERT_FALSE(Item("Added"));
        bool answered = false, closed = false, waited = false;
        AnswerNextDialog([&](QWidget* dialog) {
            answered = true;
            EXPECT_EQ(dialog->windowTitle(), c.title) << what;
            Write("cfg/owModel.kel", EditedModel);
            ReopenFromAnErrorBox();
            closed = !dialog->isVisible();
            IdleWhileOpen();
            waited = !Item("Added");
        });
        ClickItem(c.item);
        ChooseMenu(c.menu);
        DrawAll();
        EXPECT_TRUE(answered) << what;
        EXPECT_TRUE(closed) << what << ": the dialog stays open over the reopened configuration";
        EXPECT_TRUE(waited) << what << ": reopened under the open dialog";
        EXPECT_TRUE(Item("Added")) << what << ": the configuration was not reopened";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << what;
    }
    EXPECT_EQ(m_Errors.size(), qsizetype(std::size(cases)));
}

// File > "Ne&w Desktop...": the template is chosen, and the error box's "&Reopen" comes while the name is asked.
// The question closes as cancelled and no desktop is made in the desktops of the configuration that went.
TEST_F(SettingsWizardsJourneysTest, AReopenWhileANewDesktopIsNamedMakesNoDesktop) {
    StartWithModel();
    Write("cfg/owModel.kel", EditedModel);
    bool asked = false, closed = false;
    AnswerNextDialog([&](QWidget* templates) {
        auto* list = templates->findChild<QTreeWidget*>();
        ASSERT_TRUE(list);
        const QList<QTreeWidgetItem*> rows = list->findItems("<EMPTY DESKTOP>", Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        list->setCurrentItem(rows[0]);
        AnswerNextDialog([&](QWidget* question) {
            asked = true;
            auto* input = qobject_cast<EditPropertyDialog*>(question);
            ASSERT_TRUE(input) << question->metaObject()->className();
            EXPECT_EQ(question->windowTitle(), "New Desktop: name ");
            input->Edit()->setText("Named after the reopen");
            ReopenFromAnErrorBox();
            closed = !question->isVisible();
            IdleWhileOpen();
        });
        QTest::mouseClick(templates->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    ChooseMenu({"&File", "Ne&w Desktop..."});
    DrawAll();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(closed) << "the name is still asked over the reopened configuration";
    EXPECT_TRUE(Item("Added")) << "the configuration was not reopened";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(m_Window->StatusText(MainWindow::StatusPanel::Desktop).contains("Named after the reopen"));
    EXPECT_EQ(m_Errors.size(), 1);
}

// Edit > "Edit Label &ActiveWindow" while the error box's "&Reopen" is chosen: the label dialog closes as cancelled
// before the configuration goes, and nothing is written to the view item of the desktop that went with it.
TEST_F(SettingsWizardsJourneysTest, AReopenClosesTheLabelDialogOfAWindowFirst) {
    StartWithModel();
    ASSERT_TRUE(OpenTableOf("Data/Twice")) << Failures();
    Write("cfg/owModel.kel", EditedModel);
    bool answered = false, closed = false;
    AnswerNextDialog([&](QWidget* dialog) {
        answered = true;
        EXPECT_EQ(dialog->windowTitle(), "Label");
        RetypeField(dialog->findChild<QLineEdit*>(), "written after the reopen");
        ReopenFromAnErrorBox();
        closed = !dialog->isVisible();
        IdleWhileOpen();
    });
    ChooseMenu({"&Edit", "Edit Label &ActiveWindow"});
    DrawAll();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(closed) << "the label dialog stays open over the reopened configuration";
    EXPECT_TRUE(Item("Added")) << "the configuration was not reopened";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (PrimaryDataViewer* viewer : Windows())
        EXPECT_NE(viewer->windowTitle(), "written after the reopen");
    EXPECT_EQ(m_Errors.size(), 1);
}

// Tools > Options, "Current configuration": the page shows the configuration's colours and swap-file size. The
// modeller changes the project's config.ini meanwhile and reopens from an error box. The dialog closes without
// writing the colours and the size that it read from the configuration that went: the file keeps the new size,
// the user's settings get no colour, and the Options opened again show what the reopened configuration holds.
TEST_F(SettingsWizardsJourneysTest, OptionsOpenDuringAReopenWriteNothingOfTheConfigurationThatWent) {
    StartWithModel();
    const QString ini = QFileInfo(m_Model).path() + "/owModel/config.ini";
    QString before;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* options = qobject_cast<SettingsDialog*>(dialog);
        ASSERT_TRUE(options);
        ClickPage(options->Pages(), "Current configuration");
        before = options->SwapfileMinSizeField()->text();
        Write("cfg/owModel/config.ini", "[Colors]\nNoData=255\n[CalcCache]\nSwapfileMinSize=8000\n");
        ReopenFromAnErrorBox();
        IdleWhileOpen();
        // Had the dialog stayed, its "&Ok" would have written what it shows.
        if (QPushButton* ok = ButtonOf(dialog, "&Ok"); ok && dialog->isVisible()) {
            QTest::mouseClick(options->ColorField(OptionSettings::Color::Background), Qt::LeftButton);
            QTest::mouseClick(ok, Qt::LeftButton);
        }
    });
    SettingsDialog::SetColorChooser([](const QColor&, QWidget*) { return QColor(Qt::green); });
    ChooseMenu({"&Tools", "&Options"});
    DrawAll();
    SettingsDialog::SetColorChooser({});
    EXPECT_EQ(before, "4000");
    EXPECT_EQ(IniFile(ini).Value("CalcCache", "SwapfileMinSize"), "8000");
    EXPECT_EQ(IniFile(m_Settings->FileName()).Value("Colors", "NoData"), "");
    EXPECT_EQ(IniFile(m_Settings->FileName()).Value("Colors", "Background"), "");

    QString size;
    QColor noData;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* options = qobject_cast<SettingsDialog*>(dialog);
        ASSERT_TRUE(options);
        size = options->SwapfileMinSizeField()->text();
        noData = options->ColorField(OptionSettings::Color::NoData)->property("color").value<QColor>();
        QTest::mouseClick(options->CancelButton(), Qt::LeftButton);
    });
    ChooseMenu({"&Tools", "&Options"});
    DrawAll();
    EXPECT_EQ(size, "8000");
    EXPECT_EQ(noData, QColor(Qt::red)) << noData.name().toStdString();
    EXPECT_EQ(m_Errors, QStringList{"something failed meanwhile"});
}

// Tools > Options, "Paths", once the model has calculated a name below the source data: a new SourceDataDir and
// LocalDataDir each tell that they take effect only after a restart, and what the model calculates next still
// lies below the folders it started with; both folders are stored for the next start.
TEST_F(SettingsWizardsJourneysTest, NewDataFoldersTakeEffectAfterARestart) {
    Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("cfg/owFolders.kel", FoldersModel))) << Failures();
    const QStringList rivers = ValuesOf("Rivers", 1);
    ASSERT_TRUE(rivers.front().endsWith("/rivers")) << rivers.front().toStdString();
    const QString started = rivers.front().chopped(int(std::strlen("/rivers")));
    const QString source = QString::fromStdString(m_Folder / "newSource");
    const QString local = QString::fromStdString(m_Folder / "newLocal");
    AnswerNextDialog([&](QWidget* dialog) {
        Retype(dialog, "&SourcelDataDir:", source);
        Retype(dialog, "&LocalDataDir:", local);
        QPushButton* ok = ButtonOf(dialog, "&Ok");
        ASSERT_TRUE(ok && ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ChooseMenu({"&Tools", "&Options"});
    DrawAll();
    EXPECT_EQ(m_Messages, (QStringList{"new LocalDataDur only becomes active after restarting the Tarkel",
                                       "new SourceDataDir only becomes active after restarting the Tarkel"}));
    EXPECT_EQ(ValuesOf("Lakes", 1), QStringList{started + "/lakes"});
    const IniFile stored(m_Settings->FileName());
    EXPECT_EQ(stored.Value("Settings", "SourceDataDir"), source);
    EXPECT_EQ(stored.Value("Settings", "LocalDataDir"), local);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Tools > Options, "Current configuration": a swap-file size beyond what the configuration keeps is refused with
// the swap-file hint, where it was taken and stored as another number (5000000000 became 705032704); the largest
// size that it keeps is stored as typed.
TEST_F(SettingsWizardsJourneysTest, TheSwapFileSizeIsRefusedBeyondWhatTheConfigurationKeeps) {
    StartWithModel();
    const QString ini = QFileInfo(m_Model).path() + "/owModel/config.ini";
    QStringList hints;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* options = qobject_cast<SettingsDialog*>(dialog);
        ASSERT_TRUE(options);
        ClickPage(options->Pages(), "Current configuration");
        for (const char* size : {"5000000000", "-1", "4294967295"}) {
            RetypeField(options->SwapfileMinSizeField(), size);
            hints << (options->OkButton()->isEnabled() ? QString("enabled") : options->OkButton()->toolTip());
        }
        QTest::mouseClick(options->OkButton(), Qt::LeftButton);
    });
    ChooseMenu({"&Tools", "&Options"});
    DrawAll();
    const QString refused = "Configuration.MinSwapfileSize must be a nonnegative integer";
    EXPECT_EQ(hints, (QStringList{refused, refused, "enabled"}));
    EXPECT_EQ(IniFile(ini).Value("CalcCache", "SwapfileMinSize"), "4294967295");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Tools > Options while neither the user's settings nor the project's config.ini can be written (each is a
// folder in its place): "&Ok" tells the user and leaves the dialog open, where it closed as if all were saved and
// only the event log knew. Once the files can be written again, "&Ok" writes every value and closes.
TEST_F(SettingsWizardsJourneysTest, OptionsThatCannotBeWrittenAreToldAndTheDialogStays) {
    StartWithModel();
    const QString ini = QFileInfo(m_Model).path() + "/owModel/config.ini";
    const QString user = m_Settings->FileName();
    const QString iniText = IniFile(ini).Value("Case management", "TemplateContainers");
    auto block = [](const QString& file) {
        QFile::remove(file);
        QDir().mkpath(file);
    };
    const std::uint32_t threshold = COR_GetRegDWord(0);
    block(ini);
    block(user);
    QStringList messages;
    QString complaints;
    bool stayed = false, closed = false;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* options = qobject_cast<SettingsDialog*>(dialog);
        ASSERT_TRUE(options);
        Retype(options, "&Url:", "https://example.org/kel");
        ClickPage(options->Pages(), "Current configuration");
        QTest::mouseClick(options->ColorField(OptionSettings::Color::Background), Qt::LeftButton);
        RetypeField(options->SwapfileMinSizeField(), "5000");
        RetypeField(options->FlushThresholdField(), "55");
        QTest::mouseClick(options->OkButton(), Qt::LeftButton);
        messages = m_Messages;
        m_Messages.clear();
        complaints = QString::fromStdString(m_Complaints.Take());
        stayed = dialog->isVisible() && options->OkButton()->isEnabled();
        QDir(ini).removeRecursively();
        QDir(user).removeRecursively();
        QTest::mouseClick(options->OkButton(), Qt::LeftButton);
        closed = !dialog->isVisible();
    });
    SettingsDialog::SetColorChooser([](const QColor&, QWidget*) { return QColor(Qt::green); });
    ChooseMenu({"&Tools", "&Options"});
    DrawAll();
    SettingsDialog::SetColorChooser({});
    EXPECT_EQ(messages, QStringList{SettingsDialog::UnwrittenSettingsMessage()});
    EXPECT_TRUE(stayed) << "the dialog closed as if the settings were saved";
    EXPECT_TRUE(complaints.contains("config.ini") && complaints.contains(user)) << complaints.toStdString();
    EXPECT_TRUE(closed);
    const IniFile stored(user);
    EXPECT_EQ(stored.Value("Settings", "GeneralUrl"), "https://example.org/kel");
    EXPECT_EQ(stored.Value("Settings", "MemoryFlushThreshold"), "55");
    EXPECT_EQ(stored.Value("Colors", "Background"), QString::number(0x00FF00));
    EXPECT_EQ(IniFile(ini).Value("CalcCache", "SwapfileMinSize"), "5000");
    EXPECT_EQ(IniFile(ini).Value("Case management", "TemplateContainers"), iniText);
    EXPECT_TRUE(m_Errors.isEmpty() && m_Messages.isEmpty()) << Failures();
    COR_SetRegDWord(0, threshold);
}

// Insert > Entity/Unit, a table unit by "U&nion": the target values unit picked, its data items offered in lists
// captioned "Available" and "Selected" (the keys of "A&vailable" and "Se&lected" are the combination's). Three
// items are refused with the message; two make the unit of both sets of codes.
TEST_F(SettingsWizardsJourneysTest, AUnionOfTwoDataItemsIsMadeFromTheListsOfItsTarget) {
    Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("cfg/owCodes.kel", CodesModel))) << Failures();
    QStringList captions, combineCaptions, offered, notices;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<UnitWizard*>(dialog);
        ASSERT_TRUE(wizard);
        ClickOn(wizard->TypeButton(UnitWizard::UnitType::Table));
        ClickOn(wizard->OkButton());
        Type(wizard->NameEdit(), "AllCodes");
        ClickOn(FieldOf<QRadioButton>(wizard, "tableStyle4"));
        PickIn(wizard, "unionTarget", "/Units/Code");
        auto* lists = FieldOf<DualListBox>(wizard, "unionList");
        ASSERT_TRUE(lists);
        for (QLabel* label : lists->findChildren<QLabel*>())
            captions << label->text();
        for (QLabel* label : FieldOf<DualListBox>(wizard, "combineList")->findChildren<QLabel*>())
            combineCaptions << label->text();
        for (int i = 0; i != lists->SourceList()->count(); ++i)
            offered << lists->SourceList()->item(i)->text();
        ClickOn(lists->IncludeAllButton());
        AnswerNextDialog([&](QWidget* box) {
            auto* notice = qobject_cast<QMessageBox*>(box);
            ASSERT_TRUE(notice);
            notices << notice->text();
            ClickOn(notice->buttons().front());
        });
        ClickOn(wizard->OkButton());
        ASSERT_TRUE(wizard->isVisible());
        // Back with the third item, by "<".
        lists->DestinationList()->clearSelection();
        lists->DestinationList()->findItems("C3 [Kind]", Qt::MatchExactly).front()->setSelected(true);
        ClickOn(lists->ExcludeButton());
        ClickOn(wizard->OkButton());
    });
    ClickItem("Units");
    ChooseMenu({"&Insert", "&Entity/Unit"});
    DrawAll();
    EXPECT_EQ(captions, (QStringList{"Available", "Selected"}));
    EXPECT_EQ(combineCaptions, (QStringList{"A&vailable", "Se&lected"}));
    EXPECT_EQ(offered, (QStringList{"C1 [Region]", "C2 [Kind]", "C3 [Kind]"}));
    EXPECT_EQ(notices, QStringList{"At this time it is not possible to do a union of more than 2 dataitems."});
    EXPECT_EQ(RuleOf("Units/AllCodes"), "union(/Data/C1,/Data/C2)");
    ASSERT_TRUE(Item("Units/AllCodes"));
    KelSession::Call([&] { KEL_TreeItem_Update(Item("Units/AllCodes")); });
    EXPECT_EQ(KelSession::Call([&] { return KEL_Unit_GetCount(AsUnit(Item("Units/AllCodes"))); }), 5u);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
