// The text of a named property of an item as rules read it, shared by the operator that gives it and by the
// calculation cache, which must tell a result made from another text apart.
#pragma once

#include "core/text/SharedStr.h"

namespace kel {

class TreeItem;

/// The text of the property `name` of the item; where it is empty there, that of the item's source item, and so on
/// along the chain of source items. Raises "PropValue: Property %s is not defined for the class of this item" on
/// the item when its class and their bases define no property of that name.
SharedStr PropValueText(const TreeItem* item, const SharedStr& name);

/// The time stamp of the latest change of a stored property of the item or of an item that it refers to, along the
/// chain that PropValueText and the properties taken over from referred items follow; 0 when none changed.
unsigned LastPropertyTextChange(const TreeItem* item);

/// The latest time stamp of a change of a stored property of any item, which a rule that reads no such text need
/// not look further into; 0 when none changed.
unsigned LatestPropertyTextChangeAnywhere();
void NotePropertyTextChange(unsigned ts);

} // namespace kel
