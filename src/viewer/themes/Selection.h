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

/// The Bool attribute "Selected" over the domain, in "ViewData" under the parent of the context item, with
/// values in the unit "SelValues" there; made when asked for and missing, else none.
AbstrDataItem* GetSelectionAttr(TreeItem* viewContext, const AbstrUnit* domain, bool create);
/// The UInt32 parameter "FocusElemIndex" beside it.
AbstrDataItem* GetFocusItem(TreeItem* viewContext, const AbstrUnit* domain, bool create);

/// The selected flags of all elements; all false without a selection.
std::vector<bool> ReadSelection(const AbstrDataItem* selected, SizeT n);
/// Changes the selection by the elements; answers whether anything changed. A replacing selection is always
/// written and committed; an update that changes nothing takes no write lock.
bool ApplySelection(AbstrDataItem* selected, const std::vector<SizeT>& elements, SelectMode mode);
/// Selects all or none.
bool SelectAllOrNone(AbstrDataItem* selected, bool all);

UInt32 ReadFocus(const AbstrDataItem* focus);
/// Answers whether the focus changed.
bool WriteFocus(AbstrDataItem* focus, UInt32 element);

} // namespace kel
