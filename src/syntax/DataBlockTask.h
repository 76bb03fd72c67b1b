// Data blocks in the item tree: the values of a block written into a data item, and the operator group
// "DataArray" that makes and fills the result of a block from its domain unit, its values unit and its text.
#pragma once

#include "core/text/SharedStr.h"

namespace kel {

class AbstrDataItem;

/// Writes the values of the block text (from "[" to "]") into the item's elements under a write lock of a
/// calculation result, value by value, each under the lock of its tile, and commits. Elements after the last
/// value keep what a fresh result holds. A failure is an error of the item ("%s at\n%s%s": the error's body, the
/// offending line with a caret, the error's context), and the item keeps no partial values.
void FillDataBlockItem(AbstrDataItem* item, CharPtrRange blockText);

} // namespace kel
