/*
 * Narrows a tree item, or the object a data item refers to, with dynamic_cast and raises an error
 * when the cast fails, so callers get a pointer they need not test.
 */
#include "tree/data/CheckedDataItem.h"

#include "core/errors/KelException.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/AbstrUnit.h"

namespace kel {

namespace {

/// The item as a T, named in the error by `typeName`.
template <typename T>
const T* CheckedItem(const TreeItem* item, const char* typeName) {
    // Null is tested apart because the type error below is raised through the item itself.
    if (!item)
        throwErrorD("checked_valcast", "Unexpected NULL pointer");
    const auto* typed = dynamic_cast<const T*>(item);
    if (!typed)
        item->throwItemErrorF("cannot be casted to type %s", typeName);
    return typed;
}

} // namespace

const AbstrDataItem* CheckedDataItem(const TreeItem* item) {
    return CheckedItem<AbstrDataItem>(item, "const AbstrDataItem*");
}

const AbstrUnit* CheckedUnit(const TreeItem* item) {
    return CheckedItem<AbstrUnit>(item, "const AbstrUnit*");
}

const DataArray<SharedStr>* CheckedStringArray(const AbstrDataItem* item) {
    // A null object fails this cast too and gives the same error.
    const auto* array = dynamic_cast<const DataArray<SharedStr>*>(item->GetRefObj());
    if (!array)
        item->throwItemErrorF("cannot be casted to type %s", "const DataArray<SharedStr>*");
    return array;
}

} // namespace kel
