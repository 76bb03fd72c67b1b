/*
 * Forwards a swap file setting and a question about the current session through ExportFrame.
 */
#include "tree/api/DataStore.h"

#include "core/errors/ExportFrame.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/ItemAsLisp.h"

void KEL_DataStoreManager_SetSwapfileMinSize(unsigned minSize) {
    kel::ExportFrame([minSize] { kel::SetSwapFileMinSize(minSize); });
}

bool KEL_IsConfigDirty() {
    return kel::ExportFrame(
        [] {
            const kel::SessionData* session = kel::SessionData::Curr();
            // The session is tested first: without one, the answer is false.
            return session && session->IsConfigDirty();
        },
        false);
}
