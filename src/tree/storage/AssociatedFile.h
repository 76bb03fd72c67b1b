// The storage that an item's data come from, as pages and clients name it.
#pragma once

#include "core/text/SharedStr.h"

namespace kel {

class TreeItem;

/// The name of the storage manager of the item's storage parent; empty without a storage parent or manager.
SharedStr AssociatedFileName(const TreeItem* item);
/// The class name of that storage manager; empty likewise.
SharedStr AssociatedFileType(const TreeItem* item);

} // namespace kel
