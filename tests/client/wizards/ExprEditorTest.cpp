/*
 * Drives the rule editor through the real main window: a test opens a small model, makes an item
 * current, runs the edit command and then types into the memo and clicks the tool bar buttons.
 * What follows is read from the editor's check states, from the rule stored in the library, and
 * from the messages, errors and questions that the fixtures record instead of showing boxes. The
 * later tests cover the editor's life, its dependency tree, templates and drops. Windows that
 * close are destroyed by deferred deletion, so these tests flush that event before they look
 * whether the editor is gone.
 */
#include "DialogTest.h"

#include "DialogEvents.h"
#include "client/wizards/ExprEditor.h"
#include "client/wizards/Questions.h"

#include "client/tree/ItemTreeModel.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QTextCursor>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <iostream>

namespace kel::test {
namespace {

// teCase is an instance of teTpl with teX at 5.0, so its teOut starts as 5.0 * 2.0 = 10. The rule
// of teCase/teOut comes from the template, which is what the question about changing the template
// needs.
const char* const TemplateModel = "container teModel {\n"
                                  "  unit<UInt32> teRegion: nrofrows = 3;\n"
                                  "  container teTpl: IsTemplate = \"True\" {\n"
                                  "    parameter<Float64> teX;\n"
                                  "    parameter<Float64> teOut: Expr = \"teX * 2.0\";\n"
                                  "  }\n"
                                  "  container teCase: Expr = \"teTpl(5.0)\";\n"
                                  "}\n";

// Adds the editor's own gestures to the dialog fixture, which answers each question with m_Reply
// and records its text in m_Questions. Its Click and Type hide the free functions of the same
// names, so the free Type is called as test::Type.
class ExprEditorTest : public DialogTest {
protected:
    void SetUp() override { DialogTest::SetUp(); }
    /// Opens the editor as the menu does: the item current, administrator mode, "Edit Definitio&n".
    ExprEditor* Edit(const char* path) {
        // The command works on the current item and is run in administrator mode, so both are set
        // before it runs. A pass of the event loop follows, so that the window is up before it is
        // looked for.
        m_Settings->SetStatus(StatusFlag::AdminMode, true);
        m_Window->State().SetCurrentItem(Item(path));
        EXPECT_TRUE(m_Window->Commands().Run(Command::EditDefinition));
        QCoreApplication::processEvents();
        // This is null when no editor is open for the item, so callers assert on the result before
        // they use it.
        return ExprEditor::Find(Item(path));
    }
    /// Clicks the action's button on the main window's tool bar, where the active editor shows its buttons.
    void Click(ExprEditor*, QAction* action) {
        // The tool bar has a widget for the action only while the editor's buttons are on it, so
        // the editor must be the active one. A missing button ends only this helper with a
        // failure; the calling test goes on.
        QWidget* button = m_Window->findChild<QToolBar*>("MainToolbar")->widgetForAction(action);
        ASSERT_TRUE(button) << action->text().toStdString();
        ClickOn(button);
    }
    // Replaces the whole text by key events, so the editor sees the same changes as from a user:
    // first the selection is deleted, then the new text comes in character by character.
    static void Type(ExprEditor* editor, const QString& text) {
        editor->Memo()->selectAll();
        Key(editor->Memo(), Qt::Key_Delete);
        test::Type(editor->Memo(), text);
    }
    // Reads the rule stored in the library, not the text of the memo, so it tells whether a change
    // was really applied.
    QString Rule(const char* path) {
        return QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(Item(path)); }));
    }
};

// Follows one repair from start to end: the broken rule fails its check, a new one passes both
// checks and is applied, and the item then calculates. The dependency tree and the reuse of the
// window are checked on the same editor.
TEST_F(ExprEditorTest, RepairsABrokenRuleWithChecksAndApply) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    ExprEditor* editor = Edit("mwData/mwBroken");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->windowTitle(), "Edit Definition: /mwData/mwBroken");
    EXPECT_EQ(editor->Memo()->toPlainText(), "mwNoSuchThing * 2.0");
    // The memo still equals the stored rule, so there is nothing to apply, while checking an
    // unchanged rule is allowed.
    EXPECT_FALSE(editor->ApplyAction()->isEnabled());
    EXPECT_TRUE(editor->SyntaxAction()->isEnabled());

    Click(editor, editor->SyntaxAction());
    EXPECT_EQ(editor->Syntax(), ExprEditor::SyntaxState::Failed);
    ASSERT_FALSE(m_Errors.isEmpty());
    EXPECT_TRUE(m_Errors.back().contains("mwNoSuchThing")) << m_Errors.back().toStdString();

    // Any earlier verdict belongs to the old text, so typing takes the state from Failed back to
    // NotChecked.
    Type(editor, "Float64(id(mwRegion)) + 1.0");
    EXPECT_EQ(editor->Syntax(), ExprEditor::SyntaxState::NotChecked);
    EXPECT_TRUE(editor->ApplyAction()->isEnabled());
    EXPECT_TRUE(editor->ResetAction()->isEnabled());
    Click(editor, editor->SyntaxAction());
    EXPECT_EQ(editor->Syntax(), ExprEditor::SyntaxState::Passed)
        << m_Errors.join("\n").toStdString() << " memo " << editor->Memo()->toPlainText().toStdString();
    Click(editor, editor->TestAction());
    EXPECT_EQ(editor->Update(), ExprEditor::UpdateState::Passed);
    Click(editor, editor->ApplyAction());
    // The lists are compared whole: the failed check at the start must have left no message, and
    // the three successes come once each and in this order.
    EXPECT_EQ(m_Messages, (QStringList{"Syntax check ok.", "Update check ok.", "Changes applied successfully."}));
    EXPECT_EQ(Rule("mwData/mwBroken"), "Float64(id(mwRegion)) + 1.0");
    EXPECT_FALSE(editor->ApplyAction()->isEnabled());
    // The item is calculated before its failure is asked for, so that the answer is about the new
    // rule and not about the broken one.
    KelSession::Call([&] { KEL_TreeItem_Update(Item("mwData/mwBroken")); });
    EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("mwData/mwBroken")); }));

    // The dependency tree shows the item and what it draws on, never its parent.
    QTreeWidgetItem* root = editor->Dependencies()->topLevelItem(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0), "/mwData/mwBroken");
    // The direct children of the root are the suppliers. The applied rule names mwRegion, so
    // /mwRegion must be among them, whereas the container /mwData only holds the item.
    QStringList suppliers;
    for (int i = 0; i != root->childCount(); ++i)
        suppliers << root->child(i)->text(0);
    EXPECT_TRUE(suppliers.contains("/mwRegion")) << suppliers.join(',').toStdString();
    EXPECT_FALSE(suppliers.contains("/mwData"));

    // One window per item.
    const int windows = int(m_Window->MdiArea()->subWindowList().size());
    // Opening the same item again must give the same editor back and leave the number of windows
    // as it was.
    EXPECT_EQ(Edit("mwData/mwBroken"), editor);
    EXPECT_EQ(int(m_Window->MdiArea()->subWindowList().size()), windows);
}

// Checks order, tips and icons first, then compares the glyphs of the two check buttons over the
// states unchecked, passed and failed.
TEST_F(ExprEditorTest, TheToolBarHoldsItsFiveButtonsInOrderEachWithAGlyphAndATip) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    ExprEditor* editor = Edit("mwData/mwValue");
    ASSERT_TRUE(editor);
    const QList<QAction*> actions = editor->findChild<QToolBar*>()->actions();
    EXPECT_EQ(actions, (QList<QAction*>{editor->ClearAction(), editor->ApplyAction(), editor->ResetAction(),
                                        editor->SyntaxAction(), editor->TestAction()}));
    QStringList tips;
    for (QAction* action : actions) {
        tips << action->toolTip();
        EXPECT_FALSE(action->icon().isNull()) << action->toolTip().toStdString();
    }
    EXPECT_EQ(tips, (QStringList{"Clear expression", "Apply changes", "Reset original expression", "Syntax check",
                                 "Update check"}));
    // The check buttons show their state in their glyphs.
    auto glyph = [](QAction* action) { return action->icon().pixmap(20, 20).toImage(); };
    Type(editor, "Float64(id(mwRegion)) * 3.0");
    const QImage syntaxUnchecked = glyph(editor->SyntaxAction());
    const QImage updateUnchecked = glyph(editor->TestAction());
    // Only the update check is clicked, yet both glyphs must change: a rule that passes the update
    // check counts as passed for syntax too.
    Click(editor, editor->TestAction());
    // Asking for value(0) gives an empty string when there is no message, so a failed check shows
    // as a mismatch with the errors beside it instead of a crash.
    EXPECT_EQ(m_Messages.value(0), "Update check ok.") << m_Errors.join('\n').toStdString();
    const QImage syntaxPassed = glyph(editor->SyntaxAction());
    const QImage updatePassed = glyph(editor->TestAction());
    EXPECT_NE(syntaxPassed, syntaxUnchecked);
    EXPECT_NE(updatePassed, updateUnchecked);
    Type(editor, "mwNoSuch * 3.0");
    Click(editor, editor->SyntaxAction());
    EXPECT_FALSE(m_Errors.isEmpty());
    // The failed glyph must differ from both earlier ones, which makes three distinct pictures.
    // The update glyph is back at unchecked, because typing dropped its verdict and only the
    // syntax check ran since.
    EXPECT_NE(glyph(editor->SyntaxAction()), syntaxPassed);
    EXPECT_NE(glyph(editor->SyntaxAction()), syntaxUnchecked);
    EXPECT_EQ(glyph(editor->TestAction()), updateUnchecked);
}

TEST_F(ExprEditorTest, AnUpdateCheckThatFailsNeverReportsOk) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    ExprEditor* editor = Edit("mwData/mwValue");
    ASSERT_TRUE(editor);
    // Parses and fits, but the derivation fails: a string cannot be made a number here.
    Type(editor, "Float64(id(mwRegion)) / mwNoSuch");
    Click(editor, editor->TestAction());
    // The state, the messages and the errors must agree: a failed check leaves at least one error
    // and no success message.
    EXPECT_EQ(editor->Update(), ExprEditor::UpdateState::Failed);
    EXPECT_FALSE(m_Messages.contains("Update check ok."));
    EXPECT_FALSE(m_Errors.isEmpty());
    // The buttons come back after the trial.
    EXPECT_TRUE(editor->TestAction()->isEnabled());
    EXPECT_TRUE(editor->Memo()->isEnabled());
}

// Separates the two checks: a rule can pass the syntax check and still fail the update check,
// since only the latter calculates values.
TEST_F(ExprEditorTest, AnUpdateCheckWhoseCalculationFailsShowsWhyAndAGoodOneShowsOk) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    ExprEditor* editor = Edit("mwData/mwValue");
    ASSERT_TRUE(editor);
    // Every name resolves and the result fits the item; only making the values fails, as the union of two
    // attributes of three values has six values and the domain three elements.
    Type(editor, "union_data(mwRegion, Float64(id(mwRegion)), Float64(id(mwRegion)))");
    Click(editor, editor->SyntaxAction());
    EXPECT_EQ(editor->Syntax(), ExprEditor::SyntaxState::Passed) << m_Errors.join('\n').toStdString();
    // Drops the message of the syntax check that just passed, so that what is found below comes
    // from the update check alone.
    m_Messages.clear();
    Click(editor, editor->TestAction());
    EXPECT_EQ(editor->Update(), ExprEditor::UpdateState::Failed);
    EXPECT_FALSE(m_Messages.contains("Update check ok."));
    ASSERT_FALSE(m_Errors.isEmpty());
    EXPECT_TRUE(m_Errors.back().contains("ValidateCount(6) failed because current count is 3"))
        << m_Errors.back().toStdString();
    // The item itself keeps its rule and its values.
    EXPECT_EQ(Rule("mwData/mwValue"), "Float64(id(mwRegion)) * 2.0");

    // The failed trial has left errors behind, so the good trial is judged by their number staying
    // the same rather than by an empty list.
    const int errors = int(m_Errors.size());
    Type(editor, "Float64(id(mwRegion)) * 4.0");
    Click(editor, editor->TestAction());
    EXPECT_EQ(editor->Update(), ExprEditor::UpdateState::Passed) << m_Errors.join('\n').toStdString();
    EXPECT_TRUE(m_Messages.contains("Update check ok."));
    EXPECT_EQ(int(m_Errors.size()), errors);
}

// Goes through clearing twice: the first time Reset brings the stored rule back, the second time
// Apply stores the empty text.
TEST_F(ExprEditorTest, ClearDisablesTheChecksAndApplyingNothingTakesTheRuleAway) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    ExprEditor* editor = Edit("mwData/mwValue");
    ASSERT_TRUE(editor);
    Click(editor, editor->ClearAction());
    EXPECT_TRUE(editor->Memo()->toPlainText().isEmpty());
    EXPECT_FALSE(editor->ClearAction()->isEnabled());
    EXPECT_FALSE(editor->SyntaxAction()->isEnabled());
    EXPECT_FALSE(editor->TestAction()->isEnabled());
    // An empty text has nothing to check, but it differs from the stored rule and can therefore be
    // applied.
    EXPECT_TRUE(editor->ApplyAction()->isEnabled());
    Click(editor, editor->ResetAction());
    EXPECT_EQ(editor->Memo()->toPlainText(), "Float64(id(mwRegion)) * 2.0");
    Click(editor, editor->ClearAction());
    Click(editor, editor->ApplyAction());
    // Applying the empty text leaves the item in place without a rule.
    EXPECT_TRUE(Rule("mwData/mwValue").isEmpty());
    EXPECT_TRUE(m_Messages.contains("Changes applied successfully."));
}

TEST_F(ExprEditorTest, ClosingWithChangesAsksAndCancelKeepsTheWindow) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    ExprEditor* editor = Edit("mwData/mwValue");
    ASSERT_TRUE(editor);
    Type(editor, "Float64(id(mwRegion)) * 3.0");
    // The editor lies in a window of the MDI area. Closing that window is what the user does, and
    // it is the close that must ask.
    auto* window = qobject_cast<QMdiSubWindow*>(editor->parentWidget());
    ASSERT_TRUE(window);
    m_Reply = QMessageBox::Cancel;
    window->close();
    // The whole list is compared, so exactly one question was asked. After Cancel the same editor
    // must still be found, with its change unsaved.
    EXPECT_EQ(m_Questions, QStringList{"Save changes to mwValue?"});
    ASSERT_EQ(ExprEditor::Find(Item("mwData/mwValue")), editor);
    // The second close answers Yes, which applies the text before the window goes.
    m_Reply = QMessageBox::Yes;
    window->close();
    // A window that deletes itself later is destroyed only when its deferred delete event is
    // handled, which does not happen by itself in a test body. Without this line the editor could
    // still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Rule("mwData/mwValue"), "Float64(id(mwRegion)) * 3.0");
    EXPECT_FALSE(ExprEditor::Find(Item("mwData/mwValue")));
}

// Covers two ways for an editor to close without the user: its item goes, or the whole
// configuration is closed.
TEST_F(ExprEditorTest, TheEditorGoesWithItsItemAndWithTheConfiguration) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    // A QPointer turns null when its object is destroyed, so the two can be tested after their
    // editors may be gone.
    QPointer<ExprEditor> inner = Edit("mwData/mwSub/mwInner");
    QPointer<ExprEditor> value = Edit("mwData/mwValue");
    ASSERT_TRUE(inner && value);
    // The library tells that an item goes (code 19): its editor closes, and only that one. The tell comes
    // from here, as other tests of this program may have left the library's notifications elsewhere.
    constexpr unsigned ItemDeleted = 19;
    // The signal names mwSub, the parent, while the editor is on mwInner below it: an item that
    // goes takes the editors of its descendants along. The editor of mwValue lies outside that
    // branch and must stay.
    emit ClientSession().itemStateChanged(Item("mwData/mwSub"), ItemDeleted);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(inner);
    ASSERT_TRUE(value);
    // The item is taken while the editor lives, as value is null after the close. Later it serves
    // only as the key of the search.
    const KEL_TreeItem* item = value->Item();
    ASSERT_TRUE(m_Window->CloseConfiguration());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(value);
    EXPECT_FALSE(ExprEditor::Find(item));
}

// ddA uses ddB and ddC, and ddB uses ddC again, so ddC stands in the tree twice: under the root
// and under ddB. When it goes, both nodes must go.
TEST_F(ExprEditorTest, ASupplierThatGoesLeavesTheDependencyTreeOnceAndTheCurrentItemAlone) {
    ASSERT_TRUE(Open(Write("ddModel.kel", "container ddModel {\n"
                                          "  unit<UInt32> ddR: nrofrows = 2;\n"
                                          "  attribute<Float64> ddC (ddR): Expr = \"Float64(id(ddR))\";\n"
                                          "  attribute<Float64> ddB (ddR): Expr = \"ddC * 2.0\";\n"
                                          "  attribute<Float64> ddA (ddR): Expr = \"ddB + ddC\";\n"
                                          "}\n")));
    ExprEditor* editor = Edit("ddA");
    ASSERT_TRUE(editor);
    QTreeWidget* tree = editor->Dependencies();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_TRUE(root);
    // Searches the direct children for the exact text and answers null when none has it.
    auto child = [](QTreeWidgetItem* node, const QString& text) -> QTreeWidgetItem* {
        for (int i = 0; i != node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                return node->child(i);
        return nullptr;
    };
    // The supplier under the root, and again below the other supplier once that is expanded.
    QTreeWidgetItem* b = child(root, "/ddB");
    ASSERT_TRUE(b && child(root, "/ddC"));
    b->setExpanded(true);
    QTreeWidgetItem* nested = child(b, "/ddC");
    ASSERT_TRUE(nested);
    // The node about to go is made current, because removing the current node is the case in which
    // a tree widget would move on to a neighbour by itself.
    tree->setCurrentItem(child(root, "/ddC"));
    // While its nodes go, the tree makes no other node current: that one could carry the item being destroyed.
    QList<QObject*> senders;
    // Records who sets the current item, from just before the notice until just after it. Others
    // may set it in that time; only the dependency tree must not be among them.
    auto listening = QObject::connect(&m_Window->State(), &ClientState::currentItemChanged,
                                      [&](const KEL_TreeItem*, QObject* sender) { senders << sender; });
    constexpr unsigned ItemDeleted = 19;
    emit ClientSession().itemStateChanged(Item("ddC"), ItemDeleted);
    QObject::disconnect(listening);
    // The iterator visits the nodes at every depth, so it would also find the copy below ddB.
    for (QTreeWidgetItemIterator at(tree); *at; ++at)
        EXPECT_NE((*at)->text(0), "/ddC");
    EXPECT_FALSE(senders.contains(tree));
}

// Compares the colours of the dependency tree at three moments: at rest, while an error is shown,
// and after it closed. The same is then done with state colours switched off.
TEST_F(ExprEditorTest, WhileAnErrorIsShownTheDependencyTreeTakesTheMixedColourOfTheItemTree) {
    ASSERT_TRUE(Open(Write("ecModel.kel", "container ecModel {\n"
                                          "  unit<UInt32> ecR: nrofrows = 2;\n"
                                          "  attribute<Float64> ecB (ecR): Expr = \"Float64(id(ecR))\";\n"
                                          "  attribute<Float64> ecA (ecR): Expr = \"ecB * 2.0\";\n"
                                          "}\n")));
    m_Settings->SetStatus(StatusFlag::ShowStateColors, true);
    ExprEditor* editor = Edit("ecA");
    ASSERT_TRUE(editor);
    QTreeWidget* tree = editor->Dependencies();
    // Takes the colours of the nodes whose text is an item path, starting with a slash, and passes
    // over the others. A node without a colour of its own gives an invalid QColor.
    auto colours = [&] {
        QList<QColor> shown;
        for (QTreeWidgetItemIterator at(tree); *at; ++at)
            if ((*at)->text(0).startsWith('/'))
                shown << (*at)->data(0, Qt::ForegroundRole).value<QColor>();
        return shown;
    };
    // The nodes get their state colours in the idle pass, so it must run before the colours are
    // read.
    RunIdle();
    const QList<QColor> before = colours();
    ASSERT_GE(before.size(), 2); // the item and its suppliers
    const QColor mixed = StateColor(ItemState::Unknown, ItemTreeModel::Colors(), true);
    // The comparison further down proves something only if the colour at rest is not already the
    // mixed one.
    EXPECT_NE(before[0], mixed);

    // The idle loop waits while the dialog is open, so what the nodes show then is what the dialog's opening gave.
    QList<QColor> during;
    // This handler stands in for the dialog and runs while the error counts as shown, so it reads
    // the colours at that very moment.
    m_Window->State().SetErrorDialog([&](const QString&) {
        during = colours();
        return ClientState::ErrorChoice::Ok;
    });
    m_Window->State().DispError(QStringLiteral("something failed"));
    // Each node must have the mixed colour, and there must be as many nodes as before.
    EXPECT_EQ(during, QList<QColor>(before.size(), mixed));
    // Once it closed, the next idle pass gives the nodes their states' colours again.
    RunIdle();
    EXPECT_EQ(colours(), before);

    // Without state colours the nodes keep the tree's own text colour, also while an error is shown.
    m_Settings->SetStatus(StatusFlag::ShowStateColors, false);
    // An idle pass takes the colours off the nodes first. The second error then fills the list
    // anew through the same handler, and an invalid colour for each node means that none was set.
    RunIdle();
    m_Window->State().DispError(QStringLiteral("something failed again"));
    EXPECT_EQ(during, QList<QColor>(before.size(), QColor()));
}

// The editor is on the item of the instance, but the rule that may change is that of the template,
// so the stored rule is read at teTpl/teOut.
TEST_F(ExprEditorTest, ApplyingInsideAnInstanceChangesTheTemplateOnlyWhenConfirmed) {
    ASSERT_TRUE(Open(Write("teModel.kel", TemplateModel)));
    ASSERT_TRUE(Item("teCase/teOut"));
    ExprEditor* editor = Edit("teCase/teOut");
    ASSERT_TRUE(editor);
    Type(editor, "teX * 3.0");
    // With No as the answer the question is asked once and the template keeps teX * 2.0. The typed
    // text stays in the memo, so the second Apply needs no typing.
    m_Reply = QMessageBox::No;
    Click(editor, editor->ApplyAction());
    ASSERT_EQ(m_Questions.size(), 1);
    EXPECT_TRUE(m_Questions[0].contains("is part of an instantiation of template /teTpl"))
        << m_Questions[0].toStdString();
    EXPECT_TRUE(m_Questions[0].endsWith("Do you want to change the CalculationRule for /teTpl/teOut"));
    EXPECT_EQ(Rule("teTpl/teOut"), "teX * 2.0");
    m_Reply = QMessageBox::Yes;
    Click(editor, editor->ApplyAction());
    EXPECT_EQ(Rule("teTpl/teOut"), "teX * 3.0");
}

TEST_F(ExprEditorTest, ADroppedItemNameGoesInAtTheCaret) {
    ASSERT_TRUE(Open(Write("mwModel.kel", SmallModel)));
    ExprEditor* editor = Edit("mwData/mwValue");
    ASSERT_TRUE(editor);
    QTextCursor caret = editor->Memo()->textCursor();
    // The caret is at the start while the drop point is near the lower right corner. So the result
    // tells the two apart: the name must come in before the rule, not where the mouse was.
    caret.setPosition(0);
    editor->Memo()->setTextCursor(caret);
    // The drag carries the item's name as the item tree writes it.
    QMimeData data;
    data.setData(ItemTreeModel::ItemMimeType(), QByteArray("/mwRegion"));
    data.setText("/mwRegion");
    QWidget* target = editor->Memo()->viewport();
    const QPoint at = target->rect().bottomRight() - QPoint(4, 4);
    // The events go straight to the viewport, without a real drag. Accepting the enter event is
    // what lets a drop follow in a real one.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(editor->Memo()->toPlainText(), "/mwRegionFloat64(id(mwRegion)) * 2.0");
    // A drop counts as an edit like typing, so the change can be applied.
    EXPECT_TRUE(editor->ApplyAction()->isEnabled());
    // A drop that carries no item leaves the text alone.
    QMimeData plain;
    plain.setText("text");
    QDropEvent other(QPointF(at), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &other);
    EXPECT_EQ(editor->Memo()->toPlainText(), "/mwRegionFloat64(id(mwRegion)) * 2.0");
}

} // namespace
} // namespace kel::test
