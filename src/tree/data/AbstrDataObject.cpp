#include "tree/data/AbstrDataObject.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/arrays/ArrayUnits.h"
#include "tree/data/arrays/DataItemClassStandIn.h"
#include "tree/items/TreeItemContextHandle.h"

namespace kel {

namespace {

/// The named item whose values the owner holds: the owner itself when it has a name; for a nameless item of the
/// cache, the named item that the calling thread works for and that refers to it; else null.
const TreeItem* NamingItemOf(const AbstrDataItem* owner) {
    if (!owner)
        return nullptr;
    if (owner->GetTreeParent())
        return owner;
    // The owner is an item of the cache: the named item that this thread works for and that refers to it.
    return TreeItemContextHandle::FindNamedItem(owner);
}

} // namespace

SharedStr AbstrDataObject::GetSourceName() const {
    if (const TreeItem* named = NamingItemOf(m_Owner))
        return named->GetSourceName();
    return m_Owner ? m_Owner->GetSourceName() : PersistentObject::GetSourceName();
}

void UnitRef::reset(const AbstrUnit* unit) {
    if (unit)
        GetArrayUnitServices().AddRef(*unit);
    if (const AbstrUnit* old = std::exchange(m_Unit, unit))
        GetArrayUnitServices().Release(*old);
}

AbstrDataObject::~AbstrDataObject() = default;

const Class* AbstrDataObject::GetStaticClass() {
    // Derived from the class of data items, so that an operator argument declared as a data item (or as any
    // tree item) is met by the data object class of every value type.
    static Class cls(nullptr, AbstrDataItem::GetStaticClass(), TokenID("AbstrDataObject"));
    return &cls;
}

const DataItemClass* AbstrDataObject::GetDataItemClass() const {
    return static_cast<const DataItemClass*>(GetDynamicClass());
}

const ValueClass* AbstrDataObject::GetValuesType() const {
    return GetDataItemClass()->GetValuesType();
}

SizeT AbstrDataObject::GetNrFeatures() const {
    return m_DomainUnit ? GetArrayUnitServices().GetCount(*m_DomainUnit.get()) : 0;
}

tile_id AbstrDataObject::GetTileID(SizeT& index) const {
    if (!m_DomainUnit)
        return 0;
    return GetArrayUnitServices().GetTileID(*m_DomainUnit.get(), index);
}

void AbstrDataObject::ThrowIllegalNumericOperation() const {
    throwItemErrorF("illegal numeric operation called on DataItem<%s>", GetValuesType()->GetName());
}

void AbstrDataObject::ThrowIllegalGeometricOperation() const {
    throwItemErrorF("illegal geometric operation called on DataItem<%s>", GetValuesType()->GetName());
}

void AbstrDataObject::DoCreateMappedFile(bool) const {
    ThrowIllegalNumericOperation();
}

Float64 AbstrDataObject::GetValueAsFloat64(SizeT) const {
    ThrowIllegalNumericOperation();
}
void AbstrDataObject::SetValueAsFloat64(SizeT, Float64) {
    ThrowIllegalNumericOperation();
}
SizeT AbstrDataObject::FindPosOfFloat64(Float64) const {
    ThrowIllegalNumericOperation();
}
Int32 AbstrDataObject::GetValueAsInt32(SizeT) const {
    ThrowIllegalNumericOperation();
}
void AbstrDataObject::SetValueAsInt32(SizeT, Int32) {
    ThrowIllegalNumericOperation();
}
UInt32 AbstrDataObject::GetValueAsUInt32(SizeT) const {
    ThrowIllegalNumericOperation();
}
UInt8 AbstrDataObject::GetValueAsUInt8(SizeT) const {
    ThrowIllegalNumericOperation();
}
void AbstrDataObject::SetValueAsUInt32(SizeT, UInt32) {
    ThrowIllegalNumericOperation();
}
SizeT AbstrDataObject::FindPosOfUInt32(UInt32) const {
    ThrowIllegalNumericOperation();
}
Float64 AbstrDataObject::GetSumAsFloat64() const {
    ThrowIllegalNumericOperation();
}

SizeT AbstrDataObject::GetValuesAsFloat64Array(SizeT, SizeT, Float64*, tile_id) const {
    ThrowIllegalNumericOperation();
}
SizeT AbstrDataObject::GetValuesAsUInt32Array(SizeT, SizeT, UInt32*, tile_id) const {
    ThrowIllegalNumericOperation();
}
SizeT AbstrDataObject::GetValuesAsInt32Array(SizeT, SizeT, Int32*, tile_id) const {
    ThrowIllegalNumericOperation();
}
SizeT AbstrDataObject::GetValuesAsUInt8Array(SizeT, SizeT, UInt8*, tile_id) const {
    ThrowIllegalNumericOperation();
}
void AbstrDataObject::SetValuesAsFloat64Array(SizeT, SizeT, const Float64*, tile_id) {
    ThrowIllegalNumericOperation();
}
void AbstrDataObject::SetValuesAsUInt32Array(SizeT, SizeT, const UInt32*, tile_id) {
    ThrowIllegalNumericOperation();
}
void AbstrDataObject::SetValuesAsInt32Array(SizeT, SizeT, const Int32*, tile_id) {
    ThrowIllegalNumericOperation();
}
void AbstrDataObject::SetValuesAsUInt8Array(SizeT, SizeT, const UInt8*, tile_id) {
    ThrowIllegalNumericOperation();
}
void AbstrDataObject::FillWithFloat64Values(SizeT, SizeT, Float64, tile_id) {
    ThrowIllegalNumericOperation();
}
void AbstrDataObject::FillWithUInt32Values(SizeT, SizeT, UInt32, tile_id) {
    ThrowIllegalNumericOperation();
}
void AbstrDataObject::FillWithInt32Values(SizeT, SizeT, Int32, tile_id) {
    ThrowIllegalNumericOperation();
}
void AbstrDataObject::FillWithUInt8Values(SizeT, SizeT, UInt8, tile_id) {
    ThrowIllegalNumericOperation();
}

DRect AbstrDataObject::GetActualRangeAsDRect(bool) const {
    ThrowIllegalGeometricOperation();
}
DRect AbstrDataObject::GetExtentsAsDRect(SizeT) const {
    ThrowIllegalGeometricOperation();
}
DPoint AbstrDataObject::GetValueAsDPoint(SizeT) const {
    ThrowIllegalGeometricOperation();
}
void AbstrDataObject::SetValueAsDPoint(SizeT, const DPoint&) {
    ThrowIllegalGeometricOperation();
}

} // namespace kel
