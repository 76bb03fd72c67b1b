// A read lock that holds all tiles of an item's data, for the themes and layers that read them by element.
#pragma once

#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"

#include <vector>

namespace kel {

/// A read lock on the item's data, prepared as `PreparedDataReadLock` prepares them, that holds every tile: one
/// lock holds one tile, so tiled data get a lock per tile and are then read element by element as untiled data.
class AllTilesReadLock {
public:
    explicit AllTilesReadLock(const AbstrDataItem* item) : m_Lock(item, false) {
        if (!item)
            return;
        const AbstrDataObject* data = item->GetRefObj();
        const tile_id n = item->GetAbstrDomainUnit()->GetNrTiles();
        if (n <= 1) {
            m_Tiles.emplace_back(data, c_AllTiles);
            return;
        }
        m_Tiles.reserve(n);
        for (tile_id t = 0; t < n; ++t)
            m_Tiles.emplace_back(data, t);
    }

private:
    PreparedDataReadLock m_Lock;
    std::vector<TileLock> m_Tiles;
};

} // namespace kel
