// The entity of every feature of a layer whose features and entities are different domains: the layer draws
// features but selects, labels and reports entities. Layers that show the same items share one collector.
#pragma once

#include "core/actors/InterestPtr.h"
#include "core/objects/SharedPtr.h"
#include "core/values/Shapes.h"
#include "tree/data/DataLocks.h"

#include <memory>
#include <span>
#include <vector>

namespace kel {

class AbstrCalculator;
class AbstrDataItem;
class AbstrUnit;

/// For every feature, the position of its entity in the entity domain, or all bits set for none. The feature
/// theme's classification A and thematic attribute B relate the two domains, and a calculated array over the
/// features holds the positions, tile by tile:
/// - A and B: A gives each feature a key, B each entity; a feature belongs to the entity of the same key, the
///   first of several (rlookup(A, B));
/// - B only: B gives each entity its feature; a feature belongs to the last entity that names it (invert(B));
/// - A only: A gives each feature its entity.
/// Entities are counted from the entity domain's lower bound (ordinal(...)) unless that domain is already 0-based
/// UInt32.
class IndexCollector {
public:
    IndexCollector(const AbstrDataItem* classification, const AbstrDataItem* themeAttr);
    ~IndexCollector();
    IndexCollector(const IndexCollector&) = delete;
    IndexCollector& operator=(const IndexCollector&) = delete;

    /// The domain of A when there is one, else the values unit of B.
    const AbstrUnit* GetFeatureDomain() const { return m_FeatureDomain; }
    /// The domain of B when there is one, else the values unit of A.
    const AbstrUnit* GetEntityDomain() const { return m_EntityDomain; }
    UInt32 GetNrTiles() const { return UInt32(m_TileStarts.size() - 1); }
    /// The tile of a feature; the index becomes relative to that tile.
    UInt32 GetTileID(SizeT& featureIndex) const;
    /// Tile number that stands for all tiles at once.
    static constexpr UInt32 c_AllTiles = 0xFFFFFFFF;
    /// The entity positions of the features of a tile (or of all), read-locked by `lock` while it lives. Raises
    /// "Cannot create data for" the expression when they cannot be calculated; the collector stays usable.
    std::span<const UInt32> GetTileIndexData(UInt32 tile, DataReadLock& lock) const;
    /// Element i of the thematic attribute as a number.
    Int32 GetThemeAttrValueAsInt32(SizeT i) const;

private:
    const AbstrDataItem* m_Classification;
    const AbstrDataItem* m_ThemeAttr;
    const AbstrUnit* m_FeatureDomain = nullptr;
    const AbstrUnit* m_EntityDomain = nullptr;
    SharedPtr<AbstrCalculator> m_Calculator;
    InterestPtr<const AbstrCalculator> m_Interest; ///< keeps the calculated positions
    std::vector<SizeT> m_TileStarts; ///< the first feature of each tile, and the number of features at the end
};

/// The collector of the two items, shared with every layer that asks for the same items while their data stay as
/// they are; made on the first request. None when both items are absent.
std::shared_ptr<const IndexCollector> GetIndexCollector(const AbstrDataItem* classification,
                                                        const AbstrDataItem* themeAttr);

/// The entity positions of one tile of a collector (or of all tiles), held while the lock lives; empty without a
/// collector.
class IndexCollectorTileLock {
public:
    IndexCollectorTileLock(std::shared_ptr<const IndexCollector> collector, UInt32 tile);
    bool IsEmpty() const { return !m_Collector; }
    std::span<const UInt32> Data() const { return m_Data; }
    /// The entity position of feature i of the locked tile; all bits set for none or beyond the tile.
    UInt32 GetEntityIndex(SizeT i) const;

private:
    std::shared_ptr<const IndexCollector> m_Collector;
    DataReadLock m_Lock;
    std::span<const UInt32> m_Data;
};

} // namespace kel
