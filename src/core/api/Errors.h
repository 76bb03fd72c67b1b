/* Errors, messages and the host's callbacks. */
#ifndef KEL_API_ERRORS_H
#define KEL_API_ERRORS_H

#include "core/api/ApiBase.h"

KEL_EXTERN_C_BEGIN

typedef void (*KEL_ExceptionTranslator)(const char* message);
typedef void (*KEL_MsgCallback)(void* clientData, int severity, const char* text);

/* The text of the last error of the calling thread, or the empty text. */
KEL_EXPORT const char* KEL_GetLastErrorMsg(void);
/* The host's translator receives the text of every failure of an outermost exported call; null switches it off. */
KEL_EXPORT void KEL_SetGlobalCppExceptionTranslator(KEL_ExceptionTranslator translator);

KEL_EXPORT void KEL_RegisterMsgCallback(KEL_MsgCallback callback, void* clientData);
KEL_EXPORT void KEL_ReleaseMsgCallback(KEL_MsgCallback callback, void* clientData);
KEL_EXPORT void KEL_ReportError(const char* text);
KEL_EXPORT void KEL_DisplayError(const char* text);

KEL_EXPORT const char* KEL_IString_AsCharPtr(const KEL_IString* string);
KEL_EXPORT void KEL_IString_Release(const KEL_IString* string);

KEL_EXTERN_C_END

#endif
