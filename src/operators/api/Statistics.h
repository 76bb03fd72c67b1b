/* A short text report on the values of a data item: values type and metric, count and tiles, and for numbers and
   Booleans their maximum, minimum, sum, average, variance and standard deviation with the counts of undefined and
   defined values. */
#ifndef KEL_API_STATISTICS_H
#define KEL_API_STATISTICS_H

#include "core/api/ApiBase.h"

#ifdef __cplusplus
namespace kel {
class TreeItem;
}
typedef kel::TreeItem KEL_TreeItem;
#else
typedef struct KEL_TreeItem KEL_TreeItem;
#endif

KEL_EXTERN_C_BEGIN

/* The report on the item, as a zero-terminated text that stays valid until the next call. With a flag, the data
   are prepared in a way that may suspend, and the flag becomes false when the report could not be completed; without
   one the calculation runs to its end. After an error: "Error during the derivation of statistics". */
KEL_EXPORT const char* KEL_NumericDataItem_GetStatistics(const KEL_TreeItem* item, bool* done);

KEL_EXTERN_C_END

#endif
