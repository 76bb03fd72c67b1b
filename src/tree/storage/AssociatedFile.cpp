/*
 * Tells which storage an item's data come from by asking the manager of its storage parent, with
 * empty text when there is none.
 */
#include "tree/storage/AssociatedFile.h"

#include "core/objects/Class.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

namespace {

// Null in two cases, no storage parent or a parent without a manager, so both callers test the
// result.
const AbstrStorageManager* ManagerOf(const TreeItem* item) {
    const TreeItem* parent = item->GetStorageParent(false);
    return parent ? parent->GetStorageManager() : nullptr;
}

} // namespace

SharedStr AssociatedFileName(const TreeItem* item) {
    const AbstrStorageManager* manager = ManagerOf(item);
    return manager ? SharedStr(manager->GetNameStr()) : SharedStr();
}

SharedStr AssociatedFileType(const TreeItem* item) {
    const AbstrStorageManager* manager = ManagerOf(item);
    return manager ? SharedStr(manager->GetDynamicClass()->GetName()) : SharedStr();
}

} // namespace kel
