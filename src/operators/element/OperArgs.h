// How operators see their argument items: as data items, units and parameters.
#pragma once

#include "core/objects/ValueClass.h"
#include "tree/calculation/operators/ArgSeq.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/CheckedDataItem.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"

namespace kel {

class AbstrOperGroup;

/// The argument at the position as the tree item that it is; the group chose the operator by its class.
inline const TreeItem* ArgTreeItem(const ArgSeqType& args, std::size_t position) {
    return args[position];
}
inline const AbstrDataItem* ArgDataItem(const ArgSeqType& args, std::size_t position) {
    return static_cast<const AbstrDataItem*>(ArgTreeItem(args, position));
}
inline const AbstrUnit* ArgUnit(const ArgSeqType& args, std::size_t position) {
    return static_cast<const AbstrUnit*>(ArgTreeItem(args, position));
}

/// True when the unit is of value type Void: an item over it is one value for every element of another domain.
/// Inline: the element frame asks it of every argument of every call.
inline bool IsVoidUnit(const AbstrUnit* unit) {
    return unit->GetValueType()->GetValueClassID() == ValueClassID::VT_Void;
}

/// Raises the reason as an error of an argument that the operator refuses. The item says which argument it is; the
/// result of a rule and the values of a data block have no name of their own, and then the argument's place in the
/// call does ("arg1" for the first), as the operator's context lists its arguments.
[[noreturn]] void RefuseArgument(const TreeItem* item, unsigned position, const char* reason);

/// Refuses the argument at `position` (1 for the first) through RefuseArgument unless it is a data item over the
/// Void domain (a parameter).
void CheckVoidDomainDataItem(const TreeItem* item, unsigned position);

/// Element 0 of the string parameter at `position`, after CheckVoidDomainDataItem; the empty text for the null
/// string.
SharedStr GetFirstStringValue(const TreeItem* item, unsigned position);

/// Element 0 of the numeric parameter at `position` as a Float64, after CheckVoidDomainDataItem.
Float64 GetFirstFloat64Value(const TreeItem* item, unsigned position);

} // namespace kel
