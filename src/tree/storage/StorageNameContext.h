// An error context that names a storage operation and the storage it was for.
#pragma once

#include "core/errors/ContextHandle.h"
#include "core/text/Format.h"
#include "tree/storage/AbstrStorageManager.h"

namespace kel {

/// "while in %s('%s')" with the operation and the storage name, formatted only when an error needs it; a password in
/// a connection text shows masked.
class StorageNameContext : public ContextHandle {
public:
    StorageNameContext(const char* operation, const char* storageName)
        : m_Operation(operation), m_StorageName(storageName) {}

protected:
    void GenerateDescription() override {
        const SharedStr name = AbstrStorageManager::MaskPassword(SharedStr(m_StorageName ? m_StorageName : ""));
        SetText(mySSPrintF("while in %s('%s')", m_Operation, name.c_str()));
    }

private:
    const char* m_Operation;
    const char* m_StorageName;
};

} // namespace kel
