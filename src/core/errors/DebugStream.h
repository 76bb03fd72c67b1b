// Messages by severity, handed to the callbacks that hosts register.
#pragma once

#include "core/text/Format.h"

namespace kel {

/// The severity of a message.
enum class SeverityTypeID : int {
    ST_Trace = 0,
    ST_MajorTrace = 1, ///< progress and information
    ST_Warning = 2,
    ST_Error = 3,
    ST_FatalError = 4, ///< an exception other than KelException caught at an exported function
    ST_DispError = 5,  ///< to be shown to the user
    ST_Nothing = 6,    ///< the exported-call frame's "nothing caught"; never a message's severity
};

/// One message, composed under the debug stream's lock.
void reportD(SeverityTypeID severity, const char* text);
void reportD(SeverityTypeID severity, const char* text1, const char* text2);

template <typename... Args>
void reportF(SeverityTypeID severity, const char* format, const Args&... args) {
    reportD(severity, mySSPrintF(format, args...).c_str());
}

/// Dispatches every complete message that waits; worker threads' messages wait for this or for the main thread.
void FlushDebugStream();

} // namespace kel

extern "C" {
typedef void (*MsgCallbackFunc)(void* clientData, int severity, const char* text);
}
