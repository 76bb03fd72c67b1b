// The boxes kept around polygon and arc features: per feature and per block of features, tile by tile, shared by
// the layers of one array and gone with the last of them.
#include "ViewerTestSupport.h"

#include "viewer/layers/BoundingBoxCache.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

namespace kel::test {
namespace {

ViewPort& PortOf(KEL_DataView* view) {
    return static_cast<GraphDataView*>(view)->GetViewPort();
}

class BoundingBoxCacheTest : public ViewerTest {
protected:
    /// The pixels in the device rectangle of a world rectangle that differ from the view's background.
    static int DrawnPixelsIn(KEL_DataView* view, const WorldRect& world) {
        const DPoint a = PortOf(view).WorldToDevice().Apply(world.first);
        const DPoint b = PortOf(view).WorldToDevice().Apply(world.second);
        const QRect area = QRect(QPoint(int(a.second), int(a.first)), QPoint(int(b.second), int(b.first)))
                               .normalized()
                               .adjusted(-1, -1, 1, 1)
                               .intersected(view->GetImage().rect());
        const QColor background = view->GetImage().pixelColor(0, 0);
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += view->GetImage().pixelColor(x, y) != background;
        return n;
    }
    /// A domain of n features split into tiles that start at the given indices.
    AbstrUnit* TiledDomain(const char* name, UInt32 n, const std::vector<UInt32>& starts) {
        auto* unit =
            static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        unit->SetRange(Range<UInt32>(0, n));
        std::vector<Range<UInt32>> tiles;
        for (std::size_t i = 0; i != starts.size(); ++i)
            tiles.emplace_back(starts[i], i + 1 < starts.size() ? starts[i + 1] : n);
        unit->SetTiles(std::make_unique<TileRangeList<UInt32>>(tiles));
        return unit;
    }
    /// Polygons over a tiled domain, written tile by tile.
    AbstrDataItem* TiledPolygons(const char* name, const AbstrUnit* domain, const std::vector<DPolygon>& polys) {
        AbstrDataItem* item = CreateDataItem(m_Root.get(), TokenID(name), domain, m_World, VC_Polygon);
        DataWriteLock lock(item, DwlType::NewPrimaryData, nullptr, false);
        auto* array = debug_valcast<DPolygon>(lock.operator->());
        SizeT next = 0;
        for (tile_id t = 0; t != domain->GetNrTiles(); ++t) {
            const TileLock tileLock(array, t);
            sequence_array<DPoint>& out = array->GetDataWrite(t);
            for (SizeT k = 0; k != domain->GetTileCount(t); ++k, ++next)
                out[k].assign(polys[next].data(), polys[next].data() + polys[next].size());
        }
        lock.Commit();
        return item;
    }
    static void ExpectBox(const DRect& box, DPoint lower, DPoint upper) {
        EXPECT_EQ(box.first, lower);
        EXPECT_EQ(box.second, upper);
    }
};

// Every feature gets the box of its points; a feature without points the empty one, which its block ignores and
// GetBounds answers as the empty rectangle; equal points a box without size; undefined points stretch the box.
// Of 257 features the second block holds the last one alone.
TEST_F(BoundingBoxCacheTest, FeaturesAndBlocksOfTheirTileGetTheBoxesOfTheirPoints) {
    std::vector<DPolygon> polygons(257, Square(10, 20, 2));
    polygons[1] = {};
    polygons[2] = {{5, 5}, {5, 5}, {5, 5}};
    polygons[3] = {{1, 1}, {-9999, -9999}, {2, 3}};
    polygons[256] = Square(500, 600, 1);
    AbstrDataItem* item = Polygons("bbcFeatures", Domain("bbcFeaturesDomain", 257), polygons);

    SharedPtr<const AbstrBoundingBoxCache> holder;
    const BoundingBoxCache<Float64>* cache = GetBoundingBoxCache<Float64>(holder, item);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->GetNrFeatures(), 257u);
    ExpectBox(cache->GetBounds(0), {10, 20}, {12, 22});
    EXPECT_EQ(cache->GetBounds(1), DRect());
    ExpectBox(cache->GetBounds(2), {5, 5}, {5, 5});
    ExpectBox(cache->GetBounds(3), {-9999, -9999}, {2, 3});
    ExpectBox(cache->GetBounds(256), {500, 600}, {501, 601});

    ASSERT_EQ(cache->GetNrTiles(), 1u);
    EXPECT_EQ(cache->GetFeatureBoxes(c_AllTiles).size(), 257u);
    const auto& blocks = cache->GetBlockBoxes(c_AllTiles);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].first, DPoint(-9999, -9999));
    EXPECT_EQ(blocks[0].second, DPoint(12, 22));
    EXPECT_EQ(blocks[1].first, DPoint(500, 600)) << "the last feature alone";
    EXPECT_EQ(blocks[1].second, DPoint(501, 601));
    EXPECT_EQ(holder.get(), cache);
    EXPECT_EQ(GetBoundingBoxCache<Float64>(holder, item), cache) << "a holder keeps its cache";
}

// A tiled domain keeps one record per tile: boxes and blocks of the tile's own features, and GetBounds finds a
// feature by its index over the whole domain.
TEST_F(BoundingBoxCacheTest, EachTileKeepsTheBoxesOfItsOwnFeatures) {
    AbstrUnit* domain = TiledDomain("bbcTiled", 6, {0, 2, 5});
    std::vector<DPolygon> polygons;
    for (int i = 0; i != 6; ++i)
        polygons.push_back(Square(10.0 * i, 0, 1));
    AbstrDataItem* item = TiledPolygons("bbcTiledFeatures", domain, polygons);

    SharedPtr<const AbstrBoundingBoxCache> holder;
    const BoundingBoxCache<Float64>* cache = GetBoundingBoxCache<Float64>(holder, item);
    ASSERT_EQ(cache->GetNrTiles(), 3u);
    EXPECT_EQ(cache->GetNrFeatures(), 6u);
    const std::size_t sizes[] = {2, 3, 1};
    for (tile_id t = 0; t != 3; ++t) {
        EXPECT_EQ(cache->GetFeatureBoxes(t).size(), sizes[t]) << t;
        ASSERT_EQ(cache->GetBlockBoxes(t).size(), 1u) << t;
    }
    EXPECT_EQ(cache->GetTileFirstFeature(1), 2u);
    EXPECT_EQ(cache->GetBlockBoxes(1)[0].first, DPoint(20, 0));
    EXPECT_EQ(cache->GetBlockBoxes(1)[0].second, DPoint(41, 1));
    for (SizeT i = 0; i != 6; ++i)
        ExpectBox(cache->GetBounds(i), {10.0 * double(i), 0}, {10.0 * double(i) + 1, 1});
}

// Float points keep float boxes.
TEST_F(BoundingBoxCacheTest, FloatFeaturesKeepFloatBoxes) {
    AbstrUnit* world = Unit<FPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("bbcFloatWorld"));
    AbstrDataItem* item = Attr<FPolygon>("bbcFloat", Domain("bbcFloatDomain", 1),
                                         {FPolygon{{0.5f, 1.5f}, {2.5f, 0.25f}}}, world, VC_Polygon);
    SharedPtr<const AbstrBoundingBoxCache> holder;
    const BoundingBoxCache<Float32>* cache = GetBoundingBoxCache<Float32>(holder, item);
    const Range<FPoint>& box = cache->GetFeatureBoxes(c_AllTiles)[0];
    EXPECT_EQ(box.first, FPoint(0.5f, 0.25f));
    EXPECT_EQ(box.second, FPoint(2.5f, 1.5f));
}

// Two holders of one item share one cache; it lives while one of them holds it. When the data change, a holder
// that asks anew gets a cache of the new data, while one that still holds the old keeps it.
TEST_F(BoundingBoxCacheTest, HoldersOfOneArrayShareItsCacheUntilTheLastLetsGo) {
    AbstrUnit* domain = Domain("bbcSharedDomain", 1);
    AbstrDataItem* item = Polygons("bbcShared", domain, {Square(0, 0, 1)});
    const SizeT before = NrLiveBoundingBoxCaches();
    SharedPtr<const AbstrBoundingBoxCache> first, second;
    const auto* a = GetBoundingBoxCache<Float64>(first, item);
    const auto* b = GetBoundingBoxCache<Float64>(second, item);
    EXPECT_EQ(a, b);
    EXPECT_EQ(NrLiveBoundingBoxCaches(), before + 1);
    first.reset();
    EXPECT_EQ(NrLiveBoundingBoxCaches(), before + 1) << "the second holder keeps it";
    ExpectBox(second->GetBounds(0), {0, 0}, {1, 1});
    second.reset();
    EXPECT_EQ(NrLiveBoundingBoxCaches(), before);

    SharedPtr<const AbstrBoundingBoxCache> old;
    GetBoundingBoxCache<Float64>(old, item);
    {
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        debug_valcast<DPolygon>(lock.operator->())->SetIndexedValue(0, Square(50, 50, 3));
        lock.Commit();
    }
    SharedPtr<const AbstrBoundingBoxCache> fresh;
    const auto* renewed = GetBoundingBoxCache<Float64>(fresh, item);
    EXPECT_NE(renewed, old.get());
    ExpectBox(renewed->GetBounds(0), {50, 50}, {53, 53});
    ExpectBox(old->GetBounds(0), {0, 0}, {1, 1});
    old.reset();
    SharedPtr<const AbstrBoundingBoxCache> later;
    EXPECT_EQ(GetBoundingBoxCache<Float64>(later, item), renewed) << "the old cache leaves the new one in the registry";
}

// Of 600 polygons all but three lie far outside the map's region: the first of the first block, one in the middle
// of the second and the last of the third. The blocks around them are passed over, and each of the three is drawn
// and found by a click.
TEST_F(BoundingBoxCacheTest, AMapDrawsAndFindsThePolygonsOfEveryBlockThatReachesItsRegion) {
    std::vector<DPolygon> polygons;
    for (int i = 0; i != 600; ++i)
        polygons.push_back(Square(10000.0 + 10 * i, 10000, 5));
    const std::pair<SizeT, WorldRect> shown[] = {
        {0, {{10, 10}, {30, 30}}}, {300, {{40, 40}, {60, 60}}}, {599, {{70, 10}, {90, 30}}}};
    for (const auto& [i, rect] : shown)
        polygons[i] = Square(rect.first.first, rect.first.second, rect.second.first - rect.first.first);
    AbstrDataItem* item = Polygons("bbcMany", Domain("bbcManyDomain", 600), polygons);
    KEL_DataView* view = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, item));
    PortOf(view).SetROI({{0, 0}, {100, 100}});
    DrawAll(view);
    for (const auto& [i, rect] : shown)
        EXPECT_GT(DrawnPixelsIn(view, rect), 20) << "polygon " << i;
    EXPECT_EQ(DrawnPixelsIn(view, {{32, 62}, {38, 98}}), 0) << "nothing between them";
    const auto& layer = dynamic_cast<const FeatureLayer&>(*PortOf(view).GetLayerSet().GetLayer(0));
    for (const auto& [i, rect] : shown)
        EXPECT_EQ(layer.FindFeature({rect.first.first + 3, rect.first.second + 3}), std::optional<SizeT>(i));
    EXPECT_EQ(layer.FindFeature({35, 80}), std::nullopt);
    EXPECT_EQ(layer.FindFeature({10000 + 10 * 257 + 1, 10001}), std::optional<SizeT>(257));
}

// The layers of two maps of one polygon item share one cache; it goes with the last of them.
TEST_F(BoundingBoxCacheTest, TheLayersOfTwoMapsOfOneItemShareItsBoxes) {
    AbstrDataItem* item = Polygons("bbcTwoMaps", Domain("bbcTwoMapsDomain", 2), {Square(0, 0, 5), Square(10, 10, 5)});
    const SizeT before = NrLiveBoundingBoxCaches();
    KEL_DataView* first = MapView();
    KEL_DataView* second = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(first, item));
    ASSERT_TRUE(VWR_DataView_AddItem(second, item));
    DrawAll(first);
    DrawAll(second);
    EXPECT_EQ(NrLiveBoundingBoxCaches(), before + 1);
    PortOf(first).GetLayerSet().RemoveEntry(0);
    EXPECT_EQ(NrLiveBoundingBoxCaches(), before + 1);
    PortOf(second).GetLayerSet().RemoveEntry(0);
    EXPECT_EQ(NrLiveBoundingBoxCaches(), before);
}

// Boxes overlap a rectangle only strictly inside all four sides; a point lies in a box from its lower corner up
// to, not on, its upper corner.
TEST_F(BoundingBoxCacheTest, OverlapIsStrictAndContainmentHalfOpen) {
    const DRect clip{{0, 0}, {10, 10}};
    EXPECT_TRUE(BoxOverlaps(DRect{{5, 5}, {5, 5}}, clip)) << "a box without size strictly inside";
    EXPECT_FALSE(BoxOverlaps(DRect{{10, 5}, {12, 6}}, clip)) << "touching the upper side";
    EXPECT_FALSE(BoxOverlaps(DRect{{-2, 5}, {0, 6}}, clip)) << "touching the lower side";
    EXPECT_FALSE(BoxOverlaps(DRect{{0, 0}, {0, 0}}, clip)) << "a box without size on the corner";
    EXPECT_FALSE(BoxOverlaps(DRect(), clip)) << "the empty box";
    EXPECT_TRUE(BoxContains(DRect{{0, 0}, {10, 10}}, DPoint(0, 0)));
    EXPECT_FALSE(BoxContains(DRect{{0, 0}, {10, 10}}, DPoint(10, 5)));
    EXPECT_FALSE(BoxContains(DRect(), DPoint(0, 0)));
}

} // namespace
} // namespace kel::test
