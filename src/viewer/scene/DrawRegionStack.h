// The regions of a view that still have to be drawn, with the loop positions where an interrupted pass stopped.
#pragma once

#include "core/values/Shapes.h"

#include <QRegion>

#include <vector>

namespace kel {

class ResumableCounter;

/// Entry regions are nested: each contains those above it, since a new region is added to all entries. The
/// top entry is drawn first; a pass that gives way leaves its loop positions in the top entry. A region added
/// during a pass becomes a new top entry that is drawn from the start up to where the pass below stopped; the
/// rest of it is drawn when the entry below resumes. So nothing is drawn twice and the stacking order holds.
class DrawRegionStack {
public:
    DrawRegionStack() { m_Entries.reserve(8); }

    void Reset(const QRegion& region);
    void AddRegion(const QRegion& region);
    void ClipToSize(int width, int height);
    /// What lies of every region inside `rect` moves by (dx, dy) and is limited to `valid`.
    void Scroll(const QRect& rect, const QRegion& valid, int dx, int dy);
    /// The top entry has been drawn completely.
    void PopRegion();

    /// The running pass reached the place where the pass below stopped: the top region is complete.
    bool DidBreak() const { return m_DidBreak; }
    bool empty() const { return m_Entries.empty(); }
    SizeT size() const { return SizeT(m_Entries.size()); }
    const QRegion& TopRegion() const { return m_Entries.back().region; }
    /// All regions together, which is the bottom one.
    QRegion AllRegions() const { return empty() ? QRegion() : m_Entries.front().region; }

private:
    friend class ResumableCounter;
    struct Entry {
        QRegion region;
        UInt32 base; ///< where this entry's saved positions start in m_Counters
    };

    UInt32 TopBase() const { return m_Entries.back().base; }
    /// Positions saved for the entry below the top.
    UInt32 BelowCount() const { return m_Entries.back().base - m_Entries[m_Entries.size() - 2].base; }
    bool TopHasNoProgress();
    /// Removes the entry below `e` when both regions are equal; answers the index of the entry after e.
    std::size_t MergeWithPrevious(std::size_t e);
    void TruncateAt(std::size_t e);

    std::vector<Entry> m_Entries;
    std::vector<UInt32> m_Counters;
    UInt32 m_Level = 0;
    ResumableCounter* m_Current = nullptr;
    bool m_DidBreak = false;
};

/// The position of one nested drawing loop. With an owner it starts where the top entry's pass stopped at its
/// level, and stops where the pass of the entry below stopped; leaving it by suspension stores the position.
class ResumableCounter {
public:
    explicit ResumableCounter(DrawRegionStack* owner);
    ~ResumableCounter();
    ResumableCounter(const ResumableCounter&) = delete;
    ResumableCounter& operator=(const ResumableCounter&) = delete;

    UInt32 Value() const { return m_Value; }
    UInt32 operator*() const { return m_Value; }
    ResumableCounter& operator++() {
        ++m_Value;
        return *this;
    }
    void SetValue(UInt32 value) { m_Value = value; }

    /// Whether the loop must stop before the current element: it reached its stop, or the drawing gives way.
    bool MustBreak() const;
    /// The stop test alone, with the rule that the innermost interrupted level stops exactly at its position.
    bool ReachedStop() const;
    /// The stop test for loops without deeper levels.
    bool ReachedStopFlat() const;
    /// The loop ended normally: nothing is saved for this level and deeper ones.
    void Close();
    /// Forgets the saved positions of deeper levels.
    void TrimToLevel();

private:
    void CloseOnSuspend();
    void Leave();

    DrawRegionStack* m_Owner;
    UInt32 m_Value = 0;
    UInt32 m_Stop = 0xFFFFFFFF;
    ResumableCounter* m_Enclosing = nullptr;
    bool m_Open = false;
};

} // namespace kel
