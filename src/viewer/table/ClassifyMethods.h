// The four ways of the palette editor to choose class breaks: pure functions of the value histogram of an
// attribute and the number of classes asked for.
#pragma once

#include "viewer/themes/ValueCounts.h"

namespace kel {

enum class ClassMethod { UniqueValues, EqualCounts, EqualInterval, LogIntervals };

/// Breaks on the 1-2-5 series of powers of ten, the smallest value first. Every power of ten in range is a
/// break whatever k says, so there may be more than k classes; where the smallest value is a candidate itself it
/// may come twice, the first class being empty.
std::vector<Float64> LogIntervalBreaks(const ValueCountList& histogram, UInt32 k);

/// The breaks of a method: unique values one per entry, equal counts at most one per entry, equal interval
/// exactly k from the smallest to the largest value, logarithmic as above. `defined` is the number of values
/// that the histogram counts.
std::vector<Float64> ClassBreaks(ClassMethod method, const ValueCountList& histogram, UInt32 defined, UInt32 k);

/// Whether the menu offers the method for d histogram entries, k classes asked and at most `maxClasses`.
bool CanClassify(ClassMethod method, const ValueCountList& histogram, UInt32 k, UInt32 maxClasses);

} // namespace kel
