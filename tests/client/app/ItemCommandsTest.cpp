#include "ClientTestSupport.h"

#include "client/app/ClientState.h"
#include "client/app/ItemCommands.h"
#include "client/app/ItemHelpers.h"

#include <QAction>
#include <QFile>
#include <QMenu>

#include <sys/stat.h>

namespace kel::test {
namespace {

/// Records what the commands ask of the windows.
struct RecordingHost : CommandHost {
    QStringList views, positions, titles;
    bool answer = true;
    QString exportFile;
    void OpenView(const KEL_TreeItem* item, ViewStyle style, bool) override {
        views << QString("%1:%2").arg(KelSession::Name(item)).arg(unsigned(style));
    }
    bool ActiveViewCanContain(const KEL_TreeItem*) override { return false; }
    void AddToActiveView(const KEL_TreeItem*) override {}
    bool CanShowHistogram(const KEL_TreeItem*) override { return false; }
    void OpenSourcePosition(const QString& position) override { positions << position; }
    bool CanRunDialogCommand(Command) override { return dialogs; }
    void RunDialogCommand(Command command, const KEL_TreeItem* item) override {
        steps << QString("dialog %1:%2").arg(int(command)).arg(KelSession::Name(item));
    }
    bool Confirm(const QString& text) override {
        titles << text;
        return answer;
    }
    QString AskExportFile(const QString& title, const QString&) override {
        titles << title;
        return exportFile;
    }
    QString ResultsFolder() override { return QDir::currentPath(); }
    void ShowDataSourceReference() override { steps << "reference"; }
    const KEL_TreeItem* OpenPaletteEditor(const KEL_TreeItem* classification, const KEL_TreeItem* theme) override {
        auto name = [](const KEL_TreeItem* item) { return item ? KelSession::Name(item) : QString("-"); };
        palettes << name(classification) + "|" + name(theme);
        return classification ? classification : theme;
    }
    void RevealItem(const KEL_TreeItem* item) override { revealed << KelSession::Name(item); }
    QStringList palettes, revealed, steps;
    bool dialogs = false;
};

const char* const CommandModel =
    "container cmRoot {\n"
    "  unit<UInt32> cmRows: nrofrows = 3;\n"
    "  container cmData {\n"
    "    attribute<Float64> cmValue (cmRows): Expr = \"Float64(id(cmRows)) * 2.0\";\n"
    "    attribute<UInt32> cmCount (cmRows): Expr = \"id(cmRows) + 1\";\n"
    "    container cmSub { attribute<UInt32> cmInner (cmRows): Expr = \"id(cmRows)\"; }\n"
    "  }\n"
    "  container cmUser { attribute<Float64> cmUses (cmRows): Expr = \"cmData/cmValue\"; }\n"
    "  container cmPrecise {\n"
    "    attribute<Float32> cmSingle (cmRows): [0.333333343, 16777216, null];\n"
    "    attribute<Float64> cmDouble (cmRows): [0.1234567890123456, 2.5, 1e-300];\n"
    "  }\n"
    "  container cmTexts {\n"
    "    unit<UInt32> cmTextRows: nrofrows = 7;\n"
    "    attribute<String> cmText (cmTextRows): ['a\\tb', 'two\\nlines', 'cr\rx', '\"q\" first', 'mid\"q', "
    "'\xa0\xc3\xa9', ''];\n"
    "    attribute<UInt32> cmRow (cmTextRows): Expr = \"id(cmTextRows)\";\n"
    "  }\n"
    "  container cmBroken { attribute<Float64> cmBad (cmRows): Expr = \"cmMissing + 1.0\"; }\n"
    "  container cmClasses {\n"
    "    unit<UInt8> cmClass: nrofrows = 2;\n"
    "    attribute<Float64> cmBreaks (cmClass): DialogType = \"Classification\", [0, 5];\n"
    "    attribute<UInt32> cmColors (cmClass): DialogType = \"BrushColor\", [rgb(255, 0, 0), rgb(0, 0, 255)];\n"
    "  }\n"
    "}\n";

class ItemCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClientSession();
        m_PreviousSink = SetUserMessageSink([this](const QString& text) { m_Messages << text; });
        m_Settings = std::make_unique<ClientSettings>(QString::fromStdString(m_Folder / "settings.ini"));
        m_State = std::make_unique<ClientState>();
        m_State->SetErrorDialog([this](const QString& text) {
            m_Errors << text;
            return ClientState::ErrorChoice::Ok;
        });
        m_Commands = std::make_unique<ItemCommands>(*m_State, *m_Settings, m_Host);
        m_Folder.Write("cmModel.kel", CommandModel);
        m_Root = KelSession::LoadConfiguration(QString::fromStdString(m_Folder / "cmModel.kel"));
        ASSERT_NE(m_Root, nullptr);
    }
    void TearDown() override {
        m_State->ForgetAllItems();
        m_Commands.reset();
        KelSession::FreeConfiguration(m_Root);
        m_State.reset();
        m_Settings->SetStatus(StatusFlag::AdminMode, false);
        m_Settings.reset();
        SetUserMessageSink(m_PreviousSink);
    }
    const KEL_TreeItem* Item(const char* path) {
        return KelSession::Call([&] { return KEL_TreeItem_GetItem(m_Root, path, nullptr); });
    }
    void Select(const char* path) { m_State->SetCurrentItem(Item(path)); }
    bool Enabled(Command c) {
        m_Commands->UpdateStates();
        return m_Commands->IsEnabled(c);
    }

    TempFolder m_Folder;
    RecordingHost m_Host;
    std::unique_ptr<ClientSettings> m_Settings;
    std::unique_ptr<ClientState> m_State;
    std::unique_ptr<ItemCommands> m_Commands;
    const KEL_TreeItem* m_Root = nullptr;
    QStringList m_Messages, m_Errors;
    UserMessageSink m_PreviousSink;
};

TEST_F(ItemCommandsTest, MenuPathsMatchThePopupCaptionsWithoutAmpersandsOrCase) {
    struct Case {
        const char* path;
        bool found;
        Command command;
    };
    const Case cases[] = {
        {"Pr&ocess Schemes.Sub&items", true, Command::SchemeSubItems},
        {"process schemes.subitems", true, Command::SchemeSubItems},
        {"Export Primary Data.Ascii Attribute", true, Command::ExportAsciiAttribute},
        {"Insert.External Datalink.Shapefile", true, Command::LinkShapefile},
        {"Table View", true, Command::TableView},
        {"Process Schemes", false, Command::Test},
        {"Process Schemes.Nothing", false, Command::Test},
        {"No Such Entry", false, Command::Test},
    };
    for (const Case& c : cases) {
        Command found = Command::Test;
        EXPECT_EQ(m_Commands->FindCommandByPath(c.path, found), c.found) << c.path;
        if (c.found) {
            EXPECT_EQ(found, c.command) << c.path;
        }
    }
    // The popup shows the shortcut; the main menu's action holds it.
    QMenu menu;
    QAction* main = m_Commands->AddToMainMenu(&menu, Command::Invalidate);
    EXPECT_EQ(main->text(), "Invalidate TreeItem");
    EXPECT_EQ(main->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_TRUE(m_Commands->PopupAction(Command::Invalidate)->shortcut().isEmpty());
    EXPECT_TRUE(m_Commands->PopupAction(Command::Invalidate)->text().startsWith("&Invalidate\t"));
    QAction* dataItem = m_Commands->AddToMainMenu(&menu, Command::InsertDataItem);
    EXPECT_TRUE(dataItem->shortcut().isEmpty());
}

TEST_F(ItemCommandsTest, EditingEntriesNeedAdministratorMode) {
    Select("cmData/cmValue");
    m_Commands->UpdateStates();
    for (Command c : {Command::Copy, Command::Paste, Command::Delete, Command::Invalidate, Command::UpdateTreeItem})
        EXPECT_FALSE(m_Commands->PopupAction(c)->isVisible());
    EXPECT_TRUE(m_Commands->PopupAction(Command::EditConfigSource)->isVisible());
    EXPECT_TRUE(m_Commands->PopupAction(Command::MapView)->isVisible());
    EXPECT_FALSE(m_Commands->Popup()->actions().contains(nullptr));
    EXPECT_TRUE(Enabled(Command::ExportAsciiAttribute));
    EXPECT_FALSE(m_Commands->Run(Command::Delete));
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    EXPECT_TRUE(Enabled(Command::Copy));
    EXPECT_TRUE(Enabled(Command::UpdateTreeItem));
    EXPECT_TRUE(Enabled(Command::Invalidate));
    EXPECT_TRUE(m_Commands->PopupAction(Command::Delete)->isVisible());
    // Nothing current: nothing to act on.
    m_State->SetCurrentItem(nullptr);
    EXPECT_FALSE(Enabled(Command::Copy));
    EXPECT_FALSE(Enabled(Command::EditConfigSource));
}

TEST_F(ItemCommandsTest, PasteCopiesUnderTheCurrentItemButNotIntoItself) {
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    Select("cmData");
    ASSERT_TRUE(m_Commands->Run(Command::Copy));
    EXPECT_FALSE(Enabled(Command::Paste)); // onto itself
    Select("cmData/cmSub");
    EXPECT_FALSE(Enabled(Command::Paste)); // into its own sub-item
    Select("cmUser");
    ASSERT_TRUE(Enabled(Command::Paste));
    ASSERT_TRUE(m_Commands->Run(Command::Paste));
    EXPECT_EQ(m_State->CurrentItem(), Item("cmUser/cmData"));
    EXPECT_NE(Item("cmUser/cmData/cmValue"), nullptr);
}

TEST_F(ItemCommandsTest, DeleteAsksRemovesAndForgetsTheCopiedItem) {
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    Select("cmData/cmSub");
    m_Commands->Run(Command::Copy);
    m_Host.answer = false;
    ASSERT_TRUE(m_Commands->Run(Command::Delete));
    EXPECT_EQ(m_Host.titles.back(), "Deleting a treeitem (with it's subitems) may result in an instable "
                                    "configuration.\r\nAre you sure you want to delete \"cmSub\" ?");
    EXPECT_NE(Item("cmData/cmSub"), nullptr);
    m_Host.answer = true;
    ASSERT_TRUE(m_Commands->Run(Command::Delete));
    EXPECT_EQ(Item("cmData/cmSub"), nullptr);
    EXPECT_EQ(m_State->CurrentItem(), Item("cmData"));
    // The copied item went with it: nothing is left to paste.
    EXPECT_EQ(m_State->CopiedItem(), nullptr);
    EXPECT_FALSE(Enabled(Command::Paste));
    EXPECT_TRUE(m_Messages.isEmpty()) << m_Messages.join('\n').toStdString();
}

TEST_F(ItemCommandsTest, AnItemOthersReferToStays) {
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    ItemInterest use(Item("cmUser/cmUses"));
    KelSession::Call([&] { KEL_TreeItem_Update(Item("cmUser/cmUses")); });
    Select("cmData/cmValue");
    ASSERT_TRUE(m_Commands->Run(Command::Delete));
    EXPECT_NE(Item("cmData/cmValue"), nullptr);
    ASSERT_EQ(m_Messages.size(), 1);
    EXPECT_TRUE(m_Messages[0].startsWith("Treeitem \"cmValue\" (or one of its subitems) has other items referring"));
}

// A page or view that still holds the item keeps it at the delete, and lets go of it while the refusal is on the
// screen (the current item moved to the parent). The item stays, as the refusal says, and nothing touches it after
// it was gone.
TEST_F(ItemCommandsTest, AnItemLetGoWhileItsRefusalIsShownStays) {
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    auto held = std::make_unique<ItemRef>(Item("cmData/cmCount"));
    SetUserMessageSink([&](const QString& text) {
        m_Messages << text;
        held.reset();
    });
    Select("cmData/cmCount");
    ASSERT_TRUE(m_Commands->Run(Command::Delete));
    ASSERT_EQ(m_Messages.size(), 1);
    EXPECT_TRUE(m_Messages[0].startsWith("Treeitem \"cmCount\" (or one of its subitems) has other items referring"));
    EXPECT_EQ(held, nullptr);
    ASSERT_NE(Item("cmData/cmCount"), nullptr);
    EXPECT_EQ(KelSession::Name(Item("cmData/cmCount")), "cmCount");
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
}

TEST_F(ItemCommandsTest, ViewCommandsOpenTheirStyles) {
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    Select("cmData/cmValue");
    m_Commands->Run(Command::UpdateTreeItem);
    m_Commands->Run(Command::SchemeSuppliers);
    m_Commands->Run(Command::SchemeExpression);
    Select("cmData");
    m_Commands->Run(Command::UpdateSubTree);
    EXPECT_EQ(m_Host.views, QStringList({"cmValue:9", "cmValue:12", "cmData:10"}));
    // A failed item stops the command with the error dialog.
    Select("cmBroken/cmBad");
    KelSession::Call([&] { KEL_TreeItem_Update(Item("cmBroken/cmBad")); });
    m_Host.views.clear();
    m_Commands->Run(Command::UpdateTreeItem);
    EXPECT_TRUE(m_Host.views.isEmpty());
    ASSERT_EQ(m_Errors.size(), 1);
    EXPECT_TRUE(m_Errors[0].contains(" Failed because: \n")) << m_Errors[0].toStdString();
}

// Classifications and palettes are edited in the palette editor; a new classification is made for a numeric item.
// The classification that the editor edits is then shown in the tree; a palette's definition is not.
TEST_F(ItemCommandsTest, PaletteCommandsOpenThePaletteEditor) {
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    struct Case {
        const char* item;
        Command command;
        bool enabled;
        const char* opened; // classification|theme item, "-" for none
        bool reveals = true;
    };
    const Case cases[] = {
        {"cmClasses/cmBreaks", Command::EditDefinition, true, "cmBreaks|-"},
        {"cmClasses/cmColors", Command::EditDefinition, true, "cmColors|-", false},
        {"cmClasses/cmBreaks", Command::EditClassification, true, "cmBreaks|-"},
        {"cmClasses", Command::EditClassification, true, "cmBreaks|-"},
        {"cmData/cmValue", Command::EditClassification, false, nullptr},
        {"cmData/cmValue", Command::InsertClassification, true, "-|cmValue"},
        {"cmClasses/cmBreaks", Command::InsertClassification, false, nullptr},
        {"cmClasses/cmColors", Command::InsertClassification, false, nullptr},
        // Without the rule editor connected, a plain item's definition cannot be edited.
        {"cmData/cmValue", Command::EditDefinition, false, nullptr},
    };
    for (const Case& c : cases) {
        m_Host.palettes.clear();
        m_Host.revealed.clear();
        Select(c.item);
        EXPECT_EQ(m_Commands->Run(c.command), c.enabled) << c.item << " " << int(c.command);
        EXPECT_EQ(m_Host.palettes, c.opened ? QStringList{c.opened} : QStringList{}) << c.item;
        // The host answers the classification or the theme item as the edited item.
        const QString edited = c.opened ? QString(c.opened).remove("|").remove("-") : QString();
        EXPECT_EQ(m_Host.revealed, c.opened && c.reveals ? QStringList{edited} : QStringList{}) << c.item;
    }
    // Outside administrator mode none of them is offered.
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    Select("cmClasses/cmBreaks");
    EXPECT_FALSE(m_Commands->Run(Command::EditClassification));
}

TEST_F(ItemCommandsTest, DefaultViewOfAPlainContainerOpensNothing) {
    Select("cmEmpty");
    m_Commands->Run(Command::DefaultView);
    EXPECT_TRUE(m_Host.views.isEmpty()) << m_Host.views.join(' ').toStdString();
}

TEST_F(ItemCommandsTest, AsciiAttributeWritesTabsAndLineEnds) {
    // The entry is for attributes; a container's table is written by WriteAttributeTable itself.
    Select("cmData");
    EXPECT_FALSE(Enabled(Command::ExportAsciiAttribute));
    m_Host.exportFile = QString::fromStdString(m_Folder / "out/table.txt");
    QDir().mkpath(QString::fromStdString(m_Folder / "out"));
    Select("cmData/cmValue");
    ASSERT_TRUE(m_Commands->Run(Command::ExportAsciiAttribute));
    QFile file(m_Host.exportFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "cmValue\r\n0\r\n2\r\n4\r\n");
    EXPECT_TRUE(m_Messages.isEmpty()) << m_Messages.join('\n').toStdString();
    EXPECT_EQ(m_Host.titles.back(), "Export Ascii Attribute: cmValue");
}

TEST_F(ItemCommandsTest, EveryExportShowsTheDataSourceReferenceFirst) {
    m_Host.dialogs = true;
    Select("cmData/cmValue");
    for (Command c : {Command::ExportAsciiGrid, Command::ExportBitmap}) {
        m_Host.steps.clear();
        ASSERT_TRUE(m_Commands->Run(c));
        EXPECT_EQ(m_Host.steps, QStringList({"reference", QString("dialog %1:cmValue").arg(int(c))}));
    }
    m_Host.steps.clear();
    m_Host.exportFile.clear();
    ASSERT_TRUE(m_Commands->Run(Command::ExportAsciiAttribute));
    EXPECT_EQ(m_Host.steps, QStringList({"reference"})) << "also when the user then cancels the file";
}

TEST_F(ItemCommandsTest, AFailedAttributeLeavesTheFileAlone) {
    const QString target = QString::fromStdString(m_Folder / "kept.txt");
    m_Folder.Write("kept.txt", "earlier");
    QString problem = WriteAttributeTable(Item("cmBroken"), target, false);
    EXPECT_FALSE(problem.isEmpty());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "earlier");
    // A container writes all its attributes of one domain.
    const QString all = QString::fromStdString(m_Folder / "all.txt");
    EXPECT_EQ(WriteAttributeTable(Item("cmData"), all, false), "");
    QFile written(all);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "cmValue\tcmCount\r\n0\t1\r\n2\t2\r\n4\t3\r\n");
    // An unwritable place is reported.
    EXPECT_FALSE(WriteAttributeTable(Item("cmData/cmValue"), "/proc/kel-no/x.txt", false).isEmpty());
}

// Other programs read the table: its numbers read back as the values, where the six digits of a Float32's text and
// the nine of a Float64's on the pages would lose some; a number that its text gives exactly keeps that text.
TEST_F(ItemCommandsTest, AnAttributeTableHoldsNumbersThatReadBackAsTheValues) {
    const QString target = QString::fromStdString(m_Folder / "precise.txt");
    EXPECT_EQ(WriteAttributeTable(Item("cmPrecise"), target, false), "");
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(),
              "cmSingle\tcmDouble\r\n0.33333334\t0.1234567890123456\r\n16777216\t2.5\r\nnull\t1E-300\r\n");
}

// A text that holds the tab or a line end stays one field of its own row, in double quotes as other programs read
// a tab-separated table, and so does one that starts with a double quote; its bytes are written as they are, also
// those that are no UTF-8.
TEST_F(ItemCommandsTest, AnAttributeTableKeepsEachTextInItsOwnField) {
    const QString target = QString::fromStdString(m_Folder / "texts.txt");
    EXPECT_EQ(WriteAttributeTable(Item("cmTexts"), target, false), "");
    EXPECT_EQ(m_Folder.Read("texts.txt"), "cmText\tcmRow\r\n"
                                          "\"a\tb\"\t0\r\n"
                                          "\"two\nlines\"\t1\r\n"
                                          "\"cr\rx\"\t2\r\n"
                                          "\"\"\"q\"\" first\"\t3\r\n"
                                          "mid\"q\t4\r\n"
                                          "\xa0\xc3\xa9\t5\r\n"
                                          "\t6\r\n");
}

// A folder, a pipe or a file without write access where the table is to go is reported and stays as it was; the
// super user too would otherwise replace it with a file.
TEST_F(ItemCommandsTest, AnAttributeTableLeavesWhatIsNoFileOfItsOwnAlone) {
    m_Folder.Write("folder/inside.txt", "kept");
    const std::string pipe = m_Folder / "pipe.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    m_Folder.Write("locked.txt", "earlier");
    const std::string locked = m_Folder / "locked.txt";
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    for (const char* name : {"folder", "pipe.txt", "locked.txt"}) {
        const std::string target = m_Folder / name;
        const QString problem = WriteAttributeTable(Item("cmData"), QString::fromStdString(target), false);
        EXPECT_TRUE(problem.contains(QString::fromStdString(target))) << name << ": " << problem.toStdString();
    }
    struct stat info {};
    EXPECT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(m_Folder.Read("folder/inside.txt"), "kept");
    EXPECT_EQ(m_Folder.Read("locked.txt"), "earlier");
}

// A new name is taken when the parent already finds an item of it: a sub-item of its own, or one of a container
// around it, which the new item would hide from the rules below the parent.
TEST_F(ItemCommandsTest, NewNamesAreCheckedAgainstTheNamesThatTheParentSees) {
    const KEL_TreeItem* sub = Item("cmData/cmSub");
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {{"", "no name"},
                          {"a-b", "invalid characters"},
                          {"_a", "invalid first character"},
                          {"1a", "invalid first character"},
                          {"cmInner", "already exists"},
                          {"CMINNER", "already exists"},
                          {"cmValue", "already exists"},
                          {"cmrows", "already exists"},
                          // Items inside other containers are not seen from here.
                          {"cmUses", ""},
                          {"fresh_1", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(CheckItemName(sub, c.name), c.reason) << c.name;
}

TEST_F(ItemCommandsTest, ItemHelpersSpeakTheItemsVocabulary) {
    EXPECT_EQ(FullName(nullptr), "@");
    EXPECT_EQ(FullName(Item("cmData/cmValue")), "/cmData/cmValue");
    EXPECT_EQ(LabelOf(Item("cmData")), "cmData");
    SetLabel(Item("cmData"), "Data of rows");
    EXPECT_EQ(LabelOf(Item("cmData")), "Data of rows");
    EXPECT_TRUE(IsDataItem(Item("cmData/cmValue")));
    EXPECT_TRUE(IsUnit(Item("cmRows")));
    EXPECT_FALSE(IsDataItem(Item("cmData")));
    EXPECT_EQ(ValuesTypeId(Item("cmData/cmCount")), ValueTypeId::UInt32);
    EXPECT_EQ(ValuesTypeId(Item("cmData/cmValue")), ValueTypeId::Float64);
    EXPECT_TRUE(SourceName(Item("cmData/cmValue")).contains("cmModel.kel"));
    EXPECT_EQ(ValueAsText(AsDataItem(Item("cmData/cmValue")), 2), "4");
}

} // namespace
} // namespace kel::test
