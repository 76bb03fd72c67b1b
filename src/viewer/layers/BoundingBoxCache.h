// The boxes around the features of one array of point sequences, kept so that drawing and searching skip what
// lies elsewhere without reading its points. One cache per array, shared by every layer that shows it.
#pragma once

#include "core/objects/PersistentObject.h"
#include "core/objects/SharedPtr.h"
#include "core/values/Shapes.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/units/UnitRange.h"

#include <vector>

namespace kel {

class AbstrDataItem;

/// The box of every feature, tile by tile in the order of the features, and one box per block of
/// `c_FeaturesPerBlock` consecutive features of a tile. A cache describes its array as it was when it was built;
/// whoever holds one drops it when the data change.
class AbstrBoundingBoxCache : public PersistentSharedObj {
public:
    static constexpr SizeT c_FeaturesPerBlock = 256;

    /// Takes the cache out of the registry, unless a newer one of the same array replaced it there.
    ~AbstrBoundingBoxCache() override;

    /// The box of the feature with this index over the whole domain, in the coordinates of the data; the empty
    /// rectangle for a feature without points. The index must be below GetNrFeatures().
    virtual DRect GetBounds(SizeT featureIndex) const = 0;
    virtual UInt32 GetNrFeatures() const = 0;

    const AbstrDataObject* GetDataObject() const { return m_Data; }
    /// The change stamp of the item whose data were boxed.
    UInt64 GetStamp() const { return m_Stamp; }

protected:
    AbstrBoundingBoxCache(const AbstrDataObject* data, UInt64 stamp) : m_Data(data), m_Stamp(stamp) {}

private:
    const AbstrDataObject* m_Data; // not owned: the holders drop the cache before the data go
    UInt64 m_Stamp;
};

/// The cache of an array of sequences of Point<T>; T is the coordinate type of the data, so that float data
/// keep float boxes.
template <typename T>
class BoundingBoxCache final : public AbstrBoundingBoxCache {
public:
    using box_type = Range<Point<T>>;

    /// Boxes every feature of every tile of the item's data, one tile locked at a time.
    BoundingBoxCache(const AbstrDataItem* featureItem, UInt64 stamp);

    DRect GetBounds(SizeT featureIndex) const override;
    UInt32 GetNrFeatures() const override;

    /// The boxes of one tile's features and of its blocks; tile c_AllTiles is the first tile.
    const std::vector<box_type>& GetFeatureBoxes(tile_id t) const { return Record(t).features; }
    const std::vector<box_type>& GetBlockBoxes(tile_id t) const { return Record(t).blocks; }
    /// The index over the whole domain of the first feature of a tile.
    SizeT GetTileFirstFeature(tile_id t) const { return t == c_AllTiles || t == 0 ? 0 : m_TileEnds[t - 1]; }
    tile_id GetNrTiles() const { return tile_id(m_Tiles.size()); }
    /// The box of the block that starts at the feature with this index over the whole domain, and in `end` the
    /// index after the block's last feature; null when no block starts there or the index lies beyond the features.
    const box_type* BlockStartingAt(SizeT featureIndex, SizeT& end) const;
    /// The box of the block that holds the feature with this index over the whole domain; null beyond the features.
    const box_type* BlockHolding(SizeT featureIndex) const;

private:
    struct TileRecord {
        std::vector<box_type> features;
        std::vector<box_type> blocks;
    };
    const TileRecord& Record(tile_id t) const { return m_Tiles[t == c_AllTiles ? 0 : t]; }
    /// The tile of a feature by its index over the whole domain.
    std::size_t TileOf(SizeT featureIndex) const;

    std::vector<TileRecord> m_Tiles;
    std::vector<SizeT> m_TileEnds; // the index after the last feature of each tile
};

/// The box of a run of points: per coordinate the least and the greatest value. Points that do not compare (NaN)
/// change nothing; no points give the empty box.
template <typename T>
Range<Point<T>> BoxOfPoints(const Point<T>* points, SizeT n) {
    Range<Point<T>> box;
    for (SizeT i = 0; i != n; ++i) {
        const Point<T>& p = points[i];
        if (box.first.first > p.first)
            box.first.first = p.first;
        if (box.first.second > p.second)
            box.first.second = p.second;
        if (p.first > box.second.first)
            box.second.first = p.first;
        if (p.second > box.second.second)
            box.second.second = p.second;
    }
    return box;
}

/// The union of two boxes; an empty box adds nothing.
template <typename T>
Range<Point<T>> UnionOfBoxes(const Range<Point<T>>& a, const Range<Point<T>>& b) {
    return {{std::min(a.first.first, b.first.first), std::min(a.first.second, b.first.second)},
            {std::max(a.second.first, b.second.first), std::max(a.second.second, b.second.second)}};
}

/// Whether a box and a rectangle overlap, strictly on all four sides: boxes that only touch the rectangle, and
/// empty ones, do not.
template <typename T>
bool BoxOverlaps(const Range<Point<T>>& box, const DRect& rect) {
    return box.first.first < rect.second.first && box.first.second < rect.second.second &&
           rect.first.first < box.second.first && rect.first.second < box.second.second;
}

/// Whether a box holds a point: lower corner inclusive, upper corner exclusive.
template <typename T>
bool BoxContains(const Range<Point<T>>& box, DPoint p) {
    return box.first.first <= p.first && box.first.second <= p.second && p.first < box.second.first &&
           p.second < box.second.second;
}

/// Whether a box holds a point, its edges included.
template <typename T>
bool BoxTouches(const Range<Point<T>>& box, DPoint p) {
    return box.first.first <= p.first && box.first.second <= p.second && p.first <= box.second.first &&
           p.second <= box.second.second;
}

/// The holder's cache when it has one. Otherwise the live cache of the item's data that describes them as they
/// are now, or a new one built and registered; the holder then keeps it. Throws what reading the data throws,
/// with the holder left empty.
template <typename T>
const BoundingBoxCache<T>* GetBoundingBoxCache(SharedPtr<const AbstrBoundingBoxCache>& holder,
                                               const AbstrDataItem* featureItem);

/// The number of caches alive, for checks that they go with their last holder.
SizeT NrLiveBoundingBoxCaches();

} // namespace kel
