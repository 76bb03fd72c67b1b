// The export settings of a map as the user meets them: the numbers of tiles and pixels that Export View offers,
// the folder it writes to, and the settings that it refuses.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "viewer/map/ExportInfo.h"
#include "viewer/scene/ContextParams.h"

#include <QDir>
#include <QPushButton>

#include <cmath>
#include <functional>
#include <optional>
#include <set>

namespace kel::test {
namespace {
// clang-format off
const std::string SitesModel = std::string(R"kel(container esModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
)kel") + SoilGridUnits + R"kel(  unit<UInt32> Sites: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
  }
}
)kel";
// clang-format on

class ExportSettingsJourneysTest : public MapJourneyTest {
protected:
    KelControl* OpenSites() {
        Write("data/soil.asc", ShiftedSoilGrid);
        if (!OpenMapWorkbench("cfg/esModel.kel", SitesModel))
            return nullptr;
        return OpenMap("Sites/At");
    }
    /// A fresh "ExportSettings" item under the map's context, with the given settings only.
    static TreeItem* FreshSettings(KelControl* map) {
        TreeItem* context = PortOf(map).GetContext();
        if (TreeItem* old = context->GetSubTreeItemByID(TokenID("ExportSettings")))
            old->EnableAutoDelete();
        return context->CreateItem(TokenID("ExportSettings"));
    }
    /// What the box of Export View offers, without the folder.
    static QString Offered(KelControl* map) {
        const QString text = map->ExportInfoText();
        return text.left(text.indexOf(" to "));
    }
};

// Paper and scale fix the tiles whatever the window: 0.1 by 0.2 metres of 600 dots an inch are 2363 by 4725 dots;
// 4725 cuts into 5 tiles of 945, 2363 has no divisor from 512 to 1024 and takes 3 tiles of 788, which waste one
// dot. A world size of a dot that agrees with the scale changes nothing; one that does not is refused. Counts of
// sub-dots that differ across and down go with dots that differ likewise.
TEST_F(ExportSettingsJourneysTest, PaperScaleAndDotSettingsGiveTheOfferedTiles) {
    KelControl* map = OpenSites();
    ASSERT_TRUE(map && map->View()) << Failures();
    PortOf(map).SetROI({{0, 0}, {500, 1000}});
    struct Case {
        const char* what;
        std::function<void(TreeItem*)> set;
        QString offered;
        std::optional<DPoint> worldSize; // rows, columns of the exported region
    };
    const Case cases[] = {
        {"paper and scale",
         [](TreeItem* e) {
             WriteParam<DPoint>(e, "PaperSize", DPoint(0.1, 0.2));
             WriteParam<Float64>(e, "Scale", 0.0001);
         },
         "Export 5 x 3 tiles of 1890 x 1576 pixels",
         DPoint(2364 * 0.0254 / 600 / 0.0001, 4725 * 0.0254 / 600 / 0.0001)},
        {"a dot's world size that agrees with the scale",
         [](TreeItem* e) {
             WriteParam<DPoint>(e, "PaperSize", DPoint(0.1, 0.2));
             WriteParam<Float64>(e, "Scale", 0.0001);
             WriteParam<DPoint>(e, "DotWorldSize", DPoint(0.4233, 0.4233));
         },
         "Export 5 x 3 tiles of 1890 x 1576 pixels",
         DPoint(2364 * 0.0254 / 600 / 0.0001, 4725 * 0.0254 / 600 / 0.0001)},
        {"three sub-dots a dot",
         [](TreeItem* e) {
             WriteParam<DPoint>(e, "PaperSize", DPoint(0.1, 0.2));
             WriteParam<Float64>(e, "Scale", 0.0001);
             WriteParam<UInt32>(e, "NrSubDotsPerDot", 3);
         },
         "Export 7 x 4 tiles of 2025 x 1773 pixels", std::nullopt},
        {"dots twice as wide as high",
         [](TreeItem* e) {
             WriteParam<DPoint>(e, "PaperSize", DPoint(0.1, 0.2));
             WriteParam<Float64>(e, "Scale", 0.0001);
             WriteParam<IPoint>(e, "NrSubDotsPerDot", IPoint(2, 4));
             WriteParam<DPoint>(e, "DotSize", DPoint(0.0001, 0.0002));
         },
         "Export 2 x 1 tiles of 2000 x 2000 pixels", DPoint(1000 * 0.0001 / 0.0001, 1000 * 0.0002 / 0.0001)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(FreshSettings(map));
        m_Errors.clear();
        EXPECT_EQ(Offered(map).toStdString(), c.offered.toStdString()) << Failures();
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
        if (c.worldSize) {
            const ExportInfo info = ExportInfo::Compute(PortOf(map));
            EXPECT_NEAR(info.roi.second.first - info.roi.first.first, c.worldSize->first, 1e-6);
            EXPECT_NEAR(info.roi.second.second - info.roi.first.second, c.worldSize->second, 1e-6);
            EXPECT_NEAR(info.roi.first.first + info.roi.second.first, 500, 1e-6) << "around the region's centre";
            EXPECT_NEAR(info.roi.first.second + info.roi.second.second, 1000, 1e-6);
        }
    }
    TreeItem* e = FreshSettings(map);
    WriteParam<DPoint>(e, "PaperSize", DPoint(0.1, 0.2));
    WriteParam<Float64>(e, "Scale", 0.0001);
    WriteParam<DPoint>(e, "DotWorldSize", DPoint(1, 1));
    EXPECT_EQ(map->ExportInfoText(), "") << "nothing is offered";
    EXPECT_TRUE(QString::fromStdString(m_Complaints.Take())
                    .contains("Scale and DotWorldSize are incompatible with the assumed or specified dotSize; remove "
                              "one of the two"));
}

// A count of sub-dots given as a point has whole numbers of 32 bits for fields: one beyond them is refused by the
// setting's name, as a single number beyond them is, and not taken for a negative count or a count too small. A
// paper size of more dots than an export can number is refused as such.
TEST_F(ExportSettingsJourneysTest, SettingsBeyondWhatTheirNumbersHoldAreRefusedByName) {
    KelControl* map = OpenSites();
    ASSERT_TRUE(map && map->View()) << Failures();
    PortOf(map).SetROI({{0, 0}, {500, 1000}});
    const struct {
        const char* what;
        std::function<void(TreeItem*)> set;
        const char* says;
    } cases[] = {
        {"sub-dots a dot as a number", [](TreeItem* e) { WriteParam<Float64>(e, "NrSubDotsPerDot", 5e9); },
         "NrSubDotsPerDot is out of range"},
        {"sub-dots a dot as a point", [](TreeItem* e) { WriteParam<DPoint>(e, "NrSubDotsPerDot", DPoint(5e9, 5e9)); },
         "NrSubDotsPerDot is out of range"},
        {"sub-dots a tile as a point",
         [](TreeItem* e) { WriteParam<DPoint>(e, "MaxNrSubDotsPerTile", DPoint(3e9, 3e9)); },
         "MaxNrSubDotsPerTile is out of range"},
        {"sub-dots a tile undefined",
         [](TreeItem* e) { WriteParam<DPoint>(e, "MaxNrSubDotsPerTile", DPoint(std::nan(""), 2048)); },
         "MaxNrSubDotsPerTile is out of range"},
        {"a paper of too many dots",
         [](TreeItem* e) {
             WriteParam<DPoint>(e, "PaperSize", DPoint(1e6, 1e6));
             WriteParam<Float64>(e, "Scale", 1.0);
         },
         "The export would have too many dots"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(FreshSettings(map));
        EXPECT_EQ(map->ExportInfoText(), "") << "nothing is offered";
        const std::string said = m_Complaints.Take();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

// A folder where a later tile is to go refuses the export by its name, and the tiles before it are not put in
// place: an old first tile stays as it was, and no working file is left beside it.
TEST_F(ExportSettingsJourneysTest, AFolderInPlaceOfATileRefusesTheExportAndKeepsTheOldTiles) {
    KelControl* map = OpenSites();
    ASSERT_TRUE(map && map->View()) << Failures();
    PortOf(map).SetROI({{0, 0}, {500, 1000}});
    TreeItem* e = FreshSettings(map);
    WriteParam<DPoint>(e, "PaperSize", DPoint(0.1, 0.2));
    WriteParam<Float64>(e, "Scale", 0.0001);
    const std::filesystem::path folder = m_Folder / "tiles";
    const std::string base = (folder / "sites").string();
    WriteParam<SharedStr>(e, "FullFileNameBase", SharedStr(base.c_str()));
    ASSERT_TRUE(map->ExportInfoText().startsWith("Export 5 x 3 tiles")) << map->ExportInfoText().toStdString();
    std::filesystem::create_directories(folder / "sites_0_1.bmp");
    m_Folder.Write("tiles/sites_0_0.bmp", "old tile");
    AnswerNextDialog([](QWidget* box) {
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text().remove('&') == "OK")
                QTest::mouseClick(button, Qt::LeftButton);
    });
    m_Errors.clear();
    ClickTool(map, "sbExport");
    DrawAll();
    const std::string said = m_Complaints.Take() + m_Errors.join("\n").toStdString();
    EXPECT_NE(said.find(base + "_0_1.bmp: it is a folder, a device or a pipe"), std::string::npos) << said;
    EXPECT_EQ(m_Folder.Read("tiles/sites_0_0.bmp"), "old tile");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"sites_0_0.bmp", "sites_0_1.bmp"}));
}

// The folder of the tiles is read from the map's own settings item: a DirName among the export settings is not
// the folder, one beside them is.
TEST_F(ExportSettingsJourneysTest, TheFolderOfTheTilesIsTheDirNameBesideTheExportSettings) {
    KelControl* map = OpenSites();
    ASSERT_TRUE(map && map->View()) << Failures();
    TreeItem* context = PortOf(map).GetContext();
    TreeItem* e = FreshSettings(map);
    WriteParam<SharedStr>(e, "FileNameBase", SharedStr("tile"));
    const std::string among = m_Folder / "among", beside = m_Folder / "beside";
    WriteParam<SharedStr>(e, "DirName", SharedStr(among));
    const QString first = map->ExportInfoText();
    EXPECT_FALSE(first.contains("among")) << first.toStdString();
    EXPECT_TRUE(first.endsWith("/tile")) << first.toStdString();
    WriteParam<SharedStr>(context, "DirName", SharedStr(beside));
    const QString second = map->ExportInfoText();
    EXPECT_TRUE(second.endsWith(QString::fromStdString(beside + "/tile"))) << second.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
