// The bulk moves that sequence storage makes when it grows, inserts, erases or reallocates: copy, copy in either
// direction over overlapping ranges, fill and zero fill. One family for every element kind: the plain elements
// (numbers, points, index ranges) move as bytes, packed values through the block operations of BitSequence.h,
// and the elements of a sequence_array by exchanging their contents. New elements are zero elements (all bytes
// zero), not the undefined value of their type.
#pragma once

#include "core/values/BitSequence.h"
#include "core/values/SequenceArray.h"

#include <cstring>
#include <type_traits>

namespace kel {

/// Elements that move as their bytes.
template <typename T>
concept plain_element = std::is_trivially_copyable_v<T>;

// ---- plain elements ----

/// Copies [first, last) to dest; the ranges do not overlap. Returns dest + (last - first).
template <plain_element T>
T* range_copy(const T* first, const T* last, T* dest) {
    if (first != last)
        std::memcpy(dest, first, std::size_t(last - first) * sizeof(T));
    return dest + (last - first);
}

/// As range_copy, also when dest lies before first in the same buffer (erasing moves the tail down).
template <plain_element T>
T* range_move(const T* first, const T* last, T* dest) {
    if (first != last)
        std::memmove(dest, first, std::size_t(last - first) * sizeof(T));
    return dest + (last - first);
}

/// Copies [first, last) so that it ends just before destEnd, also when destEnd lies after last in the same buffer
/// (inserting moves the tail up). Returns destEnd - (last - first).
template <plain_element T>
T* range_move_backward(const T* first, const T* last, T* destEnd) {
    T* dest = destEnd - (last - first);
    if (first != last)
        std::memmove(dest, first, std::size_t(last - first) * sizeof(T));
    return dest;
}

/// Stores value into every element of [first, last). Returns last.
template <plain_element T>
T* range_fill(T* first, T* last, const T& value) {
    std::fill(first, last, value);
    return last;
}

/// Makes every element of [first, last) the zero element.
template <plain_element T>
void range_zero(T* first, T* last) {
    if (first != last)
        std::memset(static_cast<void*>(first), 0, std::size_t(last - first) * sizeof(T));
}

// ---- packed values ----

template <int N, typename B>
bit_iterator<N, UInt32> range_copy(bit_iterator<N, B> first, bit_iterator<N, B> last, bit_iterator<N, UInt32> dest) {
    return CopyBits(first, last, dest);
}

/// The packed copy is safe for a destination before the source already.
template <int N, typename B>
bit_iterator<N, UInt32> range_move(bit_iterator<N, B> first, bit_iterator<N, B> last, bit_iterator<N, UInt32> dest) {
    return CopyBits(first, last, dest);
}

template <int N, typename B>
bit_iterator<N, UInt32> range_move_backward(bit_iterator<N, B> first, bit_iterator<N, B> last,
                                            bit_iterator<N, UInt32> destEnd) {
    return CopyBitsBackward(first, last, destEnd);
}

template <int N>
void range_fill(bit_iterator<N, UInt32> first, bit_iterator<N, UInt32> last, bit_value<N> value) {
    FillBits(first, last, value);
}

template <int N>
void range_zero(bit_iterator<N, UInt32> first, bit_iterator<N, UInt32> last) {
    FillBits(first, last, bit_value<N>(0));
}

/// Makes every value of the view 0.
template <int N>
void range_zero(bit_sequence<N, UInt32> view) {
    FillBits(view.begin(), view.end(), bit_value<N>(0));
}

// ---- elements of a sequence_array ----

/// Moves the elements [first, last) up so that they end just before destEnd by exchanging each, from the back,
/// with its destination; no values are copied. Afterwards the source elements that the destination does not
/// cover hold what the destination held, for the caller to overwrite. Returns the destination's new start.
template <typename T>
SA_Iterator<T> range_move_backward(SA_Iterator<T> first, SA_Iterator<T> last, SA_Iterator<T> destEnd) {
    while (last != first)
        swap(*--last, *--destEnd);
    return destEnd;
}

} // namespace kel
