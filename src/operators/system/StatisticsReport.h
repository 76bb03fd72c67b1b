// The statistics report of a data item, and the running moments behind it.
#pragma once

#include "core/values/ValueTraits.h"

#include <cstdint>

namespace kel {

class TreeItem;

/// Count, sum, extremes and the squared deviation of a stream of numbers. The deviation is updated from the
/// running mean at every value, so that it stays exact for values whose mean is large against their spread.
class RunningMoments {
public:
    void Add(Float64 value);

    std::uint64_t Count() const { return m_Count; }
    Float64 Sum() const { return m_Sum; }
    /// The largest finite Float64 and its negative while no value was added.
    Float64 Minimum() const { return m_Min; }
    Float64 Maximum() const { return m_Max; }
    /// The sum divided by the count; only with a value.
    Float64 Average() const { return m_Sum / Float64(m_Count); }
    /// The squared deviation divided by the count; only with a value.
    Float64 Variance() const { return m_SquaredDeviation / Float64(m_Count); }
    /// The square root of the squared deviation divided by the count minus one; only with two values.
    Float64 StdDev() const;

private:
    std::uint64_t m_Count = 0;
    Float64 m_Sum = 0;
    Float64 m_Mean = 0;
    Float64 m_SquaredDeviation = 0;
    Float64 m_Min = 1.7976931348623157e308;
    Float64 m_Max = -1.7976931348623157e308;
};

/// The report on the item (see KEL_NumericDataItem_GetStatistics), in a process-wide buffer that stays valid until
/// the next call. The report is made again when another item is asked for, when the item changed, and when the last
/// one was incomplete; it is forgotten when its item goes.
const char* GetStatisticsReport(const TreeItem* item, bool* done);

} // namespace kel
