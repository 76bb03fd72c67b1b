// The shapes that the value types are built from: numbers, packed bits, points, ranges, sequences and Void.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

namespace kel {

/// What the system knows of one value type; specialised in ValueTraits.h.
template <typename T>
struct value_traits;

using UInt8 = std::uint8_t;
using Int8 = std::int8_t;
using UInt16 = std::uint16_t;
using Int16 = std::int16_t;
using UInt32 = std::uint32_t;
using Int32 = std::int32_t;
using UInt64 = std::uint64_t;
using Int64 = std::int64_t;
using Float32 = float;
using Float64 = double;
using SizeT = std::uint32_t; ///< element counts and indices stay 32-bit
/// The count that stands for none or unknown: no count given, an undefined sequence, a unit without a range.
constexpr SizeT c_UndefinedCount = 0xFFFFFFFF;

/// An unsigned value of N bits (1, 2 or 4), held in one byte; bit_value<1> is the Boolean.
template <int N>
struct bit_value {
    static_assert(N == 1 || N == 2 || N == 4);
    static constexpr int nr_bits = N;
    static constexpr UInt8 mask = (1u << N) - 1;
    UInt8 m_Value = 0;

    constexpr bit_value() = default;
    constexpr bit_value(UInt8 v) : m_Value(v & mask) {}
    constexpr operator UInt8() const { return m_Value; }
    friend constexpr bool operator==(bit_value a, bit_value b) = default;
};
using Bool = bit_value<1>;
using UInt2 = bit_value<2>;
using UInt4 = bit_value<4>;

/// One packed N-bit value inside a block of a bit_sequence. B is UInt32, or const UInt32 for read-only access.
template <int N, typename B>
class bit_reference {
public:
    using value_type = bit_value<N>;
    static constexpr UInt32 mask = (1u << N) - 1;

    constexpr bit_reference(B* block, UInt32 shift) : m_Block(block), m_Shift(shift) {}
    constexpr operator value_type() const { return value_type(UInt8((*m_Block >> m_Shift) & mask)); }
    constexpr value_type value() const { return *this; }

    /// Stores v in its N bits and leaves the other values of the block alone.
    constexpr const bit_reference& operator=(value_type v) const requires(!std::is_const_v<B>) {
        *m_Block = (*m_Block & ~(mask << m_Shift)) | (UInt32(UInt8(v)) << m_Shift);
        return *this;
    }
    // Writing a value onto its own bits leaves them as they were.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
    constexpr const bit_reference& operator=(const bit_reference& other) const requires(!std::is_const_v<B>) {
        return *this = other.value();
    }
    template <typename B2>
    constexpr const bit_reference& operator=(const bit_reference<N, B2>& other) const requires(!std::is_const_v<B>) {
        return *this = other.value();
    }
    friend constexpr bool operator==(const bit_reference& a, value_type b) { return a.value() == b; }

private:
    B* m_Block;
    UInt32 m_Shift;
};

/// A position in packed N-bit values: the block that holds the value and the index of the value in that block
/// (0 to 32 / N - 1). Stepping past the last index of a block goes to index 0 of the next block and back again.
/// Positions compare by block address, then by index.
template <int N, typename B>
class bit_iterator {
public:
    static constexpr UInt32 nr_elem_per_block = 32 / N;
    using block_type = B;
    using value_type = bit_value<N>;
    using reference = bit_reference<N, B>;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::random_access_iterator_tag;

    constexpr bit_iterator() = default;
    /// Value pos of the values that start at index 0 of blocks.
    constexpr bit_iterator(B* blocks, SizeT pos)
        : m_Block(blocks + pos / nr_elem_per_block), m_Index(pos % nr_elem_per_block) {}
    /// A writable position converts to a read-only one.
    constexpr operator bit_iterator<N, const UInt32>() const requires(!std::is_const_v<B>) {
        return bit_iterator<N, const UInt32>::AtIndex(m_Block, m_Index);
    }
    /// The position of value index (0 to 32 / N - 1) of one block.
    static constexpr bit_iterator AtIndex(B* block, UInt32 index) {
        bit_iterator it;
        it.m_Block = block;
        it.m_Index = index;
        return it;
    }

    constexpr reference operator*() const { return reference(m_Block, m_Index * N); }
    constexpr reference operator[](difference_type i) const { return *(*this + i); }
    constexpr bit_iterator& operator++() {
        if (++m_Index == nr_elem_per_block) {
            m_Index = 0;
            ++m_Block;
        }
        return *this;
    }
    constexpr bit_iterator operator++(int) {
        bit_iterator old = *this;
        ++*this;
        return old;
    }
    constexpr bit_iterator& operator--() {
        if (m_Index-- == 0) {
            m_Index = nr_elem_per_block - 1;
            --m_Block;
        }
        return *this;
    }
    constexpr bit_iterator operator--(int) {
        bit_iterator old = *this;
        --*this;
        return old;
    }
    constexpr bit_iterator& operator+=(difference_type n) {
        difference_type at = difference_type(m_Index) + n;
        difference_type blocks =
            at >= 0 ? at / difference_type(nr_elem_per_block)
                    : -((-at + difference_type(nr_elem_per_block) - 1) / difference_type(nr_elem_per_block));
        m_Block += blocks;
        m_Index = UInt32(at - blocks * difference_type(nr_elem_per_block));
        return *this;
    }
    constexpr bit_iterator& operator-=(difference_type n) { return *this += -n; }
    friend constexpr bit_iterator operator+(bit_iterator it, difference_type n) { return it += n; }
    friend constexpr bit_iterator operator+(difference_type n, bit_iterator it) { return it += n; }
    friend constexpr bit_iterator operator-(bit_iterator it, difference_type n) { return it -= n; }
    /// The number of values from b to a.
    friend constexpr difference_type operator-(bit_iterator a, bit_iterator b) {
        return (a.m_Block - b.m_Block) * difference_type(nr_elem_per_block) + difference_type(a.m_Index) -
               difference_type(b.m_Index);
    }
    friend constexpr bool operator==(bit_iterator a, bit_iterator b) {
        return a.m_Block == b.m_Block && a.m_Index == b.m_Index;
    }
    friend constexpr std::strong_ordering operator<=>(bit_iterator a, bit_iterator b) {
        if (auto order = a.m_Block <=> b.m_Block; order != 0)
            return order;
        return a.m_Index <=> b.m_Index;
    }

    constexpr B* block() const { return m_Block; }
    constexpr UInt32 index() const { return m_Index; }

private:
    B* m_Block = nullptr;
    UInt32 m_Index = 0;
};

/// A view of packed N-bit values in 32-bit blocks: value i lies in block i / (32 / N), in the N bits that start
/// at bit (i % (32 / N)) * N from the least significant end. B is UInt32, or const UInt32 for a read-only view.
template <int N, typename B>
class bit_sequence {
    static_assert(N == 1 || N == 2 || N == 4);
    static_assert(std::is_same_v<std::remove_const_t<B>, UInt32>);

public:
    using block_type = B;
    using value_type = bit_value<N>;
    using reference = bit_reference<N, B>;
    using iterator = bit_iterator<N, B>;
    static constexpr UInt32 nr_elem_per_block = 32 / N;

    /// The number of blocks that n values occupy.
    static constexpr SizeT NrBlocks(SizeT n) { return n / nr_elem_per_block + (n % nr_elem_per_block != 0); }

    constexpr bit_sequence() = default;
    constexpr bit_sequence(B* blocks, SizeT n) : m_Blocks(blocks), m_Size(n) {}
    /// The values of [first, last); first must stand at index 0 of its block.
    constexpr bit_sequence(iterator first, iterator last) : m_Blocks(first.block()), m_Size(SizeT(last - first)) {}
    /// A writable view converts to a read-only one.
    constexpr operator bit_sequence<N, const UInt32>() const requires(!std::is_const_v<B>) {
        return {m_Blocks, m_Size};
    }

    constexpr B* data_begin() const { return m_Blocks; }
    constexpr B* data_end() const { return m_Blocks + NrBlocks(m_Size); }
    constexpr SizeT size() const { return m_Size; }
    constexpr bool empty() const { return m_Size == 0; }
    constexpr SizeT nr_blocks() const { return NrBlocks(m_Size); }

    constexpr reference operator[](SizeT i) const { return *iterator(m_Blocks, i); }
    constexpr iterator begin() const { return iterator(m_Blocks, 0); }
    constexpr iterator end() const { return iterator(m_Blocks, m_Size); }

private:
    B* m_Blocks = nullptr;
    SizeT m_Size = 0;
};

/// Two coordinates, the row (Y) first and the column (X) second.
template <typename T>
struct Point {
    using field_type = T;
    T first = 0;  ///< row, Y
    T second = 0; ///< column, X

    constexpr Point() = default;
    constexpr Point(T row, T col) : first(row), second(col) {}
    constexpr T Row() const { return first; }
    constexpr T Col() const { return second; }
    constexpr T Y() const { return first; }
    constexpr T X() const { return second; }
    friend constexpr bool operator==(const Point&, const Point&) = default;
    friend constexpr bool operator<(const Point& a, const Point& b) {
        return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
    }
};
using SPoint = Point<Int16>;
using WPoint = Point<UInt16>;
using IPoint = Point<Int32>;
using UPoint = Point<UInt32>;
using FPoint = Point<Float32>;
using DPoint = Point<Float64>;

/// A half-open range [lower, upper); for points a rectangle between two corners.
template <typename T>
struct Range {
    using field_type = T;
    T first;  ///< lower bound
    T second; ///< upper bound

    constexpr Range();
    constexpr Range(T lower, T upper) : first(lower), second(upper) {}
    friend constexpr bool operator==(const Range&, const Range&) = default;
};

/// Start and end (exclusive) of one sequence in a shared element buffer.
/// Both indices all ones mark an undefined sequence, whose size is 0 like that of an empty one.
template <typename T>
struct IndexRange {
    using field_type = T;
    T first = 0;
    T second = 0;
    constexpr IndexRange() = default;
    constexpr IndexRange(T b, T e) : first(b), second(e) {}
    static constexpr IndexRange undefined() { return {std::numeric_limits<T>::max(), std::numeric_limits<T>::max()}; }
    constexpr T size() const { return second - first; }
    constexpr bool empty() const { return first == second; }
    constexpr bool IsDefined() const { return *this != undefined(); }
    friend constexpr bool operator==(const IndexRange&, const IndexRange&) = default;
};

/// One variable-length sequence that owns its elements.
template <typename T>
using seq_vector = std::vector<T>;
using FPolygon = seq_vector<FPoint>;
using DPolygon = seq_vector<DPoint>;

/// A shape without data; its only value is the undefined one.
struct Void {
    friend constexpr bool operator==(Void, Void) { return true; }
};

template <typename T>
concept has_value_traits = requires {
    value_traits<T>::undefined();
};

/// A tag that stands for the undefined value of any shape: assigning it makes a value undefined.
struct Undefined {
    template <has_value_traits T>
    constexpr operator T() const {
        return value_traits<T>::undefined();
    }
};

namespace detail {
template <typename T>
constexpr T LowestOf() {
    if constexpr (std::is_floating_point_v<T>)
        return -std::numeric_limits<T>::max();
    else
        return std::numeric_limits<T>::min();
}
template <typename T>
constexpr T EmptyLower() {
    if constexpr (requires { typename T::field_type; })
        return T(std::numeric_limits<typename T::field_type>::max(),
                 std::numeric_limits<typename T::field_type>::max());
    else
        return std::numeric_limits<T>::max();
}
template <typename T>
constexpr T EmptyUpper() {
    if constexpr (requires { typename T::field_type; })
        return T(LowestOf<typename T::field_type>(), LowestOf<typename T::field_type>());
    else
        return LowestOf<T>();
}
} // namespace detail

/// The default range is the empty one: lower bound the largest value, upper bound the smallest.
template <typename T>
constexpr Range<T>::Range() : first(detail::EmptyLower<T>()), second(detail::EmptyUpper<T>()) {}

using SRect = Range<SPoint>;
using WRect = Range<WPoint>;
using IRect = Range<IPoint>;
using URect = Range<UPoint>;
using FRect = Range<FPoint>;
using DRect = Range<DPoint>;

/// Whether text forms of points and polygons put the column first; set per configuration.
extern bool g_cfgColFirst;

} // namespace kel
