// The frame of element operators whose result takes a values unit that the call names, as convert(x, unit),
// lookup(unit, x), the coordinate conversions and point(a, b, unit) do: the data arguments are given apart from
// the unit, so that a unit among the arguments is never taken for data.
#pragma once

#include "operators/element/ElementFrame.h"

#include <span>

namespace kel {

/// Makes the result of an element operator over the data items `data` (at most three) with the values unit
/// `valuesUnit` and composition `composition`, and, when `mustCalc`, calculates it:
/// 1. The result domain is that of the first data item that is not one value, the others' unified with it (a
///    failure raises); that of the last data item when all are one value.
/// 2. Without a result item: a nameless cache item over that domain with exactly the given values unit; its
///    metric and projection are not compared with those of the data.
/// 3. When `mustCalc`: read locks on the data, a write lock on the result, every tile computed by calc.CalcTile
///    with the data objects in the order given (in parallel when multi-threading is on), then the commit. An error
///    leaves the result uncommitted and failed.
/// The calc's CreateValuesUnit and GetResultComposition are not asked.
bool CreateElementResultWithUnit(const ElementCalc& calc, TreeItemDualRef& result,
                                 std::span<const AbstrDataItem* const> data, const AbstrUnit* valuesUnit,
                                 ValueComposition composition, bool mustCalc);

} // namespace kel
