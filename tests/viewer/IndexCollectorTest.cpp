// The entity of each feature, by the three ways in which a layer's items relate features and entities.
#include "ViewerTestSupport.h"

#include "core/values/ElementRules.h"
#include "support/ErrorText.h"
#include "tree/data/DataWriter.h"
#include "tree/units/TileRangeList.h"
#include "viewer/themes/IndexCollector.h"

namespace kel::test {
namespace {

constexpr UInt32 c_None = UInt32(c_NoPosition);

class IndexCollectorTest : public ViewerTest {
protected:
    static std::vector<UInt32> All(const std::shared_ptr<const IndexCollector>& collector) {
        std::vector<UInt32> entities;
        for (UInt32 t = 0; t < collector->GetNrTiles(); ++t)
            for (UInt32 e : IndexCollectorTileLock(collector, t).Data())
                entities.push_back(e);
        return entities;
    }
};

TEST_F(IndexCollectorTest, FeaturesNameTheirEntitiesCountedFromTheEntitiesLowerBound) {
    // Entities numbered 1 to 3: a feature's value is an entity, its position counts from 1.
    AbstrUnit* entities = Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("icEntities"));
    entities->SetRangeAsFloat64(1, 4);
    AbstrDataItem* entityOf = Attr<UInt32>("icEntityOf", Domain("icFeatures", 5), {3, 1, 0, 0xFFFFFFFF, 2}, entities);
    const auto collector = GetIndexCollector(entityOf, nullptr);
    ASSERT_NE(collector, nullptr);
    EXPECT_EQ(collector->GetEntityDomain(), entities);
    EXPECT_EQ(All(collector), (std::vector<UInt32>{2, 0, c_None, c_None, 1})) << "0 lies below, undefined is none";
    const IndexCollectorTileLock all(collector, IndexCollector::c_AllTiles);
    EXPECT_EQ(all.GetEntityIndex(4), 1u);
    EXPECT_EQ(all.GetEntityIndex(5), c_None) << "beyond the features";
    SizeT index = 3;
    EXPECT_EQ(collector->GetTileID(index), 0u);
    EXPECT_EQ(index, 3u);
}

TEST_F(IndexCollectorTest, EntitiesNameTheirFeaturesOrShareKeysWithThem) {
    AbstrUnit* features = Domain("icKeyFeatures", 4);
    AbstrUnit* entities = Domain("icKeyEntities", 3);
    // Each entity names its feature; the last of two naming one feature wins, a feature nobody names has none.
    const auto inverted = GetIndexCollector(nullptr, Attr<UInt32>("icFeatureOf", entities, {2, 0, 2}, features));
    ASSERT_NE(inverted, nullptr);
    EXPECT_EQ(inverted->GetFeatureDomain(), features);
    EXPECT_EQ(All(inverted), (std::vector<UInt32>{1, c_None, 2, c_None}));
    EXPECT_EQ(inverted->GetThemeAttrValueAsInt32(2), 2);
    // Keys: features and entities meet where their values are equal.
    AbstrDataItem* featureKeys = Attr<Int32>("icFeatureKeys", features, {40, 10, 99, 30});
    AbstrDataItem* entityKeys = Attr<Int32>("icEntityKeys", entities, {10, 30, 40});
    const auto keyed = GetIndexCollector(featureKeys, entityKeys);
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->GetEntityDomain(), entities);
    EXPECT_EQ(All(keyed), (std::vector<UInt32>{2, 0, c_None, 1}));
}

TEST_F(IndexCollectorTest, LayersOfTheSameItemsShareOneCollectorUntilTheDataChange) {
    EXPECT_EQ(GetIndexCollector(nullptr, nullptr), nullptr);
    EXPECT_TRUE(IndexCollectorTileLock(nullptr, 0).IsEmpty());
    AbstrUnit* entities = Domain("icShareEntities", 2);
    AbstrDataItem* entityOf = Attr<UInt32>("icShareOf", Domain("icShareFeatures", 2), {1, 0}, entities);
    auto first = GetIndexCollector(entityOf, nullptr);
    EXPECT_EQ(GetIndexCollector(entityOf, nullptr), first);
    auto lock = std::make_optional<IndexCollectorTileLock>(first, 0);
    EXPECT_EQ(std::vector<UInt32>(lock->Data().begin(), lock->Data().end()), (std::vector<UInt32>{1, 0}));
    lock.reset(); // the positions are the features' own values, which the lock keeps from changing
    // New values make a new collector.
    {
        DataWriteLock write(entityOf, DwlType::NewPrimaryData);
        debug_valcast<UInt32>(write.operator->())->SetIndexedValue(0, 0);
        debug_valcast<UInt32>(write.operator->())->SetIndexedValue(1, 1);
        write.Commit();
    }
    auto changed = GetIndexCollector(entityOf, nullptr);
    EXPECT_NE(changed, first);
    EXPECT_EQ(All(changed), (std::vector<UInt32>{0, 1}));
    // Once no layer holds it, the registry keeps nothing alive.
    std::weak_ptr<const IndexCollector> gone = changed;
    lock.emplace(changed, 0);
    changed.reset();
    EXPECT_FALSE(gone.expired()) << "the tile lock still holds it";
    lock.reset();
    EXPECT_TRUE(gone.expired());
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(IndexCollectorTest, TiledFeaturesGetTheirEntitiesTileByTileAndCalculationErrorsPassOn) {
    auto* features =
        static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("icTiled")));
    features->SetRange(Range<UInt32>(0, 6));
    features->SetTiles(std::make_unique<TileRangeList<UInt32>>(
        std::vector<Range<UInt32>>{Range<UInt32>(0, 2), Range<UInt32>(2, 5), Range<UInt32>(5, 6)}));
    AbstrUnit* entities = Domain("icTiledEntities", 3);
    AbstrDataItem* entityOf = CreateDataItem(m_Root.get(), TokenID("icTiledOf"), features, entities);
    {
        DataWriter<UInt32> writer(entityOf);
        for (UInt32 v : {2u, 1u, 0u, 0xFFFFFFFFu, 1u, 2u})
            writer.Write(v);
        writer.Commit();
    }
    const auto collector = GetIndexCollector(entityOf, nullptr);
    ASSERT_EQ(collector->GetNrTiles(), 3u);
    const std::vector<std::vector<UInt32>> tiles{{2, 1}, {0, c_None, 1}, {2}};
    for (UInt32 t = 0; t < 3; ++t) {
        const IndexCollectorTileLock lock(collector, t);
        EXPECT_EQ(std::vector<UInt32>(lock.Data().begin(), lock.Data().end()), tiles[t]) << t;
    }
    SizeT feature = 4;
    EXPECT_EQ(collector->GetTileID(feature), 1u);
    EXPECT_EQ(feature, 2u) << "relative to its tile";

    // Entities that name numbers rather than features cannot be inverted: the calculation's error passes on.
    AbstrDataItem* featureOf = Attr<Float64>("icNumbersOf", Domain("icNumberEntities", 2), {0.5, 1.5});
    const std::string failure = TextOf([&] {
        const auto broken = GetIndexCollector(nullptr, featureOf);
        IndexCollectorTileLock(broken, 0);
    });
    EXPECT_NE(failure.find("invert"), std::string::npos) << failure;
}

} // namespace
} // namespace kel::test
