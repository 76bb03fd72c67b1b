/* Data items for callers that do not link against their classes: finding them among tree items, their units and
   facts, creating attributes and parameters, copying values, locks on their data and the display text of one value.

   Items are borrowed as in Tree.h. After a failure each function answers the value named at it; where none is
   named: null, false or 0. */
#ifndef KEL_API_DATA_ITEMS_H
#define KEL_API_DATA_ITEMS_H

#include "tree/api/Tree.h"
#include "tree/units/api/Units.h"

#ifdef __cplusplus
namespace kel {
class AbstrDataItem;
class DataItemClass;
class DataReadLock;
class DataWriteLock;
} // namespace kel
typedef kel::AbstrDataItem KEL_DataItem;
typedef kel::DataItemClass KEL_DataItemClass;
typedef kel::DataReadLock KEL_DataReadLock;
typedef kel::DataWriteLock KEL_DataWriteLock;
#else
typedef struct KEL_DataItem KEL_DataItem;
typedef struct KEL_DataItemClass KEL_DataItemClass;
typedef struct KEL_DataReadLock KEL_DataReadLock;
typedef struct KEL_DataWriteLock KEL_DataWriteLock;
#endif

/* How the values of an item are composed: single values, polygons or arcs. */
typedef uint32_t KEL_ValueComposition;
#define KEL_VC_SINGLE 0u
#define KEL_VC_POLYGON 1u
#define KEL_VC_SEQUENCE 2u

KEL_EXTERN_C_BEGIN

/* The item itself when it is a data item (a unit), else null. These two run without frame and never fail. */
KEL_EXPORT const KEL_DataItem* KEL_TreeItem_AsAbstrDataItem(const KEL_TreeItem* item);
KEL_EXPORT const KEL_Unit* KEL_TreeItem_AsAbstrUnit(const KEL_TreeItem* item);

/* The class of data items; parameters have the same class. */
KEL_EXPORT const KEL_Class* KEL_AbstrDataItem_GetStaticClass(void);
KEL_EXPORT const KEL_Class* KEL_AbstrParam_GetStaticClass(void);

/* Units and facts. The element counts cover all tiles of the domain: KEL_AbstrDataItem_GetNrFeatures answers 0
   after a failure, KEL_DataItem_GetNrFeatures 0xFFFFFFFF; a domain that failed is a failure with the domain's
   reason. The lock count is the number of readers, -1 while the item is written. */
KEL_EXPORT const KEL_Unit* KEL_DataItem_GetDomainUnit(const KEL_DataItem* item);
KEL_EXPORT const KEL_Unit* KEL_DataItem_GetValuesUnit(const KEL_DataItem* item);
KEL_EXPORT const KEL_Unit* KEL_Param_GetValueUnit(const KEL_DataItem* param);
KEL_EXPORT KEL_ValueComposition KEL_DataItem_GetValueComposition(const KEL_DataItem* item);
KEL_EXPORT uint32_t KEL_AbstrDataItem_GetNrFeatures(const KEL_DataItem* item);
KEL_EXPORT uint32_t KEL_DataItem_GetNrFeatures(const KEL_DataItem* item);
KEL_EXPORT bool KEL_DataItem_IsInMem(const KEL_DataItem* item);
KEL_EXPORT int32_t KEL_DataItem_GetLockCount(const KEL_DataItem* item);
KEL_EXPORT bool KEL_AbstrDataItem_HasVoidDomainGuarantee(const KEL_DataItem* item);

/* Creation. Without a domain unit, a unit parent is the domain, and a data-item parent gives its values unit;
   any other parent is an error. A parameter has the Void domain: one value. */
KEL_EXPORT KEL_DataItem* KEL_CreateDataItem(KEL_TreeItem* parent, const char* name, const KEL_Unit* domainUnit,
                                            const KEL_Unit* valuesUnit, KEL_ValueComposition composition);
KEL_EXPORT KEL_DataItem* KEL_CreateParam(KEL_TreeItem* parent, const char* name, const KEL_Unit* valuesUnit,
                                         KEL_ValueComposition composition);
/* The data class that holds values of the unit class in that composition. */
KEL_EXPORT const KEL_DataItemClass* KEL_DataItemClass_Find(const KEL_UnitClass* unitClass,
                                                           KEL_ValueComposition composition);

/* Copies all values of the source into the destination; their domains and values units must match. */
KEL_EXPORT void KEL_DataItem_CopyData(KEL_DataItem* destination, const KEL_DataItem* source);

/* Locks on all of an item's data; items with several tiles refuse them. A read lock is made when the item's data
   can be made ready (more fully when certain); else null, and an error with the reason when the item failed. A
   write lock keeps the current values when it is an update; its release commits the values. Release accepts
   null. */
KEL_EXPORT KEL_DataReadLock* KEL_DataReadLock_Create(const KEL_DataItem* item, bool certain);
KEL_EXPORT void KEL_DataReadLock_Release(KEL_DataReadLock* lock);
KEL_EXPORT KEL_DataWriteLock* KEL_DataWriteLock_Create(KEL_DataItem* item, bool update);
KEL_EXPORT void KEL_DataWriteLock_Release(KEL_DataWriteLock* lock);

/* The display text of one value: its text, the metric of the values unit when asked for and the label of the
   value where the values unit has labels; the failure reason of a failed item. Valid until the next call;
   "<err>" after a failure. */
KEL_EXPORT const char* KEL_AbstrDataItem_DisplayValue(const KEL_DataItem* item, uint32_t index, bool showMetric);

KEL_EXTERN_C_END

#endif
