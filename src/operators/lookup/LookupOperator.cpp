// lookup(index, values), also written values[index]: result[e] = values[index[e]], over the index's domain with the
// values' values unit. The index's values unit stands for the values' domain (it may be the default unit of its
// type). Result tiles are filled in parallel when multi-threading is on; each takes the value from the tile of the
// values' domain that holds its index value, and the undefined value where the index is undefined or names no
// element.
#include "core/values/WholeWriteScope.h"
#include "operators/element/OperArgs.h"
#include "operators/lookup/LookupGroup.h"
#include "operators/lookup/LookupKernels.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/UnitClass.h"

#include <tuple>

namespace kel {

namespace {

/// The group itself; LookupGroup also registers the lookups in it.
AbstrOperGroup& TheLookupGroup() {
    static AbstrOperGroup& group = *AbstrOperGroup::FindOrCreate("lookup");
    return group;
}

class AbstrLookupOperator : public BinaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* index = ArgDataItem(args, 0);
        const AbstrDataItem* values = ArgDataItem(args, 1);
        if (!result.GetOld()) {
            index->GetAbstrValuesUnit()->UnifyDomain(values->GetAbstrDomainUnit(), UM_AllowDefaultThis | UM_Throw);
            result.SetNew(
                CreateCacheDataItem(index->GetAbstrDomainUnit(), values->GetAbstrValuesUnit(), m_Composition));
        }
        if (!mustCalc)
            return true;
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock indexLock(index, false);
        DataReadLock valuesLock(values, false);
        DataWriteLock writeLock = LockResult(resultItem);
        const std::unique_ptr<LookupLocator> locator = MakeLocator(values);
        const AbstrDataObject* indexObject = index->GetRefObj();
        const AbstrDataObject* valuesObject = values->GetRefObj();
        AbstrDataObject* resultObject = resultItem->GetDataObj();
        const AbstrUnit* indexDomain = index->GetAbstrDomainUnit();
        const std::unique_ptr<JoinedValues> joined =
            JoinValues(*indexObject, *valuesObject, *locator, indexDomain->GetCount());
        parallel_tileloop(indexDomain->GetNrTiles(), [&](tile_id t) {
            TileLock indexTile(indexObject, t);
            TileLock resultTile(resultObject, t);
            CalcTile(*resultObject, t, *indexObject, *valuesObject, *locator, joined.get());
        });
        writeLock.Commit();
        return true;
    }

protected:
    /// Whether a tile of the result is written value by value, every one of them: so for values of a fixed size,
    /// but not for packed values, whose last block keeps the bits past the tile's end, nor for sequences.
    enum class WholeValues { Written, NotWritten };

    AbstrLookupOperator(const Class* indexClass, const Class* valuesClass, ValueComposition composition,
                        WholeValues wholeValues)
        : BinaryOperator(TheLookupGroup(), valuesClass, indexClass, valuesClass), m_Composition(composition),
          m_WholeValues(wholeValues) {}

    /// The values' domain as a unit of the index type, or the item error that names both types.
    template <typename I>
    static const Unit<I>& GetTypedDomainUnit(const AbstrDataItem* values) {
        const AbstrUnit* domain = values->GetAbstrDomainUnit();
        if (domain->GetDynamicClass() != Unit<I>::GetStaticClass())
            values->throwItemErrorF("DataItem with DomainUnit of type %s expected, but Domain is of type %s",
                                    value_traits<I>::name, domain->GetClsName());
        return static_cast<const Unit<I>&>(*domain);
    }

    virtual std::unique_ptr<LookupLocator> MakeLocator(const AbstrDataItem* values) const = 0;
    virtual std::unique_ptr<JoinedValues> JoinValues(const AbstrDataObject& index, const AbstrDataObject& values,
                                                     const LookupLocator& locator, SizeT nrIndexElements) const = 0;
    virtual void CalcTile(AbstrDataObject& result, tile_id t, const AbstrDataObject& index,
                          const AbstrDataObject& values, const LookupLocator& locator,
                          const JoinedValues* joined) const = 0;

private:
    /// The write lock on the result. Where every value of a tile is written, fresh storage need not be cleared
    /// first and may be a buffer given back lately.
    DataWriteLock LockResult(AbstrDataItem* resultItem) const {
        const WholeWriteScope wholeWrite(m_WholeValues == WholeValues::Written);
        return DataWriteLock(resultItem, DwlType::CalcResult, nullptr, false);
    }

    ValueComposition m_Composition;
    WholeValues m_WholeValues;
};

template <typename I, typename V>
class LookupOperator final : public AbstrLookupOperator {
public:
    LookupOperator()
        : AbstrLookupOperator(DataArray<I>::GetStaticClass(), DataArray<V>::GetStaticClass(),
                              IsInList<V>(Polygons{}) ? VC_Sequence : VC_Single,
                              array_traits<V>::is_sequence || array_traits<V>::is_packed ? WholeValues::NotWritten
                                                                                         : WholeValues::Written) {}

protected:
    std::unique_ptr<LookupLocator> MakeLocator(const AbstrDataItem* values) const override {
        return MakeLookupLocator<I>(GetTypedDomainUnit<I>(values));
    }
    std::unique_ptr<JoinedValues> JoinValues(const AbstrDataObject& index, const AbstrDataObject& values,
                                             const LookupLocator& locator, SizeT nrIndexElements) const override {
        return JoinLookupValues<V>(index, values, locator, nrIndexElements);
    }
    void CalcTile(AbstrDataObject& result, tile_id t, const AbstrDataObject& index, const AbstrDataObject& values,
                  const LookupLocator& locator, const JoinedValues* joined) const override {
        LookupFillTile<V>(result, t, index, values, locator, joined);
    }
};

template <typename V, typename... Is>
using LookupRow = std::tuple<LookupOperator<Is, V>...>;

template <typename... Vs>
using LookupTable = std::tuple<LookupRow<Vs, UInt8, UInt16, UInt32, Bool, UInt2, UInt4, SPoint, WPoint>...>;

} // namespace

AbstrOperGroup& LookupGroup() {
    // Made with the group, so that the conversions, which ask for the group first, stand in front of the lookups
    // whatever the order in which the library's files are initialised.
    static const LookupTable<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32,
                             Float64, SharedStr, SPoint, IPoint, WPoint, UPoint, DPoint, FPoint, FPolygon, DPolygon>
        operators;
    return TheLookupGroup();
}

namespace {

// The lookups are registered while the library loads, also where no conversion asks for the group.
const AbstrOperGroup& s_Lookup = LookupGroup();

} // namespace

} // namespace kel
