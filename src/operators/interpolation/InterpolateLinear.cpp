// interpolate_linear(query, x, y): the piecewise-linear function through the sample points (x, y), sorted by x,
// read off at each query; outside the samples the y of the nearest end, without extrapolation. A result that gives
// weight to an undefined y is undefined; samples whose x is undefined or not a number are left out.
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>
#include <vector>

namespace kel {

namespace {

CommonOperGroup& InterpolateLinearGroup() {
    static CommonOperGroup group("interpolate_linear");
    return group;
}

/// The queries of one block of the result, computed on their own when tile loops run in parallel.
constexpr SizeT c_QueryBlock = 1 << 16;

/// The sample table: x ascending, equal x in the samples' own order, repeated (x, y) pairs once.
template <typename X, typename Y>
struct SampleTable {
    std::vector<X> xs;
    std::vector<Y> ys;

    SampleTable(std::span<const X> x, std::span<const Y> y) {
        std::vector<SizeT> positions;
        positions.reserve(x.size());
        // A sample without an x marks no point of the line: its undefined code is no coordinate.
        for (SizeT i = 0; i != SizeT(x.size()); ++i) {
            if (!IsDefined(x[i]))
                continue;
            if constexpr (std::is_floating_point_v<X>) {
                if (std::isnan(x[i]))
                    continue;
            }
            positions.push_back(i);
        }
        std::stable_sort(positions.begin(), positions.end(), [&](SizeT a, SizeT b) { return x[a] < x[b]; });
        xs.reserve(positions.size());
        ys.reserve(positions.size());
        for (SizeT p : positions) {
            // Only a repeat of the very same point is dropped.
            // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
            if (!xs.empty() && xs.back() == x[p] && std::memcmp(&ys.back(), &y[p], sizeof(Y)) == 0)
                continue;
            xs.push_back(x[p]);
            ys.push_back(y[p]);
        }
    }
};

/// The weighted mean (d0 * y1 + d1 * y0) / d of two defined values, in double precision when a type is a float,
/// else in 128-bit integers truncated toward zero.
template <typename X, typename Y>
Y Interpolate(X x0, X x1, X q, Y y0, Y y1) {
    if constexpr (std::is_floating_point_v<X> || std::is_floating_point_v<Y>) {
        Float64 d0, d1, d;
        if constexpr (std::is_floating_point_v<X>) {
            d0 = Float64(q) - Float64(x0);
            d1 = Float64(x1) - Float64(q);
            d = Float64(x1) - Float64(x0);
        } else {
            d0 = Float64(__int128(q) - __int128(x0));
            d1 = Float64(__int128(x1) - __int128(q));
            d = Float64(__int128(x1) - __int128(x0));
        }
        const Float64 v = (d0 * Float64(y1) + d1 * Float64(y0)) / d;
        if constexpr (std::is_floating_point_v<Y>)
            return Y(v);
        else
            return Y(Int64(v));
    } else {
        const __int128 d0 = __int128(q) - __int128(x0);
        const __int128 d1 = __int128(x1) - __int128(q);
        const __int128 d = __int128(x1) - __int128(x0);
        return Y((d0 * __int128(y1) + d1 * __int128(y0)) / d);
    }
}

template <typename X, typename Y>
Y ValueAt(const SampleTable<X, Y>& table, X q) {
    const X* xs = table.xs.data();
    const SizeT n = SizeT(table.xs.size());
    // The first pair whose x is not below q, by halving without branches.
    SizeT first = 0;
    for (SizeT length = n; length > 1;) {
        const SizeT half = length / 2;
        first = xs[first + half - 1] < q ? first + half : first;
        length -= half;
    }
    if (first < n && xs[first] < q)
        ++first;
    if (first == 0)
        return table.ys[0];
    if (first == n)
        return table.ys[n - 1];
    const Y y0 = table.ys[first - 1];
    const Y y1 = table.ys[first];
    const X x0 = xs[first - 1];
    const X x1 = xs[first];
    const bool y0Counts = !(x1 == q); // d1 = 0 gives y0 no weight
    if (!IsDefined(y1) || (y0Counts && !IsDefined(y0)))
        return UNDEFINED_VALUE<Y>();
    return Interpolate<X, Y>(x0, x1, q, y0, y1);
}

class AbstrInterpolateLinearOperator : public TernaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* query = ArgDataItem(args, 0);
        const AbstrDataItem* x = ArgDataItem(args, 1);
        const AbstrDataItem* y = ArgDataItem(args, 2);
        query->GetAbstrValuesUnit()->UnifyValues(x->GetAbstrValuesUnit(),
                                                 UM_AllowDefaultThis | UM_AllowDefaultOther | UM_Throw);
        x->GetAbstrDomainUnit()->UnifyDomain(y->GetAbstrDomainUnit(), UM_Throw);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(query->GetAbstrDomainUnit(), y->GetAbstrValuesUnit(), VC_Single));
        if (!mustCalc)
            return true;
        DataReadLock queryLock(query, true);
        DataReadLock xLock(x, true);
        DataReadLock yLock(y, true);
        auto* item = static_cast<AbstrDataItem*>(result.GetOld());
        DataWriteLock lock(item, DwlType::CalcResult);
        Calculate(item->GetDataObj(), query->GetRefObj(), x->GetRefObj(), y->GetRefObj());
        lock.Commit();
        return true;
    }

protected:
    AbstrInterpolateLinearOperator(const Class* xClass, const Class* yClass)
        : TernaryOperator(InterpolateLinearGroup(), yClass, xClass, xClass, yClass) {}
    virtual void Calculate(AbstrDataObject* result, const AbstrDataObject* query, const AbstrDataObject* x,
                           const AbstrDataObject* y) const = 0;
};

template <typename X, typename Y>
class InterpolateLinearOperator final : public AbstrInterpolateLinearOperator {
public:
    InterpolateLinearOperator()
        : AbstrInterpolateLinearOperator(DataArray<X>::GetStaticClass(), DataArray<Y>::GetStaticClass()) {}

protected:
    void Calculate(AbstrDataObject* result, const AbstrDataObject* query, const AbstrDataObject* x,
                   const AbstrDataObject* y) const override {
        const auto q = static_cast<const DataArray<X>*>(query)->GetDataRead(c_AllTiles);
        const auto xs = static_cast<const DataArray<X>*>(x)->GetDataRead(c_AllTiles);
        const auto ys = static_cast<const DataArray<Y>*>(y)->GetDataRead(c_AllTiles);
        auto out = static_cast<DataArray<Y>*>(result)->GetDataWrite(c_AllTiles);
        const SampleTable<X, Y> table(xs, ys);
        if (table.xs.empty()) {
            std::fill(out.begin(), out.end(), UNDEFINED_VALUE<Y>());
            return;
        }
        const SizeT n = SizeT(q.size());
        parallel_tileloop((n + c_QueryBlock - 1) / c_QueryBlock, [&](tile_id b) {
            const SizeT last = std::min(n, (b + 1) * c_QueryBlock);
            for (SizeT i = b * c_QueryBlock; i != last; ++i)
                out[i] = IsDefined(q[i]) ? ValueAt(table, q[i]) : UNDEFINED_VALUE<Y>();
        });
    }
};

using XTypes = type_list<UInt64, UInt32, UInt16, UInt8, Int64, Int32, Int16, Int8, Float32, Float64>;
using YTypes = type_list<UInt32, Int32, UInt16, Int16, UInt8, Int8, Float32, Float64>;

template <typename X, typename List>
struct InterpolationsOf;
template <typename X, typename... Ys>
struct InterpolationsOf<X, type_list<Ys...>> {
    std::tuple<InterpolateLinearOperator<X, Ys>...> m_Operators;
};

template <typename List>
struct InterpolateLinearOperators;
template <typename... Xs>
struct InterpolateLinearOperators<type_list<Xs...>> {
    std::tuple<InterpolationsOf<Xs, YTypes>...> m_Operators;
};

const InterpolateLinearOperators<XTypes> s_InterpolateLinearOperators;

} // namespace

} // namespace kel
