// index(a) and direct_index(a): the elements of a's domain in the stable order of a's values. index names them as
// elements of the domain (the lower bound added, or grid points) and has the domain as values unit; direct_index
// gives their zero-based positions as UInt32, with the domain as values unit when that is a UInt32 unit, else the
// default UInt32 unit. Data of more than one tile is refused.
#include "operators/element/OperArgs.h"
#include "operators/lookup/DomainPositions.h"
#include "operators/lookup/IndexSort.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/UnitClass.h"

#include <tuple>

namespace kel {

namespace {

CommonOperGroup& IndexGroup() {
    static CommonOperGroup group("index", oper_policy::dynamic_result_class);
    return group;
}
CommonOperGroup& DirectIndexGroup() {
    static CommonOperGroup group("direct_index");
    return group;
}

/// The frame of both: makes the result and calls Calculate under the locks, all tiles in memory.
class AbstrSortOperator : public UnaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* arg = ArgDataItem(args, 0);
        const AbstrUnit* domain = arg->GetAbstrDomainUnit();
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, ValuesUnitOf(domain), VC_Single));
        if (!mustCalc)
            return true;
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock readLock(arg, true);
        DataWriteLock writeLock(resultItem, DwlType::CalcResult, nullptr, true);
        std::vector<UInt32> order(HeldCount(domain));
        SortPositions(*arg->GetRefObj(), order);
        if (m_NamesElements)
            WriteElementsAt(*resultItem->GetDataObj(), domain, order);
        else {
            auto out = static_cast<DataArray<UInt32>*>(resultItem->GetDataObj())->GetDataWrite(c_AllTiles);
            std::copy(order.begin(), order.end(), out.begin());
        }
        writeLock.Commit();
        return true;
    }

protected:
    AbstrSortOperator(AbstrOperGroup& group, const Class* resultClass, const Class* argClass, bool namesElements)
        : UnaryOperator(group, resultClass, argClass), m_NamesElements(namesElements) {}

    /// The positions 0 .. n-1 in the stable order of the values; a tiled array refuses to be read whole.
    virtual void SortPositions(const AbstrDataObject& values, std::span<UInt32> order) const = 0;

private:
    const AbstrUnit* ValuesUnitOf(const AbstrUnit* domain) const {
        if (m_NamesElements || domain->GetUnitClass() == Unit<UInt32>::GetStaticClass())
            return domain;
        return Unit<UInt32>::GetStaticClass()->CreateDefault();
    }

    bool m_NamesElements;
};

template <typename T, bool NamesElements>
class SortOperator final : public AbstrSortOperator {
public:
    SortOperator()
        : AbstrSortOperator(NamesElements ? IndexGroup() : DirectIndexGroup(),
                            NamesElements ? AbstrDataItem::GetStaticClass() : DataArray<UInt32>::GetStaticClass(),
                            DataArray<T>::GetStaticClass(), NamesElements) {}

protected:
    void SortPositions(const AbstrDataObject& values, std::span<UInt32> order) const override {
        decltype(auto) view = static_cast<const DataArray<T>&>(values).GetDataRead(c_AllTiles);
        SortedPositions<T>(order, view);
    }
};

/// index(a) of a with values of type T: the elements of the domain.
template <typename T>
using IndexOperator = SortOperator<T, true>;
/// direct_index(a) of a with values of type T: the zero-based positions.
template <typename T>
using DirectIndexOperator = SortOperator<T, false>;

template <typename... Ts>
using SortOperators = std::tuple<IndexOperator<Ts>..., DirectIndexOperator<Ts>...>;

const SortOperators<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32, Float64,
                    SharedStr, SPoint, IPoint, WPoint, UPoint, DPoint, FPoint>
    s_SortOperators;

} // namespace

} // namespace kel
