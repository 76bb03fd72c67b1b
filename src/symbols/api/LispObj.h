/* Examining a symbolic expression that the caller was handed as a pointer. Null is the empty list.
   These functions add no reference. A getter applied to an object of another kind fails like any exported
   function: the error goes to the host's translator and the getter answers 0.0, 0, the empty text or null. Test
   the kind first. */
#ifndef KEL_SYMBOLS_API_LISPOBJ_H
#define KEL_SYMBOLS_API_LISPOBJ_H

#include "core/api/ApiBase.h"

#ifdef __cplusplus
namespace kel {
class LispObj;
}
typedef kel::LispObj KEL_LispObj;
#else
typedef struct KEL_LispObj KEL_LispObj;
#endif

KEL_EXTERN_C_BEGIN

KEL_EXPORT bool LispObj_IsNumb(const KEL_LispObj* obj);
KEL_EXPORT bool LispObj_IsSymb(const KEL_LispObj* obj);
/* A pattern variable: a symbol whose extra word is not 0. */
KEL_EXPORT bool LispObj_IsVar(const KEL_LispObj* obj);
/* True for null, the empty list. */
KEL_EXPORT bool LispObj_IsList(const KEL_LispObj* obj);
/* True exactly for null. */
KEL_EXPORT bool LispObj_IsEndp(const KEL_LispObj* obj);
/* A list cell. */
KEL_EXPORT bool LispObj_IsRealList(const KEL_LispObj* obj);
KEL_EXPORT bool LispObj_IsStrn(const KEL_LispObj* obj);

/* 0.0 for null. */
KEL_EXPORT double LispObj_GetNumbVal(const KEL_LispObj* obj);
/* The name, owned by the token table; the empty text for null. */
KEL_EXPORT const char* LispObj_GetSymbStr(const KEL_LispObj* obj);
/* The token number of the name; 0 for null. */
KEL_EXPORT uint32_t LispObj_GetSymbID(const KEL_LispObj* obj);
/* The text, NUL-terminated, owned by the object; the empty text for null. */
KEL_EXPORT const char* LispObj_GetStrnStr(const KEL_LispObj* obj);
/* The sides of a list cell, borrowed; null for null. */
KEL_EXPORT const KEL_LispObj* LispObj_GetLeft(const KEL_LispObj* obj);
KEL_EXPORT const KEL_LispObj* LispObj_GetRight(const KEL_LispObj* obj);

KEL_EXTERN_C_END

#endif
