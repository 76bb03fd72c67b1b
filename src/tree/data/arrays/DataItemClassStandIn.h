// A stand-in for the class record of data items of one value type, until the data-item layer brings its own.
// It holds what the data arrays need: the record is a Class with the value class it makes data objects for, and
// the value class links back to it.
#pragma once

#include "core/objects/Class.h"
#include "core/objects/ValueClass.h"

namespace kel {

class DataItemClass : public Class {
public:
    DataItemClass(CreateFunc creator, TokenID name, const ValueClass* valuesType);
    /// Clears the value class's link before the record leaves the class registry.
    ~DataItemClass() override;

    const ValueClass* GetValuesType() const { return m_ValuesType; }

    /// The record that a value class links to; null when none does.
    static const DataItemClass* Find(const ValueClass* valuesType);

private:
    const ValueClass* m_ValuesType;
};

} // namespace kel
