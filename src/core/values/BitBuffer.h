// A growable array of packed N-bit values, laid out as the tiles of Bool, UInt2 and UInt4 arrays are: 32 / N
// values to a 32-bit word, value i in word i / (32 / N) at bit (i % (32 / N)) * N from the least significant end.
#pragma once

#include "core/values/BitSequence.h"
#include "core/values/Shapes.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kel {

/// Exchanges two packed values in place, so that the standard algorithms that swap through positions (nth_element,
/// sort) work on bit_iterator ranges.
template <int N>
void swap(bit_reference<N, UInt32> a, bit_reference<N, UInt32> b) {
    const bit_value<N> v = a;
    a = b.value();
    b = v;
}

/// The words in use always number exactly NrWords(size()); bits of the last word past the last value mean
/// nothing, except after construction with the fill flag, which leaves them 0. Values come in and go out as
/// bytes whose low N bits are the value; higher bits of a byte handed in are ignored. Positions are those of
/// bit_iterator; an empty buffer has no word address, and its begin holds none. A buffer belongs to one thread.
template <int N, typename B = UInt32>
class bit_buffer {
    static_assert(N == 1 || N == 2 || N == 4);
    static_assert(std::is_same_v<B, UInt32>);

public:
    using value_type = bit_value<N>;
    using reference = bit_reference<N, B>;
    using iterator = bit_iterator<N, B>;
    using const_iterator = bit_iterator<N, const B>;
    static constexpr UInt32 nr_elem_per_block = 32 / N;

    /// The words that n values occupy.
    static constexpr SizeT NrWords(SizeT n) { return bit_sequence<N, B>::NrBlocks(n); }

    bit_buffer() = default;
    /// n values, each 2^N - 1 with the fill flag and 0 without; the bits past the last value are 0 either way.
    bit_buffer(SizeT n, bool fill) : m_Words(NrWords(n), fill ? ~UInt32(0) : UInt32(0)), m_Size(n) {
        if (fill && n % nr_elem_per_block != 0)
            m_Words.back() &= bits::LowBits(n % nr_elem_per_block * N);
    }

    SizeT size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    /// The words reserved, at least those in use.
    SizeT capacity_words() const { return SizeT(m_Words.capacity()); }
    /// The words in use, the first one first.
    const std::vector<B>& words() const { return m_Words; }

    /// Reserves the words of n values; the values stay.
    void reserve(SizeT n) { m_Words.reserve(NrWords(n)); }

    iterator begin() { return m_Words.empty() ? iterator() : iterator(m_Words.data(), 0); }
    iterator end() { return begin() + std::ptrdiff_t(m_Size); }
    const_iterator begin() const { return m_Words.empty() ? const_iterator() : const_iterator(m_Words.data(), 0); }
    const_iterator end() const { return begin() + std::ptrdiff_t(m_Size); }
    reference operator[](SizeT i) { return *(begin() + std::ptrdiff_t(i)); }
    value_type operator[](SizeT i) const { return *(begin() + std::ptrdiff_t(i)); }

    /// insert of one value at the end, without moving anything.
    void push_back(UInt8 v) {
        const UInt32 index = m_Size % nr_elem_per_block;
        if (m_Size == c_UndefinedCount)
            throw std::length_error("bit_buffer: more values than a 32-bit count holds");
        if (index == 0)
            Grow(SizeT(m_Words.size()) + 1);
        ++m_Size;
        *iterator::AtIndex(m_Words.data() + m_Words.size() - 1, index) = value_type(v);
    }

    /// Makes room for k values at pos, all v, moving the values from pos on up by k. Afterwards pos stands at the
    /// first of them: the words may have moved.
    void insert(iterator& pos, SizeT k, UInt8 v) {
        const SizeT off = m_Size ? SizeT(pos - begin()) : 0;
        if (k > c_UndefinedCount - m_Size)
            throw std::length_error("bit_buffer: more values than a 32-bit count holds");
        const SizeT oldSize = m_Size;
        Grow(NrWords(oldSize + k));
        m_Size = oldSize + k;
        iterator first = begin();
        // Last value first, so that the overlap of source and destination is safe; whole words where they line up.
        CopyBitsBackward<N, B>(first + std::ptrdiff_t(off), first + std::ptrdiff_t(oldSize),
                               first + std::ptrdiff_t(oldSize + k));
        FillBits<N>(first + std::ptrdiff_t(off), first + std::ptrdiff_t(off + k), value_type(v));
        pos = first + std::ptrdiff_t(off);
    }

private:
    /// The words in use become `needed`; reserved words grow to the larger of half as many again and those needed.
    void Grow(SizeT needed) {
        const std::size_t reserved = m_Words.capacity();
        if (reserved < needed)
            m_Words.reserve(std::max(std::size_t(double(reserved) * 1.5), std::size_t(needed)));
        m_Words.resize(needed);
    }

    std::vector<B> m_Words;
    SizeT m_Size = 0;
};

} // namespace kel
