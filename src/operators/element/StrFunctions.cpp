// The functions of one text: quotes, letter case, white space and length. Texts are bytes: only A-Z and a-z are
// letters and only TAB, LF, VT, FF, CR and space are white space, whatever the process locale says.
#include "operators/element/TextOperators.h"
#include "operators/element/UnaryAttrOper.h"

#include <algorithm>
#include <cstring>

namespace kel {

namespace {

enum class QuoteMark : char { single = '\'', dual = '"' };

/// The second character of the escape of c inside quotes of the mark, or 0 when c stands as it is; a single quote
/// inside single quotes is doubled, every other escape starts with a backslash.
constexpr char EscapeOf(char c, QuoteMark mark) {
    switch (c) {
    case '\0': return '0';
    case '\t': return 't';
    case '\n': return 'n';
    case '\\': return '\\';
    case '\'': return mark == QuoteMark::single ? '\'' : 0;
    case '"': return mark == QuoteMark::dual ? '"' : 0;
    default: return 0;
    }
}

/// The text between quotes with its escapes; counted first, so that the element is sized once.
template <QuoteMark mark>
struct quote_assign_of {
    using argument_type = SharedStr;
    void operator()(SA_Reference<char> out, const SA_ConstReference<char>& text) const {
        std::uint64_t length = 2 + text.size();
        for (char c : text)
            length += EscapeOf(c, mark) != 0;
        element::CheckTextBytes(length);
        out.resize(SizeT(length));
        char* p = out.begin();
        *p++ = char(mark);
        for (char c : text) {
            if (const char escape = EscapeOf(c, mark)) {
                *p++ = (mark == QuoteMark::single && c == '\'') ? '\'' : '\\';
                *p++ = escape;
            } else {
                *p++ = c;
            }
        }
        *p = char(mark);
    }
};

/// Decodes [p, end), the characters between the quotes, up to the end, a zero byte, a quote that does not stand
/// for one, or a backslash without a character after it; put receives each decoded character.
template <QuoteMark mark, typename Put>
void Decode(const char* p, const char* end, Put&& put) {
    while (p != end && *p) {
        char c = *p++;
        if (c == char(mark)) {
            if (mark == QuoteMark::dual || p == end || *p != c)
                return;
            ++p; // two single quotes give one
        } else if (c == '\\') {
            if (p == end || !*p)
                return;
            c = *p++;
            c = c == '0' ? '\0' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
        put(c);
    }
}

/// The decoded text of a quoted literal; what follows a fault is dropped. A text that does not begin and end
/// with the quote, a lone quote included, gives the undefined text.
template <QuoteMark mark>
struct unquote_assign_of {
    using argument_type = SharedStr;
    void operator()(SA_Reference<char> out, const SA_ConstReference<char>& text) const {
        const SizeT n = text.size();
        if (n < 2 || text[0] != char(mark) || text[n - 1] != char(mark)) {
            out.assign(Undefined());
            return;
        }
        const char* first = text.begin() + 1;
        const char* last = text.end() - 1;
        SizeT length = 0;
        Decode<mark>(first, last, [&](char) { ++length; });
        out.resize(length);
        char* p = out.begin();
        Decode<mark>(first, last, [&](char c) { *p++ = c; });
    }
};

using quote_assign = quote_assign_of<QuoteMark::single>;
using dquote_assign = quote_assign_of<QuoteMark::dual>;
using unquote_assign = unquote_assign_of<QuoteMark::single>;
using undquote_assign = unquote_assign_of<QuoteMark::dual>;

/// The results of these are never longer than their arguments: a tile reserves the argument's characters.
struct same_size_or_less {
    using argument_type = SharedStr;
    static std::uint64_t ReservedBytes(const sequence_array<char>& texts) { return texts.actual_data_size(); }
};

template <char from, char to>
struct letter_case_assign : same_size_or_less {
    void operator()(SA_Reference<char> out, const SA_ConstReference<char>& text) const {
        out.assign(text.begin(), text.end());
        for (char& c : out)
            c = (c >= from && c <= char(from + 25)) ? char(c - from + to) : c;
    }
};
using UpperCase_assign = letter_case_assign<'a', 'A'>;
using LowerCase_assign = letter_case_assign<'A', 'a'>;

constexpr bool IsWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

template <bool left, bool right>
struct trim_assign_of : same_size_or_less {
    void operator()(SA_Reference<char> out, const SA_ConstReference<char>& text) const {
        const char* first = text.begin();
        const char* last = text.end();
        if constexpr (left)
            first = std::find_if_not(first, last, IsWhiteSpace);
        if constexpr (right)
            while (last != first && IsWhiteSpace(last[-1]))
                --last;
        out.assign(first, last);
    }
};
using trim_assign = trim_assign_of<true, true>;
using ltrim_assign = trim_assign_of<true, false>;
using rtrim_assign = trim_assign_of<false, true>;

/// The bytes before the first zero byte, or all of them.
struct strlen_func {
    using argument_type = SharedStr;
    using result_type = UInt32;
    UInt32 operator()(const SA_ConstReference<char>& text) const {
        if (text.empty()) // an empty text may have no bytes at all, which memchr must not be given
            return 0;
        const void* zero = std::memchr(text.begin(), 0, text.size());
        return zero ? UInt32(static_cast<const char*>(zero) - text.begin()) : text.size();
    }
};

AbstrOperGroup& GroupNamed(const char* name) {
    return *AbstrOperGroup::FindOrCreate(name);
}

template <typename F>
using TextFunction = TextUnaryOperator<F, same_values_unit_creator>;

struct TextFunctionOperators {
    TextFunction<quote_assign> quote{GroupNamed("quote")};
    TextFunction<unquote_assign> unquote{GroupNamed("unquote")};
    TextFunction<dquote_assign> dquote{GroupNamed("dquote")};
    TextFunction<undquote_assign> undquote{GroupNamed("undquote")};
    TextFunction<UpperCase_assign> upperCase{GroupNamed("UpperCase")};
    TextFunction<LowerCase_assign> lowerCase{GroupNamed("LowerCase")};
    UnaryAttrFuncOperator<strlen_func, default_unit_creator<UInt32>> strlen{GroupNamed("strlen")};
    TextFunction<trim_assign> trim{GroupNamed("trim")};
    TextFunction<ltrim_assign> ltrim{GroupNamed("ltrim")};
    TextFunction<rtrim_assign> rtrim{GroupNamed("rtrim")};
};

const TextFunctionOperators s_TextFunctionOperators;

} // namespace

} // namespace kel
