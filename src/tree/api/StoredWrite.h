// Values that a client writes through the exported functions into an item read from a storage that takes them back
// are the model's own data: they go to that storage when the write is committed, not only when a later update of
// the item happens to come, so that a client that ends its session after the write keeps them.
#pragma once

namespace kel {

class AbstrDataItem;

/// Before any write of a client into the item, by a call, a write lock or a copy, and before anything changes: values
/// written into an item whose place fails could not be read, so the write is refused with the reason that a read
/// gives. That place is below a container whose rule fails or an item whose data failed, or over a domain or values
/// unit that failed.
void RefuseWriteIntoFailedPlace(const AbstrDataItem* item);

/// After a committed write of the item's own values, once no write lock on it is left: an item whose storage can be
/// written has its values written there now, completely, without giving way to other work; any other item keeps
/// them in memory. A failure to write fails the item and is raised as its error.
void StoreWrittenValues(const AbstrDataItem* item);

} // namespace kel
