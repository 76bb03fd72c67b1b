// How the network operators see their arguments: the link domain check, whole arrays, and the mapping between the
// values of a UInt32 unit and 0-based positions in it. Node, link and zone numbers are values of their unit; the
// solvers take positions, so a value is turned into value minus the unit's lower bound (nothing changes for
// units that start at 0), and a position written back becomes lower bound plus position.
#pragma once

#include "core/objects/ValueClass.h"
#include "operators/element/OperArgs.h"
#include "operators/lookup/DomainPositions.h"
#include "tree/calculation/DataController.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace kel::network {

/// The name of the sub-item that holds, per node or cell, how its least-impedance path enters it.
ItemName TraceBackName();

/// Hands a result made with its sub-items to the holder (which keeps one it holds already). Made after its
/// sub-items, the result passes its cache-item state on to them, so that copies of them select them from it.
void AdoptWithSubItems(TreeItemDualRef& holder, TreeItem* result);

/// The domain unit of a data-item argument as a Unit<T>, or the item errors that say what was expected.
template <typename T>
const Unit<T>* checked_domain(const TreeItem* item) {
    const AbstrUnit* domain = CheckedDataItem(item)->GetAbstrDomainUnit();
    const auto* typed = dynamic_cast<const Unit<T>*>(domain);
    if (!typed)
        item->throwItemErrorF("DataItem with DomainUnit of type %s expected, but Domain is of type %s",
                              value_traits<T>::name, domain->GetClsName());
    return typed;
}

template <typename V>
inline constexpr bool is_span_v = false;
template <typename E, std::size_t N>
inline constexpr bool is_span_v<std::span<E, N>> = true;

/// The whole array of a data item (tile -1): refused for data of more than one tile. The data of a unit whose one
/// tile covers only part of its range reach past that tile's elements, and what lies there is no element of the
/// network: a plain array is cut back to the elements that the domain holds.
template <typename T>
decltype(auto) WholeRead(const AbstrDataItem* item) {
    decltype(auto) values = static_cast<const DataArray<T>*>(item->GetRefObj())->GetDataRead(c_AllTiles);
    if constexpr (is_span_v<std::remove_cvref_t<decltype(values)>>)
        return values.first(std::min<std::size_t>(values.size(), HeldCount(item->GetAbstrDomainUnit())));
    else
        return values;
}
template <typename T>
decltype(auto) WholeWrite(AbstrDataItem* item) {
    decltype(auto) values = static_cast<DataArray<T>*>(item->GetDataObj())->GetDataWrite(c_AllTiles);
    if constexpr (is_span_v<std::remove_cvref_t<decltype(values)>>)
        return values.first(std::min<std::size_t>(values.size(), HeldCount(item->GetAbstrDomainUnit())));
    else
        return values;
}

/// The value of position 0 of a UInt32 unit: its lower bound, or that of its one tile where the tile covers only
/// part of the range; 0 for units of other types.
std::uint32_t LowerBoundOf(const AbstrUnit* unit);

/// The number of elements of a unit that hold values (those of its one tile where it covers only part of the
/// range), as a 32-bit count.
std::uint32_t CountOf(const AbstrUnit* unit);

/// The positions of UInt32 values in a unit that starts at `lower`: the values themselves when lower is 0, else
/// value - lower in `store` (undefined and lower values land at or beyond every count).
std::span<const std::uint32_t> ValuePositions(std::span<const std::uint32_t> values, std::uint32_t lower,
                                              std::vector<std::uint32_t>& store);

/// Raises "undefined values not allowed" on the argument at `position` (1 for the first) when one of its values
/// is undefined.
template <typename T>
void RefuseUndefined(const AbstrDataItem* item, unsigned position, std::span<const T> values) {
    for (const T& v : values)
        if (!IsDefined(v))
            RefuseArgument(item, position, "undefined values not allowed");
}

/// Raises "Out of range or undefined values not allowed" unless every position is below the count.
void RefuseOutOfRange(const AbstrDataItem* item, unsigned position, std::span<const std::uint32_t> positions,
                      std::uint32_t count);

/// Raises on the argument when one of the link impedances is negative: the search cannot settle a node for good
/// then.
template <typename T>
void RefuseNegative(const AbstrDataItem* item, unsigned position, std::span<const T> values) {
    for (const T& v : values)
        if (v < T(0))
            RefuseArgument(item, position, "negative impedances not allowed");
}

/// Raises "Overflow in multiplication" when a count does not fit 32 bits.
std::uint32_t CheckedCount(std::uint64_t n);

} // namespace kel::network
