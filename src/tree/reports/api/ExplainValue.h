/* Why a value is what it is: the explanation page of one element of an attribute or one point of a grid. */
#ifndef KEL_TREE_API_EXPLAINVALUE_H
#define KEL_TREE_API_EXPLAINVALUE_H

#include "core/api/ApiBase.h"
#include "core/api/Xml.h"
#include "tree/api/Tree.h"

#include <stdint.h>

#ifdef __cplusplus
namespace kel {
class AbstrDataItem;
}
typedef kel::AbstrDataItem KEL_DataItem;
#else
typedef struct KEL_DataItem KEL_DataItem;
#endif

KEL_EXTERN_C_BEGIN

/* Writes the explanation of the element of the attribute into the HTML writer. False when a supplier has no data
   ready yet: call again later, and the work goes on where it stopped. The text argument has no effect. */
KEL_EXPORT bool KEL_DataItem_ExplainAttrValueToXML(const KEL_DataItem* item, KEL_XmlOutStream* writer, uint32_t index,
                                                   const char* text, bool showAll);
/* The same for the grid point (first, second) of the item's domain. */
KEL_EXPORT bool KEL_DataItem_ExplainGridValueToXML(const KEL_DataItem* item, KEL_XmlOutStream* writer, uint16_t first,
                                                   uint16_t second, const char* text, bool showAll);
/* Forgets the explanation and releases everything it held. */
KEL_EXPORT void KEL_ExplainValue_Clear(void);

KEL_EXTERN_C_END

#endif
