// Order statistics of the defined values, of the whole domain or per partition; the arguments are never reordered.
//   nth_element(values, rank[, partition])      the value of zero-based rank (UInt32) among the defined values
//   rth_element(values, fraction[, partition])  the value at position (count - 1) * fraction (Float32), linearly
//                                               interpolated; integers truncate toward zero, Bool is not-zero
//   nth_element_weighted(values, threshold, weights[, partition])
//                                               the smallest value whose running weight, in the order of the
//                                               values, exceeds the threshold (both Float32 or both Float64)
// Per partition the rank, fraction or threshold is a parameter or an attribute over the partition unit; the whole
// domain takes its element 0, and each is used as the number it holds, undefined or not. NaN is a defined value that
// orders after every number. Weights add in Float64 and an undefined weight counts 0. No result (an empty partition, a
// rank not below the count, a position that is NaN, -1 or less, or not below the count, a threshold outside [0, total)
// among two or more values, an interpolated integer that does not fit) is the undefined value; for Bool, UInt2 and
// UInt4, which have none, their highest.
#include "operators/aggregate/AggregateFrame.h"
#include "operators/aggregate/NumericAccumulators.h"
#include "operators/element/OperArgs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace kel {

namespace {

enum class Select { Rank, Fraction, Weighted };

using OrderTypes =
    type_list<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32, Float64>;

/// Values are selected as plain numbers; packed values as bytes.
template <typename T>
using plain_t = std::conditional_t<IsInList<T>(Bits{}), UInt8, T>;

template <typename T>
T NoResult() {
    if constexpr (IsInList<T>(Bits{}))
        return T(UInt8(T::mask));
    else
        return UNDEFINED_VALUE<T>();
}

/// Less-than with NaN after every number, so that it orders floats strictly.
template <typename P>
bool Before(P a, P b) {
    if constexpr (std::is_floating_point_v<P>)
        return a < b || (!std::isnan(a) && std::isnan(b));
    else
        return a < b;
}

/// The defined values grouped by slot (a counting sort): group k is values[offsets[k], offsets[k + 1]), with the
/// weights alongside when there are any. The whole domain is one group.
template <typename T, typename W>
struct Groups {
    std::vector<plain_t<T>> values;
    std::vector<Float64> weights;
    std::vector<SizeT> offsets;
};

/// The values are read whole: tiled values, weights or partitions fail. When threads run, the array is counted and
/// placed in pieces at once: each piece places its elements after those of the pieces before it in every group,
/// so that every group holds its values in element order, as one pass would place them.
template <typename T, typename W>
Groups<T, W> Gather(const DataArray<T>& values, const AbstrDataObject* weightData, const AbstrDataObject* partition,
                    const PartitionSlots* slots, UInt32 count) {
    std::vector<aggregate::Piece> pieces = aggregate::WholeArray(values);
    if (ParallelBodyCount() >= 2) {
        std::vector<aggregate::Piece> cut = aggregate::PiecesForMerge(values, 1);
        // The counts of the pieces take no more memory than the values themselves.
        if (!cut.empty() && cut.size() * count <= std::size_t(aggregate::PiecesSize(cut)))
            pieces = std::move(cut);
    }
    // Both passes take an element by the same test, so that counts and places agree; only the values are tested.
    auto forEach = [&](const aggregate::Piece& piece, auto&& f) {
        if constexpr (std::is_void_v<W>)
            aggregate::ForEachInPiece<1>(
                piece, partition, slots, count, [&](UInt32 s, T v) { f(s, v, 0.0); }, values);
        else
            aggregate::ForEachInPiece<1>(
                piece, partition, slots, count, [&](UInt32 s, T v, W w) { f(s, v, IsDefined(w) ? Float64(w) : 0.0); },
                values, static_cast<const DataArray<W>&>(*weightData));
    };
    // The count of each group in each piece, then the place in the groups where each piece starts each group.
    std::vector<std::vector<SizeT>> places = CollectPerTile(tile_id(pieces.size()), [&](tile_id k) {
        std::vector<SizeT> counts(count, 0);
        forEach(pieces[k], [&](UInt32 s, T, Float64) { ++counts[s]; });
        return counts;
    });
    Groups<T, W> groups;
    groups.offsets.assign(SizeT(count) + 1, 0);
    for (UInt32 s = 0; s < count; ++s) {
        SizeT at = groups.offsets[s];
        for (std::vector<SizeT>& piece : places)
            at += std::exchange(piece[s], at);
        groups.offsets[s + 1] = at;
    }
    groups.values.resize(groups.offsets[count]);
    if constexpr (!std::is_void_v<W>)
        groups.weights.resize(groups.offsets[count]);
    parallel_tileloop(tile_id(pieces.size()), [&](tile_id k) {
        std::vector<SizeT>& next = places[k];
        forEach(pieces[k], [&](UInt32 s, T v, Float64 w) {
            const SizeT at = next[s]++;
            groups.values[at] = plain_t<T>(v);
            if constexpr (!std::is_void_v<W>)
                groups.weights[at] = w;
        });
    });
    return groups;
}

/// An interpolated value as a value of T: integers are truncated toward zero first, so that only an integer that T
/// cannot hold is no result (-0.5 is 0 for UInt8); floats are rounded; Bool is whether it is not zero.
template <typename T>
T FromInterpolated(Float64 x) {
    if constexpr (std::is_same_v<T, Bool>) {
        return Bool(UInt8(x != 0));
    } else if constexpr (IsInList<T>(Bits{})) {
        const Float64 whole = std::trunc(x);
        return (whole >= 0 && whole <= Float64(T::mask)) ? T(UInt8(whole)) : NoResult<T>();
    } else if constexpr (std::is_integral_v<T>) {
        return RangeCheckedConvert<T>(std::trunc(x));
    } else {
        return RangeCheckedConvert<T>(x);
    }
}

template <typename T>
T ByRank(std::span<plain_t<T>> group, Float64 rank) {
    if (!(rank >= 0) || !(rank < Float64(group.size())))
        return NoResult<T>();
    const auto nth = group.begin() + std::ptrdiff_t(rank);
    std::nth_element(group.begin(), nth, group.end(), Before<plain_t<T>>);
    return T(*nth);
}

template <typename T>
T ByFraction(std::span<plain_t<T>> group, Float64 fraction) {
    const SizeT n = SizeT(group.size());
    if (!n)
        return NoResult<T>();
    const Float64 position = Float64(n - 1) * fraction;
    if (std::isnan(position) || position <= -1 || !(position < Float64(n)))
        return NoResult<T>();
    const SizeT lower = SizeT(std::trunc(position)); // toward zero: -0.5 extrapolates from the first two values
    const Float64 above = position - Float64(lower);
    const auto nth = group.begin() + std::ptrdiff_t(lower);
    std::nth_element(group.begin(), nth, group.end(), Before<plain_t<T>>);
    // Without a fraction of a step, or past the last value (no neighbour to interpolate with), the value itself,
    // exactly: a 64-bit value would not survive a trip through a double.
    if (above == 0 || lower + 1 >= n)
        return T(*nth);
    const Float64 low = Float64(*nth);
    const Float64 high = Float64(*std::min_element(nth + 1, group.end(), Before<plain_t<T>>));
    return FromInterpolated<T>(low + above * (high - low));
}

/// The first value of the pairs, in their order, at which the running weight, from `below` on, exceeds the
/// threshold.
template <typename P>
std::optional<P> FirstExceeding(std::span<const std::pair<P, Float64>> pairs, Float64 below, Float64 threshold) {
    for (const auto& [value, weight] : pairs) {
        below += weight;
        if (below > threshold)
            return value;
    }
    return std::nullopt;
}

/// Runs of at most this many pairs are sorted rather than split further.
constexpr std::size_t sorted_run = 16;

/// The smallest value whose running weight, in the order of the values, exceeds the threshold, among the pairs
/// from the first one on, of which the earlier values weigh `below` together; every weight is 0 or more, so the
/// running weight never falls and each three-way split can leave out the side that cannot hold the answer.
template <typename P>
std::optional<P> SelectByWeight(std::span<std::pair<P, Float64>> pairs, Float64 below, Float64 threshold) {
    const auto before = [](const auto& a, const auto& b) { return Before(a.first, b.first); };
    while (pairs.size() > sorted_run) {
        const std::size_t n = pairs.size();
        P pivot[3] = {pairs[0].first, pairs[n / 2].first, pairs[n - 1].first};
        std::sort(pivot, pivot + 3, Before<P>);
        const P middle = pivot[1];
        const auto lessEnd =
            std::partition(pairs.begin(), pairs.end(), [&](const auto& p) { return Before(p.first, middle); });
        const auto equalEnd =
            std::partition(lessEnd, pairs.end(), [&](const auto& p) { return !Before(middle, p.first); });
        Float64 less = 0;
        for (auto i = pairs.begin(); i != lessEnd; ++i)
            less += i->second;
        if (below + less > threshold) {
            pairs = pairs.first(std::size_t(lessEnd - pairs.begin()));
            continue;
        }
        Float64 equal = 0;
        for (auto i = lessEnd; i != equalEnd; ++i)
            equal += i->second;
        below += less + equal;
        if (below > threshold)
            return middle;
        pairs = pairs.subspan(std::size_t(equalEnd - pairs.begin()));
    }
    std::sort(pairs.begin(), pairs.end(), before);
    return FirstExceeding<P>(pairs, below, threshold);
}

template <typename T>
T ByWeight(std::span<plain_t<T>> group, std::span<Float64> weights, Float64 threshold) {
    const SizeT n = SizeT(group.size());
    if (n <= 1)
        return n ? T(group[0]) : NoResult<T>();
    Float64 total = 0;
    bool negative = false;
    for (const Float64 w : weights) {
        total += w;
        negative |= w < 0;
    }
    if (std::isnan(threshold) || threshold < 0 || threshold >= total)
        return NoResult<T>();
    std::vector<std::pair<plain_t<T>, Float64>> pairs(n);
    for (SizeT i = 0; i < n; ++i)
        pairs[i] = {group[i], weights[i]};
    std::optional<plain_t<T>> found;
    if (!negative)
        found = SelectByWeight(std::span(pairs), 0.0, threshold);
    else {
        // A negative weight lets the running weight fall, so only the whole order tells where it first exceeds.
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto& a, const auto& b) { return Before(a.first, b.first); });
        found = FirstExceeding<plain_t<T>>(pairs, 0.0, threshold);
    }
    return found ? T(*found) : NoResult<T>();
}

/// The selection S over values of type T; W is the type of the weights (and the threshold) or void, Q that of the
/// rank or fraction.
template <Select S, typename T, typename Q>
class SelectCalc final : public AggregateCalc {
public:
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return same_values_unit_creator()(group, args);
    }
    bool IsParameter(std::size_t position) const override { return position == 1; }
    /// A quantity per partition lives over the partition's values unit.
    void CheckArgs(const ArgSeqType& args, bool partitioned) const override {
        const AbstrUnit* quantityDomain = ArgDataItem(args, 1)->GetAbstrDomainUnit();
        if (partitioned && !IsVoidUnit(quantityDomain))
            ArgDataItem(args, args.size() - 1)->GetAbstrValuesUnit()->UnifyDomain(quantityDomain, UM_Throw);
    }

    void CalcTotal(AbstrDataObject& result, AggregateArgs values, tile_id) const override {
        auto out = static_cast<DataArray<T>&>(result).GetDataWrite(c_AllTiles);
        auto groups =
            Gather<T, Weights>(static_cast<const DataArray<T>&>(*values[0]), WeightsOf(values), nullptr, nullptr, 1);
        // Element 0 of whatever domain the quantity has; an empty one raises the index error.
        const Q q = static_cast<const DataArray<Q>&>(*values[1]).GetIndexedValue(0);
        out[0] = Pick(groups, 0, AsQuantity(q));
    }
    void CalcPartitioned(AbstrDataObject& result, AggregateArgs values, const AbstrDataObject& partition,
                         const PartitionSlots& slots, tile_id) const override {
        auto out = static_cast<DataArray<T>&>(result).GetDataWrite(c_AllTiles);
        auto groups = Gather<T, Weights>(static_cast<const DataArray<T>&>(*values[0]), WeightsOf(values), &partition,
                                         &slots, slots.Count());
        // The lock keeps the quantities in memory, also when they lie in a file.
        const auto quantities = static_cast<const DataArray<Q>&>(*values[1]).GetLockedDataRead(c_AllTiles);
        // The groups are disjoint runs of the gathered values, so blocks of them are selected at once; a block
        // of 64 results starts on a whole word of packed values too.
        const UInt32 count = slots.Count();
        parallel_tileloop(tile_id((count + pick_block - 1) / pick_block), [&](tile_id b) {
            for (UInt32 k = b * pick_block, last = std::min(count, k + pick_block); k < last; ++k)
                out[k] = Pick(groups, k, QuantityAt(quantities.m_View, k));
        });
        for (SizeT k = slots.Count(); k < SizeT(out.size()); ++k)
            out[k] = NoResult<T>();
    }

private:
    using Weights = std::conditional_t<S == Select::Weighted, Q, void>;

    /// The partitions selected in one block on a worker.
    static constexpr UInt32 pick_block = 64;

    static const AbstrDataObject* WeightsOf(AggregateArgs values) {
        return S == Select::Weighted ? values[2] : nullptr;
    }
    /// The quantity of partition k: a parameter's one value, else element k of the attribute over the partition
    /// unit (whose domain the operator unified with that unit); an undefined one where there is none.
    static Float64 QuantityAt(const auto& view, UInt32 k) {
        const SizeT n = SizeT(view.size());
        return AsQuantity(n == 1 ? view[0] : k < n ? view[k] : UNDEFINED_VALUE<Q>());
    }
    /// The quantity as the number it holds, the undefined value too: the undefined rank is never below a count,
    /// the undefined threshold is negative, and the undefined fraction places the position at 0 over one value and
    /// at -9999 times the last position, which gives no result, over more.
    static Float64 AsQuantity(Q q) { return Float64(q); }
    static T Pick(Groups<T, Weights>& groups, UInt32 k, Float64 q) {
        const SizeT first = groups.offsets[k];
        const SizeT n = groups.offsets[k + 1] - first;
        const std::span<plain_t<T>> group(groups.values.data() + first, n);
        if constexpr (S == Select::Rank)
            return ByRank<T>(group, q);
        else if constexpr (S == Select::Fraction)
            return ByFraction<T>(group, q);
        else
            return ByWeight<T>(group, std::span<Float64>(groups.weights.data() + first, n), q);
    }
};

CommonOperGroup& NthGroup() {
    static CommonOperGroup group("nth_element");
    return group;
}
CommonOperGroup& RthGroup() {
    static CommonOperGroup group("rth_element");
    return group;
}
CommonOperGroup& WeightedNthGroup() {
    static CommonOperGroup group("nth_element_weighted");
    return group;
}

template <Select S, typename Q>
AggregationSet SelectOperators(AbstrOperGroup& group) {
    AggregationSet set;
    ForEachType(OrderTypes{}, [&]<typename T>(type_tag<T>) {
        const Class* valueClass = ArrayClass<T>();
        const Class* quantityClass = ArrayClass<Q>();
        if constexpr (S == Select::Weighted)
            set.AddForms<SelectCalc<S, T, Q>>(group, valueClass, {valueClass, quantityClass, quantityClass});
        else
            set.AddForms<SelectCalc<S, T, Q>>(group, valueClass, {valueClass, quantityClass});
    });
    return set;
}

const AggregationSet s_Nth = SelectOperators<Select::Rank, UInt32>(NthGroup());
const AggregationSet s_Rth = SelectOperators<Select::Fraction, Float32>(RthGroup());
const AggregationSet s_WeightedNth32 = SelectOperators<Select::Weighted, Float32>(WeightedNthGroup());
const AggregationSet s_WeightedNth64 = SelectOperators<Select::Weighted, Float64>(WeightedNthGroup());

} // namespace

} // namespace kel
