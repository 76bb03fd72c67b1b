// The suppliers that the stored property values of an item name.
#pragma once

#include "core/actors/Actor.h"

namespace kel {

class TreeItem;

/// Offers the visitor the suppliers of every stored value of a property that names suppliers ("=" texts, which
/// are read as expressions in the item's context). Answers AVS_SuspendedOrFailed as soon as one visit does.
ActorVisitState VisitStoredPropSuppliers(const TreeItem* item, ActorVisitor& visitor);
/// For an item whose storage name holds the data folders that the model sets: the latest time that one of those
/// settings came or went, which changes the file it names as a change of a setting does; 0 for other items.
unsigned FolderSettingsListChangeRead(const TreeItem* item);

} // namespace kel
