// The rule editor: one window per item in the main window's MDI area, in which the modeller reads the item's
// calculation rule, changes it, checks its syntax, calculates it as a trial and applies it, and browses the
// items that the rule draws on.
#pragma once

#include "client/app/ItemCommands.h"
#include "client/app/MdiChild.h"

#include "tree/api/Tree.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTreeWidget>
#include <QWidget>

class QAction;
class QMdiArea;
class QToolBar;

namespace kel {

class ClientSettings;
class ClientState;
class ErrorWatch;
class KelSession;

/// The memo takes item names dropped from the item trees, at the caret.
class RuleMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

/// The suppliers of an item, level by level as nodes open; nodes drag out as item names.
class DependencyTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit DependencyTree(QWidget* parent = nullptr);
    static const KEL_TreeItem* NodeItem(const QTreeWidgetItem* node);

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
};

/// Its tool bar stands on the main window's while the editor is the active window.
class ExprEditor : public QWidget, public MdiChildTools {
    Q_OBJECT
public:
    /// The glyph states of the two check buttons.
    enum class SyntaxState { NotChecked, Passed, Failed };
    enum class UpdateState { NotChecked, Passed, Failed };

    /// The editor of the item: the open one, or a new one shown in the area. With the item menu, the nodes of
    /// the dependency tree pop it up and run its default view on a double click.
    static ExprEditor* Open(const KEL_TreeItem* item, QMdiArea* area, KelSession& session, ClientState& state,
                            ClientSettings& settings, ItemCommands* commands = nullptr);
    /// The open editor of the item, if any.
    static ExprEditor* Find(const KEL_TreeItem* item);
    /// The configuration closes: every open editor goes with its window at once, as its items do. What was not
    /// applied was asked for before.
    static void CloseAll();

    ExprEditor(const KEL_TreeItem* item, KelSession& session, ClientState& state, ClientSettings& settings,
               QWidget* parent = nullptr);
    ~ExprEditor() override;

    const KEL_TreeItem* Item() const { return m_Item; }
    QToolBar* ChildToolBar() const override { return m_Toolbar; }
    /// With a changed text, asks whether to save it: Cancel answers false, Yes answers whether Apply succeeded,
    /// No answers true. An unchanged text answers true without a question.
    bool CloseQuery() override;
    bool IsReadOnly() const { return m_ReadOnly; }
    RuleMemo* Memo() const { return m_Memo; }
    DependencyTree* Dependencies() const { return m_Dependencies; }
    QAction* ClearAction() const { return m_Clear; }
    QAction* ApplyAction() const { return m_Apply; }
    QAction* ResetAction() const { return m_Reset; }
    QAction* SyntaxAction() const { return m_Syntax; }
    QAction* TestAction() const { return m_Test; }
    SyntaxState Syntax() const { return m_SyntaxState; }
    UpdateState Update() const { return m_UpdateState; }

    /// Applies the memo's text to the item, or up the chain of template instantiations; answers success.
    bool ApplyChanges();
    /// The Apply button: applies the memo's text and, when that succeeds, shows the new suppliers and says so.
    void ApplyAndConfirm();
    void SyntaxCheck();
    void UpdateCheck();
    void Clear();
    void ResetRule();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadRule();
    /// After a rule was set: reloads it and answers whether the library took it without complaint.
    bool Applied(const ErrorWatch& watch);
    void RefreshButtons();
    void SetSyntaxState(SyntaxState state);
    void SetUpdateState(UpdateState state);
    void RebuildDependencies();
    /// The idle step: gives each node of the dependency tree the colour of its item's state, as the item tree
    /// does; answers true when nothing is left to do.
    bool UpdateNodeColors();
    void MarkColorsDirty();
    /// Gives every node the colour that all nodes show while an error dialog is open, when the nodes show state
    /// colours at all; asks the library nothing.
    void ShowErrorColors();
    void AddChildren(QTreeWidgetItem* node);
    void OnCurrentItemChanged(const KEL_TreeItem* item, QObject* sender);
    void OnItemStateChanged(const KEL_TreeItem* item, unsigned code);

    const KEL_TreeItem* m_Item;
    ClientState& m_State;
    ClientSettings& m_Settings;
    QString m_LoadedRule;
    bool m_ReadOnly = false;
    SyntaxState m_SyntaxState = SyntaxState::NotChecked;
    UpdateState m_UpdateState = UpdateState::NotChecked;
    QToolBar* m_Toolbar = nullptr;
    QAction* m_Clear = nullptr;
    QAction* m_Apply = nullptr;
    QAction* m_Reset = nullptr;
    QAction* m_Syntax = nullptr;
    QAction* m_Test = nullptr;
    RuleMemo* m_Memo = nullptr;
    DependencyTree* m_Dependencies = nullptr;
    bool m_SelectingFromListener = false;
    /// An item changed its state since the nodes were last coloured.
    bool m_ColorsDirty = true;
    /// The state that runs the idle step, while it lives.
    QPointer<ClientState> m_IdleState;
    /// The main window's item menu, which may go before the editor when the program ends.
    QPointer<ItemCommands> m_Commands;
};

} // namespace kel
