// One mouse or key event as the scene graph sees it.
#pragma once

#include "core/values/Shapes.h"

#include <QPoint>

namespace kel {

/// Event bits; a record carries one event bit and the modifier bits.
enum class EventID : UInt32 {
    LButtonDown = 0x0001,
    LButtonUp = 0x0002,
    LButtonDblClk = 0x0004,
    RButtonDown = 0x0008,
    RButtonUp = 0x0010,
    RButtonDblClk = 0x0020,
    MouseMove = 0x0100,
    MouseDrag = 0x0200,
    CaptureChanged = 0x0400,
    Close = 0x0800,
    Scrolled = 0x1000,
    SetFocus = 0x2000,
    ShiftKey = 0x10000,
    CtrlKey = 0x20000,
    CopyCoords = 0x40000, ///< the clicked coordinates go to the clipboard (a Ctrl-click on a map without tool)
    AltKey = 0x80000,
};
constexpr UInt32 operator|(EventID a, EventID b) {
    return UInt32(a) | UInt32(b);
}
constexpr UInt32 operator|(UInt32 a, EventID b) {
    return a | UInt32(b);
}
/// The bits of an event word that name the event, below those of the keys held with it.
inline constexpr UInt32 c_EventKindMask = 0xFFFF;

constexpr UInt32& operator|=(UInt32& a, EventID b) {
    return a = a | UInt32(b);
}
constexpr bool HasEvent(UInt32 flags, EventID e) {
    return flags & UInt32(e);
}

/// Key codes: the key in the low 25 bits, the modifiers above it; a character has the character bit.
inline constexpr UInt32 c_KeyMask = 0x01FFFFFF;
enum class KeyBit : UInt32 {
    Shift = 0x02000000,
    Ctrl = 0x04000000,
    Alt = 0x08000000,
    System = 0x10000000,
    /// The plus or minus key of the numeric keypad, which is a key of its own: the main keyboard's plus and minus
    /// are characters that the views' text edits take.
    Keypad = 0x20000000,
    Character = 0x80000000,
};

/// Ctrl+C, the key that copies the picture of a whole view: Shift may be held with it, Alt not.
constexpr bool IsCopyViewKey(UInt32 key) {
    const UInt32 held = key & (UInt32(KeyBit::Ctrl) | UInt32(KeyBit::Alt) | UInt32(KeyBit::Character));
    return held == UInt32(KeyBit::Ctrl) && (key & c_KeyMask) == UInt32(Qt::Key_C);
}

struct EventInfo {
    UInt32 flags = 0; ///< one EventID bit and modifier bits
    QPoint point;     ///< in client pixels of the view
};

/// The point of an event without a position, such as the mouse leaving the window.
inline constexpr QPoint c_NoEventPoint{-1, -1};

} // namespace kel
