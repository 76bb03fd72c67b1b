// The ascending order of values as unsigned keys, so that values sort by counting or by radix passes: signed
// numbers by their offset from the lowest, floats by their bits with NaN after everything, points by their
// first coordinate and then their second.
#pragma once

#include "core/values/ValueTraits.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

namespace kel {

namespace order {

template <typename C>
using scalar_key_t =
    std::conditional_t<sizeof(C) == 1, UInt8,
                       std::conditional_t<sizeof(C) == 2, UInt16, std::conditional_t<sizeof(C) == 4, UInt32, UInt64>>>;

/// The key of a number: ascending keys for ascending numbers; every NaN gets the largest key.
template <typename C>
constexpr scalar_key_t<C> ScalarKey(C v) {
    using K = scalar_key_t<C>;
    constexpr K sign = K(K(1) << (sizeof(K) * 8 - 1));
    if constexpr (std::is_floating_point_v<C>) {
        if (v != v)
            return std::numeric_limits<K>::max();
        const K bits = std::bit_cast<K>(v);
        return (bits & sign) ? K(~bits) : K(bits | sign);
    } else if constexpr (std::is_signed_v<C>)
        return K(K(v) ^ sign);
    else
        return K(v);
}

/// The number of a key; a NaN comes back as the quiet NaN.
template <typename C>
constexpr C ScalarOfKey(scalar_key_t<C> k) {
    using K = scalar_key_t<C>;
    constexpr K sign = K(K(1) << (sizeof(K) * 8 - 1));
    if constexpr (std::is_floating_point_v<C>)
        return std::bit_cast<C>((k & sign) ? K(k ^ sign) : K(~k));
    else if constexpr (std::is_signed_v<C>)
        return C(K(k ^ sign));
    else
        return C(k);
}

template <typename T>
struct key_traits;

template <typename T>
requires std::is_arithmetic_v<T>
struct key_traits<T> {
    using key_type = scalar_key_t<T>;
    static constexpr key_type Key(T v) { return ScalarKey(v); }
    static constexpr T Value(key_type k) { return ScalarOfKey<T>(k); }
};

/// Points of coordinates up to 32 bits: the first coordinate's key in the high half.
template <typename C>
requires(sizeof(C) <= 4) struct key_traits<Point<C>> {
    using half = scalar_key_t<C>;
    using key_type = std::conditional_t<sizeof(C) == 2, UInt32, UInt64>;
    static constexpr int shift = sizeof(C) * 8;
    static constexpr key_type Key(Point<C> p) {
        return (key_type(ScalarKey(p.first)) << shift) | key_type(ScalarKey(p.second));
    }
    static constexpr Point<C> Value(key_type k) {
        return Point<C>(ScalarOfKey<C>(half(k >> shift)), ScalarOfKey<C>(half(k)));
    }
};

template <typename T>
concept has_key = requires(T v) {
    key_traits<T>::Key(v);
};

/// The ascending order for any value type with a key; for the others (DPoint) coordinate by coordinate, NaN last.
template <typename T>
struct Less {
    bool operator()(const T& a, const T& b) const {
        if constexpr (IsInList<T>(Points{}))
            return ScalarKey(a.first) != ScalarKey(b.first) ? ScalarKey(a.first) < ScalarKey(b.first)
                                                            : ScalarKey(a.second) < ScalarKey(b.second);
        else
            return ScalarKey(a) < ScalarKey(b);
    }
};

/// Sorts the keys ascending by passes over their bytes, least significant first, through the buffer `spare` of
/// the same length; passes in which every key has the same byte are left out. The sorted keys end in `keys`.
template <typename K>
void RadixSort(std::span<K> keys, std::span<K> spare) {
    constexpr int nrPasses = sizeof(K);
    std::vector<std::array<std::size_t, 256>> counts(nrPasses);
    for (auto& c : counts)
        c.fill(0);
    for (K k : keys)
        for (int p = 0; p != nrPasses; ++p)
            ++counts[p][(k >> (8 * p)) & 0xFF];
    K* from = keys.data();
    K* to = spare.data();
    const std::size_t n = keys.size();
    for (int p = 0; p != nrPasses; ++p) {
        auto& c = counts[p];
        if (n == 0 || c[(from[0] >> (8 * p)) & 0xFF] == n)
            continue;
        std::size_t offset = 0;
        for (auto& slot : c)
            offset += std::exchange(slot, offset);
        for (std::size_t i = 0; i != n; ++i) {
            const K k = from[i];
            to[c[(k >> (8 * p)) & 0xFF]++] = k;
        }
        std::swap(from, to);
    }
    if (from != keys.data())
        std::memcpy(keys.data(), from, n * sizeof(K));
}

} // namespace order

} // namespace kel
