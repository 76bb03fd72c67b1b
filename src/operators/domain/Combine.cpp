// combine(u1, ..., un): the cartesian product of units, a UInt32 unit with one element per combination of one
// element of each argument, the last argument varying fastest; its sub-item nr_k tells, per combination, which
// element of the k-th argument it holds.
#include "core/text/SharedStr.h"
#include "operators/domain/UnitDispatch.h"
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"

#include <algorithm>

namespace kel {

namespace {

CommonOperGroup& CombineGroup() {
    static CommonOperGroup group("combine", oper_policy::allow_extra_args);
    return group;
}

const AbstrUnit* UnitArg(const ArgSeqType& args, std::size_t k) {
    return CheckedUnit(ArgTreeItem(args, k));
}

/// The element count of the argument at the position. A count that cannot be known (tiles with gaps between them
/// leave the upper bound undefined) is refused on that argument, not taken as the largest count.
UInt32 ArgCount(const ArgSeqType& args, std::size_t k) {
    const AbstrUnit* unit = UnitArg(args, k);
    const SizeT count = unit->GetCount(false, c_AllTiles);
    if (count == c_UndefinedCount)
        RefuseArgument(unit, unsigned(k + 1), "Cardinality is undefined");
    return UInt32(count);
}

/// Writes, for i in [0, n), the value of ordinal (i / stride) mod count, as runs of `stride` equal values.
template <typename T>
void FillCombination(AbstrDataObject* object, const Unit<T>* unit, UInt32 n, UInt64 stride, UInt32 count) {
    const OrdinalValues<T> valueOf(unit);
    auto values = static_cast<DataArray<T>*>(object)->GetDataWrite(c_AllTiles);
    UInt64 i = 0;
    while (i < n)
        for (UInt32 v = 0; v != count && i < n; ++v) {
            const T value = valueOf(v);
            const UInt64 end = std::min<UInt64>(n, i + stride);
            if constexpr (IsInList<T>(Bits{}))
                for (; i != end; ++i)
                    values[SizeT(i)] = value;
            else {
                std::fill(values.begin() + i, values.begin() + end, value);
                i = end;
            }
        }
}

class UnitCombineOperator final : public Operator {
public:
    UnitCombineOperator() : Operator(CombineGroup(), Unit<UInt32>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        AbstrUnit* product = Unit<UInt32>::GetStaticClass()->CreateResultUnit(result.GetOld());
        result.SetNew(product);
        const std::size_t n = args.size();
        UInt32 total = 1;
        if (mustCalc) {
            for (std::size_t k = n; k-- != 0;) {
                const UInt64 wide = UInt64(ArgCount(args, k)) * total;
                if (wide > 0xFFFFFFFFull)
                    throwCheckFailed(__FILE__, __LINE__,
                                     "Error in Combine operator: the product of the cardinalities of the arguments "
                                     "exceeds Max(UInt32)");
                total = UInt32(wide);
            }
            product->SetCount(total);
        }
        UInt64 stride = 1;
        for (std::size_t k = n; k-- != 0;) {
            const AbstrUnit* unit = UnitArg(args, k);
            const SharedStr name = mySSPrintF("nr_%d", int(k + 1));
            AbstrDataItem* sub = CreateDataItem(product, TokenID(name.c_str()), product, unit, VC_Single);
            if (!mustCalc)
                continue;
            const UInt32 count = ArgCount(args, k);
            DataWriteLock lock(sub, DwlType::CalcResult);
            if (count != 0)
                Fill(lock.operator->(), unit, total, stride, count);
            lock.Commit();
            stride *= count;
        }
        return true;
    }

private:
    static void Fill(AbstrDataObject* object, const AbstrUnit* unit, UInt32 n, UInt64 stride, UInt32 count) {
        const bool typed = DispatchUnit(CountedUnitTypes{}, unit, [&](const auto* typedUnit) {
            FillCombination(object, typedUnit, n, stride, count);
        });
        if (!typed)
            for (UInt32 i = 0; i != n; ++i)
                object->SetValueAsUInt32(i, UInt32((i / stride) % count));
    }
};

const UnitCombineOperator s_UnitCombineOperator;

} // namespace

} // namespace kel
