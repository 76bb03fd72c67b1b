// Values that a user changed in a view are the model's own data: where they come from a storage that can be
// written, they go back to it at once, so that they outlive the session.
#pragma once

namespace kel {

class AbstrDataItem;

/// After a committed edit of the item's own values: writes them to the item's storage when that storage can be
/// written, and leaves them in memory otherwise. The write runs to its end without giving way; a failure to write
/// fails the item and is raised.
void StoreEditedData(const AbstrDataItem* item);

} // namespace kel
