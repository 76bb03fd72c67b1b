// The item helpers of the client in the plain texts that the desktops keep: the desktop manager works with
// std::string so that its texts are tested without Qt's strings in the way.
#pragma once

#include "client/app/ItemHelpers.h"

#include <string>

namespace kel::item {

using kel::AsDataItem;
using kel::AsItem;

/// The text of a string object, which is released; "" for none.
std::string TakeIString(KEL_IString* s);

/// A property by name as text; "" when the item or the property is missing.
std::string Property(const KEL_TreeItem* item, const char* name);
void SetProperty(KEL_TreeItem* item, const char* name, const std::string& text);

std::string Name(const KEL_TreeItem* item);
/// "@" for no item.
std::string FullName(const KEL_TreeItem* item);
std::string LabelOf(const KEL_TreeItem* item);
void SetLabel(KEL_TreeItem* item, const std::string& text);
/// The direct sub-item of that name; ancestors are never searched.
KEL_TreeItem* FindSubItem(const KEL_TreeItem* parent, const std::string& name);

/// The texts equal ignoring case.
bool SameText(const std::string& a, const std::string& b);

} // namespace kel::item
