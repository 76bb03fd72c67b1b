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
/// Brings the item up to Commit at once, without giving way to other work, so that values changed in it reach its
/// storage now: a failure to store them fails the item and is raised as its error.
void StoreNow(const TreeItem* item, const char* operation);
/// Whether a client asked for the update of this very item, which runs now on this thread; false for the suppliers
/// that its update brings up to date on the way.
bool IsAskedForUpdate(const TreeItem* item);
/// Whether the item is the one asked for or lies above it: the parents of the item asked for are updated as its
/// suppliers.
bool IsAskedForUpdateOrAbove(const TreeItem* item);
/// The same for the item and its whole sub-tree, depth first; false at the first update that was suspended.
bool TreeUpdateImpl(const TreeItem* item, const char* operation, InterestPtr<const TreeItem>& holder);
/// For a container or a unit that binds a writable storage: brings the items below it whose data go to that storage up
/// to Commit, so that the storage is written. Raises an error of the container, naming the storage and the first such
/// item that failed, when one did; the item keeps its own failure. Does nothing for any other item. False only when
/// the work was suspended.
bool StoredPartsUpdateImpl(const TreeItem* item, InterestPtr<const TreeItem>& holder);
/// Whether the item is a data item that has no values and nothing of its own to give it any: none in memory, none
/// written, none read or calculated by a rule of its own. One that the calculation of its parent made may get them
/// from there, and fails when that gives none.
bool HasNoSourceOfData(const TreeItem* item);

} // namespace kel
