/*
 * Turns storage error states into texts and raises them as exceptions, either with a subject or on
 * behalf of a root item.
 */
#include "tree/storage/StorageError.h"

#include "core/errors/KelException.h"
#include "tree/items/TreeItem.h"

#include <array>

namespace kel {

const char* GetStorageErrorText(ASM_STATE state) {
    // The state is the index, so the order here must follow the values of the enumeration.
    static constexpr std::array<const char*, 15> texts = {
        "unknown error",       "unknown error",   "file not found",
        "path not found",      "file not opened", "Storage Manager: file already exists",
        "lock violation",      "share violation", "access denied",
        "data read error",     "medium full",     "write fault",
        "insufficient memory", "invalid object",  "unknown storage type",
    };
    // Indexes 0 to 14 exist; a state of 15 gets the generic text.
    return state < texts.size() ? texts[state] : texts[ASM_GenericError];
}

void throwStorageError(ASM_STATE state, const char* subject) {
    // A null subject prints as empty, since %s needs a valid string.
    KelException::throwMsg("Storage Exception %s: %s", subject ? subject : "", GetStorageErrorText(state));
}

void throwRootStorageError(const TreeItem& root, const char* storageName) {
    root.throwItemErrorF("StorageManager '%s' on root item is not allowed;\nmove StorageName property to the relevant "
                         "subItems",
                         storageName);
}

} // namespace kel
