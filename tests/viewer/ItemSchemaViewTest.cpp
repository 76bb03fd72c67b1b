// Schema views: the network of items that each relation builds, and the views of styles 9 to 13.
#include "ViewerTestSupport.h"

#include "core/api/Objects.h"

#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/FontCache.h"
#include "viewer/map/ItemSchemaView.h"
#include "viewer/map/ViewPort.h"

#include <QFontMetrics>

#include <algorithm>
#include <span>

namespace kel::test {
namespace {

/// The network that a controller builds from the roots.
template <typename Controller>
SchemaNetwork Build(std::span<const TreeItem* const> roots) {
    Controller controller;
    for (const TreeItem* root : roots)
        controller.AddRoot(root);
    controller.BuildNetwork();
    return controller.GetNetwork();
}

class ItemSchemaViewTest : public ViewerTest {
protected:
    KEL_DataView* SchemaView(UInt32 style, const char* context, QSize size = {400, 300}) {
        KEL_DataView* view = VWR_DataView_Create(m_Root->CreateItem(TokenID(context)), style, 1);
        EXPECT_NE(view, nullptr);
        m_Views.push_back(view);
        m_Hosts.push_back(std::make_unique<HostWidget>(view, size));
        QResizeEvent resize(size, QSize());
        Host(view)->event(&resize);
        return view;
    }
};

TEST_F(ItemSchemaViewTest, SubItemsAreLaidOutDepthFirst) {
    TreeItem* a = m_Root->CreateItem(TokenID("schA"));
    TreeItem* b = a->CreateItem(TokenID("schB"));
    a->CreateItem(TokenID("schC"));
    b->CreateItem(TokenID("schD"));
    const TreeItem* roots[] = {a};
    const SchemaNetwork net = Build<SubItemSchemaController>(roots);
    EXPECT_EQ(net.names, (std::vector<std::string>{"schA", "schB", "schD", "schC"}));
    EXPECT_EQ(net.locations, (std::vector<IPoint>{{0, 0}, {0, 80}, {0, 160}, {-10, 80}}));
    EXPECT_EQ(net.from, (std::vector<UInt32>{0, 1, 0}));
    EXPECT_EQ(net.to, (std::vector<UInt32>{1, 2, 3}));

    // Two roots without sub-items: one below the other, no links; the same root twice shows twice.
    const TreeItem* leaves[] = {b->GetFirstSubItem(), a->GetFirstSubItem()->GetNextItem(), b->GetFirstSubItem()};
    const SchemaNetwork two = Build<SubItemSchemaController>(leaves);
    EXPECT_EQ(two.locations, (std::vector<IPoint>{{0, 0}, {-5, 0}, {-10, 0}}));
    EXPECT_TRUE(two.from.empty());
    EXPECT_TRUE(Build<ExprSchemaController>(roots).items.empty());
}

// The domain and parent that two attributes share show once, under the first; the second root, whose suppliers
// were all met, is a node without links, and a root met again as a supplier shows again.
TEST_F(ItemSchemaViewTest, SuppliersShowOncePerBuildUnderTheFirstItemThatReachedThem) {
    AbstrUnit* shared = Domain("schShared", 2);
    AbstrDataItem* x = Attr<Float64>("schX", shared, {1, 2});
    AbstrDataItem* y = Attr<Float64>("schY", shared, {3, 4});
    const TreeItem* roots[] = {x, y, shared};
    const SchemaNetwork net = Build<SupplierSchemaController>(roots);
    ASSERT_GE(net.names.size(), 4u);
    EXPECT_EQ(net.names[0], "schX");
    EXPECT_EQ(net.names[1], "schShared") << "the domain first";
    EXPECT_EQ(std::count(net.names.begin(), net.names.end(), "schShared"), 2) << "under schX and as a root";
    const auto second = std::find(net.names.begin(), net.names.end(), "schY");
    ASSERT_NE(second, net.names.end());
    const UInt32 node = UInt32(second - net.names.begin());
    EXPECT_EQ(std::count(net.from.begin(), net.from.end(), node), 0) << "schY reaches nothing new";
    EXPECT_EQ(net.names.back(), "schShared") << "the last root, with its suppliers met already";
    EXPECT_EQ(net.from.size(), net.names.size() - 3) << "one link per node but the three roots";
}

TEST_F(ItemSchemaViewTest, PositionsBeyondSixteenBitsStayInPlace) {
    // 7000 roots reach row -35000, which a 16-bit coordinate cannot hold.
    TreeItem* parent = m_Root->CreateItem(TokenID("schMany"));
    std::vector<const TreeItem*> roots;
    roots.reserve(7000);
    for (int i = 0; i < 7000; ++i)
        roots.push_back(parent->CreateItem(TokenID(("schLeaf" + std::to_string(i)).c_str())));
    const SchemaNetwork net = Build<SubItemSchemaController>(roots);
    EXPECT_EQ(net.locations.back(), IPoint(-5 * 6999, 0));
}

TEST_F(ItemSchemaViewTest, ViewsShowTheirNetworkAndOnlyTheUpdatingStylesZoomThemselves) {
    AbstrUnit* domain = Domain("schDomain", 2);
    AbstrDataItem* item = Attr<Float64>("schValues", domain, {1, 2});
    KEL_DataView* tree = SchemaView(KEL_VWR_STYLE_SCHEMA_TREE, "schTreeContext");
    ASSERT_TRUE(VWR_DataView_AddItem(tree, item));
    auto& view = static_cast<ItemSchemaView&>(*tree);
    EXPECT_EQ(view.GetNodes()->GetCount(), 1u);
    EXPECT_EQ(view.GetNetwork().names, (std::vector<std::string>{"schValues"}));
    ViewPort& port = view.GetViewPort();
    auto* layer = dynamic_cast<FeatureLayer*>(port.GetLayerSet().GetLayer(0));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetKind(), LayerKind::Network);
    // The first view, which has no region yet, shows the root; after that neither drawing it nor adding a root
    // zooms a view of this style; the command to zoom to all layers does.
    EXPECT_FALSE(port.HasROI());
    DrawAll(tree);
    ASSERT_TRUE(port.HasROI());
    const WorldRect shown = port.GetROI();
    EXPECT_LT(shown.first.first, 0);
    EXPECT_GT(shown.second.first, 0);
    EXPECT_LT(shown.first.second, 0);
    EXPECT_GT(shown.second.second, 0);
    DrawAll(tree);
    EXPECT_EQ(port.GetROI(), shown) << "style 11 does not zoom by itself";
    ASSERT_TRUE(VWR_DataView_AddItem(tree, item));
    EXPECT_EQ(view.GetNodes()->GetCount(), 2u);
    DrawAll(tree);
    EXPECT_EQ(port.GetROI(), shown) << "style 11 does not zoom by itself after an item was added";
    intptr_t result = 0;
    ASSERT_TRUE(VWR_DataView_DispatchMessage(tree, nullptr, KEL_VWR_MSG_COMMAND, 0, 0, &result));
    DrawAll(tree);
    SavePicture(tree, "schema");
    const DPoint d = port.WorldToDevice().Apply(DPoint(0, 0));
    EXPECT_NE(Pixel(tree, int(d.second), int(d.first)), QColor(Qt::white)) << "the node at (0, 0)";

    // Style 10 brings its roots up to date, then zooms to them.
    KEL_DataView* updated = SchemaView(KEL_VWR_STYLE_SCHEMA_TREE_UPDATED, "schUpdatedContext");
    ASSERT_TRUE(VWR_DataView_AddItem(updated, item));
    DrawAll(updated);
    const WorldRect roi = static_cast<ItemSchemaView&>(*updated).GetViewPort().GetROI();
    EXPECT_LE(roi.first.first, 0);
    EXPECT_GE(roi.second.first, 0);
    EXPECT_LE(roi.first.second, 0);
    EXPECT_GE(roi.second.second, 0);

    // Style 13 shows nothing.
    KEL_DataView* expression = SchemaView(KEL_VWR_STYLE_SCHEMA_EXPRESSION, "schExprContext");
    ASSERT_TRUE(VWR_DataView_AddItem(expression, item));
    EXPECT_EQ(static_cast<ItemSchemaView&>(*expression).GetNodes()->GetCount(), 0u);
}

// A root that fails does not stop the updating schemas: the roots after it are calculated, the failure is told,
// and the map zooms to the nodes once all roots are done.
TEST_F(ItemSchemaViewTest, AFailingRootLeavesTheNextRootsToBeCalculated) {
    AbstrUnit* domain = Domain("schFailDomain", 2);
    Attr<Float64>("schFailSource", domain, {1, 2});
    for (UInt32 style : {KEL_VWR_STYLE_SCHEMA_SUPPLIERS_UPDATED, KEL_VWR_STYLE_SCHEMA_TREE_UPDATED}) {
        SCOPED_TRACE(style);
        // Not known to fail until it is calculated.
        AbstrDataItem* broken = CreateDataItem(m_Root.get(), TokenID(("schBroken" + std::to_string(style)).c_str()),
                                               domain, Unit<Float64>::GetStaticClass()->CreateDefault());
        broken->SetExpr(SharedStr("schFailSource * 2.0"));
        KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(broken->GetDynamicClass(), "IntegrityCheck"), broken,
                                        "schFailSource > 5.0");
        const std::string name = "schGood" + std::to_string(style);
        AbstrDataItem* good = CreateDataItem(m_Root.get(), TokenID(name.c_str()), domain,
                                             Unit<Float64>::GetStaticClass()->CreateDefault());
        good->SetExpr(SharedStr("schFailSource * 2.0"));
        KEL_DataView* view = SchemaView(style, ("schFailContext" + std::to_string(style)).c_str());
        ASSERT_TRUE(VWR_DataView_AddItem(view, broken));
        ASSERT_TRUE(VWR_DataView_AddItem(view, good));
        DrawAll(view);
        EXPECT_TRUE(broken->WasFailed());
        EXPECT_FALSE(good->WasFailed()) << good->GetFailReason().c_str();
        EXPECT_GE(good->GetProgress(), PS_DataReady) << "the root after the failed one is calculated";
        const ViewPort& port = static_cast<ItemSchemaView&>(*view).GetViewPort();
        ASSERT_TRUE(port.HasROI());
        for (const IPoint& node : static_cast<ItemSchemaView&>(*view).GetNetwork().locations) {
            const DPoint d = port.WorldToDevice().Apply(DPoint(node.first, node.second));
            EXPECT_TRUE(port.GetAbsDeviceRect().contains(QPoint(int(d.second), int(d.first))));
        }
    }
}

TEST_F(ItemSchemaViewTest, ZoomingToAllShowsEveryNodeWithItsLabel) {
    // A root with branches of leaves: with a few leaves the labels keep apart, with many they come close, and
    // every label lies in the map either way, in the font that the layer draws it with at the scale.
    for (int leaves : {3, 12, 40}) {
        SCOPED_TRACE(leaves);
        const std::string prefix = "schAll" + std::to_string(leaves);
        TreeItem* root = m_Root->CreateItem(TokenID((prefix + "Root").c_str()));
        for (int i = 0; i < 4; ++i) {
            TreeItem* branch = root->CreateItem(TokenID((prefix + "Branch" + std::to_string(i)).c_str()));
            for (int j = 0; j < leaves; ++j)
                branch->CreateItem(TokenID(("leafWithALongerName" + std::to_string(j)).c_str()));
        }
        KEL_DataView* tree = SchemaView(KEL_VWR_STYLE_SCHEMA_TREE, (prefix + "Context").c_str(), QSize(1000, 600));
        auto& view = static_cast<ItemSchemaView&>(*tree);
        ASSERT_TRUE(view.AddRoot(root));
        intptr_t result = 0;
        ASSERT_TRUE(VWR_DataView_DispatchMessage(tree, nullptr, KEL_VWR_MSG_COMMAND, 0, 0, &result));
        DrawAll(tree);
        SavePicture(tree, (prefix + "Schema").c_str());
        const ViewPort& port = view.GetViewPort();
        const SchemaNetwork& net = view.GetNetwork();
        const auto& layer = static_cast<const FeatureLayer&>(*port.GetLayerSet().GetLayer(0));
        const FontSizeCache fonts = layer.MakeLabelFontCache(SizeT(net.items.size()), std::abs(port.Scale()), 1);
        ASSERT_EQ(fonts.Specs().size(), 1u);
        const QFontMetrics metrics(CreateFonts(fonts.Specs()).front().value());
        int widest = 0;
        for (const std::string& name : net.names)
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(name)));
        const QRect area = port.GetAbsDeviceRect();
        auto labelRect = [&](SizeT node) {
            const DPoint d = port.WorldToDevice().Apply(DPoint(net.locations[node].first, net.locations[node].second));
            const int width = metrics.horizontalAdvance(QString::fromStdString(net.names[node]));
            return QRect(int(d.second) - width / 2, int(d.first) - metrics.height() / 2, width, metrics.height());
        };
        for (SizeT node = 0; node < net.items.size(); ++node)
            EXPECT_TRUE(area.contains(labelRect(node))) << net.names[node];
        // With few leaves neighbouring depths are the widest label apart; with many the rows come closer than a
        // label's height. (Labels grow with the scale: the width of the longest names limits the zoom here, so
        // even three leaves a branch bring rows closer than a label's height.)
        const double scale = std::abs(port.Scale());
        if (leaves == 3)
            EXPECT_GE(80 * scale, widest);
        else
            EXPECT_LT(5 * scale, metrics.height());
    }
}

} // namespace
} // namespace kel::test
