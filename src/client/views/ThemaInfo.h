// The counting behind a histogram, without a window: the count item whose rule counts the elements per class,
// the chart's titles, and the bars read back from the calculated counts.
#pragma once

#include "tree/api/DataItems.h"

#include <string>
#include <vector>

namespace kel {

struct HistogramBar {
    std::uint32_t x;
    double count;
    std::string label;
};

struct HistogramTitles {
    std::string title;
    std::string left;
    std::string bottom;
    bool operator==(const HistogramTitles&) const = default;
};

class ThemaInfo {
public:
    static constexpr std::uint32_t c_ChunkSize = 1000;

    /// The item counted, by the classes of the classification when one is given, else by its values.
    ThemaInfo(const KEL_DataItem* item, const KEL_DataItem* classification);

    /// The rule of the count item: "pcount(" the item, or its classify call, ")".
    std::string CountRule() const;
    /// Makes the count item under the parent (another one when the name is taken); null after a failure.
    KEL_DataItem* CreateCountItem(KEL_TreeItem* parent);
    HistogramTitles GetTitles() const;
    /// Replaces the bars by one per class, from the calculated counts; false without a count item. The counts are
    /// read in chunks of at most c_ChunkSize values. A failed calculation raises LibraryError.
    bool FillSeries(std::vector<HistogramBar>& bars) const;

private:
    const KEL_Unit* ClassDomain() const;

    const KEL_DataItem* m_Item;
    const KEL_DataItem* m_Classification;
    KEL_DataItem* m_Count = nullptr;
};

} // namespace kel
