// The one tile kernel of each pair of value types, shared by the cast T(x), convert(x, unit) and lookup(unit, x):
// ConvertTile<T, S> converts one tile of S values into the same tile of T values.
// - Numbers and bit values convert by the checked conversion: undefined stays undefined, what T cannot hold
//   becomes undefined (0 for the packed types, which have no undefined value), floats are tested against the
//   range before they are truncated.
// - Points convert coordinate by coordinate: one undefined coordinate keeps the other.
// - Texts are read by ReadCastValue; a text copies as it stands, undefined and empty included.
// - Point sequences convert point by point; an undefined sequence stays undefined, an empty one empty.
#pragma once

#include "core/values/Convert.h"
#include "operators/cast/TextToValue.h"
#include "operators/element/ElementKernels.h"

#include <algorithm>

namespace kel {

template <typename T>
concept point_sequence_type = IsInList<T>(Polygons{});

/// The element rule of a pair, for the types whose tiles are fixed-size values or packed bits; texts as sources.
template <typename T, typename S>
struct cast_func {
    using argument_type = S;
    using result_type = T;
    /// The rule maps undefined values itself.
    static constexpr bool handles_undefined = true;
    constexpr T operator()(const S& value) const requires(!std::is_same_v<S, SharedStr>) {
        if constexpr (std::is_same_v<T, S>) {
            return value;
        } else if constexpr (IsInList<T>(Points{})) {
            using C = typename T::field_type;
            return T(convert<C>(value.first), convert<C>(value.second));
        } else {
            return convert<T>(value);
        }
    }
    T operator()(SA_ConstReference<char> text) const requires(std::is_same_v<S, SharedStr>) {
        if (!text.IsDefined())
            return UNDEFINED_VALUE<T>();
        return ReadCastValue<T>(text.begin(), text.end());
    }
};

/// One point of a sequence: exact from FPoint to DPoint, range checked from DPoint to FPoint.
template <typename P, typename Q>
constexpr P ConvertSequencePoint(const Q& q) {
    using C = typename P::field_type;
    return P(convert<C>(q.first), convert<C>(q.second));
}

/// Converts each sequence of a point-sequence tile point by point with f(Q) -> P, into the same positions of the
/// result tile; an undefined sequence stays undefined, an empty one empty.
template <typename P, typename Q, typename F>
void ConvertSequenceTile(sequence_array<P>& result, const sequence_array<Q>& source, F f) {
    result.data_reserve(source.actual_data_size());
    const SizeT n = source.size();
    for (SizeT i = 0; i < n; ++i) {
        const SA_ConstReference<Q> from = source[i];
        SA_Reference<P> to = result[i];
        if (!from.IsDefined()) {
            to = Undefined();
            continue;
        }
        to.resize(from.size());
        // After the resize: it may have moved the result's buffer.
        std::transform(from.begin(), from.end(), to.begin(), f);
    }
}

/// Converts one tile of S values into the same tile of T values.
template <typename T, typename S>
void ConvertTile(element::write_view_t<T> result, element::read_view_t<S> source) {
    if constexpr (std::is_same_v<T, S> && (std::is_same_v<T, SharedStr> || point_sequence_type<T>)) {
        // A whole-tile copy keeps undefined and empty elements apart and reserves the bytes once.
        result = source;
    } else if constexpr (point_sequence_type<T>) {
        using P = typename T::value_type;
        using Q = typename S::value_type;
        ConvertSequenceTile(result, source, ConvertSequencePoint<P, Q>);
    } else {
        element::UnaryTile<cast_func<T, S>>(result, source);
    }
}

} // namespace kel
