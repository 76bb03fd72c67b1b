// The read-only properties of every data item: the names of its "DomainUnit" and "ValuesUnit" and its
// "ValueComposition".
#pragma once

namespace kel {

/// Makes the three definitions once, with the class of AbstrDataItem; AbstrDataItem::GetStaticClass calls it.
void MakeAbstrDataItemProps();

} // namespace kel
