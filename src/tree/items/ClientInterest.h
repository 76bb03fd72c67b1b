// The interests and references that programs hold in items through the exported functions, apart from those that
// the tree and the calculation hold: a program gives back only what it took. Also the mark of the items that
// programs add or take away.
#pragma once

namespace kel {

class TreeItem;

/// Takes a reference and an interest of the item for a program, and counts them as the program's. An interest that
/// the item refuses (a failed item) is not counted, and the failure passes on.
void TakeClientInterest(const TreeItem* item);

/// Gives back one interest and reference that a program took with TakeClientInterest. Without one the call changes
/// nothing and answers false: the interests that the calculation holds in the item are not the program's to give back.
bool GiveBackClientInterest(const TreeItem* item);

/// Takes a reference of the item for a program, and counts it as the program's.
void TakeClientReference(const TreeItem* item);

/// Gives back one reference that a program took with TakeClientReference. Without one the call changes nothing and
/// answers false: the references that the tree, other items and the calculation hold are not the program's.
bool GiveBackClientReference(const TreeItem* item);

/// An item that a program adds to a model or takes out of it through the exported functions changes the
/// configuration as a new rule does: the change takes a time stamp of its own, so that the session counts its
/// configuration as changed since it was opened, and a program that asks before closing saves the item.
void NoteItemsChangedByClient();

} // namespace kel
