// What a legend and a palette editor show of the classes of a map, compared with the pixels that the map draws
// for them, after the user changed the classes' colours in the editor.
#include "MapJourneySupport.h"

#include "viewer/map/Legend.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/themes/Palette.h"

#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kel::test {
namespace {

// clang-format off
/// The heights 5, 15, 25 and 35 over the four quadrants of the soil grid, classified by four classes of ten.
const std::string HeightsModel = std::string(R"kel(container lmModel {
  unit<UInt8> Band: nrofrows = 4 {
    attribute<Float64> Breaks: DialogType = "Classification", [0, 10, 20, 30];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
  }
  attribute<Float64> Height (Land): Expr = "Float64(Land/GridData) * 10.0 + 5.0", cdf = "Band/Breaks";
)kel") + SoilGridUnits + "}\n";
// clang-format on

/// The soils, and a copy of them calculated by a rule.
const std::string CopiedSoilModel = std::string(R"kel(container lmModel {
  attribute<Soil> Copied (Land): Expr = "Land/GridData";
)kel") + SoilGridUnits + "}\n";

class LegendAndMapAgreeJourneysTest : public MapJourneyTest {
protected:
    explicit LegendAndMapAgreeJourneysTest(int complaintsFrom = c_ErrorSeverity) : MapJourneyTest(complaintsFrom) {}
    void Start(const std::string& model = HeightsModel) {
        Write("data/soil.asc", QuadrantSoilGrid);
        ASSERT_TRUE(OpenMapWorkbench("cfg/lmModel.kel", model)) << Failures();
    }
    /// The export tool of the map with its tiles going to `base`, the box that offers them answered with OK; the
    /// text that the box offered, empty when none opened.
    QString ExportTiles(KelControl* map, const std::filesystem::path& base) {
        TreeItem* context = PortOf(map).GetContext();
        TreeItem* settings = context->GetSubTreeItemByID(TokenID("ExportSettings"));
        if (!settings)
            settings = context->CreateItem(TokenID("ExportSettings"));
        WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(base.string().c_str()));
        QString offered;
        AnswerNextDialog([&offered](QWidget* box) {
            if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                offered = label->text();
            for (QPushButton* button : box->findChildren<QPushButton*>())
                if (button->text().remove('&') == "OK")
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        ClickTool(map, "sbExport");
        DrawAll();
        return offered;
    }
};

// A class made transparent in the palette editor ("Set to transparant") is no longer drawn on the map, and its
// swatch in the legend and in the editor shows what the map shows there; the other classes keep their colours in
// all three. The swatches of a colour without value showed the grey of cells without a class, which the map draws
// nowhere for them.
TEST_F(LegendAndMapAgreeJourneysTest, AClassMadeTransparentShowsInItsSwatchesAsOnTheMap) {
    Start();
    const auto [map, editor, frame] = OpenMapAndPaletteEditor("Height");
    ASSERT_TRUE(map && editor) << Failures();
    PaletteControl& palette = *editor->GetControl().GetPalette();
    ASSERT_EQ(palette.NrRows(), 4u);
    const QPoint secondSwatch = palette.GetColumn(0)->CellRect(1).center();
    QTest::mouseClick(frame, Qt::LeftButton, {}, secondSwatch);
    ChooseInNextPopup({"Change Color", "Set to transparant"});
    RightClick(frame, secondSwatch);
    DrawAll();
    EXPECT_EQ(ValuesOf("Band/BrushColor", 4), QStringList({"200", "null", "13107200", "51400"}));
    // The cursor leaves the colour cell, so that the swatch is seen without the highlight of the cursor.
    QTest::mouseClick(frame, Qt::LeftButton, {}, palette.GetColumn(1)->CellRect(3).center());
    DrawAll();

    BringForward(map);
    const auto* entry = static_cast<const LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(entry);
    // The classes lie in the four quadrants of the grid, the first at its top left.
    const QColor onMap[] = {CellColour(map, 0, 0), CellColour(map, 0, 3), CellColour(map, 3, 0), CellColour(map, 3, 3)};
    EXPECT_EQ(onMap[0], QColor(200, 0, 0));
    EXPECT_NE(onMap[1], QColor(0, 200, 0));
    EXPECT_NE(onMap[1], QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex))))
        << "the map does not draw the transparent class as cells without a class";
    EXPECT_EQ(onMap[2], QColor(0, 0, 200));
    EXPECT_EQ(onMap[3], QColor(200, 200, 0));
    for (SizeT band = 0; band != 4; ++band) {
        SCOPED_TRACE(band);
        EXPECT_EQ(Pixel(map, entry->ClassBox(band).center()), onMap[band]) << "the legend's swatch";
    }
    BringForward(frame);
    for (UInt32 band = 0; band != 4; ++band) {
        SCOPED_TRACE(band);
        EXPECT_EQ(Pixel(frame, palette.GetColumn(0)->CellRect(band).center()), onMap[band]) << "the editor's swatch";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

class FailedLayerExportJourneysTest : public LegendAndMapAgreeJourneysTest {
protected:
    // The failure that the journey brings about is logged as errors; exceptions and failed checks still count.
    FailedLayerExportJourneysTest() : LegendAndMapAgreeJourneysTest(c_WordsOnly) {}
};

// A map whose shown layer cannot be drawn, taken up from its desktop after its rule broke in the file: the legend
// marks the layer as failed, and the export of the map's tiles, which have no legend, is refused with the layer's
// reason instead of writing tiles without it. Before the rule broke the same map exported its tiles. The export
// used to write blank tiles and say nothing.
TEST_F(FailedLayerExportJourneysTest, AMapWhoseLayerFailedIsNotExportedAsIfItWereWhole) {
    namespace fs = std::filesystem;
    Start(CopiedSoilModel);
    NewDesktop("Maps");
    DrawAll();
    KelControl* map = OpenMap("Copied");
    ASSERT_TRUE(map && map->View()) << Failures();
    EXPECT_TRUE(ExportTiles(map, m_Folder / "tiles/whole").startsWith("Export ")) << Failures();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_TRUE(fs::exists(m_Folder / "tiles/whole_0_0.bmp"));
    ChooseMenu({"&File", "Save Desktop to &File"});
    std::string broken = CopiedSoilModel;
    const std::string rule = "Expr = \"Land/GridData\"";
    broken.replace(broken.find(rule), rule.size(), "Expr = \"Land/GridData + NoSuchThing\"");
    Write("cfg/lmModel.kel", broken);
    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    m_Errors.clear();
    // The failure is logged where the layer could not be drawn.
    const std::string logged = m_Complaints.Take();
    EXPECT_NE(logged.find("Exception while drawing"), std::string::npos) << logged;

    ASSERT_EQ(Windows().size(), 1u) << Failures();
    map = FrameOf(Windows().front());
    ASSERT_TRUE(map && map->View());
    ASSERT_FALSE(GridOf(map).FailReason().isEmpty()) << "the legend shows the layer as failed";
    ExportTiles(map, m_Folder / "tiles/broken");
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors.front().contains("The map is not exported, as its layer Copied could not be drawn"))
        << Failures();
    EXPECT_TRUE(m_Errors.front().contains("NoSuchThing")) << Failures();
    EXPECT_FALSE(fs::exists(m_Folder / "tiles/broken_0_0.bmp")) << "no tile without the layer";
    m_Errors.clear();
    // The refusal is logged as the exception that it is.
    const std::string refused = m_Complaints.Take();
    EXPECT_NE(refused.find("could not be drawn"), std::string::npos) << refused;
}

// An export of a map in several tiles that cannot write one of them, here a later one whose name a folder holds,
// writes none: the tiles of the export before stay as they were, no working file is left beside them, and the
// error box names the tile. The tiles before the one that failed had taken the old tiles' places, a set that
// looked whole and was half of each export.
TEST_F(FailedLayerExportJourneysTest, AnExportThatFailsAtALaterTileLeavesTheTilesBefore) {
    namespace fs = std::filesystem;
    Start(CopiedSoilModel);
    KelControl* map = OpenMap("Copied");
    ASSERT_TRUE(map && map->View()) << Failures();
    TreeItem* settings = PortOf(map).GetContext()->CreateItem(TokenID("ExportSettings"));
    WriteParam<IPoint>(settings, "MaxNrSubDotsPerTile", IPoint(200, 200));
    EXPECT_TRUE(ExportTiles(map, m_Folder / "tiles/soil").startsWith("Export ")) << Failures();
    ASSERT_TRUE(m_Errors.isEmpty()) << Failures();
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(m_Folder / "tiles"))
        written.push_back(entry.path());
    ASSERT_GT(written.size(), 2u) << "an export in several tiles";
    for (const fs::path& tile : written)
        std::ofstream(tile) << "before";
    // The tile of the top row, first column, is written last of its row and after every lower row.
    const fs::path blocked = m_Folder / "tiles/soil_0_0.bmp";
    ASSERT_TRUE(fs::exists(blocked));
    fs::remove(blocked);
    fs::create_directory(blocked);

    ExportTiles(map, m_Folder / "tiles/soil");
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors.front().contains("soil_0_0.bmp")) << Failures();
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_Folder / "tiles")) {
        if (entry.path() == blocked)
            continue;
        ++files;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(text == "before") << entry.path() << " was written over";
    }
    EXPECT_EQ(files, written.size() - 1) << "no working file stays";
    m_Errors.clear();
    m_Complaints.Take();
}

// clang-format off
/// Three sites whose values are all undefined, so that the layer has no classes when its map opens.
const std::string UndefinedSitesModel = R"kel(container lmModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Sites: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{100, 100}, {500, 500}, {900, 900}];
    attribute<Float64> Value: [null, null, null];
  }
}
)kel";
// clang-format on

// A layer whose values were all undefined gets values through a new rule: the map draws them in the classes made
// for them, and the legend shows those classes in the colours that the map draws. The legend kept the entry
// without classes that it had made for the undefined values, beside a map of three colours.
TEST_F(LegendAndMapAgreeJourneysTest, ALayerThatGetsValuesShowsItsNewClassesInTheLegend) {
    Start(UndefinedSitesModel);
    KelControl* map = OpenMap("Sites/Value");
    ASSERT_TRUE(map && map->View()) << Failures();
    const auto* entry = static_cast<const LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->ClassBox(0).isEmpty()) << "no classes of undefined values";

    KelSession::Call(
        [&] { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(Item("Sites/Value")), "Float64(id(Sites)) * 10.0"); });
    DrawAll();
    entry = static_cast<const LayerControl*>(LegendOf(map).GetEntry(0));
    ASSERT_TRUE(entry);
    const QColor onMap[] = {Pixel(map, At(map, {100, 100})), Pixel(map, At(map, {500, 500})),
                            Pixel(map, At(map, {900, 900}))};
    EXPECT_NE(onMap[0], onMap[1]);
    EXPECT_NE(onMap[1], onMap[2]);
    for (SizeT site = 0; site != 3; ++site) {
        SCOPED_TRACE(site);
        ASSERT_FALSE(entry->ClassBox(site).isEmpty()) << "a row for each value's class";
        EXPECT_EQ(Pixel(map, entry->ClassBox(site).center()), onMap[site]) << "the legend's swatch";
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
