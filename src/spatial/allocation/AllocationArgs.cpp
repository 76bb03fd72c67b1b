/*
 * Binds arguments and status for allocation operators: the type names' domain is vetted before
 * use, the status text is committed under a write lock, and a range start becomes an unsigned
 * offset.
 */
#include "spatial/allocation/AllocationArgs.h"

#include "core/objects/ValueClass.h"
#include "core/text/Format.h"
#include "operators/element/OperArgs.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/AbstrUnit.h"

namespace kel {

const AbstrUnit* LandUseTypeUnit(const TreeItem* typeNames) {
    const AbstrDataItem* names = CheckedDataItem(typeNames);
    const AbstrUnit* types = names->GetAbstrDomainUnit();
    if (types->GetValueType()->GetValueClassID() != ValueClassID::VT_UInt8)
        RefuseArgument(names, 1,
                       mySSPrintF("DataItem with DomainUnit of type %s expected, but Domain is of type %s",
                                  value_traits<UInt8>::name, types->GetClsName())
                           .c_str());
    const SizeT nrTypes = types->GetCount(true);
    // A count of 256 is refused too, so the highest position is 254.
    KEL_CHECK(nrTypes < 256);
    return types;
}

void WriteStatusText(AbstrDataItem* item, const SharedStr& text) {
    DataWriteLock lock(item, DwlType::CalcResult);
    debug_valcast<SharedStr>(lock.operator->())->SetIndexedValue(0, text);
    lock.Commit();
}

UInt32 LowerBound(const AbstrUnit* unit) {
    Float64 lower = 0;
    Float64 upper = 0;
    unit->GetRangeAsFloat64(&lower, &upper);
    // A negative or NaN bound gives 0, as does one that UInt32 cannot hold, whose conversion would
    // be undefined; 2.7 gives 2.
    return lower > 0 && lower < 4294967296.0 ? UInt32(lower) : 0;
}

} // namespace kel
