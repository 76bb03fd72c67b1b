// Reading the one value of a parameter: a data item over the Void domain whose element 0 is its value.
#pragma once

#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"

namespace kel {

/// Element 0 of a data item of value type T, its data prepared first and read under a lock of all tiles.
template <typename T>
T GetParameterValue(const AbstrDataItem* item) {
    PreparedDataReadLock lock(item, true);
    return static_cast<const DataArray<T>*>(item->GetRefObj())->GetIndexedValue(0);
}

} // namespace kel
