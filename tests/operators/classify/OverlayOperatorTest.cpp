/*
 * Checks how overlay and overlay32 turn layers of classes over one domain into a unit of regions,
 * one for each combination of classes that occurs. Layer writes the classes into a container, an
 * attribute of names picks the layers, and Overlay passes both to the operator. Sub then reads the
 * results: UnionData gives the region of each element, and an attribute named after a layer gives
 * the class of each region. Expected regions are worked out by hand for small inputs and by
 * sorting for a large one.
 */
#include "../lookup/LookupTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace kel;
using kel::test::TextOf;

namespace {

class OverlayOperatorTest : public test::LookupTest {
protected:
    // The names must be those of items in the container. Their order matters: each layer is
    // weighted by the product of the class counts of the layers named before it.
    AbstrUnit* Overlay(const char* group, const AbstrDataItem* names, const AbstrUnit* domain, const TreeItem* layers) {
        return static_cast<AbstrUnit*>(Call(group, {names, domain, layers}));
    }
    static const AbstrDataItem* Sub(const TreeItem* item, const char* name) {
        return static_cast<const AbstrDataItem*>(item->GetItem(TokenID(name)));
    }
    /// A layer in the container: classes of the unit over the domain, written tile by tile.
    template <typename T>
    static void Layer(TreeItem* layers, const std::string& name, const AbstrUnit* domain, const AbstrUnit* classes,
                      const std::vector<T>& values) {
        auto* item = CreateDataItem(layers, TokenID(name.c_str()), domain, classes);
        DataWriteLock lock(item, DwlType::NewPrimaryData, nullptr, false);
        // One index runs on across the tiles, so the values are given in tile order: 7 elements in
        // tiles of 3 are taken as 3, 3 and 1.
        SizeT next = 0;
        for (tile_id t = 0; t < domain->GetNrTiles(); ++t) {
            lock.LockTile(t);
            // A list that is too short throws in at(), and one that is too long is caught by the
            // comparison after the loop.
            for (auto& v : debug_valcast<T>(lock.operator->())->GetDataWrite(t))
                v = values.at(next++);
        }
        EXPECT_EQ(next, values.size());
        lock.Commit();
    }
};

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

TEST_F(OverlayOperatorTest, NumbersTheCombinationsThatOccurInAscendingProductFirstLayerLeastSignificant) {
    const AbstrUnit* d = Domain("ovD", 7, 3);
    TreeItem* layers = m_Root->CreateItem(TokenID("ovLayers"));
    const Unit<UInt8>* soils = RangeUnit<UInt8>("ovSoils", {0, 3});
    const Unit<UInt16>* zones = RangeUnit<UInt16>("ovZones", {0, 2});
    const AbstrUnit* two = Domain("ovL", 2);
    Layer<UInt8>(layers, "ovSoil", d, soils, {2, 0, 2, 255, 1, 2, 0});
    Layer<UInt16>(layers, "ovZone", d, zones, {1, 0, 1, 0, 0xFFFF, 0, 1});
    const AbstrDataItem* names = Attr<SharedStr>("ovNames", two, {SharedStr("ovSoil"), SharedStr("ovZone")});
    // Elements 3 and 4 each lack a class in one layer only, which is enough to leave them without
    // a region.
    AbstrUnit* regions = Overlay("overlay", names, d, layers);
    // products soil + 3 zone: 5 0 5 - - 2 3 -> regions by product 0, 2, 3, 5
    EXPECT_EQ(Values<UInt16>(Sub(regions, "UnionData")), (std::vector<UInt16>{3, 0, 3, 0xFFFF, 0xFFFF, 1, 2}));
    EXPECT_EQ(regions->GetCount(), 4u);
    // Each region gives back the classes that its product was made of: region 3 has product 5, so
    // its soil is 5 % 3 = 2 and its zone 5 / 3 = 1.
    EXPECT_EQ(Values<UInt8>(Sub(regions, "ovSoil")), (std::vector<UInt8>{0, 2, 0, 2}));
    EXPECT_EQ(Values<UInt16>(Sub(regions, "ovZone")), (std::vector<UInt16>{0, 0, 1, 1}));

    // overlay32 of one name: the regions of the classes that occur.
    const AbstrDataItem* one = Attr<SharedStr>("ovOne", Domain("ovL1", 1), {SharedStr("ovZone")});
    AbstrUnit* wide = Overlay("overlay32", one, d, layers);
    // Element 3 has a region this time, because the soil layer, where it has no class, is not
    // named.
    EXPECT_EQ(Values<UInt32>(Sub(wide, "UnionData")), (std::vector<UInt32>{1, 0, 1, 0, 0xFFFFFFFF, 0, 1}));

    // No names: every element is region 0.
    AbstrUnit* none = Overlay("overlay", Attr<SharedStr>("ovNone", Domain("ovL0", 0), {}), d, layers);
    // The undefined classes in the container have no effect here, as no layer is named.
    EXPECT_EQ(Values<UInt16>(Sub(none, "UnionData")), (std::vector<UInt16>(7, 0)));
    EXPECT_EQ(none->GetCount(), 1u);
}

TEST_F(OverlayOperatorTest, NumbersEveryCombinationThatOccursWhicheverBlockOrThreadMeetsIt) {
    // Tiles of 40,000 elements, marked block by block, side by side with threads. The largest combination occurs in
    // the last element only, others in one block only, and every 5,000th element has no class.
    constexpr SizeT n = 100'000;
    // With 400 soils and 50 zones the products run from 0 to 19,999.
    constexpr UInt16 nrSoils = 400;
    constexpr UInt8 nrZones = 50;
    constexpr UInt8 noZone = 255;
    // The last of the three tiles is only half full, with 20,000 elements.
    constexpr SizeT tileSize = 40'000;
    std::vector<UInt16> soil(n);
    std::vector<UInt8> zone(n);
    for (SizeT i = 0; i < n; ++i) {
        // Both patterns leave out the highest class of their layer, 398 and 48 being the highest
        // they give, so that the last element alone can have it.
        soil[i] = UInt16(i * 37 % (nrSoils - 1));
        zone[i] = i % 5'000 == 0 ? noZone : UInt8(i / 1'000 % (nrZones - 1));
    }
    // This makes the largest product there can be, 399 + 400 * 49 = 19,999. A search that missed
    // the final element would give one region too few.
    soil[n - 1] = nrSoils - 1;
    zone[n - 1] = nrZones - 1;
    // The first layer is the least significant.
    auto product = [&](SizeT i) { return UInt32(soil[i] + nrSoils * zone[i]); };
    std::vector<UInt32> products;
    for (SizeT i = 0; i < n; ++i)
        if (zone[i] != noZone)
            products.push_back(product(i));
    // Once sorted and without repeats, a product's position is its region number: 4, 0, 9, 4
    // becomes 0, 4, 9, and product 4 is region 1. The sort has to come first, because unique drops
    // only adjacent repeats and lower_bound needs ascending order.
    std::sort(products.begin(), products.end());
    products.erase(std::unique(products.begin(), products.end()), products.end());
    std::vector<UInt32> expected(n, UNDEFINED_VALUE<UInt32>());
    // Each product looked up was put in the list above, so lower_bound always lands on an exact
    // match.
    for (SizeT i = 0; i < n; ++i)
        if (zone[i] != noZone)
            expected[i] = UInt32(std::lower_bound(products.begin(), products.end(), product(i)) - products.begin());

    test::ForSerialAndThreaded([&](bool threads) {
        // Both runs make their items under the same root, so each puts its own prefix on the names
        // to keep them apart.
        const std::string run = threads ? "ovThreaded" : "ovSerial";
        const AbstrUnit* d = Domain((run + "D").c_str(), n, tileSize);
        TreeItem* layers = m_Root->CreateItem(TokenID((run + "Layers").c_str()));
        Layer<UInt16>(layers, run + "Soil", d, RangeUnit<UInt16>((run + "Soils").c_str(), {0, nrSoils}), soil);
        Layer<UInt8>(layers, run + "Zone", d, RangeUnit<UInt8>((run + "Zones").c_str(), {0, nrZones}), zone);
        const AbstrDataItem* names =
            Attr<SharedStr>((run + "Names").c_str(), Domain((run + "L").c_str(), 2),
                            {SharedStr((run + "Soil").c_str()), SharedStr((run + "Zone").c_str())});
        AbstrUnit* regions = Overlay("overlay32", names, d, layers);
        // Regions are made only for products that occur, not for all 20,000 possible ones.
        EXPECT_EQ(regions->GetCount(), products.size());
        EXPECT_EQ(Values<UInt32>(Sub(regions, "UnionData")), expected);
    });
}

TEST_F(OverlayOperatorTest, RefusesMissingAndShiftedLayers) {
    const AbstrUnit* d = Domain("ovED", 2);
    TreeItem* layers = m_Root->CreateItem(TokenID("ovELayers"));
    auto* shifted = CreateDataItem(layers, TokenID("ovShifted"), d, RangeUnit<UInt8>("ovFromOne", {1, 10}));
    {
        DataWriteLock lock(shifted, DwlType::NewPrimaryData);
        // The values 1 and 2 are proper classes of the range [1, 10), so the refusal below comes
        // from where the range starts and not from the data.
        debug_valcast<UInt8>(lock.operator->())->SetIndexedValue(0, 1);
        debug_valcast<UInt8>(lock.operator->())->SetIndexedValue(1, 2);
        lock.Commit();
    }
    const AbstrUnit* one = Domain("ovEL", 1);
    // A name that is not in the container raises an error during the call, so there is no result
    // to inspect and TextOf takes the text from the error.
    EXPECT_TRUE(Contains(
        TextOf([&] { Overlay("overlay", Attr<SharedStr>("ovAbsent", one, {SharedStr("ovNowhere")}), d, layers); }),
        "ovNowhere not found in"));
    // A layer whose classes do not start at 0 fails the result unit; its items are made and carry the failure.
    AbstrUnit* shiftedRegions =
        Overlay("overlay", Attr<SharedStr>("ovPresent", one, {SharedStr("ovShifted")}), d, layers);
    // The test stops here if the unit did not fail, so a reason is read only where there is one.
    ASSERT_TRUE(shiftedRegions->WasFailed());
    EXPECT_TRUE(
        Contains(std::string(shiftedRegions->GetFailReason().c_str()), "ValuesUnit of ovShifted is not zero based"));
    const AbstrDataItem* failed = Sub(shiftedRegions, "UnionData");
    ASSERT_TRUE(failed->WasFailed());
    EXPECT_TRUE(Contains(std::string(failed->GetFailReason().c_str()), "ValuesUnit of ovShifted is not zero based"));
}

} // namespace
