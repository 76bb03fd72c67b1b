#include "storage/gdal/GdalUse.h"

#include "core/errors/KelException.h"
#include "core/text/Format.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>

namespace kel {

namespace {

thread_local std::string t_GdalErrors;
int s_GdalUses = 0;
int s_OgrUses = 0;
CPLErrorHandler s_PreviousHandler = nullptr;

void RecordGdalError(CPLErr level, CPLErrorNum, const char* message) {
    if (level < CE_Failure)
        return; // warnings and debug messages do not fail a call
    if (!t_GdalErrors.empty())
        t_GdalErrors += "; ";
    t_GdalErrors += message ? message : "unknown error";
}

} // namespace

GdalUse::GdalUse(bool vectors) : m_Vectors(vectors) {
    if (s_GdalUses++ == 0) {
        s_PreviousHandler = CPLSetErrorHandler(&RecordGdalError);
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

void ClearGdalErrors() {
    t_GdalErrors.clear();
    CPLErrorReset();
}

std::string TakeGdalErrors() {
    std::string errors;
    errors.swap(t_GdalErrors);
    return errors;
}

void throwGdalError(WeakStr fileName, const char* what) {
    std::string errors = TakeGdalErrors();
    throwErrorF("GDAL", "%s: %s%s%s", fileName, what, errors.empty() ? "" : ": ", errors);
}

void throwGdalOpenError(const char* kind, WeakStr fileName) {
    std::string errors = TakeGdalErrors();
    throwErrorF("GDAL", "%s: Failed to open %s for Reading%s%s", kind, fileName, errors.empty() ? "" : ": ", errors);
}

} // namespace kel
