// Storage kind "FSS": a folder that keeps every stream of an item sub-tree in a file of its own. The stream names
// come from the stream manager base; this kind maps a name to a file below the folder and opens it.
#pragma once

#include "storage/frame/StorageKind.h"
#include "tree/storage/AbstrStreamManager.h"

namespace kel {

class FileSystemStorageManager final : public StorageKind<FileSystemStorageManager, AbstrStreamManager> {
public:
    static constexpr const char* c_Kind = "FSS";

    StorageShape GetStorageShape() const override { return StorageShape::FileOrFolder; }

    /// The file of a stream: the name without leading '/', ".keldata" appended, below the storage folder.
    SharedStr GetFullFileName(const char* streamName) const;

    FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const override;
    void DropStream(const TreeItem* storageHolder, const char* relativeName) override;

protected:
    std::unique_ptr<OutStreamBuff> DoOpenOutStream(const TreeItem* storageHolder, const char* streamName,
                                                   const AbstrDataItem* dataItem, std::uint32_t tile) override;
    std::unique_ptr<InpStreamBuff> DoOpenInpStream(const TreeItem* storageHolder,
                                                   const char* streamName) const override;
};

} // namespace kel
