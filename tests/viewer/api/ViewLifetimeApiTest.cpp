// Views made through the exported functions on a loaded configuration outlive what they show soundly: a view whose
// context item the client gave back keeps working, and a view whose configuration was closed refuses every call
// but its destruction, with a reason, instead of reading what the close let go of.
#include "../ViewerTestSupport.h"
#include "support/ScriptModel.h"
#include "tree/api/DataStore.h"
#include "tree/calculation/ItemAsLisp.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/map/ViewPort.h"

#include <gmock/gmock.h>

#include <string>

namespace kel::test {
namespace {

using testing::HasSubstr;

const char* const c_Model = "unit<UInt32> D: nrofrows = 4;\n"
                            "attribute<Float64> A (D): [1.5, 2.5, 3.5, 4.5];\n"
                            "container C {\n"
                            "    parameter<Float64> Q: [7.0];\n"
                            "    attribute<Float64> R (D): Expr = \"A + Q\";\n"
                            "}\n";

struct Style {
    uint32_t style;
    const char* shown; ///< the item added to the view
};

/// Map, table and every schema view that makes a view.
const Style c_Styles[] = {{KEL_VWR_STYLE_MAP, "A"},
                          {KEL_VWR_STYLE_TABLE, "A"},
                          {KEL_VWR_STYLE_SCHEMA_SUPPLIERS_UPDATED, "C/R"},
                          {KEL_VWR_STYLE_SCHEMA_TREE_UPDATED, "C"},
                          {KEL_VWR_STYLE_SCHEMA_TREE, "C"},
                          {KEL_VWR_STYLE_SCHEMA_SUPPLIERS, "C/R"}};

/// A view of the style below a context item that the client makes, showing the item.
KEL_DataView* MadeView(ScriptModel& model, const Style& s, KEL_TreeItem** context) {
    *context = KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(model.Root()), "Shown");
    KEL_DataView* view = VWR_DataView_Create(*context, s.style, 1);
    EXPECT_NE(view, nullptr) << model.TakeErrors();
    VWR_DataView_AddItem(view, model.Item(s.shown));
    VWR_DataView_Update(view);
    model.TakeErrors();
    return view;
}

TEST(ViewLifetimeApi, AViewWhoseContextWasGivenBackGoesOnShowingItsItems) {
    TestApplication();
    for (const Style& s : c_Styles) {
        SCOPED_TRACE(s.style);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        KEL_TreeItem* context = nullptr;
        KEL_DataView* view = MadeView(model, s, &context);
        ASSERT_NE(view, nullptr);
        // Held and given back: the tree lets go of the items that the view made below it.
        KEL_TreeItem_AddRef(context);
        KEL_TreeItem_SetAutoDelete(context);
        KEL_TreeItem_Release(context);
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_TRUE(VWR_DataView_Update(view));
        VWR_DataView_StoreDesktopData(view);
        intptr_t result = 0;
        VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND, KEL_VWR_CMD_ZOOM_ALL_LAYERS, 0, &result);
        VWR_DataView_AddItem(view, model.Item(s.shown));
        EXPECT_TRUE(VWR_DataView_Update(view));
        EXPECT_THAT(model.TakeErrors(), testing::Not(HasSubstr("Structured Exception")));
        VWR_DataView_Destroy(view);
        EXPECT_EQ(model.TakeErrors(), "");
        // What the view wrote below the context after it was given back goes with the view, and the context with it.
        EXPECT_EQ(KEL_TreeItem_GetItem(model.Root(), "Shown", nullptr), nullptr);
    }
}

// The items that a view makes below a context that the client gave back are held by the view alone.
TEST(ViewLifetimeApi, AViewMadeOnAContextThatWasGivenBackShowsItsItems) {
    TestApplication();
    for (const Style& s : c_Styles) {
        SCOPED_TRACE(s.style);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        KEL_TreeItem* context = KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(model.Root()), "Shown");
        KEL_TreeItem_AddRef(context);
        KEL_TreeItem_SetAutoDelete(context);
        KEL_DataView* view = VWR_DataView_Create(context, s.style, 1);
        EXPECT_NE(view, nullptr);
        EXPECT_THAT(model.TakeErrors(), testing::Not(HasSubstr("Structured Exception")));
        VWR_DataView_AddItem(view, model.Item(s.shown));
        VWR_DataView_Update(view);
        EXPECT_THAT(model.TakeErrors(), testing::Not(HasSubstr("Structured Exception")));
        VWR_DataView_Destroy(view);
        KEL_TreeItem_Release(context);
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_EQ(KEL_TreeItem_GetItem(model.Root(), "Shown", nullptr), nullptr);
    }
}

TEST(ViewLifetimeApi, AViewOfAClosedConfigurationRefusesAllButItsDestruction) {
    TestApplication();
    for (const Style& s : c_Styles) {
        SCOPED_TRACE(s.style);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        KEL_TreeItem* context = nullptr;
        KEL_DataView* view = MadeView(model, s, &context);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(model.CloseAndTakeErrors(), "");

        const char* const refusal = "the configuration of the view was closed";
        // Each refused call answers its failure value.
        EXPECT_TRUE(VWR_DataView_Update(view));
        EXPECT_THAT(model.TakeErrors(), HasSubstr(refusal));
        EXPECT_FALSE(VWR_DataView_CanContain(view, nullptr));
        EXPECT_THAT(model.TakeErrors(), HasSubstr(refusal));
        VWR_DataView_StoreDesktopData(view);
        EXPECT_THAT(model.TakeErrors(), HasSubstr(refusal));
        uint32_t tiles = 7;
        EXPECT_FALSE(VWR_DataView_GetExportInfo(view, &tiles, nullptr, nullptr, nullptr, nullptr));
        EXPECT_THAT(model.TakeErrors(), HasSubstr(refusal));
        intptr_t result = 0;
        EXPECT_FALSE(
            VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND, KEL_VWR_CMD_ZOOM_ALL_LAYERS, 0, &result));
        EXPECT_THAT(model.TakeErrors(), HasSubstr(refusal));
        VWR_DataView_SetStatusTextFunc(view, 0, nullptr);
        EXPECT_THAT(model.TakeErrors(), HasSubstr(refusal));
        VWR_DataView_Destroy(view);
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

/// Sets the swap-file size for its scope, and gives the one before back at its end.
class SwapFileMinSize {
public:
    explicit SwapFileMinSize(unsigned size) : m_Before(GetSwapFileMinSize()) {
        KEL_DataStoreManager_SetSwapfileMinSize(size);
    }
    ~SwapFileMinSize() { KEL_DataStoreManager_SetSwapfileMinSize(m_Before); }
    SwapFileMinSize(const SwapFileMinSize&) = delete;
    SwapFileMinSize& operator=(const SwapFileMinSize&) = delete;

private:
    unsigned m_Before;
};

// A schema view of an item that fails is refused after it made its network items below the item: they go again, and
// the saved script is the one saved before. So they do where the settings went to the calculation cache, as every
// value does with a swap-file size of zero: the cache held them, and the layer's settings stayed in the script.
TEST(ViewLifetimeApi, ARefusedSchemaViewLeavesNoItemsBehind) {
    TestApplication();
    for (const unsigned swapSize : {GetSwapFileMinSize(), 0u})
        for (const Style& s : c_Styles) {
            if (s.style < KEL_VWR_STYLE_SCHEMA_SUPPLIERS_UPDATED)
                continue;
            SCOPED_TRACE(std::to_string(s.style) + ", swap-file size " + std::to_string(swapSize));
            const SwapFileMinSize swap(swapSize);
            TempFolder folder;
            ScriptModel model(folder);
            model.Load(std::string(c_Model) + "attribute<Float64> Bad (D): Expr = \"Missing * 1.0\";\n");
            ASSERT_TRUE(model.Save(folder / "before.kel"));
            KEL_TreeItem* bad = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "Bad", nullptr));
            EXPECT_EQ(VWR_DataView_Create(bad, s.style, 1), nullptr);
            EXPECT_THAT(model.TakeErrors(), HasSubstr("Missing"));
            EXPECT_EQ(KEL_TreeItem_GetItem(model.Root(), "Bad/Schema", nullptr), nullptr);
            model.TakeErrors();
            ASSERT_TRUE(model.Save(folder / "after.kel"));
            EXPECT_EQ(folder.Read("after.kel"), folder.Read("before.kel"));
        }
}

// A stored map comes back with a layer that failed as it was made again: the legend let go of the entry it had
// made for that layer before the layer went, and every entry of the restored legend is that of a layer of the map.
TEST(ViewLifetimeApi, AStoredMapWhoseLayerFailsAsItIsMadeAgainComesBackWithThatLayerFailed) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<SPoint> G: Range = \"[{0, 0}, {3, 4})\";\n"
               "attribute<Float32> H (G): Expr = \"Float32(pointcol(id(G))) * Float32(1.5)\";\n"
               "attribute<UInt8> R (G): Expr = \"UInt8(pointrow(id(G)))\";\n"
               "container View;\n");
    auto* context = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "View", nullptr));
    auto* h = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "H", nullptr));
    KEL_DataView* view = VWR_DataView_Create(context, KEL_VWR_STYLE_MAP, 1);
    ASSERT_NE(view, nullptr) << model.TakeErrors();
    HostWidget host(view, QSize(400, 300));
    ASSERT_TRUE(VWR_DataView_AddItem(view, h));
    ASSERT_TRUE(VWR_DataView_AddItem(view, KEL_TreeItem_GetItem(model.Root(), "R", nullptr)));
    VWR_DataView_Update(view);
    // The first layer's rule now names nothing.
    KEL_TreeItem_SetExpr(h, "Missing * Float32(2)");
    VWR_DataView_Update(view);
    model.TakeErrors();

    KEL_DataView* restored = VWR_DataView_Create(context, KEL_VWR_STYLE_MAP, 0);
    ASSERT_NE(restored, nullptr) << model.TakeErrors();
    auto* map = static_cast<GraphDataView*>(reinterpret_cast<DataView*>(restored));
    const LayerSet& layers = map->GetViewPort().GetLayerSet();
    ASSERT_EQ(layers.NrEntries(), 2u);
    EXPECT_EQ(layers.GetLayer(0)->GetSourceAttr(),
              reinterpret_cast<const AbstrDataItem*>(KEL_TreeItem_AsAbstrDataItem(h)));
    EXPECT_FALSE(layers.GetLayer(0)->FailReason().isEmpty());
    EXPECT_TRUE(layers.GetLayer(1)->FailReason().isEmpty()) << layers.GetLayer(1)->FailReason().toStdString();
    const LayerControlSet& legend = map->GetMapControl().GetLegend();
    ASSERT_EQ(legend.NrEntries(), 2u);
    for (SizeT i = 0; i < legend.NrEntries(); ++i) {
        auto* entry = dynamic_cast<const LayerControl*>(legend.GetEntry(i));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetLayer(), layers.GetLayer(layers.NrEntries() - 1 - i)) << i;
    }
    HostWidget restoredHost(restored, QSize(400, 300));
    VWR_DataView_Update(restored);
    model.TakeErrors();
    restoredHost.m_View = host.m_View = nullptr;
    VWR_DataView_Destroy(restored);
    VWR_DataView_Destroy(view);
    EXPECT_EQ(model.TakeErrors(), "");
}

// A grid in a container with a storage shows in a map, and the map stored with it comes back in a session on the
// saved script: the classes that the map makes for it beside the grid are the view's own, never read from the
// container's storage.
TEST(ViewLifetimeApi, AGridInAContainerWithAStorageShowsInAMapThatComesBackFromTheSavedScript) {
    TestApplication();
    for (const char* storage : {"%localDataProjDir%/holder.tif", "%localDataProjDir%/holder.dbf"}) {
        SCOPED_TRACE(storage);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(std::string("unit<SPoint> G: Range = \"[{0, 0}, {3, 4})\";\n"
                               "container Holder: StorageName = \"") +
                   storage +
                   "\" {\n"
                   "    attribute<UInt8> GridData (G): Expr = \"UInt8(pointcol(id(G)))\";\n"
                   "}\n");
        auto* grid = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "Holder/GridData", nullptr));
        KEL_DataView* view = VWR_DataView_Create(grid, KEL_VWR_STYLE_MAP, 1);
        ASSERT_NE(view, nullptr) << model.TakeErrors();
        {
            HostWidget host(view, QSize(400, 300));
            EXPECT_TRUE(VWR_DataView_AddItem(view, grid));
            EXPECT_EQ(model.TakeErrors(), "");
            VWR_DataView_Update(view);
            VWR_DataView_StoreDesktopData(view);
            host.m_View = nullptr;
        }
        VWR_DataView_Destroy(view);
        EXPECT_EQ(model.TakeErrors(), "");

        model.SaveAndReload();
        auto* again = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "Holder/GridData", nullptr));
        KEL_DataView* restored = VWR_DataView_Create(again, KEL_VWR_STYLE_MAP, 0);
        ASSERT_NE(restored, nullptr) << model.TakeErrors();
        EXPECT_EQ(model.TakeErrors(), "");
        const LayerSet& layers =
            static_cast<GraphDataView*>(reinterpret_cast<DataView*>(restored))->GetViewPort().GetLayerSet();
        ASSERT_EQ(layers.NrEntries(), 1u);
        EXPECT_TRUE(layers.GetLayer(0)->FailReason().isEmpty()) << layers.GetLayer(0)->FailReason().toStdString();
        VWR_DataView_Destroy(restored);
        EXPECT_EQ(model.CloseAndTakeErrors(), "");
    }
}

// A client's write lock on a setting that a view lets go of holds the setting until the lock is given back: a
// second table below the same item stores its own columns as it goes, and the lock on the setting of a column that
// the first one showed is released soundly.
TEST(ViewLifetimeApi, AWriteLockOnASettingThatAViewLetGoOfIsReleasedSoundly) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(std::string(c_Model) + "attribute<Float64> B (D): [5.0, 6.0, 7.0, 8.0];\ncontainer View;\n");
    auto* context = const_cast<KEL_TreeItem*>(model.Item("View"));
    KEL_DataView* first = VWR_DataView_Create(context, KEL_VWR_STYLE_TABLE, 1);
    ASSERT_NE(first, nullptr) << model.TakeErrors();
    for (const char* shown : {"A", "B", "A"})
        ASSERT_TRUE(VWR_DataView_AddItem(first, model.Item(shown)));
    VWR_DataView_Update(first);
    VWR_DataView_Destroy(first);
    model.TakeErrors();
    auto* setting = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(
        KEL_TreeItem_GetItem(model.Root(), "View/Contents/DataItemColumn2/ElemSize", nullptr)));
    ASSERT_NE(setting, nullptr) << model.TakeErrors();
    KEL_DataWriteLock* writing = KEL_DataWriteLock_Create(setting, true);
    ASSERT_NE(writing, nullptr) << model.TakeErrors();

    KEL_DataView* second = VWR_DataView_Create(context, KEL_VWR_STYLE_TABLE, 1);
    ASSERT_NE(second, nullptr) << model.TakeErrors();
    VWR_DataView_AddItem(second, model.Item("A"));
    VWR_DataView_Update(second);
    VWR_DataView_Destroy(second);
    model.TakeErrors();
    KEL_DataWriteLock_Release(writing);
    EXPECT_EQ(model.TakeErrors(), "");
    EXPECT_EQ(model.CloseAndTakeErrors(), "");
}

// A view of another configuration that is still open draws on, beside one whose configuration was closed.
TEST(ViewLifetimeApi, TheViewsOfAnOpenConfigurationDrawOnBesideThoseOfAClosedOne) {
    TestApplication();
    TempFolder closedFolder, openFolder;
    ScriptModel closed(closedFolder), open(openFolder);
    closed.Load(c_Model);
    open.Load(c_Model);
    KEL_TreeItem* context = nullptr;
    KEL_DataView* gone = MadeView(closed, c_Styles[4], &context);
    KEL_DataView* kept = MadeView(open, c_Styles[4], &context);
    ASSERT_TRUE(gone && kept);
    closed.Close();
    EXPECT_TRUE(VWR_DataView_Update(kept));
    VWR_DataView_AddItem(kept, open.Item("A"));
    EXPECT_EQ(open.TakeErrors(), "");
    VWR_DataView_Destroy(gone);
    VWR_DataView_Destroy(kept);
    EXPECT_EQ(open.TakeErrors(), "");
}

/// The host's answer to a view that asks for a window: a widget that passes every event of it on to the view.
struct RequestedWindows {
    static inline std::vector<std::unique_ptr<HostWidget>>* hosts = nullptr;
    static void Notify(KEL_ClientHandle, const KEL_TreeItem* item, uint32_t code) {
        if (code != 23 || !hosts)
            return;
        auto* request = reinterpret_cast<KEL_ViewRequest*>(const_cast<KEL_TreeItem*>(item));
        hosts->push_back(std::make_unique<HostWidget>(request->view, QSize(400, 300)));
        request->window = hosts->back().get();
    }
};

// A host window passes every one of its events to the view, as the host is told to. The parts of a palette editor
// that live in its window leave it while the editor is destroyed, and the window hears of it: the view is gone by
// then, and the window handles those events itself instead of ending the program.
TEST(ViewLifetimeApi, AViewIsDestroyedWhileItsWindowStillPassesOnItsEvents) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    // Many values make many classes: the editor's table scrolls, with scroll bars in the window.
    model.Load("unit<UInt32> T: nrofrows = 2000;\n"
               "attribute<Float64> A (T): Expr = \"Float64(id(T))\";\n");
    std::vector<std::unique_ptr<HostWidget>> hosts;
    RequestedWindows::hosts = &hosts;
    KEL_RegisterStateChangeNotification(&RequestedWindows::Notify, 0);
    auto* a = const_cast<KEL_TreeItem*>(model.Item("A"));
    const KEL_DataItem* edited = VWR_EditPaletteView_Create(a, a, nullptr);
    ASSERT_NE(edited, nullptr) << model.TakeErrors();
    ASSERT_EQ(hosts.size(), 1u);
    HostWidget& host = *hosts.back();
    QResizeEvent resize(QSize(400, 300), QSize());
    host.event(&resize);
    while (!VWR_DataView_Update(host.m_View)) {
    }
    model.TakeErrors();
    VWR_DataView_Destroy(host.m_View);
    host.m_View = nullptr;
    EXPECT_EQ(model.TakeErrors(), "");
    KEL_ReleaseStateChangeNotification(&RequestedWindows::Notify, 0);
    RequestedWindows::hosts = nullptr;
}

// The close of a configuration gives each item's hold back once. Here the release of the items that a palette
// editor left below a template instance lets go of a sub-tree whose holds it gives back itself, while the close
// walks through that sub-tree: given back a second time, an item went while the walk still stood on it.
TEST(ViewLifetimeApi, AConfigurationClosesAfterAPaletteEditorBelowATemplateInstance) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Plot: nrofrows = 2;\n"
               "attribute<Float64> Measured (Plot): [4, 8];\n"
               "container Scale: IsTemplate = \"True\" {\n"
               "    attribute<Float64> Input (Plot);\n"
               "    parameter<Float64> Factor: Expr = \"10.0\";\n"
               "    attribute<Float64> Result (Plot): Expr = \"Input * Factor\";\n"
               "}\n"
               "container Tenfold: Expr = \"Scale(Measured)\";\n");
    auto find = [&](const char* path) {
        return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
    };
    KEL_TreeItem_IncInterestCount(find("Scale/Input"));
    KEL_TreeItem* unit = KEL_CreateUnit(find("Tenfold/Factor"), "Classes", KEL_UInt32Unit_GetStaticClass());
    ASSERT_NE(unit, nullptr) << model.TakeErrors();
    std::vector<std::unique_ptr<HostWidget>> hosts;
    RequestedWindows::hosts = &hosts;
    KEL_RegisterStateChangeNotification(&RequestedWindows::Notify, 0);
    ASSERT_NE(VWR_EditPaletteView_Create(unit, nullptr, find("Tenfold/Result")), nullptr) << model.TakeErrors();
    ASSERT_EQ(hosts.size(), 1u);
    // What the client shows of every item: its first values.
    for (const std::string& path : model.AllPaths()) {
        const KEL_DataItem* item = KEL_TreeItem_AsAbstrDataItem(find(path.c_str()));
        if (!item || KEL_TreeItem_InTemplate(find(path.c_str())))
            continue;
        char text[64];
        for (uint32_t i = 0; i != 3; ++i)
            KEL_AnyDataItem_GetValueAsCharArray(item, i, text, sizeof text);
    }
    model.TakeErrors();
    VWR_DataView_Destroy(hosts.back()->m_View);
    hosts.back()->m_View = nullptr;
    KEL_ReleaseStateChangeNotification(&RequestedWindows::Notify, 0);
    RequestedWindows::hosts = nullptr;
    EXPECT_EQ(model.CloseAndTakeErrors(), "");
}

// A client may hold an item of a configuration that it closed. A palette editor asked for below it, for a theme that
// fails, is refused; the context item made for the editor is held until it has been taken back, also where the tree
// no longer holds what is made below the container. The sanitizers see the item used after it went otherwise.
TEST(ViewLifetimeApi, AnEditorRefusedBelowAnItemOfAClosedConfigurationTakesItsContextBackSoundly) {
    TestApplication();
    TempFolder closedFolder, openFolder;
    ScriptModel closed(closedFolder), open(openFolder);
    closed.Load("unit<UInt32> Names: nrofrows = 2 { attribute<String> name: ['First', 'Second']; }\n"
                "container Rules: Expr = \"for_each_nedv(Names/name, 'Float64(3)', void, Float64)\";\n");
    KEL_TreeItem_Update(KEL_TreeItem_GetItem(closed.Root(), "Rules", nullptr));
    auto* held = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(closed.Root(), "Rules/Second", nullptr));
    ASSERT_NE(held, nullptr) << closed.TakeErrors();
    KEL_TreeItem_AddRef(held);
    closed.Close();
    open.Load("unit<UInt32> T: nrofrows = 2;\n"
              "parameter<T> Empty;\n");
    EXPECT_EQ(VWR_EditPaletteView_Create(held, nullptr, KEL_TreeItem_GetItem(open.Root(), "Empty", nullptr)), nullptr);
    EXPECT_THAT(open.TakeErrors(), HasSubstr("no specific primary data was provided"));
    KEL_TreeItem_Release(held);
    EXPECT_EQ(open.TakeErrors(), "");
}

} // namespace
} // namespace kel::test
