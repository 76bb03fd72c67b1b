/*
 * Implements a reference-counted string whose array pointer has three cases: null for an empty
 * text, the address of one static array for the undefined string, and otherwise a heap array.
 * Creation functions return heap arrays with count 0, and the SharedStr that takes one raises it
 * to 1; the release that drops the last reference frees it. Operations that change the text either
 * build a new array or first make sure that this one is not shared. Equality and order ignore the
 * case of ASCII letters, whereas searching compares exact bytes.
 */
#include "core/text/SharedStr.h"

#include "core/text/TokenID.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kel {

namespace {

// Times 4 this is 0xFFFFFFFC, so an array's byte count, and with it m_Size, fits in 32 bits.
constexpr std::uint32_t c_MaxWords = 0x3FFFFFFF;

// 12 is 8 bytes for count and size, 1 for the terminator and 3 to round up to whole words: 5
// characters need 14 bytes and get 17 / 4 = 4 words, or 16 bytes. Only the terminator is written
// here; the caller must fill the characters.
SharedCharArray* Allocate(std::uint64_t nrChars) {
    std::uint64_t words = (nrChars + 12) / 4;
    if (words > c_MaxWords)
        throw std::bad_alloc();
    // operator new gives the process's out-of-memory handler its turn before it throws.
    auto* array = static_cast<SharedCharArray*>(::operator new(words * 4));
    new (&array->m_RefCount) std::atomic<std::uint32_t>(0);
    array->m_Size = static_cast<std::uint32_t>(nrChars + 1);
    array->m_Chars[nrChars] = 0;
    return array;
}

SharedCharArray* Concat(const char* a, std::size_t na, const char* b, std::size_t nb) {
    auto* array = Allocate(na + nb);
    std::memcpy(array->m_Chars, a, na);
    std::memcpy(array->m_Chars + na, b, nb);
    return array;
}

// The undefined array lives in static storage with one permanent reference of its own: it is never freed, so no
// order of static destruction can release it under a holder, and its first use needs no synchronisation.
constinit SharedCharArray s_UndefinedArray{{1}, 1, {0}};

// Folding to upper case also fixes the order of the characters between the two alphabets: '_' (95)
// sorts after all letters. Working on unsigned char puts bytes from 128 up after ASCII.
unsigned char Fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

} // namespace

SharedCharArray* SharedCharArray_CreateUndefined() {
    return &s_UndefinedArray;
}

// Null and "" differ: null gives the undefined array, "" gives a null pointer, which is the empty
// string.
SharedCharArray* SharedCharArray_Create(const char* text) {
    if (!text)
        return SharedCharArray_CreateUndefined();
    return SharedCharArray_Create(text, text + std::strlen(text));
}

SharedCharArray* SharedCharArray_Create(const char* begin, const char* end) {
    if (begin == end)
        return nullptr;
    auto* array = Allocate(end - begin);
    std::memcpy(array->m_Chars, begin, end - begin);
    return array;
}

// Unlike Create with an empty range, n == 0 still gives a real array of length 0.
SharedCharArray* SharedCharArray_CreateSized(std::uint32_t n) {
    auto* array = Allocate(n);
    std::memset(array->m_Chars, 0, n);
    return array;
}

// Undefined is recognised by address, not by content, so a null array counts as defined and a copy
// of the undefined array's characters would too.
bool IsDefined(const SharedCharArray* array) {
    return array != SharedCharArray_CreateUndefined();
}

int CompareCaseInsensitive(const char* a, std::size_t na, const char* b, std::size_t nb) {
    std::size_t k = std::min(na, nb);
    for (std::size_t i = 0; i != k; ++i) {
        unsigned char ca = Fold(a[i]), cb = Fold(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When one text is the start of the other the shorter comes first: "ab" before "abc".
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// The search covers ssize() characters, so it goes past embedded zeros and does not see the
// terminator. A miss gives end(), not null.
const char* SharedCharArrayPtr::find(char c) const {
    const char* hit = static_cast<const char*>(std::memchr(begin(), c, ssize()));
    return hit ? hit : end();
}

const char* SharedCharArrayPtr::find(const char* text) const {
    return find(text, text + std::strlen(text));
}

const char* SharedCharArrayPtr::find(const char* b, const char* e) const {
    return Search(AsRange(), {b, e});
}

// Undefined equals only undefined; it differs from the empty string although both have length 0.
bool SharedCharArrayPtr::operator==(SharedCharArrayPtr other) const {
    if (!IsDefined() || !other.IsDefined())
        return IsDefined() == other.IsDefined();
    return ssize() == other.ssize() && CompareCaseInsensitive(begin(), ssize(), other.begin(), other.ssize()) == 0;
}

// Undefined sorts before all defined strings, the empty one included. Testing other first makes
// undefined < undefined false, as a strict ordering for sorting requires.
bool SharedCharArrayPtr::operator<(SharedCharArrayPtr other) const {
    if (!other.IsDefined())
        return false;
    if (!IsDefined())
        return true;
    return CompareCaseInsensitive(begin(), ssize(), other.begin(), other.ssize()) < 0;
}

// A null pointer plays the part of the undefined string here and in the operator< below.
bool SharedCharArrayPtr::operator==(const char* text) const {
    if (!IsDefined() || !text)
        return !IsDefined() && !text;
    std::size_t n = std::strlen(text);
    return ssize() == n && CompareCaseInsensitive(begin(), ssize(), text, n) == 0;
}

bool SharedCharArrayPtr::operator<(const char* text) const {
    if (!text)
        return false;
    if (!IsDefined())
        return true;
    return CompareCaseInsensitive(begin(), ssize(), text, std::strlen(text)) < 0;
}

SharedStr& SharedStr::operator=(const SharedStr& s) {
    s.AddRef();
    Release();
    m_Array = s.m_Array;
    return *this;
}

SharedStr& SharedStr::operator=(SharedStr&& s) noexcept {
    // Without this test a move onto itself would release the array and then find a null pointer to
    // take. The source is left empty, not undefined.
    if (this != &s) {
        Release();
        m_Array = s.m_Array;
        s.m_Array = nullptr;
    }
    return *this;
}

void SharedStr::ReleaseArray(SharedCharArray* array) {
    // fetch_sub answers the count before the subtraction, so 1 means that this was the last
    // reference. The acquire-release order makes what other holders did with the array visible
    // before it is deleted.
    if (array->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        array->m_Size = 0;
        ::operator delete(array);
    }
}

SharedStr SharedStr::Undefined() {
    return SharedStr(SharedCharArray_CreateUndefined());
}

// The undefined array has its permanent reference besides this one, so its count is above 1 and it
// is replaced as well; its empty range then gives a null array.
void SharedStr::MakeUnique() {
    if (m_Array && m_Array->m_RefCount.load() > 1)
        *this = SharedStr(begin(), end());
}

void SharedStr::resize(std::uint32_t n) {
    // Growing takes a new zero-filled array even when this one is not shared, so the added
    // characters are zero and pointers from data() become stale.
    if (n > ssize()) {
        SharedStr grown(SharedCharArray_CreateSized(n));
        std::memcpy(grown.data(), begin(), ssize());
        *this = std::move(grown);
        return;
    }
    if (!m_Array)
        return;
    // The lines below write into the array, which other holders would notice if it were still
    // shared.
    MakeUnique();
    // MakeUnique leaves a null array for an undefined or a shared empty string; n is 0 then and
    // nothing remains to be cut.
    if (!m_Array)
        return;
    // Shrinks in place and keeps the storage: "abcdef" cut to 2 gets its zero at index 2 and
    // m_Size 3.
    m_Array->m_Chars[n] = 0;
    m_Array->m_Size = n + 1;
}

// pos may be at most ssize(), where the character is appended. Inserting 'c' at 2 into "abd"
// copies "ab", sets 'c' and then copies "d".
void SharedStr::insert(std::uint32_t pos, char c) {
    SharedStr result(SharedCharArray_CreateSized(ssize() + 1));
    std::memcpy(result.data(), begin(), pos);
    result.data()[pos] = c;
    std::memcpy(result.data() + pos + 1, begin() + pos, ssize() - pos);
    *this = std::move(result);
}

// The sum is finished before the old array is given up, so s may be this very string. Adding an
// undefined operand makes the whole string undefined.
SharedStr& SharedStr::operator+=(WeakStr s) {
    return *this = WeakStr(*this) + s;
}
SharedStr& SharedStr::operator+=(CharPtrRange r) {
    return *this = WeakStr(*this) + r;
}
SharedStr& SharedStr::operator+=(const char* s) {
    return *this = WeakStr(*this) + s;
}
SharedStr& SharedStr::operator+=(char c) {
    return *this = WeakStr(*this) + c;
}

SharedStr operator+(WeakStr a, WeakStr b) {
    if (!a.IsDefined() || !b.IsDefined())
        return SharedStr::Undefined();
    // With one side empty the other's array is shared, not copied.
    if (a.empty())
        return SharedStr(b);
    if (b.empty())
        return SharedStr(a);
    return SharedStr(Concat(a.begin(), a.ssize(), b.begin(), b.ssize()));
}

SharedStr operator+(WeakStr a, CharPtrRange r) {
    if (!a.IsDefined() || !r.IsDefined())
        return SharedStr::Undefined();
    // A range owns no array that could be shared, so its characters are copied here.
    if (a.empty())
        return SharedStr(r);
    if (r.empty())
        return SharedStr(a);
    return SharedStr(Concat(a.begin(), a.ssize(), r.begin(), r.size()));
}

SharedStr operator+(CharPtrRange r, WeakStr b) {
    if (!r.IsDefined() || !b.IsDefined())
        return SharedStr::Undefined();
    if (r.empty())
        return SharedStr(b);
    if (b.empty())
        return SharedStr(r);
    return SharedStr(Concat(r.begin(), r.size(), b.begin(), b.ssize()));
}

SharedStr operator+(WeakStr a, const char* s) {
    return s ? a + CharPtrRange(s, s + std::strlen(s)) : SharedStr::Undefined();
}

SharedStr operator+(const char* s, WeakStr b) {
    return s ? CharPtrRange(s, s + std::strlen(s)) + b : SharedStr::Undefined();
}

// No shortcut for an empty a is needed, since the result has at least one character.
SharedStr operator+(WeakStr a, char c) {
    if (!a.IsDefined())
        return SharedStr::Undefined();
    return SharedStr(Concat(a.begin(), a.ssize(), &c, 1));
}

SharedStr operator+(char c, WeakStr b) {
    if (!b.IsDefined())
        return SharedStr::Undefined();
    return SharedStr(Concat(&c, 1, b.begin(), b.ssize()));
}

// pos must not exceed the length; at the length itself the result is empty. The characters are
// copied even for pos 0, and an undefined s gives the empty string, not undefined.
SharedStr substr(WeakStr s, std::uint32_t pos) {
    return SharedStr(s.begin() + pos, s.end());
}

// len is not clipped: pos + len must stay within the string.
SharedStr substr(WeakStr s, std::uint32_t pos, std::uint32_t len) {
    return SharedStr(s.begin() + pos, s.begin() + pos + len);
}

// Compares exact bytes, so "AB" is not found in "xab" although == would call "AB" and "ab" equal.
// A miss gives where.end().
const char* Search(CharPtrRange where, CharPtrRange what) {
    if (what.empty())
        return where.begin();
    auto hit = std::search(where.begin(), where.end(), what.begin(), what.end());
    return hit;
}

IString* IString::Create(const char* text) {
    return new IString{SharedStr(text)};
}
// Shares the array of s, which then lives at least as long as this object.
IString* IString::Create(WeakStr s) {
    return new IString{SharedStr(s)};
}
IString* IString::Create(TokenID t) {
    return new IString{SharedStr(t.GetStr(), t.GetStrEnd())};
}
// p must not be null, and the pointer is good only until p is released, unless another string
// holds the same array.
const char* IString::AsCharPtr(const IString* p) {
    return p->m_Str.c_str();
}
// Deleting the object also gives up its string's reference; a null p does nothing.
void IString::Release(const IString* p) {
    delete p;
}

} // namespace kel
