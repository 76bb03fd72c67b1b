// A read lock that holds all tiles of an item's data, for the themes and layers that read them by element.
#pragma once

#include "core/actors/InterestPtr.h"
#include "core/actors/SuspendTrigger.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"

#include <vector>

namespace kel {

/// Lets the item prepare its data, as `PreparedDataReadLock` does (read or calculated, failures raised, suspension
/// blocked meanwhile), and then read-locks them. Unlike that lock it leaves suspension free while it is held, so
/// that a drawing pass that holds it can give way between its elements.
inline DataReadLock PreparedReadLockMayGiveWay(const AbstrDataItem* item, bool lockAllTiles) {
    // The item is held from its preparation on, also for a caller without an interest of its own.
    const InterestPtr<const AbstrDataItem> hold(item);
    if (item)
        item->PrepareDataUsage(DrlType(DRL_CertainUpdate | DRL_ThrowOnFail));
    return DataReadLock(item, lockAllTiles);
}

/// A read lock on the item's data, prepared as `PreparedDataReadLock` prepares them, that holds every tile: one
/// lock holds one tile, so tiled data get a lock per tile and are then read element by element as untiled data.
/// Suspension stays blocked while it lives, unless it is made for a drawing pass that gives way.
class AllTilesReadLock {
public:
    enum class WhileHeld { BlocksSuspension, MayGiveWay };

    explicit AllTilesReadLock(const AbstrDataItem* item, WhileHeld held = WhileHeld::BlocksSuspension)
        : m_Blocker(held == WhileHeld::BlocksSuspension), m_Lock(PreparedReadLockMayGiveWay(item, false)) {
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
    // Released in reverse: the tiles, the read lock, then the blocker.
    SuspendTrigger::ConditionalBlocker m_Blocker;
    DataReadLock m_Lock;
    std::vector<TileLock> m_Tiles;
};

} // namespace kel
