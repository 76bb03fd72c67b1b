/* The values of data items for callers that do not link against their classes.

   Indices and counts are 32-bit and count the elements of the item's whole domain; buffers belong to the caller
   and hold `count` elements (a Bool is one byte, 0 or 1). Reads go to the values of the item's ultimate item (the
   one it refers to), writes to the item itself. A typed function refuses an item of another value type ("cannot
   be casted to type ..."); the numeric and text functions convert.

   Functions that lock all tiles refuse items whose domain has several tiles; the numeric runs work tile by tile.
   A run read over a tiled domain comes in element order, with the undefined value for elements that no tile
   holds; a run written must lie within the tile of its first element and is refused before anything is locked
   or written. A read of 0 values still makes the item's data ready; it may start at the end, not beyond it.
   After a failure a reader answers the undefined value of its type (Bool: false). */
#ifndef KEL_API_DATA_VALUES_H
#define KEL_API_DATA_VALUES_H

#include "tree/api/DataItems.h"

KEL_EXTERN_C_BEGIN

/* NOLINTBEGIN(bugprone-macro-parentheses): T names a type */
#define KEL_ATTR_FUNCTIONS(X, T)                                                                                       \
    KEL_EXPORT T KEL_##X##Attr_GetValue(const KEL_DataItem* item, uint32_t index);                                     \
    KEL_EXPORT void KEL_##X##Attr_GetValueArray(const KEL_DataItem* item, uint32_t first, uint32_t count, T* out);     \
    KEL_EXPORT void KEL_##X##Attr_SetValue(KEL_DataItem* item, uint32_t index, T value);                               \
    KEL_EXPORT void KEL_##X##Attr_SetValueArray(KEL_DataItem* item, uint32_t first, uint32_t count, const T* values);

/* Typed elements and runs; a run that covers the whole item starts from fresh data, any other keeps the values
   around it. */
KEL_ATTR_FUNCTIONS(UInt64, uint64_t)
KEL_ATTR_FUNCTIONS(UInt32, uint32_t)
KEL_ATTR_FUNCTIONS(UInt16, uint16_t)
KEL_ATTR_FUNCTIONS(UInt8, uint8_t)
KEL_ATTR_FUNCTIONS(Int64, int64_t)
KEL_ATTR_FUNCTIONS(Int32, int32_t)
KEL_ATTR_FUNCTIONS(Int16, int16_t)
KEL_ATTR_FUNCTIONS(Int8, int8_t)
KEL_ATTR_FUNCTIONS(Float32, float)
KEL_ATTR_FUNCTIONS(Float64, double)
KEL_ATTR_FUNCTIONS(Bool, bool)
#undef KEL_ATTR_FUNCTIONS
/* NOLINTEND(bugprone-macro-parentheses) */

/* Any value type as text. The size excludes the terminating zero (0xFFFFFFFF after a failure); GetValueAsCharArray
   answers whether the text and its zero fitted, and writes "<err>" (cut to the buffer) after a failure. */
KEL_EXPORT bool KEL_AnyDataItem_GetValueAsCharArray(const KEL_DataItem* item, uint32_t index, char* buffer,
                                                    uint32_t bufferSize);
KEL_EXPORT uint32_t KEL_AnyDataItem_GetValueAsCharArraySize(const KEL_DataItem* item, uint32_t index);
KEL_EXPORT void KEL_AnyDataItem_SetValueAsCharArray(KEL_DataItem* item, uint32_t index, const char* text);

/* Any numeric value type, converted: the undefined value reads as -9999, as do values outside Int32 for the Int32
   readers; -9999 or a value that the item's type cannot hold is stored as undefined; fractions are cut. */
KEL_EXPORT double KEL_NumericAttr_GetValueAsFloat64(const KEL_DataItem* item, uint32_t index);
KEL_EXPORT int32_t KEL_NumericAttr_GetValueAsInt32(const KEL_DataItem* item, uint32_t index);
KEL_EXPORT void KEL_NumericAttr_SetValueAsFloat64(KEL_DataItem* item, uint32_t index, double value);
KEL_EXPORT void KEL_NumericAttr_SetValueAsInt32(KEL_DataItem* item, uint32_t index, int32_t value);
KEL_EXPORT void KEL_NumericAttr_GetValuesAsFloat64Array(const KEL_DataItem* item, uint32_t first, uint32_t count,
                                                        double* out);
KEL_EXPORT void KEL_NumericAttr_GetValuesAsUInt32Array(const KEL_DataItem* item, uint32_t first, uint32_t count,
                                                       uint32_t* out);
KEL_EXPORT void KEL_NumericAttr_GetValuesAsInt32Array(const KEL_DataItem* item, uint32_t first, uint32_t count,
                                                      int32_t* out);
KEL_EXPORT void KEL_NumericAttr_SetValuesAsFloat64Array(KEL_DataItem* item, uint32_t first, uint32_t count,
                                                        const double* values);
KEL_EXPORT void KEL_NumericAttr_SetValuesAsUInt32Array(KEL_DataItem* item, uint32_t first, uint32_t count,
                                                       const uint32_t* values);
KEL_EXPORT void KEL_NumericAttr_SetValuesAsInt32Array(KEL_DataItem* item, uint32_t first, uint32_t count,
                                                      const int32_t* values);

/* Element 0 of any data item, for parameters. UInt4 and UInt2 keep the low 4 or 2 bits; their readers answer 0
   after a failure. */
#define KEL_PARAM_FUNCTIONS(X, T)                                                                                      \
    KEL_EXPORT T KEL_##X##Param_GetValue(const KEL_DataItem* item);                                                    \
    KEL_EXPORT void KEL_##X##Param_SetValue(KEL_DataItem* item, T value);

KEL_PARAM_FUNCTIONS(UInt64, uint64_t)
KEL_PARAM_FUNCTIONS(UInt32, uint32_t)
KEL_PARAM_FUNCTIONS(UInt16, uint16_t)
KEL_PARAM_FUNCTIONS(UInt8, uint8_t)
KEL_PARAM_FUNCTIONS(UInt4, uint8_t)
KEL_PARAM_FUNCTIONS(UInt2, uint8_t)
KEL_PARAM_FUNCTIONS(Int64, int64_t)
KEL_PARAM_FUNCTIONS(Int32, int32_t)
KEL_PARAM_FUNCTIONS(Int16, int16_t)
KEL_PARAM_FUNCTIONS(Int8, int8_t)
KEL_PARAM_FUNCTIONS(Float32, float)
KEL_PARAM_FUNCTIONS(Float64, double)
KEL_PARAM_FUNCTIONS(Bool, bool)
#undef KEL_PARAM_FUNCTIONS

KEL_EXPORT double KEL_NumericParam_GetValueAsFloat64(const KEL_DataItem* item);
KEL_EXPORT void KEL_NumericParam_SetValueAsFloat64(KEL_DataItem* item, double value);
/* The text of a string parameter, valid until the next call of this function; "" after a failure. A null text
   stores the undefined string. */
KEL_EXPORT const char* KEL_StringParam_GetValue(const KEL_DataItem* item);
KEL_EXPORT void KEL_StringParam_SetValue(KEL_DataItem* item, const char* text);

KEL_EXTERN_C_END

#endif
