// Journeys through the client's own actions as a user meets them: exporting the open maps from the File menu.
#include "MapJourneySupport.h"

#include "client/app/HintTiming.h"
#include "client/app/IniFile.h"
#include "client/app/Startup.h"
#include "client/dialogs/ErrorDialog.h"
#include "client/dialogs/PickList.h"
#include "client/wizards/ExprEditor.h"
#include "viewer/scene/ContextParams.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QStyle>
#include <QTextCursor>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidgetItemIterator>

#include <utility>

namespace kel::test {
namespace {

// clang-format off
const char* const ActionsModel = R"kel(container acModel {
  unit<DPoint> World: Range = "[{0, 0}, {8, 8})";
  unit<SPoint> Land: Range = "[{0, 0}, {8, 8})", DialogData = "World" {
    attribute<Float64> Row: Expr = "Float64(PointRow(id(Land)))";
    attribute<Float64> Col: Expr = "Float64(PointCol(id(Land)))";
  }
}
)kel";
const char* const RulesModel = R"kel(container ruModel {
  unit<UInt32> U: nrofrows = 3;
  container Hid: IsHidden = "True" {
    attribute<Float64> H (U): Expr = "Float64(id(U))";
  }
  container Src {
    attribute<Float64> A (U): Expr = "Float64(id(U)) * 2.0";
    attribute<Float64> B (U): Expr = "A + Hid/H + 1.0";
  }
  container Tpl: IsTemplate = "True" {
    parameter<Float64> X;
    parameter<Float64> Out: Expr = "X * 2.0";
  }
  container Case: Expr = "Tpl(Src/A[0] + 5.0)";
}
)kel";
// clang-format on

class ClientActionsJourneysTest : public MapJourneyTest {
protected:
    /// The main window with the trace log on, the model loaded.
    void StartWithModel() {
        JourneyTestBase::Start(TracedSettings());
        // What the program writes for the project stays in the test's folder.
        Write("cfg/acModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
        ASSERT_TRUE(Open(Write("cfg/acModel.kel", ActionsModel))) << Failures();
    }
    /// The main window with the trace log on and the administrator mode, which offers "Edit Definition".
    void StartAsAdministrator(const char* model) {
        JourneyTestBase::Start(TracedSettings(1));
        Write("cfg/ruModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
        ASSERT_TRUE(Open(Write("cfg/ruModel.kel", model))) << Failures();
    }
    /// The captions of the dependency tree, a level deeper for each level of nodes.
    static QStringList Captions(const DependencyTree* tree) {
        QStringList captions;
        for (QTreeWidgetItemIterator at(const_cast<DependencyTree*>(tree)); *at; ++at) {
            int depth = 0;
            for (const QTreeWidgetItem* up = (*at)->parent(); up; up = up->parent())
                ++depth;
            captions << QString(2 * depth, ' ') + (*at)->text(0);
        }
        return captions;
    }
    static QStringList SortedCaptions(const DependencyTree* tree) {
        QStringList captions = Captions(tree);
        captions.sort();
        return captions;
    }
    /// Lets the event loop run until the condition holds; false when it still does not after the time.
    static bool WaitFor(const std::function<bool()>& condition, int ms) {
        for (QDeadlineTimer deadline(ms); !condition();) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(5);
        }
        return true;
    }
    /// Lets the map export its whole region as tiles of `tile` pixels, one pixel a world unit, under `base`.
    static void ExportTo(KelControl* map, const QString& base, int tile) {
        ViewPort& port = PortOf(map);
        port.SetROI({{0, 0}, {8, 8}});
        TreeItem* settings = port.GetContext()->CreateItem(TokenID("ExportSettings"));
        WriteParam<UInt32>(settings, "NrSubDotsPerDot", 1);
        WriteParam<DPoint>(settings, "DotWorldSize", DPoint(1, 1));
        WriteParam<IPoint>(settings, "MaxNrSubDotsPerTile", IPoint(tile, tile));
        WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(base.toStdString()));
    }
    /// The maps whose tiles are in the folder so far, by their file name base.
    QStringList Exported() const {
        QStringList bases;
        for (const QString& tile :
             QDir(QString::fromStdString(m_Folder / "tiles")).entryList({"*.bmp"}, QDir::Files, QDir::Name))
            if (!bases.contains(tile.section('_', 0, 0)))
                bases << tile.section('_', 0, 0);
        return bases;
    }
};

// File > Export Viewports with two maps: the list shows both chosen; after OK each entry is deselected as its map
// starts to export, so that the list always shows what is still to come.
TEST_F(ClientActionsJourneysTest, ExportViewportsDeselectsEachEntryAsItsMapExports) {
    StartWithModel();
    KelControl* rows = OpenMap("Land/Row");
    KelControl* cols = OpenMap("Land/Col");
    ASSERT_TRUE(rows && cols);
    const QString tiles = QString::fromStdString(m_Folder / "tiles");
    QDir().mkpath(tiles);
    ExportTo(rows, tiles + "/rows", 4);
    ExportTo(cols, tiles + "/cols", 8);

    // What the list still holds chosen at each change, with the maps whose tiles were on disk then.
    std::vector<std::pair<int, QStringList>> steps;
    AnswerNextDialog([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Export Viewports");
        auto* list = dialog->findChild<TreeItemPickList*>();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->RowCount(), 2);
        EXPECT_EQ(list->SelCount(), 2) << "every map is chosen at first";
        QObject::connect(list, &TreeItemPickList::selectionChanged, list, [&steps, list, this] {
            EXPECT_EQ(list->window()->windowTitle(), "Exporting ...");
            steps.emplace_back(list->SelCount(), Exported());
        });
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    emit m_Window->FileMenu()->aboutToShow();
    ChooseMenu({"&File", "Export &Viewports"});
    DrawAll();

    ASSERT_EQ(steps.size(), 2u) << "one deselection a map";
    EXPECT_EQ(steps[0].first, 1);
    EXPECT_EQ(steps[0].second, QStringList()) << "the first entry is deselected before its map exports";
    EXPECT_EQ(steps[1].first, 0);
    EXPECT_EQ(steps[1].second, QStringList({"rows"})) << "the second entry is deselected after the first map";
    EXPECT_EQ(Exported(), QStringList({"cols", "rows"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// File > Export Viewports, and the error box's "&Reopen" while the list of maps is open: the list closes as
// cancelled before the maps go with the configuration, and nothing is exported.
TEST_F(ClientActionsJourneysTest, AReopenClosesTheListOfViewportsFirst) {
    StartWithModel();
    KelControl* rows = OpenMap("Land/Row");
    ASSERT_TRUE(rows);
    const QString tiles = QString::fromStdString(m_Folder / "tiles");
    QDir().mkpath(tiles);
    ExportTo(rows, tiles + "/rows", 4);
    bool closed = false;
    AnswerNextDialog([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Export Viewports");
        ReopenFromAnErrorBox();
        closed = !dialog->isVisible();
        IdleWhileOpen();
    });
    emit m_Window->FileMenu()->aboutToShow();
    ChooseMenu({"&File", "Export &Viewports"});
    DrawAll();
    EXPECT_TRUE(closed) << "the list stays open over the reopened configuration";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Exported(), QStringList());
    EXPECT_EQ(m_Errors.size(), 1);
}

// The rule editor of an argument of a template call: its rule is the call's, written by the parent, so the editor
// shows it read-only and offers no button; a rule of its own opens editable, its hidden suppliers marked as such
// once the user leaves the administrator mode.
TEST_F(ClientActionsJourneysTest, TheRuleEditorShowsARuleOfTheParentReadOnly) {
    StartAsAdministrator(RulesModel);
    ExprEditor* argument = EditRule("Case/X");
    ASSERT_TRUE(argument) << Failures();
    EXPECT_TRUE(argument->Memo()->toPlainText().startsWith("defined by parent as (in SLisp syntax): add("))
        << argument->Memo()->toPlainText().toStdString();
    EXPECT_FALSE(argument->Memo()->isEnabled());
    for (QAction* button : {argument->ClearAction(), argument->ApplyAction(), argument->ResetAction(),
                            argument->SyntaxAction(), argument->TestAction()})
        EXPECT_FALSE(button->isEnabled()) << button->toolTip().toStdString();

    ExprEditor* own = EditRule("Src/B");
    ASSERT_TRUE(own && own != argument) << Failures();
    EXPECT_TRUE(own->Memo()->isEnabled());
    // The suppliers come in the order in which the calculation keeps them, which is not that of the rule's text.
    EXPECT_EQ(SortedCaptions(own->Dependencies()),
              QStringList({"    DummyForExpansion", "    DummyForExpansion", "    DummyForExpansion", "  /Hid/H",
                           "  /Src/A", "  /U", "/Src/B"}));
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    // The root node closed and opened again with the arrow keys reads its suppliers anew.
    DependencyTree* tree = own->Dependencies();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(0)).center());
    QTest::keyClick(tree, Qt::Key_Left);
    QTest::keyClick(tree, Qt::Key_Right);
    EXPECT_TRUE(Captions(own->Dependencies()).contains("  hidden: /Hid/H"));
    EXPECT_FALSE(Captions(own->Dependencies()).contains("  /Hid/H"));
}

// A changed rule, its editor closed through Window > Close and "Save changes" answered with Yes: the rule is
// applied and the window goes, without the confirmation that only the Apply button gives.
TEST_F(ClientActionsJourneysTest, ClosingTheRuleEditorWithYesAppliesWithoutAWord) {
    StartAsAdministrator(RulesModel);
    ExprEditor* editor = EditRule("Src/B");
    ASSERT_TRUE(editor) << Failures();
    editor->Memo()->setFocus();
    editor->Memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->Memo(), " + A");
    QString asked;
    AnswerNextDialog([&asked](QWidget* box) {
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
            asked = label->text();
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text().remove('&') == "Yes")
                QTest::mouseClick(button, Qt::LeftButton);
    });
    m_Messages.clear();
    ChooseMenu({"&Window", "Close"});
    DrawAll();
    EXPECT_EQ(asked, "Save changes to B?");
    EXPECT_EQ(QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(Item("Src/B")); })),
              "A + Hid/H + 1.0 + A");
    EXPECT_TRUE(m_Window->MdiArea()->subWindowList().isEmpty()) << "the editor closed";
    EXPECT_EQ(m_Messages, QStringList()) << "no confirmation after the window closed";
}

// A rule typed in the rule editor that builds on the item's former rule, over values large enough for the
// calculation cache: the item is calculated anew over the result of its former rule, which the cache keeps, and so
// is it when the user types the former rule back.
TEST_F(ClientActionsJourneysTest, ARuleBuiltOnTheFormerRuleCalculatesAfterTheEditorApplies) {
    StartAsAdministrator(R"kel(container ruModel {
  unit<UInt32> Farm: nrofrows = 10000;
  container Src {
    attribute<Float64> A (Farm): Expr = "Float64(id(Farm)) * 2.0";
    parameter<Float64> Total: Expr = "sum(A)";
  }
}
)kel");
    EXPECT_EQ(ValuesOf("Src/Total", 1), QStringList{"99990000"}) << Failures();
    auto applyTyped = [this](const QString& rule) {
        ExprEditor* editor = EditRule("Src/A");
        ASSERT_TRUE(editor) << Failures();
        editor->Memo()->setFocus();
        editor->Memo()->selectAll();
        QTest::keyClicks(editor->Memo(), rule);
        AnswerNextDialog([](QWidget* box) {
            for (QPushButton* button : box->findChildren<QPushButton*>())
                if (button->text().remove('&') == "Yes")
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        ChooseMenu({"&Window", "Close"});
        DrawAll();
    };
    applyTyped("Float64(id(Farm)) * 2.0 + 1.0");
    EXPECT_EQ(RuleOf("Src/A"), "Float64(id(Farm)) * 2.0 + 1.0");
    EXPECT_EQ(ValuesOf("Src/Total", 1), QStringList{"100000000"}) << Failures();
    applyTyped("Float64(id(Farm)) * 2.0");
    EXPECT_EQ(ValuesOf("Src/Total", 1), QStringList{"99990000"}) << Failures();
    EXPECT_EQ(m_Errors, QStringList()) << Failures();
}

// A configuration that fails while the program starts, and the user chooses Terminate in the error box and
// confirms: the box closes, no Open Configuration dialog follows and the program ends.
TEST_F(ClientActionsJourneysTest, TerminateInTheErrorBoxAtStartEndsTheProgram) {
    JourneyTestBase::Start(DataSettings());
    const QString broken =
        Write("cfg/acBroken.kel", "container acBroken {\n  attribute<Float64> X (NoSuchUnit): Expr = \"1.0\";\n}\n");
    m_Window->State().SetErrorDialog([this](const QString& text) {
        m_Errors << text;
        return ErrorDialog::ShowError(text, m_Window.get()) == ErrorDialog::Ignore ? ClientState::ErrorChoice::Ignore
                                                                                   : ClientState::ErrorChoice::Ok;
    });
    QString warning;
    AnswerNextDialog([this, &warning](QWidget* dialog) {
        auto* box = qobject_cast<ErrorDialog*>(dialog);
        ASSERT_TRUE(box);
        AnswerNextDialog([&warning](QWidget* question) {
            if (auto* label = question->findChild<QLabel*>("qt_msgbox_label"))
                warning = label->text();
            for (QPushButton* button : question->findChildren<QPushButton*>())
                if (button->text().remove('&') == "Yes")
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        QTest::mouseClick(box->TerminateButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {broken}));
    EXPECT_EQ(warning, "This will terminate the application.\r\nAre you sure?");
    ASSERT_FALSE(m_Errors.isEmpty());
    EXPECT_TRUE(m_Errors.front().contains("NoSuchUnit")) << Failures();
    EXPECT_TRUE(m_Window->State().IsStopping()) << "the program ends";
    EXPECT_EQ(m_OpenDialogs, 0) << "no Open Configuration dialog";
    EXPECT_FALSE(QApplication::activeModalWidget());
    // The libraries told only of the script's fault.
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("Cannot find Domain unit NoSuchUnit"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
}

// The suppliers in the rule editor show the state of their calculation in the colours of the item tree, and
// change with it: the supplier of a rule, not calculated yet, chosen and not, and again once the user has shown its
// values.
TEST_F(ClientActionsJourneysTest, TheRuleEditorColoursItsSuppliersByTheirState) {
    StartAsAdministrator(RulesModel);
    ExprEditor* editor = EditRule("Src/B");
    ASSERT_TRUE(editor) << Failures();
    DrawAll();
    auto nodeColor = [editor] {
        for (QTreeWidgetItemIterator at(editor->Dependencies()); *at; ++at)
            if ((*at)->text(0) == "/Src/A")
                return (*at)->data(0, Qt::ForegroundRole).value<QColor>().name();
        return QString();
    };
    // The colour of the row in the item tree, where the user sees it.
    auto treeColor = [this] {
        const QModelIndex current = m_Window->TreeView()->currentIndex();
        m_Window->RevealItem(Item("Src/A"));
        DrawAll();
        const QString color = m_Window->TreeView()->currentIndex().data(Qt::ForegroundRole).value<QColor>().name();
        m_Window->TreeView()->setCurrentIndex(current);
        return color;
    };
    const QString before = treeColor();
    ASSERT_EQ(before, "#ff00ff") << "not calculated yet";
    EXPECT_EQ(nodeColor(), before);

    // Chosen, the node shows its state colour as background while the tree has the focus, and black without it.
    DependencyTree* tree = editor->Dependencies();
    QTreeWidgetItem* supplier = tree->findItems("/Src/A", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_TRUE(supplier);
    const QRect row = tree->visualItemRect(supplier);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(tree->hasFocus());
    // The style shades a selection a little.
    auto near = [tree, at = QPoint(row.right() - 3, row.center().y())](const QString& expected) {
        const QColor seen = tree->viewport()->grab().toImage().pixelColor(at), wanted(expected);
        const bool close = std::abs(seen.red() - wanted.red()) <= 0x20 &&
                           std::abs(seen.green() - wanted.green()) <= 0x20 &&
                           std::abs(seen.blue() - wanted.blue()) <= 0x20;
        return close ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << seen.name().toStdString();
    };
    EXPECT_TRUE(near(before));
    editor->Memo()->setFocus();
    EXPECT_TRUE(near("#000000"));

    KelControl* table = OpenTableOf("Src/A");
    ASSERT_TRUE(table) << Failures();
    DrawAll();
    const QString after = treeColor();
    ASSERT_NE(after, before) << "showing the values calculates them";
    EXPECT_EQ(nodeColor(), after);
}

// The pointer resting on a button of the detail panel: the application asks for its hint after the program's short
// pause, and the hint goes again after seven seconds, not after the platform's ten.
TEST_F(ClientActionsJourneysTest, AHintShowsAfterItsPauseAndStaysSevenSeconds) {
    InstallHintTiming(*qApp);
    StartWithModel();
    QToolButton* back = nullptr;
    for (QToolButton* button : m_Window->findChildren<QToolButton*>())
        if (button->isVisible() && button->toolTip() == "Back to the previous page")
            back = button;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, back), 300);

    // What the application sends once the pointer has rested on the button.
    const QPoint at = back->rect().center();
    QHelpEvent rest(QEvent::ToolTip, at, back->mapToGlobal(at));
    QElapsedTimer clock;
    clock.start();
    QApplication::sendEvent(back, &rest);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "Back to the previous page");
    ASSERT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }, 15000)) << "the hint stays";
    // The timer may fire up to 5 % early or late.
    EXPECT_GE(clock.elapsed(), 6600);
    EXPECT_LT(clock.elapsed(), 9000) << "the platform keeps a short hint ten seconds";
}

// File > a recent configuration that no longer loads: the user is told, and the entry moves to the top of the list
// all the same, in the menu and in the settings.
TEST_F(ClientActionsJourneysTest, AChosenRecentFileGoesToTheTopAlsoWhenItDoesNotLoad) {
    const QString gone = QString::fromStdString(m_Folder / "gone.kel");
    const QString model = Write("cfg/acModel.kel", ActionsModel);
    JourneyTestBase::Start(TracedSettings() + "[RECENTFILES]\nFile0=" + gone + "\nFile1=" + model + "\n");
    Write("cfg/acModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
    auto recent = [this] {
        QStringList captions;
        for (QAction* action : m_Window->FileMenu()->actions())
            if (action->objectName().startsWith("recent"))
                captions << action->text();
        return captions;
    };
    ASSERT_EQ(recent(), QStringList({"&1 " + model, "&2 " + gone}));
    ChooseMenu({"&File", "&1 " + model});
    ASSERT_TRUE(m_Window->Root()) << Failures();

    m_Messages.clear();
    ChooseMenu({"&File", "&2 " + gone});
    DrawAll();
    EXPECT_EQ(m_Messages, QStringList({"File does not exist:\ngone.kel", "Error loading configuration " + gone}));
    EXPECT_EQ(recent(), QStringList({"&1 " + gone, "&2 " + model}));
    IniFile stored(QString::fromStdString(m_Folder / "settings.ini"));
    EXPECT_EQ(stored.Value("RECENTFILES", "File0"), model);
    EXPECT_EQ(stored.Value("RECENTFILES", "File1"), gone) << "the newest entry has the highest number";
}

// A rule applied in the editor of an item with an integrity check, the editor kept open: the program comes to rest,
// and the item's change time stays where the new rule put it.
TEST_F(ClientActionsJourneysTest, ARuleAppliedToAnItemWithAnIntegrityCheckLeavesTheProgramIdle) {
    StartAsAdministrator(R"kel(container ruModel {
  unit<UInt32> U: nrofrows = 3;
  container Src {
    attribute<Float64> A (U): Expr = "Float64(id(U)) * 2.0";
    attribute<Float64> B (U): Expr = "A + 1.0", IntegrityCheck = "B >= 0.0";
  }
}
)kel");
    ExprEditor* editor = EditRule("Src/B");
    ASSERT_TRUE(editor) << Failures();
    KelSession::SetWaitingMessagesQuestion([] { return true; });
    ApplyRule(editor, "A + 2.0");
    ASSERT_EQ(QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(Item("Src/B")); })), "A + 2.0");
    EXPECT_LT(PassesUntilIdle(), 2000) << "still busy with the editor open";
    const KEL_TreeItem* b = Item("Src/B");
    const uint32_t stamp = KelSession::Call([&] { return KEL_TreeItem_GetLastChangeTS(b); });
    for (int i = 0; i != 5; ++i) {
        m_Window->State().RunIdlePass();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(KelSession::Call([&] { return KEL_TreeItem_GetLastChangeTS(b); }), stamp);
    EXPECT_EQ(KelSession::Call([&] { return KEL_TreeItem_GetLastChangeTS(b); }), stamp);
}

} // namespace
} // namespace kel::test
