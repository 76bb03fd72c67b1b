// The order of texts as values: what the comparisons of texts, their minimum and maximum, and the sorting of
// texts by index all follow.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kel {

/// A byte of a text as it counts in the order: A-Z as a-z, every other byte by its unsigned value.
inline unsigned FoldTextByte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? u + ('a' - 'A') : unsigned(u);
}

/// Bytes compared as FoldTextByte gives them, then the shorter text first. With `stopAtCommonZero` no byte counts
/// after the first position where both texts hold a zero byte (the rule of the comparison operators); without
/// it every byte counts, zero bytes too. Answers <0, 0 or >0; 0 only for texts of equal length.
template <bool stopAtCommonZero>
int CompareTextOrder(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned ca = FoldTextByte(a[i]);
        const unsigned cb = FoldTextByte(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (stopAtCommonZero && ca == 0)
            break;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace kel
