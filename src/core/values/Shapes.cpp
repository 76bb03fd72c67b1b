#include "core/values/Shapes.h"

namespace kel {

bool g_cfgColFirst = false;

} // namespace kel
