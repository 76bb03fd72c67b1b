/*
 * Builds the group on first call, so static registrations can use it.
 */
#include "operators/cast/CastOperators.h"

namespace kel {

CommonOperGroup& ConvertGroup() {
    static CommonOperGroup group("convert");
    return group;
}

} // namespace kel
