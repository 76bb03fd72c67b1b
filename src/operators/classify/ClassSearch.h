// The search of one value among sorted keys or class breaks, shared with the viewer's classification of legends.
// Keys are held in ascending order with, beside each, its position in the attribute; equal keys stand in ascending
// position.
#pragma once

#include "core/values/Shapes.h"

#include <span>

namespace kel {

/// The first entry whose key is not less than the value: with rlookup's stable order, the equal key with the
/// lowest position.
template <typename K>
UInt32 IndexedLowerBound(std::span<const K> keys, const K& value) {
    UInt32 position = 0;
    UInt32 count = UInt32(keys.size());
    while (count) {
        const UInt32 half = count / 2;
        if (keys[position + half] < value) {
            position += half + 1;
            count -= half + 1;
        } else
            count = half;
    }
    return position;
}

/// The first entry whose break is above the value; the entry before it is the class: among equal breaks the one
/// with the highest position. A value above every break gets the last class.
template <typename K>
UInt32 IndexedUpperBound(std::span<const K> breaks, const K& value) {
    UInt32 position = 0;
    UInt32 count = UInt32(breaks.size());
    while (count) {
        const UInt32 half = count / 2;
        if (!(value < breaks[position + half])) {
            position += half + 1;
            count -= half + 1;
        } else
            count = half;
    }
    return position;
}

/// The class of a value by the sorted breaks: the entry just below its upper bound, or none.
template <typename K>
bool ClassBreakUpperBound(std::span<const K> breaks, const K& value, UInt32& entry) {
    const UInt32 bound = IndexedUpperBound(breaks, value);
    entry = bound - 1;
    return bound != 0;
}

} // namespace kel
