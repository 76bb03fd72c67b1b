/* Output buffers through which a host receives generated text: create, hand to a writer, read, destroy. */
#ifndef KEL_API_STREAMS_H
#define KEL_API_STREAMS_H

#include "core/api/ApiBase.h"

#ifdef __cplusplus
namespace kel {
class OutStreamBuff;
class VectorOutStreamBuff;
} // namespace kel
typedef kel::OutStreamBuff KEL_OutStreamBuff;
typedef kel::VectorOutStreamBuff KEL_VectOutStreamBuff;
#else
typedef struct KEL_OutStreamBuff KEL_OutStreamBuff;
/* A vector buffer is an output buffer: C callers pass it to every KEL_OutStreamBuff_ function. */
typedef struct KEL_OutStreamBuff KEL_VectOutStreamBuff;
#endif

KEL_EXTERN_C_BEGIN

/* A new buffer that collects what is written in memory; null after a failure. */
KEL_EXPORT KEL_VectOutStreamBuff* KEL_VectOutStreamBuff_Create(void);
/* Destroys any output buffer; null is allowed. */
KEL_EXPORT void KEL_OutStreamBuff_Destroy(KEL_OutStreamBuff* buffer);
KEL_EXPORT void KEL_OutStreamBuff_WriteBytes(KEL_OutStreamBuff* buffer, const char* data, uint64_t size);
/* Writes a zero-terminated text without its terminator. */
KEL_EXPORT void KEL_OutStreamBuff_WriteChars(KEL_OutStreamBuff* buffer, const char* text);
/* The number of bytes written; 0 after a failure. */
KEL_EXPORT uint64_t KEL_OutStreamBuff_CurrPos(const KEL_OutStreamBuff* buffer);
/* The collected bytes, valid until the next write or the destruction; null while none were written.
   Their number is KEL_OutStreamBuff_CurrPos. */
KEL_EXPORT const char* KEL_VectOutStreamBuff_GetData(const KEL_VectOutStreamBuff* buffer);

KEL_EXTERN_C_END

#endif
