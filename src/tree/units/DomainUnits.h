// What a unit must be to serve as the domain of an attribute, said in the words a modeller reads.
#pragma once

#include "core/text/SharedStr.h"

namespace kel {

class AbstrUnit;

/// The name the modeller gave the unit: a unit that a rule gives is the rule's nameless result, which takes the last
/// part of the full name of the unit whose rule made it.
SharedStr UnitNameForMessages(const AbstrUnit* unit);

/// Why the unit numbers no elements, when its value type cannot be a domain; empty when it can.
SharedStr WhyNoElements(const AbstrUnit* unit);

} // namespace kel
