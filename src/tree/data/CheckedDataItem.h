// The one check that an item found by name or position is a data item.
#pragma once

namespace kel {

class AbstrDataItem;
class TreeItem;

/// The item as a data item; raises "Unexpected NULL pointer" for none and the item error "cannot be casted to type
/// ..." for an item of another kind.
const AbstrDataItem* CheckedDataItem(const TreeItem* item);

} // namespace kel
