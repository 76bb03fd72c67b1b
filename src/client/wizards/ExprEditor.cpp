/*
 * Edits the calculation rule of one item, with a tree of the items it depends on below the text.
 * Open reuses the item's editor through a static map, which the constructor fills and the
 * destructor or the item's deletion empties. m_LoadedRule keeps the text last read from the item;
 * the buttons and the question on closing compare the memo with it. Applying parses the text, sets
 * the rule and loads it again. The tree fetches its nodes on expansion, shares the current item
 * with ClientState in both directions, and is recoloured in the idle loop.
 */
#include "client/wizards/ExprEditor.h"

#include "client/app/ClientSettings.h"
#include "client/app/ClientState.h"
#include "client/app/ItemCommands.h"
#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "client/app/MdiChild.h"
#include "client/app/UserMessage.h"
#include "client/tree/ItemTreeModel.h"
#include "client/tree/ItemTreeView.h"
#include "client/wizards/DialogParts.h"
#include "client/wizards/ParseResultContext.h"
#include "client/wizards/Questions.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <map>
#include <vector>

namespace kel {

namespace {

constexpr int ItemRole = Qt::UserRole + 1;
// Text of the placeholder child that lets a node be expanded before its suppliers are fetched. The
// placeholder carries no item, so NodeItem answers null for it and loops over the nodes pass it
// by.
const char* const DummyCaption = "DummyForExpansion";

// The key is the item's address, so an entry must go before that address can belong to another
// item. The QPointer turns null by itself if the widget dies first.
std::map<const KEL_TreeItem*, QPointer<ExprEditor>>& OpenEditors() {
    static std::map<const KEL_TreeItem*, QPointer<ExprEditor>> editors;
    return editors;
}

int Ask(QWidget* parent, const QString& text, int buttons) {
    return AskQuestion(parent, text, buttons);
}

/// A plain glyph drawn from a few strokes.
QIcon ToolGlyph(void (*draw)(QPainter&)) {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x30, 0x50, 0x90), 2));
    draw(painter);
    return QIcon(pixmap);
}

QString ItemFullName(const KEL_TreeItem* item) {
    return KelSession::FullName(item);
}

// Walks up the parents, starting with the item itself, so an item counts as its own descendant. A
// null item gives false.
bool IsDescendantOf(const KEL_TreeItem* item, const KEL_TreeItem* ancestor) {
    for (; item; item = KelSession::Call([&] { return KEL_TreeItem_GetParent(item); }))
        if (item == ancestor)
            return true;
    return false;
}

} // namespace

// Only the item tree's own format is taken; a drag that carries just plain text is refused.
void RuleMemo::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(ItemTreeModel::ItemMimeType())))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The same test as on entering, because Qt asks again while the drag moves and the base class
// would judge by its own formats.
void RuleMemo::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(ItemTreeModel::ItemMimeType())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void RuleMemo::dropEvent(QDropEvent* event) {
    const QByteArray name = event->mimeData()->data(QString::fromLatin1(ItemTreeModel::ItemMimeType()));
    if (name.isEmpty()) {
        event->ignore();
        return;
    }
    // The name replaces the selection at the caret, not at the drop point: the caret is where the user typed.
    textCursor().insertText(QString::fromUtf8(name));
    event->acceptProposedAction();
}

DependencyTree::DependencyTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    QPalette colors = palette();
    // The tree's own text colour, to which a node returns when UpdateNodeColors clears its
    // foreground.
    colors.setColor(QPalette::Text, QColor(0x00, 0x00, 0xc0));
    setPalette(colors);
    setItemDelegate(NewStateColorDelegate(this));
}

const KEL_TreeItem* DependencyTree::NodeItem(const QTreeWidgetItem* node) {
    return node ? static_cast<const KEL_TreeItem*>(node->data(0, ItemRole).value<const void*>()) : nullptr;
}

// Drags the first of the given nodes. A null answer, as for a placeholder, makes Qt start no drag.
// The name goes out in the format that RuleMemo accepts and as plain text for other targets.
QMimeData* DependencyTree::mimeData(const QList<QTreeWidgetItem*>& items) const {
    const KEL_TreeItem* item = items.isEmpty() ? nullptr : NodeItem(items.front());
    if (!item)
        return nullptr;
    auto* data = new QMimeData;
    const QString name = ItemFullName(item);
    data->setData(QString::fromLatin1(ItemTreeModel::ItemMimeType()), name.toUtf8());
    data->setText(name);
    return data;
}

ExprEditor* ExprEditor::Find(const KEL_TreeItem* item) {
    auto at = OpenEditors().find(item);
    return at == OpenEditors().end() ? nullptr : at->second.data();
}

// Works on a copy of the entries, because each destroyed editor erases its own entry from the map
// and would upset a loop over it.
void ExprEditor::CloseAll() {
    std::vector<QPointer<ExprEditor>> open;
    for (const auto& [item, editor] : OpenEditors())
        open.push_back(editor);
    for (const QPointer<ExprEditor>& editor : open) {
        // An editor may have gone while an earlier one was destroyed; its QPointer is null by
        // then.
        if (!editor)
            continue;
        // Gone now, not at the next turn of the event loop: its idle step would ask the libraries about an item of
        // the closed configuration before that.
        if (QWidget* window = qobject_cast<QMdiSubWindow*>(editor->parentWidget()))
            delete window;
        else
            delete editor.data();
    }
}

// Answers the editor already open for the item, brought to the front, or makes a new one. For an
// open editor the other arguments change nothing, so it keeps the commands it was given first.
ExprEditor* ExprEditor::Open(const KEL_TreeItem* item, QMdiArea* area, KelSession& session, ClientState& state,
                             ClientSettings& settings, ItemCommands* commands) {
    if (ExprEditor* open = Find(item)) {
        if (auto* window = qobject_cast<QMdiSubWindow*>(open->parentWidget()); window && area)
            area->setActiveSubWindow(window);
        open->activateWindow();
        return open;
    }
    auto* editor = new ExprEditor(item, session, state, settings);
    // Set after construction, so the handlers made in the constructor test m_Commands when they
    // run; it may stay null.
    editor->m_Commands = commands;
    if (area) {
        auto* window = new QMdiSubWindow;
        window->setWidget(editor);
        // Closing frees the window and with it the editor, whose destructor then takes it out of
        // the map.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(editor->windowTitle());
        window->resize(640, 460);
        MdiChildKeeper::Show(area, window);
        area->setActiveSubWindow(window);
    } else {
        // A window of its own shows its tools itself.
        static_cast<QVBoxLayout*>(editor->layout())->insertWidget(0, editor->m_Toolbar);
        editor->m_Toolbar->show();
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->show();
    }
    return editor;
}

// Builds the window, loads the rule and derives both check marks from the item's present state
// before it connects the signals, so the first filling does not count as an edit or a selection.
ExprEditor::ExprEditor(const KEL_TreeItem* item, KelSession& session, ClientState& state, ClientSettings& settings,
                       QWidget* parent)
    : QWidget(parent), m_Item(item), m_State(state), m_Settings(settings) {
    OpenEditors()[item] = this;
    setWindowTitle(QStringLiteral("Edit Definition: ") + ItemFullName(item));

    m_Toolbar = new QToolBar(this);
    m_Toolbar->setIconSize(QSize(20, 20));
    m_Clear = m_Toolbar->addAction(ToolGlyph([](QPainter& p) {
                                       p.drawLine(5, 5, 15, 15);
                                       p.drawLine(15, 5, 5, 15);
                                   }),
                                   QStringLiteral("Clear expression"), this, [this] { guarded([&] { Clear(); }); });
    m_Apply =
        m_Toolbar->addAction(ToolGlyph([](QPainter& p) {
                                 p.drawLine(4, 10, 8, 15);
                                 p.drawLine(8, 15, 16, 5);
                             }),
                             QStringLiteral("Apply changes"), this, [this] { guarded([&] { ApplyAndConfirm(); }); });
    m_Reset = m_Toolbar->addAction(ToolGlyph([](QPainter& p) {
                                       p.drawArc(4, 4, 12, 12, 90 * 16, 270 * 16);
                                       p.drawLine(10, 4, 13, 1);
                                       p.drawLine(10, 4, 13, 7);
                                   }),
                                   QStringLiteral("Reset original expression"), this,
                                   [this] { guarded([&] { ResetRule(); }); });
    m_Syntax = m_Toolbar->addAction(CheckStateGlyph(QLatin1Char('S'), 0), QStringLiteral("Syntax check"), this,
                                    [this] { guarded([&] { SyntaxCheck(); }); });
    m_Test = m_Toolbar->addAction(CheckStateGlyph(QLatin1Char('U'), 0), QStringLiteral("Update check"), this,
                                  [this] { guarded([&] { UpdateCheck(); }); });
    for (QAction* action : m_Toolbar->actions())
        action->setToolTip(action->text());

    m_Memo = new RuleMemo(this);
    m_Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_Memo->setAcceptDrops(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_Memo->setFont(mono);
    m_Dependencies = new DependencyTree(this);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_Memo);
    splitter->addWidget(m_Dependencies);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter);
    // Not shown in the window: the main window shows its buttons while the editor is active.
    m_Toolbar->hide();

    LoadRule();
    const uint32_t progress = KelSession::Call([&] { return KEL_TreeItem_GetProgressState(item); });
    const bool failed = KelSession::Call([&] { return KEL_TreeItem_IsFailed(item); });
    // The marks start from what the item has already reached. An item that failed after
    // PrimaryDataState but short of ValidatedState shows a green S and a red U; one that failed
    // before PrimaryDataState shows both red.
    SetSyntaxState(progress >= PrimaryDataState ? SyntaxState::Passed
                   : failed                     ? SyntaxState::Failed
                                                : SyntaxState::NotChecked);
    SetUpdateState(progress >= ValidatedState ? UpdateState::Passed
                   : failed                   ? UpdateState::Failed
                                              : UpdateState::NotChecked);
    RebuildDependencies();
    // A rule that the parent defines can be read but not changed. RefreshButtons leaves at once
    // for such an editor, so it does not enable the buttons again.
    if (m_ReadOnly) {
        m_Memo->setEnabled(false);
        for (QAction* action : m_Toolbar->actions())
            action->setEnabled(false);
    }
    RefreshButtons();

    // A check holds for the text it was run on, so each edit sets both marks back to grey. Clear
    // and Reset come through here too.
    connect(m_Memo, &QPlainTextEdit::textChanged, this, [this] {
        SetSyntaxState(SyntaxState::NotChecked);
        SetUpdateState(UpdateState::NotChecked);
        RefreshButtons();
    });
    connect(m_Dependencies, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        guarded([&] {
            // Drops the placeholder, or the children of an earlier expansion, and asks for the
            // suppliers afresh.
            qDeleteAll(node->takeChildren());
            AddChildren(node);
        });
    });
    connect(m_Dependencies, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* node) {
        // Forgets the children on collapsing, so the next expansion shows the suppliers of that
        // moment. The new placeholder keeps the node expandable.
        qDeleteAll(node->takeChildren());
        node->addChild(new QTreeWidgetItem(QStringList(QString::fromLatin1(DummyCaption))));
    });
    connect(m_Dependencies, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node, QTreeWidgetItem* previous) {
                guarded([&] {
                    // OnCurrentItemChanged is moving the selection here to follow the program's
                    // current item; sending it back would be an echo.
                    if (m_SelectingFromListener)
                        return;
                    if (!node) {
                        m_Memo->setFocus();
                        return;
                    }
                    const KEL_TreeItem* nodeItem = DependencyTree::NodeItem(node);
                    const bool hidden = nodeItem && !m_Settings.IsAdminMode() &&
                                        KelSession::Call([&] { return KEL_TreeItem_InHidden(nodeItem); });
                    if (!nodeItem || hidden) {
                        // Such nodes cannot be selected: go back to where the selection was.
                        QSignalBlocker block(m_Dependencies);
                        // With the signals blocked, this step back does not run the handler a
                        // second time.
                        m_Dependencies->setCurrentItem(previous);
                        return;
                    }
                    // The tree names itself as the sender, by which OnCurrentItemChanged
                    // recognises and ignores its own change.
                    m_State.SetCurrentItem(nodeItem, m_Dependencies);
                });
            });
    // A node's menu is the item menu of the main tree, for the node that the right click chose; a double click
    // shows its default view.
    m_Dependencies->setContextMenuPolicy(Qt::CustomContextMenu);
    m_Dependencies->setExpandsOnDoubleClick(false);
    connect(m_Dependencies, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        guarded([&] {
            // The clicked node becomes current before the command states are updated, so the menu
            // is about that node. A click on empty space keeps the current one.
            if (QTreeWidgetItem* node = m_Dependencies->itemAt(at))
                m_Dependencies->setCurrentItem(node);
            if (!m_Commands)
                return;
            m_Commands->UpdateStates();
            m_Commands->Popup()->popup(m_Dependencies->viewport()->mapToGlobal(at));
        });
    });
    connect(m_Dependencies, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) {
        guarded([&] {
            // A node that could not be selected, such as a hidden one outside administrator mode,
            // is not the current item, so a double click on it does nothing.
            if (m_Commands && DependencyTree::NodeItem(node) && m_State.CurrentItem() == DependencyTree::NodeItem(node))
                m_Commands->Run(Command::DefaultView);
        });
    });
    connect(&m_State, &ClientState::currentItemChanged, this,
            [this](const KEL_TreeItem* current, QObject* sender) { OnCurrentItemChanged(current, sender); });
    connect(&session, &KelSession::itemStateChanged, this, [this](const KEL_TreeItem* changed, unsigned code) {
        guarded([&] { OnItemStateChanged(changed, code); });
    });
    // The nodes show the calculation state of their items in the colours of the item tree, kept current by the
    // idle loop.
    // While an error dialog is open the idle loop waits: the nodes take the one mixed colour of that time at once.
    connect(&m_State, &ClientState::activeErrorChanged, this, [this](bool active) {
        if (active)
            ShowErrorColors();
        MarkColorsDirty();
    });
    connect(&m_Settings, &ClientSettings::showStateColorsChanged, this, [this] { MarkColorsDirty(); });
    // MarkColorsDirty tests this pointer before it asks for an idle pass. While the tree was first
    // built, it could only set the flag, which the first pass then finds.
    m_IdleState = &m_State;
    // `this` is the key under which the destructor removes the callback again.
    m_State.AddIdleCallback(
        this, [this] { return UpdateNodeColors(); }, ClientState::IdleOrder::Client);
}

ExprEditor::~ExprEditor() {
    // The idle step colours this editor's nodes: it goes with them.
    if (m_IdleState)
        m_IdleState->RemoveIdleCallback(this);
    // m_Item is null after the item was deleted; OnItemStateChanged has then erased the entry
    // already.
    if (m_Item)
        OpenEditors().erase(m_Item);
}

// Shows the item's own rule. An item without one but with a calculation from its parent gets a
// description of that instead, and the editor becomes read-only. With neither, the memo is empty
// and can be edited.
void ExprEditor::LoadRule() {
    QString text = QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(m_Item); }));
    if (text.isEmpty()) {
        if (KEL_ParseResult* calculator = KelSession::Call([&] { return KEL_TreeItem_GetParseResult(m_Item); })) {
            if (const KEL_TreeItem* source = KelSession::Call([&] { return KEL_TreeItem_GetSourceObject(m_Item); }))
                text = QStringLiteral("assigned by parent to ") + ItemFullName(source);
            else
                text = QStringLiteral("defined by parent as (in SLisp syntax): ") +
                       QString::fromUtf8(
                           KelSession::Call([&] { return KEL_ParseResult_GetAsSLispExpr(calculator, false); }));
            m_ReadOnly = true;
        }
    }
    {
        // Loading is no edit: without the blocker textChanged would reset the check marks, also
        // after a rule was applied.
        QSignalBlocker block(m_Memo);
        m_Memo->setPlainText(text);
    }
    // Read back from the memo, not taken from `text`, because the memo unifies line ends: a rule
    // "a\r\n+b" returns as "a\n+b" and would otherwise look changed at once.
    m_LoadedRule = m_Memo->toPlainText();
}

// Apply and Reset follow the difference from the loaded rule, the other three follow whether there
// is text. With "a+b" loaded and the memo cleared, Apply stays enabled, so a rule can be removed,
// while Clear and both checks go grey.
void ExprEditor::RefreshButtons() {
    if (m_ReadOnly)
        return;
    const QString text = m_Memo->toPlainText();
    const bool changed = text != m_LoadedRule;
    m_Apply->setEnabled(changed);
    m_Reset->setEnabled(changed);
    for (QAction* action : {m_Clear, m_Syntax, m_Test})
        action->setEnabled(!text.isEmpty());
}

// The number of the state picks the colour of the glyph, so the enumerators must keep the order
// not checked, passed, failed. The same holds for UpdateState.
void ExprEditor::SetSyntaxState(SyntaxState state) {
    m_SyntaxState = state;
    m_Syntax->setIcon(CheckStateGlyph(QLatin1Char('S'), int(state)));
}

void ExprEditor::SetUpdateState(UpdateState state) {
    m_UpdateState = state;
    m_Test->setIcon(CheckStateGlyph(QLatin1Char('U'), int(state)));
}

// Empties the memo only; the item keeps its rule until the change is applied.
void ExprEditor::Clear() {
    m_Memo->clear();
    RefreshButtons();
}

// Goes back to the text last loaded. After a successful apply that is the rule as read back then,
// not the one the editor opened with.
void ExprEditor::ResetRule() {
    m_Memo->setPlainText(m_LoadedRule);
    RefreshButtons();
}

// Reads the rule back from the item, so m_LoadedRule follows what the item now holds, and answers
// whether the watch saw no error.
bool ExprEditor::Applied(const ErrorWatch& watch) {
    LoadRule();
    RefreshButtons();
    return !watch.HasNew();
}

void ExprEditor::ApplyAndConfirm() {
    // Closing the window applies without a word: only the button confirms what it did.
    if (!ApplyChanges())
        return;
    // The new rule may have other suppliers than the old one.
    RebuildDependencies();
    ShowUserMessage(QStringLiteral("Changes applied successfully."));
}

// Sets the memo's text as the rule and answers true when that raised no error. False means a parse
// or syntax failure, a rule that does not suit the target, or a No from the user; CloseQuery then
// keeps the window open.
bool ExprEditor::ApplyChanges() {
    const QString text = m_Memo->toPlainText();
    const QByteArray utf8 = text.toUtf8();
    ErrorWatch watch;
    // An empty text is no expression to parse: applying it takes the rule away.
    if (text.trimmed().isEmpty()) {
        // Text of nothing but spaces or line breaks counts as empty too.
        watch.Try([&] { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(m_Item), ""); });
        return Applied(watch);
    }
    KEL_ParseResult* handle = watch.Try([&] { return KEL_TreeItem_CreateParseResult(m_Item, utf8.constData(), true); });
    if (!handle)
        return false;
    // Frees the parse result on each way out of the function. It uses an ErrorWatch of its own,
    // apart from the one that decides the result.
    struct Release {
        KEL_ParseResult* handle;
        ~Release() {
            ErrorWatch().Try([&] { KEL_ParseResult_Release(handle); });
        }
    } release{handle};
    if (!watch.Try([&] { return KEL_ParseResult_CheckSyntax(handle); }))
        return false;
    const KEL_TreeItem* target = m_Item;
    // Looks for the item on which the rule can be set. An item that is not endogenous takes it
    // directly. For one inside a template instance, the search moves to its source in the
    // template: with x in an instance of template T, the target changes from the instance's x to
    // the x of T, and the tests start again there.
    for (;;) {
        // Stops on an error from the lookups of the previous round before a rule is set on the
        // strength of them.
        if (watch.HasNew())
            return false;
        if (!watch.Try([&] { return KEL_TreeItem_IsEndogenous(target); })) {
            watch.Try([&] { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(target), utf8.constData()); });
            return Applied(watch);
        }
        // The parsed rule is tested against the endogenous target before the user is asked about
        // the template.
        if (!watch.Try([&] { return KEL_ParseResult_CheckResultingTreeItem(handle, target); }))
            return false;
        const KEL_TreeItem* instantiator = watch.Try([&] { return KEL_TreeItem_GetTemplInstantiator(target); });
        const KEL_TreeItem* templateItem = nullptr;
        // The nearest instantiation may have no source for the target. The search then goes on
        // from the instantiator's parent to the instantiation around it, until a source is found
        // or no instantiation is left.
        while (instantiator) {
            templateItem = watch.Try([&] { return KEL_TreeItem_GetTemplSourceItem(instantiator, target); });
            if (templateItem)
                break;
            const KEL_TreeItem* up = watch.Try([&] { return KEL_TreeItem_GetParent(instantiator); });
            instantiator = up ? watch.Try([&] { return KEL_TreeItem_GetTemplInstantiator(up); }) : nullptr;
        }
        // The loop above ran out of instantiations, so there is no template item that could take
        // the rule.
        if (!instantiator) {
            Ask(this,
                ItemFullName(target) +
                    QStringLiteral(" is endogenous\n\rbut not part of an instantiated template;\n\r") +
                    QStringLiteral("CalculationRule cannot be assignged"),
                QMessageBox::Ok);
            return false;
        }
        // Serves the question only; without a template its name stays empty in the text.
        const KEL_TreeItem* templ = watch.Try([&] { return KEL_TreeItem_GetTemplSource(instantiator); });
        const int answer =
            Ask(this,
                ItemFullName(target) + QStringLiteral("\n\ris part of an instantiation of template ") +
                    (templ ? ItemFullName(templ) : QString()) +
                    QStringLiteral("\n\rDo you want to change the CalculationRule for ") + ItemFullName(templateItem),
                QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
        // With nested templates this item can be endogenous itself; the next round then asks about
        // the template further out.
        target = templateItem;
    }
}

// Checks the text in the memo, so changes that are not yet applied are covered. Only the S mark
// changes; the U mark keeps its state.
void ExprEditor::SyntaxCheck() {
    ParseResultContext context(m_Item, ParseResultContext::Role::ItemRule, m_Memo->toPlainText());
    if (context.SyntaxOk()) {
        SetSyntaxState(SyntaxState::Passed);
        ShowUserMessage(QStringLiteral("Syntax check ok."));
    } else {
        SetSyntaxState(SyntaxState::Failed);
        context.ShowErrors(m_State);
    }
}

void ExprEditor::UpdateCheck() {
    ParseResultContext context(m_Item, ParseResultContext::Role::ItemRule, m_Memo->toPlainText());
    bool ok = false;
    {
        // The window stays still while the trial runs; the previous enabled states come back on every way out.
        struct Freeze {
            std::vector<std::pair<QAction*, bool>> actions;
            bool memo, tree;
            RuleMemo* m;
            DependencyTree* t;
            ~Freeze() {
                // Runs at the end of the inner block, before the result is shown, so the window
                // works again when a message opens.
                for (auto& [action, on] : actions)
                    action->setEnabled(on);
                m->setEnabled(memo);
                t->setEnabled(tree);
            }
        } freeze{{}, m_Memo->isEnabled(), m_Dependencies->isEnabled(), m_Memo, m_Dependencies};
        for (QAction* action : m_Toolbar->actions()) {
            // The state is noted before the action is disabled; the other way round each button
            // would come back disabled.
            freeze.actions.emplace_back(action, action->isEnabled());
            action->setEnabled(false);
        }
        m_Memo->setEnabled(false);
        m_Dependencies->setEnabled(false);
        ok = context.UpdateOk();
    }
    if (ok) {
        // A passed update implies a readable rule, so both marks turn green. A failure marks U
        // alone, because it does not show that the syntax was at fault.
        SetUpdateState(UpdateState::Passed);
        SetSyntaxState(SyntaxState::Passed);
        ShowUserMessage(QStringLiteral("Update check ok."));
    } else {
        SetUpdateState(UpdateState::Failed);
        context.ShowErrors(m_State);
    }
}

// Starts the tree again with the item as its root. The children are added here because, in the
// constructor, the handler for expansion is not yet connected.
void ExprEditor::RebuildDependencies() {
    m_Dependencies->clear();
    auto* root = new QTreeWidgetItem(QStringList(ItemFullName(m_Item)));
    root->setData(0, ItemRole, QVariant::fromValue(static_cast<const void*>(m_Item)));
    m_Dependencies->addTopLevelItem(root);
    AddChildren(root);
    root->setExpanded(true);
    RefreshButtons();
}

// Adds one level of suppliers below a node. Deeper levels wait for their own expansion, so items
// that depend on each other cannot make this run without end.
void ExprEditor::AddChildren(QTreeWidgetItem* node) {
    const KEL_TreeItem* item = DependencyTree::NodeItem(node);
    if (!item)
        return;
    // New nodes have no state colour until the next idle pass.
    MarkColorsDirty();
    struct Visit {
        ExprEditor* editor;
        QTreeWidgetItem* node;
        const KEL_TreeItem* parent;
    } visit{this, node, KelSession::Call([&] { return KEL_TreeItem_GetParent(item); })};
    // The callback has no captures, so that it can be passed as a plain function; what it needs
    // comes through the client handle. It is noexcept, so an exception that got out would end the
    // program, hence the catch. Returning true goes on with the visit.
    auto callback = [](KEL_ClientHandle client, const KEL_TreeItem* supplier) noexcept -> bool {
        auto& v = *ObjectOfClientHandle<Visit>(client);
        if (!supplier || supplier == v.parent)
            return true;
        // A supplier reported more than once gets one node under the same parent.
        for (int i = 0; i != v.node->childCount(); ++i)
            if (DependencyTree::NodeItem(v.node->child(i)) == supplier)
                return true;
        try {
            QString caption = ItemFullName(supplier);
            // A supplier without a full name is described by its calculation, or as "<unknown>"
            // when it has none.
            if (caption.isEmpty()) {
                KEL_ParseResult* calculator = KelSession::Call([&] { return KEL_TreeItem_GetParseResult(supplier); });
                caption = calculator ? QStringLiteral("slisp: ") + QString::fromUtf8(KelSession::Call([&] {
                                           return KEL_ParseResult_GetAsSLispExpr(calculator, true);
                                       }))
                                     : QStringLiteral("<unknown>");
            }
            // Marks the nodes that the selection handler refuses outside administrator mode.
            if (!v.editor->m_Settings.IsAdminMode() &&
                KelSession::Call([&] { return KEL_TreeItem_InHidden(supplier); }))
                caption = QStringLiteral("hidden: ") + caption;
            auto* child = new QTreeWidgetItem(QStringList(caption));
            child->setData(0, ItemRole, QVariant::fromValue(static_cast<const void*>(supplier)));
            // Added without asking whether the supplier has suppliers itself; if not, expanding it
            // leaves the node empty.
            child->addChild(new QTreeWidgetItem(QStringList(QString::fromLatin1(DummyCaption))));
            v.node->addChild(child);
        } catch (const std::exception&) {
            // A supplier that cannot be described is left out; the visit goes on.
        }
        return true;
    };
    // `visit` lives on this stack frame and is used only during the call. Nodes added before an
    // error stay in the tree.
    ErrorWatch().Try([&] { return KEL_TreeItem_VisitSuppliers(item, ClientHandleOf(&visit), callback); });
}

void ExprEditor::OnCurrentItemChanged(const KEL_TreeItem* current, QObject* sender) {
    if (sender == m_Dependencies)
        return;
    // Searches the nodes fetched so far and expands none. An item can occur in several branches;
    // the first in tree order is taken.
    for (QTreeWidgetItemIterator at(m_Dependencies); *at; ++at)
        if (DependencyTree::NodeItem(*at) == current) {
            if (m_Dependencies->currentItem() != *at) {
                // Keeps the selection handler from reporting this move back to the state.
                m_SelectingFromListener = true;
                m_Dependencies->scrollToItem(*at);
                m_Dependencies->setCurrentItem(*at);
                m_SelectingFromListener = false;
            }
            return;
        }
    // The item is not in the tree, so nothing is shown as selected; the tree's current node itself
    // does not change.
    m_Dependencies->clearSelection();
}

// Many changes in a row cost one recolouring, as they only set the flag until the idle loop comes
// round.
void ExprEditor::MarkColorsDirty() {
    m_ColorsDirty = true;
    // Items go also while the main window is taken down, after its state.
    if (m_IdleState)
        m_IdleState->RequestIdle();
}

void ExprEditor::ShowErrorColors() {
    if (!m_Settings.GetStatus(StatusFlag::ShowStateColors))
        return;
    const QColor mixed = StateColor(ItemState::Unknown, ItemTreeModel::Colors(), true);
    // Placeholders carry no item and are left out.
    for (QTreeWidgetItemIterator at(m_Dependencies); *at; ++at)
        if (DependencyTree::NodeItem(*at))
            (*at)->setData(0, Qt::ForegroundRole, QVariant(mixed));
}

// Recolours the fetched nodes in one pass and answers true either way, so this step does not keep
// the idle loop going.
bool ExprEditor::UpdateNodeColors() {
    if (!m_ColorsDirty)
        return true;
    // Cleared before the loop, so a state change that arrives while the items are asked sets it
    // again and gets another pass.
    m_ColorsDirty = false;
    const bool shown = m_Settings.GetStatus(StatusFlag::ShowStateColors);
    const bool activeError = m_State.HasActiveError();
    for (QTreeWidgetItemIterator at(m_Dependencies); *at; ++at) {
        const KEL_TreeItem* item = DependencyTree::NodeItem(*at);
        if (!item)
            continue;
        QColor color;
        if (shown) {
            const bool failed = KelSession::Call([&] { return KEL_TreeItem_IsFailed(item); });
            const unsigned progress = KelSession::Call([&] { return KEL_TreeItem_GetProgressState(item); });
            color = StateColor(StateOf(failed, progress), ItemTreeModel::Colors(), activeError);
        }
        // Without state colours a node keeps the tree's own text colour.
        (*at)->setData(0, Qt::ForegroundRole, color.isValid() ? QVariant(color) : QVariant());
    }
    return true;
}

void ExprEditor::OnItemStateChanged(const KEL_TreeItem* changed, unsigned code) {
    MarkColorsDirty();
    if (code != ItemDeleted)
        return;
    // Deleting a parent takes the edited item along, so the ancestors of m_Item count too.
    if (IsDescendantOf(m_Item, changed) || changed == m_Item) {
        // The item goes: so does its editor, without asking to save what can no longer be applied.
        m_LoadedRule = m_Memo->toPlainText();
        // Done here because the destructor skips the map once m_Item is null, and the address may
        // soon belong to a new item.
        OpenEditors().erase(m_Item);
        m_Item = nullptr;
        if (QWidget* window = qobject_cast<QMdiSubWindow*>(parentWidget()))
            window->close();
        else
            close();
        return;
    }
    // A node of the dependency tree may carry the item: drop those nodes. The tree stays mute meanwhile: a
    // removed current node would make the next one current, which may carry the item being destroyed.
    QList<QTreeWidgetItem*> gone;
    // The nodes are collected first, as deleting one during the walk would upset the iterator. The
    // item may sit in more than one branch.
    for (QTreeWidgetItemIterator at(m_Dependencies); *at; ++at)
        if (DependencyTree::NodeItem(*at) == changed)
            gone << *at;
    const QSignalBlocker block(m_Dependencies);
    for (QTreeWidgetItem* node : gone)
        delete node;
}

// Answers whether the window may close. It asks only when there is an unsaved change that could
// still be applied.
bool ExprEditor::CloseQuery() {
    if (!m_Item || m_ReadOnly || m_Memo->toPlainText() == m_LoadedRule)
        return true;
    // A failure while asking or saving keeps the editor open with the text the user typed.
    bool close = false;
    guarded([&] {
        const int answer =
            Ask(this, QStringLiteral("Save changes to ") + KelSession::Name(m_Item) + QStringLiteral("?"),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // No drops the changes, Yes closes only if they could be applied, and Cancel keeps the
        // editor open.
        close = answer == QMessageBox::No || (answer == QMessageBox::Yes && ApplyChanges());
    });
    return close;
}

void ExprEditor::closeEvent(QCloseEvent* event) {
    // QMdiSubWindow first closes the widget inside it and stays open when that refuses, so this
    // answer holds in the MDI area as well as for a window of its own.
    event->setAccepted(CloseQuery());
}

} // namespace kel
