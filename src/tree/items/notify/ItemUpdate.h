// Bringing items up to date for the client, a step at a time: the client's idle loop calls these until they answer
// true, and the work yields when input waits.
#pragma once

#include "core/actors/InterestPtr.h"

namespace kel {

class TreeItem;

/// Brings the item up to Commit, keeping an interest in it in `holder` while it works. Items in a template, items
/// that are done and failed items are passed over. False only when the work was suspended; `operation` is the
/// caller's label.
bool ItemUpdateImpl(const TreeItem* item, const char* operation, InterestPtr<const TreeItem>& holder);
/// Whether a client asked for the update of this very item, which runs now on this thread; false for the suppliers
/// that its update brings up to date on the way.
bool IsAskedForUpdate(const TreeItem* item);
/// The same for the item and its whole sub-tree, depth first; false at the first update that was suspended.
bool TreeUpdateImpl(const TreeItem* item, const char* operation, InterestPtr<const TreeItem>& holder);

} // namespace kel
