// The distinct values of an attribute with their frequencies, and class breaks made from them.
#pragma once

#include "core/values/Shapes.h"

#include <vector>

namespace kel {

class AbstrDataItem;

struct ValueCountPair {
    Float64 value;
    UInt32 count;
    friend bool operator==(const ValueCountPair&, const ValueCountPair&) = default;
};
/// Strictly ascending in value.
using ValueCountList = std::vector<ValueCountPair>;

/// Lists longer than this are thinned by joining neighbours pairwise.
inline constexpr std::size_t c_MaxValueCounts = 4096;

/// Counts the distinct values of the attribute, tile by tile, into `list` (emptied first), without the undefined
/// value; a NaN counts as undefined. Answers the number of defined elements.
UInt32 GetValueCounts(const AbstrDataItem* item, ValueCountList& list);
/// The same over values in memory, for callers that hold them already.
UInt32 GetValueCounts(const Float64* values, SizeT n, ValueCountList& list);

/// One break per entry.
std::vector<Float64> FillBreaksWithUniqueValues(const ValueCountList& list);
/// k breaks from the first to the last value in k - 1 equal steps: break 0 = first and each next break the one
/// before plus the step, summed in Float64 (so 0.6 in steps of 0.1 is 0.6, where 6 x 0.1 is not). For ends whose
/// distance exceeds the largest number, the weighed mean of the ends. Nothing for an empty list or k = 0.
std::vector<Float64> FillBreaksWithEqualIntervals(const ValueCountList& list, SizeT k);
/// k breaks such that each class gets about an equal share of the `total` values; with fewer distinct values
/// than classes the last break repeats.
std::vector<Float64> FillBreaksWithEqualCounts(const ValueCountList& list, UInt32 total, SizeT k);

/// Writes breaks into the first elements of a breaks attribute whose write lock the caller holds.
void FillBreaks(AbstrDataItem* breaks, const std::vector<Float64>& values);

} // namespace kel
