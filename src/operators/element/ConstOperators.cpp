// The constants of rules: "const"(parameter, unit) spreads one value over a domain; "true", "false" and "pi" are
// parameters of their own.
#include "core/errors/KelException.h"
#include "core/values/BitSequence.h"
#include "operators/element/ElementFrame.h"
#include "operators/element/ElementTypeLists.h"
#include "operators/element/OperArgs.h"
#include "operators/element/OperatorsOver.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/sequences/ParallelTileLoop.h"
#include "tree/units/DomainUnits.h"

#include <algorithm>
#include <limits>
#include <numbers>

namespace kel {

namespace {

CommonOperGroup& ConstGroup() {
    static CommonOperGroup group("const");
    return group;
}

/// Every element of the tile set to the value; a text is copied into the tile's own buffer for every element.
template <typename T>
void FillTile(typename DataArray<T>::write_view tile, const T& value) {
    if constexpr (array_traits<T>::is_packed) {
        FillBits(tile.begin(), tile.end(), value);
    } else if constexpr (std::is_same_v<T, SharedStr>) {
        const SizeT n = tile.size();
        const std::uint64_t bytes = std::uint64_t(value.IsDefined() ? value.size() : 0) * n;
        if (bytes >= std::numeric_limits<SizeT>::max())
            throwKelErrD("Overflow in multiplication");
        tile.data_reserve(SizeT(bytes));
        for (SizeT i = 0; i < n; ++i)
            tile[i] = value;
    } else {
        std::fill(tile.begin(), tile.end(), value);
    }
}

/// "const" of a parameter of type T and a unit: an attribute over the unit, with the parameter's values unit, whose
/// every element is the parameter's value, also an undefined one.
template <typename T>
class ConstAttrOperator final : public BinaryOperator {
public:
    ConstAttrOperator()
        : BinaryOperator(ConstGroup(), DataArray<T>::GetStaticClass(), DataArray<T>::GetStaticClass(),
                         AbstrUnit::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        KEL_PRECONDITION(args.size() == 2);
        const AbstrDataItem* param = ArgDataItem(args, 0);
        if (!IsVoidUnit(param->GetAbstrDomainUnit()))
            RefuseArgument(param, 1, "Should have a void domain");
        const AbstrUnit* domain = ArgUnit(args, 1);
        // Any unit passes the operator's choice, but only some number elements: over one that does not, the result
        // would be an attribute without values that looks calculated.
        if (const SharedStr why = WhyNoElements(domain); !why.empty())
            throwErrorF("const", "%s", why);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, param->GetAbstrValuesUnit(), VC_Single));
        if (mustCalc)
            Calculate(static_cast<AbstrDataItem*>(result.GetOld()), param, domain);
        return true;
    }

private:
    static void Calculate(AbstrDataItem* resultItem, const AbstrDataItem* param, const AbstrUnit* domain) {
        DataReadLock readLock(param, true);
        const T value = static_cast<const DataArray<T>*>(param->GetRefObj())->GetIndexedValue(0);
        DataWriteLock writeLock(resultItem, DwlType::CalcResult, nullptr, false);
        auto* out = static_cast<DataArray<T>*>(resultItem->GetDataObj());
        parallel_tileloop(domain->GetNrTiles(), [&](tile_id t) {
            TileLock tile(out, t);
            FillTile<T>(out->GetDataWrite(t), value);
        });
        writeLock.Commit();
    }
};

/// A parameter of type T with a fixed value, with the default unit of T: "true", "false", "pi".
template <typename T>
class ConstParamOperator final : public Operator {
public:
    ConstParamOperator(AbstrOperGroup& group, T value)
        : Operator(group, DataArray<T>::GetStaticClass()), m_Value(value) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType&, bool mustCalc) const override {
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(Unit<Void>::GetStaticClass()->CreateDefault(),
                                              Unit<T>::GetStaticClass()->CreateDefault(), VC_Single));
        if (mustCalc) {
            auto* item = static_cast<AbstrDataItem*>(result.GetOld());
            DataWriteLock lock(item, DwlType::CalcResult);
            static_cast<DataArray<T>*>(lock.operator->())->SetIndexedValue(0, m_Value);
            lock.Commit();
        }
        return true;
    }

private:
    T m_Value;
};

CommonOperGroup& TrueGroup() {
    static CommonOperGroup group("true");
    return group;
}
CommonOperGroup& FalseGroup() {
    static CommonOperGroup group("false");
    return group;
}
CommonOperGroup& PiGroup() {
    static CommonOperGroup group("pi");
    return group;
}

// The group tries the types in the order written here.
const OperatorsOver<ConstAttrOperator,
                    type_list<DPoint, FPoint, UPoint, IPoint, WPoint, SPoint, SharedStr, Bool, Float64, Float32, Int8,
                              Int16, Int32, Int64, UInt2, UInt4, UInt8, UInt16, UInt32, UInt64>>
    s_ConstAttrOperators;

const ConstParamOperator<Bool> s_True(TrueGroup(), Bool(1));
const ConstParamOperator<Bool> s_False(FalseGroup(), Bool(0));
const ConstParamOperator<Float64> s_Pi(PiGroup(), std::numbers::pi);

} // namespace

} // namespace kel
