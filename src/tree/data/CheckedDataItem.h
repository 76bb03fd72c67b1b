// The checks that an item found by name or position is of the kind an operation needs.
#pragma once

#include "core/text/SharedStr.h"

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class TreeItem;
template <typename V>
class DataArray;

/// The item as a data item; raises "Unexpected NULL pointer" for none and the item error "cannot be casted to type
/// ..." for an item of another kind.
const AbstrDataItem* CheckedDataItem(const TreeItem* item);

/// The item as a unit, with the same two errors as CheckedDataItem.
const AbstrUnit* CheckedUnit(const TreeItem* item);

/// The data item's array as strings; the item error "cannot be casted to type ..." when it holds another type.
const DataArray<SharedStr>* CheckedStringArray(const AbstrDataItem* item);

} // namespace kel
