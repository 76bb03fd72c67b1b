/*
 * Moves or stretches a selection step by step or in one jump; an extension first works out which
 * end holds the caret, so that the other stays as the anchor.
 */
#include "viewer/table/CaretRange.h"

namespace kel {

void CaretRange::MoveBack(UInt32 n, bool extend) {
    for (; n != 0 && caret != 0; --n) {
        --caret;
        if (extend) {
            if (begin > caret)
                begin = caret;
            else
                end = caret;
        } else if (begin < end) {
            // From [3, 7) two steps back give 3, then 2.
            caret = begin;
            end = begin;
        } else {
            begin = end = caret;
        }
    }
}

void CaretRange::MoveForward(UInt32 n, bool extend, UInt32 limit) {
    for (; n != 0 && caret < limit; --n) {
        ++caret;
        if (extend) {
            if (end < caret)
                end = caret;
            else
                begin = caret;
        } else if (begin < end) {
            caret = end;
            begin = end;
        } else {
            begin = end = caret;
        }
    }
}

void CaretRange::ExtendToStart() {
    const UInt32 oldBegin = begin, oldCaret = caret;
    begin = caret = 0;
    if (oldBegin < oldCaret)
        end = oldBegin;
}

void CaretRange::ExtendTo(UInt32 p) {
    const UInt32 oldEnd = end, oldCaret = caret;
    end = caret = p;
    // The caret was at begin, so the old end is the anchor. p must not lie before the anchor, or
    // begin would pass end.
    if (oldCaret < oldEnd)
        begin = oldEnd;
}

} // namespace kel
