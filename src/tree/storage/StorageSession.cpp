/*
 * Keeps one pointer to the configuration session, which is not owned here, and answers the folder
 * questions with the current folder while none is installed.
 */
#include "tree/storage/StorageSession.h"

#include "core/errors/KelException.h"

#include <utility>

namespace kel {

namespace {
StorageSession* s_Session = nullptr;
}

StorageSession* SetStorageSession(StorageSession* session) {
    // Handing back the previous pointer lets the caller reinstall it later.
    return std::exchange(s_Session, session);
}

StorageSession* GetStorageSession() {
    return s_Session;
}

StorageSession& CurrStorageSession() {
    if (!s_Session)
        throwKelErrD("no configuration session is open");
    return *s_Session;
}

SharedStr GetConfigFileFolder() {
    return s_Session ? s_Session->GetConfigFileFolder() : GetCurrentDir();
}

SharedStr GetConfigDir() {
    return s_Session ? s_Session->GetConfigDir() : GetCurrentDir();
}

} // namespace kel
