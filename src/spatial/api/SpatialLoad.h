/* Binding a program to the spatial library: calling KEL_Spa_Load makes the loader bring the library in, whose load
   registers its operator groups. */
#ifndef KEL_SPATIAL_API_SPATIALLOAD_H
#define KEL_SPATIAL_API_SPATIALLOAD_H

#include "core/api/ApiBase.h"

KEL_EXTERN_C_BEGIN

/* Does nothing by itself. */
KEL_EXPORT void KEL_Spa_Load(void);

KEL_EXTERN_C_END

#endif
