#include "viewer/scene/Controller.h"

namespace kel {

AbstrController::Outcome AbstrController::OnMouse(const EventInfo& event) {
    const UInt32 kind = event.flags & 0xFFFF;
    if (kind & m_StopMask)
        return Outcome::Finished;
    if (kind & m_ExecMask) {
        Exec(event);
        return Outcome::Finished;
    }
    if (kind & m_MoveMask) {
        Move(event);
        return Outcome::Taken;
    }
    return Outcome::NotTaken;
}

} // namespace kel
