// sort(a): the values of an attribute in ascending order over the same domain and values unit. Undefined values
// sort as the numbers that mark them; NaN, also as a coordinate, sorts last.
#include "operators/domain/ValueOrder.h"
#include "operators/element/OperArgs.h"
#include "operators/element/OperatorsOver.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"

#include <algorithm>

namespace kel {

namespace {

CommonOperGroup& SortGroup() {
    static CommonOperGroup group("sort");
    return group;
}

/// Packed values: counted per value, then written as runs, whole words at a time.
template <typename T, typename In, typename Out>
void SortPacked(const In& in, Out& out) {
    std::array<SizeT, (1u << T::nr_bits)> counts{};
    for (SizeT v = 0; v != counts.size(); ++v)
        counts[v] = CountBits(in.begin(), in.end(), T(UInt8(v)));
    auto at = out.begin();
    for (SizeT v = 0; v != counts.size(); ++v) {
        FillBits(at, at + counts[v], T(UInt8(v)));
        at += counts[v];
    }
}

/// Types of at most 16 bits: a count per key, then every key as often as it was met.
template <typename T>
void SortByCounting(std::span<const T> in, std::span<T> out) {
    using traits = order::key_traits<T>;
    using K = typename traits::key_type;
    std::vector<SizeT> counts(std::size_t(std::numeric_limits<K>::max()) + 1, 0);
    for (const T& v : in)
        ++counts[traits::Key(v)];
    auto at = out.begin();
    for (std::size_t k = 0; k != counts.size(); ++k)
        at = std::fill_n(at, counts[k], traits::Value(K(k)));
}

template <typename T>
void SortByRadix(std::span<const T> in, std::span<T> out) {
    using traits = order::key_traits<T>;
    using K = typename traits::key_type;
    std::vector<K> keys(in.size());
    std::transform(in.begin(), in.end(), keys.begin(), [](const T& v) { return traits::Key(v); });
    std::vector<K> spare(in.size());
    order::RadixSort<K>(keys, spare);
    std::transform(keys.begin(), keys.end(), out.begin(), [](K k) { return traits::Value(k); });
}

template <typename T>
class SortOperator final : public UnaryOperator {
public:
    SortOperator() : UnaryOperator(SortGroup(), DataArray<T>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* arg = ArgDataItem(args, 0);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(arg->GetAbstrDomainUnit(), arg->GetAbstrValuesUnit(), VC_Single));
        if (!mustCalc)
            return true;
        DataReadLock read(arg, true);
        const auto in = static_cast<const DataArray<T>*>(arg->GetRefObj())->GetDataRead(c_AllTiles);
        DataWriteLock lock(static_cast<AbstrDataItem*>(result.GetOld()), DwlType::CalcResult);
        auto out = static_cast<DataArray<T>*>(lock.operator->())->GetDataWrite(c_AllTiles);
        if constexpr (array_traits<T>::is_packed)
            SortPacked<T>(in, out);
        else if constexpr (!order::has_key<T>) {
            std::copy(in.begin(), in.end(), out.begin());
            std::sort(out.begin(), out.end(), order::Less<T>());
        } else if constexpr (sizeof(typename order::key_traits<T>::key_type) <= 2)
            SortByCounting<T>(in, out);
        else
            SortByRadix<T>(in, out);
        lock.Commit();
        return true;
    }
};

using SortTypes = type_list<UInt64, UInt32, UInt16, UInt8, UInt4, UInt2, Int64, Int32, Int16, Int8, Float32, Float64,
                            Bool, SPoint, WPoint, IPoint, UPoint, FPoint, DPoint>;

const OperatorsOver<SortOperator, SortTypes> s_SortOperators;

} // namespace

} // namespace kel
