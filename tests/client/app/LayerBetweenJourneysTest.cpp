// A map of three layers whose middle one fails: the grid below it and the post above it draw their values, the one
// that failed is red with its reason and draws nothing, as opened and after each of two updates, and once its rule is
// mended it draws its plot between the two others.
#include "MapJourneySupport.h"

#include <QTest>

#include <string>
#include <vector>

namespace kel::test {
namespace {

// clang-format off
const char* const ThreeLayersModel = R"kel(container lbModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Land: Expr = "range(gridset(World, point(250.0, 250.0, World), point(0.0, 0.0, World), SPoint), point(Int16(0), Int16(0), SPoint), point(Int16(4), Int16(4), SPoint))";
  attribute<Float32> Base (Land): Expr = "Float32(pointcol(id(Land)))";
  unit<UInt32> Corners: nrofrows = 5 {
    attribute<World> At: [{0, 0}, {0, 500}, {500, 500}, {500, 0}, {0, 0}];
  }
  unit<UInt32> Plots: nrofrows = 1, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, value(id(Corners) * 0, Plots), id(Corners))";
    attribute<Float64> H: Expr = "const(5.0, Plots)", IntegrityCheck = "H < 2.0";
  }
  unit<UInt32> Posts: nrofrows = 1, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{875, 875}];
    attribute<Float64> V: [1];
  }
}
)kel";
// clang-format on

class LayerBetweenJourneysTest : public MapJourneyTest {
protected:
    LayerBetweenJourneysTest() : MapJourneyTest(c_WordsOnly) {}
    void Start() {
        JourneyTestBase::Start(TracedSettings(1));
        ASSERT_TRUE(Open(Write("lbModel.kel", ThreeLayersModel))) << Failures();
        m_Window->resize(1400, 900);
    }
    static const LayerControl* Entry(KelControl* map, const char* caption) {
        LayerControlSet& legend = LegendOf(map);
        for (SizeT i = 0; i != legend.NrEntries(); ++i)
            if (auto* entry = dynamic_cast<const LayerControl*>(legend.GetEntry(i)))
                if (entry->GetLayer()->GetCaption() == caption)
                    return entry;
        return nullptr;
    }
    static bool ShowsFailed(KelControl* map, const LayerControl& entry) {
        const QRect caption = entry.CaptionRect();
        return Pixel(map, QPoint(caption.left() + 2, caption.center().y())) ==
               QColor::fromRgb(ToArgb(LayerControl::c_FailedColor));
    }
    /// The colours of the grid's cells, row by row.
    static std::vector<QColor> Cells(KelControl* map) {
        std::vector<QColor> colours;
        for (int row = 0; row != 4; ++row)
            for (int col = 0; col != 4; ++col)
                colours.push_back(CellColour(map, row, col));
        return colours;
    }
};

TEST_F(LayerBetweenJourneysTest, TheLayersAroundAFailedOneDrawTheirValuesUntilItIsMended) {
    Start();
    KelControl* map = OpenDefaultView("Base");
    ASSERT_TRUE(map && map->View()) << Failures();
    const std::vector<QColor> grid = Cells(map);
    ASSERT_NE(grid[0], grid[3]) << "the grid draws its values";
    DropItem(map, "Plots/H");
    DropItem(map, "Posts/V");
    m_Errors.clear();
    const LayerControl* base = Entry(map, "Base");
    const LayerControl* plots = Entry(map, "H");
    const LayerControl* posts = Entry(map, "V");
    ASSERT_TRUE(base && plots && posts);
    // The post lies in the grid's last cell, the plot over its first two rows and columns.
    const int postCell = 15;
    std::vector<QColor> withPost = grid;
    withPost[postCell] = CellColour(map, 3, 3);
    ASSERT_NE(withPost[postCell], grid[postCell]) << "the post is drawn over the grid";
    auto showsFailure = [&](const char* when) {
        SCOPED_TRACE(when);
        DrawAll();
        EXPECT_TRUE(plots->GetLayer()->FailReason().contains("fail the test of H < 2.0"))
            << plots->GetLayer()->FailReason().toStdString();
        EXPECT_TRUE(ShowsFailed(map, *plots));
        EXPECT_FALSE(ShowsFailed(map, *base));
        EXPECT_FALSE(ShowsFailed(map, *posts));
        EXPECT_EQ(Cells(map), withPost) << "the layers around the failed one are not drawn as they are";
    };
    showsFailure("opened");
    EXPECT_EQ(PassesUntilIdle(), 0) << "the failed layer is drawn again and again";
    for (const char* when : {"updated", "updated again"}) {
        ClickItem("Plots/H");
        ChooseMenu({"&Edit", "&Update Treeitem"});
        DrawAll();
        BringForward(map);
        EXPECT_FALSE(m_Errors.isEmpty()) << when;
        m_Errors.clear();
        m_Complaints.Take();
        showsFailure(when);
    }

    ApplyRule("Plots/H", "const(1.0, Plots)");
    BringForward(map);
    DrawAll();
    EXPECT_TRUE(plots->GetLayer()->FailReason().isEmpty()) << plots->GetLayer()->FailReason().toStdString();
    EXPECT_FALSE(ShowsFailed(map, *plots));
    const std::vector<QColor> mended = Cells(map);
    // The plot's one value takes the first colour of the palette, which the grid's first column has as well.
    for (int cell : {0, 4, 5})
        EXPECT_EQ(mended[cell], mended[1]) << "the mended plot is not drawn with one fill over cell " << cell;
    EXPECT_NE(mended[1], grid[1]) << "the mended plot is not drawn";
    for (int cell : {2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14})
        EXPECT_EQ(mended[cell], grid[cell]) << "the grid beside the plot changed at cell " << cell;
    EXPECT_EQ(mended[postCell], withPost[postCell]) << "the post is no longer drawn on top";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_EQ(PassesUntilIdle(), 0);
}

} // namespace
} // namespace kel::test
