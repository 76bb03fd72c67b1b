// What the execution operators share with their tests.
#pragma once

#include "core/text/SharedStr.h"

namespace kel {

/// The name with the value of every "PWD=" key of a connection text replaced by "***", so that storage names
/// show no password.
SharedStr MaskPasswords(const SharedStr& name);

} // namespace kel
