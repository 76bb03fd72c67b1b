// Values that a client writes through the exported functions into an item read from a storage that takes them back
// are the model's own data: they go to that storage when the write is committed, not only when a later update of
// the item happens to come, so that a client that ends its session after the write keeps them.
#pragma once

namespace kel {

class AbstrDataItem;

/// After a committed write of the item's own values, once no write lock on it is left: an item whose storage can be
/// written has its values written there now, completely, without giving way to other work; any other item keeps
/// them in memory. A failure to write fails the item and is raised as its error.
void StoreWrittenValues(const AbstrDataItem* item);

} // namespace kel
