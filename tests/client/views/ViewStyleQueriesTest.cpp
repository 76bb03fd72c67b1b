// Which views suit an item and which data items of a container line up on a domain, asked through the exported
// functions of a configuration loaded from a script: grids, features, palettes and classifications, items in a
// template, hidden items with and without administrator mode, and an item whose flags cannot be made.
#include "ClientViewTest.h"

#include "client/app/ItemHelpers.h"
#include "tree/api/DataItems.h"

#include <string>
#include <vector>

namespace kel::test {
namespace {

// clang-format off
constexpr const char* c_Model = R"kel(container vsModel {
    unit<SPoint> Cells: Range = "[{0, 0}, {3, 4})";
    unit<UInt32> Rows: nrofrows = 3;
    unit<FPoint> Coords;
    unit<UInt32> Shown: nrofrows = 3, DialogType = "map";
    unit<UInt32> ShownToo: Expr = "Shown";
    attribute<UInt8> Small (Cells): Expr = "UInt8(pointrow(id(Cells)))";
    attribute<Float32> Real (Cells): Expr = "Float32(pointrow(id(Cells)))";
    attribute<Float64> Plain (Rows): Expr = "Float64(id(Rows))";
    attribute<Coords> Where (Rows): Expr = "point(Float32(id(Rows)), Float32(id(Rows)), Coords)";
    attribute<Float64> OnShown (ShownToo): Expr = "Float64(id(ShownToo))";
    attribute<UInt32> GridColours (Cells): Expr = "UInt32(pointrow(id(Cells)))", DialogType = "Palette";
    attribute<UInt32> RowColours (Rows): Expr = "UInt32(id(Rows))", DialogType = "palette";
    attribute<UInt32> RowBreaks (Rows): Expr = "UInt32(id(Rows))", DialogType = "CLASSIFICATION";
    container Deep { container Sub { attribute<Float64> x (Rows): Expr = "Float64(id(Rows))"; } }
    container Flat {
        attribute<Float64> a (Rows): Expr = "Float64(id(Rows))";
        attribute<Float64> b (Cells): Expr = "Float64(pointrow(id(Cells)))";
        attribute<Float64> c (Rows): Expr = "2.0 * Float64(id(Rows))";
        container Z { attribute<Float64> d (Rows): Expr = "3.0 * Float64(id(Rows))"; }
    }
    container Hiding {
        attribute<Float64> h (Rows): Expr = "Float64(id(Rows))", IsHidden = "True";
        attribute<Float64> v (Rows): Expr = "Float64(id(Rows))";
        container Inside: IsHidden = "True" { attribute<Float64> u (Rows): Expr = "Float64(id(Rows))"; }
    }
    container Model: IsTemplate = "True" {
        attribute<Float64> t (Cells): Expr = "Float64(pointrow(id(Cells)))";
        container Colours: DialogType = "Palette";
    }
    container Empty;
    container Broken { attribute<Float64> nodomain: Expr = "1.0"; }
})kel";
// clang-format on

class ViewStyleQueriesTest : public ClientViewTest {
protected:
    void SetUp() override {
        ClientViewTest::SetUp();
        Load(c_Model);
    }
    void TearDown() override {
        VWR_SetAdminMode(false);
        ClientViewTest::TearDown();
    }
    const KEL_Unit* DomainOf(const char* path) {
        return KEL_DataItem_GetDomainUnit(KEL_TreeItem_AsAbstrDataItem(Item(path)));
    }
    /// The names of the data items that the container queries find on the domain, in their order.
    std::vector<std::string> Found(const char* container, const KEL_Unit* domain, int depth, bool hidden) {
        std::vector<std::string> names;
        const std::uint32_t n = VWR_DataContainer_GetItemCount(Item(container), domain, depth, hidden);
        for (std::uint32_t i = 0; i != n; ++i) {
            const KEL_DataItem* d = VWR_DataContainer_GetItem(Item(container), domain, i, depth, hidden);
            names.push_back(d ? KEL_TreeItem_GetName(AsItem(d)) : "(none)");
        }
        EXPECT_EQ(VWR_DataContainer_GetItem(Item(container), domain, n, depth, hidden), nullptr)
            << container << ": past the last";
        return names;
    }
};

TEST_F(ViewStyleQueriesTest, FlagsAndPreferredStylesFollowTheKindOfItem) {
    struct Case {
        const char* path;
        std::uint32_t flags, style;
    };
    // 0x1 map, 0x2 table, 0x4 rule, 0x8 classification, 0x10 palette, 0x40 sub-items, 0x80 container table,
    // 0x100 histogram; the schema views 0x3E00 always.
    const Case cases[] = {
        {"Small", 0x3E00 | 0x1 | 0x2 | 0x4 | 0x100, 0},
        {"Real", 0x3E00 | 0x1 | 0x2 | 0x4, 0},
        {"Plain", 0x3E00 | 0x2 | 0x4, 1},
        {"Where", 0x3E00 | 0x1 | 0x2 | 0x4, 0},
        {"OnShown", 0x3E00 | 0x1 | 0x2 | 0x4, 0},
        {"GridColours", 0x3E00 | 0x10 | 0x1 | 0x2 | 0x4 | 0x100, 0},
        {"RowColours", 0x3E00 | 0x10 | 0x2 | 0x4 | 0x100, 4},
        {"RowBreaks", 0x3E00 | 0x8 | 0x2 | 0x4 | 0x100, 3},
        {"Deep", 0x3E00 | 0x40, 6},
        {"Flat", 0x3E00 | 0x40 | 0x80, 7},
        {"Model/t", 0x3E00, 5},
        {"Model/Colours", 0x3E00, 5},
        {"Empty", 0x3E00, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VWR_GetViewStyleFlags(Item(c.path)), c.flags) << c.path;
        EXPECT_EQ(VWR_GetDefaultViewStyle(Item(c.path)), c.style) << c.path;
        for (std::uint32_t style = 0; style != 40; ++style)
            EXPECT_EQ(VWR_CanUseViewStyle(Item(c.path), style), ((c.flags >> (style % 32)) & 1) != 0)
                << c.path << " style " << style;
    }
    EXPECT_TRUE(s_Errors.empty()) << s_Errors.front();
}

// Flags that cannot be made are 0: no view suits the item, and its preferred style is that of a plain item.
TEST_F(ViewStyleQueriesTest, AnItemWhoseFlagsFailHasNoViewAndSaysWhy) {
    EXPECT_EQ(VWR_GetViewStyleFlags(Item("Broken")), 0u);
    EXPECT_EQ(VWR_GetDefaultViewStyle(Item("Broken")), 5u);
    EXPECT_FALSE(VWR_CanUseViewStyle(Item("Broken"), 9));
    ASSERT_FALSE(s_Errors.empty());
    EXPECT_NE(s_Errors.back().find("nodomain"), std::string::npos) << s_Errors.back();
}

TEST_F(ViewStyleQueriesTest, ContainerQueriesWalkDownToTheirDepthAndSkipHiddenItemsOutsideAdminMode) {
    const KEL_Unit* rows = DomainOf("Flat/a");
    EXPECT_EQ(VWR_DataContainer_GetDomain(Item("Flat"), 1, false), rows);
    EXPECT_EQ(Found("Flat", rows, 1, false), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Found("Flat", rows, 2, false), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(Found("Flat", DomainOf("Flat/b"), 1, false), (std::vector<std::string>{"b"}));
    EXPECT_EQ(VWR_DataContainer_GetDomain(Item("Deep"), 1, false), nullptr) << "two levels down";
    EXPECT_EQ(VWR_DataContainer_GetDomain(Item("Deep"), 2, false), rows);

    // A hidden item counts only when hidden items are asked for, and so do the items below a hidden container.
    EXPECT_EQ(Found("Hiding", rows, 2, false), (std::vector<std::string>{"v"}));
    EXPECT_EQ(Found("Hiding", rows, 2, true), (std::vector<std::string>{"h", "v", "u"}));
    EXPECT_EQ(VWR_DataContainer_GetDomain(Item("Hiding/h"), 0, false), nullptr);
    EXPECT_EQ(VWR_DataContainer_GetDomain(Item("Hiding/h"), 0, true), rows);
    // A container whose data items are all hidden makes a table in administrator mode only.
    EXPECT_EQ(VWR_GetViewStyleFlags(Item("Hiding/Inside")), 0x3E40u);
    VWR_SetAdminMode(true);
    EXPECT_EQ(VWR_GetViewStyleFlags(Item("Hiding/Inside")), 0x3EC0u);
    VWR_SetAdminMode(false);
    EXPECT_EQ(VWR_GetViewStyleFlags(Item("Hiding/Inside")), 0x3E40u);
    EXPECT_TRUE(s_Errors.empty()) << s_Errors.front();
}

} // namespace
} // namespace kel::test
