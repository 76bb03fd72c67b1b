// pcount(partition): for every element of the partition's values unit, the number of values of the partition that
// name it, summed over all tiles. Undefined values and values outside the unit are left out. The counts are of the
// type that counts the partition's domain (UInt8 or UInt16 for domains of those types); a count that this type cannot
// hold as a defined value is its undefined value, never its low bits. Counts start at 0, also over a domain without
// tiles. Large partitions are counted in parallel parts, whose counts add
// up to the same whatever the number of threads.
#include "core/values/ValueTraits.h"
#include "operators/element/OperArgs.h"
#include "operators/element/UnitCreators.h"
#include "operators/lookup/IndexSort.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/sequences/ParallelTileLoop.h"
#include "tree/units/DomainUnits.h"
#include "tree/units/UnitProcessor.h"

#include <tuple>

namespace kel {

namespace {

CommonOperGroup& PartCountGroup() {
    static CommonOperGroup group("pcount", oper_policy::dynamic_result_class);
    return group;
}

/// Stores the 32-bit counts in the count type; a count from the undefined value of that type up is undefined.
struct CountWriter : UnitProcessor {
    const std::vector<UInt32>* counts = nullptr;
    AbstrDataObject* result = nullptr;

    template <typename C>
    void Apply(const Unit<C>*) const {
        const std::span<C> out = static_cast<DataArray<C>&>(*result).GetDataWrite(c_AllTiles);
        constexpr UInt32 undefined = UNDEFINED_VALUE<C>();
        for (SizeT i = 0; i < SizeT(out.size()); ++i) {
            const UInt32 count = (*counts)[i];
            out[i] = count < undefined ? C(count) : C(undefined);
        }
    }
};

/// The counts are of 8, 16 or 32 bits; a domain of 64-bit values, whose counts would be of 64 bits, is refused with
/// the name of the domain and of its values type.
void RefuseUncountedDomain(const AbstrDataItem& partition, const AbstrDataItem& result) {
    const ValueClassID countType = result.GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    if (countType == ValueClassID::VT_UInt8 || countType == ValueClassID::VT_UInt16 ||
        countType == ValueClassID::VT_UInt32)
        return;
    const AbstrUnit* domain = partition.GetAbstrDomainUnit();
    SharedStr name = UnitNameForMessages(domain);
    name = name.empty() ? mySSPrintF("the domain of %s", partition.GetFullNameAsSpelt()) : "the domain " + name;
    PartCountGroup().throwOperErrorF("cannot count over %s, a unit of %s: pcount counts over domains of UInt32 "
                                     "values or narrower",
                                     name, domain->GetValueType()->GetName());
}

class AbstrPartCountOperator : public UnaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* partition = ArgDataItem(args, 0);
        const AbstrUnit* parts = partition->GetAbstrValuesUnit();
        if (!result.GetOld()) {
            const UnitRefPtr countUnit = count_unit_creator()(GetGroup(), args);
            result.SetNew(CreateCacheDataItem(parts, countUnit.get(), VC_Single));
        }
        if (!mustCalc)
            return true;
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        RefuseUncountedDomain(*partition, *resultItem);
        DataReadLock readLock(partition, false);
        DataWriteLock writeLock(resultItem, DwlType::CalcResult, nullptr, true);
        std::vector<UInt32> counts(parts->GetCount(), 0);
        Count(*partition->GetRefObj(), *partition->GetAbstrDomainUnit(), *parts, counts);
        VisitorChain<CountWriter, type_list<UInt8, UInt16, UInt32>> writer;
        writer.counts = &counts;
        writer.result = resultItem->GetDataObj();
        resultItem->GetAbstrValuesUnit()->AcceptUnitProcessor(writer);
        writeLock.Commit();
        return true;
    }

protected:
    explicit AbstrPartCountOperator(const Class* argClass)
        : UnaryOperator(PartCountGroup(), AbstrDataItem::GetStaticClass(), argClass) {}

    virtual void Count(const AbstrDataObject& partition, const AbstrUnit& domain, const AbstrUnit& parts,
                       std::vector<UInt32>& counts) const = 0;
};

template <typename P>
class PartCountOperator final : public AbstrPartCountOperator {
public:
    PartCountOperator() : AbstrPartCountOperator(DataArray<P>::GetStaticClass()) {}

protected:
    void Count(const AbstrDataObject& partition, const AbstrUnit& domain, const AbstrUnit& parts,
               std::vector<UInt32>& counts) const override {
        const auto& values = static_cast<const DataArray<P>&>(partition);
        const IndexPositions<P> positions = DataPositionsOf(static_cast<const Unit<P>&>(parts));
        const SizeT m = SizeT(counts.size());
        for (tile_id t = 0, n = domain.GetNrTiles(); t < n; ++t) {
            TileLock tile(&values, t);
            decltype(auto) view = values.GetDataRead(t);
            // The data of a domain whose one tile covers only part of its range reach past the elements of the
            // tile; those lie in no tile and name no partition.
            const SizeT size =
                domain.IsTiled() ? std::min(SizeT(view.size()), domain.GetTileCount(t)) : SizeT(view.size());
            if constexpr (IsInList<P>(Bits{})) {
                if (size == SizeT(view.size())) {
                    CountPackedValues<P::nr_bits>(counts.data(), view.begin(), view.end());
                    continue;
                }
            }
            // Parts of at least a million values each, with counts of their own when there are few partitions.
            const tile_id nrParts = m <= (1u << 20) ? tile_id(std::min<SizeT>(16, size >> 20)) : 0;
            if (nrParts < 2) {
                CountRange(view, 0, size, positions, counts.data(), m);
                continue;
            }
            std::vector<std::vector<UInt32>> partial(nrParts, std::vector<UInt32>(m, 0));
            parallel_tileloop(nrParts, [&](tile_id part) {
                const SizeT first = SizeT(UInt64(size) * part / nrParts);
                const SizeT last = SizeT(UInt64(size) * (part + 1) / nrParts);
                CountRange(view, first, last, positions, partial[part].data(), m);
            });
            for (const auto& part : partial)
                for (SizeT i = 0; i < m; ++i)
                    counts[i] += part[i];
        }
    }

private:
    template <typename View>
    static void CountRange(const View& view, SizeT first, SizeT last, const IndexPositions<P>& positions,
                           UInt32* counts, SizeT m) {
        for (SizeT i = first; i < last; ++i) {
            const UInt32 k = positions(P(view[i]));
            if (k < m)
                ++counts[k];
        }
    }
};

const std::tuple<PartCountOperator<UInt8>, PartCountOperator<UInt16>, PartCountOperator<UInt32>,
                 PartCountOperator<Bool>, PartCountOperator<UInt2>, PartCountOperator<UInt4>, PartCountOperator<SPoint>,
                 PartCountOperator<WPoint>>
    s_PartCountOperators;

} // namespace

} // namespace kel
