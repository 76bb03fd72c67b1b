// The base of the storage kinds that keep every item of a holder in a byte stream of its own: one stream per tile
// of a data item and one per unit range, named after the item's path below the holder. A kind only opens named
// streams.
#pragma once

#include "core/streams/StreamBuff.h"
#include "tree/storage/AbstrStorageManager.h"

#include <memory>

namespace kel {

class AbstrStreamManager : public AbstrStorageManager {
public:
    /// The name of a tile's stream: the item's path relative to the holder, with ".%d" for tiles other than 0 and
    /// the whole item.
    static SharedStr GetStreamName(const TreeItem* storageHolder, const TreeItem* item, std::uint32_t tile);

    /// The named output stream of the storage, or null; it receives tile `tile` of dataItem, when one is given.
    std::unique_ptr<OutStreamBuff> OpenOutStream(const TreeItem* storageHolder, const char* streamName,
                                                 const AbstrDataItem* dataItem, std::uint32_t tile);
    /// The named input stream of the storage, or null.
    std::unique_ptr<InpStreamBuff> OpenInpStream(const TreeItem* storageHolder, const char* streamName) const;

    /// Reads one tile's stream; false when there is none or the read was suspended.
    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    /// Writes every tile into its stream, and drops the streams of further tiles that an earlier write left; false
    /// at the first that cannot be opened.
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    bool WriteUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) override;
    /// The streams of the item: those of its tiles, or of its range.
    std::optional<SharedStr> GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const override;

protected:
    AbstrStreamManager() = default;

    virtual std::unique_ptr<OutStreamBuff> DoOpenOutStream(const TreeItem* storageHolder, const char* streamName,
                                                           const AbstrDataItem* dataItem, std::uint32_t tile) = 0;
    virtual std::unique_ptr<InpStreamBuff> DoOpenInpStream(const TreeItem* storageHolder,
                                                           const char* streamName) const = 0;
};

} // namespace kel
