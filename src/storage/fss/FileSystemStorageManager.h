// Storage kind "FSS": a folder that keeps every stream of an item sub-tree in a file of its own. The stream names
// come from the stream manager base; this kind maps a name to a file below the folder and opens it.
#pragma once

#include "tree/storage/AbstrStreamManager.h"

namespace kel {

class StorageClass;

class FileSystemStorageManager final : public AbstrStreamManager {
public:
    /// The file of a stream: the name without leading '/', ".keldata" appended, below the storage folder.
    SharedStr GetFullFileName(const char* streamName) const;

    FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const override;
    void DropStream(const TreeItem* storageHolder, const char* relativeName) override;
    const Class* GetDynamicClass() const override;

    static const StorageClass* GetStaticClass();

protected:
    std::unique_ptr<OutStreamBuff> DoOpenOutStream(const TreeItem* storageHolder, const char* streamName,
                                                   const AbstrDataItem* dataItem) override;
    std::unique_ptr<InpStreamBuff> DoOpenInpStream(const TreeItem* storageHolder,
                                                   const char* streamName) const override;

private:
    static PersistentObject* Create();
};

} // namespace kel
