#include "tree/api/DataStore.h"

#include "core/errors/ExportFrame.h"
#include "tree/calculation/ItemAsLisp.h"

void KEL_DataStoreManager_SetSwapfileMinSize(unsigned minSize) {
    kel::ExportFrame([minSize] { kel::SetSwapFileMinSize(minSize); });
}
