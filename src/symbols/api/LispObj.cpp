#include "symbols/api/LispObj.h"

#include "symbols/LispRef.h"

using kel::LispPtr;

bool LispObj_IsNumb(const KEL_LispObj* obj) {
    return LispPtr(obj).IsNumb();
}
bool LispObj_IsSymb(const KEL_LispObj* obj) {
    return LispPtr(obj).IsSymb();
}
bool LispObj_IsVar(const KEL_LispObj* obj) {
    return LispPtr(obj).IsVar();
}
bool LispObj_IsList(const KEL_LispObj* obj) {
    return LispPtr(obj).IsList();
}
bool LispObj_IsEndp(const KEL_LispObj* obj) {
    return LispPtr(obj).IsEndp();
}
bool LispObj_IsRealList(const KEL_LispObj* obj) {
    return LispPtr(obj).IsRealList();
}
bool LispObj_IsStrn(const KEL_LispObj* obj) {
    return LispPtr(obj).IsStrn();
}
double LispObj_GetNumbVal(const KEL_LispObj* obj) {
    return LispPtr(obj).GetNumbVal();
}
const char* LispObj_GetSymbStr(const KEL_LispObj* obj) {
    return LispPtr(obj).GetSymbStr();
}
uint32_t LispObj_GetSymbID(const KEL_LispObj* obj) {
    return LispPtr(obj).GetSymbId().GetNr();
}
const char* LispObj_GetStrnStr(const KEL_LispObj* obj) {
    return LispPtr(obj).GetStrngStr();
}
const KEL_LispObj* LispObj_GetLeft(const KEL_LispObj* obj) {
    return LispPtr(obj).Left().get();
}
const KEL_LispObj* LispObj_GetRight(const KEL_LispObj* obj) {
    return LispPtr(obj).Right().get();
}
