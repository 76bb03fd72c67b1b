// Value classes: one descriptor per value type, found by identifier or by script name.
#pragma once

#include "core/objects/Class.h"
#include "core/values/ValueTraits.h"

#include <memory>

namespace kel {

class AbstrValue;
class FormattedOutStream;
class UnitClass;
class DataItemClass;

/// Describes one of the 40 value types. Each is a singleton made by ValueWrap<T>::GetStaticClass and registered
/// both as a class (a subclass of "PersistentObject") and by its script name.
class ValueClass : public Class {
public:
    /// What a value type is; filled from its value_traits.
    struct Description {
        ValueClassID id = ValueClassID::VT_Unknown;
        ValueComposite composite = ValueComposite::single;
        UInt32 byteSize = 0; ///< all bits set when the size is not fixed
        UInt32 bitSize = 0;
        UInt8 nrDims = 0;
        bool isNumeric = false;
        bool isIntegral = false;
        bool isSigned = false;
        const void* undefined = nullptr; ///< a static object of the type holding its undefined value
        Float64 undefinedAsFloat64 = 0;
        Float64 maxAsFloat64 = 0;
        Float64 minAsFloat64 = 0;
        const ValueClass* fieldClass = nullptr; ///< the element class of a range or a sequence
    };

    ValueClass(CreateFunc creator, TokenID name, const Description& description);
    ~ValueClass() override;

    const Class* GetDynamicClass() const override;

    ValueClassID GetValueClassID() const { return m_Description.id; }
    ValueComposite GetComposition() const { return m_Description.composite; }
    bool IsRange() const { return m_Description.composite == ValueComposite::range; }
    bool IsSequence() const { return m_Description.composite == ValueComposite::sequence; }
    /// Size in bytes; all bits set (-1 as signed) for a type without a fixed size.
    UInt32 GetSize() const { return m_Description.byteSize; }
    UInt32 GetBitSize() const { return m_Description.bitSize; }
    UInt8 GetNrDims() const { return m_Description.nrDims; }
    bool IsNumeric() const { return m_Description.isNumeric; }
    bool IsIntegral() const { return m_Description.isIntegral; }
    bool IsSigned() const { return m_Description.isSigned; }
    const void* GetUndefinedValueVoidPtr() const { return m_Description.undefined; }
    Float64 GetUndefinedValueAsFloat64() const { return m_Description.undefinedAsFloat64; }
    Float64 GetMaxValueAsFloat64() const { return m_Description.maxAsFloat64; }
    Float64 GetMinValueAsFloat64() const { return m_Description.minAsFloat64; }

    const ValueClass* GetFieldClass() const { return m_Description.fieldClass; }
    /// The range class over this class, once it exists ("SRect" for "SPoint").
    const ValueClass* GetRangeClass() const { return m_RangeClass; }
    /// The sequence class over this class, once it exists ("FPolygon" for "FPoint").
    const ValueClass* GetSequenceClass() const { return m_SequenceClass; }

    /// Set by the libraries that make the unit class and the data-item class of the value type.
    const UnitClass* GetUnitClass() const { return m_UnitClass; }
    void SetUnitClass(const UnitClass* unitClass) const { m_UnitClass = unitClass; }
    const DataItemClass* GetDataItemClass() const { return m_DataItemClass; }
    void SetDataItemClass(const DataItemClass* dataItemClass) const { m_DataItemClass = dataItemClass; }

    /// A new boxed value holding the type's default value.
    std::unique_ptr<AbstrValue> CreateValue() const;

    /// The classes with the identifier below and above this one: for the integers the other member of the
    /// unsigned/signed pair; for other classes whatever has that identifier, or null.
    const ValueClass* GetUnsignedClass() const;
    const ValueClass* GetSignedClass() const;
    /// The unsigned type that counts or indexes values of this type; null when there is none.
    const ValueClass* GetCrdClass() const;

    /// The class of an identifier, made when needed; null outside 0-24 and 35-39 (the numeric range classes are
    /// found by script name or through their own ValueWrap<Range<T>>::GetStaticClass only).
    static const ValueClass* FindByValueClassID(ValueClassID id);
    /// Among the classes made so far, the one of that name (without regard to case); null when none.
    static const ValueClass* FindByScriptName(TokenID name);

    /// The meta class "VALUE", the class of every value class.
    static const Class* GetStaticClass();

private:
    Description m_Description;
    mutable const ValueClass* m_RangeClass = nullptr;
    mutable const ValueClass* m_SequenceClass = nullptr;
    mutable const UnitClass* m_UnitClass = nullptr;
    mutable const DataItemClass* m_DataItemClass = nullptr;
};

/// Writes "ValueClass  " and the script name.
FormattedOutStream& operator<<(FormattedOutStream& out, const ValueClass& valueClass);

} // namespace kel
