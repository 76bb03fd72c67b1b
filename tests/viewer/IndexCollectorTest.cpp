// The entity of each feature, by the three ways in which a layer's items relate features and entities.
#include "ViewerTestSupport.h"

#include "core/values/ElementRules.h"
#include "viewer/themes/IndexCollector.h"

namespace kel::test {
namespace {

constexpr UInt32 c_None = UInt32(c_NoPosition);

class IndexCollectorTest : public ViewerTest {
protected:
    std::vector<UInt32> All(const IndexCollector& collector) {
        std::vector<UInt32> entities;
        for (UInt32 t = 0; t < collector.GetNrTiles(); ++t)
            for (UInt32 e : collector.GetTileIndexData(t))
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
    EXPECT_EQ(All(*collector), (std::vector<UInt32>{2, 0, c_None, c_None, 1})) << "0 lies below, undefined is none";
    EXPECT_EQ(collector->GetEntityIndex(4), 1u);
    EXPECT_EQ(collector->GetEntityIndex(5), c_None) << "beyond the features";
    SizeT index = 3;
    EXPECT_EQ(collector->GetTileID(index), 0u);
    EXPECT_EQ(index, 3u);
}

TEST_F(IndexCollectorTest, EntitiesNameTheirFeaturesOrShareKeysWithThem) {
    AbstrUnit* features = Domain("icKeyFeatures", 4);
    AbstrUnit* entities = Domain("icKeyEntities", 3);
    // Each entity names its feature; the first of two naming one feature wins, a feature nobody names has none.
    const auto inverted = GetIndexCollector(nullptr, Attr<UInt32>("icFeatureOf", entities, {2, 0, 2}, features));
    ASSERT_NE(inverted, nullptr);
    EXPECT_EQ(inverted->GetFeatureDomain(), features);
    EXPECT_EQ(All(*inverted), (std::vector<UInt32>{1, c_None, 0, c_None}));
    EXPECT_EQ(inverted->GetThemeAttrValueAsInt32(2), 2);
    // Keys: features and entities meet where their values are equal.
    AbstrDataItem* featureKeys = Attr<Int32>("icFeatureKeys", features, {40, 10, 99, 30});
    AbstrDataItem* entityKeys = Attr<Int32>("icEntityKeys", entities, {10, 30, 40});
    const auto keyed = GetIndexCollector(featureKeys, entityKeys);
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->GetEntityDomain(), entities);
    EXPECT_EQ(All(*keyed), (std::vector<UInt32>{2, 0, c_None, 1}));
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
    // New values make a new collector.
    {
        DataWriteLock write(entityOf, DwlType::NewPrimaryData);
        debug_valcast<UInt32>(write.operator->())->SetIndexedValue(0, 0);
        debug_valcast<UInt32>(write.operator->())->SetIndexedValue(1, 1);
        write.Commit();
    }
    const auto changed = GetIndexCollector(entityOf, nullptr);
    EXPECT_NE(changed, first);
    EXPECT_EQ(All(*changed), (std::vector<UInt32>{0, 1}));
    // Once no layer holds it, the registry keeps nothing alive.
    std::weak_ptr<const IndexCollector> gone = first;
    first.reset();
    EXPECT_FALSE(gone.expired()) << "the tile lock still holds it";
    lock.reset();
    EXPECT_TRUE(gone.expired());
}

} // namespace
} // namespace kel::test
