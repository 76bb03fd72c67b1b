// Table and palette views in host widgets, driven by real Qt events.
#pragma once

#include "../ViewerTestSupport.h"

#include "core/api/Errors.h"
#include "core/objects/PropDef.h"
#include "support/SourceFolder.h"
#include "tree/data/AbstrDataItem.h"
#include "viewer/scene/GraphicObject.h"
#include "viewer/table/TableViewControl.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <string>

namespace kel::test {

/// Lets failures of exported functions come back as their failure values while it lives, counting them.
struct ReportedErrors {
    // Both are static because the translator is a plain function pointer without an object to
    // write to.
    static inline int count = 0;
    static inline std::string last;
    static void Translate(const char* text) {
        ++count;
        last = text;
    }
    // The count starts at 0 for each object, so a test that needs one count per step makes a new
    // object in each step.
    ReportedErrors() {
        count = 0;
        KEL_SetGlobalCppExceptionTranslator(&Translate);
    }
    // Sets no translator rather than an earlier one, so objects of this kind must not be nested.
    ~ReportedErrors() { KEL_SetGlobalCppExceptionTranslator(nullptr); }
};

class TableTest : public ViewerTest {
protected:
    // The base class goes first, because the root that gets the context item must exist.
    void SetUp() override {
        ViewerTest::SetUp();
        UseSourceRulesFile();
        // The rules that views give their items ("Index", "Count") name the items by their full names.
        SetSessionRoot(m_Root.get());
        m_TableContext = m_Root->CreateItem(TokenID("vwrTableContext"));
    }
    // The session root is cleared after the base class has torn down, so that still runs with the
    // root set.
    void TearDown() override {
        ViewerTest::TearDown();
        SetSessionRoot(nullptr);
    }
    // Calls without a context share m_TableContext. The tests pass store = false to open a view
    // again from what an earlier one left in the context.
    KEL_DataView* TableView(QSize size = {500, 300}, TreeItem* context = nullptr, bool store = true) {
        return OpenView(context ? context : m_TableContext, KEL_VWR_STYLE_TABLE, size, store);
    }
    // The cast is unchecked: the view must have been opened as a table.
    static TableControl& TableOf(KEL_DataView* view) { return static_cast<TableDataView*>(view)->GetTable(); }
    static DataItemColumn& ColumnOf(KEL_DataView* view, SizeT i) { return *TableOf(view).GetColumn(i); }

    void Key(KEL_DataView* view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        Host(view)->event(&e);
    }
    // One key press per QChar with key code 0, so the text alone carries the character.
    void Type(KEL_DataView* view, const QString& text) {
        for (QChar c : text)
            Key(view, 0, Qt::NoModifier, QString(c));
    }
    // As in Qt, a move has no button of its own but reports the left one as held, and a release
    // names the button while none is held any more.
    void Mouse(KEL_DataView* view, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), QPointF(Host(view)->mapToGlobal(p)), button, buttons, mods);
        Host(view)->event(&e);
    }
    void Click(KEL_DataView* view, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Mouse(view, QEvent::MouseButtonPress, p, mods);
        Mouse(view, QEvent::MouseButtonRelease, p, mods);
    }
    // Sends the order that Qt gives for a double click: press, release, double click, release.
    void DoubleClick(KEL_DataView* view, QPoint p) {
        Click(view, p);
        Mouse(view, QEvent::MouseButtonDblClick, p);
        Mouse(view, QEvent::MouseButtonRelease, p);
    }
    /// Opens the context menu at p and chooses the entry with the caption; false when it is not there or grey.
    bool ChooseFromMenu(KEL_DataView* view, QPoint p, const QString& caption) {
        s_Wanted = caption;
        s_Offered.clear();
        s_Found = false;
        // The chooser stays in place from the press until after the release, so the menu may open
        // at either.
        auto previous = DataView::SetMenuChooser(&Chooser);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(Host(view)->mapToGlobal(p)), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        Host(view)->event(&press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(Host(view)->mapToGlobal(p)),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        Host(view)->event(&release);
        DataView::SetMenuChooser(previous);
        // Tells that the entry was chosen, not that its command succeeded.
        return s_Found;
    }
    static bool Command(KEL_DataView* view, ToolButtonID id) {
        intptr_t result = 0;
        return VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND, uintptr_t(id), 0, &result);
    }
    // The row is the one shown, not the element: in a sorted table row 0 is the first in sorted
    // order.
    static QPoint CellCentre(KEL_DataView* view, SizeT column, UInt32 row) {
        return ColumnOf(view, column).CellRect(row).center();
    }
    // T must be the value type of the item. The values are copied, so they can be used after the
    // read lock has ended.
    template <typename T>
    static std::vector<T> Values(const AbstrDataItem* item) {
        PreparedDataReadLock lock(item, true);
        auto data = debug_valcast<T>(item->GetRefObj())->GetDataRead();
        return std::vector<T>(data.begin(), data.end());
    }

    static inline QString s_Wanted;
    static inline std::vector<QString> s_Offered;
    static inline bool s_Found = false;
    // Returns the index of the first usable entry with the caption, or -1 for no choice. It stops
    // there, so s_Offered then lacks the entries after the chosen one.
    static int Chooser(const MenuData& menu) {
        for (std::size_t i = 0; i < menu.items.size(); ++i) {
            s_Offered.push_back(menu.items[i].caption);
            if (menu.items[i].caption == s_Wanted && menu.items[i].command && !(menu.items[i].flags & c_MenuGrayed)) {
                s_Found = true;
                return int(i);
            }
        }
        return -1;
    }
    // Looks at the captions of the last ChooseFromMenu, grey ones included, which tells a grey
    // entry from an absent one.
    bool Offered(const QString& caption) const {
        return std::find(s_Offered.begin(), s_Offered.end(), caption) != s_Offered.end();
    }

    TreeItem* m_TableContext = nullptr;
};

} // namespace kel::test
