/*
 * Turns each literal that the grammar has read into the holder's fields: a value kind plus the
 * same value as a number, colour, point or text. The setters share that state and order matters:
 * SetSign comes before the number setters, which read m_Positive, and a coordinate setter follows
 * the number it stores. m_ValueKind tells which field holds the value, as a setter may leave
 * others from an earlier literal.
 */
#include "syntax/AbstrDataBlockProd.h"

#include "core/objects/ValueClass.h"
#include "core/text/SharedStr.h"
#include "core/values/ValueTraits.h"

namespace kel {

void AbstrDataBlockProd::SetUnsigned(std::uint32_t n) {
    m_ValueKind = m_Positive ? ValueClassID::VT_UInt32 : ValueClassID::VT_Int32;
    // Only the positive literal is the undefined value; -4294967295 is the number it reads as.
    bool undefined = n == std::numeric_limits<std::uint32_t>::max() && m_Positive;
    m_Number = undefined ? double(c_UndefinedNumber) : double(n);
    if (!m_Positive)
        m_Number = -m_Number;
    // A negative number is no colour, so -5 leaves all bits set here.
    m_Colour = m_Positive ? n : std::numeric_limits<std::uint32_t>::max();
}

bool ReadsWideIntegers(ValueClassID valueType) {
    switch (valueType) {
    case ValueClassID::VT_Int64:
    case ValueClassID::VT_UInt64:
    case ValueClassID::VT_Float32:
    case ValueClassID::VT_Float64:
    // Floating coordinates take any number a Float64 takes.
    case ValueClassID::VT_FPoint:
    case ValueClassID::VT_DPoint:
    case ValueClassID::VT_FPolygon:
    case ValueClassID::VT_DPolygon: return true;
    default: return false;
    }
}

bool ReadsWideIntegers(TokenID valuesUnitName) {
    const ValueClass* type = ValueClass::FindByScriptName(valuesUnitName);
    return !type || ReadsWideIntegers(type->GetValueClassID());
}

void AbstrDataBlockProd::SetWideUnsigned(std::uint64_t n) {
    m_ValueKind = m_Positive ? ValueClassID::VT_UInt64 : ValueClassID::VT_Int64;
    m_Integer = n;
    // A double is exact only up to 2^53: 9007199254740993 becomes 9007199254740992 here, while
    // m_Integer keeps every digit.
    m_Number = m_Positive ? double(n) : -double(n);
    m_Colour = m_Positive && n <= std::numeric_limits<std::uint32_t>::max() ? std::uint32_t(n)
                                                                            : std::numeric_limits<std::uint32_t>::max();
}

void AbstrDataBlockProd::SetReal(double x) {
    m_Number = m_Positive ? x : -x;
    m_ValueKind = ValueClassID::VT_Float64;
}

void AbstrDataBlockProd::SetBool(bool b) {
    m_BoolValue = b;
    m_Number = b ? 1 : 0;
    m_ValueKind = ValueClassID::VT_Bool;
}

void AbstrDataBlockProd::SetRed(std::uint32_t r) {
    if (r > 255)
        ThrowError(SharedStr("Value Red out of range"));
    // Assigns where green and blue add, so red must come first to drop the previous colour:
    // rgb(10, 20, 30) gives 10 + 5120 + 1966080 = 1971210.
    m_Colour = r;
}

void AbstrDataBlockProd::SetGreen(std::uint32_t g) {
    if (g > 255)
        ThrowError(SharedStr("Value Green out of range"));
    m_Colour += g * 256;
}

void AbstrDataBlockProd::SetBlue(std::uint32_t b) {
    if (b > 255)
        ThrowError(SharedStr("Value Blue out of range"));
    m_Colour += b * 65536;
    m_ValueKind = ValueClassID::VT_UInt32;
    m_Number = double(m_Colour);
}

// Runs before the next number overwrites m_Number. With column first, 3 then 7 gives the point
// first = 7, second = 3.
void AbstrDataBlockProd::SetFirstCoordinate() {
    (g_cfgColFirst ? m_PointValue.second : m_PointValue.first) = m_Number;
}

void AbstrDataBlockProd::SetSecondCoordinate() {
    (g_cfgColFirst ? m_PointValue.first : m_PointValue.second) = m_Number;
}

// Marks every scalar form, so that a reader of any type finds its undefined value; a bool has none
// and becomes false.
void AbstrDataBlockProd::SetNullValue() {
    m_Number = c_UndefinedNumber;
    m_Colour = std::numeric_limits<std::uint32_t>::max();
    m_StringProd.m_Result = SharedStr::Undefined();
    m_PointValue = DPoint(c_UndefinedNumber, c_UndefinedNumber);
    m_BoolValue = false;
    m_ValueKind = c_NullValueKind;
}

} // namespace kel
