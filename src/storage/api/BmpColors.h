/* The process-wide default colours as 0x00BBGGRR: the palette of new bitmaps (0 to 255, of which 255 is the colour
   of undefined values), the background (256) and the start and end of colour ramps (257, 258). An index beyond 258
   is an error. */
#ifndef KEL_STORAGE_API_BMPCOLORS_H
#define KEL_STORAGE_API_BMPCOLORS_H

#include "core/api/ApiBase.h"

#include <stdint.h>

KEL_EXTERN_C_BEGIN

KEL_EXPORT uint32_t STO_Bmp_GetDefaultColor(uint32_t index);
KEL_EXPORT void STO_Bmp_SetDefaultColor(uint32_t index, uint32_t color);

KEL_EXTERN_C_END

#endif
