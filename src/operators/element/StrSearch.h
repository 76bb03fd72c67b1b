// The element rules of texts compared and searched: the String members of the comparisons, `strpos` and
// `strcount`. They look at the elements in place and never copy a text.
#pragma once

#include "core/text/TextOrder.h"
#include "core/values/SequenceArray.h"
#include "core/values/ValueTraits.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace kel {

namespace element {

inline std::string_view AsView(const SA_ConstReference<char>& text) {
    return std::string_view(text.begin(), text.size());
}

/// The order of two texts: A-Z taken as a-z, no byte compared after the first position where both hold a zero
/// byte; then the shorter text first. 0 only for texts of equal length, so it also decides equality.
inline int CompareTexts(std::string_view a, std::string_view b) {
    return CompareTextOrder<true>(a, b);
}

/// The offset of the first occurrence of `what` in `where` that starts before its end, or npos: an empty `what`
/// occurs at 0 in a text that is not empty, and nowhere in the empty text.
inline std::size_t FindText(std::string_view where, std::string_view what, std::size_t from = 0) {
    const std::size_t at = where.find(what, from);
    return at < where.size() ? at : std::string_view::npos;
}

/// How often `what` occurs in `where`, counted from the left without overlap; 0 for an empty `what`, which would
/// otherwise be found at every position without end.
inline UInt32 CountText(std::string_view where, std::string_view what) {
    if (what.empty())
        return 0;
    UInt32 count = 0;
    for (std::size_t at = FindText(where, what); at != std::string_view::npos;
         at = FindText(where, what, at + what.size()))
        ++count;
    return count;
}

/// A comparison of two texts giving Bool; an undefined operand gives false (the kernel's rule for Bool results).
template <typename Rule>
struct text_comparison {
    using first_argument_type = SharedStr;
    using second_argument_type = SharedStr;
    using result_type = Bool;
    Bool operator()(const SA_ConstReference<char>& a, const SA_ConstReference<char>& b) const {
        return Bool(UInt8(Rule()(CompareTexts(AsView(a), AsView(b)))));
    }
};

} // namespace element

struct text_equal_rule {
    bool operator()(int order) const { return order == 0; }
};
struct text_not_equal_rule {
    bool operator()(int order) const { return order != 0; }
};
struct text_greater_rule {
    bool operator()(int order) const { return order > 0; }
};
struct text_greater_equal_rule {
    bool operator()(int order) const { return order >= 0; }
};
struct text_less_rule {
    bool operator()(int order) const { return order < 0; }
};
struct text_less_equal_rule {
    bool operator()(int order) const { return order <= 0; }
};

/// The 0-based byte offset of the first occurrence of the second text in the first, exactly (case matters);
/// 4294967295 when it does not occur.
struct strpos_func {
    using first_argument_type = SharedStr;
    using second_argument_type = SharedStr;
    using result_type = UInt32;
    UInt32 operator()(const SA_ConstReference<char>& text, const SA_ConstReference<char>& what) const {
        const std::size_t at = element::FindText(element::AsView(text), element::AsView(what));
        return at == std::string_view::npos ? value_traits<UInt32>::undefined() : UInt32(at);
    }
};

/// The number of occurrences of the second text in the first, from the left and without overlap, exactly.
struct strcount_func {
    using first_argument_type = SharedStr;
    using second_argument_type = SharedStr;
    using result_type = UInt32;
    UInt32 operator()(const SA_ConstReference<char>& text, const SA_ConstReference<char>& what) const {
        return element::CountText(element::AsView(text), element::AsView(what));
    }
};

} // namespace kel
