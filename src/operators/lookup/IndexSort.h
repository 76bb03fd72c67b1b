// Ordering the elements of a domain by the values of an attribute over it, for index, direct_index, subindex and
// the operators of other families that sort (classification, the modus aggregations, the viewer's legends).
//
// Positions are always 32-bit and zero-based; callers turn them into elements of their domain at the end. The
// order is stable: positions with equal values keep their order. Numbers and points are sorted by radix on keys
// that order like the values: unsigned numbers as they are (undefined last), signed numbers with the sign bit
// flipped (Int8's undefined -128 first, -9999 of the wider types as that number), floats with -0.0 equal to 0.0
// and every NaN last; points by their first coordinate, then their second. Packed values are counted. Strings
// compare without regard to case, the undefined string first.
#pragma once

#include "core/values/BitSequence.h"
#include "core/values/SequenceArray.h"
#include "core/values/ValueTraits.h"
#include "operators/lookup/IndexPositions.h"
#include "operators/lookup/SortBuffer.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <span>
#include <type_traits>
#include <vector>

namespace kel {

/// Turns counts into running totals in place: element i becomes the sum of elements 0 .. i, with 32-bit
/// wrap-around. The range holds at least one element.
void make_cumulative(UInt32* first, UInt32* last);

/// Writes 0, 1, 2, ... into the positions.
inline void FillIndexSequence(std::span<UInt32> positions) {
    std::iota(positions.begin(), positions.end(), UInt32(0));
}

/// Adds, to counts[v], the number of values v in the packed range [begin, end), for v = 0 .. 2^N - 1; whole words
/// of zeros or ones at once.
template <int N, typename B>
void CountPackedValues(UInt32* counts, bit_iterator<N, B> begin, bit_iterator<N, B> end) {
    constexpr UInt32 perBlock = 32 / N;
    while (begin != end && begin.index() != 0) {
        ++counts[UInt8(bit_value<N>(*begin))];
        ++begin;
    }
    if (begin == end)
        return;
    for (B* block = begin.block(); block != end.block(); ++block) {
        const UInt32 word = *block;
        if (word == 0)
            counts[0] += perBlock;
        else if (word == ~UInt32(0))
            counts[(1u << N) - 1] += perBlock;
        else
            for (UInt32 k = 0; k < perBlock; ++k)
                ++counts[(word >> (k * N)) & ((1u << N) - 1)];
    }
    for (auto it = bit_iterator<N, B>::AtIndex(end.block(), 0); it != end; ++it)
        ++counts[UInt8(bit_value<N>(*it))];
}

/// Writes the positions 0 .. n-1 of the first n packed values into `out`, ordered by value and, among equal
/// values, by position; n is the size of out.
template <int N, typename B>
void CountingSortIndices(std::span<UInt32> out, bit_sequence<N, B> values) {
    std::array<UInt32, (1u << N)> counts{};
    const SizeT n = SizeT(out.size());
    CountPackedValues<N>(counts.data(), values.begin(), values.begin() + n);
    make_cumulative(counts.data(), counts.data() + counts.size());
    for (SizeT p = n; p-- != 0;)
        out[--counts[UInt8(bit_value<N>(values[p]))]] = p;
}

/// The row-major point of every ordinal of a rectangle, the width taken unsigned.
template <typename P>
void OrdinalToPoint(P* out, const UInt32* first, const UInt32* last, const Range<P>& range) {
    const IndexPositions<P> positions(range);
    for (; first != last; ++first, ++out)
        *out = positions.Element(*first);
}

/// The row-major ordinal of every point in a rectangle; c_NoPosition outside it and for the undefined point.
template <typename P>
void PointToOrdinal(UInt32* out, const P* first, const P* last, const Range<P>& range) {
    const IndexPositions<P> positions(range);
    for (; first != last; ++first, ++out)
        *out = positions(*first);
}

namespace sorting {

/// An unsigned key that orders like the value.
template <typename T>
auto KeyOf(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        using K = std::conditional_t<sizeof(T) == 4, UInt32, UInt64>;
        constexpr K sign = K(1) << (sizeof(K) * 8 - 1);
        if (std::isnan(v))
            return ~K(0);
        const K bits = std::bit_cast<K>(v == T(0) ? T(0) : v);
        return (bits & sign) ? K(~bits) : K(bits | sign);
    } else if constexpr (std::is_signed_v<T>) {
        using K = std::make_unsigned_t<T>;
        return K(K(v) ^ (K(1) << (sizeof(K) * 8 - 1)));
    } else
        return v;
}

template <typename T>
using key_t = decltype(KeyOf(T()));

/// Sorts positions by keys radix-wise, 11 bits a pass, from the least significant digit, so that the order of
/// equal keys stays. Passes in which every key has the same digit are left out. A large sort is cut into as many
/// parts as can run at once when multi-threading is on: each part counts its own digits, and in a pass a part's
/// elements go to the slots after those with the same digit in the parts before it, so every pass is as stable
/// as one serial pass and the order does not depend on the number of parts. The buffers are kept for the next
/// call; one sorter serves one sort at a time.
template <typename K>
class RadixSorter {
public:
    template <typename KeyOfPosition>
    void Sort(std::span<UInt32> positions, KeyOfPosition&& keyOf) {
        const SizeT n = SizeT(positions.size());
        if (n < 2)
            return;
        if (n <= 32)
            return InsertionSort(positions, keyOf);
        const tile_id nrParts = n < 2 * min_part ? 1 : tile_id(std::clamp<SizeT>(n / min_part, 1, ParallelBodyCount()));
        const auto bound = [n, nrParts](tile_id p) { return SizeT(UInt64(n) * p / nrParts); };
        Grow(n, nrParts);
        K* keys = m_Keys.Data();
        K* keysOut = m_Keys.Data() + n;
        UInt32* pos = positions.data();
        UInt32* posOut = m_Positions.Data();

        // The keys of every position and the counts of every digit per part; with one part those counts hold for
        // every pass, since a pass does not change how often a digit occurs. The loops count and scatter with tables
        // of their own, which no store into the buffers can touch.
        parallel_tileloop(nrParts, [&](tile_id p) {
            Counts counts{};
            for (SizeT i = bound(p), e = bound(p + 1); i != e; ++i) {
                const K key = keyOf(pos[i]);
                keys[i] = key;
                for (UInt32 pass = 0; pass < nr_passes; ++pass)
                    ++counts[pass][Digit(key, pass)];
            }
            m_Counts[p] = counts;
        });
        bool counted = true; // the counts per part are those of the order that keys is in
        for (UInt32 pass = 0; pass < nr_passes; ++pass) {
            const UInt32 firstDigit = Digit(keys[0], pass);
            UInt64 same = 0;
            for (tile_id p = 0; p < nrParts; ++p)
                same += m_Counts[p][pass][firstDigit];
            if (same == n)
                continue; // every key has this digit, which the counts of any order show
            if (!counted)
                parallel_tileloop(nrParts, [&](tile_id p) {
                    Digits counts{};
                    for (SizeT i = bound(p), e = bound(p + 1); i != e; ++i)
                        ++counts[Digit(keys[i], pass)];
                    m_Counts[p][pass] = counts;
                });
            UInt32 total = 0;
            for (UInt32 d = 0; d < radix; ++d)
                for (tile_id p = 0; p < nrParts; ++p)
                    total += std::exchange(m_Counts[p][pass][d], total);
            parallel_tileloop(nrParts, [&](tile_id p) {
                Scatter(keys, pos, keysOut, posOut, bound(p), bound(p + 1), m_Counts[p][pass], pass);
            });
            std::swap(keys, keysOut);
            std::swap(pos, posOut);
            counted = nrParts == 1;
        }
        if (pos != positions.data())
            parallel_tileloop(nrParts, [&](tile_id p) {
                std::copy(pos + bound(p), pos + bound(p + 1), positions.data() + bound(p));
            });
    }

private:
    static constexpr UInt32 digit_bits = 11;
    static constexpr UInt32 radix = 1u << digit_bits;
    static constexpr UInt32 nr_passes = (sizeof(K) * 8 + digit_bits - 1) / digit_bits;
    /// The fewest positions per part: below it, handing out a pass costs more than it saves.
    static constexpr SizeT min_part = SizeT(1) << 16;

    using Digits = std::array<UInt32, radix>;
    using Counts = std::array<Digits, nr_passes>;

    static UInt32 Digit(K key, UInt32 pass) { return UInt32(key >> (pass * digit_bits)) & (radix - 1); }

    /// Moves the keys and positions of [first, last) to their slots, which start at the offsets per digit.
    static void Scatter(const K* keys, const UInt32* pos, K* keysOut, UInt32* posOut, SizeT first, SizeT last,
                        const Digits& start, UInt32 pass) {
        Digits offsets = start;
        for (SizeT i = first; i != last; ++i) {
            const K key = keys[i];
            const UInt32 at = offsets[Digit(key, pass)]++;
            keysOut[at] = key;
            posOut[at] = pos[i];
        }
    }

    template <typename KeyOfPosition>
    static void InsertionSort(std::span<UInt32> positions, KeyOfPosition& keyOf) {
        std::array<K, 32> keys;
        const SizeT n = SizeT(positions.size());
        for (SizeT i = 0; i < n; ++i)
            keys[i] = keyOf(positions[i]);
        for (SizeT i = 1; i < n; ++i) {
            const K key = keys[i];
            const UInt32 p = positions[i];
            SizeT j = i;
            for (; j > 0 && key < keys[j - 1]; --j) {
                keys[j] = keys[j - 1];
                positions[j] = positions[j - 1];
            }
            keys[j] = key;
            positions[j] = p;
        }
    }

    /// Room for n positions and twice n keys, left uninitialised: every slot is written before it is read.
    void Grow(SizeT n, tile_id nrParts) {
        if (m_Positions.Size() < n) {
            m_Keys.Reset(2 * std::size_t(n));
            m_Positions.Reset(n);
        }
        if (m_Counts.size() < nrParts)
            m_Counts.resize(nrParts);
    }

    SortBuffer<K> m_Keys;
    SortBuffer<UInt32> m_Positions;
    std::vector<Counts> m_Counts;
};

} // namespace sorting

/// Sorts runs of positions stably by the values at those positions. Keeps its buffers between runs, so that sorting
/// many runs allocates only while the buffers grow. `Values` is the whole domain's read view of the value type.
template <typename T>
class StablePositionSorter {
public:
    template <typename Values>
    void Sort(std::span<UInt32> positions, const Values& values) {
        if constexpr (std::is_same_v<T, SharedStr>) {
            std::stable_sort(positions.begin(), positions.end(),
                             [&](UInt32 a, UInt32 b) { return values[a] < values[b]; });
        } else if constexpr (IsInList<T>(Points{})) {
            using C = typename T::field_type;
            // First by the second coordinate, then stably by the first.
            m_Coordinates.Sort(positions, [&](UInt32 p) { return sorting::KeyOf(C(T(values[p]).second)); });
            m_Coordinates.Sort(positions, [&](UInt32 p) { return sorting::KeyOf(C(T(values[p]).first)); });
        } else if constexpr (IsInList<T>(Bits{})) {
            m_Numbers.Sort(positions, [&](UInt32 p) { return UInt8(T(values[p])); });
        } else {
            m_Numbers.Sort(positions, [&](UInt32 p) { return sorting::KeyOf(T(values[p])); });
        }
    }

private:
    struct NoSorter {};
    template <typename U>
    static auto CoordinateSorter() {
        if constexpr (IsInList<U>(Points{}))
            return sorting::RadixSorter<sorting::key_t<typename U::field_type>>();
        else
            return NoSorter();
    }
    template <typename U>
    static auto NumberSorter() {
        if constexpr (IsInList<U>(Bits{}))
            return sorting::RadixSorter<UInt8>();
        else if constexpr (IsInList<U>(Numbers{}))
            return sorting::RadixSorter<sorting::key_t<U>>();
        else
            return NoSorter();
    }
    [[no_unique_address]] decltype(CoordinateSorter<T>()) m_Coordinates;
    [[no_unique_address]] decltype(NumberSorter<T>()) m_Numbers;
};

/// Orders the positions stably by the values at them; the positions need not start as 0, 1, 2, ...
template <typename T, typename Values>
void StableSortIndices(std::span<UInt32> positions, const Values& values) {
    StablePositionSorter<T> sorter;
    sorter.Sort(positions, values);
}

/// The positions 0 .. n-1 of the n values, in the stable order of the values; n is the size of out.
template <typename T, typename Values>
void SortedPositions(std::span<UInt32> out, const Values& values) {
    if constexpr (IsInList<T>(Bits{}))
        CountingSortIndices(out, values);
    else {
        FillIndexSequence(out);
        StableSortIndices<T>(out, values);
    }
}

} // namespace kel
