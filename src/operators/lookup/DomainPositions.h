// Between elements of a domain and their zero-based positions, for a domain known only as AbstrUnit: the unit's
// value type (one of the eight index types) is found by a unit processor; any other type raises "Illegal Abstract".
#pragma once

#include "tree/data/AbstrDataObject.h"
#include "tree/units/AbstrUnit.h"

#include <span>

namespace kel {

/// The elements that the untiled data of a domain hold: all of them, or those of its one tile where that tile covers
/// only part of the range; the data past them lie in no tile and have no value.
inline SizeT HeldCount(const AbstrUnit* domain) {
    return domain->IsTiled() && domain->GetNrTiles() == 1 ? domain->GetTileCount(0) : domain->GetCount();
}

/// Writes, into the untiled data of the domain's type, the element at each position; the undefined value (0 for
/// packed values) where the position is c_NoPosition.
void WriteElementsAt(AbstrDataObject& out, const AbstrUnit* domain, std::span<const UInt32> positions);

/// The position of each element that the untiled data of the domain's type holds; c_NoPosition for an undefined
/// value or one outside the domain.
void ReadPositionsOf(const AbstrDataObject& elements, const AbstrUnit* domain, std::span<UInt32> positions);

} // namespace kel
