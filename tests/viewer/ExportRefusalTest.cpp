// A map that cannot be exported says so: the export command answers its failure with a reason, and writes no tile.
#include "ViewerTestSupport.h"

#include "core/api/Errors.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"

#include <QDir>

namespace kel::test {
namespace {

ViewPort& PortOf(KEL_DataView* view) {
    return static_cast<GraphDataView*>(view)->GetViewPort();
}

bool Export(KEL_DataView* view) {
    intptr_t result = 0;
    return VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND, KEL_VWR_CMD_EXPORT, 0, &result);
}

/// The texts of the failures of exported functions while it lives.
struct Refusals {
    static inline std::vector<std::string> texts;
    static void Translate(const char* text) { texts.emplace_back(text ? text : ""); }
    Refusals() {
        texts.clear();
        KEL_SetGlobalCppExceptionTranslator(&Translate);
    }
    ~Refusals() { KEL_SetGlobalCppExceptionTranslator(nullptr); }
};

/// The files in the folder whose names begin with the base.
QStringList TilesOf(const QString& base) {
    const QFileInfo info(base);
    return QDir(info.path()).entryList({info.fileName() + "*"}, QDir::Files);
}

class ExportRefusalTest : public ViewerTest {};

// A map brought back from a view item that keeps no settings of its port has nothing to take its export settings
// and file names from; with a layer that could not be drawn as well, the export read through a null item and
// reported a processor fault instead of either reason.
TEST_F(ExportRefusalTest, AMapWithoutStoredPortSettingsIsRefusedWithAReason) {
    AbstrUnit* grid = GridUnit("vwrRefusalGrid", 4, 4, 100, 0, 10);
    AbstrDataItem* cells = Attr<Float64>("vwrRefusalCells", grid, std::vector<Float64>(16, 2.5));
    TreeItem* restored = m_Root->CreateItem(TokenID("vwrRestoredView"));
    KEL_DataView* view = OpenView(restored, KEL_VWR_STYLE_MAP, {300, 240}, false);
    ASSERT_TRUE(view);
    ASSERT_TRUE(VWR_DataView_AddItem(view, cells));
    DrawAll(view);
    ASSERT_EQ(PortOf(view).GetContext(), nullptr) << "the port of a restored view without settings has no item";

    for (bool failedLayer : {false, true}) {
        SCOPED_TRACE(failedLayer ? "with a failed layer" : "with a layer drawn");
        if (failedLayer)
            PortOf(view).GetLayerSet().GetLayer(0)->Fail(QStringLiteral("broken"));
        Refusals refusals;
        EXPECT_FALSE(Export(view)) << "an export that writes no tile is refused";
        EXPECT_EQ(refusals.texts.size(), 1u);
        if (refusals.texts.empty())
            continue;
        const std::string& text = refusals.texts.front();
        EXPECT_EQ(text.find("Structured Exception"), std::string::npos) << text;
        EXPECT_NE(text.find("The map is not exported"), std::string::npos) << text;
        EXPECT_NE(text.find(failedLayer ? "could not be drawn" : "keeps no settings"), std::string::npos) << text;
    }
}

// A new map that shows nothing yet has no region to export: the command answered done and wrote nothing.
TEST_F(ExportRefusalTest, AMapWithoutARegionIsRefusedAndWritesNothing) {
    KEL_DataView* view = MapView({300, 240});
    ASSERT_TRUE(view);
    DrawAll(view);
    ASSERT_FALSE(PortOf(view).HasROI());
    TreeItem* settings = PortOf(view).GetContext()->CreateItem(TokenID("ExportSettings"));
    const QString base = OutputPath(QStringLiteral("export-refusal/empty"));
    WriteParam<SharedStr>(settings, "FullFileNameBase", SharedStr(base.toStdString()));

    Refusals refusals;
    EXPECT_FALSE(Export(view));
    ASSERT_EQ(refusals.texts.size(), 1u);
    EXPECT_NE(refusals.texts.front().find("An export needs a region"), std::string::npos) << refusals.texts.front();
    EXPECT_NE(refusals.texts.front().find("while Exporting full ViewPort contents"), std::string::npos);
    EXPECT_TRUE(TilesOf(base).isEmpty()) << TilesOf(base).join(", ").toStdString();

    // Once it shows a grid, the same view exports its tiles.
    AbstrUnit* grid = GridUnit("vwrRefusalShown", 4, 4, 100, 0, 10);
    ASSERT_TRUE(VWR_DataView_AddItem(view, Attr<Float64>("vwrRefusalShownCells", grid, std::vector<Float64>(16, 1))));
    DrawAll(view);
    WriteParam<UInt32>(settings, "NrSubDotsPerDot", 1);
    WriteParam<Float64>(settings, "DPI", 50);
    EXPECT_TRUE(Export(view)) << (refusals.texts.empty() ? "" : refusals.texts.back());
    EXPECT_TRUE(TilesOf(base).contains("empty_0_0.bmp")) << TilesOf(base).join(", ").toStdString();
    for (const QString& tile : TilesOf(base))
        QFile::remove(QFileInfo(base).path() + "/" + tile);
}

} // namespace
} // namespace kel::test
