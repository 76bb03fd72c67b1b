// The value holder of data values: what the value actions of a data block fill, and how a production takes a
// value and reports an error.
#pragma once

#include "syntax/StringProd.h"

#include "core/text/Format.h"
#include "core/text/TokenID.h"
#include "core/values/Shapes.h"
#include "core/values/ValueTraits.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace kel {

/// The value kind of "null": an id that designates no value class.
inline constexpr ValueClassID c_NullValueKind = ValueClassID(51);

/// Whether the whole numbers of a block for items of this value type are read in 64 bits: the types that hold
/// numbers beyond 32 bits, the 64-bit integers and the floating-point types, so that a number keeps its value there
/// and 4294967295 is no undefined value.
bool ReadsWideIntegers(ValueClassID valueType);
/// The same for an item of this values unit; also for a unit of the model, whose value type is not known while a
/// script is read.
bool ReadsWideIntegers(TokenID valuesUnitName);

/// Holds the last data value read. The configuration reader counts the values of a block, the data-block
/// calculator writes them into its item; both see this state through DoValue.
class AbstrDataBlockProd {
public:
    AbstrDataBlockProd() = default;
    AbstrDataBlockProd(const AbstrDataBlockProd&) = delete;
    AbstrDataBlockProd& operator=(const AbstrDataBlockProd&) = delete;
    virtual ~AbstrDataBlockProd() = default;

    /// Called once after each value of a value list.
    virtual void DoValue() = 0;
    /// Raises the message as this production's error; never returns.
    [[noreturn]] virtual void ThrowError(WeakStr message) = 0;
    template <typename... Args>
    [[noreturn]] void ThrowErrorF(const char* format, const Args&... args) {
        ThrowError(mySSPrintF(format, args...));
    }

    // The value actions.
    void SetSign(bool positive) { m_Positive = positive; }
    /// UInt32 when positive, else Int32; 4294967295, the undefined UInt32, gives -9999.
    void SetUnsigned(std::uint32_t n);
    /// A number read in 64 bits, kept whole: UInt64 when positive, else Int64, the magnitude in m_Integer.
    void SetWideUnsigned(std::uint64_t n);
    void SetReal(double x);
    void SetBool(bool b);
    /// Colour components: rgb(r, g, b) is r + 256 g + 65536 b; a component above 255 is an error.
    void SetRed(std::uint32_t r);
    void SetGreen(std::uint32_t g);
    void SetBlue(std::uint32_t b);
    /// The number just read becomes the row, or the column while the point order is column first.
    void SetFirstCoordinate();
    void SetSecondCoordinate();
    void SetPointValue() { m_ValueKind = ValueClassID::VT_DPoint; }
    /// The points of a sequence value, each read as a point value, then the sequence as the value.
    void ClearSequence() { m_Sequence.clear(); }
    void AddSequencePoint() { m_Sequence.push_back(m_PointValue); }
    void SetSequenceValue() { m_ValueKind = ValueClassID::VT_DPolygon; }
    void SetStringValue() { m_ValueKind = ValueClassID::VT_String; }
    void SetNullValue();

    WeakStr StringValue() const { return m_StringProd.m_Result; }

    std::int32_t m_ValueCount = 0;
    ValueClassID m_RangeKind = ValueClassID::VT_Unknown;
    double m_RangeLower = std::numeric_limits<double>::max();
    double m_RangeUpper = -std::numeric_limits<double>::max();
    DPoint m_RangeLowerPoint{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    DPoint m_RangeUpperPoint{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    ValueClassID m_ValueKind = c_NullValueKind;
    StringProd m_StringProd;
    bool m_BoolValue = false;
    DPoint m_PointValue{0, 0};
    std::vector<DPoint> m_Sequence;
    double m_Number = 0;
    /// The digits of the last number read in 64 bits, without its sign.
    std::uint64_t m_Integer = 0;
    /// Numbers are read in 64 bits: the block's item holds 64-bit integers (or may, while only counted).
    bool m_WideIntegers = false;
    std::uint32_t m_Colour = 0;
    bool m_Positive = true;
};

} // namespace kel
