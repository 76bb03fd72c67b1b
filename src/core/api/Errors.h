/* Errors, messages, the trace log and progress notification. */
#ifndef KEL_API_ERRORS_H
#define KEL_API_ERRORS_H

#include "core/api/ApiBase.h"

KEL_EXTERN_C_BEGIN

typedef void (*KEL_ExceptionTranslator)(const char* message);
/* severity: 0 trace, 1 progress, 2 warning, 3 error, 4 unexpected exception, 5 to be shown to the user. */
typedef void (*KEL_MsgCallback)(void* clientData, int severity, const char* text);
typedef void (*KEL_ContextNotification)(void* clientHandle, bool subLevel, unsigned level, const char* text);
typedef struct KEL_DebugLog KEL_DebugLog;

/* The text of the last error of the calling thread, or the empty text. */
KEL_EXPORT const char* KEL_GetLastErrorMsg(void);
/* The host's translator receives the text of every failure of an outermost exported call; null switches it off. */
KEL_EXPORT void KEL_SetGlobalCppExceptionTranslator(KEL_ExceptionTranslator translator);

/* Callbacks receive every message on the main thread; register and release them in pairs. */
KEL_EXPORT void KEL_RegisterMsgCallback(KEL_MsgCallback callback, void* clientData);
KEL_EXPORT void KEL_ReleaseMsgCallback(KEL_MsgCallback callback, void* clientData);
KEL_EXPORT void KEL_ReportError(const char* text);
KEL_EXPORT void KEL_DisplayError(const char* text);

/* One trace message, formatted as printf does. */
KEL_EXPORT void DBG_Trace(const char* format, ...);
/* Traces the name right-aligned in 32 characters with "OK" or the fail text; answers ok. */
KEL_EXPORT bool DBG_Test(const char* name, const char* failText, bool ok);
KEL_EXPORT void DBG_DebugReport(void);
/* A trace log file that receives every message from now on; null when it could not be made. */
KEL_EXPORT KEL_DebugLog* DBG_DebugLog_Open(const char* fileName);
/* Nothing for null. */
KEL_EXPORT void DBG_DebugLog_Close(KEL_DebugLog* log);

/* The host's progress callback; null switches notification off. */
KEL_EXPORT void KEL_SetContextNotification(KEL_ContextNotification callback, void* clientHandle);
KEL_EXPORT unsigned KEL_GetContextLevel(void);

/* The text of a string; "" after a failure, such as for the null that a failed call answers. */
KEL_EXPORT const char* KEL_IString_AsCharPtr(const KEL_IString* string);
/* Nothing for null. */
KEL_EXPORT void KEL_IString_Release(const KEL_IString* string);

KEL_EXTERN_C_END

#endif
