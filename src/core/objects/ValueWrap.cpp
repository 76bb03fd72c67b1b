#include "core/objects/ValueWrap.h"

#include "core/errors/KelException.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>

namespace kel {

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Text of numbers and shapes. These follow the system's text forms; they are kept here, private, until the shared
// number text and shape text forms are available.

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

const char* SkipBlanks(const char* cur, const char* end) {
    while (cur != end && IsBlank(*cur))
        ++cur;
    return cur;
}

/// Parses a number of type R at cur; answers the end of what was taken, or null when nothing parses.
template <typename R>
const char* ParseRaw(const char* cur, const char* end, R& result) {
    if constexpr (std::is_signed_v<R>)
        if (cur != end && *cur == '+')
            ++cur;
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<R>)
        r = std::from_chars(cur, end, result, std::chars_format::general);
    else
        r = std::from_chars(cur, end, result, 10);
    return r.ec == std::errc() ? r.ptr : nullptr;
}

/// Reads a number of type T at cur: 8- and 16-bit types are read as 32-bit numbers, Float32 as Float64; what does
/// not parse or does not fit is undefined. Answers the end of what was taken (cur when nothing was).
template <typename T>
const char* ReadNumber(const char* cur, const char* end, T& value) {
    using R = std::conditional_t<
        std::is_floating_point_v<T>, Float64,
        std::conditional_t<(sizeof(T) < 4), std::conditional_t<std::is_signed_v<T>, Int32, UInt32>, T>>;
    R raw{};
    const char* taken = ParseRaw(cur, end, raw);
    if (!taken) {
        value = UNDEFINED_VALUE<T>();
        return cur;
    }
    if constexpr (std::is_same_v<T, Float32>) {
        value = (raw > std::numeric_limits<Float32>::max() || raw < -std::numeric_limits<Float32>::max())
                    ? UNDEFINED_VALUE<T>()
                    : Float32(raw);
    } else if constexpr (!std::is_same_v<T, R>) {
        value = (raw < R(std::numeric_limits<T>::min()) || raw > R(std::numeric_limits<T>::max()))
                    ? UNDEFINED_VALUE<T>()
                    : T(raw);
    } else
        value = raw;
    return taken;
}

/// A cursor over a text that reads shapes; a missing literal raises the formatted-input error.
class ShapeReader {
public:
    ShapeReader(const char* begin, const char* end) : m_Cur(begin), m_End(end) {}

    void Expect(char c) {
        m_Cur = SkipBlanks(m_Cur, m_End);
        char got = m_Cur == m_End ? 0 : *m_Cur;
        if (got != c)
            KelException::throwMsgF("FormattedInpStream expected '%c' but got '%c'", c, got);
        ++m_Cur;
    }

    /// A number as a stream reads it: "null" (or what there is of it) is the undefined value.
    template <typename T>
    void Number(T& value) {
        m_Cur = SkipBlanks(m_Cur, m_End);
        if (m_Cur != m_End && *m_Cur == 'n') {
            for (const char* n = "null"; *n && m_Cur != m_End && *m_Cur == *n; ++n)
                ++m_Cur;
            value = UNDEFINED_VALUE<T>();
            return;
        }
        m_Cur = ReadNumber(m_Cur, m_End, value);
    }

    template <typename F>
    void Read(Point<F>& p) {
        Expect('{');
        Number(p.first);
        Expect(',');
        Number(p.second);
        Expect('}');
        if (g_cfgColFirst)
            std::swap(p.first, p.second);
    }

    template <typename F>
    void Read(Range<F>& r) {
        Expect('[');
        Bound(r.first);
        Expect(',');
        Bound(r.second);
        Expect(')');
    }

    template <typename P>
    void Read(seq_vector<P>& points) {
        Expect('{');
        UInt32 count = 0;
        Number(count);
        Expect(':');
        points.clear();
        // The count comes from the text: reserve no more than the rest of the text can hold, so that a damaged
        // count fails on the missing points instead of allocating for them.
        std::size_t fits = (m_End - m_Cur) / 5;
        if (IsDefined(count))
            points.reserve(std::min<std::size_t>(count, fits));
        for (UInt32 i = 0; IsDefined(count) && i != count; ++i) {
            P p;
            Read(p);
            points.push_back(p);
        }
        Expect('}');
    }

private:
    template <typename F>
    void Bound(F& bound) {
        if constexpr (requires { typename F::field_type; })
            Read(bound);
        else
            Number(bound);
    }

    const char* m_Cur;
    const char* m_End;
};

template <typename F>
void WriteShape(FormattedOutStream& out, const Point<F>& p) {
    bool swap = g_cfgColFirst;
    out << '{' << (swap ? p.second : p.first) << ", " << (swap ? p.first : p.second) << '}';
}

template <typename F>
void WriteShape(FormattedOutStream& out, const Range<F>& r) {
    out << '[';
    if constexpr (requires { typename F::field_type; }) {
        WriteShape(out, r.first);
        out << ", ";
        WriteShape(out, r.second);
    } else
        out << r.first << ", " << r.second;
    out << ") ";
}

template <typename P>
void WriteShape(FormattedOutStream& out, const seq_vector<P>& points) {
    out << '{' << UInt32(points.size()) << ':';
    for (const P& p : points) {
        out << ' ';
        WriteShape(out, p);
    }
    out << '}';
}

// ---------------------------------------------------------------------------------------------------------------

/// Writes into a caller's fixed range; writing past its end raises the memory-stream error before copying.
class BoundedOutBuff : public OutStreamBuff {
public:
    BoundedOutBuff(char* begin, char* end) : m_Begin(begin), m_Cur(begin), m_End(end) {}
    void WriteBytes(const char* src, streamsize_t n) override {
        if (n > streamsize_t(m_End - m_Cur))
            KelException::throwMsgF("Stream %s has exception '%s'", "MemoOutStreamBuff", "unexpected end of stream");
        if (!n)
            return;
        std::memcpy(m_Cur, src, n);
        m_Cur += n;
    }
    streamsize_t CurrPos() const override { return m_Cur - m_Begin; }

private:
    char* m_Begin;
    char* m_Cur;
    char* m_End;
};

/// Keeps what fits of a short text (numbers) and counts all of it.
class ShortTextBuff : public OutStreamBuff {
public:
    void WriteBytes(const char* src, streamsize_t n) override {
        streamsize_t room = sizeof(m_Text) - std::min<streamsize_t>(m_Size, sizeof(m_Text));
        std::memcpy(m_Text + std::min<streamsize_t>(m_Size, sizeof(m_Text)), src, std::min(n, room));
        m_Size += n;
    }
    streamsize_t CurrPos() const override { return m_Size; }
    const char* Text() const { return m_Text; }

private:
    char m_Text[64];
    streamsize_t m_Size = 0;
};

template <typename T>
constexpr bool is_number = IsInList<T>(Numbers{});
template <typename T>
constexpr bool is_bits = IsInList<T>(Bits{});
template <typename T>
constexpr bool
    is_shape = IsInList<T>(Points{}) || IsInList<T>(Rects{}) || IsInList<T>(NumericRanges{}) || IsInList<T>(Polygons{});
/// Numbers, bits and strings cut a long text to the caller's buffer; the other types write through a bounded stream.
template <typename T>
constexpr bool cuts_text = is_number<T> || is_bits<T> || std::is_same_v<T, SharedStr>;

template <typename T>
void WriteText(FormattedOutStream& out, const T& value) {
    if constexpr (is_number<T> || is_bits<T>)
        out << value;
    else if constexpr (std::is_same_v<T, SharedStr>)
        out << WeakStr(value);
    else if constexpr (std::is_same_v<T, TokenID>)
        out << value;
    else if constexpr (std::is_same_v<T, Void>)
        (void)value;
    else
        WriteShape(out, value);
}

template <typename T>
void ReadText(T& value, const char* begin, const char* end) {
    if constexpr (is_number<T>)
        ReadNumber(SkipBlanks(begin, end), end, value);
    else if constexpr (std::is_same_v<T, Bool>)
        value = Bool(begin != end && (*begin == 'T' || *begin == 't'));
    else if constexpr (is_bits<T>) {
        UInt32 raw = 0;
        ReadNumber(SkipBlanks(begin, end), end, raw);
        value = (IsDefined(raw) && raw <= T::mask) ? T(UInt8(raw)) : T(0);
    } else if constexpr (std::is_same_v<T, SharedStr>)
        value = SharedStr(begin, end);
    else if constexpr (std::is_same_v<T, TokenID>)
        value = begin == end ? TokenID() : TokenID(begin, end);
    else if constexpr (std::is_same_v<T, Void>)
        (void)value;
    else {
        ShapeReader reader(begin, end);
        reader.Read(value);
    }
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
    if constexpr (std::is_same_v<T, SharedStr>) {
        std::uint32_t length = m_Value.ssize();
        if (std::uint32_t n = std::min<std::uint32_t>(length, size))
            std::memcpy(buffer, m_Value.begin(), n);
        if (length >= size)
            return false;
        buffer[length] = 0;
        return true;
    } else if constexpr (cuts_text<T>) {
        ShortTextBuff text;
        FormattedOutStream out(&text);
        WriteText(out, m_Value);
        streamsize_t length = text.CurrPos();
        if (streamsize_t n = std::min<streamsize_t>(length, size))
            std::memcpy(buffer, text.Text(), n);
        if (length >= size)
            return false;
        buffer[length] = 0;
        return true;
    } else {
        BoundedOutBuff bounded(buffer, buffer + size);
        FormattedOutStream out(&bounded);
        WriteText(out, m_Value);
        streamsize_t length = bounded.CurrPos();
        if (length == size)
            return false;
        buffer[length] = 0;
        return true;
    }
}

template <typename T>
unsigned int ValueWrap<T>::AsCharArraySize() const {
    if constexpr (std::is_same_v<T, SharedStr>)
        return m_Value.ssize();
    else {
        NullOutStreamBuff counter;
        FormattedOutStream out(&counter);
        WriteText(out, m_Value);
        return static_cast<unsigned int>(counter.CurrPos());
    }
}

template <typename T>
SharedStr ValueWrap<T>::AsString() const {
    if constexpr (std::is_same_v<T, SharedStr>)
        return SharedStr(m_Value.begin(), m_Value.end()); // an own copy; the undefined string gives the empty one
    else {
        VectorOutStreamBuff text;
        FormattedOutStream out(&text);
        WriteText(out, m_Value);
        if (!text.GetDataSize())
            return SharedStr();
        return SharedStr(text.GetData(), text.GetDataEnd());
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

namespace {

/// Takes the address of every operation of every ValueWrap<T>, so that this library carries them all and other
/// libraries link to them.
template <typename... Ts>
auto ValueWrapOperations(type_list<Ts...>) {
    return std::make_tuple(std::make_tuple(&ValueWrap<Ts>::GetStaticClass, &ValueWrap<Ts>::GetDynamicClass,
                                           &ValueWrap<Ts>::GetValueClass, &ValueWrap<Ts>::AsCharArray,
                                           &ValueWrap<Ts>::AsCharArraySize, &ValueWrap<Ts>::AsString,
                                           &ValueWrap<Ts>::AsFloat64, &ValueWrap<Ts>::IsNull,
                                           &ValueWrap<Ts>::AssignFromCharPtr, &ValueWrap<Ts>::AssignFromCharPtrs)...);
}

[[maybe_unused]] const auto s_ValueWrapOperations = ValueWrapOperations(AllValueTypes{});

} // namespace

} // namespace kel
