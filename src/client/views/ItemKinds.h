// The kinds of items that decide which views and histograms an item can have, asked through the exported
// functions: data items and parameters, domains and classifications.
#pragma once

#include "client/app/ItemHelpers.h"

#include <vector>

namespace kel::item {

using kel::AsDataItem;
using kel::IsClassification;

/// A data item whose domain has the value type Void.
bool IsParameter(const KEL_TreeItem* item);
/// Integral, and either the domain of some data item or counted.
bool CanBeDomain(const KEL_Unit* unit);
/// Whether the viewer finds a classification of the item's values.
bool HasClassification(const KEL_TreeItem* item);
/// The integer types up to 32 bits, UInt2, UInt4, Float32, Float64 or Bool.
bool IsNumericOrBool(ValueTypeId type);
/// The last item along the chain of source objects.
const KEL_TreeItem* UltimateSourceObject(const KEL_TreeItem* item);

/// The candidate classifications of the item's values, each once: those that "cdf" names along the item's and
/// its values unit's chains of source objects, the one the viewer finds, and those under the extra containers;
/// a candidate counts when its values unit has the same last source as the item's values unit.
std::vector<const KEL_DataItem*> CollectClassifications(const KEL_DataItem* item,
                                                        const std::vector<const KEL_TreeItem*>& containers);

} // namespace kel::item
