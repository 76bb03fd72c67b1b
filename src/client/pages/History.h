// The back and forward list of the pages shown in the detail panel. Free of widgets: the panel reads the enabling
// of its buttons from here after each step.
#pragma once

#include "client/pages/ViewAction.h"

#include <vector>

namespace kel {

class History {
public:
    /// Drops every entry after the position, appends the action and moves to it.
    void Add(ViewActionPtr action);
    /// One step back or forward; answers the entry that is to be shown again (marked not done), or null when
    /// there is no such step.
    ViewActionPtr Back();
    ViewActionPtr Forward();
    /// The entry at the position, marked not done so that its page is produced anew ("Refresh"); null when empty.
    ViewActionPtr GoCurrent();
    /// Forgets every entry (when a configuration closes): nothing to go back, forward or refresh to.
    void Clear();

    bool CanBack() const { return m_Position >= 2; }
    bool CanForward() const { return m_Position < int(m_Entries.size()); }
    bool CanRefresh() const { return m_Position >= 1; }
    int Position() const { return m_Position; }
    int Count() const { return int(m_Entries.size()); }
    /// The 1-based entry; null outside the list.
    ViewActionPtr At(int position) const;

private:
    std::vector<ViewActionPtr> m_Entries;
    /// 1-based index of the entry shown; 0 when empty.
    int m_Position = 0;
};

} // namespace kel
