/* Services of the library as a whole: version, outside libraries, resource holders, memory shortage. */
#ifndef KEL_API_SERVICES_H
#define KEL_API_SERVICES_H

#include "core/api/ApiBase.h"

#ifdef __cplusplus
namespace kel {
class DllHandle;
}
typedef kel::DllHandle KEL_DllHandle;
#else
typedef struct KEL_DllHandle KEL_DllHandle;
#endif

KEL_EXTERN_C_BEGIN

typedef bool (*KEL_ReduceResourcesFunc)(void* clientHandle);
typedef bool (*KEL_CoalesceHeapFunc)(unsigned size, const char* contextText);

KEL_EXPORT double KEL_GetVersionNumber(void);
KEL_EXPORT const char* KEL_GetVersion(void);

/* The library of that name, loaded on the first request; never null. A failed load is not tried again. */
KEL_EXPORT KEL_DllHandle* COR_GetDll(const char* name);
/* The procedure's address, or null. IsLoaded answers false for null. */
KEL_EXPORT void* COR_GetProc(KEL_DllHandle* dll, const char* procName);
KEL_EXPORT bool COR_IsLoaded(const KEL_DllHandle* dll);

KEL_EXPORT void KEL_RegisterReduceResourcesFunc(KEL_ReduceResourcesFunc callback, void* clientHandle);
KEL_EXPORT void KEL_ReleaseReduceResourcesFunc(KEL_ReduceResourcesFunc callback, void* clientHandle);
/* Asks every resource holder to give back what it holds; answers whether all of them could. */
KEL_EXPORT bool KEL_ReduceResources(void);
KEL_EXPORT void KEL_FreeResources(void);
KEL_EXPORT void KEL_Terminate(void);

/* The host's heap cleanup, asked when an allocation fails; null removes it. */
KEL_EXPORT void KEL_SetCoalesceHeapFunc(KEL_CoalesceHeapFunc callback);
KEL_EXPORT bool KEL_CoalesceHeap(unsigned size);

KEL_EXPORT uint64_t COR_UInt32xUInt32toUInt64(uint32_t a, uint32_t b);
KEL_EXPORT int64_t COR_Int32xInt32toInt64(int32_t a, int32_t b);

KEL_EXTERN_C_END

#endif
