// The detail pages of an item that the client shows: the general page, the page of all properties and the explore
// page, written as HTML into a tree writer. Links use the "kel:" scheme, which the client turns into actions.
#pragma once

namespace kel {

class OutStreamBase;
class TreeItem;

/// What the item is, its state, units, calculation rule and storage. False when work was suspended while the
/// units were prepared: the page is then well-formed but incomplete. Errors end the page where it stands.
bool WriteGeneralPage(const TreeItem* item, OutStreamBase& out, bool showAll);
/// Every property of every class of the item, most derived class first; a password is shown masked.
void WriteAllPropsPage(const TreeItem* item, OutStreamBase& out, bool showAll);
/// The sub-items, the namespaces that the item uses and its parents, each item explored once.
void WriteExplorePage(const TreeItem* item, OutStreamBase& out, bool showAll);

} // namespace kel
