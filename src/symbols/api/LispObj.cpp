#include "symbols/api/LispObj.h"

#include "core/errors/ExportFrame.h"
#include "symbols/LispRef.h"

using kel::ExportFrame;
using kel::LispPtr;

// Each function runs in the frame of every exported function: a getter applied to an object of another kind
// reports its error to the host's translator and answers the failure value, so that a C host never sees a C++
// exception (without a translator the error is raised, as for every exported function).

bool LispObj_IsNumb(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).IsNumb(); });
}
bool LispObj_IsSymb(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).IsSymb(); });
}
bool LispObj_IsVar(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).IsVar(); });
}
bool LispObj_IsList(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).IsList(); });
}
bool LispObj_IsEndp(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).IsEndp(); });
}
bool LispObj_IsRealList(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).IsRealList(); });
}
bool LispObj_IsStrn(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).IsStrn(); });
}
double LispObj_GetNumbVal(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).GetNumbVal(); }, 0.0);
}
const char* LispObj_GetSymbStr(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).GetSymbStr(); }, "");
}
uint32_t LispObj_GetSymbID(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).GetSymbId().GetNr(); }, uint32_t(0));
}
const char* LispObj_GetStrnStr(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).GetStrngStr(); }, "");
}
const KEL_LispObj* LispObj_GetLeft(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).Left().get(); }, static_cast<const KEL_LispObj*>(nullptr));
}
const KEL_LispObj* LispObj_GetRight(const KEL_LispObj* obj) {
    return ExportFrame([obj] { return LispPtr(obj).Right().get(); }, static_cast<const KEL_LispObj*>(nullptr));
}
