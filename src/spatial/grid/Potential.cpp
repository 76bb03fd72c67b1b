// potential(data, kernel) and its variants spread a grid over its neighbourhood: every result cell gets the sum of
// the data around it, each value weighted by the kernel at its offset (a correlation; the kernel is not mirrored).
// proximity keeps the largest weighted value instead, and never less than 0. With c the sum of the kernel's first
// and last coordinate per axis (0 for a kernel centred on the origin),
//     result(y) = sum (or maximum) over kernel cells k of kernel(k) * data(y + k - c).
// Undefined data counts as 0 when the data may hold undefined values; the result has none.
//
// Each source tile is correlated into a buffer that covers the tile plus the kernel's reach, which is then added
// (proximity: maximised) into every result tile that it overlaps, one result tile at a time under a mutex of its
// own, so that source tiles can run in parallel. A result tile is cleared at its first merge. The modes differ
// only in how a tile is correlated and finished:
//   Ipps64, Raw64: sums in double; Float32 rounded to float, Int16 rounded to the nearest integer and wrapped to
//     16 bits; Ipps64 then flushes values below a billionth of the buffer's norm to 0.
//   Packed, RawPacked: sums in float (Float32); Int16 sums halved, rounding halves to even, and saturated.
//     Packed flushes as Ipps64 does.
//   Ippi32: sums in float (Float32); Int16 sums rounded and saturated.
//   Slow: the direct loop with sums in the value type (Int16 wraps); Proximity: the direct loop, maximum from 0.
// The transform routes go direct when the kernel is small enough for the direct loop to be cheaper.
//
// Halving and saturation do not add up over parts: the Int16 sums of RawPacked and Ippi32 are therefore gathered
// whole, exactly in 64 bits, for every cell of a result tile before they are finished, so that a tiled grid gives
// the result of the untiled one (finished per source tile and added in 16 bits, a saturated sum would wrap).
#include "core/errors/ContextHandle.h"
#include "core/errors/KelException.h"
#include "core/values/ValueText.h"
#include "operators/element/OperArgs.h"
#include "operators/element/UnitCreators.h"
#include "spatial/grid/Correlation.h"
#include "spatial/grid/TileRetry.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

namespace kel {

namespace {

using grid::MatrixView;

enum class PotentialMode : std::int32_t {
    Ipps64 = 0,
    Raw64 = 1,
    Packed = 2,
    RawPacked = 3,
    Proximity = 4,
    Ippi32 = 5,
    Slow = 6,
};

/// The groups, in the order in which they are made.
struct PotentialGroups {
    CommonOperGroup potential{"potential"};
    CommonOperGroup ipps64{"potentialIpps64"};
    CommonOperGroup ippi32{"potentialIppi32"};
    CommonOperGroup raw64{"potentialRaw64"};
    CommonOperGroup slow{"potentialSlow"};
    CommonOperGroup packed{"potentialPacked"};
    CommonOperGroup rawPacked{"potentialRawPacked"};
    CommonOperGroup proximity{"proximity"};
};

PotentialGroups& Groups() {
    static PotentialGroups groups;
    return groups;
}

/// The cells of a rectangle, with "Overflow in multiplication" beyond 32 bits.
std::uint32_t CheckedCells(std::int32_t rows, std::int32_t cols) {
    const std::uint64_t cells = std::uint64_t(std::max(rows, 0)) * std::uint64_t(std::max(cols, 0));
    if (cells > std::numeric_limits<std::uint32_t>::max())
        throwKelErrD("Overflow in multiplication");
    return std::uint32_t(cells);
}

// The finishing steps: from a sum in the accumulation type to the stored value.
template <typename T>
struct AsIs {
    template <typename A>
    T operator()(A v) const {
        return T(v);
    }
};
/// The nearest integer (the true sums are whole), kept in its low 16 bits.
struct RoundWrapped {
    Int16 operator()(double v) const { return Int16(UInt16(std::int64_t(std::llround(v)))); }
};
/// The nearest integer, saturated to the Int16 range.
struct RoundSaturated {
    Int16 operator()(double v) const { return Int16(std::clamp(std::round(v), -32768.0, 32767.0)); }
};
/// The exact sum halved, halves rounded to even, and saturated.
struct HalvedSaturated {
    Int16 operator()(double v) const {
        const double half = std::nearbyint(std::round(v) / 2.0); // the default rounding mode is to even
        return Int16(std::clamp(half, -32768.0, 32767.0));
    }
};
/// Sixteen-bit sums, wrapped as they go: the low bits of the 32-bit sum.
struct LowBits {
    Int16 operator()(std::uint32_t v) const { return Int16(UInt16(v)); }
};

/// Whether the mode finishes Int16 sums in a way that does not add up over parts of the sum.
template <typename T>
bool FinishesWholeSums(PotentialMode mode) {
    return std::is_same_v<T, Int16> && (mode == PotentialMode::RawPacked || mode == PotentialMode::Ippi32);
}

/// The stored value of a whole Int16 sum, for the modes of FinishesWholeSums.
Int16 FinishWholeSum(PotentialMode mode, std::int64_t sum) {
    return mode == PotentialMode::RawPacked ? HalvedSaturated()(double(sum)) : RoundSaturated()(double(sum));
}

/// Fills the region buffer with the correlation of one tile, by mode.
template <typename T>
void ConvolveTile(PotentialMode mode, MatrixView<const T> data, MatrixView<const T> kernel, bool zeroUndefined,
                  MatrixView<T> out) {
    using grid::CorrelateDirect;
    using grid::CorrelateFull;
    using grid::DirectCombine;
    const std::span<T> all(out.data, out.size());
    if constexpr (std::is_same_v<T, Int16>) {
        switch (mode) {
        case PotentialMode::Ipps64:
            CorrelateFull<double>(data, kernel, zeroUndefined, out, RoundWrapped());
            grid::FlushNoise(all);
            return;
        case PotentialMode::Raw64: return CorrelateFull<double>(data, kernel, zeroUndefined, out, RoundWrapped());
        case PotentialMode::RawPacked:
            return CorrelateFull<double>(data, kernel, zeroUndefined, out, HalvedSaturated());
        case PotentialMode::Ippi32: return CorrelateFull<double>(data, kernel, zeroUndefined, out, RoundSaturated());
        case PotentialMode::Slow:
            return CorrelateDirect<std::uint32_t>(data, kernel, zeroUndefined, DirectCombine::sum, out, LowBits());
        default: break;
        }
    } else {
        // Float32 keeps float sums in the packed and image modes; Float64 registers none of those.
        using Narrow = std::conditional_t<std::is_same_v<T, Float32>, float, double>;
        switch (mode) {
        case PotentialMode::Ipps64:
            CorrelateFull<double>(data, kernel, zeroUndefined, out, AsIs<T>());
            grid::FlushNoise(all);
            return;
        case PotentialMode::Raw64: return CorrelateFull<double>(data, kernel, zeroUndefined, out, AsIs<T>());
        case PotentialMode::Packed:
            CorrelateFull<Narrow>(data, kernel, zeroUndefined, out, AsIs<T>());
            grid::FlushNoise(all);
            return;
        case PotentialMode::RawPacked:
        case PotentialMode::Ippi32: return CorrelateFull<Narrow>(data, kernel, zeroUndefined, out, AsIs<T>());
        case PotentialMode::Proximity:
            return CorrelateDirect<T>(data, kernel, zeroUndefined, DirectCombine::maximum_from_zero, out, AsIs<T>());
        case PotentialMode::Slow:
            return CorrelateDirect<T>(data, kernel, zeroUndefined, DirectCombine::sum, out, AsIs<T>());
        }
    }
    throwIllegalAbstract(__FILE__, __LINE__, "Potential");
}

/// The overlap of the region R (buffer) with tile rectangle Ti, as buffer rows and columns [first, last).
struct Overlap {
    std::int32_t firstRow, lastRow, firstCol, lastCol;
    std::int32_t rowShift, colShift; ///< tile row = buffer row - rowShift
};

Overlap OverlapOf(const IRect& region, const IRect& tile) {
    const std::int32_t rows = region.second.first - region.first.first;
    const std::int32_t cols = region.second.second - region.first.second;
    Overlap o;
    o.rowShift = tile.first.first - region.first.first;
    o.colShift = tile.first.second - region.first.second;
    const std::int32_t tileRows = tile.second.first - tile.first.first;
    const std::int32_t tileCols = tile.second.second - tile.first.second;
    o.firstRow = std::max(o.rowShift, 0);
    o.lastRow = std::min(rows, o.rowShift + tileRows);
    o.firstCol = std::max(o.colShift, 0);
    o.lastCol = std::min(cols, o.colShift + tileCols);
    return o;
}

bool Overlaps(const IRect& a, const IRect& b) {
    return a.first.first < b.second.first && b.first.first < a.second.first && a.first.second < b.second.second &&
           b.first.second < a.second.second;
}

/// Adds (proximity: maximises) the buffer over region R into a result tile; at the first visit the tile is
/// cleared and the buffer copied in.
template <typename T>
void MergeIntoTile(std::span<T> tile, const IRect& tileRect, bool visited, bool maximum, const IRect& region,
                   MatrixView<const T> buffer) {
    const std::int32_t tileCols = tileRect.second.second - tileRect.first.second;
    CheckedCells(tileRect.second.first - tileRect.first.first, tileCols);
    const Overlap o = OverlapOf(region, tileRect);
    if (!visited)
        std::fill(tile.begin(), tile.end(), T(0));
    if (o.firstCol >= o.lastCol)
        return;
    const std::size_t width = std::size_t(o.lastCol - o.firstCol);
    for (std::int32_t r = o.firstRow; r < o.lastRow; ++r) {
        const T* source = buffer.row(r) + o.firstCol;
        T* target = tile.data() + std::size_t(r - o.rowShift) * std::size_t(tileCols) + (o.firstCol - o.colShift);
        if (!visited)
            std::copy(source, source + width, target);
        else if (maximum)
            for (std::size_t c = 0; c < width; ++c)
                target[c] = source[c] > target[c] ? source[c] : target[c];
        else
            for (std::size_t c = 0; c < width; ++c)
                target[c] = T(target[c] + source[c]);
    }
}

std::string RectText(const IRect& r) {
    std::string text = "[";
    WriteText(text, r.first);
    text += ", ";
    WriteText(text, r.second);
    text += ") ";
    return text;
}

template <typename T>
class PotentialOperator final : public BinaryOperator {
public:
    PotentialOperator(AbstrOperGroup& group, PotentialMode mode)
        : BinaryOperator(group, DataArray<T>::GetStaticClass(), DataArray<T>::GetStaticClass(),
                         DataArray<T>::GetStaticClass()),
          m_Mode(mode) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* data = ArgDataItem(args, 0);
        const AbstrDataItem* kernel = ArgDataItem(args, 1);
        const AbstrUnit* domain = data->GetAbstrDomainUnit();
        if (!result.GetOld()) {
            const UnitRefPtr values = CreateValuesUnit(cog_mul(), args);
            result.SetNew(CreateCacheDataItem(domain, values.get(), VC_Single));
        }
        if (!mustCalc)
            return true;
        DataReadLock dataLock(data, false);
        DataReadLock kernelLock(kernel, true);
        const IRect K = kernel->GetAbstrDomainUnit()->GetRangeAsIRect();
        const std::string kernelText = RectText(K); // the handle keeps the text's address
        CDebugContextHandle context("OperPot", kernelText.c_str(), true);
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataWriteLock resultLock(resultItem, DwlType::CalcResult, nullptr, false);
        Calculate(data, kernel, K, resultItem);
        resultLock.Commit();
        return true;
    }

private:
    void Calculate(const AbstrDataItem* data, const AbstrDataItem* kernel, const IRect& K,
                   AbstrDataItem* resultItem) const {
        const AbstrUnit* domain = data->GetAbstrDomainUnit();
        const auto* source = static_cast<const DataArray<T>*>(data->GetRefObj());
        const auto kernelValues = static_cast<const DataArray<T>*>(kernel->GetRefObj())->GetDataRead(c_AllTiles);
        const std::int32_t kr = K.second.first - K.first.first, kc = K.second.second - K.first.second;
        if (CheckedCells(kr, kc) != kernelValues.size())
            throwKelErrD("Potential: the kernel's values do not match its range");
        const MatrixView<const T> kernelView{kr, kc, kernelValues.data()};
        const bool zeroUndefined = data->HasUndefinedValues();
        auto* target = static_cast<DataArray<T>*>(resultItem->GetDataObj());
        const tile_id n = domain->GetNrTiles();
        std::vector<IRect> tileRects(n);
        for (tile_id t = 0; t < n; ++t)
            tileRects[t] = domain->GetTileSizeAsIRect(t);
        if constexpr (std::is_same_v<T, Int16>) {
            if (n > 1 && FinishesWholeSums<T>(m_Mode))
                return CalculateWholeSums(source, kernelView, K, zeroUndefined, target, tileRects);
        }
        // Each result tile takes the buffers of its source tiles in the order of those tiles, whichever finishes
        // first, so that float sums come out the same on one thread and on several. A buffer that arrives early
        // waits until the sources before it have been merged, and is freed once every tile it reaches has it.
        std::vector<IRect> regions(n);
        std::vector<std::vector<tile_id>> sourcesOf(n);
        std::vector<std::atomic<std::uint32_t>> consumers(n);
        for (tile_id t = 0; t < n; ++t) {
            regions[t] = kr > 0 && kc > 0 ? RegionOf(tileRects[t], K) : IRect(IPoint(0, 0), IPoint(0, 0));
            for (tile_id i = 0; i < n; ++i)
                if (Overlaps(tileRects[i], regions[t])) {
                    sourcesOf[i].push_back(t);
                    consumers[t].fetch_add(1, std::memory_order_relaxed);
                }
        }
        std::vector<std::mutex> tileMutexes(n);
        std::vector<std::size_t> merged(n, 0);     // per result tile: how many of its sources are in
        std::vector<std::vector<char>> arrived(n); // per result tile: which of its sources have a buffer
        for (tile_id i = 0; i < n; ++i)
            arrived[i].assign(sourcesOf[i].size(), 0);
        std::vector<std::vector<T>> buffers(n);

        auto release = [&](tile_id t) {
            if (consumers[t].fetch_sub(1, std::memory_order_acq_rel) == 1)
                std::vector<T>().swap(buffers[t]);
        };
        auto step = [&](tile_id t) {
            const IRect& T_ = tileRects[t];
            const std::int32_t tr = T_.second.first - T_.first.first, tc = T_.second.second - T_.first.second;
            if (tr <= 0 || tc <= 0 || kr <= 0 || kc <= 0)
                return;
            const std::int32_t rows = tr + kr - 1, cols = tc + kc - 1;
            std::vector<T> buffer(CheckedCells(rows, cols));
            {
                TileLock dataTile(source, t);
                const auto values = source->GetDataRead(t);
                if (values.size() < CheckedCells(tr, tc))
                    throwKelErrD("Potential: a tile's values do not match its range");
                ConvolveTile<T>(m_Mode, MatrixView<const T>{tr, tc, values.data()}, kernelView, zeroUndefined,
                                MatrixView<T>{rows, cols, buffer.data()});
            }
            buffers[t] = std::move(buffer);
            for (tile_id i = 0; i < n; ++i) {
                const IRect& Ti = tileRects[i];
                if (!Overlaps(Ti, regions[t]))
                    continue;
                std::lock_guard lock(tileMutexes[i]);
                const std::vector<tile_id>& sources = sourcesOf[i];
                arrived[i][std::size_t(std::lower_bound(sources.begin(), sources.end(), t) - sources.begin())] = 1;
                TileLock resultTile(target, i);
                while (merged[i] < sources.size() && arrived[i][merged[i]]) {
                    const tile_id s = sources[merged[i]];
                    const IRect& Ts = tileRects[s];
                    const std::int32_t srows = Ts.second.first - Ts.first.first + kr - 1;
                    const std::int32_t scols = Ts.second.second - Ts.first.second + kc - 1;
                    MergeIntoTile<T>(target->GetDataWrite(i), Ti, merged[i] != 0, m_Mode == PotentialMode::Proximity,
                                     regions[s], MatrixView<const T>{srows, scols, buffers[s].data()});
                    ++merged[i];
                    release(s);
                }
            }
        };
        grid::RunTilesRetryingOnCaller(n, step);
    }

    /// The region that source tile t reaches, or an empty rectangle for an empty tile or kernel.
    static IRect RegionOf(const IRect& tile, const IRect& K) {
        if (tile.second.first <= tile.first.first || tile.second.second <= tile.first.second ||
            K.second.first <= K.first.first || K.second.second <= K.first.second)
            return IRect(IPoint(0, 0), IPoint(0, 0));
        return IRect(IPoint(tile.first.first + K.first.first, tile.first.second + K.first.second),
                     IPoint(tile.second.first + K.second.first - 1, tile.second.second + K.second.second - 1));
    }

    /// The Int16 modes whose finish does not add up over parts, over several tiles: each source tile's exact sums
    /// are added into 64-bit sums of the result tiles that it reaches, and a result tile is finished once every
    /// source tile that reaches it was added. A tile that no source reaches holds 0, as untiled.
    void CalculateWholeSums(const DataArray<T>* source, MatrixView<const T> kernelView, const IRect& K,
                            bool zeroUndefined, DataArray<T>* target, const std::vector<IRect>& tileRects) const {
        const tile_id n = tile_id(tileRects.size());
        std::vector<IRect> regions(n);
        std::vector<std::uint32_t> expected(n, 0);
        for (tile_id t = 0; t < n; ++t) {
            regions[t] = RegionOf(tileRects[t], K);
            for (tile_id i = 0; i < n; ++i)
                expected[i] += Overlaps(tileRects[i], regions[t]);
        }
        for (tile_id i = 0; i < n; ++i)
            if (!expected[i]) {
                TileLock resultTile(target, i);
                const auto out = target->GetDataWrite(i);
                std::fill(out.begin(), out.end(), T(0));
            }
        std::vector<std::mutex> tileMutexes(n);
        std::vector<std::vector<std::int64_t>> sums(n);
        std::vector<std::uint32_t> merged(n, 0);
        std::vector<char> finished(n, 0); // one byte each: flags of different tiles are set independently
        // The result tiles below progress[t] have the sums of source tile t: a step run again after a failed
        // allocation adds only into the others, so that no sum is added twice.
        std::vector<tile_id> progress(n, 0);

        auto step = [&](tile_id t) {
            const IRect& T_ = tileRects[t];
            const IRect& R = regions[t];
            const std::int32_t tr = T_.second.first - T_.first.first, tc = T_.second.second - T_.first.second;
            if (R.second.first <= R.first.first || R.second.second <= R.first.second)
                return;
            const std::int32_t rows = R.second.first - R.first.first, cols = R.second.second - R.first.second;
            std::vector<std::int64_t> buffer(CheckedCells(rows, cols));
            {
                TileLock dataTile(source, t);
                const auto values = source->GetDataRead(t);
                if (values.size() < CheckedCells(tr, tc))
                    throwKelErrD("Potential: a tile's values do not match its range");
                grid::CorrelateFull<double>(MatrixView<const T>{tr, tc, values.data()}, kernelView, zeroUndefined,
                                            MatrixView<std::int64_t>{rows, cols, buffer.data()},
                                            [](double v) { return std::int64_t(std::llround(v)); });
            }
            const MatrixView<const std::int64_t> bufferView{rows, cols, buffer.data()};
            for (tile_id i = 0; i < n; ++i) {
                const IRect& Ti = tileRects[i];
                if (!Overlaps(Ti, R))
                    continue;
                std::lock_guard lock(tileMutexes[i]);
                if (i >= progress[t]) {
                    const std::uint32_t cells =
                        CheckedCells(Ti.second.first - Ti.first.first, Ti.second.second - Ti.first.second);
                    sums[i].resize(cells);
                    MergeIntoTile<std::int64_t>(sums[i], Ti, merged[i] != 0, false, R, bufferView);
                    ++merged[i];
                    progress[t] = i + 1;
                }
                if (merged[i] != expected[i] || finished[i])
                    continue;
                TileLock resultTile(target, i);
                const auto out = target->GetDataWrite(i);
                for (std::size_t k = 0; k != out.size(); ++k)
                    out[k] = FinishWholeSum(m_Mode, sums[i][k]);
                finished[i] = 1;
                std::vector<std::int64_t>().swap(sums[i]);
            }
        };
        grid::RunTilesRetryingOnCaller(n, step);
    }

    PotentialMode m_Mode;
};

struct PotentialOperators {
    // Float32
    PotentialOperator<Float32> f0{Groups().potential, PotentialMode::Ipps64};
    PotentialOperator<Float32> f1{Groups().ipps64, PotentialMode::Ipps64};
    PotentialOperator<Float32> f2{Groups().raw64, PotentialMode::Raw64};
    PotentialOperator<Float32> f3{Groups().slow, PotentialMode::Slow};
    PotentialOperator<Float32> f4{Groups().packed, PotentialMode::Packed};
    PotentialOperator<Float32> f5{Groups().rawPacked, PotentialMode::RawPacked};
    PotentialOperator<Float32> f6{Groups().ippi32, PotentialMode::Ippi32};
    // Float64
    PotentialOperator<Float64> d0{Groups().ipps64, PotentialMode::Ipps64};
    PotentialOperator<Float64> d1{Groups().raw64, PotentialMode::Raw64};
    PotentialOperator<Float64> d2{Groups().slow, PotentialMode::Slow};
    // Int16
    PotentialOperator<Int16> i0{Groups().potential, PotentialMode::RawPacked};
    PotentialOperator<Int16> i1{Groups().rawPacked, PotentialMode::RawPacked};
    PotentialOperator<Int16> i2{Groups().ipps64, PotentialMode::Ipps64};
    PotentialOperator<Int16> i3{Groups().raw64, PotentialMode::Raw64};
    PotentialOperator<Int16> i4{Groups().slow, PotentialMode::Slow};
    PotentialOperator<Int16> i5{Groups().ippi32, PotentialMode::Ippi32};
    // proximity
    PotentialOperator<Float32> p0{Groups().proximity, PotentialMode::Proximity};
    PotentialOperator<Float64> p1{Groups().proximity, PotentialMode::Proximity};
};

const PotentialOperators s_PotentialOperators;

} // namespace

} // namespace kel
