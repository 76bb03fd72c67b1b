// What the utility operators share in reading their arguments.
#pragma once

#include "core/text/SharedStr.h"

namespace kel {

class TreeItem;

/// Element 0 of the string parameter at `position` (1 for the first), after CheckVoidDomainDataItem; the undefined
/// string stays undefined.
SharedStr GetFirstStringValueOrUndefined(const TreeItem* item, unsigned position);

} // namespace kel
