// The element loops: one kernel template per arity over a small functor. A loop runs over whole tiles, reads a one
// value once, tests operands for the undefined value with a select and builds packed results a word at a time.
// No virtual call, lock or allocation per element.
#pragma once

#include "core/values/BitSequence.h"
#include "core/values/SequenceArray.h"
#include "tree/data/arrays/DataArray.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace kel::element {

template <typename T>
using read_view_t = typename DataArray<T>::read_view;
template <typename T>
using write_view_t = typename DataArray<T>::write_view;

// ---- element access

template <typename T>
inline T At(std::span<const T> view, SizeT i) {
    return view[i];
}
template <int N>
inline bit_value<N> At(bit_sequence<N, const UInt32> view, SizeT i) {
    return bit_value<N>(view[i]);
}
inline SA_ConstReference<char> At(const sequence_array<char>& view, SizeT i) {
    return view[i];
}

template <typename T>
inline SizeT SizeOf(std::span<const T> view) {
    return SizeT(view.size());
}
template <int N>
inline SizeT SizeOf(bit_sequence<N, const UInt32> view) {
    return view.size();
}
inline SizeT SizeOf(const sequence_array<char>& view) {
    return view.size();
}

/// Elements [first, first + count) of a tile view of fixed-size or packed values; for packed values first is a
/// multiple of the values per word.
template <typename T>
inline std::span<T> Slice(std::span<T> view, SizeT first, SizeT count) {
    return view.subspan(first, count);
}
template <int N, typename B>
inline bit_sequence<N, B> Slice(bit_sequence<N, B> view, SizeT first, SizeT count) {
    return bit_sequence<N, B>(view.data_begin() + first / bit_sequence<N, B>::nr_elem_per_block, count);
}

/// The number of elements in which the element operators cut large tiles for threads.
inline constexpr SizeT c_ElementBlockSize = 65536;

/// Whether a value type has tile views that Slice cuts (not texts or other sequences).
template <typename T>
inline constexpr bool is_sliceable_v = !array_traits<T>::is_sequence;

/// The elements that a loop over the result view may compute: no more than an operand view holds that is not one
/// value. The one tile of a domain that covers only part of its range holds the whole range in some arrays and
/// only the tile's elements in others; the elements past the tile have no value and are cleared when the result is
/// committed, so a loop that went by the result alone would read past the end of a shorter operand.
template <typename V>
inline SizeT HeldBy(SizeT n, const V& operand, bool isOne = false) {
    return isOne ? n : std::min(n, SizeT(operand.size()));
}

/// The first n elements of an operand view that Slice cuts; a one value, and a view of texts, whose loops go by
/// index, as they are.
template <typename T>
inline read_view_t<T> CutTo(read_view_t<T> view, SizeT n, bool isOne = false) {
    if constexpr (is_sliceable_v<T>)
        return isOne ? view : Slice(view, 0, n);
    else
        return view;
}

/// Whether an operand is defined; a text reference is undefined when it is the null text.
template <typename E>
constexpr bool Defined(const E& v) {
    return IsDefined(v);
}
inline bool Defined(const SA_ConstReference<char>& v) {
    return v.IsDefined();
}

/// The value of a result element whose operand is undefined: the type's undefined value, false for Bool.
template <typename R>
constexpr R UndefinedResult() {
    return value_traits<R>::undefined();
}

// ---- writing a result tile

/// Writes element(i) for every element i of the result view: plain stores for values of fixed size, whole words
/// for packed values, with the spare bits of the last word left 0.
template <typename R, typename Element>
void WriteTile(write_view_t<R> result, Element&& element) {
    if constexpr (array_traits<R>::is_packed) {
        constexpr UInt32 nrBits = R::nr_bits;
        constexpr UInt32 perWord = 32 / nrBits;
        const SizeT n = result.size();
        UInt32* words = result.data_begin();
        const SizeT nrFull = n / perWord;
        SizeT w = 0;
        if constexpr (nrBits == 1) {
            // Bits in blocks: the elements first into bytes, a loop that vectorises, then eight bytes of 0 or 1
            // into eight bits by one multiplication, which moves byte k to bit 56 + k without carries.
            constexpr SizeT block = 256;
            alignas(32) UInt8 bytes[block];
            for (; (w + block / 32) <= nrFull; w += block / 32) {
                const SizeT base = w * 32;
                for (SizeT k = 0; k < block; ++k)
                    bytes[k] = UInt8(element(base + k));
                for (SizeT q = 0; q < block / 32; ++q) {
                    UInt32 word = 0;
                    for (SizeT b = 0; b < 4; ++b) {
                        std::uint64_t eight;
                        std::memcpy(&eight, bytes + std::size_t(q) * 32 + std::size_t(b) * 8, 8);
                        word |= UInt32((eight * 0x0102040810204080ull) >> 56) << (8 * b);
                    }
                    words[w + q] = word;
                }
            }
        }
        // Whole words with a fixed trip count, which the compiler unrolls; then the last, partial one.
        for (; w < nrFull; ++w) {
            const SizeT base = w * perWord;
            UInt32 word = 0;
            for (UInt32 j = 0; j < perWord; ++j)
                word |= UInt32(UInt8(element(base + j))) << (j * nrBits);
            words[w] = word;
        }
        if (const SizeT rest = n - nrFull * perWord) {
            const SizeT base = nrFull * perWord;
            UInt32 word = 0;
            for (UInt32 j = 0; j < rest; ++j)
                word |= UInt32(UInt8(element(base + j))) << (j * nrBits);
            words[nrFull] = word;
        }
    } else {
        R* out = result.data();
        const SizeT n = SizeT(result.size());
        for (SizeT i = 0; i < n; ++i)
            out[i] = element(i);
    }
}

// ---- kernels

/// Functors over packed values whose result packs like their operands may combine whole storage words.
template <typename F>
concept word_functor = array_traits<typename F::first_argument_type>::is_packed &&
    std::is_same_v<typename F::first_argument_type, typename F::result_type> && requires(UInt32 a, UInt32 b) {
    { F::Words(a, b) } -> std::same_as<UInt32>;
};

/// A packed value repeated over every slot of a storage word.
template <int N>
constexpr UInt32 SpreadOverWord(bit_value<N> v) {
    return UInt32(UInt8(v)) * (0xFFFFFFFFu / bit_value<N>::mask);
}

/// One tile of a word functor: whole words, a one value spread over a word first; the spare bits of the last
/// word are cleared, whatever the operands' spare bits hold.
template <typename F>
void BinaryWordTile(write_view_t<typename F::result_type> result, read_view_t<typename F::first_argument_type> a,
                    read_view_t<typename F::second_argument_type> b, bool firstIsOne, bool secondIsOne) {
    using R = typename F::result_type;
    const SizeT n = result.size();
    if (n == 0)
        return;
    const SizeT nrWords = result.nr_blocks();
    UInt32* out = result.data_begin();
    const UInt32* wa = a.data_begin();
    const UInt32* wb = b.data_begin();
    if (firstIsOne) {
        const UInt32 v = SpreadOverWord(At(a, 0));
        for (SizeT w = 0; w < nrWords; ++w)
            out[w] = F::Words(v, wb[w]);
    } else if (secondIsOne) {
        const UInt32 v = SpreadOverWord(At(b, 0));
        for (SizeT w = 0; w < nrWords; ++w)
            out[w] = F::Words(wa[w], v);
    } else {
        for (SizeT w = 0; w < nrWords; ++w)
            out[w] = F::Words(wa[w], wb[w]);
    }
    if (const UInt32 usedBits = (n % (32 / R::nr_bits)) * R::nr_bits)
        out[nrWords - 1] &= (UInt32(1) << usedBits) - 1;
}

/// Which operand of a binary loop is one value that pairs with every element.
enum class OneOperand { none, first, second };

/// Whether a binary functor goes over plain numbers, whose loops get a version for AVX2.
template <typename F>
inline constexpr bool is_number_functor_v = std::is_arithmetic_v<typename F::first_argument_type>&&
    std::is_arithmetic_v<typename F::second_argument_type>&& std::is_arithmetic_v<typename F::result_type>;

/// out[i] = f(a[i], b[i]) over n plain numbers, where the one operand is the value given (x or y) and is defined;
/// an undefined element gives the undefined result. The machine's widest vectors are chosen once, at load time.
template <typename F, OneOperand one>
__attribute__((target_clones("avx2", "default"))) void
BinaryNumbers(typename F::result_type* out, const typename F::first_argument_type* a,
              const typename F::second_argument_type* b, typename F::first_argument_type x,
              typename F::second_argument_type y, SizeT n) {
    using R = typename F::result_type;
    const F f;
    // Unrolled so that the loop's own count and branch are paid once for several vectors: a tile of a few hundred
    // elements is a few dozen vectors, and the loop control is then a third of the work.
#pragma GCC unroll 4
    for (SizeT i = 0; i < n; ++i) {
        const auto u = one == OneOperand::first ? x : a[i];
        const auto v = one == OneOperand::second ? y : b[i];
        bool ok;
        if constexpr (one == OneOperand::first)
            ok = Defined(v);
        else if constexpr (one == OneOperand::second)
            ok = Defined(u);
        else
            ok = Defined(u) & Defined(v);
        const R r = f(u, v);
        out[i] = ok ? r : UndefinedResult<R>();
    }
}

/// One tile of a binary functor over plain numbers: an undefined one value makes the whole tile undefined, so the
/// loop tests only the elements that vary.
template <typename F>
void BinaryNumberTile(write_view_t<typename F::result_type> result, read_view_t<typename F::first_argument_type> a,
                      read_view_t<typename F::second_argument_type> b, bool firstIsOne, bool secondIsOne) {
    using A = typename F::first_argument_type;
    using B = typename F::second_argument_type;
    using R = typename F::result_type;
    const SizeT n = SizeT(result.size());
    if (n == 0)
        return;
    const A x = firstIsOne ? a[0] : A();
    const B y = secondIsOne ? b[0] : B();
    if ((firstIsOne && !Defined(x)) || (secondIsOne && !Defined(y))) {
        std::fill_n(result.data(), n, UndefinedResult<R>());
        return;
    }
    if (firstIsOne)
        BinaryNumbers<F, OneOperand::first>(result.data(), nullptr, b.data(), x, y, n);
    else if (secondIsOne)
        BinaryNumbers<F, OneOperand::second>(result.data(), a.data(), nullptr, x, y, n);
    else
        BinaryNumbers<F, OneOperand::none>(result.data(), a.data(), b.data(), x, y, n);
}

/// One tile of a binary functor: result[i] = f(a[i], b[i]), where a one value pairs with every element; an
/// undefined operand gives the undefined result (false for Bool) and an undefined one value the whole tile so.
template <typename F>
void BinaryTile(write_view_t<typename F::result_type> result, read_view_t<typename F::first_argument_type> a,
                read_view_t<typename F::second_argument_type> b, bool firstIsOne, bool secondIsOne) {
    using R = typename F::result_type;
    if constexpr (is_sliceable_v<R>) {
        using A = typename F::first_argument_type;
        using B = typename F::second_argument_type;
        const SizeT n = HeldBy(HeldBy(SizeT(result.size()), a, firstIsOne), b, secondIsOne);
        if (n < SizeT(result.size()))
            return BinaryTile<F>(Slice(result, 0, n), CutTo<A>(a, n, firstIsOne), CutTo<B>(b, n, secondIsOne),
                                 firstIsOne, secondIsOne);
    }
    if constexpr (word_functor<F>) {
        BinaryWordTile<F>(result, a, b, firstIsOne, secondIsOne);
    } else if constexpr (is_number_functor_v<F>) {
        BinaryNumberTile<F>(result, a, b, firstIsOne, secondIsOne);
    } else {
        const F f;
        auto apply = [&f](const auto& x, const auto& y) -> R {
            const bool ok = Defined(x) & Defined(y);
            const R v = f(x, y);
            return ok ? v : UndefinedResult<R>();
        };
        if (firstIsOne) {
            const auto v = At(a, 0);
            WriteTile<R>(result, [&](SizeT i) { return apply(v, At(b, i)); });
        } else if (secondIsOne) {
            const auto v = At(b, 0);
            WriteTile<R>(result, [&](SizeT i) { return apply(At(a, i), v); });
        } else {
            WriteTile<R>(result, [&](SizeT i) { return apply(At(a, i), At(b, i)); });
        }
    }
}

/// One tile of a unary functor. A functor with `handles_undefined` sees every value as it stands (casts convert
/// undefined themselves); for the others an undefined operand gives the undefined result.
template <typename F>
void UnaryTile(write_view_t<typename F::result_type> result, read_view_t<typename F::argument_type> a) {
    using R = typename F::result_type;
    if constexpr (is_sliceable_v<R>) {
        const SizeT n = HeldBy(SizeT(result.size()), a);
        if (n < SizeT(result.size()))
            return UnaryTile<F>(Slice(result, 0, n), CutTo<typename F::argument_type>(a, n));
    }
    const F f;
    if constexpr (requires { F::handles_undefined; }) {
        WriteTile<R>(result, [&](SizeT i) { return f(At(a, i)); });
    } else {
        WriteTile<R>(result, [&](SizeT i) {
            const auto x = At(a, i);
            const R v = f(x);
            return Defined(x) ? v : UndefinedResult<R>();
        });
    }
}

} // namespace kel::element
