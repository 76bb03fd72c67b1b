// griddist(cost, seeds, startCost): per cell of a grid the least accumulated cost from the seeds, moving between
// the eight neighbouring cells, and in the sub-item TraceBack the direction of the last step (bits: 1 one row up,
// 8 one row down, 4 one column left, 2 one column right; 0 for seeds and unreached cells). A step costs the mean of
// the two cells' costs times its length; negative costs, the undefined value among them, count as 0. Each tile is
// searched from the seeds that lie in it only, so searches never cross tile borders and tiles run in parallel.
#include "core/values/ElementRules.h"
#include "core/values/Shapes.h"
#include "operators/element/OperArgs.h"
#include "spatial/network/NetworkArgs.h"
#include "spatial/network/ShortestPaths.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/sequences/ParallelTileLoop.h"
#include "tree/units/UnitClass.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace kel {

namespace {

using namespace network;

CommonOperGroup& GridDistGroup() {
    static CommonOperGroup group("griddist");
    return group;
}

/// Direction bits of a step, which double as the border flags of the cells that cannot take it.
enum StepCode : UInt8 {
    SC_Up = 1,
    SC_Right = 2,
    SC_Left = 4,
    SC_Down = 8,
};

struct Neighbour {
    int dRow, dCol;
    UInt8 code;
    double halfLength;
};

constexpr double c_Sqrt2 = 1.4142135623730951;
constexpr std::array<Neighbour, 8> c_Neighbours{{
    {-1, -1, SC_Up | SC_Left, c_Sqrt2 * 0.5},
    {-1, 0, SC_Up, 0.5},
    {-1, 1, SC_Up | SC_Right, c_Sqrt2 * 0.5},
    {0, -1, SC_Left, 0.5},
    {0, 1, SC_Right, 0.5},
    {1, -1, SC_Down | SC_Left, c_Sqrt2 * 0.5},
    {1, 0, SC_Down, 0.5},
    {1, 1, SC_Down | SC_Right, c_Sqrt2 * 0.5},
}};

template <typename T>
T NotBelowZero(T v) {
    return v > T(0) ? v : T(0);
}

/// The search of one tile: rect holds the tile's cells row after row; codes gets the step codes.
template <typename T, typename P>
void SearchTile(std::span<const T> cost, std::span<T> dist, std::span<UInt8> codes, const IRect& rect,
                std::span<const P> seeds, std::span<const T> startCost) {
    const Int32 width = rect.second.second - rect.first.second;
    const std::uint32_t cells = std::uint32_t(dist.size());
    std::fill(dist.begin(), dist.end(), Unreached<T>());
    std::fill(codes.begin(), codes.end(), UInt8(0));
    if (cells == 0 || width <= 0)
        return;
    DijkstraHeap<T> heap(dist, Unreached<T>());
    for (std::size_t s = 0; s != seeds.size(); ++s) {
        const P p = seeds[s];
        if (!IsDefined(p))
            continue;
        const Int32 row = Int32(p.first), col = Int32(p.second);
        if (row < rect.first.first || row >= rect.second.first || col < rect.first.second || col >= rect.second.second)
            continue;
        const std::uint32_t cell =
            std::uint32_t(row - rect.first.first) * std::uint32_t(width) + std::uint32_t(col - rect.first.second);
        if (heap.Insert(cell, NotBelowZero(startCost[s])))
            codes[cell] = 0;
    }
    std::array<std::int64_t, 8> offsets;
    for (std::size_t k = 0; k != 8; ++k)
        offsets[k] = std::int64_t(c_Neighbours[k].dRow) * width + c_Neighbours[k].dCol;
    const std::uint32_t w = std::uint32_t(width);
    heap.Settle([&](std::uint32_t x, T d) {
        const UInt8 flags = UInt8((x < w ? SC_Up : 0) | (x >= cells - w ? SC_Down : 0) | (x % w == 0 ? SC_Left : 0) |
                                  (x % w == w - 1 ? SC_Right : 0));
        const T cx = NotBelowZero(cost[x]);
        for (std::size_t k = 0; k != 8; ++k) {
            if (c_Neighbours[k].code & flags)
                continue;
            const std::uint32_t n = std::uint32_t(std::int64_t(x) + offsets[k]);
            const T step = T((cx + NotBelowZero(cost[n])) * T(c_Neighbours[k].halfLength));
            if (step < Unreached<T>() && heap.Insert(n, T(d + step)))
                codes[n] = c_Neighbours[k].code;
        }
    });
}

template <typename T, typename P>
class GridDistOperator final : public TernaryOperator {
public:
    GridDistOperator()
        : TernaryOperator(GridDistGroup(), DataArray<T>::GetStaticClass(), DataArray<T>::GetStaticClass(),
                          DataArray<P>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const Unit<P>* grid = checked_domain<P>(ArgTreeItem(args, 0));
        const AbstrDataItem* cost = ArgDataItem(args, 0);
        const AbstrDataItem* seeds = ArgDataItem(args, 1);
        const AbstrDataItem* start = ArgDataItem(args, 2);
        grid->UnifyDomain(seeds->GetAbstrValuesUnit(), UM_Throw);
        seeds->GetAbstrDomainUnit()->UnifyDomain(start->GetAbstrDomainUnit(), UM_Throw);
        cost->GetAbstrValuesUnit()->UnifyValues(start->GetAbstrValuesUnit(), UM_Throw);
        auto* res = result.GetOld() ? static_cast<AbstrDataItem*>(result.GetOld())
                                    : CreateCacheDataItem(grid, cost->GetAbstrValuesUnit(), VC_Single);
        AbstrDataItem* trBck =
            CreateDataItem(res, TraceBackName(), grid, Unit<UInt4>::GetStaticClass()->CreateDefault(), VC_Single);
        KEL_PRECONDITION(trBck);
        AdoptWithSubItems(result, res);
        if (!mustCalc)
            return true;

        // The grid may be tiled: its items are locked tile by tile; seeds are read whole.
        DataReadLock costLock(cost, false), seedLock(seeds, true), startLock(start, true);
        DataWriteLock resLock(res, DwlType::CalcResult, nullptr, false);
        DataWriteLock trLock(trBck, DwlType::CalcResult, nullptr, false);
        const std::span<const P> seedPoints = WholeRead<P>(seeds);
        const std::span<const T> startCost = WholeRead<T>(start);
        const auto* costArray = static_cast<const DataArray<T>*>(cost->GetRefObj());
        auto* distArray = static_cast<DataArray<T>*>(res->GetDataObj());
        auto* codeArray = static_cast<DataArray<UInt4>*>(trBck->GetDataObj());
        const tile_id nrTiles = grid->GetNrTiles();
        parallel_tileloop(nrTiles, [&](tile_id t) {
            const tile_id tile = nrTiles == 1 ? c_AllTiles : t;
            const TileLock costTile(costArray, tile), distTile(distArray, tile), codeTile(codeArray, tile);
            // The data of a grid whose one tile covers only part of its range reach past that tile's cells.
            const IRect rect = grid->GetTileSizeAsIRect(grid->IsTiled() ? t : c_AllTiles);
            const std::span<T> whole = distArray->GetDataWrite(tile);
            const std::span<const T> cost = costArray->GetDataRead(tile);
            const std::size_t cells = std::min({whole.size(), cost.size(), std::size_t(Cardinality(rect))});
            const std::span<T> dist = whole.first(cells);
            std::vector<UInt8> codes(dist.size());
            SearchTile<T, P>(cost.first(cells), dist, codes, rect, seedPoints, startCost);
            auto packed = codeArray->GetDataWrite(tile);
            for (std::size_t i = 0; i != codes.size(); ++i)
                packed[SizeT(i)] = UInt4(codes[i]);
        });
        resLock.Commit();
        trLock.Commit();
        return true;
    }
};

const std::tuple<GridDistOperator<Float64, WPoint>, GridDistOperator<Float64, SPoint>,
                 GridDistOperator<Float32, WPoint>, GridDistOperator<Float32, SPoint>>
    s_GridDistOperators;

} // namespace

} // namespace kel
