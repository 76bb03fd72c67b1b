/*
 * Boxes the features of an array of point sequences and shares the result among holders that ask
 * for the same data. GetBoundingBoxCache looks in a registry keyed by array address and builds a
 * cache when the entry is missing or its stamp differs. The constructor reads the tiles once and
 * records where each ends; the lookups use those ends to turn a domain-wide index into a tile and
 * a place in it. Holders own the caches, while the registry keeps plain pointers that the
 * destructor removes.
 */
#include "viewer/layers/BoundingBoxCache.h"

#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "viewer/themes/DataFacts.h"

#include <algorithm>
#include <map>

namespace kel {
namespace {

/// The live cache of each array by identity. It owns nothing: a cache writes its entry when it is built and takes
/// it out when it goes. All of it runs on the thread that draws.
std::map<const AbstrDataObject*, const AbstrBoundingBoxCache*>& Registry() {
    static std::map<const AbstrDataObject*, const AbstrBoundingBoxCache*> caches;
    return caches;
}

// Includes caches that a newer one replaced in the registry while layers still hold them.
SizeT g_NrLiveCaches = 0;

} // namespace

AbstrBoundingBoxCache::~AbstrBoundingBoxCache() {
    auto& registry = Registry();
    // When a build throws, this destructor still runs for the base part of an object that was
    // never registered; the comparison then leaves the entry to the handler in
    // GetBoundingBoxCache.
    if (auto entry = registry.find(m_Data); entry != registry.end() && entry->second == this)
        registry.erase(entry);
    --g_NrLiveCaches;
}

template <typename T>
BoundingBoxCache<T>::BoundingBoxCache(const AbstrDataItem* featureItem, UInt64 stamp)
    : AbstrBoundingBoxCache(featureItem->GetRefObj(), stamp) {
    ++g_NrLiveCaches; // before anything may throw: the base's destructor counts down
    const auto* array = debug_valcast<seq_vector<Point<T>>>(GetDataObject());
    const tile_id n = std::max<tile_id>(array->GetNrTiles(), 1);
    m_Tiles.resize(n);
    m_TileEnds.reserve(n);
    for (tile_id t = 0; t != n; ++t) {
        const auto locked = array->GetLockedDataRead(n == 1 ? c_AllTiles : t);
        const auto& tile = locked.m_View;
        TileRecord& record = m_Tiles[t];
        record.features.resize(tile.size());
        for (SizeT k = 0; k != SizeT(tile.size()); ++k) {
            const auto sequence = tile[k];
            record.features[k] = BoxOfPoints<T>(sequence.begin(), SizeT(sequence.size()));
        }
        const SizeT nrFeatures = record.features.size();
        // Rounds up so that a short last block gets its box too: 600 features give (600 + 255) /
        // 256 = 3 blocks, the last holding features 512 to 599.
        record.blocks.reserve((nrFeatures + c_FeaturesPerBlock - 1) / c_FeaturesPerBlock);
        for (SizeT first = 0; first < nrFeatures; first += c_FeaturesPerBlock) {
            const SizeT last = std::min(first + c_FeaturesPerBlock, nrFeatures);
            box_type block;
            for (SizeT k = first; k != last; ++k)
                block = UnionOfBoxes(block, record.features[k]);
            record.blocks.push_back(block);
        }
        m_TileEnds.push_back((m_TileEnds.empty() ? 0 : m_TileEnds.back()) + nrFeatures);
    }
}

template <typename T>
std::size_t BoundingBoxCache<T>::TileOf(SizeT featureIndex) const {
    if (m_TileEnds.size() == 1)
        return 0;
    // The first end greater than the index marks the tile. With ends 300, 300 and 400, index 299
    // gives tile 0 and index 300 gives tile 2, passing over the empty tile 1.
    return std::size_t(std::upper_bound(m_TileEnds.begin(), m_TileEnds.end(), featureIndex) - m_TileEnds.begin());
}

template <typename T>
auto BoundingBoxCache<T>::BlockStartingAt(SizeT featureIndex, SizeT& end) const -> const box_type* {
    if (featureIndex >= GetNrFeatures())
        return nullptr;
    const std::size_t t = TileOf(featureIndex);
    // Blocks are counted anew in each tile. With tile ends 300 and 400 they start at 0, 256 and
    // 300, and the one at 256 ends at 300, not 512.
    const SizeT first = t ? m_TileEnds[t - 1] : 0, within = featureIndex - first;
    if (within % c_FeaturesPerBlock != 0)
        return nullptr;
    end = std::min(featureIndex + c_FeaturesPerBlock, m_TileEnds[t]);
    return &m_Tiles[t].blocks[within / c_FeaturesPerBlock];
}

template <typename T>
auto BoundingBoxCache<T>::BlockHolding(SizeT featureIndex) const -> const box_type* {
    if (featureIndex >= GetNrFeatures())
        return nullptr;
    const std::size_t t = TileOf(featureIndex);
    return &m_Tiles[t].blocks[(featureIndex - (t ? m_TileEnds[t - 1] : 0)) / c_FeaturesPerBlock];
}

template <typename T>
DRect BoundingBoxCache<T>::GetBounds(SizeT featureIndex) const {
    const std::size_t t = TileOf(featureIndex);
    const box_type& box = m_Tiles[t].features[featureIndex - (t ? m_TileEnds[t - 1] : 0)];
    // The corners stay inverted when a feature has no points, or only NaN in one of the
    // coordinates.
    if (box.first.first > box.second.first || box.first.second > box.second.second)
        return DRect();
    return {{Float64(box.first.first), Float64(box.first.second)},
            {Float64(box.second.first), Float64(box.second.second)}};
}

template <typename T>
UInt32 BoundingBoxCache<T>::GetNrFeatures() const {
    return UInt32(m_TileEnds.empty() ? 0 : m_TileEnds.back());
}

template <typename T>
const BoundingBoxCache<T>* GetBoundingBoxCache(SharedPtr<const AbstrBoundingBoxCache>& holder,
                                               const AbstrDataItem* featureItem) {
    // A filled holder is returned without a look at its stamp, so the caller must reset it after a
    // data change, as FeatureLayer::GetBoundingBoxCache does.
    if (!holder) {
        PreparedDataReadLock lock(featureItem, false);
        const UInt64 stamp = ChangeStampOf(featureItem);
        const AbstrBoundingBoxCache*& entry = Registry()[featureItem->GetRefObj()];
        // A cache of the same array that describes older data stays with the layers that still hold it, but
        // it is no longer found: the new one takes its place in the registry.
        if (!entry || entry->GetStamp() != stamp) {
            try {
                SharedPtr<const AbstrBoundingBoxCache> built(new BoundingBoxCache<T>(featureItem, stamp));
                entry = built.get();
                holder = std::move(built);
            } catch (...) {
                // The entry that the lookup made, or the stale one it found, must not outlive this failure.
                if (auto found = Registry().find(featureItem->GetRefObj());
                    found != Registry().end() && (!found->second || found->second->GetStamp() != stamp))
                    Registry().erase(found);
                throw;
            }
        } else
            holder = entry;
    }
    // The cast is unchecked: T must be the coordinate type of the item's points.
    return static_cast<const BoundingBoxCache<T>*>(holder.get());
}

SizeT NrLiveBoundingBoxCaches() {
    return g_NrLiveCaches;
}

// The member definitions are visible only here, so a further coordinate type needs its own
// instantiations in this list to link.
template class BoundingBoxCache<Float32>;
template class BoundingBoxCache<Float64>;
template const BoundingBoxCache<Float32>* GetBoundingBoxCache<Float32>(SharedPtr<const AbstrBoundingBoxCache>&,
                                                                       const AbstrDataItem*);
template const BoundingBoxCache<Float64>* GetBoundingBoxCache<Float64>(SharedPtr<const AbstrBoundingBoxCache>&,
                                                                       const AbstrDataItem*);

} // namespace kel
