/* Binding a program to the operator library: calling KEL_Opr_Load makes the loader bring the library in, whose
   load registers its operator groups and installs the calculator factory into the tree. */
#ifndef KEL_OPERATORS_API_OPERATORSLOAD_H
#define KEL_OPERATORS_API_OPERATORSLOAD_H

#include "core/api/ApiBase.h"

KEL_EXTERN_C_BEGIN

/* Does nothing by itself. */
KEL_EXPORT void KEL_Opr_Load(void);

KEL_EXTERN_C_END

#endif
