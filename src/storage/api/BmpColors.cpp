/*
 * Passes the C calls on to the shared default palette, each inside an ExportFrame.
 */
#include "storage/api/BmpColors.h"

#include "core/errors/ExportFrame.h"
#include "storage/bmp/BmpStorageManager.h"

uint32_t STO_Bmp_GetDefaultColor(uint32_t index) {
    return kel::ExportFrame([&] { return kel::GetDefaultBmpColor(index); });
}

// The colour is stored unmasked, top byte included.
void STO_Bmp_SetDefaultColor(uint32_t index, uint32_t color) {
    kel::ExportFrame([&] { kel::SetDefaultBmpColor(index, color); });
}
