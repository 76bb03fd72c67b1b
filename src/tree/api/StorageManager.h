/* Storages of tree items: whether they exist, their managers' types and names, full storage names, and giving an
   item a storage. Every function but KEL_AbstrStorageManager_GetStaticClass runs in the exported-call frame and
   answers false or null when it fails (KEL_GetLastErrorMsg then has the error). */
#ifndef KEL_API_STORAGE_MANAGER_H
#define KEL_API_STORAGE_MANAGER_H

#include "core/api/ApiBase.h"
#include "core/api/Objects.h"

#ifdef __cplusplus
namespace kel {
class AbstrStorageManager;
class TreeItem;
} // namespace kel
typedef kel::AbstrStorageManager KEL_StorageManager;
typedef kel::TreeItem KEL_TreeItem;
#else
typedef struct KEL_StorageManager KEL_StorageManager;
typedef struct KEL_TreeItem KEL_TreeItem;
#endif

KEL_EXTERN_C_BEGIN

/* Whether the storage that the name and type give for the item exists; null texts fail the preconditions. */
KEL_EXPORT bool KEL_TreeItem_StorageDoesExist(const KEL_TreeItem* item, const char* storageName,
                                              const char* storageType);
/* Whether the manager's storage is open or exists. */
KEL_EXPORT bool KEL_StorageManager_DoesExist(const KEL_StorageManager* manager);
/* The manager's storage type; the text belongs to its class. */
KEL_EXPORT const char* KEL_StorageManager_GetType(const KEL_StorageManager* manager);
/* The manager's full storage name; the text belongs to the manager. */
KEL_EXPORT const char* KEL_StorageManager_GetName(const KEL_StorageManager* manager);
/* Sets the item's storage name, type and read-only flag; the manager is made when it is next needed. */
KEL_EXPORT void KEL_TreeItem_SetStorageManager(KEL_TreeItem* item, const char* storageName, const char* storageType,
                                               bool readOnly);
/* The full storage name of a storage name for the item, as a new string that the caller releases. */
KEL_EXPORT KEL_IString* KEL_TreeItem_GetFullStorageName(const KEL_TreeItem* item, const char* storageName);
/* The full storage name of a storage name relative to a configuration folder, as a new string. */
KEL_EXPORT KEL_IString* KEL_Config_GetFullStorageName(const char* configDir, const char* storageName);
KEL_EXPORT const KEL_Class* KEL_AbstrStorageManager_GetStaticClass(void);

/* Whether the item has a storage of its own; false after a failure. */
KEL_EXPORT bool KEL_TreeItem_HasStorage(const KEL_TreeItem* item);
/* Turns the item's storage off: it is neither read nor written any more. */
KEL_EXPORT void KEL_TreeItem_DisableStorage(KEL_TreeItem* item);
/* The item's storage manager, made on first use; null without one. */
KEL_EXPORT KEL_StorageManager* KEL_TreeItem_GetStorageManager(const KEL_TreeItem* item);
/* The item that carries the storage of the item: the item itself or an ancestor; null without one. */
KEL_EXPORT const KEL_TreeItem* KEL_TreeItem_GetStorageParent(const KEL_TreeItem* item);

KEL_EXTERN_C_END

#endif
