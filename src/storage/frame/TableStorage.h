// What the table storages share: the one domain of a holder's columns and the step that makes or checks the
// attribute of one column.
#pragma once

#include "core/text/SharedStr.h"

#include <string>

namespace kel {

class AbstrUnit;
class TreeItem;
class ValueClass;

/// The domain that the holder's data items share (those over another domain fail), else the holder as a UInt32
/// unit, else the holder's own domain.
const AbstrUnit* GetCommonDomainUnit(const TreeItem* holder);
/// The failure of a table holder that has no table domain: the kind's text, then each data item of the holder whose
/// values stand in the script, which are not stored in the file and so give it no domain, and what fails with it.
SharedStr NoTableDomainReason(const char* text, const TreeItem* holder, WeakStr file);
/// Why no item can be named after a table or column of a source (empty, a blank in it, a digit first); empty when
/// one can.
std::string ItemNameRefusal(const std::string& name);
/// Makes the attribute of a column when it is missing (true), or checks the type of an existing one (true when
/// compatible; an incompatible one fails and gives false). A column that no item can be named after is not read,
/// with a warning, and the other columns are read as ever.
bool ProvideColumnItem(const ValueClass* columnType, TreeItem* table, const char* columnName, const AbstrUnit* domain);
/// Both numeric, the same type, or integers of one size.
bool AreCompatibleValueTypes(const ValueClass* a, const ValueClass* b);
/// The reason of an item whose declared type does not suit its column.
SharedStr InconsistentValueTypes(const TreeItem* table, const char* columnName, const ValueClass* itemType,
                                 const ValueClass* columnType);

} // namespace kel
