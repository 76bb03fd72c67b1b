// The text type of the whole system: one pointer to a reference-counted character array.
// Besides the empty text there is a distinct undefined string, which propagates through concatenation.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace kel {

/// A (begin, end) text without terminator; a null begin stands for a missing text.
template <typename Iter>
struct IterRange {
    Iter m_Begin = nullptr;
    Iter m_End = nullptr;
    constexpr IterRange() = default;
    constexpr IterRange(Iter b, Iter e) : m_Begin(b), m_End(e) {}
    constexpr Iter begin() const { return m_Begin; }
    constexpr Iter end() const { return m_End; }
    constexpr std::size_t size() const { return m_End - m_Begin; }
    constexpr bool empty() const { return m_Begin == m_End; }
    constexpr bool IsDefined() const { return m_Begin != nullptr; }
};
using CharPtrRange = IterRange<const char*>;

template <typename T>
struct SharedArray;

/// The shared character array: count, size (characters plus terminator) and the characters.
/// A new array starts with count 0; its first owner raises it to 1.
template <>
struct SharedArray<char> {
    std::atomic<std::uint32_t> m_RefCount;
    std::uint32_t m_Size;
    char m_Chars[1];

    std::uint32_t length() const { return m_Size - 1; }
};
using SharedCharArray = SharedArray<char>;

class TokenID;

SharedCharArray* SharedCharArray_Create(const char* text);
SharedCharArray* SharedCharArray_Create(const char* begin, const char* end);
SharedCharArray* SharedCharArray_CreateUndefined();
/// A new array of n characters, all zero, with its terminator.
SharedCharArray* SharedCharArray_CreateSized(std::uint32_t n);
bool IsDefined(const SharedCharArray* array);

/// Case-insensitive three-way comparison of two texts, as every string and token uses. Only the letters A-Z and
/// a-z fold; every byte counts, a zero byte included, so texts that differ after an embedded zero differ.
int CompareCaseInsensitive(const char* a, std::size_t na, const char* b, std::size_t nb);

/// Read-only operations over one array pointer.
class SharedCharArrayPtr {
public:
    constexpr SharedCharArrayPtr() = default;
    constexpr explicit SharedCharArrayPtr(SharedCharArray* array) : m_Array(array) {}

    const char* c_str() const { return m_Array ? m_Array->m_Chars : ""; }
    const char* begin() const { return c_str(); }
    const char* end() const { return c_str() + ssize(); }
    std::uint32_t ssize() const { return m_Array ? m_Array->length() : 0; }
    std::uint32_t size() const { return ssize(); }
    bool empty() const { return ssize() == 0; }
    bool IsDefined() const { return kel::IsDefined(m_Array); }
    bool has_ptr() const { return m_Array != nullptr; }
    std::string_view view() const { return {begin(), ssize()}; }
    CharPtrRange AsRange() const { return {begin(), end()}; }
    SharedCharArray* GetArray() const { return m_Array; }

    const char* find(char c) const;
    const char* find(const char* text) const;
    const char* find(const char* b, const char* e) const;

    bool operator==(SharedCharArrayPtr other) const;
    bool operator<(SharedCharArrayPtr other) const;
    bool operator==(const char* text) const;
    bool operator<(const char* text) const;

protected:
    SharedCharArray* m_Array = nullptr;
};

/// A non-owning view of a SharedStr, passed by value; the caller keeps the string alive.
class WeakStr : public SharedCharArrayPtr {
public:
    using SharedCharArrayPtr::SharedCharArrayPtr;
    WeakStr(const SharedCharArrayPtr& s) : SharedCharArrayPtr(s.GetArray()) {}
};

/// A read-only string element of a sequence array, or anything that reads like one.
template <typename E>
concept ConstCharElement = requires(const E& e) {
    { e.begin() } -> std::convertible_to<const char*>;
    { e.end() } -> std::convertible_to<const char*>;
    { e.IsDefined() } -> std::convertible_to<bool>;
};
/// A writable string element: assign(first, last) makes it a copy of the range.
template <typename E>
concept CharElement = ConstCharElement<E> && requires(E& e, const char* p) {
    e.assign(p, p);
};

/// Owns one reference to its array. A default SharedStr is empty, not undefined.
class SharedStr : public SharedCharArrayPtr {
public:
    SharedStr() = default;
    SharedStr(const char* text) : SharedCharArrayPtr(SharedCharArray_Create(text)) { AddRef(); }
    SharedStr(const char* begin, const char* end) : SharedCharArrayPtr(SharedCharArray_Create(begin, end)) { AddRef(); }
    explicit SharedStr(CharPtrRange range) : SharedStr(range.begin(), range.end()) {}
    explicit SharedStr(std::string_view text) : SharedStr(text.data(), text.data() + text.size()) {}
    explicit SharedStr(SharedCharArray* array) : SharedCharArrayPtr(array) { AddRef(); }
    SharedStr(WeakStr s) : SharedCharArrayPtr(s.GetArray()) { AddRef(); }
    /// A copy of the characters of a string element; an undefined element gives the empty string.
    template <ConstCharElement E>
    requires(!std::is_base_of_v<SharedCharArrayPtr, E> && !std::is_same_v<E, CharPtrRange> &&
             !std::is_convertible_v<const E&, std::string_view>) explicit SharedStr(const E& element)
        : SharedStr(element.IsDefined() ? SharedStr(element.begin(), element.end()) : SharedStr()) {}
    SharedStr(const SharedStr& s) : SharedCharArrayPtr(s.m_Array) { AddRef(); }
    SharedStr(SharedStr&& s) noexcept : SharedCharArrayPtr(s.m_Array) { s.m_Array = nullptr; }
    /// Inline for the empty string, which owns nothing; only an owned array is released out of line.
    ~SharedStr() {
        if (m_Array)
            ReleaseArray(m_Array);
    }

    SharedStr& operator=(const SharedStr& s);
    SharedStr& operator=(SharedStr&& s) noexcept;

    static SharedStr Undefined();

    /// Replaces a shared array by a private copy; an undefined string becomes empty.
    void MakeUnique();
    void resize(std::uint32_t n);
    void insert(std::uint32_t pos, char c);
    char* data() { return m_Array ? m_Array->m_Chars : nullptr; }
    void clear() { *this = SharedStr(); }

    SharedStr& operator+=(WeakStr s);
    SharedStr& operator+=(CharPtrRange r);
    SharedStr& operator+=(const char* s);
    SharedStr& operator+=(char c);

private:
    void AddRef() const {
        if (m_Array)
            m_Array->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() {
        if (m_Array)
            ReleaseArray(m_Array);
        m_Array = nullptr;
    }
    /// Gives up one reference to a non-null array, deleting it with its last reference.
    static void ReleaseArray(SharedCharArray* array);
};

SharedStr operator+(WeakStr a, WeakStr b);
SharedStr operator+(WeakStr a, const char* s);
SharedStr operator+(const char* s, WeakStr b);
SharedStr operator+(WeakStr a, CharPtrRange r);
SharedStr operator+(CharPtrRange r, WeakStr b);
SharedStr operator+(WeakStr a, char c);
SharedStr operator+(char c, WeakStr b);
inline SharedStr operator+(const SharedStr& a, const SharedStr& b) {
    return WeakStr(a) + WeakStr(b);
}
inline SharedStr operator+(const SharedStr& a, const char* s) {
    return WeakStr(a) + s;
}
inline SharedStr operator+(const char* s, const SharedStr& b) {
    return s + WeakStr(b);
}

static_assert(sizeof(SharedStr) == sizeof(void*), "a string is one pointer wide");
static_assert(sizeof(WeakStr) == sizeof(void*));

SharedStr substr(WeakStr s, std::uint32_t pos);
SharedStr substr(WeakStr s, std::uint32_t pos, std::uint32_t len);
const char* Search(CharPtrRange where, CharPtrRange what);

/// A string crossing the exported plain-function interface; the caller releases it.
struct IString {
    SharedStr m_Str;
    /// A null text gives the undefined string.
    static IString* Create(const char* text);
    static IString* Create(WeakStr s);
    /// A copy of the token's text; the undefined token gives the empty string.
    static IString* Create(TokenID t);
    static const char* AsCharPtr(const IString* p);
    static void Release(const IString* p);
};

} // namespace kel
