/*
 * Reads a single parameter value, text or Float64, from an operator argument. Both readers first
 * run the domain check, which throws through the shared refusal helper, and only then cast the
 * item, lock its data and read element 0.
 */
#include "operators/element/OperArgs.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"

namespace kel {

void RefuseArgument(const TreeItem* item, unsigned position, const char* reason) {
    // An item without a name can't identify itself in an error, so the message carries the
    // argument position instead; for a named item the position is dropped.
    if (*item->GetName() == '\0')
        KelException::throwMsgF("arg%u: %s", position, reason);
    item->throwItemError(reason);
}

void CheckVoidDomainDataItem(const TreeItem* item, unsigned position) {
    // A null item skips this test and goes on to CheckedDataItem.
    if (item && !item->IsDataItem())
        RefuseArgument(item, position, "cannot be casted to type const AbstrDataItem*");
    const AbstrDataItem* dataItem = CheckedDataItem(item);
    const AbstrUnit* domain = dataItem->GetAbstrDomainUnit();
    if (!IsVoidUnit(domain))
        RefuseArgument(item, position,
                       mySSPrintF("DataItem with DomainUnit of type %s expected, but Domain is of type %s",
                                  value_traits<Void>::name, domain->GetClsName())
                           .c_str());
}

SharedStr GetFirstStringValue(const TreeItem* item, unsigned position) {
    CheckVoidDomainDataItem(item, position);
    const auto* dataItem = static_cast<const AbstrDataItem*>(item);
    // The lock is taken before GetRefObj and held until the value has been read.
    PreparedDataReadLock lock(dataItem, true);
    SharedStr text = dataItem->GetRefObj()->GetValueAsSharedStr(0);
    // An undefined text becomes an empty one, so callers can't tell the two apart.
    return text.IsDefined() ? text : SharedStr("");
}

Float64 GetFirstFloat64Value(const TreeItem* item, unsigned position) {
    CheckVoidDomainDataItem(item, position);
    const auto* dataItem = static_cast<const AbstrDataItem*>(item);
    PreparedDataReadLock lock(dataItem, true);
    // Unlike the text reader, this has no substitute for an undefined value.
    return dataItem->GetRefObj()->GetValueAsFloat64(0);
}

} // namespace kel
