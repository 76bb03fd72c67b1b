// One request to do something with an item, bound to that item: the pending detail page, an entry of the history,
// or an action that runs at once. The action hears its item's state changes: any change means its page must be
// produced again, and when the item goes (code 19) the action forgets it.
#pragma once

#include "client/pages/ViewActionText.h"
#include "tree/api/Tree.h"

#include <memory>

namespace kel {

class ViewAction {
public:
    /// Binds the parsed text to the context item, or to the item its path names from the context. A path that
    /// is not found is reported through the library (`KEL_ReportError`) and leaves the action without an item,
    /// so that it does nothing.
    ViewAction(const KEL_TreeItem* context, const QString& action, int number, int x, int y, bool addToHistory,
               bool isAddress);
    ~ViewAction();
    ViewAction(const ViewAction&) = delete;
    ViewAction& operator=(const ViewAction&) = delete;

    ViewActionKind Kind() const { return m_Text.kind; }
    const ViewActionText& Text() const { return m_Text; }
    /// The whole action text, as dispatched.
    const QString& ActionText() const { return m_Action; }
    const KEL_TreeItem* Item() const { return m_Item; }
    int Number() const { return m_Number; }
    int X() const { return m_X; }
    int Y() const { return m_Y; }
    /// Whether an item path was given but not found.
    bool PathNotFound() const { return m_PathNotFound; }

    bool Done() const { return m_Done; }
    void SetDone(bool done) { m_Done = done; }
    bool AddToHistory() const { return m_AddToHistory; }
    void SetAddToHistory(bool add) { m_AddToHistory = add; }

    /// Forgets the item and stops hearing it.
    void ForgetItem() noexcept;

private:
    void SetItem(const KEL_TreeItem* item);
    static void OnItemChanged(KEL_ClientHandle client, const KEL_TreeItem* item, uint32_t code) noexcept;

    QString m_Action;
    ViewActionText m_Text;
    const KEL_TreeItem* m_Item = nullptr;
    int m_Number = 0;
    int m_X = -1;
    int m_Y = -1;
    bool m_Done = true;
    bool m_AddToHistory = false;
    bool m_PathNotFound = false;
};

using ViewActionPtr = std::shared_ptr<ViewAction>;

} // namespace kel
