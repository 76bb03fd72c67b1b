// Free names for the sub-items that views make below their context items and next to the data they copy.
#pragma once

#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"

namespace kel {

class TreeItem;

/// The first of prefix0, prefix1, ... that names no sub-item of `container` (names compare as tokens do).
TokenID UniqueSubItemName(const TreeItem* container, const char* prefix);
/// The same with the item's own name, as it is spelled, as prefix.
TokenID UniqueSubItemNameFor(const TreeItem* container, const TreeItem* item);
/// `name` while no sub-item of `container` has it; else the name without its trailing digits and, when more than
/// four characters are left, without a trailing "Copy", followed by "Copy" and the first free number: a taken
/// Pop gives PopCopy0, a taken PopCopy0 gives PopCopy1. The copy keeps the spelling of `name`, also where the
/// token table met the name first in another case.
SharedStr CopyName(const TreeItem* container, const char* name);

} // namespace kel
