#include "operators/aggregate/AggregateFrame.h"

#include "core/errors/KelException.h"
#include "core/platform/Settings.h"
#include "operators/element/OperArgs.h"
#include "operators/lookup/IndexPositions.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/units/UnitClass.h"

#include <algorithm>

namespace kel {

namespace {

/// The slots of partition data of type P by the range of its values unit, limited to the result's elements.
template <typename P>
class PartitionSlotsOf final : public PartitionSlots {
public:
    PartitionSlotsOf(const DataArray<P>& data, const IndexPositions<P>& positions, UInt32 count)
        : PartitionSlots(count), m_Data(data), m_Positions(positions) {}

    void Map(tile_id t, SizeT first, std::span<UInt32> out) const override {
        decltype(auto) view = m_Data.GetDataRead(t);
        const SizeT n = SizeT(out.size());
        const UInt32 count = m_Count;
        for (SizeT i = 0; i < n; ++i) {
            const UInt32 p = m_Positions(P(view[first + i]));
            out[i] = p < count ? p : c_NoPosition;
        }
    }

private:
    const DataArray<P>& m_Data;
    IndexPositions<P> m_Positions;
};

using PartitionTypes = type_list<UInt8, UInt16, UInt32, Bool, UInt2, UInt4, SPoint, WPoint>;

} // namespace

std::array<const Class*, 8> PartitionClasses() {
    std::array<const Class*, 8> classes{};
    std::size_t i = 0;
    ForEachType(PartitionTypes{}, [&]<typename P>(type_tag<P>) { classes[i++] = DataArray<P>::GetStaticClass(); });
    return classes;
}

std::unique_ptr<PartitionSlots> MakePartitionSlots(const AbstrDataItem* partition, SizeT limit) {
    const AbstrDataObject* data = partition->GetRefObj();
    std::unique_ptr<PartitionSlots> slots;
    ForEachType(PartitionTypes{}, [&]<typename P>(type_tag<P>) {
        const auto* typed = dynamic_cast<const DataArray<P>*>(data);
        if (slots || !typed)
            return;
        const auto& unit = static_cast<const Unit<P>&>(*partition->GetAbstrValuesUnit());
        const IndexPositions<P> positions = DataPositionsOf(unit);
        const UInt32 count = UInt32(std::min<SizeT>(positions.Count(), limit));
        slots = std::make_unique<PartitionSlotsOf<P>>(*typed, positions, count);
    });
    KEL_PRECONDITION(slots);
    return slots;
}

namespace aggregate {

std::vector<Piece> WholeTiles(tile_id nrTiles) {
    std::vector<Piece> pieces;
    pieces.reserve(nrTiles);
    for (tile_id t = 0; t < nrTiles; ++t)
        pieces.push_back(Piece{t, 0, whole_tile});
    return pieces;
}

void RefuseTiles(const AbstrDataObject& values, tile_id nrTiles) {
    if (nrTiles > 1)
        detail::throwTiledData(values);
}

std::vector<Piece> WholeArray(const AbstrDataObject& values) {
    const tile_id nrTiles = values.GetAbstrDomainUnit()->GetNrTiles();
    RefuseTiles(values, nrTiles);
    // A domain whose range holds no tile (a range over an empty stretch of its base) has no array to read whole:
    // it has no values, as an empty domain has none.
    if (nrTiles == 0)
        return {};
    return {Piece{c_AllTiles, 0, whole_tile}};
}

SizeT PiecesSize(const std::vector<Piece>& pieces) {
    SizeT n = 0;
    for (const Piece& piece : pieces)
        n += piece.count;
    return n;
}

SizeT HeldElements(const AbstrDataObject& values, tile_id t) {
    const AbstrUnit* domain = values.GetAbstrDomainUnit();
    if (!domain->IsTiled())
        return whole_tile;
    if (t == c_AllTiles) {
        if (domain->GetNrTiles() != 1)
            return whole_tile;
        t = 0;
    }
    return domain->GetTileCount(t);
}

std::vector<Piece> PiecesForMerge(const AbstrDataObject& values, tile_id nrTiles) {
    std::vector<Piece> pieces;
    // The domain knows the sizes of the tiles without loading them.
    const AbstrUnit* domain = values.GetAbstrDomainUnit();
    SizeT before = 0; // the elements of the tiles before this one
    for (tile_id t = 0; t < nrTiles; ++t) {
        const SizeT n = domain->GetTileCount(t);
        for (SizeT first = 0; first < n;) {
            const SizeT run = (before + first) / piece_size;
            const SizeT count = std::min(n - first, (run + 1) * piece_size - (before + first));
            pieces.push_back(Piece{t, first, count, run});
            first += count;
        }
        before += n;
    }
    if (pieces.size() < 2)
        pieces.clear();
    return pieces;
}

std::vector<std::span<const Piece>> Runs(const std::vector<Piece>& pieces) {
    std::vector<std::span<const Piece>> runs;
    for (std::size_t from = 0; from < pieces.size();) {
        std::size_t to = from + 1;
        while (to < pieces.size() && pieces[to].run == pieces[from].run)
            ++to;
        runs.emplace_back(pieces.data() + from, to - from);
        from = to;
    }
    return runs;
}

} // namespace aggregate

namespace {

constexpr std::size_t max_value_args = 3;

/// Read locks on the value arguments (all but the partition, when there is one) and their data objects.
struct ValueArgs {
    std::array<DataReadLock, max_value_args> locks;
    std::array<const AbstrDataObject*, max_value_args> objects{};
    std::size_t n = 0;

    ValueArgs(const ArgSeqType& args, std::size_t n_) : n(n_) {
        for (std::size_t i = 0; i < n; ++i) {
            locks[i] = DataReadLock(ArgDataItem(args, i), false);
            objects[i] = ArgDataItem(args, i)->GetRefObj();
        }
    }
    AggregateArgs Objects() const { return AggregateArgs(objects.data(), n); }
};

/// Unifies the domains of the arguments before position `end`, but for parameters, with that of argument `with`.
void UnifyDomains(const AggregateCalc& calc, const ArgSeqType& args, std::size_t end, std::size_t with) {
    const AbstrUnit* domain = ArgDataItem(args, with)->GetAbstrDomainUnit();
    for (std::size_t i = 0; i < end; ++i)
        if (i != with && !calc.IsParameter(i))
            domain->UnifyDomain(ArgDataItem(args, i)->GetAbstrDomainUnit(), UM_Throw);
}

/// A result per partition is written whole, so a domain (the partition's values unit) of several tiles is refused
/// before the result gets storage (files in the calculation cache, for a large one) and before a tile of an
/// argument is locked. The result fails with the reason, as one whose calculation does not complete.
void RefuseTiledResult(AbstrDataItem* result) {
    const AbstrUnit* domain = result->GetAbstrDomainUnit();
    domain->PrepareRange();
    if (domain->GetNrTiles() <= 1)
        return;
    try {
        detail::throwTiledData(*result->GetDataObj());
    } catch (const KelException& error) {
        result->Fail(error.GetAsText(), PS_PrimaryData);
        throw;
    }
}

/// Values of several tiles, for a calc that reads them whole, are refused in the same way, before the result is
/// locked for writing, so that no storage of the result is left behind.
void RefuseTiledValues(const AggregateCalc& calc, bool partitioned, AbstrDataItem* result, const ValueArgs& values,
                       tile_id nrTiles) {
    if (calc.TakesTiledValues(partitioned) || nrTiles <= 1)
        return;
    try {
        aggregate::RefuseTiles(*values.objects[0], nrTiles);
    } catch (const KelException& error) {
        result->Fail(error.GetAsText(), PS_PrimaryData);
        throw;
    }
}

} // namespace

bool CreateTotalAggregate(const AggregateCalc& calc, const AbstrOperGroup& group, TreeItemDualRef& result,
                          const ArgSeqType& args, bool mustCalc) {
    const std::size_t n = args.size();
    KEL_PRECONDITION(n >= 1 && n <= max_value_args);
    UnifyDomains(calc, args, n, 0);
    if (!result.GetOld()) {
        UnitRefPtr valuesUnit = calc.CreateValuesUnit(group, args);
        result.SetNew(CreateCacheDataItem(Unit<Void>::GetStaticClass()->CreateDefault(), valuesUnit.get(), VC_Single));
    }
    if (!mustCalc)
        return true;
    auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
    const ValueArgs values(args, n);
    RefuseTiledValues(calc, false, resultItem, values, ArgDataItem(args, 0)->GetAbstrDomainUnit()->GetNrTiles());
    DataWriteLock writeLock(resultItem, DwlType::CalcResult, nullptr, true);
    calc.CalcTotal(*resultItem->GetDataObj(), values.Objects(),
                   ArgDataItem(args, 0)->GetAbstrDomainUnit()->GetNrTiles());
    writeLock.Commit();
    return true;
}

bool CreatePartitionedAggregate(const AggregateCalc& calc, const AbstrOperGroup& group, TreeItemDualRef& result,
                                const ArgSeqType& args, arg_index nrArgs, bool mustCalc) {
    KEL_PRECONDITION(nrArgs >= 2 && nrArgs <= max_value_args + 1);
    // The texts of these two conditions name the argument count and the position of the partition.
    if (args.size() != nrArgs)
        throwPreconditionFailed(__FILE__, __LINE__, fmt::sprintf("args.size() == %d", nrArgs).c_str());
    const std::size_t n = nrArgs - 1;
    const AbstrDataItem* partition = ArgDataItem(args, n);
    UnifyDomains(calc, args, n + 1, n);
    const AbstrUnit* partitionUnit = partition->GetAbstrValuesUnit();
    if (!partitionUnit)
        throwPreconditionFailed(__FILE__, __LINE__, fmt::sprintf("p%d", nrArgs).c_str());
    if (!result.GetOld()) {
        UnitRefPtr valuesUnit = calc.CreateValuesUnit(group, args);
        result.SetNew(CreateCacheDataItem(partitionUnit, valuesUnit.get(), VC_Single));
    }
    if (!mustCalc)
        return true;
    auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
    RefuseTiledResult(resultItem);
    const ValueArgs values(args, n);
    DataReadLock partitionLock(partition, false);
    RefuseTiledValues(calc, true, resultItem, values, partition->GetAbstrDomainUnit()->GetNrTiles());
    // All tiles are locked once the lock holds the item, so that a result that cannot be locked whole fails as any
    // calculation that does not complete, instead of being left prepared and unfailed.
    DataWriteLock writeLock(resultItem, DwlType::CalcResult, nullptr, false);
    writeLock.LockTile(c_AllTiles);
    AbstrDataObject* out = resultItem->GetDataObj();
    // The slots address the result's own array, also where the partition data refer to a unit whose range is
    // larger than the result's one tile.
    const std::unique_ptr<PartitionSlots> slots = MakePartitionSlots(partition, out->GetNrTileElements(c_AllTiles));
    calc.CalcPartitioned(*out, values.Objects(), *partition->GetRefObj(), *slots,
                         partition->GetAbstrDomainUnit()->GetNrTiles());
    writeLock.Commit();
    return true;
}

} // namespace kel
