#include "tree/calculation/ConstDC.h"

#include "core/actors/SuspendTrigger.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "core/objects/Class.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

/// The unnamed parameter over Void of the values unit's type, holding what `write` puts in element 0; kept in
/// memory and never stored.
template <typename Write>
TreeItem* MakeConstParam(const DataController& controller, const AbstrUnit* valuesUnit, Write write) {
    const AbstrUnit* domainUnit = Unit<Void>::GetStaticClass()->CreateDefault();
    DataItemClass::FindCertain(valuesUnit->GetUnitClass()->GetValueType(), nullptr);
    SharedPtr<AbstrDataItem> param = CreateCacheDataItem(domainUnit, valuesUnit);
    {
        MakeEndoLock endo;
        UpdateMarker::ChangeSourceLock source(param.get(), "CreateConstParam");
        SuspendTrigger::Blocker blocker;
        DataWriteLock lock(param.get(), DwlType::CalcResult);
        if (param->IsTiled())
            param->throwItemError("Operation does not support tiled data");
        write(*lock.operator->());
        param->Flags().Set(TSF_StorageDisabled);
        param->SetKeepDataState(true);
        lock.Commit();
    }
    controller.SetNew(param.get());
    return controller.GetOld();
}

} // namespace

TreeItem* NumbDC::CalcResult(bool) const {
    if (TreeItem* held = GetOld())
        return held;
    LispPtr key = GetLispRef();
    Float64 value = key.IsNumb() ? key.GetNumbVal() : 0.0;
    // The one element of a fresh Float64 array, held whole by the write lock, is written in place.
    return MakeConstParam(*this, Unit<Float64>::GetStaticClass()->CreateDefault(), [value](AbstrDataObject& data) {
        static_cast<DataArray<Float64>&>(data).GetDataWrite(c_WholeArray)[0] = value;
    });
}

const Class* NumbDC::GetDynamicClass() const {
    static Class cls(nullptr, Actor::GetStaticClass(), TokenID("NumbDC"));
    return &cls;
}

TreeItem* StringDC::CalcResult(bool) const {
    if (TreeItem* held = GetOld())
        return held;
    LispPtr key = GetLispRef();
    SharedStr value(key.GetStrngStr(), key.GetStrngEnd());
    return MakeConstParam(*this, Unit<SharedStr>::GetStaticClass()->CreateDefault(), [&value](AbstrDataObject& data) {
        static_cast<DataArray<SharedStr>&>(data).SetIndexedValue(0, value);
    });
}

const Class* StringDC::GetDynamicClass() const {
    static Class cls(nullptr, Actor::GetStaticClass(), TokenID("StringDC"));
    return &cls;
}

} // namespace kel
