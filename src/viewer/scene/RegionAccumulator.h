// The union of many small regions with balanced work.
#pragma once

#include <QRegion>

#include <utility>
#include <vector>

namespace kel {

/// Slot i holds the union of about 2^i of the regions added, or nothing: the slots count like the digits of a
/// binary number, so that each region takes part in about log2(n) unions instead of n.
class RegionAccumulator {
public:
    void Add(QRegion region) {
        if (region.isEmpty())
            return;
        for (QRegion& slot : m_Slots) {
            if (slot.isEmpty()) {
                slot = std::move(region);
                return;
            }
            region |= slot;
            slot = QRegion();
        }
        m_Slots.push_back(std::move(region));
    }
    /// The union of everything added; the accumulator is empty afterwards.
    QRegion Result() {
        QRegion all;
        for (auto slot = m_Slots.rbegin(); slot != m_Slots.rend(); ++slot)
            if (!slot->isEmpty())
                all |= *slot;
        m_Slots.clear();
        return all;
    }

private:
    std::vector<QRegion> m_Slots;
};

} // namespace kel
