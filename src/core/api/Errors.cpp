#include "core/api/Errors.h"

#include "core/errors/DebugStream.h"
#include "core/errors/ExportFrame.h"

using namespace kel;

const char* KEL_GetLastErrorMsg() {
    return GetLastErrorMsg().c_str();
}

void KEL_SetGlobalCppExceptionTranslator(KEL_ExceptionTranslator translator) {
    SetCppTranslator(translator);
}

void KEL_ReportError(const char* text) {
    ExportFrame([&] { reportD(SeverityTypeID::ST_Error, text); });
}

void KEL_DisplayError(const char* text) {
    ExportFrame([&] { reportD(SeverityTypeID::ST_DispError, text); });
}

const char* KEL_IString_AsCharPtr(const KEL_IString* string) {
    return IString::AsCharPtr(string);
}

void KEL_IString_Release(const KEL_IString* string) {
    ExportFrame([&] { IString::Release(string); });
}
