/*
 * Passes the C calls for version, library loading, resource release and heap cleanup on to the
 * platform layer, and adds two widening multiplications.
 */
#include "core/api/Services.h"

#include "core/errors/ExportFrame.h"
#include "core/objects/CheckedHandle.h"
#include "core/platform/Library.h"
#include "core/platform/Memory.h"

using namespace kel;

double KEL_GetVersionNumber() {
    return GetVersionNumber();
}

const char* KEL_GetVersion() {
    return GetVersionText();
}

KEL_DllHandle* COR_GetDll(const char* name) {
    return ExportFrame([&] { return GetDll(KEL_HANDLE(name)); });
}

void* COR_GetProc(KEL_DllHandle* dll, const char* procName) {
    return ExportFrame([&] { return KEL_HANDLE(dll)->GetProc(KEL_HANDLE(procName)); });
}

bool COR_IsLoaded(const KEL_DllHandle* dll) {
    return dll && dll->IsLoaded();
}

void KEL_RegisterReduceResourcesFunc(KEL_ReduceResourcesFunc callback, void* clientHandle) {
    ExportFrame([&] { RegisterReduceResourcesFunc(KEL_HANDLE(callback), clientHandle); });
}

void KEL_ReleaseReduceResourcesFunc(KEL_ReduceResourcesFunc callback, void* clientHandle) {
    ExportFrame([&] { ReleaseReduceResourcesFunc(KEL_HANDLE(callback), clientHandle); });
}

bool KEL_ReduceResources() {
    return ReduceResources();
}

void KEL_FreeResources() {
    // The same round as KEL_ReduceResources, but inside the frame and with the answer dropped.
    ExportFrame([] { ReduceResources(); });
}

void KEL_Terminate() {
    // Only raises the flag; this call itself frees and stops nothing.
    g_IsTerminating = true;
}

void KEL_SetCoalesceHeapFunc(KEL_CoalesceHeapFunc callback) {
    SetCoalesceHeapFunc(callback);
}

bool KEL_CoalesceHeap(unsigned size) {
    return ExportFrame([&] { return CoalesceHeap(0, size); });
}

uint64_t COR_UInt32xUInt32toUInt64(uint32_t a, uint32_t b) {
    // The cast must precede the multiplication: 65536 times 65536 gives 4294967296 here, but would
    // wrap to 0 in 32 bits.
    return uint64_t(a) * b;
}

int64_t COR_Int32xInt32toInt64(int32_t a, int32_t b) {
    return int64_t(a) * b;
}
