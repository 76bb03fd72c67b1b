// The selection and focus of entities, kept in data items under the parent of a view's context item, so that
// the views under one parent (one desktop) share them.
#pragma once

#include "core/values/Shapes.h"

#include <vector>

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class TreeItem;

enum class SelectMode {
    Replace, ///< a plain click: only the new elements are selected
    Add,     ///< with Shift
    Remove,  ///< with Ctrl
};
SelectMode SelectModeOf(UInt32 eventFlags);

inline constexpr UInt32 c_NoFocus = 0xFFFFFFFF;

/// The unit that a domain stems from: its ultimate source, where views that show the domain or one derived from
/// it keep their shared selection and focus.
const AbstrUnit* EntitySource(const AbstrUnit* domain);
/// The item that stands for `item` in a view data container: the item itself when it lies in the container;
/// else the path of its name relative to its root (a default unit: the name of its value type) below the
/// container, made when asked for and missing.
TreeItem* GetContainedItemFor(TreeItem* container, const TreeItem* item, bool create = true);

/// The Bool attribute "Selected" over the source of the domain, in "ViewData" under the parent of the context
/// item, at the place that stands for that source, with values in the unit "SelValues" there; made when asked
/// for and missing, else none. Views whose domains stem from one source share it.
AbstrDataItem* GetSelectionAttr(TreeItem* viewContext, const AbstrUnit* domain, bool create);
/// The palette of the selection's values: "BrushColor" under the unit "SelValues", made with the selection (and
/// for a selection without one) from the user's colour table; none without a selection.
const AbstrDataItem* GetSelectionPalette(const AbstrDataItem* selected);
/// The colour of selected elements: the palette's colour of "selected", or the colour table's when it has none.
UInt32 SelectionColorOf(const AbstrDataItem* selected);
/// The UInt32 parameter "FocusElemIndex" beside it.
AbstrDataItem* GetFocusItem(TreeItem* viewContext, const AbstrUnit* domain, bool create);

/// The selected flags of all elements; all false without a selection.
std::vector<bool> ReadSelection(const AbstrDataItem* selected, SizeT n);
/// Changes the selection by the elements; answers whether anything changed. A replacing selection is always
/// written and committed; an update that changes nothing takes no write lock.
bool ApplySelection(AbstrDataItem* selected, const std::vector<SizeT>& elements, SelectMode mode);
/// Selects all or none.
bool SelectAllOrNone(AbstrDataItem* selected, bool all);

/// The rows that a table shows: `rows` counts them, `rowMap` gives the element of each row (none: row = element).
struct SelectionSubset {
    const AbstrUnit* rows = nullptr;
    const AbstrDataItem* rowMap = nullptr;
};
/// Whether the values of the unit are its element numbers, as the selected rows' items need: an unsigned integer
/// unit, not a grid.
bool NumbersItsElements(const AbstrUnit* entity);
/// With only the selected elements shown, on a unit that numbers its elements: the unit "SelSet" under the object's
/// context item, calculated as the subset of the selected elements (of the sorted positions, with an index), and its
/// attribute "SelID" with the element of each row. Otherwise the entity unit and the index, and a "SelSet" left from
/// before is deleted when nothing holds it any more. A selection on another domain raises the unit error.
SelectionSubset CreateSelectionSubset(TreeItem* context, bool selectedOnly, const AbstrUnit* entity,
                                      const AbstrDataItem* index, const AbstrDataItem* selection);

UInt32 ReadFocus(const AbstrDataItem* focus);
/// Answers whether the focus changed.
bool WriteFocus(AbstrDataItem* focus, UInt32 element);

} // namespace kel
