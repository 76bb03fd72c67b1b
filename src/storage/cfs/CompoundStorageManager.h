// Storage kind "cfs": a compound document that keeps every stream of an item sub-tree, each in the stream "DATA"
// of a nested storage named after the item's path. The document is read whole when the storage opens and, when
// something was written, rewritten whole under the safe writer's working name when it closes.
#pragma once

#include "storage/frame/StorageKind.h"
#include "tree/storage/AbstrStreamManager.h"

#include <map>
#include <string>
#include <vector>

namespace kel {

class CompoundStorageManager final : public StorageKind<CompoundStorageManager, AbstrStreamManager> {
public:
    static constexpr const char* c_Kind = "cfs";

    StorageShape GetStorageShape() const override { return StorageShape::OneFile; }

    void DropStream(const TreeItem* storageHolder, const char* relativeName) override;
    void DoOpenStorage(const TreeItem* storageHolder, bool forWrite) const override;
    void DoCloseStorage(bool commit) const override;

protected:
    std::unique_ptr<OutStreamBuff> DoOpenOutStream(const TreeItem* storageHolder, const char* streamName,
                                                   const AbstrDataItem* dataItem, std::uint32_t tile) override;
    std::unique_ptr<InpStreamBuff> DoOpenInpStream(const TreeItem* storageHolder,
                                                   const char* streamName) const override;

private:
    void Load() const;
    void Save() const;
    static std::string Key(const char* streamName);
    /// The key of a stream to open; a storage name longer than a document allows is refused, either way.
    std::string CheckedKey(const char* streamName) const;

    /// Orders paths storage by storage: a path comes right before those inside its storage, and these before any
    /// other path that continues its last name ("A", "A/B", "A.1"), so that a document is written one storage
    /// after the other.
    struct PathOrder {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    mutable std::map<std::string, std::vector<char>, PathOrder> m_Streams; ///< by the path of their storage
    mutable bool m_Loaded = false;
    mutable bool m_Changed = false;
};

} // namespace kel
