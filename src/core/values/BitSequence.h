// Range operations on packed N-bit values: copy in both directions, fill, count and find. They work on whole
// 32-bit blocks and handle single values only in the partial blocks at the two ends of a range. No operation
// changes a value outside its destination range, also not in the blocks that it shares with its neighbours, and
// none reads a block that holds no value of its ranges.
#pragma once

#include "core/values/Shapes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kel {

namespace bits {

/// The lowest nrBits bits set, for 0 <= nrBits <= 32.
constexpr UInt32 LowBits(UInt32 nrBits) {
    return UInt32((UInt64(1) << nrBits) - 1);
}

/// The number of set bits of a block. The release targets every x86-64, whose base instruction set has no
/// popcount: std::popcount then calls a library function. This sum of bit fields stays inline and branch-free
/// and vectorises in loops.
constexpr UInt32 CountOnes(UInt32 block) {
    block = block - ((block >> 1) & 0x55555555u);
    block = (block & 0x33333333u) + ((block >> 2) & 0x33333333u);
    block = (block + (block >> 4)) & 0x0F0F0F0Fu;
    return (block * 0x01010101u) >> 24;
}

/// A block with value v at every index.
template <int N>
constexpr UInt32 Repeated(bit_value<N> v) {
    return UInt32(UInt8(v)) * (0xFFFFFFFFu / bit_value<N>::mask);
}

/// A block with the lowest bit of each value set where that value of block equals v.
template <int N>
constexpr UInt32 Matches(UInt32 block, bit_value<N> v) {
    UInt32 differ = block ^ Repeated<N>(v);
    if constexpr (N >= 2)
        differ |= differ >> 1;
    if constexpr (N == 4)
        differ |= differ >> 2;
    return ~differ & Repeated<N>(bit_value<N>(1));
}

/// Takes the bits of source where mask is set and keeps the other bits of target.
constexpr void Merge(UInt32& target, UInt32 source, UInt32 mask) {
    target = (target & ~mask) | (source & mask);
}

/// The bits of the values from index `from` up to, not including, index `to` of one block.
template <int N>
constexpr UInt32 IndexMask(UInt32 from, UInt32 to) {
    return LowBits(to * N) & ~LowBits(from * N);
}

/// Calls f(block, mask) for every block that holds values of [first, last), with the bits of those values set in
/// mask. The block after the last value is not read.
template <int N, typename B, typename F>
constexpr void ForEachBlock(bit_iterator<N, B> first, bit_iterator<N, B> last, F&& f) {
    if (first == last)
        return;
    constexpr UInt32 E = bit_iterator<N, B>::nr_elem_per_block;
    if (first.block() == last.block())
        return void(f(*first.block(), IndexMask<N>(first.index(), last.index())));
    f(*first.block(), IndexMask<N>(first.index(), E));
    for (B* block = first.block() + 1; block != last.block(); ++block)
        f(*block, ~UInt32(0));
    if (last.index() != 0)
        f(*last.block(), IndexMask<N>(0, last.index()));
}

} // namespace bits

/// The number of values in [first, last) that equal v.
template <int N, typename B>
constexpr UInt32 CountBits(bit_iterator<N, B> first, bit_iterator<N, B> last, bit_value<N> v) {
    UInt32 count = 0;
    bits::ForEachBlock(first, last,
                       [&](UInt32 block, UInt32 mask) { count += bits::CountOnes(bits::Matches<N>(block, v) & mask); });
    return count;
}

/// The first position in [first, last) whose value equals v, else last.
template <int N, typename B>
constexpr bit_iterator<N, B> FindBits(bit_iterator<N, B> first, bit_iterator<N, B> last, bit_value<N> v) {
    if (first == last)
        return last;
    auto found = [&](B* block, UInt32 mask) {
        UInt32 hits = bits::Matches<N>(*block, v) & mask;
        return hits ? bit_iterator<N, B>::AtIndex(block, UInt32(std::countr_zero(hits)) / N) : last;
    };
    constexpr UInt32 E = bit_iterator<N, B>::nr_elem_per_block;
    if (first.block() == last.block())
        return found(first.block(), bits::IndexMask<N>(first.index(), last.index()));
    if (auto at = found(first.block(), bits::IndexMask<N>(first.index(), E)); at != last)
        return at;
    for (B* block = first.block() + 1; block != last.block(); ++block)
        if (UInt32 hits = bits::Matches<N>(*block, v))
            return bit_iterator<N, B>::AtIndex(block, UInt32(std::countr_zero(hits)) / N);
    return last.index() ? found(last.block(), bits::IndexMask<N>(0, last.index())) : last;
}

/// Sets every value of [first, last) to v; whole blocks at once.
template <int N>
constexpr void FillBits(bit_iterator<N, UInt32> first, bit_iterator<N, UInt32> last, bit_value<N> v) {
    if (first == last)
        return;
    constexpr UInt32 E = bit_iterator<N, UInt32>::nr_elem_per_block;
    const UInt32 pattern = bits::Repeated<N>(v);
    if (first.block() == last.block())
        return bits::Merge(*first.block(), pattern, bits::IndexMask<N>(first.index(), last.index()));
    UInt32* block = first.block();
    if (first.index() != 0)
        bits::Merge(*block++, pattern, bits::IndexMask<N>(first.index(), E));
    std::fill(block, last.block(), pattern);
    if (last.index() != 0)
        bits::Merge(*last.block(), pattern, bits::IndexMask<N>(0, last.index()));
}

/// Copies [first, last) to the values from dest on and returns the position after the last value written. The
/// ranges may overlap when dest lies before first.
template <int N, typename B>
bit_iterator<N, UInt32> CopyBits(bit_iterator<N, B> first, bit_iterator<N, B> last, bit_iterator<N, UInt32> dest) {
    for (; first.index() != 0; ++first, ++dest) {
        if (first == last)
            return dest;
        *dest = *first;
    }
    // first now stands at the start of a block.
    const std::ptrdiff_t nrWhole = last.block() - first.block();
    UInt32* target = dest.block();
    if (dest.index() == 0) {
        if (nrWhole > 0)
            std::memmove(target, first.block(), std::size_t(nrWhole) * sizeof(UInt32));
        target += nrWhole;
        if (last.index() != 0)
            bits::Merge(*target, *last.block(), bits::IndexMask<N>(0, last.index()));
        return bit_iterator<N, UInt32>::AtIndex(target, last.index());
    }
    // Each source block straddles two target blocks. Every target block is written only after the source block
    // at its address has been read, so a target before the source is safe.
    const UInt32 shift = dest.index() * N;
    const UInt32 low = bits::LowBits(shift);
    for (B* source = first.block(); source != last.block(); ++source, ++target) {
        UInt32 block = *source;
        bits::Merge(target[0], block << shift, ~low);
        bits::Merge(target[1], block >> (32 - shift), low);
    }
    auto to = bit_iterator<N, UInt32>::AtIndex(target, dest.index());
    for (auto from = bit_iterator<N, B>::AtIndex(last.block(), 0); from != last; ++from, ++to)
        *to = *from;
    return to;
}

/// Copies [first, last) so that it ends just before destEnd, the last value first, and returns the position of
/// the first value written. The ranges may overlap when destEnd lies after last.
template <int N, typename B>
bit_iterator<N, UInt32> CopyBitsBackward(bit_iterator<N, B> first, bit_iterator<N, B> last,
                                         bit_iterator<N, UInt32> destEnd) {
    while (last.index() != 0) {
        if (first == last)
            return destEnd;
        *--destEnd = *--last;
    }
    // last now stands at the start of a block; source holds the first whole block of the range.
    B* source = first.index() == 0 ? first.block() : first.block() + 1;
    const std::ptrdiff_t nrWhole = last.block() - source;
    UInt32* target = destEnd.block();
    if (destEnd.index() == 0) {
        target -= nrWhole;
        if (nrWhole > 0)
            std::memmove(target, source, std::size_t(nrWhole) * sizeof(UInt32));
        if (first.index() == 0)
            return bit_iterator<N, UInt32>::AtIndex(target, 0);
        --target;
        bits::Merge(*target, *first.block(), ~bits::LowBits(first.index() * N));
        return bit_iterator<N, UInt32>::AtIndex(target, first.index());
    }
    const UInt32 shift = destEnd.index() * N;
    const UInt32 low = bits::LowBits(shift);
    for (B* from = last.block(); from != source; --target) {
        UInt32 block = *--from;
        bits::Merge(target[0], block >> (32 - shift), low);
        bits::Merge(target[-1], block << shift, ~low);
    }
    auto to = bit_iterator<N, UInt32>::AtIndex(target, destEnd.index());
    for (auto from = bit_iterator<N, B>::AtIndex(source, 0); from != first;)
        *--to = *--from;
    return to;
}

} // namespace kel
