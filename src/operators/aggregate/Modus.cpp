// modus(values[, partition]): the most frequent defined value, of the whole domain or per partition; of values
// that occur equally often the lowest wins. modus_weighted(values, weights[, partition]): the value with the
// greatest sum of weights, integer weights summed in 64 bits and floats in Float64 in element order; an undefined
// weight counts nothing, and only a sum above zero wins. Every defined value counts, whatever its values unit's range.
// A partition without values gives the undefined value (0 for packed values).
//
// The counting method follows the values present: when the span of the values times the number of partitions is
// small, counts are kept densely per (partition, value); otherwise the (partition, value) pairs are sorted and
// counted in runs. Both give the same answer.
#include "operators/aggregate/AggregateFrame.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kel {

namespace {

/// In the order in which their operators are made; the groups list them the other way round.
using ModusTypes = type_list<UInt32, UInt16, UInt8, Int32, Int16, Int8, UInt4, UInt2, Bool>;

/// Dense counting takes at most this many counters, or as many as there are values when that is more.
constexpr UInt64 dense_counter_limit = UInt64(1) << 24;

template <typename T>
Int64 Plain(T v) {
    if constexpr (IsInList<T>(Bits{}))
        return UInt8(v);
    else
        return Int64(v);
}

template <typename T>
T FromPlain(Int64 v) {
    if constexpr (IsInList<T>(Bits{}))
        return T(UInt8(v));
    else
        return T(v);
}

/// The amount in which a value counts: 1 (as a UInt32 count) without weights, else the weight summed in 64 bits.
template <typename W>
using amount_t =
    std::conditional_t<std::is_void_v<W>, UInt32, std::conditional_t<std::is_floating_point_v<W>, Float64, Int64>>;

/// Calls add(target, slot, value, amount) for every defined value with a defined weight of the pieces whose slot
/// addresses one of the count partitions; slot 0 for the whole domain, without slots. Answers the target.
template <typename T, typename W, typename Target, typename F>
Target AccumulateCounted(std::span<const aggregate::Piece> pieces, const DataArray<T>& values,
                         const AbstrDataObject* weights, const AbstrDataObject* partition, const PartitionSlots* slots,
                         UInt32 count, Target target, F add) {
    for (const aggregate::Piece& piece : pieces) {
        if constexpr (std::is_void_v<W>)
            target = aggregate::AccumulatePiece<1>(
                piece, partition, slots, count, target,
                [add](Target& to, UInt32 s, T v) { add(to, s, v, amount_t<W>(1)); }, values);
        else
            target = aggregate::AccumulatePiece<2>(
                piece, partition, slots, count, target,
                [add](Target& to, UInt32 s, T v, W w) { add(to, s, v, amount_t<W>(w)); }, values,
                static_cast<const DataArray<W>&>(*weights));
    }
    return target;
}

/// Where dense counting adds: the row of span sums per partition, from the value low on.
template <typename S>
struct DenseTable {
    S* sums;
    std::size_t span;
    Int64 low;
};

/// Adds the amounts of the pieces into the dense table at sums.
template <typename T, typename W, typename S>
void AddDense(std::span<const aggregate::Piece> pieces, S* sums, const DataArray<T>& values,
              const AbstrDataObject* weights, const AbstrDataObject* partition, const PartitionSlots* slots,
              UInt32 count, Int64 low, UInt64 span) {
    AccumulateCounted<T, W>(pieces, values, weights, partition, slots, count,
                            DenseTable<S>{sums, std::size_t(span), low}, [](DenseTable<S>& table, UInt32 s, T v, S a) {
                                table.sums[std::size_t(s) * table.span + std::size_t(Plain(v) - table.low)] += a;
                            });
}

/// The elements of the tables added up in one block on a worker.
constexpr std::size_t dense_add_block = std::size_t(1) << 16;

/// The dense table of the sums per (partition, value - low), of span values per partition. Whole-number amounts,
/// whose sums do not depend on the order of adding, are counted in groups of pieces at once when threads run, in a
/// table per group that the values' own bytes can pay for, and the tables are added up; float amounts are added
/// in element order.
template <typename T, typename W, typename S>
std::vector<S> DenseSums(const DataArray<T>& values, const AbstrDataObject* weights, const AbstrDataObject* partition,
                         const PartitionSlots* slots, UInt32 count, tile_id nrTiles, Int64 low, UInt64 span) {
    const std::size_t size = std::size_t(span) * count;
    std::vector<S> sums(size, 0);
    if constexpr (std::is_integral_v<S>) {
        const std::vector<aggregate::Piece> pieces = aggregate::PiecesForMerge(values, nrTiles);
        const std::size_t affordable = std::size_t(aggregate::PiecesSize(pieces)) * sizeof(T) / (size * sizeof(S));
        const std::size_t groups = std::min({pieces.size(), std::size_t(ParallelBodyCount()), affordable});
        if (groups >= 2) {
            auto tables = CollectPerTile(tile_id(groups), [&](tile_id g) {
                const std::size_t from = pieces.size() * g / groups, to = pieces.size() * (g + 1) / groups;
                std::vector<S> table(size, 0);
                AddDense<T, W>(std::span<const aggregate::Piece>(pieces).subspan(from, to - from), table.data(), values,
                               weights, partition, slots, count, low, span);
                return table;
            });
            parallel_tileloop(tile_id((size + dense_add_block - 1) / dense_add_block), [&](tile_id b) {
                const std::size_t first = std::size_t(b) * dense_add_block;
                const std::size_t last = std::min(size, first + dense_add_block);
                for (const std::vector<S>& table : tables)
                    for (std::size_t i = first; i < last; ++i)
                        sums[i] += table[i];
            });
            return sums;
        }
    }
    AddDense<T, W>(aggregate::WholeTiles(nrTiles), sums.data(), values, weights, partition, slots, count, low, span);
    return sums;
}

/// The lowest and the highest defined value of the elements of a piece; lowest > highest when there is none.
template <typename T>
std::pair<Int64, Int64> SpanOfPiece(const DataArray<T>& values, const aggregate::Piece& piece) {
    // In the value type itself, so that the selects vectorise.
    T low = std::numeric_limits<T>::max();
    T high = std::numeric_limits<T>::lowest();
    bool any = false;
    TileLock lock(&values, piece.t);
    auto view = values.GetDataRead(piece.t);
    const SizeT first = std::min<SizeT>(piece.first, SizeT(view.size()));
    const SizeT count = std::min<SizeT>(piece.count, SizeT(view.size()) - first);
    for (const T v : view.subspan(first, count)) {
        const bool defined = IsDefined(v);
        any |= defined;
        low = std::min(low, defined ? v : low);
        high = std::max(high, defined ? v : high);
    }
    if (!any)
        return {1, 0};
    return {Int64(low), Int64(high)};
}

/// The lowest and the highest defined value; lowest > highest when there is none. Piece by piece on worker
/// threads when they run.
template <typename T>
std::pair<Int64, Int64> SpanOf(const DataArray<T>& values, tile_id nrTiles) {
    if constexpr (IsInList<T>(Bits{})) {
        return {0, Int64(T::mask)};
    } else {
        std::vector<aggregate::Piece> pieces = aggregate::PiecesForMerge(values, nrTiles);
        if (pieces.empty() || ParallelBodyCount() < 2)
            pieces = aggregate::WholeTiles(nrTiles);
        const auto spans =
            CollectPerTile(tile_id(pieces.size()), [&](tile_id k) { return SpanOfPiece(values, pieces[k]); });
        std::pair<Int64, Int64> span{1, 0};
        for (const auto& [low, high] : spans) {
            if (low > high)
                continue;
            span = span.first > span.second ? std::pair{low, high}
                                            : std::pair{std::min(span.first, low), std::max(span.second, high)};
        }
        return span;
    }
}

/// The winner of one partition: the lowest of the values with the greatest amount, which must be above zero.
template <typename S>
struct Winner {
    S best = 0;
    Int64 value = 0;
    void Offer(S amount, Int64 v) {
        if (amount > best) {
            best = amount;
            value = v;
        }
    }
    template <typename T>
    T Get() const {
        return best > 0 ? FromPlain<T>(value) : UNDEFINED_VALUE<T>();
    }
};

/// Sums the amounts per (partition, value) and writes each partition's winner; values are offered in ascending
/// order, so the first of equal amounts is the lowest value.
template <typename T, typename W, typename Out>
void CalcModus(Out& out, const DataArray<T>& values, const AbstrDataObject* weights, const AbstrDataObject* partition,
               const PartitionSlots* slots, UInt32 count, tile_id nrTiles) {
    using S = amount_t<W>;
    for (SizeT k = 0; k < SizeT(out.size()); ++k)
        out[k] = UNDEFINED_VALUE<T>();
    const auto [low, high] = SpanOf(values, nrTiles);
    if (low > high || !count)
        return;
    const UInt64 span = UInt64(high - low) + 1;
    const UInt64 nrValues = values.GetAbstrDomainUnit()->GetCount();
    if (span <= std::max(dense_counter_limit, nrValues) / count) { // no product that could wrap
        const std::vector<S> sums = DenseSums<T, W, S>(values, weights, partition, slots, count, nrTiles, low, span);
        for (UInt32 k = 0; k < count; ++k) {
            const S* row = sums.data() + UInt64(k) * span;
            Winner<S> winner;
            for (UInt64 i = 0; i < span; ++i)
                winner.Offer(row[i], low + Int64(i));
            out[k] = winner.template Get<T>();
        }
        return;
    }
    // Sparse: (partition, value) keys with their amounts, sorted stably so that weights add in element order.
    std::vector<std::pair<UInt64, S>> pairs;
    AccumulateCounted<T, W>(aggregate::WholeTiles(nrTiles), values, weights, partition, slots, count, &pairs,
                            [low](std::vector<std::pair<UInt64, S>>* to, UInt32 s, T v, S a) {
                                to->emplace_back((UInt64(s) << 32) | UInt64(Plain(v) - low), a);
                            });
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < pairs.size();) {
        const UInt32 k = UInt32(pairs[i].first >> 32);
        Winner<S> winner;
        while (i < pairs.size() && UInt32(pairs[i].first >> 32) == k) {
            const UInt64 key = pairs[i].first;
            S sum = 0;
            for (; i < pairs.size() && pairs[i].first == key; ++i)
                sum += pairs[i].second;
            winner.Offer(sum, low + Int64(UInt32(key)));
        }
        out[k] = winner.template Get<T>();
    }
}

template <typename T, typename W = void>
class ModusCalc final : public AggregateCalc {
public:
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return same_values_unit_creator()(group, args);
    }
    static const AbstrDataObject* WeightsOf(AggregateArgs values) { return std::is_void_v<W> ? nullptr : values[1]; }
    void CalcTotal(AbstrDataObject& result, AggregateArgs values, tile_id nrTiles) const override {
        auto out = static_cast<DataArray<T>&>(result).GetDataWrite(c_AllTiles);
        CalcModus<T, W>(out, static_cast<const DataArray<T>&>(*values[0]), WeightsOf(values), nullptr, nullptr, 1,
                        nrTiles);
    }
    void CalcPartitioned(AbstrDataObject& result, AggregateArgs values, const AbstrDataObject& partition,
                         const PartitionSlots& slots, tile_id nrTiles) const override {
        auto out = static_cast<DataArray<T>&>(result).GetDataWrite(c_AllTiles);
        CalcModus<T, W>(out, static_cast<const DataArray<T>&>(*values[0]), WeightsOf(values), &partition, &slots,
                        slots.Count(), nrTiles);
    }
};

CommonOperGroup& ModusGroup() {
    static CommonOperGroup group("modus");
    return group;
}
CommonOperGroup& WeightedModusGroup() {
    static CommonOperGroup group("modus_weighted");
    return group;
}

/// In the order in which their operators are made.
using WeightTypes = type_list<Float32, Float64, Int8, UInt8, Int16, UInt16, Int32, UInt32>;

/// The forms per partition are registered this many times, each time alike: the groups answer with the first that
/// fits, and their listings show each such form as often.
constexpr int c_PartitionedCopies = 8;

/// Per partition only over UInt32 partitions. Per value type the forms per partition are made before those of the
/// whole domain, so that each group lists, value type by value type from Bool on, the whole-domain forms first;
/// the weighted forms from the UInt32 weights on.
AggregationSet ModusOperators() {
    AggregationSet set;
    const Class* partitionClasses[] = {ArrayClass<UInt32>()};
    ForEachType(ModusTypes{}, [&]<typename T>(type_tag<T>) {
        for (int copy = 0; copy != c_PartitionedCopies; ++copy) {
            set.AddPartitioned<ModusCalc<T>>(ModusGroup(), ArrayClass<T>(), {ArrayClass<T>()}, partitionClasses);
            ForEachType(WeightTypes{}, [&]<typename W>(type_tag<W>) {
                set.AddPartitioned<ModusCalc<T, W>>(WeightedModusGroup(), ArrayClass<T>(),
                                                    {ArrayClass<T>(), ArrayClass<W>()}, partitionClasses);
            });
        }
        set.AddTotal<ModusCalc<T>>(ModusGroup(), ArrayClass<T>(), {ArrayClass<T>()});
        ForEachType(WeightTypes{}, [&]<typename W>(type_tag<W>) {
            set.AddTotal<ModusCalc<T, W>>(WeightedModusGroup(), ArrayClass<T>(), {ArrayClass<T>(), ArrayClass<W>()});
        });
    });
    return set;
}

const AggregationSet s_Modus = ModusOperators();

} // namespace

} // namespace kel
