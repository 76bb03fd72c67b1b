// A vector source that the script declares with nothing but its storage name and type opens, as its default view,
// a map of its features.
#include "ClientViewTest.h"

#include "client/desktops/DesktopManager.h"
#include "client/views/KelControl.h"
#include "client/views/PrimaryDataViewer.h"
#include "client/views/ViewHost.h"
#include "client/views/ViewWorkspace.h"
#include "support/TempFolder.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

#include <QMainWindow>
#include <QMdiArea>

#include <memory>

namespace kel::test {
namespace {

// Answers the workspace with fixed panel data and empty tree texts and ignores what it is asked to
// restore, so that a desktop opens without real panels.
struct NoPanels : DesktopHost {
    PanelData Panel(DesktopPanel) const override { return PanelData{true, 100}; }
    void ApplyPanel(DesktopPanel, bool, std::optional<int>) override {}
    std::string TreeExpandedState() const override { return {}; }
    std::string TreeFocusPath() const override { return {}; }
    void RestoreTreeState(const std::string&, const std::string&) override {}
};

/// Two triangles, written byte by byte as GeoJSON, which GDAL reads.
constexpr const char* c_Parcels = R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"OwnerCode": "Alpha"},
 "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [0, 10], [10, 10], [0, 0]]]}},
{"type": "Feature", "properties": {"OwnerCode": "Beta"},
 "geometry": {"type": "Polygon", "coordinates": [[[12, 0], [20, 0], [20, 8], [12, 0]]]}}
]}
)";

class VectorSourceViewTest : public ClientViewTest {
protected:
    // The file is written before the script that names it is loaded, and the window is shown
    // before the workspace opens in it. A failed Open skips the test body, but TearDown still
    // runs.
    void SetUp() override {
        ClientViewTest::SetUp();
        m_Folder.Write("parcels.geojson", c_Parcels);
        Load("container vsModel { unit<UInt32> Parcels: StorageName = \"" + (m_Folder / "parcels.geojson") +
             "\", StorageType = \"gdal.vect\"; }");
        m_Main = std::make_unique<QMainWindow>();
        m_Area = new QMdiArea(m_Main.get());
        m_Main->setCentralWidget(m_Area);
        m_Main->resize(800, 600);
        m_Workspace = std::make_unique<ViewWorkspace>(m_Area, m_Panels, m_Main.get());
        m_Main->show();
        ASSERT_TRUE(m_Workspace->Open(m_Root, "")) << m_Workspace->LastError();
    }
    // The views close first, while their window and the tree they show still exist; the base class
    // lets go of the tree last.
    void TearDown() override {
        m_Workspace->Close();
        m_Main.reset();
        m_Workspace.reset();
        ClientViewTest::TearDown();
    }

    TempFolder m_Folder;
    NoPanels m_Panels;
    std::unique_ptr<QMainWindow> m_Main;
    // Owned by m_Main as its parent, so it is gone once m_Main is reset.
    QMdiArea* m_Area = nullptr;
    std::unique_ptr<ViewWorkspace> m_Workspace;
};

TEST_F(VectorSourceViewTest, TheDefaultViewOfTheTableIsAMapOfItsFeatures) {
    KEL_TreeItem* parcels = Item("Parcels");
    ASSERT_TRUE(parcels);
    // The mask leaves only the style number, without any other bits of the result.
    const int style = int(VWR_GetDefaultViewStyle(parcels) & KEL_VWR_STYLE_MASK);
    ASSERT_EQ(style, 0) << "a map";
    ViewHost& views = m_Workspace->Views();
    PrimaryDataViewer* viewer = views.OpenView(parcels, style);
    ASSERT_TRUE(viewer);
    auto* map = qobject_cast<KelControl*>(viewer->Frame());
    ASSERT_TRUE(map && map->View());
    // The static_cast isn't checked at run time; it relies on the style having been asserted to be
    // a map.
    EXPECT_EQ(static_cast<GraphDataView*>(map->View())->GetViewPort().GetLayerSet().NrEntries(), 1u);
    // Drawing proceeds in idle steps, so events and updates alternate until IdleUpdate returns
    // true. The limit of 1000 rounds keeps a view that never gets there from hanging the test.
    for (int i = 0; i < 1000 && !views.IdleUpdate(); ++i)
        QApplication::processEvents();
    // One more pass handles the paint requests that the last update left.
    QApplication::processEvents();
    const QImage picture = map->grab().toImage();
    // Counts the dark pixels, those with a gray value below 100, in the right two thirds of the
    // picture: at a width of 600, the columns 200 to 599.
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = picture.width() / 3; x < picture.width(); ++x)
            drawn += qGray(picture.pixel(x, y)) < 100;
    EXPECT_GT(drawn, 100) << "the outlines of the parcels";
    // The message is evaluated only when the check fails, so front() isn't called on an empty
    // list.
    EXPECT_TRUE(s_Errors.empty()) << s_Errors.front();
}

} // namespace
} // namespace kel::test
