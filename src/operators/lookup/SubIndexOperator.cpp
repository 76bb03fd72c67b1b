// subindex(index, keys, values): the index with every run of adjacent equal keys sorted stably by the values of the
// elements that it names there. Keys are read by position, values by element; positions outside every run keep
// their element. An element of the index that is undefined or outside the domain names no value: it goes after the
// other elements of its run, in its order, and becomes undefined. Data of more than one tile is refused.
#include "operators/element/ElementTypeLists.h"
#include "operators/element/OperArgs.h"
#include "operators/element/OperatorsOver.h"
#include "operators/lookup/DomainPositions.h"
#include "operators/lookup/IndexSort.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"

#include <functional>

namespace kel {

namespace {

CommonOperGroup& SubIndexGroup() {
    static CommonOperGroup group("subindex", oper_policy::dynamic_result_class);
    return group;
}

/// Moves the positions that name nothing to the end of the run, keeping the order of both parts; answers the
/// number of the others.
SizeT MoveUnnamedToEnd(std::span<UInt32> run) {
    SizeT named = 0;
    for (UInt32 p : run)
        if (p != c_NoPosition)
            run[named++] = p;
    std::fill(run.begin() + named, run.end(), c_NoPosition);
    return named;
}

class AbstrSubIndexOperator : public TernaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* index = ArgDataItem(args, 0);
        const AbstrDataItem* keys = ArgDataItem(args, 1);
        const AbstrDataItem* values = ArgDataItem(args, 2);
        const AbstrUnit* domain = index->GetAbstrDomainUnit();
        domain->UnifyDomain(keys->GetAbstrDomainUnit(), UM_Throw);
        domain->UnifyDomain(values->GetAbstrDomainUnit(), UM_Throw);
        domain->UnifyDomain(index->GetAbstrValuesUnit(), UM_Throw);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, domain, VC_Single));
        if (!mustCalc)
            return true;
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock indexLock(index, true);
        DataReadLock keysLock(keys, true);
        DataReadLock valuesLock(values, true);
        DataWriteLock writeLock(resultItem, DwlType::CalcResult, nullptr, true);
        const auto keyView = static_cast<const DataArray<UInt32>*>(keys->GetRefObj())->GetDataRead(c_AllTiles);
        std::vector<UInt32> positions(domain->GetCount());
        ReadPositionsOf(*index->GetRefObj(), domain, positions);
        const SizeT n = SizeT(positions.size());
        SortRuns(*values->GetRefObj(), [&](auto&& sortRun) {
            for (SizeT begin = 0; begin < n;) {
                SizeT end = begin + 1;
                while (end < n && keyView[end] == keyView[begin])
                    ++end;
                if (end - begin > 1) {
                    const std::span<UInt32> run(positions.data() + begin, end - begin);
                    sortRun(run.first(MoveUnnamedToEnd(run)));
                }
                begin = end;
            }
        });
        WriteElementsAt(*resultItem->GetDataObj(), domain, positions);
        writeLock.Commit();
        return true;
    }

protected:
    AbstrSubIndexOperator(const Class* valuesClass)
        : TernaryOperator(SubIndexGroup(), AbstrDataItem::GetStaticClass(), AbstrDataItem::GetStaticClass(),
                          DataArray<UInt32>::GetStaticClass(), valuesClass) {}

    using RunSorter = std::function<void(std::span<UInt32>)>;
    /// Calls forEachRun with the sorter of runs by the values, which keeps its buffers from run to run.
    virtual void SortRuns(const AbstrDataObject& values,
                          const std::function<void(const RunSorter&)>& forEachRun) const = 0;
};

template <typename T>
class SubIndexOperator final : public AbstrSubIndexOperator {
public:
    SubIndexOperator() : AbstrSubIndexOperator(DataArray<T>::GetStaticClass()) {}

protected:
    void SortRuns(const AbstrDataObject& values,
                  const std::function<void(const RunSorter&)>& forEachRun) const override {
        decltype(auto) view = static_cast<const DataArray<T>&>(values).GetDataRead(c_AllTiles);
        StablePositionSorter<T> sorter;
        forEachRun([&](std::span<UInt32> run) { sorter.Sort(run, view); });
    }
};

const OperatorsOver<SubIndexOperator, EqualityTypes> s_SubIndexOperators;

} // namespace

} // namespace kel
