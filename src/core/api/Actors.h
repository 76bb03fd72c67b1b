/* The suspension rule and the change time stamps, for the client's idle loop. */
#ifndef KEL_API_ACTORS_H
#define KEL_API_ACTORS_H

#include "core/api/ApiBase.h"

KEL_EXTERN_C_BEGIN

/* Whether the work in progress should stop now so that input is handled; yes stays yes until a resume. */
KEL_EXPORT bool KEL_Actor_MustSuspend(void);
/* Clears the suspension and the progress mark; answers false. */
KEL_EXPORT bool KEL_Actor_Resume(void);
/* The last issued change time stamp, marked as observed: every later change carries a higher one. */
KEL_EXPORT uint32_t KEL_GetLastChangeTS(void);

KEL_EXTERN_C_END

#endif
