/*
 * Links each class record and its value type in both directions, which lets Find read the record
 * straight from the value type.
 */
#include "tree/data/arrays/DataItemClassStandIn.h"

#include "tree/data/AbstrDataObject.h"

namespace kel {

DataItemClass::DataItemClass(CreateFunc creator, TokenID name, const ValueClass* valuesType)
    : Class(creator, AbstrDataObject::GetStaticClass(), name), m_ValuesType(valuesType) {
    m_ValuesType->SetDataItemClass(this);
}

DataItemClass::~DataItemClass() {
    // If a later record has taken over the value type's link, that link stays.
    if (m_ValuesType->GetDataItemClass() == this)
        m_ValuesType->SetDataItemClass(nullptr);
}

const DataItemClass* DataItemClass::Find(const ValueClass* valuesType) {
    return valuesType ? valuesType->GetDataItemClass() : nullptr;
}

} // namespace kel
