#include "../lookup/LookupTestSupport.h"

using namespace kel;
using kel::test::TextOf;

namespace {

class OverlayOperatorTest : public test::LookupTest {
protected:
    AbstrUnit* Overlay(const char* group, const AbstrDataItem* names, const AbstrUnit* domain, const TreeItem* layers) {
        return static_cast<AbstrUnit*>(Call(group, {names, domain, layers}));
    }
    static const AbstrDataItem* Sub(const TreeItem* item, const char* name) {
        return static_cast<const AbstrDataItem*>(item->GetItem(TokenID(name)));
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
    CreateDataItem(layers, TokenID("ovSoil"), d, soils);
    CreateDataItem(layers, TokenID("ovZone"), d, zones);
    // Fill the layers in place: soil 2 0 2 255 1 2 0, zone 1 0 1 0 0xFFFF 0 1.
    auto fill = [&](const char* name, auto values) {
        using T = typename decltype(values)::value_type;
        auto* item = static_cast<AbstrDataItem*>(layers->GetItem(TokenID(name)));
        DataWriteLock lock(item, DwlType::NewPrimaryData, nullptr, false);
        SizeT next = 0;
        for (tile_id t = 0; t < d->GetNrTiles(); ++t) {
            lock.LockTile(t);
            auto view = debug_valcast<T>(lock.operator->())->GetDataWrite(t);
            for (auto& v : view)
                v = values[next++];
        }
        lock.Commit();
    };
    fill("ovSoil", std::vector<UInt8>{2, 0, 2, 255, 1, 2, 0});
    fill("ovZone", std::vector<UInt16>{1, 0, 1, 0, 0xFFFF, 0, 1});
    const AbstrDataItem* names = Attr<SharedStr>("ovNames", two, {SharedStr("ovSoil"), SharedStr("ovZone")});
    AbstrUnit* regions = Overlay("overlay", names, d, layers);
    // products soil + 3 zone: 5 0 5 - - 2 3 -> regions by product 0, 2, 3, 5
    EXPECT_EQ(Values<UInt16>(Sub(regions, "UnionData")), (std::vector<UInt16>{3, 0, 3, 0xFFFF, 0xFFFF, 1, 2}));
    EXPECT_EQ(regions->GetCount(), 4u);
    EXPECT_EQ(Values<UInt8>(Sub(regions, "ovSoil")), (std::vector<UInt8>{0, 2, 0, 2}));
    EXPECT_EQ(Values<UInt16>(Sub(regions, "ovZone")), (std::vector<UInt16>{0, 0, 1, 1}));

    // overlay32 of one name: the regions of the classes that occur.
    const AbstrDataItem* one = Attr<SharedStr>("ovOne", Domain("ovL1", 1), {SharedStr("ovZone")});
    AbstrUnit* wide = Overlay("overlay32", one, d, layers);
    EXPECT_EQ(Values<UInt32>(Sub(wide, "UnionData")), (std::vector<UInt32>{1, 0, 1, 0, 0xFFFFFFFF, 0, 1}));

    // No names: every element is region 0.
    AbstrUnit* none = Overlay("overlay", Attr<SharedStr>("ovNone", Domain("ovL0", 0), {}), d, layers);
    EXPECT_EQ(Values<UInt16>(Sub(none, "UnionData")), (std::vector<UInt16>(7, 0)));
    EXPECT_EQ(none->GetCount(), 1u);
}

TEST_F(OverlayOperatorTest, RefusesMissingAndShiftedLayers) {
    const AbstrUnit* d = Domain("ovED", 2);
    TreeItem* layers = m_Root->CreateItem(TokenID("ovELayers"));
    auto* shifted = CreateDataItem(layers, TokenID("ovShifted"), d, RangeUnit<UInt8>("ovFromOne", {1, 10}));
    {
        DataWriteLock lock(shifted, DwlType::NewPrimaryData);
        debug_valcast<UInt8>(lock.operator->())->SetIndexedValue(0, 1);
        debug_valcast<UInt8>(lock.operator->())->SetIndexedValue(1, 2);
        lock.Commit();
    }
    const AbstrUnit* one = Domain("ovEL", 1);
    EXPECT_TRUE(Contains(
        TextOf([&] { Overlay("overlay", Attr<SharedStr>("ovAbsent", one, {SharedStr("ovNowhere")}), d, layers); }),
        "ovNowhere not found in"));
    // A layer whose classes do not start at 0 fails the result unit; its items are made and carry the failure.
    AbstrUnit* shiftedRegions =
        Overlay("overlay", Attr<SharedStr>("ovPresent", one, {SharedStr("ovShifted")}), d, layers);
    ASSERT_TRUE(shiftedRegions->WasFailed());
    EXPECT_TRUE(
        Contains(std::string(shiftedRegions->GetFailReason().c_str()), "ValuesUnit of ovShifted is not zero based"));
    const AbstrDataItem* failed = Sub(shiftedRegions, "UnionData");
    ASSERT_TRUE(failed->WasFailed());
    EXPECT_TRUE(Contains(std::string(failed->GetFailReason().c_str()), "ValuesUnit of ovShifted is not zero based"));
}

} // namespace
