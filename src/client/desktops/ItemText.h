// The few item questions that views and desktops ask through the exported functions: texts of named properties,
// names and labels, and direct sub-items by name. Every IString handed out is released here.
#pragma once

#include "core/api/Errors.h"
#include "tree/api/DataItems.h"
#include "tree/api/ParseResult.h"
#include "tree/api/Tree.h"

#include <string>

namespace kel::item {

/// Data items and units are tree items; the exported interface declares them apart, so the client converts here.
inline const KEL_TreeItem* AsItem(const KEL_DataItem* d) {
    return reinterpret_cast<const KEL_TreeItem*>(d);
}
inline const KEL_TreeItem* AsItem(const KEL_Unit* u) {
    return reinterpret_cast<const KEL_TreeItem*>(u);
}

/// The text of a string object, which is released; "" for none.
std::string TakeIString(KEL_IString* s);

/// A tree-item property by name as text; "" when the item or the property is missing.
std::string Property(const KEL_TreeItem* item, const char* name);
void SetProperty(KEL_TreeItem* item, const char* name, const std::string& text);

std::string Name(const KEL_TreeItem* item);
/// "@" for no item.
std::string FullName(const KEL_TreeItem* item);
/// The "Label", or the item's name when the label is empty.
std::string LabelOf(const KEL_TreeItem* item);
/// Writes "Label" only when the text differs from LabelOf.
void SetLabel(KEL_TreeItem* item, const std::string& text);

/// The direct sub-item of that name (names compare without regard to case); ancestors are never searched.
KEL_TreeItem* FindSubItem(const KEL_TreeItem* parent, const std::string& name);

/// The text equal ignoring case.
bool SameText(const std::string& a, const std::string& b);

} // namespace kel::item
