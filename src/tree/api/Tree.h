/* The item tree for callers that do not link against its classes: creating, walking, querying and driving items,
   their stored text properties, sets of related items and notifications of their changes.

   Items are borrowed: they stay valid while the tree holds them, or while the caller holds a reference
   (KEL_TreeItem_AddRef) or an interest (KEL_TreeItem_IncInterestCount). Texts returned as const char* are kept by
   the item or the library and stay valid while it keeps them; KEL_IString results are released by the caller.
   After a failure each function answers the value named at it; where none is named: null, false or 0. */
#ifndef KEL_API_TREE_H
#define KEL_API_TREE_H

#include "core/api/ApiBase.h"
#include "core/api/Objects.h"

#ifdef __cplusplus
namespace kel {
class TreeItem;
class TreeItemSet;
class SharedStr;
template <typename O, typename V>
class StoredPropDef;
} // namespace kel
typedef kel::TreeItem KEL_TreeItem;
typedef kel::TreeItemSet KEL_TreeItemSet;
typedef kel::StoredPropDef<kel::TreeItem, kel::SharedStr> KEL_StoredStringPropDef;
#else
typedef struct KEL_TreeItem KEL_TreeItem;
typedef struct KEL_TreeItemSet KEL_TreeItemSet;
typedef struct KEL_StoredStringPropDef KEL_StoredStringPropDef;
#endif

KEL_EXTERN_C_BEGIN

/* A client's pointer-sized value, handed back with every call and never read. */
typedef uintptr_t KEL_ClientHandle;
/* Called with the client's handle, the item (for code 23 a request record of the viewer) and the code. */
typedef void (*KEL_StateChangeNotificationFunc)(KEL_ClientHandle client, const KEL_TreeItem* item, uint32_t code);
/* Called for each supplier that is a tree item; false stops the visit. */
typedef bool (*KEL_SupplierCallbackFunc)(KEL_ClientHandle clientData, const KEL_TreeItem* supplier);

/* Binds a program to this library; does nothing. */
KEL_EXPORT void KEL_Nod_Load(void);

/* Creation. KEL_CreateTree makes a held configuration root; the others find or make the items along a path below
   the parent, the last one of the class (a plain item without one). A data item is only found there: it is made
   with its units by KEL_CreateDataItem or KEL_CreateParam. */
KEL_EXPORT KEL_TreeItem* KEL_CreateTree(const char* name);
KEL_EXPORT KEL_TreeItem* KEL_CreateTreeItem(KEL_TreeItem* parent, const char* path);
KEL_EXPORT KEL_TreeItem* KEL_TreeItem_CreateItem(KEL_TreeItem* parent, const char* path, const KEL_Class* cls);

/* Classes. QueryInterface answers the object when it is of the class or a derived one, else null. */
KEL_EXPORT const KEL_Class* KEL_TreeItem_GetStaticClass(void);
KEL_EXPORT const KEL_Class* KEL_TreeItem_GetDynamicClass(const KEL_TreeItem* item);
KEL_EXPORT const KEL_Object* KEL_TreeItem_QueryInterface(const KEL_Object* object, const KEL_Class* cls);
KEL_EXPORT KEL_Object* KEL_TreeItemRW_QueryInterface(KEL_Object* object, const KEL_Class* cls);

/* Finding and walking. KEL_TreeItem_GetItem searches from the context item; with a class it answers only an
   item of that class. */
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetItem(const KEL_TreeItem* context, const char* path,
                                                    const KEL_Class* cls);
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetRoot(const KEL_TreeItem* item);
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetParent(const KEL_TreeItem* item);
KEL_EXPORT bool KEL_TreeItem_HasSubItems(const KEL_TreeItem* item);
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetFirstSubItem(const KEL_TreeItem* item);
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetLastSubItem(const KEL_TreeItem* item);
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetNextItem(const KEL_TreeItem* item);
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetFirstVisibleSubItem(const KEL_TreeItem* item);
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetNextVisibleItem(const KEL_TreeItem* item);

/* Names. GetName answers "" after a failure. */
KEL_EXPORT const char* KEL_TreeItem_GetName(const KEL_TreeItem* item);
KEL_EXPORT KEL_IString* KEL_TreeItem_GetFullNameAsIString(const KEL_TreeItem* item);
KEL_EXPORT KEL_IString* KEL_TreeItem_GetSourceNameAsIString(const KEL_TreeItem* item);

/* Flags. After a failure IsCacheItem, IsHidden, InHidden, IsTemplate, InTemplate and GetAutoDeleteState answer
   true, IsEndogenous false. SetAutoDelete accepts null. */
KEL_EXPORT bool KEL_TreeItem_IsCacheItem(const KEL_TreeItem* item);
KEL_EXPORT bool KEL_TreeItem_IsHidden(const KEL_TreeItem* item);
KEL_EXPORT void KEL_TreeItem_SetIsHidden(const KEL_TreeItem* item, bool hidden);
KEL_EXPORT bool KEL_TreeItem_InHidden(const KEL_TreeItem* item);
KEL_EXPORT bool KEL_TreeItem_IsTemplate(const KEL_TreeItem* item);
KEL_EXPORT bool KEL_TreeItem_InTemplate(const KEL_TreeItem* item);
KEL_EXPORT bool KEL_TreeItem_IsEndogenous(const KEL_TreeItem* item);
KEL_EXPORT bool KEL_TreeItem_GetAutoDeleteState(const KEL_TreeItem* item);
KEL_EXPORT void KEL_TreeItem_SetAutoDelete(KEL_TreeItem* item);
KEL_EXPORT void KEL_TreeItem_ReSetAutoDelete(KEL_TreeItem* item);

/* Calculation rules and descriptions. GetExpr answers "" after a failure. */
KEL_EXPORT bool KEL_TreeItem_HasCalculator(const KEL_TreeItem* item);
KEL_EXPORT const char* KEL_TreeItem_GetExpr(const KEL_TreeItem* item);
KEL_EXPORT void KEL_TreeItem_SetExpr(KEL_TreeItem* item, const char* rule);
KEL_EXPORT void KEL_TreeItem_SetDescr(KEL_TreeItem* item, const char* description);
/// Calculates the expression of the item's "ViewAction" property at once; nothing when it has none.
KEL_EXPORT void KEL_TreeItem_DoViewAction(KEL_TreeItem* item);

/* Namespaces. A null text is refused. */
KEL_EXPORT void KEL_TreeItem_AddNamespaceUsage(KEL_TreeItem* item, const char* text);
KEL_EXPORT uint32_t KEL_TreeItem_GetNrNamespaceUsages(const KEL_TreeItem* item);
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetNamespaceUsage(const KEL_TreeItem* item, uint32_t index);

/* State, update and suppliers. IsFailed answers true for null and after a failure. GetProgressState answers 5
   for an item in a template and for a passor. KEL_TreeItem_Update does not report a failure of the item: ask
   KEL_TreeItem_IsFailed. VisitSuppliers answers false when the callback stopped the visit. */
KEL_EXPORT void KEL_TreeItem_Invalidate(const KEL_TreeItem* item);
KEL_EXPORT void KEL_TreeItem_Update(const KEL_TreeItem* item);
KEL_EXPORT uint32_t KEL_TreeItem_GetProgressState(const KEL_TreeItem* item);
KEL_EXPORT bool KEL_TreeItem_IsFailed(const KEL_TreeItem* item);
KEL_EXPORT const char* KEL_TreeItem_GetFailReason(const KEL_TreeItem* item);
KEL_EXPORT uint32_t KEL_TreeItem_GetLastChangeTS(const KEL_TreeItem* item);
KEL_EXPORT bool KEL_TreeItem_VisitSuppliers(const KEL_TreeItem* item, KEL_ClientHandle clientData,
                                            KEL_SupplierCallbackFunc callback);
/* Null for an item that was not made by a calculation; else its nearest ancestor with a calculation rule. */
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetCreator(const KEL_TreeItem* item);

/* References and interest. GetInterestCount answers 0xFFFFFFFF after a failure; it counts the interests that the
   calculation holds too. DecInterestCount gives back only what IncInterestCount took and does nothing past that;
   Release gives back only what AddRef took and refuses a release past that. */
KEL_EXPORT void KEL_TreeItem_AddRef(const KEL_TreeItem* item);
KEL_EXPORT void KEL_TreeItem_Release(const KEL_TreeItem* item);
KEL_EXPORT void KEL_TreeItem_IncInterestCount(const KEL_TreeItem* item);
KEL_EXPORT void KEL_TreeItem_DecInterestCount(const KEL_TreeItem* item);
KEL_EXPORT uint32_t KEL_TreeItem_GetInterestCount(const KEL_TreeItem* item);

/* Sources: one line "- <source>" per storage or "Source" text that the item's data come from; mode 0 passes over
   hidden items. The text stays valid until the next call; "Error occured during GetSourceDescr" after a
   failure. */
KEL_EXPORT const char* KEL_TreeItem_GetSourceDescr(const KEL_TreeItem* item, uint32_t mode);

/* State-change notifications. The global callbacks hear every code; those of an item hear codes up to 20 of
   that item. Registering a registration again changes nothing; releasing one that is not there does nothing. */
KEL_EXPORT void KEL_RegisterStateChangeNotification(KEL_StateChangeNotificationFunc fn, KEL_ClientHandle client);
KEL_EXPORT void KEL_ReleaseStateChangeNotification(KEL_StateChangeNotificationFunc fn, KEL_ClientHandle client);
KEL_EXPORT void KEL_TreeItem_RegisterStateChangeNotification(KEL_StateChangeNotificationFunc fn,
                                                             const KEL_TreeItem* item, KEL_ClientHandle client);
KEL_EXPORT void KEL_TreeItem_ReleaseStateChangeNotification(KEL_StateChangeNotificationFunc fn,
                                                            const KEL_TreeItem* item, KEL_ClientHandle client);

/* Item sets, released by the caller; they hold no reference to their items. Consumer sets are not provided: they
   always fail. A similar-item set without search root searches the whole configuration. KEL_TreeItemSet_GetItem
   answers null for an index outside the set. */
KEL_EXPORT KEL_TreeItemSet* KEL_TreeItem_CreateCompleteSupplierSet(const KEL_TreeItem* item);
KEL_EXPORT KEL_TreeItemSet* KEL_TreeItem_CreateSupplyingSibblingSet(const KEL_TreeItem* item);
KEL_EXPORT KEL_TreeItemSet* KEL_TreeItem_CreateDirectConsumerSet(const KEL_TreeItem* item);
KEL_EXPORT KEL_TreeItemSet* KEL_TreeItem_CreateCompleteConsumerSet(const KEL_TreeItem* item);
KEL_EXPORT KEL_TreeItemSet* KEL_TreeItem_CreateSimilarItemSet(const KEL_TreeItem* pattern,
                                                              const KEL_TreeItem* searchRoot, bool compareNames,
                                                              bool sameDomain, bool sameValues, bool valuesAsDomain,
                                                              bool unify);
KEL_EXPORT uint32_t KEL_TreeItemSet_GetNrItems(const KEL_TreeItemSet* set);
KEL_EXPORT const KEL_TreeItem* KEL_TreeItemSet_GetItem(const KEL_TreeItemSet* set, uint32_t index);
KEL_EXPORT void KEL_TreeItemSet_Release(KEL_TreeItemSet* set);

/* A stored text property of tree items made at run time (copied with everything, its "=" texts evaluated); the
   caller owns it and destroys it, which takes its values back from all items. Destroy accepts null. The name is
   a simple name as items have, which a saved configuration reads back; another is refused (null). */
KEL_EXPORT KEL_StoredStringPropDef* KEL_StoredStringPropDef_Create(const char* name);
KEL_EXPORT void KEL_StoredStringPropDef_Destroy(KEL_StoredStringPropDef* def);

/* The storage that the item's data come from: its storage parent's manager name and class name; "" without one. */
KEL_EXPORT const char* KEL_TreeItem_GetAssociatedFilename(const KEL_TreeItem* item);
KEL_EXPORT const char* KEL_TreeItem_GetAssociatedFiletype(const KEL_TreeItem* item);
/* The item's name relative to its storage parent, to be released by the caller; "" without a storage parent. */
KEL_EXPORT KEL_IString* KEL_TreeItem_GetStoredNameAsIString(const KEL_TreeItem* item);
/* The first item along the chain of referred items that is no cache item; null for a failed item or none. */
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetSourceObject(const KEL_TreeItem* item);
/* A copy of the source below the destination parent under the name, as a client copies; a copy below a parent
   without a name (null or empty) is refused. Without a destination parent the copy is a new root that the caller
   holds until it gives it back with KEL_TreeItem_SetAutoDelete. */
KEL_EXPORT KEL_TreeItem* KEL_TreeItem_Copy(KEL_TreeItem* destParent, const KEL_TreeItem* source, const char* name);
/* The template that the item's rule instantiates, else the for-each template of its parent's rule; null for none. */
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetTemplSource(const KEL_TreeItem* item);
/// The item, or the nearest endogenous ancestor, that a template call or a for-each instantiation made; null when
/// the walk meets an item that is not endogenous, or the root.
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetTemplInstantiator(const KEL_TreeItem* item);
/* The item of that template under the name of `item` relative to the instantiation. */
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetTemplSourceItem(const KEL_TreeItem* instantiation,
                                                               const KEL_TreeItem* item);

KEL_EXTERN_C_END

#endif
