// The lists of classifications, palettes and base grids that the dialogs offer for an item, decided without a
// window.
#include "ClientViewTest.h"

#include "client/desktops/ItemText.h"
#include "client/views/ItemKinds.h"

#include "tree/api/DataItems.h"
#include "tree/units/api/Units.h"

#include <algorithm>

namespace kel::test {
namespace {

constexpr const char* c_Model = R"kel(container icModel {
    unit<UInt32> Zone: nrofrows = 3 {
        attribute<UInt32> Colour: DialogType = "BrushColor", [1, 2, 3];
        attribute<UInt32> Plain: [4, 5, 6];
        attribute<Float64> NotAPalette: [1, 2, 3];
    }
    unit<UInt8> Kind: nrofrows = 2;
    attribute<UInt8> Height (Zone): [1, 5, 9], cdf = "HeightBreaks";
    attribute<UInt8> HeightBreaks (Kind): DialogType = "Classification", [0, 5];
    unit<SPoint> Cells: Range = "[{0, 0}, {2, 2})";
    attribute<Zone> ZoneOfCell (Cells): [0, 1, 2, 0];
    attribute<Zone> NotAGrid (Kind): [0, 1];
})kel";

class ItemChoicesTest : public ClientViewTest {
protected:
    void SetUp() override {
        ClientViewTest::SetUp();
        Load(c_Model);
    }
    const KEL_Unit* UnitOf(const char* path) const { return AsUnit(Item(path)); }
    /// The texts, the none entry first and the others in order of name: a unit lists its data items in the
    /// order that they met it.
    std::vector<std::string> Texts(const std::vector<item::ItemChoice>& choices) const {
        std::vector<std::string> texts;
        texts.reserve(choices.size());
        for (const item::ItemChoice& c : choices)
            texts.push_back(c.text);
        const bool none = !choices.empty() && !choices.front().item;
        std::sort(texts.begin() + (none ? 1 : 0), texts.end());
        return texts;
    }
    std::string Full(const char* path) const { return item::FullName(Item(path)); }
};

TEST_F(ItemChoicesTest, OffersClassificationsPalettesAndGridsThatFit) {
    const KEL_DataItem* height = AsDataItem(Item("Height"));
    EXPECT_EQ(Texts(item::ClassificationChoices(height, ValueTypeId::UInt8, {}, "<none>")),
              (std::vector<std::string>{"<none>", Full("HeightBreaks")}));
    // A class unit of another type offers nothing, not even the none entry.
    EXPECT_TRUE(item::ClassificationChoices(height, ValueTypeId::UInt32, {}, "<none>").empty());
    // Without a type: whatever can be a domain.
    EXPECT_EQ(Texts(item::ClassificationChoices(height, std::nullopt, {}, "<none>")).back(), Full("HeightBreaks"));

    EXPECT_EQ(Texts(item::IndexChoices(UnitOf("Zone"), "<none>")),
              (std::vector<std::string>{"<none>", Full("Zone/Plain"), "[BrushColor]:" + Full("Zone/Colour")}));
    EXPECT_EQ(Texts(item::IndexChoices(UnitOf("Kind"), "<none>")), std::vector<std::string>{Full("NotAGrid")})
        << "no none entry for a unit of 8-bit numbers";

    EXPECT_EQ(Texts(item::BaseGridChoices(UnitOf("Zone"))), std::vector<std::string>{Full("ZoneOfCell")});
    EXPECT_EQ(Texts(item::BaseGridChoices(UnitOf("Cells"))), std::vector<std::string>{item::c_NoBaseGrid});
}

// A unit keeps an empty place for a data item that went; the lists pass over it.
TEST_F(ItemChoicesTest, ItemsThatWentAreSkipped) {
    const KEL_Unit* zone = UnitOf("Zone");
    const KEL_Unit* u32 = KEL_DataItem_GetValuesUnit(AsDataItem(Item("Zone/Plain")));
    const KEL_Unit* cells = UnitOf("Cells");
    EXPECT_EQ(item::IndexChoices(zone, "<none>").size(), 3u) << "the lists are whole before the new items";
    KEL_DataItem* palette = KEL_CreateDataItem(m_Root, "GonePalette", zone, u32, 0);
    KEL_DataItem* grid = KEL_CreateDataItem(m_Root, "GoneGrid", cells, zone, 0);
    ASSERT_TRUE(palette && grid);
    // Items made after them keep the places of the removed ones from being the last.
    ASSERT_TRUE(KEL_CreateDataItem(m_Root, "LaterPalette", zone, u32, 0));
    ASSERT_TRUE(KEL_CreateDataItem(m_Root, "LaterGrid", cells, zone, 0));
    EXPECT_EQ(Texts(item::IndexChoices(zone, "<none>"))[1], Full("GonePalette"));
    KEL_TreeItem_SetAutoDelete(Item("GonePalette"));
    KEL_TreeItem_SetAutoDelete(Item("GoneGrid"));
    ASSERT_EQ(Item("GonePalette"), nullptr);
    ASSERT_EQ(Item("GoneGrid"), nullptr);
    bool holeOut = false, holeIn = false;
    for (std::uint32_t i = 0; i != KEL_Unit_GetNrDataItemsOut(zone); ++i)
        holeOut = holeOut || !KEL_Unit_GetDataItemOut(zone, i);
    for (std::uint32_t i = 0; i != KEL_Unit_GetNrDataItemsIn(zone); ++i)
        holeIn = holeIn || !KEL_Unit_GetDataItemIn(zone, i);
    ASSERT_TRUE(holeOut && holeIn) << "places kept for the items that went";

    EXPECT_EQ(Texts(item::IndexChoices(zone, "<none>")),
              (std::vector<std::string>{"<none>", Full("LaterPalette"), Full("Zone/Plain"),
                                        "[BrushColor]:" + Full("Zone/Colour")}));
    EXPECT_EQ(Texts(item::BaseGridChoices(zone)), (std::vector<std::string>{Full("LaterGrid"), Full("ZoneOfCell")}));
}

} // namespace
} // namespace kel::test
