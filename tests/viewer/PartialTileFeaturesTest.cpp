// A map of points over a domain whose one tile covers only part of its range: each feature is its own element's,
// found at its place; the elements outside the tile have no feature.
#include "ViewerTestSupport.h"

#include "support/ScriptModel.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

#include <optional>

namespace kel::test {
namespace {

// D's one tile holds the elements 2 to 5 of its range [0, 10); element e lies at (10 e, 10 e).
const char* const c_Script = R"kel(
unit<DPoint> World: Range = "[{0, 0}, {100, 100})";
unit<UInt32> U0: nrofrows = 10;
unit<UInt32> U: Expr = "range(U0, 2, 6)";
unit<UInt32> D: Expr = "range(U, 0, 10)";
attribute<World> P (D): Expr = "point(Float64(id(D)) * 10.0, Float64(id(D)) * 10.0, World)";
)kel";

// The features were numbered from the tile's data on: a click at element 2 found feature 0, and one at element 5
// feature 3.
TEST(PartialTileFeatures, APointIsFoundAsItsOwnElement) {
    TestApplication();
    TempFolder folder;
    ScriptModel script(folder);
    script.Load(c_Script);
    auto* root = const_cast<TreeItem*>(static_cast<const TreeItem*>(script.Root()));
    SetSessionRoot(root);
    KEL_DataView* view = VWR_DataView_Create(root->CreateItem(TokenID("ViewContext")), KEL_VWR_STYLE_MAP, 1);
    ASSERT_NE(view, nullptr);
    {
        const QSize size(400, 300);
        HostWidget host(view, size);
        QResizeEvent resize(size, QSize());
        host.event(&resize);
        EXPECT_TRUE(VWR_DataView_AddItem(
            view, static_cast<const AbstrDataItem*>(static_cast<const TreeItem*>(script.Item("P")))));
        for (int i = 0; i != 10000 && !VWR_DataView_Update(view); ++i) {
        }
        const auto& layer = dynamic_cast<const FeatureLayer&>(
            *static_cast<GraphDataView*>(view)->GetViewPort().GetLayerSet().GetLayer(0));
        for (int e = 2; e != 6; ++e)
            EXPECT_EQ(layer.FindFeature({e * 10.0, e * 10.0}), std::optional<SizeT>(e)) << "element " << e;
        // Nearest to where the elements outside the tile would lie are the tile's first and last.
        EXPECT_EQ(layer.FindFeature({0, 0}), std::optional<SizeT>(2));
        EXPECT_EQ(layer.FindFeature({90, 90}), std::optional<SizeT>(5));
    }
    VWR_DataView_Destroy(view);
    SetSessionRoot(nullptr);
    EXPECT_EQ(script.TakeErrors(), "");
}

} // namespace
} // namespace kel::test
