#include "core/objects/ValueWrap.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/streams/MemoryBuffers.h"
#include "core/values/ValueText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace kel {

namespace {

template <typename T>
constexpr bool is_number = IsInList<T>(Numbers{});
template <typename T>
constexpr bool is_bits = IsInList<T>(Bits{});
/// Numbers and bits cut a long text to the caller's buffer; the other types (but strings) write through a
/// bounded buffer, which raises.
template <typename T>
constexpr bool cuts_text = is_number<T> || is_bits<T>;

/// The text form of a value, in the forms that every value type shares.
template <typename T>
std::string TextOf(const T& value) {
    std::string text;
    value_traits<T>::WriteText(text, value);
    return text;
}

/// Reads a value from [begin, end) in place, so that a malformed shape text leaves what was read before it.
template <typename T>
void ReadText(T& value, const char* begin, const char* end) {
    TextCursor in(begin, end);
    value_traits<T>::ReadText(in, value);
}

/// Copies text and a terminator into buffer[0, size); cuts a longer text and answers whether all fitted.
bool CopyCut(std::string_view text, char* buffer, unsigned int size) {
    if (std::size_t n = std::min<std::size_t>(text.size(), size))
        std::memcpy(buffer, text.data(), n);
    if (text.size() >= size)
        return false;
    buffer[text.size()] = 0;
    return true;
}

template <typename T>
PersistentObject* CreateValueWrap() {
    return std::make_unique<ValueWrap<T>>().release();
}

template <typename T>
ValueClass::Description Describe(const T* undefined) {
    using traits = value_traits<T>;
    ValueClass::Description d;
    d.id = traits::id;
    d.composite = traits::composite;
    d.byteSize = traits::byte_size;
    d.bitSize = traits::bit_size;
    d.nrDims = UInt8(traits::nr_dims);
    d.isNumeric = traits::is_numeric;
    d.isIntegral = traits::is_integral;
    d.isSigned = traits::is_signed;
    d.undefined = undefined;
    if constexpr (traits::is_numeric) {
        d.undefinedAsFloat64 = Float64(traits::undefined());
        d.maxAsFloat64 = Float64(traits::max_value());
        d.minAsFloat64 = Float64(traits::min_value());
    }
    if constexpr (traits::composite != ValueComposite::single)
        d.fieldClass = ValueWrap<typename traits::field_type>::GetStaticClass();
    return d;
}

/// The undefined value that the class points to, and the class itself.
template <typename T>
struct ValueClassSingleton {
    T undefined = UNDEFINED_VALUE<T>();
    ValueClass cls{&CreateValueWrap<T>, TokenID(value_traits<T>::name), Describe<T>(&undefined)};
};

} // namespace

const Class* AbstrValue::GetStaticClass() {
    static Class cls(nullptr, PersistentObject::GetStaticClass(), TokenID("AbstrValue"));
    return &cls;
}

template <typename T>
const ValueClass* ValueWrap<T>::GetStaticClass() {
    static ValueClassSingleton<T> singleton;
    return &singleton.cls;
}

template <typename T>
const Class* ValueWrap<T>::GetDynamicClass() const {
    return GetStaticClass();
}

template <typename T>
const ValueClass* ValueWrap<T>::GetValueClass() const {
    return GetStaticClass();
}

template <typename T>
bool ValueWrap<T>::AsCharArray(char* buffer, unsigned int size) const {
    KEL_PRECONDITION(buffer || !size);
    if constexpr (std::is_same_v<T, SharedStr>)
        return CopyCut(m_Value.view(), buffer, size);
    else if constexpr (cuts_text<T>)
        return CopyCut(TextOf(m_Value), buffer, size);
    else {
        std::string text = TextOf(m_Value);
        MemoOutStreamBuff bounded(buffer, buffer + size);
        bounded.WriteBytes(text.data(), text.size());
        if (text.size() == size)
            return false;
        buffer[text.size()] = 0;
        return true;
    }
}

template <typename T>
unsigned int ValueWrap<T>::AsCharArraySize() const {
    if constexpr (std::is_same_v<T, SharedStr>)
        return m_Value.ssize();
    else
        return static_cast<unsigned int>(TextOf(m_Value).size());
}

template <typename T>
SharedStr ValueWrap<T>::AsString() const {
    if constexpr (std::is_same_v<T, SharedStr>)
        return SharedStr(m_Value.begin(), m_Value.end()); // an own copy; the undefined string gives the empty one
    else {
        std::string text = TextOf(m_Value);
        if (text.empty())
            return SharedStr();
        return SharedStr(std::string_view(text));
    }
}

template <typename T>
Float64 ValueWrap<T>::AsFloat64() const {
    if constexpr (value_traits<T>::is_numeric)
        return Float64(m_Value);
    else
        throwIllegalAbstract(__FILE__, __LINE__, this, "AsFloat64");
}

template <typename T>
bool ValueWrap<T>::IsNull() const {
    return !IsDefined(m_Value);
}

template <typename T>
void ValueWrap<T>::AssignFromCharPtr(const char* text) {
    if constexpr (std::is_same_v<T, SharedStr>)
        m_Value = SharedStr(text); // a null text makes the undefined string
    else {
        KEL_PRECONDITION(text);
        ReadText(m_Value, text, text + std::strlen(text));
    }
}

template <typename T>
void ValueWrap<T>::AssignFromCharPtrs(const char* begin, const char* end) {
    if constexpr (std::is_same_v<T, SharedStr>) {
        if (!begin) {
            m_Value = SharedStr::Undefined();
            return;
        }
    } else
        KEL_PRECONDITION(begin);
    if (!end)
        end = begin + std::strlen(begin);
    KEL_PRECONDITION(begin <= end);
    ReadText(m_Value, begin, end);
}

template <typename T>
bool ValueWrap<T>::AssignFromWholeText(const char* text) {
    if constexpr (std::is_same_v<T, SharedStr>) {
        AssignFromCharPtr(text);
        return true;
    } else {
        KEL_PRECONDITION(text);
        TextCursor in(text, text + std::strlen(text));
        value_traits<T>::ReadText(in, m_Value);
        in.SkipBlanks();
        return in.AtEnd();
    }
}

namespace {

std::string_view WithoutBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

bool SameNoCase(std::string_view text, std::string_view word) {
    return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

/// Whether the text of one number asks for the undefined value: "null", or the number that stands for it.
bool NamesUndefinedNumber(std::string_view text, Float64 undefined) {
    text = WithoutBlanks(text);
    if (SameNoCase(text, "null"))
        return true;
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number == undefined;
}

/// The class of the coordinates of a point class; null for any other class.
const ValueClass* CoordinateClass(const ValueClass& cls) {
    switch (cls.GetValueClassID()) {
    case ValueClassID::VT_SPoint: return ValueClass::FindByValueClassID(ValueClassID::VT_Int16);
    case ValueClassID::VT_WPoint: return ValueClass::FindByValueClassID(ValueClassID::VT_UInt16);
    case ValueClassID::VT_IPoint: return ValueClass::FindByValueClassID(ValueClassID::VT_Int32);
    case ValueClassID::VT_UPoint: return ValueClass::FindByValueClassID(ValueClassID::VT_UInt32);
    case ValueClassID::VT_FPoint: return ValueClass::FindByValueClassID(ValueClassID::VT_Float32);
    case ValueClassID::VT_DPoint: return ValueClass::FindByValueClassID(ValueClassID::VT_Float64);
    default: return nullptr;
    }
}

/// Whether a point text that was read as the undefined point gives both coordinates as the undefined coordinate
/// ("{-9999, null}" for an SPoint), rather than numbers that the coordinate type cannot hold.
/// The two coordinates of a point text "{x, y}", as they stand between the braces and the comma; none when the text
/// has not that form.
std::optional<std::pair<std::string_view, std::string_view>> PointCoordinates(std::string_view text) {
    if (text.size() < 2 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    text = text.substr(1, text.size() - 2);
    const auto comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    return std::pair{text.substr(0, comma), text.substr(comma + 1)};
}

bool NamesUndefinedPoint(std::string_view text, const ValueClass& coordinate) {
    const auto coordinates = PointCoordinates(text);
    if (!coordinates)
        return false;
    const Float64 undefined = coordinate.GetUndefinedValueAsFloat64();
    return NamesUndefinedNumber(coordinates->first, undefined) && NamesUndefinedNumber(coordinates->second, undefined);
}

/// Whether the text asks for the undefined value itself: blank, "null", the text that the undefined value shows,
/// for a number the number that stands for it (-9999, or all bits set for the unsigned types), and for a point
/// that undefined number or "null" as each coordinate.
bool NamesUndefined(std::string_view text, const AbstrValue& undefined) {
    text = WithoutBlanks(text);
    if (text.empty())
        return true;
    if (SameNoCase(text, "null") || SameNoCase(text, undefined.AsString().c_str()))
        return true;
    const ValueClass& cls = *undefined.GetValueClass();
    if (const ValueClass* coordinate = CoordinateClass(cls))
        return NamesUndefinedPoint(text, *coordinate);
    if (!cls.IsNumeric())
        return false;
    if (cls.GetValueClassID() == ValueClassID::VT_UInt64) {
        // All bits set has no double of its own: as a double, numbers past it that the type cannot hold would
        // compare equal to it.
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        return error == std::errc() && end == text.data() + text.size() && number == UNDEFINED_VALUE<UInt64>();
    }
    return NamesUndefinedNumber(text, undefined.AsFloat64());
}

/// Whether each coordinate of a point text is a text that the coordinate type takes as it stands: the point reader
/// takes a coordinate that the type cannot hold ("{1e400, 2}", "{70000, 1}" for an SPoint) as the undefined
/// coordinate, which would leave a point with one coordinate changed into another value without a word.
bool CoordinatesFit(std::string_view text, const ValueClass& coordinate) {
    const auto coordinates = PointCoordinates(WithoutBlanks(text));
    if (!coordinates)
        return false;
    std::unique_ptr<AbstrValue> value = coordinate.CreateValue();
    for (std::string_view part : {coordinates->first, coordinates->second})
        if (!AssignTypedText(*value, std::string(part).c_str()))
            return false;
    return true;
}

/// Whether a text for a Bool names one of its two values: "True" or "False" in any case, or blanks for false, as
/// the texts that the getters give. The reader itself takes any text that does not begin with a "T" for false, so
/// that "1", "yes" or "abc" would be stored as false without a word.
bool NamesABool(std::string_view text) {
    text = WithoutBlanks(text);
    return text.empty() || SameNoCase(text, "true") || SameNoCase(text, "false");
}

/// Whether a text for a UInt2 or UInt4 that was read as 0 asks for 0: blank, or a number that is 0. The reader takes
/// a number that the type cannot hold (16 for a UInt4) for 0, and these types have no undefined value that would
/// tell the two apart.
bool NamesZero(std::string_view text) {
    text = WithoutBlanks(text);
    if (text.empty())
        return true;
    double number = 1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number == 0;
}

} // namespace

bool AssignTypedText(AbstrValue& value, const char* text) {
    KEL_PRECONDITION(text);
    if (value.GetValueClass()->GetValueClassID() == ValueClassID::VT_Bool) {
        // The reader of a Bool takes a leading blank for false: the word alone is read, so " true " is true.
        if (!NamesABool(text))
            return false;
        const std::string word(WithoutBlanks(text));
        return value.AssignFromWholeText(word.c_str());
    }
    if (!value.AssignFromWholeText(text))
        return false;
    const ValueClassID id = value.GetValueClass()->GetValueClassID();
    if (id == ValueClassID::VT_UInt2 || id == ValueClassID::VT_UInt4)
        return value.AsFloat64() != 0 || NamesZero(text);
    if (!value.IsNull())
        if (const ValueClass* coordinate = CoordinateClass(*value.GetValueClass()))
            return CoordinatesFit(text, *coordinate);
    return !value.IsNull() || NamesUndefined(text, value);
}

namespace {

/// Takes the address of every operation of every ValueWrap<T>, so that this library carries them all and other
/// libraries link to them.
template <typename... Ts>
auto ValueWrapOperations(type_list<Ts...>) {
    return std::make_tuple(
        std::make_tuple(&ValueWrap<Ts>::GetStaticClass, &ValueWrap<Ts>::GetDynamicClass, &ValueWrap<Ts>::GetValueClass,
                        &ValueWrap<Ts>::AsCharArray, &ValueWrap<Ts>::AsCharArraySize, &ValueWrap<Ts>::AsString,
                        &ValueWrap<Ts>::AsFloat64, &ValueWrap<Ts>::IsNull, &ValueWrap<Ts>::AssignFromCharPtr,
                        &ValueWrap<Ts>::AssignFromCharPtrs, &ValueWrap<Ts>::AssignFromWholeText)...);
}

[[maybe_unused]] const auto s_ValueWrapOperations = ValueWrapOperations(AllValueTypes{});

} // namespace

} // namespace kel
