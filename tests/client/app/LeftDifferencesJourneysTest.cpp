// Journeys through maps, tables and palette editors driven as a user does, checking what each shows: the outline
// of a polygon whose ring does not come back to its first point, the shares of a column of a domain kept in tiles,
// the focus that a grid layer below the active one keeps, a classification read from a file dropped on a palette
// editor, the columns of the table of a unit and the grey legend entry of a hidden layer.
#include "MapJourneySupport.h"

#include "client/app/MainWindow.h"
#include "client/pages/DetailPanel.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/PaletteControl.h"

#include <QTest>
#include <QTextBrowser>

namespace kel::test {
namespace {

// clang-format off
const char* const LeftModel = R"kel(container ldModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 4 {
    attribute<World> At: [{100, 100}, {100, 800}, {800, 800}, {800, 100}];
    attribute<Plots> Plot: Expr = "value(id(Corners) * 0, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners)";
  }
  unit<UInt32> Plots: nrofrows = 1 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
  }
  unit<UInt32> Wells: nrofrows = 6;
  unit<UInt32> TiledWells: Expr = "TiledUnit(convert(2, Wells))" {
    attribute<Float64> Depth: [1, 7, 4, 12, 0, 16];
  }
  unit<SPoint> Land: Range = "[{0, 0}, {2, 3})";
  attribute<UInt8> Soil (Land): [0, 1, 2, 3, 4, 5];
  attribute<UInt8> Crop (Land): [50, 40, 30, 20, 10, 0];
  unit<UInt32> Posts: Expr = "TiledUnit(convert(2, Wells))" {
    attribute<Posts> Where (Land): [0, 1, 2, 3, 4, 5];
    attribute<Float64> Height: [1, 7, 4, 12, 0, 16];
    attribute<Bool> High: Expr = "Height > 5.0";
  }
  unit<UInt32> Plain: nrofrows = 6 {
    attribute<Float64> Height: [1, 7, 4, 12, 0, 16];
    attribute<Plain> Where (Land): [0, 1, 2, 3, 4, 5];
  }
  unit<DPoint> Field: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})", DialogData = "Huts/Size;Pits/Depth";
  unit<UInt32> Huts: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<Field> At: [{100, 100}, {900, 900}];
    attribute<UInt8> Size: [1, 2];
  }
  unit<UInt32> Pits: nrofrows = 2, DialogType = "map", DialogData = "At" {
    attribute<Field> At: [{100, 900}, {900, 100}];
    attribute<Float32> Depth: [1.5, 7];
  }
  unit<UInt32> Farms: nrofrows = 2 {
    attribute<Field> At: [{300, 700}, {700, 300}];
  }
  unit<UInt32> Bands: StorageName = "%projDir%/data/bands.csv", StorageType = "gdal.vect" {
    attribute<Float64> Low: DialogType = "Classification";
    attribute<Float64> Written: DialogType = "Classification", [0, 3, 6];
  }
}
)kel";
// clang-format on

class LeftDifferencesJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        Write("data/bands.csv", "Low,Name\n0,low\n5,mid\n10,high\n");
        Write("data/bands.csvt", "Real,String\n");
        ASSERT_TRUE(Open(Write("cfg/ldModel.kel", LeftModel))) << Failures();
    }
    /// The column of the table that shows the attribute of that name; null where none does.
    static DataItemColumn* ColumnOf(KelControl* table, const char* name, SizeT* at = nullptr) {
        for (SizeT j = 0; j < TableOf(table).NrEntries(); ++j)
            if (const AbstrDataItem* attr = TableOf(table).GetColumn(j)->GetActiveAttr())
                if (std::string(attr->GetName()) == name) {
                    if (at)
                        *at = j;
                    return TableOf(table).GetColumn(j);
                }
        return nullptr;
    }
};

// The four corners of the plot, given without the first again at the end: a fill covers the square, its outline
// runs along three sides and leaves the side from the last corner back to the first undrawn.
TEST_F(LeftDifferencesJourneysTest, ARingThatDoesNotComeBackToItsFirstPointIsOutlinedOpen) {
    Start();
    KelControl* map = OpenMap("Plots/Shape");
    ASSERT_TRUE(map && map->View()) << Failures();
    SavePicture(map, "open-ring");
    const QColor pen = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultOutlineColor));
    const QColor green = QColor::fromRgb(ToArgb(FeatureLayer::c_DefaultFillColor));
    auto penAround = [&](DPoint world) {
        return PixelsAround(map, world, 3, 3, [&](const QColor& p) { return p == pen; });
    };
    // With its brush group shown, the fill is closed.
    LayerOf(map).ToggleGroupHidden(AspectGroup::Brush, true);
    DrawAll();
    EXPECT_EQ(Pixel(map, At(map, DPoint(450, 450))), green) << "the fill is closed";
    // The corners as the model lists them; the middle of each side between two of them.
    const DPoint corners[] = {{100, 100}, {100, 800}, {800, 800}, {800, 100}};
    auto middle = [&](int a, int b) {
        return DPoint((corners[a].first + corners[b].first) / 2, (corners[a].second + corners[b].second) / 2);
    };
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(penAround(middle(k, k + 1)), 0) << "the side from corner " << k;
    EXPECT_EQ(penAround(middle(3, 0)), 0) << "no side from the last corner back to the first";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The depths of the wells lie in three tiles of two; made relative from the header's menu, each shows its share
// of the total of all tiles, 40.
TEST_F(LeftDifferencesJourneysTest, TheRelativeDisplayOfAColumnOfATiledDomainShowsSharesOfTheWholeTotal) {
    Start();
    KelControl* table = OpenTableOf("TiledWells");
    ASSERT_TRUE(table && table->View()) << Failures();
    SizeT at = 0;
    DataItemColumn* depth = ColumnOf(table, "Depth", &at);
    ASSERT_TRUE(depth) << Failures();
    ChooseInNextPopup({"&Relative Display (as % of total)"});
    RightClick(table, HeaderRect(table, at).center());
    DrawAll();
    ASSERT_TRUE(m_Errors.isEmpty()) << Failures();
    const char* const shares[] = {"2.5 %", "17.5 %", "10 %", "30 %", "0 %", "40 %"};
    for (UInt32 row = 0; row < 6; ++row)
        EXPECT_EQ(std::string(depth->GetCellText(row).c_str()), shares[row]) << "row " << row;
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Two grids of one land in a map, the crops on top and active. A click of the information tool gives the crops the
// focus of the cell and shows its value; the soils below, not active, store the focus of the cell all the same, and
// the page shows the value of the crops, not of the soils.
TEST_F(LeftDifferencesJourneysTest, AnInactiveGridLayerStoresTheFocusOfTheClickedCellWithoutShowingIt) {
    Start();
    m_Window->SetDetailPagesVisible(true);
    KelControl* map = OpenMap("Soil");
    ASSERT_TRUE(map && map->View()) << Failures();
    DropItem(map, "Crop");
    LayerSet& layers = PortOf(map).GetLayerSet();
    ASSERT_EQ(layers.NrEntries(), 2u) << Failures();
    GraphicLayer* soil = layers.GetLayer(0);
    GraphicLayer* crop = layers.GetLayer(1);
    ASSERT_TRUE(crop->IsActive());
    ASSERT_FALSE(soil->IsActive());
    ClickTool(map, "sbInfo");
    // Cell (1, 1), element 4.
    const auto* cells = static_cast<const AbstrUnit*>(Item("Land"));
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, ToWorldTransformation(cells).Apply(DPoint(1.5, 1.5))));
    DrawAll();
    EXPECT_EQ(crop->GetFocusElement(), std::optional<UInt32>(4));
    EXPECT_EQ(soil->GetFocusElement(), std::optional<UInt32>(4)) << "stored in the inactive layer";
    const QString page = m_Window->Details()->Browser()->toPlainText();
    EXPECT_TRUE(page.contains("/Crop")) << page.toStdString();
    EXPECT_FALSE(page.contains("/Soil")) << page.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The classification read from a file is no one's to edit: dropped on the editor of a written one of the same
// class unit, it changes nothing, and the editor keeps its breaks.
TEST_F(LeftDifferencesJourneysTest, AClassificationReadFromAFileDroppedOnAPaletteEditorChangesNothing) {
    Start();
    KelControl* frame = OpenDefaultView("Bands/Written");
    EditPaletteView* editor = PaletteEditorOf(frame);
    ASSERT_TRUE(editor) << Failures();
    auto edited = [&] { return editor->GetControl().GetPalette()->GetClassification(); };
    ASSERT_EQ(edited(), AsDataItem(Item("Bands/Written")));
    DropItem(frame, "Bands/Low");
    EXPECT_EQ(edited(), AsDataItem(Item("Bands/Written"))) << "the classification of the file";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The table of a unit takes the domain of the first attribute in it and shows the attributes of that domain: the
// posts, whose first attribute places them on the land, show the land's numbers and that attribute; the plain
// unit, whose first attribute is its own, shows its numbers and that attribute, not the one on the land.
TEST_F(LeftDifferencesJourneysTest, TheTableOfAUnitShowsTheAttributesOfTheDomainOfItsFirstAttribute) {
    Start();
    const struct {
        const char* unit;
        const char* domain;
        std::vector<std::string> columns;
    } cases[] = {{"Posts", "Land", {"id", "Where"}}, {"Plain", "Plain", {"id", "Height"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        KelControl* table = OpenTableOf(c.unit);
        ASSERT_TRUE(table && table->View()) << Failures();
        std::vector<std::string> names;
        for (SizeT j = 0; j < TableOf(table).NrEntries(); ++j) {
            const AbstrDataItem* attr = TableOf(table).GetColumn(j)->GetActiveAttr();
            ASSERT_TRUE(attr);
            names.emplace_back(attr->GetName());
        }
        EXPECT_EQ(names, c.columns);
        EXPECT_EQ(TableOf(table).GetColumn(0)->GetActiveAttr()->GetAbstrDomainUnit(),
                  static_cast<const AbstrUnit*>(Item(c.domain)));
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The huts and pits lie in the background group beneath the farms. A double click on the huts' caption hides their
// layer; once the farms are the active layer again, the huts' entry shows its caption grey, and black again after
// a second double click shows the layer.
TEST_F(LeftDifferencesJourneysTest, TheLegendEntryOfAHiddenLayerIsGrey) {
    Start();
    KelControl* map = OpenMap("Farms/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    LayerControlSet& legend = LegendOf(map);
    LayerControlGroup* group = nullptr;
    LayerControl* farms = nullptr;
    for (SizeT i = 0; i < legend.NrEntries(); ++i) {
        if (auto* g = dynamic_cast<LayerControlGroup*>(legend.GetEntry(i)))
            group = g;
        if (auto* c = dynamic_cast<LayerControl*>(legend.GetEntry(i)))
            farms = c;
    }
    ASSERT_TRUE(group && farms) << Failures();
    ASSERT_EQ(group->GetLegend().NrEntries(), 2u);
    auto* huts = dynamic_cast<LayerControl*>(group->GetLegend().GetEntry(1));
    ASSERT_TRUE(huts);
    ASSERT_EQ(huts->GetLayer()->GetCaption(), QStringLiteral("Size"));
    // The pixels of the caption's text: dark ones, and grey ones of the colour of hidden entries.
    auto textPixels = [&](bool dark) {
        const QRect r = huts->CaptionRect();
        int n = 0;
        for (int y = r.top() + 2; y <= r.bottom() - 2; ++y)
            for (int x = r.left() + 2; x <= r.right() - 2; ++x) {
                const QColor p = Pixel(map, QPoint(x, y));
                n += dark ? p.lightness() < 60 : p.hslSaturation() < 30 && p.lightness() > 110 && p.lightness() < 190;
            }
        return n;
    };
    auto toggleHuts = [&] {
        QTest::mouseDClick(map, Qt::LeftButton, {}, huts->CaptionRect().topLeft() + QPoint(20, 6));
        DrawAll();
        QTest::mouseClick(map, Qt::LeftButton, {}, farms->CaptionRect().topLeft() + QPoint(20, 6));
        DrawAll();
        ASSERT_TRUE(farms->GetLayer()->IsActive());
    };
    ASSERT_GT(textPixels(true), 5) << "a shown layer's caption is black";
    toggleHuts();
    ASSERT_FALSE(huts->GetLayer()->IsVisible());
    SavePicture(map, "hidden-layer");
    EXPECT_EQ(textPixels(true), 0) << "the caption of a hidden layer";
    EXPECT_GT(textPixels(false), 5);
    toggleHuts();
    ASSERT_TRUE(huts->GetLayer()->IsVisible());
    EXPECT_GT(textPixels(true), 5);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
