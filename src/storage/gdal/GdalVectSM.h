// Storage kind "gdal.vect" (also "fgdb"): the layers of any vector source that OGR reads, read only. A unit holder
// is its source's only layer (or the layer of its name); below a container each unit is the layer of its name,
// or the result of its SqlString. Fields become attributes; "Geometry" holds the shapes, described by the layer's
// coordinate system, and a table without a view of its own is shown as a map of them.
#pragma once

#include "core/text/SharedStr.h"
#include "core/values/ValueTraits.h"
#include "storage/frame/StorageKind.h"
#include "tree/storage/AbstrStorageManager.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace kel {

class GdalVectSM final : public StorageKind<GdalVectSM, AbstrStorageManager> {
public:
    static constexpr const char* c_Kind = "gdal.vect";

    StorageShape GetStorageShape() const override { return StorageShape::FileOrFolder; }

    /// Tables are tiled at this many features.
    static constexpr SizeT c_TileSize = 50000;

    GdalVectSM();
    ~GdalVectSM() override;
    void DoCloseStorage(bool commit) const override;
    bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) override;
    bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) override;
    bool WritesDataItems() const override { return false; }
    bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const override;
    /// GDAL reads files beside the source too (the tables and index of a shapefile, a projection): the storage
    /// changes when any of them changes.
    FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const override;
    void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const override;

    struct Cursor;
    /// The coordinate system that completing the tree gave a table's geometry as its description, and the
    /// description that it had before.
    struct GivenSystem {
        SharedStr before;
        SharedStr given;
    };
    using GivenSystems = std::map<const TreeItem*, GivenSystem>;
    /// What completing the tree gave the tables: the coordinate systems of their geometries, and the columns that
    /// it made, each of the type of its field then.
    struct Completion {
        GivenSystems systems;
        std::set<const TreeItem*> madeColumns;
        std::mutex mutex; // the reads of other threads ask for the made columns
    };

private:
    /// Whether completing the tree made the item for a column of the source.
    bool MadeColumn(const TreeItem* item) const;
    /// Where the reading of each item stands, so that the next tile goes on from there; one source is read
    /// by one thread at a time.
    mutable std::map<const TreeItem*, std::unique_ptr<Cursor>> m_Cursors;
    mutable std::mutex m_Mutex;
    /// A source whose coordinate system went (a projection file removed) gives its geometry the description back,
    /// and a column that it made is not read as another type than its field has now.
    mutable Completion m_Completion;
};

} // namespace kel
