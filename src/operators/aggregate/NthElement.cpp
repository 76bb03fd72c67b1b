// Order statistics of the defined values, of the whole domain or per partition; the arguments are never reordered.
//   nth_element(values, rank[, partition])      the value of zero-based rank (UInt32) among the defined values
//   rth_element(values, fraction[, partition])  the value at position (count - 1) * fraction (Float32), linearly
//                                               interpolated; integers truncate toward zero, Bool is not-zero
//   nth_element_weighted(values, threshold, weights[, partition])
//                                               the smallest value whose running weight, in the order of the
//                                               values, exceeds the threshold (both Float32 or both Float64)
// Per partition the rank, fraction or threshold is a parameter or an attribute over the partition unit; the whole
// domain takes its element 0. NaN is a defined value that orders after every number. Weights add in Float64 and an
// undefined weight counts 0. No result (an empty partition, a rank not below the count, a position that is NaN,
// -1 or less, or not below the count, a threshold outside [0, total) among two or more values, an interpolated
// integer that does not fit) is the undefined value; for Bool, UInt2 and UInt4, which have none, their highest.
#include "operators/aggregate/AggregateFrame.h"
#include "operators/aggregate/NumericAccumulators.h"
#include "operators/element/OperArgs.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

template <typename T, typename W>
Groups<T, W> Gather(const DataArray<T>& values, const AbstrDataObject* weightData, const AbstrDataObject* partition,
                    const PartitionSlots* slots, UInt32 count, tile_id nrTiles) {
    // Both passes take an element by the same test, so that counts and places agree.
    auto forEach = [&](auto&& f) {
        aggregate::ForEachSlotted(values, partition, weightData, slots, count, nrTiles,
                                  [&](UInt32 s, const T& v, tile_id t, SizeT i) { f(s, plain_t<T>(v), t, i); });
    };
    Groups<T, W> groups;
    groups.offsets.assign(SizeT(count) + 1, 0);
    forEach([&](UInt32 s, plain_t<T>, tile_id, SizeT) { ++groups.offsets[s + 1]; });
    for (UInt32 k = 0; k < count; ++k)
        groups.offsets[k + 1] += groups.offsets[k];
    groups.values.resize(groups.offsets[count]);
    if constexpr (!std::is_void_v<W>)
        groups.weights.resize(groups.offsets[count]);
    std::vector<SizeT> next(groups.offsets.begin(), groups.offsets.end() - 1);
    forEach([&](UInt32 s, plain_t<T> v, tile_id t, SizeT i) {
        const SizeT at = next[s]++;
        groups.values[at] = v;
        if constexpr (!std::is_void_v<W>) {
            const W w = static_cast<const DataArray<W>&>(*weightData).GetDataRead(t)[i];
            groups.weights[at] = IsDefined(w) ? Float64(w) : 0.0;
        }
    });
    return groups;
}

template <typename T>
T FromInterpolated(Float64 x) {
    if constexpr (std::is_same_v<T, Bool>)
        return Bool(UInt8(x != 0));
    else if constexpr (IsInList<T>(Bits{}))
        return (x >= 0 && x < Float64(T::mask) + 1) ? T(UInt8(x)) : NoResult<T>();
    else
        return RangeCheckedConvert<T>(x);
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
    const Float64 low = Float64(*nth);
    if (above == 0)
        return FromInterpolated<T>(low);
    if (lower + 1 >= n)
        return NoResult<T>();
    const Float64 high = Float64(*std::min_element(nth + 1, group.end(), Before<plain_t<T>>));
    return FromInterpolated<T>(low + above * (high - low));
}

template <typename T>
T ByWeight(std::span<plain_t<T>> group, std::span<Float64> weights, Float64 threshold) {
    const SizeT n = SizeT(group.size());
    if (!n)
        return NoResult<T>();
    Float64 total = 0;
    for (const Float64 w : weights)
        total += w;
    if (n >= 2 && (std::isnan(threshold) || threshold < 0 || threshold >= total))
        return NoResult<T>();
    std::vector<std::pair<plain_t<T>, Float64>> pairs(n);
    for (SizeT i = 0; i < n; ++i)
        pairs[i] = {group[i], weights[i]};
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return Before(a.first, b.first); });
    Float64 running = 0;
    for (const auto& [value, weight] : pairs) {
        running += weight;
        if (running > threshold)
            return T(value);
    }
    return NoResult<T>();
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

    void CalcTotal(AbstrDataObject& result, AggregateArgs values, tile_id nrTiles) const override {
        auto groups = Gather<T, Weights>(static_cast<const DataArray<T>&>(*values[0]), WeightsOf(values), nullptr,
                                         nullptr, 1, nrTiles);
        const Float64 q = QuantityAt(*values[1], 0);
        static_cast<DataArray<T>&>(result).GetDataWrite(c_AllTiles)[0] = Pick(groups, 0, q);
    }
    void CalcPartitioned(AbstrDataObject& result, AggregateArgs values, const AbstrDataObject& partition,
                         const PartitionSlots& slots, tile_id nrTiles) const override {
        auto out = static_cast<DataArray<T>&>(result).GetDataWrite(c_AllTiles);
        auto groups = Gather<T, Weights>(static_cast<const DataArray<T>&>(*values[0]), WeightsOf(values), &partition,
                                         &slots, slots.Count(), nrTiles);
        for (UInt32 k = 0; k < slots.Count(); ++k)
            out[k] = Pick(groups, k, QuantityAt(*values[1], k));
        for (SizeT k = slots.Count(); k < SizeT(out.size()); ++k)
            out[k] = NoResult<T>();
    }

private:
    using Weights = std::conditional_t<S == Select::Weighted, Q, void>;

    static const AbstrDataObject* WeightsOf(AggregateArgs values) {
        return S == Select::Weighted ? values[2] : nullptr;
    }
    /// The quantity of partition k: a parameter's one value, else element k of the attribute over the partition
    /// unit (whose domain the operator unified with that unit); an undefined one where there is none.
    static Float64 QuantityAt(const AbstrDataObject& quantities, UInt32 k) {
        decltype(auto) view = static_cast<const DataArray<Q>&>(quantities).GetDataRead(c_AllTiles);
        const SizeT n = SizeT(view.size());
        const Q q = n == 1 ? view[0] : k < n ? view[k] : UNDEFINED_VALUE<Q>();
        if constexpr (S == Select::Rank)
            return IsDefined(q) ? Float64(q) : -1.0;
        else
            return IsDefined(q) ? Float64(q) : (S == Select::Weighted ? -1.0 : std::nan(""));
    }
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

/// The argument classes: values, the quantity and, for the weighted form, the weights; then the partition.
template <Select S, typename T, typename Q>
class SelectOperator final : public Operator {
public:
    SelectOperator(AbstrOperGroup& group, const Class* partitionClass)
        : Operator(group, DataArray<T>::GetStaticClass(), m_ArgClasses.data(), NrArgs(partitionClass)),
          m_Partitioned(partitionClass != nullptr) {
        std::size_t i = 0;
        m_ArgClasses[i++] = DataArray<T>::GetStaticClass();
        m_ArgClasses[i++] = DataArray<Q>::GetStaticClass();
        if constexpr (S == Select::Weighted)
            m_ArgClasses[i++] = DataArray<Q>::GetStaticClass();
        if (partitionClass)
            m_ArgClasses[i++] = partitionClass;
    }
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        if (!m_Partitioned)
            return CreateTotalAggregate(m_Calc, GetGroup(), result, args, mustCalc);
        // A quantity per partition lives over the partition's values unit.
        const AbstrUnit* quantityDomain = ArgDataItem(args, 1)->GetAbstrDomainUnit();
        if (!IsVoidUnit(quantityDomain))
            ArgDataItem(args, args.size() - 1)->GetAbstrValuesUnit()->UnifyDomain(quantityDomain, UM_Throw);
        return CreatePartitionedAggregate(m_Calc, GetGroup(), result, args, mustCalc);
    }

private:
    static arg_index NrArgs(const Class* partitionClass) {
        return arg_index((S == Select::Weighted ? 3 : 2) + (partitionClass ? 1 : 0));
    }

    std::array<const Class*, 4> m_ArgClasses{};
    SelectCalc<S, T, Q> m_Calc;
    bool m_Partitioned;
};

template <Select S, typename Q>
struct SelectSet {
    std::vector<std::unique_ptr<Operator>> operators;

    explicit SelectSet(AbstrOperGroup& group) {
        ForEachType(OrderTypes{}, [&]<typename T>(type_tag<T>) {
            operators.push_back(std::make_unique<SelectOperator<S, T, Q>>(group, nullptr));
            for (const Class* partitionClass : PartitionClasses())
                operators.push_back(std::make_unique<SelectOperator<S, T, Q>>(group, partitionClass));
        });
    }
};

const SelectSet<Select::Rank, UInt32> s_Nth(NthGroup());
const SelectSet<Select::Fraction, Float32> s_Rth(RthGroup());
const SelectSet<Select::Weighted, Float32> s_WeightedNth32(WeightedNthGroup());
const SelectSet<Select::Weighted, Float64> s_WeightedNth64(WeightedNthGroup());

} // namespace

} // namespace kel
