/*
 * Keeps nested regions that still have to be drawn, each owning a slice of one shared vector of
 * loop positions that starts at the entry's base. Counters open and close in nesting order, moving
 * m_Level and m_Current along, so that TopBase() plus the level addresses a loop's slot.
 * Suspension writes the positions back for the next pass. Reaching the stop of the pass below sets
 * m_DidBreak instead and drops them, and PopRegion clears that flag before the entry below
 * resumes.
 */
#include "viewer/scene/DrawRegionStack.h"

#include "core/actors/SuspendTrigger.h"

namespace kel {

void DrawRegionStack::Reset(const QRegion& region) {
    m_Entries.clear();
    m_Counters.clear();
    m_DidBreak = false;
    AddRegion(region);
}

bool DrawRegionStack::TopHasNoProgress() {
    // A position of 0 is worth no more than none, so trailing zeros go: 4, 0, 0 shrinks to 4 and
    // is progress, while 0, 0 is not.
    UInt32 base = TopBase();
    while (m_Counters.size() > base && m_Counters.back() == 0)
        m_Counters.pop_back();
    return m_Counters.size() == base;
}

std::size_t DrawRegionStack::MergeWithPrevious(std::size_t e) {
    if (e == 0 || m_Entries[e].region != m_Entries[e - 1].region)
        return e + 1;
    // The upper entry survives with its own positions, since the whole common region is still its
    // to draw. With bases 0 and 3, positions 0 to 2 go and the upper base becomes 0.
    UInt32 lowBase = m_Entries[e - 1].base;
    UInt32 removed = m_Entries[e].base - lowBase;
    m_Counters.erase(m_Counters.begin() + lowBase, m_Counters.begin() + m_Entries[e].base);
    for (std::size_t i = e; i < m_Entries.size(); ++i)
        m_Entries[i].base -= removed;
    m_Entries.erase(m_Entries.begin() + std::ptrdiff_t(e - 1));
    return e;
}

void DrawRegionStack::TruncateAt(std::size_t e) {
    m_Counters.resize(m_Entries[e].base);
    m_Entries.resize(e);
}

void DrawRegionStack::AddRegion(const QRegion& region) {
    if (region.isEmpty())
        return;
    if (m_Entries.empty()) {
        m_Entries.push_back({region, UInt32(m_Counters.size())});
        return;
    }
    if (!TopHasNoProgress())
        m_Entries.push_back({region, UInt32(m_Counters.size())});
    // An addition that covers the old top makes both regions equal; merging then drops the old
    // positions, and drawing starts afresh.
    for (std::size_t e = 0; e < m_Entries.size();) {
        m_Entries[e].region |= region;
        e = MergeWithPrevious(e);
    }
}

void DrawRegionStack::ClipToSize(int width, int height) {
    const QRect rect(0, 0, width, height);
    for (std::size_t e = 0; e < m_Entries.size();) {
        QRegion& r = m_Entries[e].region;
        if (r.isEmpty() || rect.contains(r.boundingRect()))
            return;
        r &= rect;
        if (r.isEmpty()) {
            TruncateAt(e);
            return;
        }
        e = MergeWithPrevious(e);
    }
}

void DrawRegionStack::Scroll(const QRect& rect, const QRegion& valid, int dx, int dy) {
    for (std::size_t e = 0; e < m_Entries.size();) {
        QRegion& r = m_Entries[e].region;
        // By nesting, no entry above meets `rect` either, but the entry below may just have become
        // equal to this one.
        if (r.isEmpty() || !r.intersects(rect)) {
            MergeWithPrevious(e);
            return;
        }
        QRegion inside = (r & rect).translated(dx, dy) & valid;
        r = (r - rect) | inside;
        if (r.isEmpty()) {
            TruncateAt(e);
            return;
        }
        e = MergeWithPrevious(e);
    }
}

void DrawRegionStack::PopRegion() {
    m_Counters.resize(std::min<std::size_t>(m_Counters.size(), TopBase() + m_Level));
    m_Entries.pop_back();
    m_DidBreak = false;
}

ResumableCounter::ResumableCounter(DrawRegionStack* owner) : m_Owner(owner) {
    if (!owner)
        return;
    m_Enclosing = owner->m_Current;
    if (!owner->m_DidBreak) {
        // A stop applies only while the enclosing loop stands at its own stop. With 3 and 2 saved
        // below, the outer loop still enters position 3, and the inner one breaks at 2.
        bool seek = m_Enclosing ? m_Enclosing->m_Value >= m_Enclosing->m_Stop : owner->m_Entries.size() >= 2;
        if (seek && !(m_Enclosing && m_Enclosing->ReachedStop())) {
            // The pass over the entry below stopped at this level at this position.
            UInt32 below = owner->m_Entries[owner->m_Entries.size() - 2].base + owner->m_Level;
            if (owner->m_Entries.size() >= 2 && below < owner->TopBase())
                m_Stop = owner->m_Counters[below];
        }
    }
    UInt32 index = owner->TopBase() + owner->m_Level;
    if (index < owner->m_Counters.size())
        m_Value = owner->m_Counters[index];
    else
        owner->m_Counters.resize(index + 1, 0);
    ++owner->m_Level;
    owner->m_Current = this;
    m_Open = true;
    if (owner->m_DidBreak)
        m_Stop = m_Value;
}

ResumableCounter::~ResumableCounter() {
    if (!m_Open)
        return;
    if (m_Owner->m_DidBreak)
        Close();
    else
        CloseOnSuspend();
}

bool ResumableCounter::ReachedStop() const {
    if (m_Value < m_Stop)
        return false;
    if (m_Value > m_Stop) {
        m_Owner->m_DidBreak = true;
        return true;
    }
    if (m_Owner && m_Owner->m_Entries.size() >= 2 && m_Owner->BelowCount() == m_Owner->m_Level) {
        m_Owner->m_DidBreak = true;
        return true;
    }
    return false;
}

bool ResumableCounter::ReachedStopFlat() const {
    if (m_Value < m_Stop)
        return false;
    m_Owner->m_DidBreak = true;
    return true;
}

bool ResumableCounter::MustBreak() const {
    if (!m_Owner)
        return false;
    // The stop test goes first, so that a completed region sets m_DidBreak even when suspension is
    // due as well.
    return ReachedStop() || SuspendTrigger::MustSuspend();
}

void ResumableCounter::Leave() {
    --m_Owner->m_Level;
    m_Owner->m_Current = m_Enclosing;
    m_Open = false;
}

void ResumableCounter::Close() {
    if (!m_Open)
        return;
    Leave();
    std::size_t keep = m_Owner->TopBase() + m_Owner->m_Level;
    if (m_Owner->m_Counters.size() > keep)
        m_Owner->m_Counters.resize(keep);
}

void ResumableCounter::CloseOnSuspend() {
    // Inner counters are destroyed earlier, so the deeper slots are already filled and must
    // survive this write.
    Leave();
    std::size_t index = m_Owner->TopBase() + m_Owner->m_Level;
    if (index >= m_Owner->m_Counters.size())
        m_Owner->m_Counters.resize(index + 1, m_Value);
    m_Owner->m_Counters[index] = m_Value;
}

// Needed after moving on to the next element, whose inner loop would otherwise start at a position
// saved for the previous one. This level's own slot stays, because m_Level still counts it.
void ResumableCounter::TrimToLevel() {
    if (!m_Owner)
        return;
    std::size_t keep = m_Owner->TopBase() + m_Owner->m_Level;
    if (m_Owner->m_Counters.size() > keep)
        m_Owner->m_Counters.resize(keep);
}

} // namespace kel
