// Values written as text: String(x) of numbers, packed bits and points, String(x, digits) of floats with a given
// number of significant digits, and AsHex. Every value is formatted once, straight into a small buffer, with the
// conversions of the number text, which do not depend on the process locale; a tile's characters are reserved
// once from the longest text that a value of the type can have.
#include "operators/element/TextConversions.h"
#include "core/text/NumberText.h"
#include "operators/cast/ValueTypeGroups.h"
#include "operators/element/ElementFunctions.h"
#include "operators/element/TextOperators.h"

#include <charconv>
#include <cstring>

namespace kel {

namespace {

/// The text of a defined scalar: the number text of its type, "True" or "False" for Bool, digits for UInt2 and
/// UInt4. Answers the end of the text in the buffer, which holds c_MaxNumberTextSize characters.
template <typename T>
char* WriteScalar(char* buffer, T v) {
    if constexpr (std::is_same_v<T, Bool>) {
        const char* text = UInt8(v) ? "True" : "False";
        const std::size_t n = std::strlen(text);
        std::memcpy(buffer, text, n); // NOLINT(bugprone-not-null-terminated-result): the end is the answer
        return buffer + n;
    } else if constexpr (array_traits<T>::is_packed) {
        return std::to_chars(buffer, buffer + c_MaxNumberTextSize, UInt8(v)).ptr;
    } else {
        return buffer + WriteNumberText<T>(buffer, c_MaxNumberTextSize, v);
    }
}

/// The longest text of a defined value of T ("null" stands for an undefined coordinate of a point).
template <typename T>
constexpr SizeT MaxTextLength() {
    if constexpr (std::is_same_v<T, Bool>)
        return 5;
    else if constexpr (array_traits<T>::is_packed)
        return 2;
    else if constexpr (element::is_point_v<T>)
        return 2 * MaxTextLength<typename T::field_type>() + 4;
    else if constexpr (std::is_same_v<T, Float32>)
        return 12; // -1.23457E-38
    else if constexpr (std::is_same_v<T, Float64>)
        return 16; // -1.23456789E-308
    else if constexpr (std::is_signed_v<T>)
        return std::numeric_limits<T>::digits10 + 2;
    else
        return std::numeric_limits<T>::digits10 + 1;
}

/// String(x): the text of every value; points as "{first, second}", or second first while points are written
/// column first, an undefined coordinate of a defined point as "null".
template <typename T>
struct asstring_assign {
    using argument_type = T;

    template <typename View>
    static std::uint64_t ReservedBytes(const View& view) {
        return std::uint64_t(element::SizeOf(view)) * MaxTextLength<T>();
    }
    void operator()(SA_Reference<char> out, T v) const {
        char text[2 * c_MaxNumberTextSize + 4];
        char* end = text;
        if constexpr (element::is_point_v<T>) {
            *end++ = '{';
            end = WriteScalar(end, g_cfgColFirst ? v.second : v.first);
            *end++ = ',';
            *end++ = ' ';
            end = WriteScalar(end, g_cfgColFirst ? v.first : v.second);
            *end++ = '}';
        } else {
            end = WriteScalar(end, v);
        }
        out.assign(text, end);
    }
};

/// AsHex(x): lower-case hexadecimal digits without prefix or leading zeros.
struct ashex_assign {
    using argument_type = UInt32;

    static std::uint64_t ReservedBytes(std::span<const UInt32> view) { return std::uint64_t(view.size()) * 8; }
    void operator()(SA_Reference<char> out, UInt32 v) const {
        char text[8];
        const auto result = std::to_chars(text, text + sizeof(text), v, 16);
        out.assign(text, result.ptr);
    }
};

/// The group named after the String value type, which the casts to String share.
AbstrOperGroup& StringGroup() {
    return ValueTypeOperGroup<SharedStr>();
}

template <typename T>
using StringOf = TextUnaryOperator<asstring_assign<T>, default_unit_creator<SharedStr>>;

/// String(x) for every type of the list, registered from the last type to the first.
template <typename... Ts>
struct StringOperators;
template <>
struct StringOperators<> {};
template <typename T, typename... Rest>
struct StringOperators<T, Rest...> : StringOperators<Rest...> {
    StringOf<T> m_Oper{StringGroup()};
};

/// The text of x with d significant digits as the C format "%.*G" gives it (d = 0 counts as 1, trailing zeros
/// and a bare point dropped, exponent form with at least two exponent digits where that format chooses it); the
/// undefined value -9999 gives the undefined text.
void AssignFloat64AsText(Float64 x, SA_Reference<char> out, UInt8 digits) {
    if (!IsDefined(x)) {
        out.assign(Undefined());
        return;
    }
    // sign, 255 digits, a point, four zeros after it before the first digit, or an exponent
    char text[288];
    const auto result =
        std::to_chars(text, text + sizeof(text), x, std::chars_format::general, std::max(int(digits), 1));
    for (char* p = text; p != result.ptr; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - ('a' - 'A'));
    out.assign(text, result.ptr);
}

/// String(x, digits) for Float32 and Float64 values, a Float32 widened exactly. The digits are used as they
/// stand: 255, the undefined UInt8, gives 255 digits.
template <typename T>
class String2Operator final : public TextResultOper<BinaryOperator, default_unit_creator<SharedStr>> {
public:
    explicit String2Operator(AbstrOperGroup& group)
        : TextResultOper(group, DataArray<T>::GetStaticClass(), DataArray<UInt8>::GetStaticClass()) {}

    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                  tile_id t) const override {
        const bool valueIsOne = flags & OneValueFlag(0);
        const bool digitsIsOne = flags & OneValueFlag(1);
        const std::span<const T> values = static_cast<const DataArray<T>&>(*args[0]).GetDataRead(ArgTile(flags, 0, t));
        const std::span<const UInt8> digits =
            static_cast<const DataArray<UInt8>&>(*args[1]).GetDataRead(ArgTile(flags, 1, t));
        sequence_array<char>& r = static_cast<TextArray&>(result).GetDataWrite(t);
        const SizeT n = r.size();
        if (digitsIsOne) // then every text has at most that many digits and seven more characters
            element::ReserveTextBytes(r, std::uint64_t(n) * (std::max(int(digits[0]), 1) + 7));
        for (SizeT i = 0; i < n; ++i)
            AssignFloat64AsText(Float64(values[valueIsOne ? 0 : i]), r[i], digits[digitsIsOne ? 0 : i]);
    }
};

// Built from the last type of each list to the first: a group tries the operator registered last first, so the
// two-argument String tries Float32 before Float64. The two-argument forms come first, so the group lists them
// after every String(x).
struct TextConversionOperators {
    String2Operator<Float64> float64Digits{StringGroup()};
    String2Operator<Float32> float32Digits{StringGroup()};
    StringOperators<UInt8, UInt16, UInt32, UInt64, Int8, Int16, Int32, Int64, Bool, UInt2, UInt4, Float32, Float64>
        scalars;
    StringOperators<SPoint, IPoint, WPoint, UPoint, DPoint, FPoint> points;
    TextUnaryOperator<ashex_assign, default_unit_creator<SharedStr>> asHex{*AbstrOperGroup::FindOrCreate("AsHex")};
};

} // namespace

void RegisterTextConversions() {
    static const TextConversionOperators s_TextConversionOperators;
}

} // namespace kel
