/* The item tree for callers that do not link against its classes: creating, walking, querying and driving items,
   their properties, sets of related items and notifications of their changes. Items are borrowed: they stay
   valid while the tree holds them, or while the caller holds a reference or an interest. After a failure each
   function answers the value named at it (null, false or 0 where none is named). */
#ifndef KEL_API_TREE_H
#define KEL_API_TREE_H

#include "core/api/ApiBase.h"
#include "core/api/Objects.h"

#ifdef __cplusplus
namespace kel {
class TreeItem;
class TreeItemSet;
template <typename O, typename V>
class StoredPropDef;
class SharedStr;
} // namespace kel
typedef kel::TreeItem KEL_TreeItem;
typedef kel::TreeItemSet KEL_TreeItemSet;
typedef kel::StoredPropDef<kel::TreeItem, kel::SharedStr> KEL_StoredStringPropDef;
#else
typedef struct KEL_TreeItem KEL_TreeItem;
typedef struct KEL_TreeItemSet KEL_TreeItemSet;
typedef struct KEL_StoredStringPropDef KEL_StoredStringPropDef;
#endif

/* A client's pointer-sized value, handed back with every notification and never read. */
typedef uintptr_t KEL_ClientHandle;
/* Called with the client's handle, the item (for code 23 a request record of the viewer) and the code. */
typedef void (*KEL_StateChangeNotificationFunc)(KEL_ClientHandle client, const KEL_TreeItem* item, uint32_t code);
/* Called for each supplier; false stops the visit. */
typedef bool (*KEL_SupplierCallbackFunc)(KEL_ClientHandle clientData, const KEL_TreeItem* supplier);

KEL_EXTERN_C_BEGIN

/* Binds a program to this library; does nothing. */
KEL_EXPORT void KEL_Nod_Load(void);

KEL_EXTERN_C_END

#endif
