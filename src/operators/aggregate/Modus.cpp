// modus(values[, partition]): the most frequent defined value, of the whole domain or per partition; of values
// that occur equally often the lowest wins. Every defined value counts, whatever its values unit's range. A
// partition without values gives the undefined value (0 for packed values).
//
// The counting method follows the values present: when the span of the values times the number of partitions is
// small, counts are kept densely per (partition, value); otherwise the (partition, value) pairs are sorted and
// counted in runs. Both give the same answer.
#include "operators/aggregate/AggregateFrame.h"

#include <algorithm>
#include <limits>

namespace kel {

namespace {

using ModusTypes = type_list<UInt8, UInt16, UInt32, Int8, Int16, Int32, Bool, UInt2, UInt4>;

/// Dense counting takes at most this many counters, or twice the number of values when that is more.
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

/// Calls f(slot, value) for every defined value whose slot addresses a partition; slot 0 for the whole domain.
template <typename T, typename F>
void ForEachCounted(const DataArray<T>& values, const AbstrDataObject* partition, const PartitionSlots* slots,
                    UInt32 count, tile_id nrTiles, F&& f) {
    std::array<UInt32, aggregate::slot_block> slot;
    for (tile_id t = 0; t < nrTiles; ++t) {
        TileLock valuesLock(&values, t);
        TileLock partitionLock(partition, t);
        decltype(auto) view = values.GetDataRead(t);
        const SizeT n = SizeT(view.size());
        for (SizeT first = 0; first < n; first += aggregate::slot_block) {
            const SizeT m = std::min(aggregate::slot_block, n - first);
            if (slots)
                slots->Map(t, first, std::span<UInt32>(slot.data(), m));
            for (SizeT i = 0; i < m; ++i) {
                const T v = view[first + i];
                const UInt32 s = slots ? slot[i] : 0;
                if ((s < count) & IsDefined(v))
                    f(s, v);
            }
        }
    }
}

/// The lowest and the highest defined value; lowest > highest when there is none.
template <typename T>
std::pair<Int64, Int64> SpanOf(const DataArray<T>& values, tile_id nrTiles) {
    if constexpr (IsInList<T>(Bits{})) {
        return {0, Int64(T::mask)};
    } else {
        Int64 low = std::numeric_limits<Int64>::max();
        Int64 high = std::numeric_limits<Int64>::min();
        for (tile_id t = 0; t < nrTiles; ++t) {
            TileLock lock(&values, t);
            for (const T v : values.GetDataRead(t)) {
                const bool defined = IsDefined(v);
                low = std::min(low, defined ? Int64(v) : low);
                high = std::max(high, defined ? Int64(v) : high);
            }
        }
        return {low, high};
    }
}

template <typename T, typename Out>
void WriteModus(Out& out, UInt32 k, UInt64 bestCount, Int64 bestValue) {
    out[k] = bestCount ? FromPlain<T>(bestValue) : UNDEFINED_VALUE<T>();
}

template <typename T, typename Out>
void CalcModus(Out& out, const DataArray<T>& values, const AbstrDataObject* partition, const PartitionSlots* slots,
               UInt32 count, tile_id nrTiles) {
    for (SizeT k = 0; k < SizeT(out.size()); ++k)
        out[k] = UNDEFINED_VALUE<T>();
    const auto [low, high] = SpanOf(values, nrTiles);
    if (low > high || !count)
        return;
    const UInt64 span = UInt64(high - low) + 1;
    UInt64 nrValues = 0;
    for (tile_id t = 0; t < nrTiles; ++t)
        nrValues += values.GetNrTileElements(t);
    if (span * count <= std::max(dense_counter_limit, 2 * nrValues)) {
        std::vector<UInt32> counters(span * count, 0);
        ForEachCounted(values, partition, slots, count, nrTiles,
                       [&](UInt32 s, T v) { ++counters[UInt64(s) * span + UInt64(Plain(v) - low)]; });
        for (UInt32 k = 0; k < count; ++k) {
            const UInt32* row = counters.data() + UInt64(k) * span;
            const UInt32* best = std::max_element(row, row + span); // the first of the greatest: the lowest value
            WriteModus<T>(out, k, *best, low + Int64(best - row));
        }
        return;
    }
    std::vector<UInt64> pairs;
    ForEachCounted(values, partition, slots, count, nrTiles,
                   [&](UInt32 s, T v) { pairs.push_back((UInt64(s) << 32) | UInt64(Plain(v) - low)); });
    std::sort(pairs.begin(), pairs.end());
    for (std::size_t i = 0; i < pairs.size();) {
        const UInt32 k = UInt32(pairs[i] >> 32);
        UInt64 bestCount = 0;
        Int64 bestValue = 0;
        while (i < pairs.size() && UInt32(pairs[i] >> 32) == k) {
            std::size_t j = i;
            while (j < pairs.size() && pairs[j] == pairs[i])
                ++j;
            if (j - i > bestCount) {
                bestCount = j - i;
                bestValue = low + Int64(UInt32(pairs[i]));
            }
            i = j;
        }
        WriteModus<T>(out, k, bestCount, bestValue);
    }
}

template <typename T>
class ModusCalc final : public AggregateCalc {
public:
    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return same_values_unit_creator()(group, args);
    }
    void CalcTotal(AbstrDataObject& result, AggregateArgs values, tile_id nrTiles) const override {
        auto out = static_cast<DataArray<T>&>(result).GetDataWrite(c_AllTiles);
        CalcModus(out, static_cast<const DataArray<T>&>(*values[0]), nullptr, nullptr, 1, nrTiles);
    }
    void CalcPartitioned(AbstrDataObject& result, AggregateArgs values, const AbstrDataObject& partition,
                         const PartitionSlots& slots, tile_id nrTiles) const override {
        auto out = static_cast<DataArray<T>&>(result).GetDataWrite(c_AllTiles);
        CalcModus(out, static_cast<const DataArray<T>&>(*values[0]), &partition, &slots, slots.Count(), nrTiles);
    }
};

CommonOperGroup& ModusGroup() {
    static CommonOperGroup group("modus");
    return group;
}

template <typename T>
class ModusTotal final : public UnaryOperator {
public:
    ModusTotal() : UnaryOperator(ModusGroup(), DataArray<T>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreateTotalAggregate(m_Calc, GetGroup(), result, args, mustCalc);
    }

private:
    ModusCalc<T> m_Calc;
};

/// Per partition only over UInt32 partitions.
template <typename T>
class ModusPart final : public BinaryOperator {
public:
    ModusPart()
        : BinaryOperator(ModusGroup(), DataArray<T>::GetStaticClass(), DataArray<T>::GetStaticClass(),
                         DataArray<UInt32>::GetStaticClass()) {}
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        return CreatePartitionedAggregate(m_Calc, GetGroup(), result, args, mustCalc);
    }

private:
    ModusCalc<T> m_Calc;
};

template <typename... Ts>
struct ModusOperators {
    std::tuple<ModusTotal<Ts>...> totals;
    std::tuple<ModusPart<Ts>...> parts;
};
template <typename... Ts>
ModusOperators<Ts...> ModusOperatorsOf(type_list<Ts...>);

const decltype(ModusOperatorsOf(ModusTypes{})) s_Modus;

} // namespace

} // namespace kel
