// A user's hands and eyes on the main window, for the journeys: menus, popups and dialogs answered as they open,
// clicks in the tree and on the tool bar, and the view windows as the user sees them.
#pragma once

#include "ClientTestSupport.h"
#include "client/app/Startup.h"
#include "client/dialogs/EditPropertyDialog.h"
#include "support/LoggedComplaints.h"

#include "client/pages/DetailPanel.h"
#include "client/pages/ItemPages.h"
#include "client/pages/PageTabs.h"
#include "client/tree/ItemTreeModel.h"
#include "client/tree/ItemTreeView.h"
#include "client/views/HistogramChart.h"
#include "client/views/HistogramControl.h"
#include "client/views/KelControl.h"
#include "client/views/PrimaryDataViewer.h"
#include "client/views/ViewHost.h"
#include "client/views/ViewWorkspace.h"
#include "client/wizards/ExprEditor.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/TableControl.h"
#include "viewer/table/TableViewControl.h"
#include "viewer/table/TextEditState.h"

#include <climits>

#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kel::test {

/// The texts of a menu's entries without its separators, each entry of a submenu after its path ("Sort on
/// Name/Ascending"); with markChecked a checked entry ends in "*".
inline QStringList MenuEntryPaths(const QMenu* menu, bool markChecked = false, const QString& prefix = {}) {
    QStringList entries;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        entries << prefix + a->text() + (markChecked && a->isChecked() ? "*" : "");
        if (a->menu())
            entries << MenuEntryPaths(a->menu(), markChecked, prefix + a->text() + "/");
    }
    return entries;
}

class JourneyTestBase : public ClientTest {
protected:
    /// A new main window with the settings, active as the user's window is: shortcuts need that.
    void Start(const QString& settingsText) {
        MakeWindow(settingsText);
        QApplication::setActiveWindow(m_Window.get());
        m_Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
    }
    void TearDown() override {
        m_Pending.clear();
        ClientTest::TearDown();
    }

    // What the model holds, as the pages and tables show it.

    /// The calculation rule of the item; empty for a missing item.
    QString RuleOf(const char* path) {
        const KEL_TreeItem* item = Item(path);
        return item ? QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(item); })) : QString();
    }
    /// The item's first values, calculated first.
    QStringList ValuesOf(const char* path, quint32 count) {
        const KEL_TreeItem* item = Item(path);
        if (!item)
            return {QStringLiteral("<no item ") + QString::fromLatin1(path) + QLatin1Char('>')};
        KelSession::Call([&] { KEL_TreeItem_Update(item); });
        QStringList values;
        for (quint32 i = 0; i != count; ++i)
            values << ValueAsText(AsDataItem(item), i);
        return values;
    }

    // The user's hands.

    /// Clicks the entries of a menu path in the menu bar, as the mouse does: the title, then each entry.
    void ChooseMenu(const QStringList& path) {
        QMenuBar* bar = m_Window->menuBar();
        QAction* title = FindAction(bar->actions(), path.front());
        ASSERT_TRUE(title) << path.front().toStdString();
        ASSERT_TRUE(title->isVisible()) << path.front().toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        QMenu* menu = title->menu();
        ASSERT_TRUE(menu && menu->isVisible()) << path.front().toStdString();
        ClickThrough(menu, path.mid(1));
    }
    /// Clicks the path through an open menu and its submenus.
    void ClickThrough(QMenu* menu, const QStringList& path) {
        for (int i = 0; i != path.size(); ++i) {
            QAction* entry = FindAction(menu->actions(), path[i]);
            ASSERT_TRUE(entry) << path[i].toStdString() << " in " << Captions(menu).toStdString();
            ASSERT_TRUE(entry->isEnabled()) << path[i].toStdString() << " is grey";
            QTest::mouseMove(menu, menu->actionGeometry(entry).center());
            if (entry->menu()) {
                // The pointer on a submenu's entry and the arrow key open it at once.
                menu->setActiveAction(entry);
                QTest::keyClick(menu, Qt::Key_Right);
                menu = entry->menu();
                ASSERT_TRUE(menu->isVisible()) << path[i].toStdString();
            } else {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
            }
        }
    }
    /// Chooses the path in the next popup menu that opens (a view's context menu runs its own loop).
    void ChooseInNextPopup(const QStringList& path) {
        WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                 [this, path](QWidget* popup) {
                     ClickThrough(static_cast<QMenu*>(popup), path);
                     if (QWidget* left = QApplication::activePopupWidget())
                         left->close();
                 });
    }
    /// The entries of the context menu that a right click at the point of the window opens, each submenu's entries
    /// after their path and, with markChecked, a checked entry ending in "*"; the menu is closed unchosen. None when
    /// no menu opened.
    QStringList MenuEntriesAt(QWidget* window, QPoint at, bool markChecked = true) {
        QStringList entries;
        bool opened = false;
        WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                 [&entries, &opened, markChecked](QWidget* popup) {
                     opened = true;
                     entries = MenuEntryPaths(static_cast<QMenu*>(popup), markChecked);
                     popup->close();
                 });
        RightClick(window, at);
        DrawAll();
        if (!opened && !m_Pending.empty() && m_Pending.back())
            delete m_Pending.back().data();
        return entries;
    }
    /// Answers the next modal dialog that opens.
    void AnswerNextDialog(const std::function<void(QWidget*)>& answer) {
        QWidget* before = QApplication::activeModalWidget();
        WhenOpen(
            [before] {
                return QApplication::activeModalWidget() != before ? QApplication::activeModalWidget() : nullptr;
            },
            [answer](QWidget* dialog) {
                answer(dialog);
                // A dialog that the answer left open fails the journey instead of waiting for ever.
                QPointer<QWidget> left(dialog);
                QTimer::singleShot(2000, [left] {
                    if (left && left->isVisible()) {
                        ADD_FAILURE() << "the dialog " << left->windowTitle().toStdString() << " stayed open";
                        if (auto* d = qobject_cast<QDialog*>(left.data()))
                            d->reject();
                    }
                });
            });
    }
    /// Answers the next file dialog that opens as the user does: its caption and the file name it offered are kept
    /// in `seen` ("caption|name"), the name is typed over the offered one, a completion list that opened meanwhile
    /// is closed with Escape, and the dialog's accepting button is clicked.
    void AnswerFileDialog(const QString& typed, QString* seen = nullptr) {
        AnswerNextDialog([typed, seen](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(files) << "no file dialog but " << dialog->metaObject()->className();
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_TRUE(name && buttons);
            if (seen)
                *seen = files->windowTitle() + QLatin1Char('|') + name->text();
            RetypeField(name, typed);
            if (QWidget* completions = QApplication::activePopupWidget())
                QTest::keyClick(completions, Qt::Key_Escape);
            QPushButton* accept = nullptr;
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    accept = qobject_cast<QPushButton*>(b);
            ASSERT_TRUE(accept && accept->isEnabled());
            QTest::mouseClick(accept, Qt::LeftButton);
        });
    }
    /// Runs the handler on the widget once `find` gives one, polling while the modal loops run.
    void WhenOpen(const std::function<QWidget*()>& find, const std::function<void(QWidget*)>& handle) {
        auto* timer = new QTimer(m_Window.get());
        timer->setInterval(5);
        m_Pending.push_back(timer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, find, handle] {
            if (QWidget* w = find()) {
                timer->stop();
                handle(w);
                timer->deleteLater();
            }
        });
        timer->start();
    }
    static QAction* FindAction(const QList<QAction*>& actions, const QString& text) {
        for (QAction* a : actions)
            if (a->text() == text || QString(a->text()).remove('&') == QString(text).remove('&'))
                return a;
        return nullptr;
    }
    static QString Captions(QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i != combo->count(); ++i)
            texts << combo->itemText(i);
        return texts.join('|');
    }
    static QString Captions(QMenu* menu) {
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        return texts.join('|');
    }
    /// Clicks the tree's row of the item, revealing it first as a user expands the nodes.
    void ClickItem(const char* path) {
        // A click into the main window makes it the active window, as the desktop's window manager does; its
        // shortcuts need that, and a popup or dialog that just closed may have left no window active.
        if (QApplication::activeWindow() != m_Window.get()) {
            QApplication::setActiveWindow(m_Window.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
        }
        m_Window->RevealItem(Item(path));
        QTreeView* tree = m_Window->TreeView();
        const QModelIndex index = tree->currentIndex();
        ASSERT_EQ(m_Window->TreeModel()->Item(index), Item(path)) << path;
        tree->scrollTo(index);
        // The row is only revealed, not chosen: the click chooses it.
        tree->selectionModel()->clear();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
        ASSERT_EQ(m_Window->State().CurrentItem(), Item(path)) << path;
    }
    /// Clicks the button of the active view's tool in the main window's tool bar.
    void ClickTool(KelControl* frame, const char* name) {
        QWidget* button = nullptr;
        for (QToolBar* bar : m_Window->findChildren<QToolBar*>())
            if (bar->parentWidget() == m_Window.get() && bar->widgetForAction(frame->Button(name)))
                button = bar->widgetForAction(frame->Button(name));
        ASSERT_TRUE(button) << name << " is not on the main window's tool bar";
        ASSERT_TRUE(button->isVisible()) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    /// Brings the frame's window to the front as the user does, through its entry in the Window menu, and lets it
    /// draw: a view behind a maximized window waits until then.
    void BringForward(KelControl* frame) {
        const QList<QMdiSubWindow*> windows = m_Window->MdiArea()->subWindowList();
        const auto* viewer = qobject_cast<PrimaryDataViewer*>(frame->parentWidget());
        ASSERT_TRUE(viewer && viewer->SubWindow());
        const qsizetype at = windows.indexOf(viewer->SubWindow());
        ASSERT_GE(at, 0);
        QMenuBar* bar = m_Window->menuBar();
        QAction* title = FindAction(bar->actions(), "&Window");
        ASSERT_TRUE(title);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        QMenu* menu = title->menu();
        ASSERT_TRUE(menu && menu->isVisible());
        QAction* entry = menu->findChild<QAction*>(QStringLiteral("mdiwindow%1").arg(at));
        ASSERT_TRUE(entry) << Captions(menu).toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        ASSERT_EQ(m_Window->MdiArea()->activeSubWindow(), viewer->SubWindow());
        DrawAll();
    }
    /// File > Open Desktop..., the desktop of the caption.
    void OpenDesktop(const char* caption) {
        AnswerNextDialog([caption](QWidget* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>();
            ASSERT_TRUE(list);
            const QList<QTreeWidgetItem*> rows = list->findItems(caption, Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1) << caption;
            list->setCurrentItem(rows[0]);
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        });
        ChooseMenu({"&File", "O&pen Desktop..."});
        DrawAll();
    }
    /// The rule editor of the item, opened as the user does: the item clicked in the tree and Ctrl+Alt+E.
    ExprEditor* EditRule(const char* path) {
        ClickItem(path);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_E,
                        Qt::ControlModifier | Qt::AltModifier);
        DrawAll();
        return ExprEditor::Find(Item(path));
    }
    /// Saves the desktop to its file and reopens the configuration, as the user does from the File menu.
    void SaveDesktopAndReopen() {
        ChooseMenu({"&File", "Save Desktop to &File"});
        ChooseMenu({"&File", "&Reopen current configuration"});
        DrawAll();
    }
    /// Retypes the editor's rule and clicks Apply on the main tool bar, as the user does.
    void ApplyRule(ExprEditor* editor, const QString& rule) {
        editor->Memo()->setFocus();
        editor->Memo()->selectAll();
        QTest::keyClicks(editor->Memo(), rule);
        QWidget* apply = nullptr;
        for (QToolBar* bar : m_Window->findChildren<QToolBar*>())
            if (bar->parentWidget() == m_Window.get() && bar->widgetForAction(editor->ApplyAction()))
                apply = bar->widgetForAction(editor->ApplyAction());
        ASSERT_TRUE(apply && apply->isVisible() && apply->isEnabled());
        QTest::mouseClick(apply, Qt::LeftButton);
        DrawAll();
    }
    /// Retypes the item's rule in its editor, opened as the user does, and clicks Apply on the main tool bar.
    void ApplyRule(const char* path, const QString& rule) {
        ExprEditor* editor = EditRule(path);
        ASSERT_TRUE(editor) << Failures();
        ApplyRule(editor, rule);
    }
    /// An error box opens while a dialog is open, and the user answers it with "&Reopen".
    void ReopenFromAnErrorBox() {
        m_ErrorChoice = ClientState::ErrorChoice::Reopen;
        m_Window->State().DispError(QStringLiteral("something failed meanwhile"));
        m_ErrorChoice = ClientState::ErrorChoice::Ok;
    }
    /// Idle passes as they run while a modal dialog waits for the user.
    void IdleWhileOpen() {
        for (int i = 0; i != 20; ++i) {
            m_Window->State().RunIdlePass();
            QCoreApplication::processEvents();
        }
    }
    /// File > New Desktop..., from "<EMPTY DESKTOP>", under the name.
    void NewDesktop(const QString& name) {
        AnswerNextDialog([this, name](QWidget* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>();
            ASSERT_TRUE(list);
            const QList<QTreeWidgetItem*> rows = list->findItems("<EMPTY DESKTOP>", Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows[0]).center());
            AnswerNextDialog([name](QWidget* asked) {
                auto* input = qobject_cast<EditPropertyDialog*>(asked);
                ASSERT_TRUE(input) << asked->metaObject()->className();
                RetypeField(input->Edit(), name);
                QTest::mouseClick(input->OkButton(), Qt::LeftButton);
            });
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        });
        ChooseMenu({"&File", "Ne&w Desktop..."});
    }
    /// Gives a palette editor's colour cell a colour as the user does: "Change Color" > "Select from Palette" in the
    /// cell's menu, the colour chosen in the dialog and OK.
    void ChangeColourOfCell(KelControl* editorFrame, QPoint cell, const QColor& chosen) {
        AnswerNextDialog([chosen](QWidget* widget) {
            auto* dialog = qobject_cast<QColorDialog*>(widget);
            ASSERT_TRUE(dialog) << widget->metaObject()->className();
            dialog->setCurrentColor(chosen);
            QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        ChooseInNextPopup({"Change Color", "Select from Palette"});
        RightClick(editorFrame, cell);
        DrawAll();
    }
    static void RightClick(QWidget* w, QPoint at) {
        QTest::mousePress(w, Qt::RightButton, {}, at);
        QTest::mouseRelease(w, Qt::RightButton, {}, at);
    }
    /// What View > Histogram showed: the parameters dialog's caption and entries, and the window it opened.
    struct HistogramJourney {
        QString caption;
        QString offered;
        PrimaryDataViewer* window = nullptr;
        HistogramControl* histogram = nullptr;
    };
    /// View > Histogram of the current item, the parameters dialog answered with the entry of the classification's
    /// text (the first entry for an empty text) and OK.
    HistogramJourney OpenHistogram(const QString& classification = {}) {
        HistogramJourney seen;
        AnswerNextDialog([&seen, classification](QWidget* dialog) {
            seen.caption = dialog->windowTitle();
            auto* combo = dialog->findChild<QComboBox*>("cbxClassification");
            ASSERT_TRUE(combo);
            seen.offered = Captions(combo);
            const int at = classification.isEmpty() ? (combo->count() > 0 ? 0 : -1) : combo->findText(classification);
            ASSERT_GE(at, 0) << seen.offered.toStdString();
            combo->setCurrentIndex(at);
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        });
        ChooseMenu({"&View", "&Histogram"});
        DrawAll();
        for (PrimaryDataViewer* viewer : Windows())
            if (auto* histogram = qobject_cast<HistogramControl*>(viewer->Frame()))
                seen.window = viewer, seen.histogram = histogram;
        return seen;
    }
    /// A right click on the row of the list with the text in its first column, and the entry of the menu it opens.
    void RunRowMenu(QTreeWidget* list, const QString& row, const QString& entry) {
        const QList<QTreeWidgetItem*> found = list->findItems(row, Qt::MatchFixedString);
        ASSERT_EQ(found.size(), 1) << row.toStdString();
        const QPoint at = list->visualItemRect(found.front()).center();
        RightClick(list->viewport(), at);
        ChooseInNextPopup({entry});
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &menu);
    }
    /// The push button of the dialog with the caption; null when it has none.
    static QPushButton* ButtonOf(QWidget* dialog, const QString& caption) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == caption)
                return button;
        return nullptr;
    }
    /// Clicks the tab of the page with the caption, as the mouse does.
    static void ClickPage(QTabWidget* pages, const QString& caption) {
        QTabBar* bar = pages->tabBar();
        for (int i = 0; i != bar->count(); ++i)
            if (bar->tabText(i) == caption) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                return;
            }
        ADD_FAILURE() << "no page " << caption.toStdString();
    }
    /// Replaces the whole text of the field as the user does: a click into it, Ctrl+A, then typing.
    static void RetypeField(QLineEdit* field, const QString& text) {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }
    /// A drag with the left button from one point of the widget to another, in four moves.
    static void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(w, Qt::LeftButton, modifiers, from);
        for (int step = 1; step <= 4; ++step) {
            const QPointF p = QPointF(from) + QPointF(to - from) * (step / 4.0);
            QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, modifiers);
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, modifiers, to);
    }
    /// Turns the mouse wheel over a point of the window by `delta` (120 a notch, away from the user zooms in),
    /// and lets the window draw.
    void TurnWheel(QWidget* w, QPoint at, int delta, Qt::KeyboardModifiers modifiers = {}) {
        QWheelEvent wheel(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
        DrawAll();
    }
    /// A move of the mouse with the left button held.
    static void DragTo(QWidget* w, QPoint to) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &move);
    }
    /// A move of the mouse with no button held.
    static void HoverTo(QWidget* w, QPoint to) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(w, &move);
    }

    // What the user sees.

    std::vector<PrimaryDataViewer*> Windows() { return m_Window->Workspace().Views().Windows(); }
    KelControl* FrameOf(PrimaryDataViewer* viewer) { return qobject_cast<KelControl*>(viewer->Frame()); }
    /// The first window's frame of the style; null when none shows it.
    KelControl* FrameOfStyle(ViewStyle style) {
        for (PrimaryDataViewer* viewer : Windows())
            if (KelControl* frame = FrameOf(viewer); frame && frame->View() && frame->Style() == int(style))
                return frame;
        return nullptr;
    }
    KelControl* ActiveFrame() { return qobject_cast<KelControl*>(m_Window->Workspace().Views().ActiveFrame()); }
    /// Clicks the item's row in the tree and opens its default view with Enter, as a user does; the active frame.
    KelControl* OpenDefaultView(const char* path) {
        ClickItem(path);
        QTest::keyClick(m_Window->TreeView(), Qt::Key_Return);
        DrawAll();
        return ActiveFrame();
    }
    /// The palette editor that the frame shows; null for a frame of another view, or none.
    static EditPaletteView* PaletteEditorOf(KelControl* frame) {
        return frame && frame->View() ? dynamic_cast<EditPaletteView*>(frame->View()) : nullptr;
    }
    static ViewPort& PortOf(KelControl* frame) { return static_cast<GraphDataView*>(frame->View())->GetViewPort(); }
    /// The text being edited in the frame's view; empty when nothing is edited.
    static std::string EditedText(KelControl* frame) {
        return frame->View() ? std::string(frame->View()->GetTextEditState().GetTextUtf8().c_str()) : std::string();
    }
    static LayerControlSet& LegendOf(KelControl* map) {
        return static_cast<GraphDataView*>(map->View())->GetMapControl().GetLegend();
    }
    static TableControl& TableOf(KelControl* frame) { return static_cast<TableDataView*>(frame->View())->GetTable(); }
    static DataItemColumn& Column(KelControl* table, SizeT j) { return *TableOf(table).GetColumn(j); }
    /// The index of the table's column that shows the attribute named; SizeT(-1) for none.
    static SizeT ColumnOf(KelControl* table, const char* name) {
        for (SizeT j = 0; j < TableOf(table).NrEntries(); ++j)
            if (const AbstrDataItem* attr = Column(table, j).GetActiveAttr();
                attr && std::string(attr->GetName()) == name)
                return j;
        return SizeT(-1);
    }
    /// The table's column that shows the attribute named; null for none.
    static DataItemColumn* ColumnNamed(KelControl* table, const char* name) {
        const SizeT j = ColumnOf(table, name);
        return j == SizeT(-1) ? nullptr : &Column(table, j);
    }
    /// Clicks the first link of the detail page whose address holds the text; false when the page has none.
    bool ClickLink(const QString& part) {
        QTextBrowser* browser = m_Window->Details()->Browser();
        for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.charFormat().anchorHref().contains(part))
                    continue;
                QTextCursor cursor(browser->document());
                cursor.setPosition(fragment.position() + 1);
                browser->setTextCursor(cursor);
                browser->ensureCursorVisible();
                QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(cursor).center());
                return true;
            }
        return false;
    }
    /// Clicks the tab of the detail page and lets the page be written.
    void ClickDetailTab(PageKind page) {
        QTest::mouseClick(m_Window->Details()->Tabs()->Button(int(TabPages().indexOf(page))), Qt::LeftButton);
        DrawAll();
    }
    static TableHeaderControl& HeadersOf(KelControl* frame) {
        return *static_cast<TableDataView*>(frame->View())->GetViewControl().GetHeader();
    }
    static QRect HeaderRect(KelControl* frame, SizeT j) { return HeadersOf(frame).GetHeader(j)->GetAbsDeviceRect(); }
    /// The table of a unit, opened as the user does: the unit chosen in the tree and Ctrl+D.
    KelControl* OpenTableOf(const char* path) {
        const std::size_t before = Windows().size();
        ClickItem(path);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_D,
                        Qt::ControlModifier);
        DrawAll();
        EXPECT_EQ(Windows().size(), before + 1) << Failures();
        return Windows().size() > before ? FrameOf(Windows().back()) : nullptr;
    }
    void DrawAll() {
        for (int i = 0; i != 2000 && !m_Window->State().RunIdlePass(); ++i)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    /// Runs idle passes, letting the events in between as the event loop does, until the program is idle; the
    /// number of passes that left work for later.
    int PassesUntilIdle() {
        int passes = 0;
        for (; passes != 2000 && !m_Window->State().RunIdlePass(); ++passes)
            QCoreApplication::processEvents();
        return passes;
    }
    std::string Failures() const { return (m_Errors + m_Messages).join('\n').toStdString(); }
    /// The sample project in a folder of the test, its results there too; without its desktops unless asked.
    QString CopySample(bool withDesktops = false) {
        namespace fs = std::filesystem;
        const fs::path to = fs::path(m_Folder / "sample");
        fs::copy(SourceFolder() / "examples/sample", to, fs::copy_options::recursive);
        if (!withDesktops)
            fs::remove_all(to / "cfg/sample");
        return QString::fromStdString((to / "cfg/sample.kel").string());
    }
    /// The sample with its desktops, its start-up desktop replaced by the text, opened with the trace log on.
    void StartSampleWithDesktop(const char* desktop) {
        const QString sample = CopySample(true);
        {
            std::ofstream out(std::filesystem::path(sample.toStdString()).parent_path() /
                              "sample/DesktopRoot/Desktops/Desktop_0.kel");
            out << desktop;
        }
        Start(TracedSettings());
        ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample})) << Failures();
        DrawAll();
    }
    /// The text of the one file below the test's folder with that name; empty when there is none.
    std::string FileText(const char* fileName) const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder.Path()))
            if (entry.path().filename() == fileName) {
                std::ifstream in(entry.path());
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
        return {};
    }
    QString DataSettings() const {
        return "[Settings]\nLocalDataDir=" + QString::fromStdString(m_Folder / "local") +
               "\nSourceDataDir=" + QString::fromStdString(m_Folder / "source") + "\n";
    }
    /// The data settings with the trace log written (status flag 8), so that what the program logs, exceptions
    /// included, reaches the end of the journey; `moreFlags` adds others, such as 1 for the administrator mode.
    QString TracedSettings(std::uint32_t moreFlags = 0) const {
        return DataSettings() + "StatusFlags=" + QString::number(ClientSettings::DefaultStatusFlags | 8 | moreFlags) +
               "\n";
    }

    std::vector<QPointer<QTimer>> m_Pending;
};

/// Journeys that end idle, with no exception and no failed internal check in what the program logged, and, unless
/// a journey expects them, no error on the message path.
class CleanJourneyTest : public JourneyTestBase {
protected:
    /// The severity from which a logged message counts as a complaint whatever its words: errors.
    static constexpr int c_ErrorSeverity = 3;
    /// A journey that expects errors on the message path counts from a severity above every message's.
    static constexpr int c_WordsOnly = INT_MAX;

    explicit CleanJourneyTest(int complaintsFrom = c_ErrorSeverity)
        : m_Complaints({"check failure", "Exception"}, complaintsFrom) {}

    void TearDown() override {
        if (m_Window) {
            DrawAll();
            EXPECT_TRUE(m_Window->State().RunIdlePass()) << "still busy after the journey";
        }
        EXPECT_EQ(m_Complaints.Take(), "");
        JourneyTestBase::TearDown();
    }

    LoggedComplaints m_Complaints;
};

} // namespace kel::test
