/* The default palette of new bitmaps: 256 colours as 0x00BBGGRR. An index beyond 255 is an error. */
#ifndef KEL_STORAGE_API_BMPCOLORS_H
#define KEL_STORAGE_API_BMPCOLORS_H

#include "core/api/ApiBase.h"

#include <stdint.h>

KEL_EXTERN_C_BEGIN

KEL_EXPORT uint32_t STO_Bmp_GetDefaultColor(uint32_t index);
KEL_EXPORT void STO_Bmp_SetDefaultColor(uint32_t index, uint32_t color);

KEL_EXTERN_C_END

#endif
