/*
 * Settles which domain the columns of a table holder share, words the failure when there is none,
 * and matches one source column at a time with an attribute below the table. A domain found by the
 * first step is what the column step needs to create new attributes. Type and domain conflicts are
 * recorded on the item concerned with Fail, so the scan over the other items goes on. Nothing is
 * kept between calls: the item tree itself holds the outcome.
 */
#include "storage/frame/TableStorage.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/text/Format.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/CheckedDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

// Callers cast to AbstrDataItem without a further check once this holds; a null item gives false.
bool IsStoredData(const TreeItem* item) {
    return item && item->IsDataItem() && !item->GetTSF(TSF_StorageDisabled);
}

} // namespace

const AbstrUnit* GetCommonDomainUnit(const TreeItem* holder) {
    const AbstrUnit* domain = nullptr;
    for (const TreeItem* sub = holder->_GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
        if (!IsStoredData(sub))
            continue;
        const AbstrUnit* d = static_cast<const AbstrDataItem*>(sub)->GetAbstrDomainUnit();
        // An item over a void domain has a single value instead of a column, so it neither sets
        // the common domain nor fails for differing from it.
        if (!d || d->GetValueType()->GetValueClassID() == ValueClassID::VT_Void)
            continue;
        // The first domain in sub-item order becomes the reference, and units are compared by
        // identity. With domains A, B, A the second item fails, the third passes and A is
        // returned.
        if (!domain)
            domain = d;
        else if (d != domain)
            sub->Fail("storageManager requires all dataItems to have the same domain", PS_PrimaryData);
    }
    if (domain)
        return domain;
    if (holder->IsUnit() &&
        static_cast<const AbstrUnit*>(holder)->GetValueType()->GetValueClassID() == ValueClassID::VT_UInt32)
        return static_cast<const AbstrUnit*>(holder);
    if (IsStoredData(holder))
        if (const AbstrUnit* d = static_cast<const AbstrDataItem*>(holder)->GetAbstrDomainUnit())
            return d;
    // Reached only when no stored sub-item has a domain other than void, so this yields the void
    // domain or null of the first one.
    for (const TreeItem* sub = holder->_GetFirstSubItem(); sub; sub = sub->GetNextItem())
        if (IsStoredData(sub))
            return static_cast<const AbstrDataItem*>(sub)->GetAbstrDomainUnit();
    return nullptr;
}

SharedStr NoTableDomainReason(const char* text, const TreeItem* holder, WeakStr file) {
    std::string reason = text;
    for (const TreeItem* sub = holder->_GetFirstSubItem(); sub; sub = sub->GetNextItem()) {
        const AbstrCalculator* calculator = sub->IsDataItem() ? sub->GetCurrCalculator() : nullptr;
        // Each such item adds a line of its own, so the reason grows with their number.
        if (calculator && calculator->IsDataBlockTask())
            reason += mySSPrintF("\n%s: values written in the script are not stored in %s",
                                 sub->GetFullNameAsSpelt().c_str(), file)
                          .c_str();
    }
    reason += mySSPrintF("\nNo attribute of %s is stored in %s, so the table has no domain: %s fails, and so does "
                         "every item in it, also one whose values stand in the script",
                         holder->GetFullNameAsSpelt().c_str(), file, holder->GetFullNameAsSpelt().c_str())
                  .c_str();
    return SharedStr(std::string_view(reason));
}

bool AreCompatibleValueTypes(const ValueClass* a, const ValueClass* b) {
    if (!a || !b)
        return false;
    if (a == b || (a->IsNumeric() && b->IsNumeric()))
        return true;
    // Sizes matter only here, where at least one side is not numeric; two numeric types have
    // already passed whatever their sizes.
    return a->IsIntegral() && b->IsIntegral() && a->GetSize() == b->GetSize();
}

std::string ItemNameRefusal(const std::string& name) {
    if (name.empty())
        return "the column has no name";
    // Asked without raising the name-rule error: a raised error would stand in the event log besides the warning.
    return TreeItem::NameRefusal(TokenID(name.c_str())).c_str();
}

// True means that the column has an attribute of a suitable type. The domain serves only a newly
// made attribute; an existing one keeps its own.
bool ProvideColumnItem(const ValueClass* columnType, TreeItem* table, const char* columnName, const AbstrUnit* domain) {
    if (!columnType)
        return false;
    // One column that no item may be named after leaves the others of its table readable; a query can give it
    // another name.
    if (const std::string refusal = ItemNameRefusal(columnName); !refusal.empty()) {
        reportF(SeverityTypeID::ST_Warning, "%s: column '%s' is not read: %s", table->GetFullNameAsSpelt(), columnName,
                refusal);
        return false;
    }
    const TreeItem* found = table->GetSubTreeItemByID(TokenID(columnName));
    if (!found) {
        const UnitClass* unitClass = UnitClass::Find(columnType);
        if (!unitClass)
            return false;
        // The new attribute takes the default unit of the column's own value type, so it needs no
        // compatibility check.
        CreateDataItem(table, columnName, domain, unitClass->CreateDefault());
        return true;
    }
    const AbstrDataItem* item = CheckedDataItem(found);
    const AbstrUnit* itemDomain = item->GetAbstrDomainUnit();
    // A single value cannot hold a column: the item is passed over without being failed.
    if (itemDomain && itemDomain->GetValueType()->GetValueClassID() == ValueClassID::VT_Void)
        return false;
    const ValueClass* itemType = item->GetAbstrValuesUnit()->GetValueType();
    if (AreCompatibleValueTypes(columnType, itemType)) {
        // A column that a table named before left behind for someone who held it is this table's column now.
        found->KeepAsStorageColumn();
        return true;
    }
    // The item's type goes before the column's here, the reverse of the compatibility test. Both
    // parameters have the same C++ type, so a swap would compile and give a misleading message.
    item->Fail(InconsistentValueTypes(table, columnName, itemType, columnType), PS_PrimaryData);
    return false;
}

SharedStr InconsistentValueTypes(const TreeItem* table, const char* columnName, const ValueClass* itemType,
                                 const ValueClass* columnType) {
    return mySSPrintF("ODBC: inconsistent value types; table: %s, column: %s, configured type: %s, database type: %s",
                      table->GetFullNameAsSpelt(), columnName, itemType->GetName(), columnType->GetName());
}

} // namespace kel
