/* Settings of the data store for callers that do not link against its classes. */
#ifndef KEL_API_DATASTORE_H
#define KEL_API_DATASTORE_H

#include "core/api/ApiBase.h"

KEL_EXTERN_C_BEGIN

/* The byte size from which the data of an item are made in a mapped swap file rather than in memory (4000 at
   start). Data made before keep where they are. */
KEL_EXPORT void KEL_DataStoreManager_SetSwapfileMinSize(unsigned minSize);

/* True when something in the current configuration changed since it was opened; false without a configuration and
   on an error. */
KEL_EXPORT bool KEL_IsConfigDirty(void);

KEL_EXTERN_C_END

#endif
