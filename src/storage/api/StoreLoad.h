/* Binding a program to the storage library: calling KEL_Sto_Load makes the loader bring the library in, whose load
   registers its storage kinds. */
#ifndef KEL_STORAGE_API_STORELOAD_H
#define KEL_STORAGE_API_STORELOAD_H

#include "core/api/ApiBase.h"

KEL_EXTERN_C_BEGIN

/* Does nothing by itself. */
KEL_EXPORT void KEL_Sto_Load(void);

KEL_EXTERN_C_END

#endif
