// The suppliers that the stored property values of an item name.
#pragma once

#include "core/actors/Actor.h"

namespace kel {

class TreeItem;

/// Offers the visitor the suppliers of every stored value of a property that names suppliers ("=" texts, which
/// are read as expressions in the item's context). Answers AVS_SuspendedOrFailed as soon as one visit does.
ActorVisitState VisitStoredPropSuppliers(const TreeItem* item, ActorVisitor& visitor);

} // namespace kel
