// The group "lookup": the lookups of an index into values, and the conversions of values into a unit's type that
// are also written lookup(unit, values).
#pragma once

#include "tree/calculation/operators/OperGroups.h"

namespace kel {

/// The group, with the lookups of an index into values registered in it on its first use; the conversions, which
/// register in it after that, stand in front of them.
AbstrOperGroup& LookupGroup();

} // namespace kel
