/* Expressions handed to a C host, as another library's C interface would hand them: the host borrows them and
   never owns one. Read and released here because no C function makes an expression. */
#ifndef KEL_TEST_HOST_EXPRESSIONS_H
#define KEL_TEST_HOST_EXPRESSIONS_H

#include "symbols/api/LispObj.h"

/* The expression of an S-Lisp text; it lives until HostExpressions_ReleaseAll. */
const KEL_LispObj* HostExpressions_Read(const char* text);
void HostExpressions_ReleaseAll(void);

#endif
