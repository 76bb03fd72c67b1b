#include "tree/calculation/ConstDC.h"

#include "core/actors/SuspendTrigger.h"
#include "core/actors/UpdateMarker.h"
#include "core/objects/Class.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

/// The unnamed parameter over Void with values of type T, holding what `write` puts in element 0 of its one tile;
/// kept in memory and never stored. Out of line: a constant's controller is asked for its parameter far more often
/// than it makes it, and the answer of one made before needs none of this frame.
template <typename T, typename Write>
[[gnu::noinline]] TreeItem* MakeConstParam(const DataController& controller, Write write) {
    const AbstrUnit* domainUnit = Unit<Void>::GetStaticClass()->CreateDefault();
    const AbstrUnit* valuesUnit = Unit<T>::GetStaticClass()->CreateDefault();
    SharedPtr<AbstrDataItem> param = CreateCacheDataItem(domainUnit, valuesUnit);
    bool fresh = false;
    {
        MakeEndoLock endo;
        UpdateMarker::ChangeSourceLock source(param.get(), "CreateConstParam");
        SuspendTrigger::Blocker blocker;
        auto& data = static_cast<DataArray<T>&>(*param->GetDataObj());
        // The parameter is fresh and no one else holds it: its one value is written in place, and the item is
        // left as a committed write lock leaves it. The Void domain is one element in one tile, so its shape
        // needs no question. Values that belong in the calculation cache take the lock.
        fresh = data.PrepareFreshHeapTile(param.get(), 1);
        if (fresh) {
            write(data.GetDataWrite(0));
            param->SetDataInMemKeptAndUnstored();
            param->MarkDataWritten();
        } else {
            DataWriteLock lock(param.get(), DwlType::CalcResult);
            write(data.GetDataWrite(c_WholeArray));
            param->Flags().Set(TSF_StorageDisabled);
            param->SetKeepDataState(true);
            lock.Commit();
        }
    }
    // Written in place, the parameter is still this thread's alone; the lock may have told the cache of it.
    if (fresh)
        controller.SetNewUnshared(param.get());
    else
        controller.SetNew(param.get());
    return controller.GetOld();
}

} // namespace

TreeItem* NumbDC::CalcResult(bool) const {
    if (TreeItem* held = GetOld())
        return held;
    LispPtr key = GetLispRef();
    Float64 value = key.IsNumb() ? key.GetNumbVal() : 0.0;
    return MakeConstParam<Float64>(*this, [value](std::span<Float64> values) { values[0] = value; });
}

const Class* NumbDC::GetResultClass() const {
    return DataArray<Float64>::GetStaticClass();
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
    return MakeConstParam<SharedStr>(*this, [&value](sequence_array<char>& values) { values[0] = value; });
}

const Class* StringDC::GetResultClass() const {
    return DataArray<SharedStr>::GetStaticClass();
}

const Class* StringDC::GetDynamicClass() const {
    static Class cls(nullptr, Actor::GetStaticClass(), TokenID("StringDC"));
    return &cls;
}

} // namespace kel
