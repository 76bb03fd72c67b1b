#include "core/api/Errors.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/errors/ExportFrame.h"
#include "core/objects/CheckedHandle.h"
#include "core/text/Format.h"

#include <cstdarg>
#include <memory>

using namespace kel;

struct KEL_DebugLog {
    CDebugLog log;
    explicit KEL_DebugLog(const char* fileName) : log(SharedStr(fileName)) {}
};

const char* KEL_GetLastErrorMsg() {
    return GetLastErrorMsg().c_str();
}

void KEL_SetGlobalCppExceptionTranslator(KEL_ExceptionTranslator translator) {
    SetCppTranslator(translator);
}

void KEL_RegisterMsgCallback(KEL_MsgCallback callback, void* clientData) {
    ExportFrame([&] { RegisterMsgCallback(KEL_HANDLE(callback), clientData); });
}

void KEL_ReleaseMsgCallback(KEL_MsgCallback callback, void* clientData) {
    ExportFrame([&] { ReleaseMsgCallback(callback, clientData); });
}

void KEL_ReportError(const char* text) {
    ExportFrame([&] { reportD(SeverityTypeID::ST_Error, text); });
}

void KEL_DisplayError(const char* text) {
    ExportFrame([&] { reportD(SeverityTypeID::ST_DispError, text); });
}

void DBG_Trace(const char* format, ...) {
    // A C caller's arguments come as a va_list; our own formatter reads them without the process locale.
    // A trace raises nothing, also for a format that does not fit its arguments.
    va_list args;
    va_start(args, format);
    try {
        SharedStr text = myVSSPrintF(KEL_HANDLE(format), args);
        reportD(SeverityTypeID::ST_Trace, text.c_str());
    } catch (...) {
    }
    va_end(args);
}

bool DBG_Test(const char* name, const char* failText, bool ok) {
    reportF(SeverityTypeID::ST_Trace, "%32s: %s", name, ok ? "OK" : failText);
    return ok;
}

void DBG_DebugReport() {}

KEL_DebugLog* DBG_DebugLog_Open(const char* fileName) {
    // The caller owns the log until it hands it to DBG_DebugLog_Close.
    return ExportFrame([&] { return std::make_unique<KEL_DebugLog>(KEL_HANDLE(fileName)).release(); });
}

void DBG_DebugLog_Close(KEL_DebugLog* log) {
    ExportFrame([&] { std::unique_ptr<KEL_DebugLog> closing(log); });
}

void KEL_SetContextNotification(KEL_ContextNotification callback, void* clientHandle) {
    SetContextNotification(callback, clientHandle);
}

unsigned KEL_GetContextLevel() {
    return GetContextLevel();
}

const char* KEL_IString_AsCharPtr(const KEL_IString* string) {
    // A failed call that answers a string answers null: a caller that hands that on learns of it here too.
    return ExportFrame([&] { return IString::AsCharPtr(KEL_HANDLE(string)); }, "");
}

void KEL_IString_Release(const KEL_IString* string) {
    ExportFrame([&] { IString::Release(string); });
}
