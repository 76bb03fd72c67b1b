// How a view asks the host program to show a page, such as the value information of an element.
#pragma once

#include "core/values/Shapes.h"

#include <string>

namespace kel {

class TreeItem;

/// The host's function, called as (item, action text, record, x, y, add to history, is address).
using ViewActionFunc = void (*)(const TreeItem* item, const char* action, Int32 record, Int32 x, Int32 y,
                                Int32 addToHistory, Int32 isAddress);

/// Keeps the host's function; null forgets it.
void SetViewActionFunc(ViewActionFunc func);
/// The action that asks for the value information of the element: "dp.vi.attr!" and the element as a signed 32-bit
/// number, -1 for no element.
std::string ElementInfoAction(UInt32 element);
/// Asks the host to show the value information of the element of the item (`ElementInfoAction`); nothing without a
/// function or item.
void ShowElementInfo(const TreeItem* item, UInt32 element);

} // namespace kel
