// The begin, caret and end of a selection: characters of an edited text, or the rows or columns of a table.
#pragma once

#include "core/values/Shapes.h"

namespace kel {

inline constexpr UInt32 c_NoPos = 0xFFFFFFFF;

/// After every operation begin <= end and the caret is at begin or end; the selection is [begin, end). The end
/// without the caret is the anchor that an extension keeps. All three are c_NoPos while there is none.
struct CaretRange {
    UInt32 begin = c_NoPos, caret = c_NoPos, end = c_NoPos;

    bool IsNone() const { return caret == c_NoPos; }
    void Reset() { begin = caret = end = c_NoPos; }
    void Set(UInt32 b, UInt32 c, UInt32 e) {
        begin = b;
        caret = c;
        end = e;
    }
    void Collapse(UInt32 at) { Set(at, at, at); }
    /// The end that an extension keeps.
    UInt32 Anchor() const { return caret == begin ? end : begin; }

    /// n steps back. Without extension a selection first collapses at its begin without moving further in that
    /// step; with extension the caret's end follows.
    void MoveBack(UInt32 n, bool extend);
    /// n steps forward up to `limit`, the mirror of MoveBack.
    void MoveForward(UInt32 n, bool extend, UInt32 limit);
    /// Selects from 0 to the old anchor, caret at 0.
    void ExtendToStart();
    /// Selects from the old anchor to p, caret at p.
    void ExtendTo(UInt32 p);

    friend bool operator==(const CaretRange&, const CaretRange&) = default;
};

} // namespace kel
