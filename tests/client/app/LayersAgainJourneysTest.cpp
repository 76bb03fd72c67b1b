// Maps driven through the main window as a user does, looked at once more: the ruled rectangle that a stored map
// keeps among its layers, and the labels of polygons.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "core/objects/Class.h"
#include "core/objects/PropDef.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphicGrid.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"

#include <QTest>

#include <cmath>

namespace kel::test {
namespace {

// clang-format off
const char* const RulerModel = R"kel(container laModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {10, 10})";
  unit<UInt32> Posts: nrofrows = 2 {
    attribute<World> At: [{0, 0}, {10, 10}];
  }
  unit<UInt32> Corners: nrofrows = 8 {
    attribute<World> At: [{1, 1}, {1, 4}, {4, 4}, {4, 1}, {6, 6}, {6, 9}, {9, 9}, {9, 6}];
    attribute<Fields> Field: Expr = "value(id(Corners) / 4, Fields)";
    attribute<Plots> Plot: Expr = "value(id(Corners) / 4, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Fields: nrofrows = 2 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Field, Corners/Rank)";
    attribute<String> Name: DialogType = "LabelText", ["North", "South"];
  }
  unit<UInt32> Plots: nrofrows = 2 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
  }
  parameter<World> RulerTL: [{3, 3}];
  parameter<World> RulerBR: [{7, 7}];
}
)kel";
// clang-format on

class LayersAgainJourneysTest : public MapJourneyTest {
protected:
    void Start(const char* model) {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cfg/laModel.kel", model))) << Failures();
    }
    /// Opens a map of the posts in a new desktop "Work", adds a ruled rectangle between /RulerTL and /RulerBR to
    /// its stored layers, as a model of views would, and opens the desktop again: `map` is then the map that came
    /// back, drawn.
    void OpenStoredRuler(KelControl*& map) {
        NewDesktop("Work");
        map = OpenMap("Posts/At");
        ASSERT_TRUE(map && map->View()) << Failures();
        TreeItem* context = PortOf(map).GetContext();
        ASSERT_TRUE(context);
        // Leaving the desktop stores the map.
        OpenDesktop("<Default Desktop>");
        ASSERT_TRUE(Windows().empty());
        TreeItem* contents = context->GetSubTreeItemByID(TokenID(ViewPort::c_ContentsName));
        ASSERT_TRUE(contents);
        TreeItem* ruler = contents->CreateItem(TokenID("GraphicGrid0"));
        TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogType"))->SetValueAsCharArray(ruler, "GraphicGrid");
        WriteParam<SharedStr>(ruler, "TL", SharedStr("/RulerTL"));
        WriteParam<SharedStr>(ruler, "BR", SharedStr("/RulerBR"));
        OpenDesktop("Work");
        ASSERT_EQ(Windows().size(), 1u) << Failures();
        map = FrameOf(Windows()[0]);
        ASSERT_TRUE(map && map->View());
        DrawAll();
    }
};

// A map stored in a desktop with a ruled rectangle among its layers shows the rectangle filled light yellow with a
// blue line at every world unit; the ruling goes on one step beyond the right and the bottom edge of the filled
// area, past which the map is white.
TEST_F(LayersAgainJourneysTest, TheRulingOfAStoredGraphicGridReachesOneStepBeyondItsArea) {
    Start(RulerModel);
    KelControl* map = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenStoredRuler(map));
    SavePicture(map, "ruler");
    ASSERT_TRUE(dynamic_cast<GraphicGrid*>(PortOf(map).GetLayerSet().GetEntry(1))) << "the ruler came back";

    const Transformation<double>& t = PortOf(map).WorldToDevice();
    const double step = std::abs(t.m_Factor.second);
    ASSERT_GT(step, 8) << "the lines lie apart";
    ASSERT_DOUBLE_EQ(std::abs(t.m_Factor.first), step);
    // Rows 3 to 7 and columns 3 to 7; the bottom edge is row 7 where rows run down the window, else row 3.
    const bool down = t.m_Factor.first > 0;
    const double pastBottom = down ? 8 : 2, halfPastBottom = down ? 7.5 : 2.5;
    const QColor fill = QColor::fromRgba(GraphicGrid::c_Fill), line = QColor::fromRgba(GraphicGrid::c_Line);
    auto colourAt = [&](double row, double col) { return Pixel(map, At(map, DPoint(row, col))); };
    EXPECT_EQ(colourAt(4.5, 4.5), fill);
    EXPECT_EQ(colourAt(4, 4.5), line);
    EXPECT_EQ(colourAt(4.5, 4), line);
    // Beyond the right edge the lines across go on for one step, and one line down stands a step past the edge.
    EXPECT_EQ(colourAt(4, 7.5), line) << "a line across beyond the right edge";
    EXPECT_EQ(colourAt(4.5, 7.5), QColor(Qt::white)) << "no fill there";
    EXPECT_EQ(colourAt(4.5, 8), line) << "the line down a step past the right edge";
    // Below the bottom edge alike.
    EXPECT_EQ(colourAt(pastBottom, 4.5), line) << "the line across a step past the bottom edge";
    EXPECT_EQ(colourAt(halfPastBottom, 4), line) << "a line down beyond the bottom edge";
    EXPECT_EQ(colourAt(halfPastBottom, 4.5), QColor(Qt::white));
    // Further out there is nothing of the ruler.
    EXPECT_EQ(colourAt(4, 8.5), QColor(Qt::white));
    EXPECT_EQ(colourAt(4.5, 9), QColor(Qt::white));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A ruled rectangle whose corners a rule calculates keeps them for as long as the map shows it: it is drawn from
// their values, and deleting a corner from the tree while the map is open is refused as for any item that others
// refer to; the rectangle goes on drawing.
TEST_F(LayersAgainJourneysTest, AStoredGraphicGridKeepsTheCornersThatItShows) {
    // clang-format off
    const char* const model = R"kel(container laModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {10, 10})";
  unit<UInt32> Posts: nrofrows = 2 {
    attribute<World> At: [{0, 0}, {10, 10}];
  }
  parameter<World> RulerTL: Expr = "point(3.0, 3.0, World)";
  parameter<World> RulerBR: Expr = "point(7.0, 7.0, World)";
}
)kel";
    // clang-format on
    Start(model);
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    KelControl* map = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenStoredRuler(map));
    const QColor fill = QColor::fromRgba(GraphicGrid::c_Fill);
    auto colourAt = [&](double row, double col) { return Pixel(map, At(map, DPoint(row, col))); };
    EXPECT_EQ(colourAt(4.5, 4.5), fill) << "the calculated corners span the ruler";

    ClickItem("RulerTL");
    m_Answer = true;
    ChooseMenu({"&Edit", "Delete TreeItem"});
    DrawAll();
    EXPECT_NE(Item("RulerTL"), nullptr) << "the corner that the map shows stays";
    ASSERT_EQ(m_Messages.size(), 1) << Failures();
    EXPECT_TRUE(m_Messages[0].contains("has other items referring to it")) << m_Messages[0].toStdString();
    PortOf(map).InvalidateDraw();
    DrawAll();
    EXPECT_EQ(colourAt(4.5, 4.5), fill);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A map of polygons whose model gives them no labels offers no label theme made of the shapes themselves: with
// the labels switched on through "Select SubLayer(s)" nothing is written on the polygons, where the text of
// their corner points was. Polygons whose model names their labels show those.
TEST_F(LayersAgainJourneysTest, PolygonsAreNotLabelledWithTheirOwnCornerPoints) {
    Start(RulerModel);
    for (const char* path : {"Plots/Shape", "Fields/Shape"}) {
        SCOPED_TRACE(path);
        const bool named = std::string_view(path) == "Fields/Shape";
        KelControl* map = OpenMap(path);
        ASSERT_TRUE(map && map->View()) << Failures();
        const Theme* labels = LayerOf(map).GetTheme(AspectNr::LabelText);
        ASSERT_EQ(labels != nullptr, named);
        auto* entry = dynamic_cast<LayerControl*>(LegendOf(map).GetEntry(0));
        ASSERT_TRUE(entry);
        ChooseInNextPopup({"Select SubLayer(s)", "Label", "Visible"});
        RightClick(map, entry->CaptionRect().center());
        DrawAll();
        ASSERT_FALSE(LayerOf(map).IsGroupHidden(AspectGroup::Label));
        SavePicture(map, named ? "named-fields" : "plots");
        if (named) {
            EXPECT_EQ(labels->GetThemeAttr(), AsDataItem(Item("Fields/Name")));
        }
        EXPECT_EQ(InkAround(map, DPoint(2.5, 2.5)) > 0, named) << "a label on the first polygon";
        EXPECT_EQ(InkAround(map, DPoint(7.5, 7.5)) > 0, named) << "a label on the second polygon";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
