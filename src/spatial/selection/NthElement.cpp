// Order statistics of the defined values, of the whole domain or per partition; the arguments are never reordered.
//   nth_element(values, rank[, partition])      the value of zero-based rank (UInt32) among the defined values
//   rth_element(values, fraction[, partition])  the value at position (count - 1) * fraction (Float32), linearly
//                                               interpolated; integers truncate toward zero, Bool is not-zero
//   nth_element_weighted(values, threshold, weights[, partition])
//                                               the smallest value whose running weight, in the order of the
//                                               values, exceeds the threshold (both Float32 or both Float64)
// Per partition the rank, fraction or threshold is a parameter or an attribute over the partition unit; the whole
// domain takes its element 0, and each is used as the number it holds, undefined or not. For rank and fraction NaN
// is a defined value that orders after every number; no result (an empty partition, a rank not below the count, a
// fraction below 0 or NaN, a position not below the count, an interpolated integer that does not fit) is the
// undefined value; for Bool, UInt2 and UInt4, which have none, their highest. The weighted selection is a descent of
// three-way splits whose sums run in the precision of the weights; weights count as stored, -9999 too. A threshold
// outside [0, total), or negative weights, give the value where the descent ends: above the total usually the
// largest value, below 0 the smallest. Under its comparison a NaN value is equivalent to every value.
#include "core/values/BitBuffer.h"
#include "operators/aggregate/AggregateFrame.h"
#include "operators/aggregate/NumericAccumulators.h"
#include "operators/element/OperArgs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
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
    /// With weights: the positions of the values, each group in stored order, for the selection to reorder.
    std::vector<UInt32> positions;
    std::vector<SizeT> offsets;
};

/// The values are read whole: tiled values, weights or partitions fail. When threads run, the array is counted and
/// placed in pieces at once: each piece places its elements after those of the pieces before it in every group,
/// so that every group holds its values in element order, as one pass would place them.
template <typename T, typename W>
Groups<T, W> Gather(const DataArray<T>& values, const AbstrDataObject* weightData, const AbstrDataObject* partition,
                    const PartitionSlots* slots, UInt32 count) {
    std::vector<aggregate::Piece> pieces = aggregate::WholeArray(values);
    if (!pieces.empty() && ParallelBodyCount() >= 2) {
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
                piece, partition, slots, count, [&](UInt32 s, T v, W w) { f(s, v, Float64(w)); }, values,
                static_cast<const DataArray<W>&>(*weightData));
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
    if constexpr (!std::is_void_v<W>) {
        groups.weights.resize(groups.offsets[count]);
        groups.positions.resize(groups.offsets[count]);
        std::iota(groups.positions.begin(), groups.positions.end(), UInt32(0));
    }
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

/// An interpolated value, which lies between two neighbouring values, as a value of T: integers are truncated toward
/// zero, and one that lands on the undefined value reads as no result; floats are rounded to T, and a NaN (of
/// infinite neighbours) stays one; Bool is whether it is not zero.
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
        return static_cast<T>(x);
    }
}

/// Orders the values of a group: plain numbers, bytes of packed values, or packed values in place.
template <typename T>
constexpr auto c_Before = [](const auto& a, const auto& b) { return Before(plain_t<T>(T(a)), plain_t<T>(T(b))); };

/// The value of a group, as a number.
template <typename T, typename V>
Float64 AsNumber(const V& v) {
    return Float64(plain_t<T>(T(v)));
}

/// The selection by rank among the values [first, last), which it reorders.
template <typename T, typename It>
T ByRank(It first, It last, Float64 rank) {
    if (!(rank >= 0) || !(rank < Float64(last - first)))
        return NoResult<T>();
    const It nth = first + std::ptrdiff_t(rank);
    std::nth_element(first, nth, last, c_Before<T>);
    return T(*nth);
}

/// The least of the values after nth, which nth_element has left at or above the value at nth. Packed values are
/// first sought equal to it a word at a time: one is the least where it occurs.
template <typename T, typename It>
It LeastAbove(It nth, It last) {
    if constexpr (IsInList<T>(Bits{}) && !std::is_pointer_v<It>) {
        if (const It same = FindBits(nth + 1, last, T(*nth)); same != last)
            return same;
    }
    return std::min_element(nth + 1, last, c_Before<T>);
}

/// The selection by fraction among the values [first, last), which it reorders.
template <typename T, typename It>
T ByFraction(It first, It last, Float64 fraction) {
    const SizeT n = SizeT(last - first);
    if (!n)
        return NoResult<T>();
    // A fraction below 0 (the undefined one too) or NaN names no place among the values: no result, rather than an
    // extrapolation below the smallest value, or the one value of a single-valued group.
    if (!(fraction >= 0))
        return NoResult<T>();
    const Float64 position = Float64(n - 1) * fraction;
    if (!(position < Float64(n)))
        return NoResult<T>();
    const SizeT lower = SizeT(position);
    const Float64 above = position - Float64(lower);
    const It nth = first + std::ptrdiff_t(lower);
    std::nth_element(first, nth, last, c_Before<T>);
    // Without a fraction of a step, or past the last value (no neighbour to interpolate with), the value itself,
    // exactly: a 64-bit value would not survive a trip through a double.
    if (above == 0 || lower + 1 >= n)
        return T(*nth);
    const Float64 low = AsNumber<T>(*nth);
    const Float64 high = AsNumber<T>(*LeastAbove<T>(nth, last));
    return FromInterpolated<T>(low + above * (high - low));
}

/// The whole-domain selection by rank or fraction over packed values, selected in a packed buffer that holds a
/// copy of them, an eighth to a half of the memory of a copy in bytes. The values lie in one tile: they are read
/// whole.
template <Select S, typename T>
T SelectPacked(const DataArray<T>& values, Float64 q) {
    bit_buffer<T::nr_bits> buffer;
    if (!aggregate::WholeArray(values).empty()) {
        const TileLock lock(&values, c_AllTiles);
        const auto view = values.GetDataRead(c_AllTiles);
        // The data of a unit whose one tile covers only part of its range reach past that tile.
        const SizeT n = std::min(SizeT(view.size()), aggregate::HeldElements(values, c_AllTiles));
        buffer = bit_buffer<T::nr_bits>(n, false);
        CopyBits(view.begin(), view.begin() + std::ptrdiff_t(n), buffer.begin());
    }
    if constexpr (S == Select::Rank)
        return ByRank<T>(buffer.begin(), buffer.end(), q);
    else
        return ByFraction<T>(buffer.begin(), buffer.end(), q);
}

/// Three-way split of the positions [first, last) around a pivot value, the partition step of the standard
/// nth_element: afterwards the positions of values less than the pivot's come first, then those of equivalent
/// values (neither less nor greater; a NaN is equivalent to every value), then those of greater ones. The pivot is
/// the median of the first, middle and last position's values, or from 42 positions on Tukey's ninther. Returns
/// the bounds of the equivalent block, which holds the pivot. The order that the steps leave inside the blocks
/// decides the pivots of later splits, so it is part of the contract of the weighted selection.
template <typename P>
std::pair<UInt32*, UInt32*> PartitionByValue(UInt32* first, UInt32* last, const P* values) {
    const auto less = [values](UInt32 i, UInt32 j) { return values[i] < values[j]; };
    const auto median3 = [&](UInt32* a, UInt32* b, UInt32* c) {
        if (less(*b, *a))
            std::swap(*a, *b);
        if (less(*c, *b))
            std::swap(*c, *b);
        if (less(*b, *a))
            std::swap(*a, *b);
    };
    const std::ptrdiff_t count = last - first;
    UInt32* const mid = first + count / 2;
    UInt32* const back = last - 1;
    if (back - first > 40) {
        const std::ptrdiff_t step = count / 8;
        median3(first, first + step, first + 2 * step);
        median3(mid - step, mid, mid + step);
        median3(back - 2 * step, back - step, back);
        median3(first + step, mid, back - step);
    } else
        median3(first, mid, back);

    // [p, q) is the equivalent block, the pivot value at p; g is examined next above it, b - 1 below it.
    UInt32* p = mid;
    UInt32* q = mid + 1;
    while (p > first && !less(*(p - 1), *p) && !less(*p, *(p - 1)))
        --p;
    while (q < last && !less(*q, *p) && !less(*p, *q))
        ++q;
    UInt32* g = q;
    UInt32* b = p;
    for (;;) {
        for (; g < last; ++g) {
            if (less(*p, *g))
                continue;
            if (less(*g, *p))
                break;
            std::swap(*q++, *g);
        }
        for (; first < b; --b) {
            if (less(*(b - 1), *p))
                continue;
            if (less(*p, *(b - 1)))
                break;
            std::swap(*--p, *(b - 1));
        }
        if (b == first && g == last)
            return {p, q};
        if (b == first) { // a less value waits at g, with no room below: the block moves up over it
            if (q != g)
                std::swap(*p, *q);
            ++q;
            std::swap(*p++, *g++);
        } else if (g == last) { // a greater value waits at b - 1, with no room above: the block moves down
            if (--b != --p)
                std::swap(*b, *p);
            std::swap(*p, *--q);
        } else
            std::swap(*g++, *--b);
    }
}

/// The weighted selection among the values at the positions [first, last): split around a pivot and go on below
/// it while the weights below it exceed the threshold, stop at the pivot's value once those up to it do, else go
/// on above it with the threshold lowered by them. W is the precision of every sum and of the lowered threshold.
/// Weights and threshold count as the numbers they hold (negative, undefined or NaN ones too), so for weights of
/// 0 or more and a threshold in [0, total) this is the smallest value whose running weight exceeds the threshold;
/// otherwise it is the value of the last position that the descent keeps, or no result when it keeps none.
template <typename T, typename W>
T SelectByWeight(const plain_t<T>* values, const Float64* weights, UInt32* first, UInt32* last, W threshold) {
    const auto sum = [weights](const UInt32* from, const UInt32* to) {
        W total = 0;
        for (; from != to; ++from)
            total = W(total + W(weights[*from]));
        return total;
    };
    while (last - first >= 2) {
        const auto [equalFirst, equalLast] = PartitionByValue(first, last, values);
        const W below = sum(first, equalFirst);
        if (below > threshold) {
            last = equalFirst;
            continue;
        }
        const W upTo = W(below + sum(equalFirst, equalLast));
        if (!(upTo <= threshold))
            return T(values[*equalFirst]);
        threshold = W(threshold - upTo);
        first = equalLast;
    }
    return first == last ? NoResult<T>() : T(values[*first]);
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
    /// The values are read whole.
    bool TakesTiledValues(bool) const override { return false; }
    /// The domains agree in this order, the first unit named being the one of the argument that must fit: the
    /// partition's domain with the values', a quantity per partition (one that is no parameter) with the partition's
    /// values unit, the weights' domain with the values'. The frame unifies the domains once more, which then
    /// finds nothing new.
    void CheckArgs(const ArgSeqType& args, bool partitioned) const override {
        const AbstrUnit* valuesDomain = ArgDataItem(args, 0)->GetAbstrDomainUnit();
        if (partitioned) {
            const AbstrDataItem* partition = ArgDataItem(args, args.size() - 1);
            partition->GetAbstrDomainUnit()->UnifyDomain(valuesDomain, UM_Throw);
            const AbstrUnit* quantityDomain = ArgDataItem(args, 1)->GetAbstrDomainUnit();
            // A partition without values unit is refused by the frame.
            if (const AbstrUnit* partitions = partition->GetAbstrValuesUnit();
                partitions && !IsVoidUnit(quantityDomain))
                quantityDomain->UnifyDomain(partitions, UM_Throw);
        }
        if constexpr (S == Select::Weighted)
            ArgDataItem(args, 2)->GetAbstrDomainUnit()->UnifyDomain(valuesDomain, UM_Throw);
    }

    void CalcTotal(AbstrDataObject& result, AggregateArgs values, tile_id) const override {
        auto out = static_cast<DataArray<T>&>(result).GetDataWrite(c_AllTiles);
        if constexpr (S != Select::Weighted && IsInList<T>(Bits{})) {
            const Q q = static_cast<const DataArray<Q>&>(*values[1]).GetIndexedValue(0);
            out[0] = SelectPacked<S, T>(static_cast<const DataArray<T>&>(*values[0]), AsQuantity(q));
            return;
        }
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
    /// the undefined threshold is negative, and the undefined fraction is below 0, which gives no result.
    static Float64 AsQuantity(Q q) { return Float64(q); }
    static T Pick(Groups<T, Weights>& groups, UInt32 k, Float64 q) {
        const SizeT first = groups.offsets[k];
        const SizeT n = groups.offsets[k + 1] - first;
        plain_t<T>* group = groups.values.data() + first;
        if constexpr (S == Select::Rank)
            return ByRank<T>(group, group + n, q);
        else if constexpr (S == Select::Fraction)
            return ByFraction<T>(group, group + n, q);
        else
            return SelectByWeight<T, Q>(groups.values.data(), groups.weights.data(), groups.positions.data() + first,
                                        groups.positions.data() + first + n, Q(q));
    }
};

CommonOperGroup& NthGroup() {
    static CommonOperGroup group("nth_element");
    return group;
}
CommonOperGroup& WeightedNthGroup() {
    static CommonOperGroup group("nth_element_weighted");
    return group;
}
CommonOperGroup& RthGroup() {
    static CommonOperGroup group("rth_element");
    return group;
}

/// The forms of one value type T: for the weighted selection the whole-domain forms of Float32 and Float64, then
/// their forms per partition type. The group lists them the other way round, each form per partition type in the
/// order of PartitionClasses.
template <Select S, typename T, typename Q>
void AddSelectForms(AggregationSet& set, AbstrOperGroup& group) {
    const Class* valueClass = ArrayClass<T>();
    const Class* quantityClass = ArrayClass<Q>();
    set.AddForms<SelectCalc<S, T, Q>>(group, valueClass, {valueClass, quantityClass});
}
template <typename T>
void AddWeightedForms(AggregationSet& set, AbstrOperGroup& group) {
    const Class* valueClass = ArrayClass<T>();
    const Class* single = ArrayClass<Float32>();
    const Class* dual = ArrayClass<Float64>();
    set.AddTotal<SelectCalc<Select::Weighted, T, Float32>>(group, valueClass, {valueClass, single, single});
    set.AddTotal<SelectCalc<Select::Weighted, T, Float64>>(group, valueClass, {valueClass, dual, dual});
    const std::array<const Class*, 8> partitions = PartitionClasses();
    for (auto p = partitions.rbegin(); p != partitions.rend(); ++p)
        set.AddPartitioned<SelectCalc<Select::Weighted, T, Float32>>(group, valueClass, {valueClass, single, single},
                                                                     std::span<const Class* const>(&*p, 1));
    for (auto p = partitions.rbegin(); p != partitions.rend(); ++p)
        set.AddPartitioned<SelectCalc<Select::Weighted, T, Float64>>(group, valueClass, {valueClass, dual, dual},
                                                                     std::span<const Class* const>(&*p, 1));
}

/// The forms of every value type, made from the last type of OrderTypes to the first, so that the group lists
/// them in the order of the list.
template <Select S, typename Q, typename... Ts>
AggregationSet SelectOperators(AbstrOperGroup& group, type_list<Ts...>) {
    AggregationSet set;
    const std::array<void (*)(AggregationSet&, AbstrOperGroup&), sizeof...(Ts)> makers{
        [](AggregationSet& into, AbstrOperGroup& g) {
            if constexpr (S == Select::Weighted)
                AddWeightedForms<Ts>(into, g);
            else
                AddSelectForms<S, Ts, Q>(into, g);
        }...};
    for (auto maker = makers.rbegin(); maker != makers.rend(); ++maker)
        (*maker)(set, group);
    return set;
}

// The groups are made in this order, which is the order in which the operator set lists them.
const AggregationSet s_Nth = SelectOperators<Select::Rank, UInt32>(NthGroup(), OrderTypes{});
const AggregationSet s_WeightedNth = SelectOperators<Select::Weighted, void>(WeightedNthGroup(), OrderTypes{});
const AggregationSet s_Rth = SelectOperators<Select::Fraction, Float32>(RthGroup(), OrderTypes{});

} // namespace

} // namespace kel
