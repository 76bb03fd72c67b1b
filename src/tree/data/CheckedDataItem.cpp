#include "tree/data/CheckedDataItem.h"

#include "core/errors/KelException.h"
#include "tree/data/AbstrDataItem.h"

namespace kel {

const AbstrDataItem* CheckedDataItem(const TreeItem* item) {
    if (!item)
        throwErrorD("checked_valcast", "Unexpected NULL pointer");
    const auto* dataItem = dynamic_cast<const AbstrDataItem*>(item);
    if (!dataItem)
        item->throwItemErrorF("cannot be casted to type %s", "const AbstrDataItem*");
    return dataItem;
}

} // namespace kel
