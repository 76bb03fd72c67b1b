// The process's use of GDAL and OGR: registration of the drivers on the first use, and the error handler that
// passes every message that GDAL raises on to the user as one of ours, at the severity of its class.
#pragma once

#include "core/text/SharedStr.h"

#include <vector>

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

/// Forgets whether GDAL raised a failure on this thread.
void ClearGdalFailure();
/// Whether GDAL raised a failure (or worse) on this thread since the last clear; clears it. The failure's text has
/// reached the user already, as a message.
bool TakeGdalFailure();
/// Raises "%s: %s" with the storage name and what failed.
[[noreturn]] void throwGdalError(WeakStr fileName, const char* what);
/// The files besides `name` that GDAL reads for the data set there (a world file, a projection, the tables of a
/// shapefile), opened with the flags given; also, whether or not they are there yet, the auxiliary file, a raster's
/// world files, a shapefile's companions and the log beside a database file of SQLite ("-wal"), which holds its latest
/// changes while another program has it open. None when it does not open or `name` is no file or folder (GDAL would
/// wait at a pipe for a writer).
std::vector<SharedStr> GdalFilesBeside(WeakStr name, unsigned openFlags);
/// Raises "<kind>: Failed to open <storage name> for Reading".
[[noreturn]] void throwGdalOpenError(const char* kind, WeakStr fileName);

} // namespace kel
