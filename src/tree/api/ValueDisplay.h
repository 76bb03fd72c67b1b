// The display text of single values: the value in its own text form, the metric of its unit where asked, the
// label of the element where the unit has labels; the missing-value label for undefined values and the failure
// reason of a failed item.
#pragma once

#include "core/actors/InterestPtr.h"
#include "core/text/SharedStr.h"
#include "core/values/Shapes.h"

#include <utility>

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class AbstrValue;
class TreeItem;

/// Keeps an item and its data while a caller shows its values.
using DisplayHolder = InterestPtr<const TreeItem>;
/// The item read, and the label attribute of its values unit.
using DisplayHolders = std::pair<DisplayHolder, DisplayHolder>;

SharedStr DisplayValue(const AbstrDataItem* item, SizeT index, bool showMetric, DisplayHolders& holders);
SharedStr DisplayValue(const AbstrUnit* unit, SizeT index, bool showMetric, DisplayHolder& labelHolder);
SharedStr DisplayValue(const AbstrUnit* unit, const AbstrValue& value, bool showMetric, DisplayHolder& labelHolder);

} // namespace kel
