// points2sequence(points, sequenceNr, ordinal) gathers points into one sequence per value of sequenceNr's values
// unit: a point goes to the sequence that its number names, at the position that its ordinal gives. A sequence is
// as long as the number of points that name it, so a position that two points share leaves (0, 0) at the position
// that none takes. Sequence numbers are values of their unit and name the sequence at their place in its range.
#include "operators/element/OperArgs.h"
#include "operators/lookup/IndexPositions.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"

#include <vector>

namespace kel {

namespace {

/// Places the points into the sequences of the result; raises on a number or an ordinal that names no place.
template <typename P>
void GatherSequences(const AbstrOperGroup& group, const Unit<UInt32>& sequences, std::span<const P> points,
                     std::span<const UInt32> numbers, std::span<const UInt32> ordinals, sequence_array<P>& out) {
    const IndexPositions<UInt32> positionOf = DataPositionsOf(sequences);
    const SizeT nSeq = SizeT(out.size());
    std::vector<SizeT> offsets(std::size_t(nSeq) + 1, 0);
    for (const UInt32 s : numbers) {
        const UInt32 i = positionOf(s);
        if (i >= nSeq)
            group.throwOperErrorF("unexpected polyNr %d", Int32(s));
        ++offsets[i + 1];
    }
    for (SizeT i = 0; i < nSeq; ++i)
        offsets[i + 1] += offsets[i];
    std::vector<P> buffer(points.size(), P(0, 0));
    for (std::size_t j = 0; j < points.size(); ++j) {
        const UInt32 i = positionOf(numbers[j]);
        const SizeT n = offsets[i + 1] - offsets[i];
        if (ordinals[j] >= n)
            group.throwOperErrorF("unexpected orderNr %d for sequence %d which has %d elements", Int32(ordinals[j]),
                                  Int32(numbers[j]), Int32(n));
        buffer[offsets[i] + ordinals[j]] = points[j];
    }
    out.data_reserve(SizeT(buffer.size()));
    for (SizeT i = 0; i < nSeq; ++i)
        out[i].assign(buffer.data() + offsets[i], buffer.data() + offsets[i + 1]);
}

template <typename P>
class Points2SequenceOperator final : public TernaryOperator {
public:
    explicit Points2SequenceOperator(AbstrOperGroup& group)
        : TernaryOperator(group, DataArray<seq_vector<P>>::GetStaticClass(), DataArray<P>::GetStaticClass(),
                          DataArray<UInt32>::GetStaticClass(), DataArray<UInt32>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* points = ArgDataItem(args, 0);
        const AbstrDataItem* numbers = ArgDataItem(args, 1);
        const AbstrDataItem* ordinals = ArgDataItem(args, 2);
        const AbstrUnit* domain = points->GetAbstrDomainUnit();
        domain->UnifyDomain(numbers->GetAbstrDomainUnit(), UM_Throw);
        domain->UnifyDomain(ordinals->GetAbstrDomainUnit(), UM_Throw);
        const AbstrUnit* sequences = numbers->GetAbstrValuesUnit();
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(sequences, points->GetAbstrValuesUnit(), VC_Sequence));
        if (!mustCalc)
            return true;
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock pointsLock(points, true);
        DataReadLock numbersLock(numbers, true);
        DataReadLock ordinalsLock(ordinals, true);
        DataWriteLock resultLock(resultItem, DwlType::CalcResult, nullptr, true);
        // Whole arrays: tiled arguments or results are refused by the data arrays themselves.
        const auto pointView = static_cast<const DataArray<P>*>(points->GetRefObj())->GetDataRead(c_AllTiles);
        const auto numberView = static_cast<const DataArray<UInt32>*>(numbers->GetRefObj())->GetDataRead(c_AllTiles);
        const auto ordinalView = static_cast<const DataArray<UInt32>*>(ordinals->GetRefObj())->GetDataRead(c_AllTiles);
        auto& out = static_cast<DataArray<seq_vector<P>>*>(resultItem->GetDataObj())->GetDataWrite(c_AllTiles);
        GatherSequences<P>(GetGroup(), static_cast<const Unit<UInt32>&>(*sequences),
                           std::span<const P>(pointView.data(), pointView.size()),
                           std::span<const UInt32>(numberView.data(), numberView.size()),
                           std::span<const UInt32>(ordinalView.data(), ordinalView.size()), out);
        resultLock.Commit();
        return true;
    }
};

AbstrOperGroup& Points2SequenceGroup() {
    return *AbstrOperGroup::FindOrCreate("points2sequence");
}

const Points2SequenceOperator<DPoint> s_DoublePoints2Sequence{Points2SequenceGroup()};
const Points2SequenceOperator<FPoint> s_FloatPoints2Sequence{Points2SequenceGroup()};

} // namespace

} // namespace kel
