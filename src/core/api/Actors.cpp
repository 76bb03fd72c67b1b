// These three run without the exported-call frame: none of them can fail.
#include "core/api/Actors.h"

#include "core/actors/SuspendTrigger.h"
#include "core/actors/UpdateMarker.h"

bool KEL_Actor_MustSuspend(void) {
    return kel::SuspendTrigger::MustSuspend();
}

bool KEL_Actor_Resume(void) {
    kel::SuspendTrigger::Resume();
    return false;
}

uint32_t KEL_GetLastChangeTS(void) {
    return kel::UpdateMarker::CommitLastTS();
}
