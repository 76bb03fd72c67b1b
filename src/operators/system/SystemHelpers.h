// What the utility operators share in reading their arguments.
#pragma once

#include "core/text/SharedStr.h"

namespace kel {

class TreeItem;

/// Element 0 of a string parameter, after CheckVoidDomainDataItem; the undefined string stays undefined.
SharedStr GetFirstStringValueOrUndefined(const TreeItem* item);

} // namespace kel
