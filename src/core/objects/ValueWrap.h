// Boxed values: one value of any value type behind a common interface.
#pragma once

#include "core/objects/ValueClass.h"
#include "core/text/SharedStr.h"

namespace kel {

/// A value of a type that the holder need not know: its class, its text form, and its number where it has one.
class AbstrValue : public PersistentObject {
public:
    virtual const ValueClass* GetValueClass() const = 0;
    /// Writes the text and a terminating zero into buffer[0, size); answers whether both fitted.
    virtual bool AsCharArray(char* buffer, unsigned int size) const = 0;
    /// The number of characters of the text form, without terminator.
    virtual unsigned int AsCharArraySize() const = 0;
    virtual SharedStr AsString() const = 0;
    /// The value as a double, without mapping the undefined value; raises the illegal-abstract error for a
    /// type that is not numeric.
    virtual Float64 AsFloat64() const = 0;
    virtual bool IsNull() const = 0;
    /// Reads the value from a zero-terminated text; only the string type accepts a null text (undefined).
    virtual void AssignFromCharPtr(const char* text) = 0;
    /// Reads the value from [begin, end); a null end reads up to the terminating zero.
    virtual void AssignFromCharPtrs(const char* begin, const char* end) = 0;
    /// Reads the value from a zero-terminated text as AssignFromCharPtr does, and answers whether the value took
    /// all of it but the blanks after it: false for "12x" read as a number.
    virtual bool AssignFromWholeText(const char* text) = 0;

    static const Class* GetStaticClass();
};

/// Reads a value that a user typed into the value: the whole text, blanks around it aside. False when the text is
/// no value of the value's type: a number that does not read or reads only in part ("12x"), or a text read as the
/// undefined value that does not ask for it (blank, "null", the undefined value's own text or, for a number, the
/// number that stands for it), or for a Bool any text but "True", "False" (any case) and blanks. The value is then
/// not to be used.
bool AssignTypedText(AbstrValue& value, const char* text);

/// The boxed value of type T; its dynamic class is the value class of T.
template <typename T>
class ValueWrap : public AbstrValue {
public:
    using value_type = T;

    ValueWrap() = default;
    explicit ValueWrap(const T& value) : m_Value(value) {}

    const T& Get() const { return m_Value; }
    T& Ref() { return m_Value; }
    void Set(const T& value) { m_Value = value; }

    const Class* GetDynamicClass() const override;
    const ValueClass* GetValueClass() const override;
    bool AsCharArray(char* buffer, unsigned int size) const override;
    unsigned int AsCharArraySize() const override;
    SharedStr AsString() const override;
    Float64 AsFloat64() const override;
    bool IsNull() const override;
    void AssignFromCharPtr(const char* text) override;
    void AssignFromCharPtrs(const char* begin, const char* end) override;
    bool AssignFromWholeText(const char* text) override;

    /// The value class of T, made at the first call.
    static const ValueClass* GetStaticClass();

private:
    T m_Value{};
};

} // namespace kel
