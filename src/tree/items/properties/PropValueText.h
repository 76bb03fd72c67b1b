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

} // namespace kel
