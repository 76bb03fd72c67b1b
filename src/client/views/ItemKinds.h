// The kinds of items that decide which views and histograms an item can have, asked through the exported
// functions: data items and parameters, domains and classifications.
#pragma once

#include "client/app/ItemHelpers.h"

#include <optional>
#include <string>
#include <vector>

namespace kel::item {

using kel::AsDataItem;
using kel::IsClassification;

/// A data item whose domain has the value type Void.
bool IsParameter(const KEL_TreeItem* item);
/// A unit lists a data item once the item has met its units, which happens when it is first used; asking each
/// data item under the item (templates left out) for its domain makes the lists whole.
void MeetUnits(const KEL_TreeItem* item);
/// Integral, and either the domain of some data item or counted. Only data items that met their units count: a
/// list of candidate domains lets the items meet them first (`MeetUnits`).
bool CanBeDomain(const KEL_Unit* unit);
/// Whether "pcount" counts the elements that name each element of the unit: a unit that can be a domain, of
/// unsigned numbers up to 32 bits or of bits. Signed numbers number no partition that it counts.
bool CanCountPerElement(const KEL_Unit* unit);
/// Whether the item's values have a classification: one that the viewer finds, or one that "cdf" names along the
/// item's or its values unit's sources. Failing those, with a place for it, the palette editor derives one there
/// (and opens its window), which counts when it classifies the same values; `derived` then receives it.
bool HasClassification(const KEL_TreeItem* item, KEL_TreeItem* paletteEditorPlace = nullptr,
                       const KEL_DataItem** derived = nullptr);
/// The integer types up to 32 bits, UInt2, UInt4, Float32, Float64 or Bool.
bool IsNumericOrBool(ValueTypeId type);
/// The last item along the chain of source objects.
const KEL_TreeItem* UltimateSourceObject(const KEL_TreeItem* item);

/// The candidate classifications of the item's values, each once: those that "cdf" names along the item's and
/// its values unit's chains of source objects, the one the viewer finds, and those under the extra containers;
/// a candidate counts when its values unit has the same last source as the item's values unit.
std::vector<const KEL_DataItem*> CollectClassifications(const KEL_DataItem* item,
                                                        const std::vector<const KEL_TreeItem*>& containers);

/// One entry of a list of items to choose from: its text and the item (null for the "none" entry).
struct ItemChoice {
    std::string text;
    const KEL_TreeItem* item = nullptr;
    bool operator==(const ItemChoice&) const = default;
};

/// The classifications to offer for the item: the text for none first when the item's values unit is of the
/// value type (without one: can be a domain), then the full names of the collected classifications whose class
/// unit is of that type (or can be a domain).
std::vector<ItemChoice> ClassificationChoices(const KEL_DataItem* item, std::optional<ValueTypeId> classType,
                                              const std::vector<const KEL_TreeItem*>& containers,
                                              const std::string& noneText);
/// The palettes of a class unit: the text for none when the unit holds UInt32 values, then, along its chain of
/// source units, the data items over it with UInt32 values, as "[" dialog type "]:" and the full name.
std::vector<ItemChoice> IndexChoices(const KEL_Unit* unit, const std::string& noneText);
/// The grids that relate cells to the rows of the unit: "<DON'T USE BASEGRID>" when the unit holds points,
/// then, along its chain of source units, the grid that a "map" unit names in DialogData and every data item
/// with that unit as values, each only when its domain holds points.
std::vector<ItemChoice> BaseGridChoices(const KEL_Unit* unit);
inline constexpr const char* c_NoBaseGrid = "<DON'T USE BASEGRID>";

} // namespace kel::item
