/*
 * Answers every request for the configuration root with null, which callers must handle.
 */
#include "tree/calculation/operators/OperStandIns.h"

namespace kel {

ArgItem* GetCurrentConfigRoot() {
    return nullptr;
}

} // namespace kel
