// Counting what an integrity check found: the elements of its result that are false.
#pragma once

#include "core/values/Shapes.h"

namespace kel {

class TreeItem;

/// The number of false elements of the check result's data, over all tiles: the last item of the result's chain of
/// referred items is prepared (without suspension, failures raised) and read-locked. A result that is no data item,
/// or whose values are not Bool, raises an error.
SizeT CountFailedIntegrityElements(const TreeItem* checkResult);

} // namespace kel
