// reg_count(regions, names, partitions, partitionNames) counts the cells of every region, per class of the partition
// attribute that partitionNames names for it in the partitions container (or in all, for an empty name). The
// result is a container with one UInt32 attribute per region, named names[r], over the partition's values unit
// (or the void unit). Region values and partition values become positions in their units' ranges, so units that
// do not start at 0 count the same as those that do; values outside, and undefined ones, are not counted.
// Partitions are read tile by tile, one typed pass per tile.
#include "operators/element/OperArgs.h"
#include "operators/lookup/IndexPositions.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitProcessor.h"

#include <map>
#include <vector>

namespace kel {

namespace {

constexpr oper_arg_policy s_RegCountArgPolicies[4] = {oper_arg_policy::calc_as_result, oper_arg_policy::calc_always,
                                                      oper_arg_policy::keep_item_ref | oper_arg_policy::expand_subtree,
                                                      oper_arg_policy::calc_always};

SpecialOperGroup& RegCountGroup() {
    static SpecialOperGroup group("reg_count", 4, s_RegCountArgPolicies, oper_policy::none);
    return group;
}

/// The class positions of one tile of a partition, by the range of its values unit.
struct PartitionReader : UnitProcessor {
    const AbstrDataObject* data = nullptr;
    tile_id tile = 0;
    std::vector<UInt32>* positions = nullptr;
    UInt32* nrClasses = nullptr;

    template <typename D>
    void Apply(const Unit<D>* values) const {
        const IndexPositions<D> classes = DataPositionsOf(*values);
        *nrClasses = classes.Count();
        if (!positions)
            return;
        const auto view = static_cast<const DataArray<D>*>(data)->GetDataRead(tile);
        positions->resize(view.size());
        for (SizeT i = 0, n = SizeT(view.size()); i != n; ++i)
            (*positions)[i] = classes(D(view[i]));
    }
};

/// The number of classes of a partition's values unit, or the positions of one of its tiles.
UInt32 ReadPartition(const AbstrDataItem* partition, tile_id t, std::vector<UInt32>* positions) {
    VisitorChain<PartitionReader, IndexTypes> reader;
    UInt32 nrClasses = 0;
    reader.data = partition->GetRefObj();
    reader.tile = t;
    reader.positions = positions;
    reader.nrClasses = &nrClasses;
    partition->GetAbstrValuesUnit()->AcceptUnitProcessor(reader);
    return nrClasses;
}

struct RegionRecord {
    const AbstrDataItem* partition = nullptr; ///< none: one class, every cell of the region
    std::size_t partitionSlot = 0;
    UInt32 nrClasses = 1;
    AbstrDataItem* counts = nullptr;
};

template <typename T>
class RegCountOperator final : public Operator {
public:
    RegCountOperator()
        : Operator(RegCountGroup(), TreeItem::GetStaticClass(), m_ArgClasses, 4),
          m_ArgClasses{DataArray<T>::GetStaticClass(), DataArray<SharedStr>::GetStaticClass(),
                       TreeItem::GetStaticClass(), DataArray<SharedStr>::GetStaticClass()} {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* regions = ArgDataItem(args, 0);
        const AbstrDataItem* names = ArgDataItem(args, 1);
        const TreeItem* container = ArgTreeItem(args, 2);
        const AbstrDataItem* partitionNames = ArgDataItem(args, 3);
        const auto* regionUnit = static_cast<const Unit<T>*>(regions->GetAbstrValuesUnit());
        const AbstrUnit* cells = regions->GetAbstrDomainUnit();
        regionUnit->UnifyDomain(names->GetAbstrDomainUnit(), UM_Throw);
        regionUnit->UnifyDomain(partitionNames->GetAbstrDomainUnit(), UM_Throw);
        // The counts are UInt32 whatever the cells' domain, so their unit is UInt32's default.
        const AbstrUnit* countUnit = Unit<UInt32>::GetStaticClass()->CreateDefault();
        if (!result.GetOld())
            result.SetNew(TreeItem::CreateCacheRoot());
        TreeItem* root = result.GetOld();

        std::vector<RegionRecord> records;
        std::vector<const AbstrDataItem*> partitions;
        {
            DataReadLock namesLock(names, true);
            DataReadLock partitionNamesLock(partitionNames, true);
            const auto* nameValues = static_cast<const DataArray<SharedStr>*>(names->GetRefObj());
            const auto* partitionValues = static_cast<const DataArray<SharedStr>*>(partitionNames->GetRefObj());
            const UInt32 n = DataPositionsOf(*regionUnit).Count();
            records.resize(n);
            std::map<const AbstrDataItem*, std::size_t> slots;
            for (UInt32 r = 0; r < n; ++r) {
                RegionRecord& record = records[r];
                const SharedStr partitionName = partitionValues->GetIndexedValue(r);
                const AbstrUnit* classes = Unit<Void>::GetStaticClass()->CreateDefault();
                if (!partitionName.empty()) {
                    const auto* found = dynamic_cast<const AbstrDataItem*>(container->FindItem(TokenID(partitionName)));
                    if (!found)
                        GetGroup().throwOperErrorF("Partition %s not found in partition container %s",
                                                   partitionName.c_str(), container->GetFullNameAsSpelt().c_str());
                    cells->UnifyDomain(found->GetAbstrDomainUnit(), UM_Throw);
                    record.partition = found;
                    record.partitionSlot = slots.emplace(found, partitions.size()).first->second;
                    if (record.partitionSlot == partitions.size())
                        partitions.push_back(found);
                    classes = found->GetAbstrValuesUnit();
                }
                const SharedStr name = nameValues->GetIndexedValue(r);
                // An empty name would be the path of the result container itself, so it names no attribute.
                if (!name.IsDefined() || name.empty())
                    GetGroup().throwOperErrorF("element %u of the region names is %s: it names no attribute", r,
                                               name.IsDefined() ? "empty" : "undefined");
                // The attribute shows the region's name as the data spell it, whatever spelling its token has.
                record.counts = CreateDataItem(root, ItemName(name.AsRange()), classes, countUnit, VC_Single);
            }
        }
        if (!mustCalc)
            return true;
        for (const AbstrDataItem* partition : partitions)
            if (!PrepareDataForUser(root, partition))
                return false;
        Count(regions, *regionUnit, cells, records, partitions);
        root->SetDataInMem();
        return true;
    }

private:
    static void Count(const AbstrDataItem* regions, const Unit<T>& regionUnit, const AbstrUnit* cells,
                      std::vector<RegionRecord>& records, const std::vector<const AbstrDataItem*>& partitions) {
        DataReadLock regionsLock(regions, false);
        std::vector<DataReadLock> partitionLocks;
        partitionLocks.reserve(partitions.size());
        for (const AbstrDataItem* partition : partitions)
            partitionLocks.emplace_back(partition, false);
        std::vector<DataWriteLock> countLocks;
        std::vector<UInt32*> counts(records.size());
        for (std::size_t r = 0; r < records.size(); ++r) {
            RegionRecord& record = records[r];
            if (record.partition)
                record.nrClasses = ReadPartition(record.partition, 0, nullptr);
            countLocks.emplace_back(record.counts, DwlType::CalcResult);
            auto view = static_cast<DataArray<UInt32>*>(record.counts->GetDataObj())->GetDataWrite(c_AllTiles);
            std::fill(view.begin(), view.end(), UInt32(0));
            counts[r] = view.data();
        }
        const IndexPositions<T> regionPositions = DataPositionsOf(regionUnit);
        const auto* regionValues = static_cast<const DataArray<T>*>(regions->GetRefObj());
        std::vector<std::vector<UInt32>> classes(partitions.size());
        for (tile_id t = 0, n = cells->GetNrTiles(); t < n; ++t) {
            regionsLock.LockTile(t);
            for (std::size_t p = 0; p < partitions.size(); ++p) {
                partitionLocks[p].LockTile(t);
                ReadPartition(partitions[p], t, &classes[p]);
            }
            const auto view = regionValues->GetDataRead(t);
            for (SizeT i = 0, m = SizeT(view.size()); i != m; ++i) {
                const UInt32 r = regionPositions(T(view[i]));
                if (r >= records.size())
                    continue;
                const RegionRecord& record = records[r];
                const UInt32 u = record.partition ? classes[record.partitionSlot][i] : 0;
                if (u < record.nrClasses)
                    ++counts[r][u];
            }
        }
        for (DataWriteLock& lock : countLocks)
            lock.Commit();
    }

    const Class* m_ArgClasses[4];
};

const std::tuple<RegCountOperator<SPoint>, RegCountOperator<WPoint>, RegCountOperator<UInt4>, RegCountOperator<UInt2>,
                 RegCountOperator<Bool>, RegCountOperator<UInt32>, RegCountOperator<UInt16>, RegCountOperator<UInt8>>
    s_RegCountOperators;

} // namespace

} // namespace kel
