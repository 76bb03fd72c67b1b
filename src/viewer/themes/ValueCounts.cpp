/*
 * Counts how often each value occurs and derives class breaks from those counts. Runs of values
 * are sorted and counted in small leaves, then merged pairwise into one ascending list that is
 * thinned when it grows too long. Undefined values travel through the merges as an entry of their
 * own and are taken out at the end, so the break functions expect a list without them, together
 * with the total that GetValueCounts returns.
 */
#include "viewer/themes/ValueCounts.h"

#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace kel {
namespace {

constexpr Float64 c_Undefined = -9999.0;
constexpr SizeT c_LeafSize = 1024;

/// Joins neighbours pairwise while the list is too long; the undefined entry is never joined.
void Thin(ValueCountList& list) {
    if (list.size() <= c_MaxValueCounts)
        return;
    // A joined pair keeps the lower value and the sum of both counts: (1, 2), (3, 1), (5, 4)
    // becomes (1, 3), (5, 4). The total count stays the same, but an entry may then stand for a
    // range of values. Keeping the undefined entry apart lets RemoveUndefined still find its exact
    // count.
    std::size_t out = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        ValueCountPair entry = list[i];
        if (entry.value != c_Undefined && i + 1 < list.size() && list[i + 1].value != c_Undefined) {
            entry.count += list[i + 1].count;
            ++i;
        }
        list[out++] = entry;
    }
    list.resize(out);
}

/// Merges the ascending list `right` into `left`, combining equal values.
void Merge(ValueCountList& left, const ValueCountList& right) {
    ValueCountList merged;
    merged.reserve(left.size() + right.size());
    std::merge(left.begin(), left.end(), right.begin(), right.end(), std::back_inserter(merged),
               [](const ValueCountPair& a, const ValueCountPair& b) { return a.value < b.value; });
    std::size_t out = 0;
    for (const ValueCountPair& entry : merged) {
        if (out && merged[out - 1].value == entry.value)
            merged[out - 1].count += entry.count;
        else
            merged[out++] = entry;
    }
    merged.resize(out);
    Thin(merged);
    left.swap(merged);
}

/// Reads a run of values; undefined values arrive as -9999.
using ReadFunc = std::function<void(SizeT first, SizeT count, Float64* out)>;

// Appends to the list without merging, so the list must come in empty and n may not exceed
// c_LeafSize, the size of the buffer.
void CountLeaf(const ReadFunc& read, SizeT first, SizeT n, ValueCountList& list) {
    std::array<Float64, c_LeafSize> buffer;
    read(first, n, buffer.data());
    // NaN has to go before the sort: it compares false with everything, which breaks the ordering
    // that std::sort needs, and it never equals itself, so each one would become its own entry.
    for (SizeT i = 0; i < n; ++i)
        if (std::isnan(buffer[i]))
            buffer[i] = c_Undefined;
    std::sort(buffer.begin(), buffer.begin() + n);
    for (SizeT i = 0; i < n;) {
        SizeT j = i + 1;
        while (j < n && buffer[j] == buffer[i])
            ++j;
        list.push_back({buffer[i], j - i});
        i = j;
    }
}

// Halves the run until it fits a leaf: 3000 values become four leaves of 750. The left half goes
// straight into the caller's empty list, the right half into a list of its own that is merged in.
void CountRange(const ReadFunc& read, SizeT first, SizeT n, ValueCountList& list) {
    if (n <= c_LeafSize) {
        CountLeaf(read, first, n, list);
        return;
    }
    CountRange(read, first, n / 2, list);
    ValueCountList right;
    CountRange(read, first + n / 2, n - n / 2, right);
    Merge(list, right);
}

// Returns the number of defined values. The binary search relies on the ascending order that Merge
// keeps; a value of exactly -9999 counts as undefined.
UInt32 RemoveUndefined(ValueCountList& list, SizeT total) {
    auto it = std::lower_bound(list.begin(), list.end(), c_Undefined,
                               [](const ValueCountPair& e, Float64 v) { return e.value < v; });
    UInt32 undefined = 0;
    if (it != list.end() && it->value == c_Undefined) {
        undefined = it->count;
        list.erase(it);
    }
    return total - undefined;
}

} // namespace

UInt32 GetValueCounts(const Float64* values, SizeT n, ValueCountList& list) {
    list.clear();
    ReadFunc read = [values](SizeT first, SizeT count, Float64* out) { std::copy_n(values + first, count, out); };
    CountRange(read, 0, n, list);
    return RemoveUndefined(list, n);
}

UInt32 GetValueCounts(const AbstrDataItem* item, ValueCountList& list) {
    list.clear();
    PreparedDataReadLock lock(item, false);
    const AbstrDataObject* data = item->GetRefObj();
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    SizeT total = 0;
    // Tiles are halved like element runs, so that every merge joins lists of a similar length.
    std::function<void(UInt32, UInt32, ValueCountList&)> countTiles = [&](UInt32 t, UInt32 m, ValueCountList& into) {
        // Only a domain without tiles gets here, as halving two or more tiles leaves at least one
        // on each side.
        if (m == 0)
            return;
        if (m == 1) {
            // The tile is locked before its values are read; positions in the read function count
            // from the start of this tile.
            lock.LockTile(t);
            SizeT n = domain->GetTileCount(t);
            ReadFunc read = [&](SizeT first, SizeT count, Float64* out) {
                data->GetValuesAsFloat64Array(first, count, out, t);
            };
            CountRange(read, 0, n, into);
            total += n;
            return;
        }
        countTiles(t, m / 2, into);
        ValueCountList right;
        countTiles(t + m / 2, m - m / 2, right);
        Merge(into, right);
    };
    countTiles(0, domain->GetNrTiles(), list);
    return RemoveUndefined(list, total);
}

std::vector<Float64> FillBreaksWithUniqueValues(const ValueCountList& list) {
    std::vector<Float64> breaks;
    breaks.reserve(list.size());
    for (const ValueCountPair& entry : list)
        breaks.push_back(entry.value);
    return breaks;
}

std::vector<Float64> FillBreaksWithEqualIntervals(const ValueCountList& list, SizeT k) {
    std::vector<Float64> breaks;
    if (list.empty() || k == 0)
        return breaks;
    const Float64 first = list.front().value;
    const Float64 last = list.back().value;
    // Minus infinity has no steps above it: it is a class of its own, and the values above it share the others.
    if (first == -std::numeric_limits<Float64>::infinity() && last != first && k > 1) {
        std::vector<Float64> rest = FillBreaksWithEqualIntervals(ValueCountList(list.begin() + 1, list.end()), k - 1);
        breaks.push_back(first);
        breaks.insert(breaks.end(), rest.begin(), rest.end());
        return breaks;
    }
    // The k breaks include both ends, hence k - 1 steps: from 0 to 10 with k = 5 the step is 2.5.
    // With one class or one distinct value the step is 0 and the first value repeats.
    const Float64 step = k > 1 && last != first ? (last - first) / Float64(k - 1) : 0;
    // Infinite ends are stepped as well; only finite ends whose distance overflows go on to the
    // weighing below, where k is at least 2 and the division by k - 1 holds.
    if (std::isfinite(step) || !std::isfinite(first) || !std::isfinite(last)) {
        breaks.push_back(first);
        for (SizeT i = 1; i < k; ++i)
            breaks.push_back(breaks.back() + step);
        return breaks;
    }
    // Ends so far apart that their distance exceeds the largest number, as those of a unit over every finite
    // number: each break is weighed between the ends, which keeps it finite and ends the steps on the last value.
    for (SizeT i = 0; i < k; ++i) {
        const Float64 t = Float64(i) / Float64(k - 1);
        breaks.push_back(first * (1 - t) + last * t);
    }
    return breaks;
}

// Each class aims at an equal share of what is left, so a very frequent value doesn't starve the
// later ones. Counts 5, 1, 1, 1 for the values 1 to 4 with k = 2 give a target of 4; the first
// value alone passes it, and the breaks are 1 and 2.
std::vector<Float64> FillBreaksWithEqualCounts(const ValueCountList& list, UInt32 total, SizeT k) {
    std::vector<Float64> breaks;
    if (list.empty() || k == 0)
        return breaks;
    const SizeT m = SizeT(list.size());
    const SizeT n = std::min(k, m);
    UInt32 target = 0;
    UInt32 sum = 0;
    SizeT i = 0;
    for (SizeT j = 0; j < n; ++j) {
        // The bound on i leaves an entry for each break still to come, so the breaks stay distinct
        // up to n.
        while (sum < target && i < m - n + j)
            sum += list[i++].count;
        breaks.push_back(list[i].value);
        target = sum + (total - sum) / (n - j);
    }
    // With fewer entries than classes the last break repeats: values 1 and 2 with k = 4 give 1, 2,
    // 2, 2.
    breaks.resize(k, breaks.back());
    return breaks;
}

// Takes no lock and commits nothing: the caller provides data open for writing with at least as
// many elements as there are values.
void FillBreaks(AbstrDataItem* breaks, const std::vector<Float64>& values) {
    AbstrDataObject* data = breaks->GetDataObj();
    for (SizeT i = 0; i < SizeT(values.size()); ++i)
        data->SetValueAsFloat64(i, values[i]);
}

} // namespace kel
