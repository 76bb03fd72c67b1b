// The process's use of GDAL and OGR: registration of the drivers on the first use, and the error handler that
// keeps the errors of the calls on this thread, so that each call is checked when it returns.
#pragma once

#include "core/text/SharedStr.h"

#include <string>

namespace kel {

/// Holds a use of GDAL (and, with vectors, of OGR) for its lifetime; the first registers the drivers and
/// installs the handler, the last puts the previous handler back.
class GdalUse {
public:
    explicit GdalUse(bool vectors);
    ~GdalUse();
    GdalUse(const GdalUse&) = delete;
    GdalUse& operator=(const GdalUse&) = delete;

private:
    bool m_Vectors;
};

/// Forgets the errors recorded on this thread.
void ClearGdalErrors();
/// The errors recorded on this thread since they were last cleared, joined; empty when none.
std::string TakeGdalErrors();
/// Raises "%s: %s" with the file name, what failed and the recorded errors.
[[noreturn]] void throwGdalError(WeakStr fileName, const char* what);
/// Raises "<kind>: Failed to open <file> for Reading", followed by what GDAL reported.
[[noreturn]] void throwGdalOpenError(const char* kind, WeakStr fileName);

} // namespace kel
