// Between elements of a domain and their zero-based positions, for a domain known only as AbstrUnit: the unit's
// value type (one of the eight index types) is found by a unit processor; any other type raises "Illegal Abstract".
#pragma once

#include "tree/data/AbstrDataObject.h"
#include "tree/units/AbstrUnit.h"

#include <span>

namespace kel {

/// Writes, into the untiled data of the domain's type, the element at each position; the undefined value (0 for
/// packed values) where the position is c_NoPosition.
void WriteElementsAt(AbstrDataObject& out, const AbstrUnit* domain, std::span<const UInt32> positions);

/// The position of each element that the untiled data of the domain's type holds; c_NoPosition for an undefined
/// value or one outside the domain.
void ReadPositionsOf(const AbstrDataObject& elements, const AbstrUnit* domain, std::span<UInt32> positions);

} // namespace kel
