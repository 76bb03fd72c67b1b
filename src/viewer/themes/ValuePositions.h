// The position of each value of an item in the range of a unit: its index in that unit.
#pragma once

#include "core/actors/InterestPtr.h"
#include "core/objects/ValueClass.h"
#include "core/values/ElementRules.h"
#include "operators/lookup/IndexPositions.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/themes/AllTilesReadLock.h"

#include <cmath>
#include <vector>

namespace kel {

inline constexpr UInt32 c_NoValuePosition = UInt32(c_NoPosition);

/// Calls `each(i, position)` for every element of the item, over all its tiles in order, with the position of the
/// element's value in the range of `unit`: its index in that unit, c_NoValuePosition for an undefined value or one
/// outside the range.
template <typename Each>
void ForEachPosition(const AbstrDataItem* item, const AbstrUnit* unit, Each each) {
    InterestPtr<const TreeItem> interest(item);
    AllTilesReadLock lock(item);
    const AbstrDataObject* data = item->GetRefObj();
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    const UInt32 nrTiles = domain->GetNrTiles();
    SizeT i = 0;
    auto typed = [&]<typename I>() {
        const IndexPositions<I> of = DataPositionsOf(static_cast<const Unit<I>&>(*unit));
        for (UInt32 t = 0; t < nrTiles; ++t) {
            const TileLock tileLock(data, t);
            const auto values = debug_valcast<I>(data)->GetDataRead(nrTiles > 1 ? t : c_AllTiles);
            for (const I& v : values)
                each(i++, of(v));
        }
    };
    switch (unit->GetValueType()->GetValueClassID()) {
    case ValueClassID::VT_UInt8: typed.template operator()<UInt8>(); return;
    case ValueClassID::VT_UInt16: typed.template operator()<UInt16>(); return;
    case ValueClassID::VT_UInt32: typed.template operator()<UInt32>(); return;
    case ValueClassID::VT_SPoint: typed.template operator()<SPoint>(); return;
    case ValueClassID::VT_WPoint: typed.template operator()<WPoint>(); return;
    default: break;
    }
    // Other integral units count from their lower bound.
    Float64 lower = 0, upper = 0;
    unit->GetRangeAsFloat64(&lower, &upper);
    const Float64 count = Float64(unit->GetCount());
    std::vector<Float64> values;
    for (UInt32 t = 0; t < nrTiles; ++t) {
        values.resize(domain->GetTileCount(t));
        data->GetValuesAsFloat64Array(0, SizeT(values.size()), values.data(), t);
        for (Float64 v : values) {
            const Float64 p = v - lower;
            each(i++, std::isfinite(v) && p >= 0 && p < count && p == std::floor(p) ? UInt32(p) : c_NoValuePosition);
        }
    }
}

} // namespace kel
