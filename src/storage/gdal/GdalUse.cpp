#include "storage/gdal/GdalUse.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/text/Format.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>

#include <strings.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace kel {

namespace {

thread_local bool t_GdalFailed = false;
int s_GdalUses = 0;
int s_OgrUses = 0;
CPLErrorHandler s_PreviousHandler = nullptr;

SeverityTypeID GdalSeverity(CPLErr level) {
    switch (level) {
    case CE_None: return SeverityTypeID::ST_Nothing;
    case CE_Debug: return SeverityTypeID::ST_Trace;
    case CE_Warning: return SeverityTypeID::ST_Warning;
    case CE_Failure: return SeverityTypeID::ST_Error;
    case CE_Fatal: return SeverityTypeID::ST_FatalError;
    }
    // GDAL raises no other class; one that a later version adds is still a message worth seeing.
    return SeverityTypeID::ST_Error;
}

/// GDAL calls this from inside its own C code, on the thread of the failing call: nothing may be thrown through
/// it. The call that raised the message returns its own result, which the caller checks.
void ReportGdalMessage(CPLErr level, CPLErrorNum number, const char* message) noexcept {
    if (level >= CE_Failure)
        t_GdalFailed = true;
    try {
        reportF(GdalSeverity(level), "gdal error(%d): %s", int(number), message ? message : "");
    } catch (...) {
        // a message callback that fails loses this message; GDAL's call goes on
    }
}

} // namespace

GdalUse::GdalUse(bool vectors) : m_Vectors(vectors) {
    if (s_GdalUses++ == 0) {
        s_PreviousHandler = CPLSetErrorHandler(&ReportGdalMessage);
        GDALAllRegister();
    }
    if (vectors && s_OgrUses++ == 0)
        OGRRegisterAll();
}

GdalUse::~GdalUse() {
    if (m_Vectors)
        --s_OgrUses;
    if (--s_GdalUses == 0)
        CPLSetErrorHandler(s_PreviousHandler);
}

void ClearGdalFailure() {
    t_GdalFailed = false;
    CPLErrorReset();
}

bool TakeGdalFailure() {
    return std::exchange(t_GdalFailed, false);
}

void throwGdalError(WeakStr fileName, const char* what) {
    throwErrorF("GDAL", "%s: %s", fileName, what);
}

namespace {

bool IsSqliteDriver(GDALDriverH driver) {
    if (!driver)
        return false;
    const std::string_view kind = GDALGetDriverShortName(driver);
    return kind == "GPKG" || kind == "SQLite" || kind == "MBTiles";
}

/// The files that GDAL reads beside a data set when they are there, so that one that comes later is a change too: the
/// auxiliary file of any data set; for a raster its world files ("g.tfw", "g.tifw" and "g.wld" for "g.tif"); for a
/// shapefile the other files of the set ("s.shx", "s.dbf", "s.prj", "s.cpg" for "s.shp"; the shapes, index,
/// projection and code page for "s.dbf"); for a text table its column types and projection ("t.csvt", "t.prj" for
/// "t.csv"); for a GML file its schemas ("g.xsd", "g.gfs" for "g.gml"). GDAL does not list a table's code page, a
/// text table's types or a GML file's schemas even when they are there, though they say how texts are written and
/// which fields are numbers, of which kind, or hold the coordinates of points.
std::vector<std::string> FilesThatMayCome(std::string_view name, unsigned openFlags, GDALDriverH driver) {
    std::vector<std::string> files{std::string(name) + ".aux.xml"};
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) || dot + 1 == name.size())
        return files;
    const std::string base(name.substr(0, dot + 1));
    const std::string_view extension = name.substr(dot + 1);
    if (openFlags & GDAL_OF_RASTER) {
        files.push_back(base + extension.front() + extension.back() + 'w');
        files.push_back(base + std::string(extension) + 'w');
        files.push_back(base + "wld");
    }
    const std::string_view kind = driver ? std::string_view(GDALGetDriverShortName(driver)) : std::string_view();
    // A shapefile named by its table is read with its shapes when they are there.
    const std::string ownExtension(extension);
    const auto is = [&](const char* other) { return strcasecmp(ownExtension.c_str(), other) == 0; };
    if (kind == "ESRI Shapefile" && (is("shp") || is("dbf")))
        for (const char* companion : {"shp", "shx", "dbf", "prj", "cpg"})
            if (!is(companion))
                files.push_back(base + companion);
    if (kind == "CSV")
        for (const char* companion : {"csvt", "prj"})
            files.push_back(base + companion);
    if (kind == "GML")
        for (const char* companion : {"xsd", "gfs"})
            files.push_back(base + companion);
    return files;
}

} // namespace

std::vector<SharedStr> GdalFilesBeside(WeakStr name, unsigned openFlags) {
    std::vector<SharedStr> files;
    const PathKind kind = GetPathKind(name);
    if (kind != PathKind::File && kind != PathKind::Folder)
        return files;
    ClearGdalFailure();
    GDALDatasetH dataset = GDALOpenEx(name.c_str(), openFlags | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    ClearGdalFailure();
    if (!dataset)
        return files;
    char** list = GDALGetFileList(dataset);
    for (char** file = list; file && *file; ++file)
        if (std::string_view(*file) != name.view())
            files.emplace_back(*file);
    CSLDestroy(list);
    for (const std::string& file : FilesThatMayCome(name.view(), openFlags, GDALGetDatasetDriver(dataset)))
        if (std::none_of(files.begin(), files.end(), [&](const SharedStr& listed) { return listed.view() == file; }))
            files.emplace_back(std::string_view(file));
    // A database file of SQLite keeps the changes that it has not yet put into the file itself in a log beside it,
    // which GDAL reads with the file but does not list.
    if (IsSqliteDriver(GDALGetDatasetDriver(dataset)))
        files.emplace_back(std::string_view(std::string(name.view()) + "-wal"));
    GDALClose(dataset);
    return files;
}

void throwGdalOpenError(const char* kind, WeakStr fileName) {
    KelException::throwMsgF("%s: Failed to open %s for Reading", kind, fileName);
}

} // namespace kel
