// The order of a map's layers, and of their sub-items in the view's context: a layer gets its sub-item when it is
// added, moves keep both orders in step, and a stored view comes back in the order it was left.
#include "ViewerTestSupport.h"

#include "core/api/Errors.h"

#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ScrollPort.h"

#include <QMouseEvent>

namespace kel::test {
namespace {

ViewPort& PortOf(KEL_DataView* view) {
    return static_cast<GraphDataView*>(view)->GetViewPort();
}

/// The names of the visible sub-items of the layers' context item, in list order.
std::vector<std::string> StoredLayers(KEL_DataView* view) {
    std::vector<std::string> names;
    const TreeItem* layers = PortOf(view).GetLayerSet().GetContext();
    for (const TreeItem* sub = layers ? layers->GetFirstSubItem() : nullptr; sub; sub = sub->GetNextItem())
        if (!sub->IsHidden())
            names.emplace_back(sub->GetName());
    return names;
}

/// The names of the layers' own context items, in drawing order.
std::vector<std::string> LayerContexts(KEL_DataView* view) {
    std::vector<std::string> names;
    const LayerSet& layers = PortOf(view).GetLayerSet();
    for (SizeT i = 0; i < layers.NrEntries(); ++i)
        names.emplace_back(layers.GetEntry(i)->GetContext() ? layers.GetEntry(i)->GetContext()->GetName() : "-");
    return names;
}

/// The source item of each layer, in drawing order.
std::vector<const TreeItem*> LayerItems(KEL_DataView* view) {
    std::vector<const TreeItem*> items;
    const LayerSet& layers = PortOf(view).GetLayerSet();
    for (SizeT i = 0; i < layers.NrEntries(); ++i)
        items.push_back(layers.GetLayer(i)->GetSourceAttr());
    return items;
}

void Send(HostWidget* host, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), QPointF(host->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    host->event(&e);
}

class LayerOrderTest : public ViewerTest {
protected:
    /// Four polygon layers A, B, C and D, drawn in that order.
    KEL_DataView* FourLayers() {
        for (const char* name : {"vwrOrderA", "vwrOrderB", "vwrOrderC", "vwrOrderD"}) {
            AbstrUnit* domain = Domain((std::string(name) + "Domain").c_str(), 1);
            Mapped(Polygons((std::string(name) + "Geometry").c_str(), domain, {Square(91, 1, 3)}));
            m_Items.push_back(Attr<Float64>(name, domain, {1}));
        }
        KEL_DataView* view = MapView({500, 400});
        for (AbstrDataItem* item : m_Items)
            EXPECT_TRUE(VWR_DataView_AddItem(view, item));
        return view;
    }
    std::vector<const TreeItem*> Items(std::initializer_list<int> order) const {
        std::vector<const TreeItem*> items;
        for (int i : order)
            items.push_back(m_Items[std::size_t(i)]);
        return items;
    }
    std::vector<AbstrDataItem*> m_Items;
};

TEST_F(LayerOrderTest, AnAddedLayerGetsItsSubItemAtOnceAndAStoreKeepsTheLayerOrder) {
    KEL_DataView* view = FourLayers();
    // Each layer has its sub-item before any store, named by its class and the first free number.
    EXPECT_EQ(LayerContexts(view), (std::vector<std::string>{"GraphicPolygonLayer0", "GraphicPolygonLayer1",
                                                             "GraphicPolygonLayer2", "GraphicPolygonLayer3"}));
    EXPECT_EQ(StoredLayers(view), LayerContexts(view));
    // A layer inserted at the front of the set comes after the others among the sub-items, until a store.
    LayerSet& layers = PortOf(view).GetLayerSet();
    std::unique_ptr<ScalableObject> d = layers.RemoveEntry(3);
    layers.InsertEntry(std::move(d), 0);
    EXPECT_EQ(StoredLayers(view).back(), "GraphicPolygonLayer3");
    VWR_DataView_StoreDesktopData(view);
    EXPECT_EQ(StoredLayers(view), LayerContexts(view));
    EXPECT_EQ(StoredLayers(view).front(), "GraphicPolygonLayer3") << "each layer keeps its own sub-item";
    KEL_DataView* restored = OpenView(m_Context, KEL_VWR_STYLE_MAP, {500, 400}, false);
    EXPECT_EQ(LayerItems(restored), Items({3, 0, 1, 2}));
    EXPECT_EQ(StoredLayers(restored), StoredLayers(view)) << "loading makes no new sub-items";
}

TEST_F(LayerOrderTest, MovesNameThePlaceInFrontOfWhichTheLayerLandsCountedBeforeTheMove) {
    KEL_DataView* view = FourLayers();
    struct Case {
        const char* what;
        SizeT from, position;
        std::initializer_list<int> order; // after the move, with A = 0
    };
    for (const Case& c : {Case{"A to 3", 0, 3, {1, 2, 0, 3}}, Case{"D to the front", 3, 0, {3, 1, 2, 0}},
                          Case{"B to its own place", 1, 1, {3, 1, 2, 0}},
                          Case{"B to the next place", 1, 2, {3, 1, 2, 0}}, Case{"C to the end", 2, 4, {3, 1, 0, 2}},
                          Case{"C back to 1", 3, 1, {3, 2, 1, 0}}, Case{"beyond the end", 0, 5, {3, 2, 1, 0}}}) {
        SCOPED_TRACE(c.what);
        PortOf(view).GetLayerSet().MoveEntry(c.from, c.position);
        EXPECT_EQ(LayerItems(view), Items(c.order));
        EXPECT_EQ(StoredLayers(view), LayerContexts(view)) << "the sub-items follow at once";
    }
}

TEST_F(LayerOrderTest, TheOrderMenuAndTheLegendMoveLayersAsTheirEntriesSay) {
    KEL_DataView* view = FourLayers();
    LayerSet& layers = PortOf(view).GetLayerSet();
    auto run = [&](SizeT layer, const char* caption) {
        MenuData menu;
        layers.GetLayer(layer)->FillMenu(menu);
        const QString name = layers.GetLayer(layer)->GetCaption();
        for (const MenuItem& m : menu.items)
            if (m.caption == QString::fromUtf8(caption).arg(name)) {
                ASSERT_TRUE(m.command) << caption << " is enabled";
                m.command();
                return;
            }
        ADD_FAILURE() << caption;
    };
    run(1, "Bring %1 &Forward"); // B one step up: A, C, B, D
    EXPECT_EQ(LayerItems(view), Items({0, 2, 1, 3}));
    run(0, "Bring %1 to Fron&t"); // A on top: C, B, D, A
    EXPECT_EQ(LayerItems(view), Items({2, 1, 3, 0}));
    run(2, "Send %1 &Backward"); // D one step down: C, D, B, A
    EXPECT_EQ(LayerItems(view), Items({2, 3, 1, 0}));
    run(3, "Send %1 to Bac&k"); // A at the bottom: A, C, D, B
    EXPECT_EQ(LayerItems(view), Items({0, 2, 3, 1}));
    EXPECT_EQ(StoredLayers(view), LayerContexts(view));
    // A removed layer leaves no sub-item that a stored view would bring back.
    run(1, "&Remove %1");
    EXPECT_EQ(LayerItems(view), Items({0, 3, 1}));
    EXPECT_EQ(StoredLayers(view), LayerContexts(view));

    // The legend lists B, D, A. Dragging B down onto A puts it just below A in the legend: first in the drawing
    // order.
    DrawAll(view);
    auto& legend = static_cast<GraphDataView*>(view)->GetMapControl().GetLegend();
    ASSERT_EQ(legend.NrEntries(), 3u);
    const QPoint top = VisibleArea(*legend.GetEntry(0)->GetEntry(0)).center();
    const QPoint bottom = VisibleArea(*legend.GetEntry(2)->GetEntry(0)).center();
    HostWidget* host = Host(view);
    Send(host, QEvent::MouseButtonPress, top, Qt::LeftButton, Qt::LeftButton);
    Send(host, QEvent::MouseMove, bottom, Qt::NoButton, Qt::LeftButton);
    Send(host, QEvent::MouseButtonRelease, bottom, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(LayerItems(view), Items({1, 0, 3}));
    EXPECT_EQ(StoredLayers(view), LayerContexts(view));
    VWR_DataView_StoreDesktopData(view);
    KEL_DataView* restored = OpenView(m_Context, KEL_VWR_STYLE_MAP, {500, 400}, false);
    EXPECT_EQ(LayerItems(restored), Items({1, 0, 3}));
}

// An entry dropped on its own rows changes nothing; dropped beside every entry (on the map), its layer goes to the
// end of the layer set, drawn on top; dragged from the bottom of the legend onto the top entry, the same.
TEST_F(LayerOrderTest, ALegendEntryDroppedOnItselfStaysAndDroppedBesideTheEntriesGoesOnTop) {
    KEL_DataView* view = FourLayers();
    DrawAll(view);
    auto& legend = static_cast<GraphDataView*>(view)->GetMapControl().GetLegend();
    ASSERT_EQ(legend.NrEntries(), 4u);
    HostWidget* host = Host(view);
    auto drag = [&](QPoint from, QPoint to) {
        Send(host, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // The pointer leaves the pressed entry on its way, as a hand's drag does.
        Send(host, QEvent::MouseMove, from + QPoint(0, 1), Qt::NoButton, Qt::LeftButton);
        Send(host, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        Send(host, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Send(host, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        DrawAll(view);
    };
    // The legend lists D, C, B, A. C onto its own last row.
    const QRect c = VisibleArea(*legend.GetEntry(1));
    drag(VisibleArea(*legend.GetEntry(1)->GetEntry(0)).center(), QPoint(c.center().x(), c.bottom() - 1));
    EXPECT_EQ(LayerItems(view), Items({0, 1, 2, 3}));
    // A, at the bottom of the legend, onto D at the top: A is drawn last.
    drag(VisibleArea(*legend.GetEntry(3)->GetEntry(0)).center(),
         VisibleArea(*legend.GetEntry(0)->GetEntry(0)).center());
    EXPECT_EQ(LayerItems(view), Items({1, 2, 3, 0}));
    // B, now at the bottom of the legend, dropped on the map beside every entry.
    const QRect map = PortOf(view).GetAbsDeviceRect();
    drag(VisibleArea(*legend.GetEntry(3)->GetEntry(0)).center(), map.center());
    EXPECT_EQ(LayerItems(view), Items({2, 3, 0, 1}));
    EXPECT_EQ(StoredLayers(view), LayerContexts(view));
}

TEST_F(LayerOrderTest, AGroupWhoseActiveLastLayerIsRemovedGoesWithIt) {
    KEL_DataView* view = FourLayers();
    LayerSet& layers = PortOf(view).GetLayerSet();
    // A and B in a group, which takes the place of A.
    auto made = std::make_unique<LayerSet>(&layers, QStringLiteral("vwrOrderGroup"));
    LayerSet& group = *made;
    for (int k = 0; k < 2; ++k) {
        std::unique_ptr<ScalableObject> layer = layers.RemoveEntry(0);
        layer->ReleaseContextItem();
        group.InsertEntry(std::move(layer));
    }
    layers.InsertEntry(std::move(made), 0);
    ASSERT_EQ(layers.NrEntries(), 3u);
    layers.SetActiveEntry(&group);
    group.SetActiveEntry(group.GetEntry(1));
    group.ShuffleEntry(group.GetEntry(1), LayerSet::Shuffle::Remove);
    ASSERT_EQ(group.NrEntries(), 1u);
    EXPECT_TRUE(group.GetEntry(0)->IsActive()) << "the last entry becomes active";
    group.ShuffleEntry(group.GetEntry(0), LayerSet::Shuffle::Remove);
    EXPECT_EQ(LayerItems(view), Items({2, 3})) << "the empty group is gone";
    EXPECT_EQ(StoredLayers(view), LayerContexts(view));
}

TEST_F(LayerOrderTest, AnItemThatIsNoDataItemIsRefusedWithTheReason) {
    AbstrUnit* domain = Domain("vwrNoDataDomain", 1);
    KEL_DataView* view = MapView();
    // The host reports the error; the call answers its failure value.
    static std::string reported;
    KEL_SetGlobalCppExceptionTranslator([](const char* text) { reported = text ? text : ""; });
    struct Reset {
        ~Reset() { KEL_SetGlobalCppExceptionTranslator(nullptr); }
    } reset;
    EXPECT_FALSE(VWR_DataView_AddItem(view, domain));
    EXPECT_NE(reported.find("Cannot Display this as Layer because it is not a DataItem"), std::string::npos)
        << reported;
    EXPECT_EQ(PortOf(view).GetLayerSet().NrEntries(), 0u);
    EXPECT_TRUE(StoredLayers(view).empty());
}

} // namespace
} // namespace kel::test
