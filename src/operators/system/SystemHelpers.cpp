/*
 * Reads one string argument: the check comes first, as the static cast relies on it, and the lock
 * is held until the element is read.
 */
#include "operators/system/SystemHelpers.h"

#include "operators/element/OperArgs.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"

namespace kel {

SharedStr GetFirstStringValueOrUndefined(const TreeItem* item, unsigned position) {
    CheckVoidDomainDataItem(item, position);
    const auto* dataItem = static_cast<const AbstrDataItem*>(item);
    PreparedDataReadLock lock(dataItem, true);
    return CheckedStringArray(dataItem)->GetIndexedValue(0);
}

} // namespace kel
