#include "viewer/table/ClassifyMethods.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kel {
namespace {

/// Builds the series front to back and in the middle; a deque would do as well for the few breaks there are.
class BreakSeries {
public:
    BreakSeries(Float64 lo, Float64 hi) : m_Lo(lo), m_Hi(hi) {}
    bool InRange(Float64 x) const { return x >= m_Lo && x < m_Hi; }
    std::size_t size() const { return m_Breaks.size(); }
    Float64 front() const { return m_Breaks.front(); }
    void PushBack(Float64 x) { m_Breaks.push_back(x); }
    void InsertAt(std::size_t i, Float64 x) { m_Breaks.insert(m_Breaks.begin() + std::ptrdiff_t(i), x); }
    /// Inserts x at i when it lies in [lo, hi); answers whether it did.
    bool InsertIfInRange(std::size_t i, Float64 x) {
        if (!InRange(x))
            return false;
        InsertAt(i, x);
        return true;
    }
    std::vector<Float64> Take() { return std::move(m_Breaks); }

private:
    Float64 m_Lo, m_Hi;
    std::vector<Float64> m_Breaks;
};

} // namespace

std::vector<Float64> LogIntervalBreaks(const ValueCountList& histogram, UInt32 k) {
    if (histogram.empty() || k == 0)
        return {};
    const Float64 lo = std::min(histogram.front().value, histogram.back().value);
    const Float64 hi = std::max(histogram.front().value, histogram.back().value);
    // No power of ten lies above an infinite value: the series below would never end.
    if (!std::isfinite(hi))
        return {};
    const std::size_t budget = k - 1;
    BreakSeries s(lo, hi);

    // p becomes the smallest power of ten above lo (1 when lo is 0).
    Float64 p = 1;
    if (lo > 0) {
        while (10 * lo < p)
            p *= 0.1;
        while (p <= lo)
            p *= 10;
    }
    for (; p <= hi; p *= 10)
        s.PushBack(p);
    if (s.size() != 0) {
        const std::size_t c = std::size_t(s.InRange(p * 0.5)) + std::size_t(s.InRange(p * 0.2));
        for (;;) {
            const Float64 x = s.front() * 0.1;
            // Down to a smallest value of 0 the powers end where they leave the normal numbers: a large budget
            // would otherwise go on into zeros, one insertion at the front at a time.
            if (x < std::numeric_limits<Float64>::min() || x < lo || x >= hi || budget <= c + 3 * s.size())
                break;
            s.InsertAt(0, x);
        }
    }
    // From the top decade down: two intermediate breaks per decade while the budget lasts, then one.
    std::size_t r = s.size();
    for (; r > 0 && budget > s.size() + r; --r, p *= 0.1) {
        s.InsertIfInRange(r, p * 0.5);
        s.InsertIfInRange(r, p * 0.2);
    }
    for (; r > 0 && s.size() < budget; --r, p *= 0.1)
        s.InsertIfInRange(r, p * 0.3) || s.InsertIfInRange(r, p * 0.5) || s.InsertIfInRange(r, p * 0.2);
    if (r == 0 && s.size() < budget) {
        if (!(budget == s.size() + 1 && s.InsertIfInRange(0, p * 0.3)))
            s.InsertIfInRange(0, p * 0.5);
        if (s.size() < budget)
            s.InsertIfInRange(0, p * 0.2);
    }
    s.InsertAt(0, lo);
    return s.Take();
}

std::vector<Float64> ClassBreaks(ClassMethod method, const ValueCountList& histogram, UInt32 defined, UInt32 k) {
    switch (method) {
    case ClassMethod::UniqueValues: return FillBreaksWithUniqueValues(histogram);
    case ClassMethod::EqualCounts:
        return FillBreaksWithEqualCounts(histogram, defined, std::min<SizeT>(k, SizeT(histogram.size())));
    case ClassMethod::EqualInterval: return FillBreaksWithEqualIntervals(histogram, k);
    case ClassMethod::LogIntervals: return LogIntervalBreaks(histogram, k);
    }
    return {};
}

bool CanClassify(ClassMethod method, const ValueCountList& histogram, UInt32 k, UInt32 maxClasses) {
    const std::size_t d = histogram.size();
    switch (method) {
    case ClassMethod::UniqueValues: return d <= maxClasses;
    case ClassMethod::EqualCounts: return d >= 2;
    // Minus infinity becomes a class of its own, so values down to it are classified as well.
    case ClassMethod::EqualInterval: return d >= 2 && k >= 2;
    case ClassMethod::LogIntervals: {
        if (d < 2 || k < 2)
            return false;
        const Float64 lo = histogram.front().value;
        return !std::isnan(lo) && lo >= 0 && std::isfinite(histogram.back().value);
    }
    }
    return false;
}

} // namespace kel
