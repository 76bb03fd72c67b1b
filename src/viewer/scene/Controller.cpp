/*
 * Runs a mouse event through a tool's three masks and reports whether the tool took it or has
 * finished; the tying tool uses this path to clamp the point for later tools.
 */
#include "viewer/scene/Controller.h"

#include <algorithm>

namespace kel {

AbstrController::Outcome AbstrController::OnMouse(EventInfo& event) {
    // A release in all three masks first moves, then acts, then ends the tool.
    const UInt32 kind = event.flags & c_EventKindMask;
    // Set first, so that a move in the same event cannot lower Finished to Taken.
    Outcome outcome = kind & m_StopMask ? Outcome::Finished : Outcome::NotTaken;
    if (kind & m_MoveMask) {
        Tie(event.point);
        Move(event);
        if (outcome == Outcome::NotTaken)
            outcome = Outcome::Taken;
    }
    if (kind & m_ExecMask) {
        Exec(event);
        outcome = Outcome::Finished;
    }
    return outcome;
}

// A width of 5 at left 10 gives the range 10 to 14; a width of 0 gives 10 to 10, so the limits
// never cross.
TieCursorController::TieCursorController(DataView* view, QRect rect, UInt32 stopMask)
    : AbstrController(view, EventID::MouseDrag | EventID::LButtonUp, 0, stopMask | EventID::LButtonUp),
      m_Left(rect.left()), m_Top(rect.top()), m_Right(rect.left() + std::max(0, rect.width() - 1)),
      m_Bottom(rect.top() + std::max(0, rect.height() - 1)) {}

void TieCursorController::Tie(QPoint& point) const {
    point.setX(std::min(std::max(point.x(), m_Left), m_Right));
    point.setY(std::min(std::max(point.y(), m_Top), m_Bottom));
}

} // namespace kel
