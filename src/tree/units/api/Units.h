/* Units: their classes, the default unit of each value type, formats, metrics, counts, ranges and the data items
   that use them. */
#ifndef KEL_TREE_API_UNITS_H
#define KEL_TREE_API_UNITS_H

#include "core/api/ApiBase.h"
#include "core/api/Objects.h"

#ifdef __cplusplus
namespace kel {
class TreeItem;
class AbstrUnit;
class UnitClass;
} // namespace kel
typedef kel::TreeItem KEL_TreeItem;
typedef kel::AbstrUnit KEL_Unit;
typedef kel::UnitClass KEL_UnitClass;
#else
typedef struct KEL_TreeItem KEL_TreeItem;
typedef struct KEL_Unit KEL_Unit;
typedef struct KEL_UnitClass KEL_UnitClass;
#endif

KEL_EXTERN_C_BEGIN

/* The class of all units. */
KEL_EXPORT const KEL_Class* KEL_AbstrUnit_GetStaticClass(void);

/* An empty text removes the format. */
KEL_EXPORT void KEL_Unit_SetFormat(KEL_Unit* unit, const char* format);
/* The metric text, valid until the next call; empty for a unit without metric. Null after a failure, which a unit
   whose rule fails before its metric is known is. */
KEL_EXPORT const char* KEL_Unit_GetMetric(const KEL_Unit* unit);
/* The number of elements; a unit without range gives the undefined count 0xFFFFFFFF, a failure 0. A unit that
   failed, such as one whose rule fails or whose file cannot be read, is a failure, with the unit's reason. */
KEL_EXPORT uint32_t KEL_Unit_GetCount(const KEL_Unit* unit);
/* The data item that labels the elements, or null. */
KEL_EXPORT const KEL_TreeItem* KEL_Unit_GetLabelAttr(const KEL_Unit* unit);
KEL_EXPORT const KEL_ValueClass* KEL_Unit_GetValueType(const KEL_Unit* unit);
/* The data items that use the unit as values unit (in) or as domain unit (out); an entry is null after its item
   left. An index must be below the count. */
KEL_EXPORT uint32_t KEL_Unit_GetNrDataItemsIn(const KEL_Unit* unit);
KEL_EXPORT const KEL_TreeItem* KEL_Unit_GetDataItemIn(const KEL_Unit* unit, uint32_t index);
KEL_EXPORT uint32_t KEL_Unit_GetNrDataItemsOut(const KEL_Unit* unit);
KEL_EXPORT const KEL_TreeItem* KEL_Unit_GetDataItemOut(const KEL_Unit* unit, uint32_t index);

/* The unit class of each value type. */
KEL_EXPORT const KEL_UnitClass* KEL_UInt64Unit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_UInt32Unit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_UInt16Unit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_UInt8Unit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_Int64Unit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_Int32Unit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_Int16Unit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_Int8Unit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_Float32Unit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_Float64Unit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_SPointUnit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_WPointUnit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_IPointUnit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_UPointUnit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_FPointUnit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_DPointUnit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_UInt4Unit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_UInt2Unit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_BoolUnit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_StringUnit_GetStaticClass(void);
KEL_EXPORT const KEL_UnitClass* KEL_VoidUnit_GetStaticClass(void);

/* The unit class of a value type, and the default unit of a unit class; null after a failure. */
KEL_EXPORT const KEL_UnitClass* KEL_UnitClass_Find(const KEL_ValueClass* valueType);
KEL_EXPORT const KEL_Unit* KEL_GetDefaultUnit(const KEL_UnitClass* unitClass);

/* A unit of the class at the path under the context item; null when the name is a value type's or on failure. */
KEL_EXPORT KEL_Unit* KEL_CreateUnit(KEL_TreeItem* context, const char* name, const KEL_UnitClass* unitClass);

/* Ranges as doubles (numeric, bit and Void units) and as corners (point units), rows first. The setters mark the
   range as configured and refuse a bound that the unit's values (a point unit's coordinates) cannot hold, leaving
   the range as it was; the upper bound of a unit of bytes or 16-bit numbers may lie one past its largest value, and
   -9999 asks for the undefined bound. A failure leaves the outputs as they were. */
KEL_EXPORT void KEL_NumericUnit_SetRangeAsFloat64(KEL_Unit* unit, double lower, double upper);
KEL_EXPORT void KEL_NumericUnit_GetRangeAsFloat64(const KEL_Unit* unit, double* lower, double* upper);
KEL_EXPORT void KEL_GeometricUnit_SetRangeAsDPoint(KEL_Unit* unit, double lowerRow, double lowerCol, double upperRow,
                                                   double upperCol);
KEL_EXPORT void KEL_GeometricUnit_GetRangeAsDPoint(const KEL_Unit* unit, double* lowerRow, double* lowerCol,
                                                   double* upperRow, double* upperCol);
KEL_EXPORT void KEL_GeometricUnit_SetRangeAsIPoint(KEL_Unit* unit, int32_t lowerRow, int32_t lowerCol, int32_t upperRow,
                                                   int32_t upperCol);
KEL_EXPORT void KEL_GeometricUnit_GetRangeAsIPoint(const KEL_Unit* unit, int32_t* lowerRow, int32_t* lowerCol,
                                                   int32_t* upperRow, int32_t* upperCol);

KEL_EXTERN_C_END

#endif
