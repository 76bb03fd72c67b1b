/* Objects, classes, property definitions, value types and boxed values. */
#ifndef KEL_API_OBJECTS_H
#define KEL_API_OBJECTS_H

#include "core/api/ApiBase.h"

#ifdef __cplusplus
namespace kel {
class PersistentObject;
class Class;
class AbstrPropDef;
class ValueClass;
class AbstrValue;
} // namespace kel
typedef kel::PersistentObject KEL_Object;
typedef kel::Class KEL_Class;
typedef kel::AbstrPropDef KEL_PropDef;
typedef kel::ValueClass KEL_ValueClass;
typedef kel::AbstrValue KEL_Value;
#else
typedef struct KEL_Object KEL_Object;
typedef struct KEL_Class KEL_Class;
typedef struct KEL_PropDef KEL_PropDef;
typedef struct KEL_ValueClass KEL_ValueClass;
typedef struct KEL_Value KEL_Value;
#endif

/* Value-type identifiers: 0 to 24 and 35 to 49. */
typedef uint32_t KEL_ValueClassID;

KEL_EXTERN_C_BEGIN

/* Objects and classes. A class's direct subclasses are listed from KEL_Class_GetLastSubClass along
   KEL_Class_GetPrevSubClass until null, newest first. */
KEL_EXPORT const KEL_Class* KEL_GetRootClass(void);
KEL_EXPORT const KEL_Class* KEL_Class_GetStaticClass(void);
KEL_EXPORT KEL_Object* KEL_Object_GetParent(const KEL_Object* object);
KEL_EXPORT const char* KEL_Object_GetName(const KEL_Object* object);
KEL_EXPORT const char* KEL_Object_GetFullName(const KEL_Object* object);
KEL_EXPORT const KEL_Class* KEL_Object_GetDynamicClass(const KEL_Object* object);
/* The object itself when it is of the class or of a class derived from it, else null. */
KEL_EXPORT KEL_Object* KEL_Object_QueryInterface(KEL_Object* object, const KEL_Class* cls);
KEL_EXPORT const KEL_Class* KEL_Class_GetBaseClass(const KEL_Class* cls);
KEL_EXPORT const KEL_Class* KEL_Class_GetLastSubClass(const KEL_Class* cls);
KEL_EXPORT const KEL_Class* KEL_Class_GetPrevSubClass(const KEL_Class* cls);
/* "unknown class" after a failure. */
KEL_EXPORT const char* KEL_Class_GetName(const KEL_Class* cls);

/* Property definitions. A class's own definitions are listed in name order from KEL_Class_GetLastPropDef along
   KEL_PropDef_GetPrevPropDef until null; the base class's follow through KEL_Class_GetBaseClass. */
KEL_EXPORT KEL_PropDef* KEL_Class_FindPropDef(const KEL_Class* cls, const char* name);
KEL_EXPORT KEL_PropDef* KEL_Class_GetLastPropDef(const KEL_Class* cls);
KEL_EXPORT KEL_PropDef* KEL_PropDef_GetPrevPropDef(const KEL_PropDef* def);
KEL_EXPORT const char* KEL_PropDef_GetName(const KEL_PropDef* def);
KEL_EXPORT const KEL_ValueClass* KEL_PropDef_GetValueClass(const KEL_PropDef* def);
KEL_EXPORT const KEL_Class* KEL_PropDef_GetStaticClass(void);
/* A new boxed value of the definition's value class; the caller owns it and gives it back with
   KEL_Value_Release. */
KEL_EXPORT KEL_Value* KEL_PropDef_CreateValue(const KEL_PropDef* def);
/* Frees a boxed value from KEL_PropDef_CreateValue; null does nothing. */
KEL_EXPORT void KEL_Value_Release(KEL_Value* value);
KEL_EXPORT void KEL_PropDef_GetValue(const KEL_PropDef* def, const KEL_Object* object, KEL_Value* value);
/* A new string, released by the caller with KEL_IString_Release. */
KEL_EXPORT KEL_IString* KEL_PropDef_GetValueAsIString(const KEL_PropDef* def, const KEL_Object* object);
KEL_EXPORT void KEL_PropDef_SetValue(const KEL_PropDef* def, KEL_Object* object, const KEL_Value* value);
KEL_EXPORT void KEL_PropDef_SetValueAsCharArray(const KEL_PropDef* def, KEL_Object* object, const char* text);

/* Value types. */
KEL_EXPORT const KEL_ValueClass* KEL_GetValueType(KEL_ValueClassID id);
KEL_EXPORT const KEL_ValueClass* KEL_UInt64_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_UInt32_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_UInt16_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_UInt8_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_UInt4_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_UInt2_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_Int64_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_Int32_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_Int16_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_Int8_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_Float32_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_Float64_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_Bool_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_String_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_SPoint_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_WPoint_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_IPoint_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_UPoint_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_FPoint_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_DPoint_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_FPolygon_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_DPolygon_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_Void_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_SRect_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_WRect_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_IRect_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_URect_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_FRect_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_DRect_GetValueType(void);
KEL_EXPORT const KEL_ValueClass* KEL_TokenID_GetValueType(void);

/* "null" for a null value type. */
KEL_EXPORT const char* KEL_ValueType_GetName(const KEL_ValueClass* vc);
/* 51 after a failure. */
KEL_EXPORT KEL_ValueClassID KEL_ValueType_GetID(const KEL_ValueClass* vc);
KEL_EXPORT double KEL_ValueType_GetUndefinedValueAsFloat64(const KEL_ValueClass* vc);
/* -1 for a type without a fixed size; -9999 after a failure. */
KEL_EXPORT int32_t KEL_ValueType_GetSize(const KEL_ValueClass* vc);
/* 255 after a failure. */
KEL_EXPORT uint8_t KEL_ValueType_NrDims(const KEL_ValueClass* vc);
KEL_EXPORT bool KEL_ValueType_IsNumeric(const KEL_ValueClass* vc);
KEL_EXPORT bool KEL_ValueType_IsIntegral(const KEL_ValueClass* vc);
KEL_EXPORT bool KEL_ValueType_IsSigned(const KEL_ValueClass* vc);
KEL_EXPORT bool KEL_ValueType_IsSequence(const KEL_ValueClass* vc);
KEL_EXPORT const KEL_ValueClass* KEL_ValueType_GetFieldClass(const KEL_ValueClass* vc);
KEL_EXPORT const KEL_ValueClass* KEL_ValueType_GetCrdClass(const KEL_ValueClass* vc);

KEL_EXTERN_C_END

#endif
