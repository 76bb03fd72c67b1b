/*
 * Keeps the entries oldest first; a step moves the position and hands back the entry there marked
 * not done, so that its page is produced again.
 */
#include "client/pages/History.h"

namespace kel {

void History::Add(ViewActionPtr action) {
    // With three entries at position 1, entries 2 and 3 go and the new one becomes entry 2.
    m_Entries.resize(m_Position);
    m_Entries.push_back(std::move(action));
    m_Position = int(m_Entries.size());
}

ViewActionPtr History::Back() {
    if (!CanBack())
        return nullptr;
    --m_Position;
    return GoCurrent();
}

ViewActionPtr History::Forward() {
    if (!CanForward())
        return nullptr;
    ++m_Position;
    return GoCurrent();
}

ViewActionPtr History::GoCurrent() {
    ViewActionPtr current = At(m_Position);
    if (current)
        current->SetDone(false);
    return current;
}

void History::Clear() {
    m_Entries.clear();
    m_Position = 0;
}

ViewActionPtr History::At(int position) const {
    if (position < 1 || position > int(m_Entries.size()))
        return nullptr;
    return m_Entries[position - 1];
}

} // namespace kel
