// What the themes and layers ask of the data items they show, said once.
#pragma once

#include "core/objects/ValueClass.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/units/AbstrUnit.h"

namespace kel {

/// A number that grows with every change of the item's data, so that caches keyed by it never meet old data;
/// 0 for no item.
inline UInt64 ChangeStampOf(const AbstrDataItem* item) {
    return item ? UInt64(item->GetLastChangeTS()) + 1 : 0;
}

/// One value for all entities: an attribute over a void domain.
inline bool IsParameter(const AbstrDataItem* item) {
    return item && item->GetAbstrDomainUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_Void;
}

} // namespace kel
