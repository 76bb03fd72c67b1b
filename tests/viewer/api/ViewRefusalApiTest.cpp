// A view call that is refused changes nothing: the configuration saved after the refusal is the one saved before
// it, and the view goes on showing what it showed.
#include "../ViewerTestSupport.h"
#include "support/ScriptModel.h"
#include "tree/items/notify/StateChange.h"

#include <QMouseEvent>

#include <gmock/gmock.h>

#include <string>

namespace kel::test {
namespace {

using testing::HasSubstr;

/// The configuration as its script is saved.
std::string Saved(ScriptModel& model, const TempFolder& folder) {
    static int n = 0;
    const std::string file = folder / ("saved" + std::to_string(++n) + ".kel");
    EXPECT_TRUE(model.Save(file)) << model.TakeErrors();
    return folder.Read("saved" + std::to_string(n) + ".kel");
}

const char* const c_Trips = "unit<UInt32> Trip: nrofrows = 2;\n"
                            "attribute<Float64> Distance (Trip): [100, 30];\n";

TEST(ViewRefusalApi, AnItemOfAnotherConfigurationIsRefusedBeforeTheViewWritesAnything) {
    TestApplication();
    const uint32_t styles[] = {KEL_VWR_STYLE_TABLE, KEL_VWR_STYLE_MAP};
    for (uint32_t style : styles) {
        SCOPED_TRACE(style);
        TempFolder folder, otherFolder;
        ScriptModel model(folder), other(otherFolder);
        model.Load("container View;\nparameter<Float64> P: [1.0];\n");
        other.Load(c_Trips);
        KEL_DataView* view = VWR_DataView_Create(const_cast<KEL_TreeItem*>(model.Item("View")), style, 1);
        ASSERT_NE(view, nullptr) << model.TakeErrors();
        const std::string before = Saved(model, folder);
        const KEL_TreeItem* foreign = other.Item("Distance");

        EXPECT_FALSE(VWR_DataView_CanContain(view, foreign));
        EXPECT_FALSE(VWR_DataView_AddItem(view, foreign));
        EXPECT_THAT(model.TakeErrors(), HasSubstr("another configuration"));
        EXPECT_EQ(Saved(model, folder), before);
        // Nor does the other configuration get anything of the view.
        EXPECT_EQ(other.AllPaths(), (std::vector<std::string>{"Trip", "Distance"}));
        VWR_DataView_Destroy(view);
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

// A container whose attributes all fail is refused as each of them would be: the table shows none of them and
// keeps no settings for them.
TEST(ViewRefusalApi, ATableGivenOnlyFailingAttributesKeepsNoSettings) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(std::string(c_Trips) +
               "container View;\n"
               "container Bad { attribute<Float64> Pace (Trip): Expr = \"Nonexistent + 1\"; }\n");
    EXPECT_THAT(model.Failure("Bad/Pace"), HasSubstr("Nonexistent"));
    KEL_DataView* view = VWR_DataView_Create(const_cast<KEL_TreeItem*>(model.Item("View")), KEL_VWR_STYLE_TABLE, 1);
    ASSERT_NE(view, nullptr) << model.TakeErrors();
    model.TakeErrors();
    const std::string before = Saved(model, folder);

    EXPECT_FALSE(VWR_DataView_AddItem(view, model.Item("Bad")));
    EXPECT_THAT(model.TakeErrors(), HasSubstr("Nonexistent"));
    EXPECT_EQ(Saved(model, folder), before);
    // The table is as empty as it was: an attribute added next is shown with its id column.
    EXPECT_TRUE(VWR_DataView_AddItem(view, model.Item("Distance"))) << model.TakeErrors();
    EXPECT_THAT(Saved(model, folder), HasSubstr("DataItemColumn1"));
    EXPECT_THAT(Saved(model, folder), testing::Not(HasSubstr("DataItemColumn2")));
    VWR_DataView_Destroy(view);
    EXPECT_EQ(model.TakeErrors(), "");
}

// A schema whose network a client reads while a root is added refuses the root before it stores it, and goes on
// showing the roots it had.
TEST(ViewRefusalApi, ASchemaRefusesARootWhileItsNetworkIsReadAndKeepsItsRoots) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("container View;\n"
               "container C { parameter<Float64> Q: [7.0]; }\n"
               "container D { parameter<Float64> E: [1.0]; }\n");
    KEL_DataView* view =
        VWR_DataView_Create(const_cast<KEL_TreeItem*>(model.Item("View")), KEL_VWR_STYLE_SCHEMA_TREE, 1);
    ASSERT_NE(view, nullptr) << model.TakeErrors();
    ASSERT_TRUE(VWR_DataView_AddItem(view, model.Item("C"))) << model.TakeErrors();
    VWR_DataView_Update(view);
    model.TakeErrors();
    const std::string before = Saved(model, folder);
    ASSERT_THAT(before, HasSubstr("Root0"));
    const std::vector<double> nodes = model.Values("View/Schema/Nodes/Location");
    KEL_DataReadLock* reading =
        KEL_DataReadLock_Create(KEL_TreeItem_AsAbstrDataItem(model.Item("View/Schema/Links/F1")), true);
    ASSERT_NE(reading, nullptr) << model.TakeErrors();

    EXPECT_FALSE(VWR_DataView_AddItem(view, model.Item("D")));
    EXPECT_THAT(model.TakeErrors(), HasSubstr("Read Lock"));
    EXPECT_EQ(Saved(model, folder), before);
    EXPECT_EQ(model.Count("View/Schema/Nodes"), 2u);
    KEL_DataReadLock_Release(reading);
    // The refused root was never the schema's: a desktop stored now has the first root alone.
    VWR_DataView_StoreDesktopData(view);
    EXPECT_EQ(model.TakeErrors(), "");
    const std::string stored = Saved(model, folder);
    EXPECT_THAT(stored, HasSubstr("Root0"));
    EXPECT_THAT(stored, testing::Not(HasSubstr("Root1")));
    ASSERT_TRUE(VWR_DataView_AddItem(view, model.Item("D"))) << model.TakeErrors();
    EXPECT_THAT(Saved(model, folder), HasSubstr("Root1"));
    EXPECT_EQ(model.Count("View/Schema/Nodes"), 4u);
    VWR_DataView_Destroy(view);
    EXPECT_EQ(model.TakeErrors(), "");
}

// A second schema view below the same item, or another root of the standing one, refused while a client reads or
// writes the network, leaves that network as it stands: its counts and values read as before, during the lock and
// after it. Written under the client's write lock, the network would be written in part: nodes counted anew
// beside values of the old count.
TEST(ViewRefusalApi, ASchemaRefusedWhileTheNetworkIsLockedLeavesTheStandingSchemaAsItWas) {
    TestApplication();
    struct Case {
        const char* locked;
        bool write;
        bool secondView; ///< a second view is made; else the standing view is given another root
        uint32_t style;
        const char* refusal;
    };
    const Case cases[] = {
        {"View/Schema/Nodes/LabelText", false, true, KEL_VWR_STYLE_SCHEMA_EXPRESSION, "1 Read Lock"},
        {"View/Schema/Nodes/LabelText", false, true, KEL_VWR_STYLE_SCHEMA_TREE, "1 Read Lock"},
        {"View/Schema/Nodes/Location", true, true, KEL_VWR_STYLE_SCHEMA_TREE_UPDATED, "1 Write Lock"},
        {"View/Schema/Nodes/LabelText", true, true, KEL_VWR_STYLE_SCHEMA_TREE_UPDATED, "1 Write Lock"},
        {"View/Schema/Links/F2", true, false, 0, "1 Write Lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locked) + (c.write ? " written" : " read") + (c.secondView ? ", second view" : ""));
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("container View;\n"
                   "container C { parameter<Float64> Q: [7.0]; }\n"
                   "container D { parameter<Float64> E: [1.0]; }\n");
        auto* context = const_cast<KEL_TreeItem*>(model.Item("View"));
        KEL_DataView* view = VWR_DataView_Create(context, KEL_VWR_STYLE_SCHEMA_SUPPLIERS, 1);
        ASSERT_NE(view, nullptr) << model.TakeErrors();
        ASSERT_TRUE(VWR_DataView_AddItem(view, model.Item("C"))) << model.TakeErrors();
        VWR_DataView_Update(view);
        model.TakeErrors();
        const std::string before = Saved(model, folder);
        const std::vector<std::string> names = model.Texts("View/Schema/Nodes/LabelText");
        const std::vector<double> from = model.Values("View/Schema/Links/F1");
        const std::vector<double> to = model.Values("View/Schema/Links/F2");
        ASSERT_EQ(names.size(), 2u);
        auto* locked = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item(c.locked)));
        KEL_DataReadLock* reading = c.write ? nullptr : KEL_DataReadLock_Create(locked, true);
        KEL_DataWriteLock* writing = c.write ? KEL_DataWriteLock_Create(locked, true) : nullptr;
        ASSERT_TRUE(reading || writing) << model.TakeErrors();

        if (c.secondView)
            EXPECT_EQ(VWR_DataView_Create(context, c.style, 1), nullptr);
        else
            EXPECT_FALSE(VWR_DataView_AddItem(view, model.Item("D")));
        EXPECT_THAT(model.TakeErrors(), HasSubstr(c.refusal));
        EXPECT_EQ(model.Count("View/Schema/Nodes"), 2u);
        EXPECT_EQ(model.Count("View/Schema/Links"), 1u);
        EXPECT_EQ(model.Texts("View/Schema/Nodes/LabelText"), names);
        KEL_DataReadLock_Release(reading);
        KEL_DataWriteLock_Release(writing);
        EXPECT_EQ(model.Texts("View/Schema/Nodes/LabelText"), names);
        EXPECT_EQ(model.Values("View/Schema/Links/F1"), from);
        EXPECT_EQ(model.Values("View/Schema/Links/F2"), to);
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_EQ(Saved(model, folder), before);
        // Once the lock is given back the network is written again.
        ASSERT_TRUE(VWR_DataView_AddItem(view, model.Item("D"))) << model.TakeErrors();
        EXPECT_GT(model.Count("View/Schema/Nodes"), 2u);
        VWR_DataView_Destroy(view);
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

// A schema view made again below an item whose stored map lies in another world is refused before it writes the
// network that a schema below the item shows: that network reads as before.
TEST(ViewRefusalApi, ASchemaRefusedForTheWorldOfAStoredMapLeavesTheStandingNetwork) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<SPoint> G: Range = \"[{0, 0}, {3, 3})\";\n"
               "attribute<Float64> Heat (G): Expr = \"Float64(pointcol(id(G))) * 40.0\";\n"
               "unit<UInt32> Town: nrofrows = 5;\n"
               "container View;\n");
    auto* context = const_cast<KEL_TreeItem*>(model.Item("View"));
    KEL_DataView* map = VWR_DataView_Create(context, KEL_VWR_STYLE_MAP, 1);
    ASSERT_NE(map, nullptr) << model.TakeErrors();
    ASSERT_TRUE(VWR_DataView_AddItem(map, model.Item("Heat"))) << model.TakeErrors();
    VWR_DataView_Destroy(map);
    KEL_DataView* schema = VWR_DataView_Create(context, KEL_VWR_STYLE_SCHEMA_SUPPLIERS_UPDATED, 1);
    ASSERT_NE(schema, nullptr) << model.TakeErrors();
    ASSERT_TRUE(VWR_DataView_AddItem(schema, model.Item("Town"))) << model.TakeErrors();
    VWR_DataView_Update(schema);
    model.TakeErrors();
    const std::string before = Saved(model, folder);
    const uint32_t nodes = model.Count("View/Schema/Nodes");
    const std::vector<std::string> names = model.Texts("View/Schema/Nodes/LabelText");
    ASSERT_GT(nodes, 0u);

    EXPECT_EQ(VWR_DataView_Create(context, KEL_VWR_STYLE_SCHEMA_EXPRESSION, 0), nullptr);
    EXPECT_THAT(model.TakeErrors(), HasSubstr("another world unit"));
    EXPECT_EQ(model.Count("View/Schema/Nodes"), nodes);
    EXPECT_EQ(model.Texts("View/Schema/Nodes/LabelText"), names);
    EXPECT_EQ(model.TakeErrors(), "");
    EXPECT_EQ(Saved(model, folder), before);
    VWR_DataView_Destroy(schema);
    EXPECT_EQ(model.TakeErrors(), "");
}

// A stored map whose classes are worked out again for new values, while a client reads their labels, is refused
// before it writes any of them: the breaks stay those that the labels were written for.
TEST(ViewRefusalApi, AStoredMapRefusedWhileItsClassesAreReadLeavesTheClassesAsTheyWere) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<SPoint> G: Range = \"[{0, 0}, {3, 4})\";\n"
               "attribute<Float32> H (G): Expr = \"Float32(pointcol(id(G))) * Float32(1.5)\";\n"
               "container View;\n");
    auto* context = const_cast<KEL_TreeItem*>(model.Item("View"));
    KEL_DataView* map = VWR_DataView_Create(context, KEL_VWR_STYLE_MAP, 1);
    ASSERT_NE(map, nullptr) << model.TakeErrors();
    ASSERT_TRUE(VWR_DataView_AddItem(map, model.Item("H"))) << model.TakeErrors();
    VWR_DataView_Destroy(map);
    // Another grid: other values, and other classes for them.
    KEL_GeometricUnit_SetRangeAsIPoint(const_cast<KEL_Unit*>(KEL_TreeItem_AsAbstrUnit(model.Item("G"))), 0, 0, 6, 6);
    model.TakeErrors();
    const std::vector<double> breaks = model.Values("ViewData/H/PaletteDomain/ClassBreaks");
    const std::vector<std::string> labels = model.Texts("ViewData/H/PaletteDomain/LabelText");
    ASSERT_FALSE(breaks.empty()) << model.TakeErrors();
    const std::string before = Saved(model, folder);
    KEL_DataReadLock* reading =
        KEL_DataReadLock_Create(KEL_TreeItem_AsAbstrDataItem(model.Item("ViewData/H/PaletteDomain/LabelText")), true);
    ASSERT_NE(reading, nullptr) << model.TakeErrors();

    EXPECT_EQ(VWR_DataView_Create(context, KEL_VWR_STYLE_MAP, 0), nullptr);
    EXPECT_THAT(model.TakeErrors(), HasSubstr("Read Lock"));
    EXPECT_EQ(model.Values("ViewData/H/PaletteDomain/ClassBreaks"), breaks);
    EXPECT_EQ(model.Texts("ViewData/H/PaletteDomain/LabelText"), labels);
    KEL_DataReadLock_Release(reading);
    EXPECT_EQ(Saved(model, folder), before);
    // Given back, the map comes back with classes for the new values.
    KEL_DataView* restored = VWR_DataView_Create(context, KEL_VWR_STYLE_MAP, 0);
    ASSERT_NE(restored, nullptr) << model.TakeErrors();
    EXPECT_NE(model.Values("ViewData/H/PaletteDomain/ClassBreaks"), breaks);
    VWR_DataView_Destroy(restored);
    EXPECT_EQ(model.TakeErrors(), "");
}

// A stored map of two layers whose classes are worked out again for new values, while a client reads the labels of
// the second layer's classes: the map is refused, and the classes of the first layer, which come back before the
// second, stay those that were stored, in the session and in the saved script.
TEST(ViewRefusalApi, AStoredMapOfTwoLayersRefusedAtTheSecondLeavesTheClassesOfTheFirst) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<SPoint> G: Range = \"[{0, 0}, {3, 4})\";\n"
               "attribute<Float32> H (G): Expr = \"Float32(pointcol(id(G))) * Float32(1.5)\";\n"
               "attribute<Float32> K (G): Expr = \"Float32(pointrow(id(G))) * Float32(2.5)\";\n"
               "container View;\n");
    auto* context = const_cast<KEL_TreeItem*>(model.Item("View"));
    KEL_DataView* map = VWR_DataView_Create(context, KEL_VWR_STYLE_MAP, 1);
    ASSERT_NE(map, nullptr) << model.TakeErrors();
    ASSERT_TRUE(VWR_DataView_AddItem(map, model.Item("H"))) << model.TakeErrors();
    ASSERT_TRUE(VWR_DataView_AddItem(map, model.Item("K"))) << model.TakeErrors();
    VWR_DataView_Destroy(map);
    KEL_GeometricUnit_SetRangeAsIPoint(const_cast<KEL_Unit*>(KEL_TreeItem_AsAbstrUnit(model.Item("G"))), 0, 0, 6, 6);
    model.TakeErrors();
    const std::vector<double> breaksH = model.Values("ViewData/H/PaletteDomain/ClassBreaks");
    const std::vector<std::string> labelsH = model.Texts("ViewData/H/PaletteDomain/LabelText");
    const std::vector<double> breaksK = model.Values("ViewData/K/PaletteDomain/ClassBreaks");
    ASSERT_FALSE(breaksH.empty()) << model.TakeErrors();
    ASSERT_FALSE(breaksK.empty()) << model.TakeErrors();
    const std::string before = Saved(model, folder);
    KEL_DataReadLock* reading =
        KEL_DataReadLock_Create(KEL_TreeItem_AsAbstrDataItem(model.Item("ViewData/K/PaletteDomain/LabelText")), true);
    ASSERT_NE(reading, nullptr) << model.TakeErrors();

    EXPECT_EQ(VWR_DataView_Create(context, KEL_VWR_STYLE_MAP, 0), nullptr);
    EXPECT_THAT(model.TakeErrors(), HasSubstr("Read Lock"));
    EXPECT_EQ(model.Values("ViewData/H/PaletteDomain/ClassBreaks"), breaksH);
    EXPECT_EQ(model.Texts("ViewData/H/PaletteDomain/LabelText"), labelsH);
    EXPECT_EQ(model.Values("ViewData/K/PaletteDomain/ClassBreaks"), breaksK);
    KEL_DataReadLock_Release(reading);
    EXPECT_EQ(Saved(model, folder), before);
    // Given back, the map comes back with classes for the new values in both layers.
    KEL_DataView* restored = VWR_DataView_Create(context, KEL_VWR_STYLE_MAP, 0);
    ASSERT_NE(restored, nullptr) << model.TakeErrors();
    EXPECT_NE(model.Values("ViewData/H/PaletteDomain/ClassBreaks"), breaksH);
    EXPECT_NE(model.Values("ViewData/K/PaletteDomain/ClassBreaks"), breaksK);
    VWR_DataView_Destroy(restored);
    EXPECT_EQ(model.TakeErrors(), "");
}

// A setting that the user gave a rule cannot be stored: the store is refused, and the settings stored before it
// stay as they were, those written before the refusal as well.
TEST(ViewRefusalApi, AStoreRefusedPartWayTakesBackWhatItWrote) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("container View;\n"
               "container C { parameter<Float64> Q: [7.0]; }\n");
    KEL_DataView* view =
        VWR_DataView_Create(const_cast<KEL_TreeItem*>(model.Item("View")), KEL_VWR_STYLE_SCHEMA_TREE, 1);
    ASSERT_NE(view, nullptr) << model.TakeErrors();
    ASSERT_TRUE(VWR_DataView_AddItem(view, model.Item("C"))) << model.TakeErrors();
    VWR_DataView_Update(view);
    model.TakeErrors();
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("View/ViewPort/Contents/GraphicPointLayer0/ThemeAttr")),
                         "'mine'");
    ASSERT_EQ(model.TakeErrors(), "");
    const std::string before = Saved(model, folder);
    // The layer shows other settings than those stored: a store writes them.
    ASSERT_THAT(before, HasSubstr("[0]"));

    VWR_DataView_StoreDesktopData(view);
    EXPECT_THAT(model.TakeErrors(), HasSubstr("calculatable"));
    EXPECT_EQ(Saved(model, folder), before);
    // Without the rule the store goes through.
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("View/ViewPort/Contents/GraphicPointLayer0/ThemeAttr")),
                         "");
    VWR_DataView_StoreDesktopData(view);
    EXPECT_EQ(model.TakeErrors(), "");
    EXPECT_NE(Saved(model, folder), before);
    VWR_DataView_Destroy(view);
    EXPECT_EQ(model.TakeErrors(), "");
}

// A command that is refused takes back what it made for itself: select all over a domain whose count cannot be
// known leaves no selection behind.
TEST(ViewRefusalApi, ARefusedCommandLeavesNoItemsItMadeForItself) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("container View;\n"
               "parameter<UInt32> N: [3];\n"
               "unit<UInt32> Rows: Expr = \"range(UInt32, 0, N)\";\n"
               "attribute<Int32> A (Rows): Expr = \"Int32(id(Rows))\";\n");
    KEL_DataView* view = VWR_DataView_Create(const_cast<KEL_TreeItem*>(model.Item("View")), KEL_VWR_STYLE_TABLE, 1);
    ASSERT_NE(view, nullptr) << model.TakeErrors();
    ASSERT_TRUE(VWR_DataView_AddItem(view, model.Item("A"))) << model.TakeErrors();
    VWR_DataView_Update(view);
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("N")), "Nonexistent + 1");
    model.TakeErrors();
    const std::string before = Saved(model, folder);

    intptr_t result = 0;
    EXPECT_FALSE(VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND, KEL_VWR_CMD_SELECT_ALL, 0, &result));
    EXPECT_THAT(model.TakeErrors(), HasSubstr("Cardinality is undefined"));
    EXPECT_EQ(Saved(model, folder), before);
    // With the count known again the command makes its selection.
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("N")), "UInt32(3)");
    EXPECT_TRUE(VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND, KEL_VWR_CMD_SELECT_ALL, 0, &result))
        << model.TakeErrors();
    EXPECT_THAT(Saved(model, folder), HasSubstr("Selected"));
    VWR_DataView_Destroy(view);
    EXPECT_EQ(model.TakeErrors(), "");
}

// A view or a palette editor keeps its settings below the item it is given: an item of a template would take them
// into the template, whose instances are then made anew and lose what a client wrote into them.
TEST(ViewRefusalApi, AViewOrEditorIsRefusedAnItemOfATemplate) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("container Templ: IsTemplate = \"True\" {\n"
               "    parameter<Float64> Arg: [4.0];\n"
               "    container Inner { parameter<Float64> Deep: Expr = \"Arg * 2.0\"; }\n"
               "}\n"
               "container Call: Expr = \"Templ(1.0)\";\n"
               "unit<UInt32> Names: nrofrows = 2 { attribute<String> name: [ 'First', 'Second' ]; }\n"
               "container Each: Expr = \"for_each_nt(Names/name, Templ)\";\n");
    model.Update("Each");
    ASSERT_EQ(model.Values("Each/First/Inner/Deep"), std::vector<double>{8.0}) << model.TakeErrors();
    const std::string before = Saved(model, folder);
    auto* arg = const_cast<KEL_TreeItem*>(model.Item("Templ/Arg"));
    const uint32_t styles[] = {KEL_VWR_STYLE_TABLE, KEL_VWR_STYLE_MAP, KEL_VWR_STYLE_SCHEMA_TREE};
    for (uint32_t style : styles) {
        SCOPED_TRACE(style);
        EXPECT_EQ(VWR_DataView_Create(arg, style, 1), nullptr);
        EXPECT_THAT(model.TakeErrors(), HasSubstr("template"));
    }
    EXPECT_EQ(VWR_EditPaletteView_Create(arg, nullptr, model.Item("Call/Inner/Deep")), nullptr);
    EXPECT_THAT(model.TakeErrors(), HasSubstr("template"));
    EXPECT_EQ(Saved(model, folder), before);
    EXPECT_EQ(model.Values("Each/First/Arg"), std::vector<double>{4.0}) << model.TakeErrors();
    EXPECT_EQ(model.Values("Each/First/Inner/Deep"), std::vector<double>{8.0}) << model.TakeErrors();
}

/// The host's side of the window that a palette editor asks for.
struct EditorWindow {
    static inline std::unique_ptr<HostWidget> host;
    static void Notify(ClientHandle, const TreeItem* item, NotificationCode code) {
        if (code != NC_RequestWindow)
            return;
        auto* request = reinterpret_cast<KEL_ViewRequest*>(const_cast<TreeItem*>(item));
        host = std::make_unique<HostWidget>(request->view, QSize(400, 300));
        request->window = host.get();
    }
};

// A click in a palette editor of an attribute whose rule fails cannot give an element the focus: the parameter
// made for the focus goes with the refusal.
TEST(ViewRefusalApi, AClickRefusedInAPaletteEditorLeavesNoFocusBehind) {
    TestApplication();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<Float64> Metre: Expr = \"BaseUnit('m', Float64)\";\n"
               "unit<Float64> Second: Expr = \"BaseUnit('s', Float64)\";\n"
               "unit<UInt32> Trip: nrofrows = 2;\n"
               "attribute<Metre> Distance (Trip): [100, 30];\n"
               "attribute<Second> Duration (Trip): [8, 4];\n"
               "attribute<Metre> Wrong (Trip): Expr = \"Distance / Duration\";\n");
    RegisterStateChangeNotification(&EditorWindow::Notify, 0);
    ASSERT_NE(VWR_EditPaletteView_Create(const_cast<KEL_TreeItem*>(model.Item("Wrong")), nullptr, model.Item("Second")),
              nullptr)
        << model.TakeErrors();
    ASSERT_NE(EditorWindow::host, nullptr);
    // What the editor made below the attribute fails with it once read.
    for (const std::string& path : model.AllPaths())
        model.Failure(path.c_str());
    model.TakeErrors();
    const std::string before = Saved(model, folder);
    int refused = 0;
    for (int y = 10; y < 300; y += 20)
        for (int x = 10; x < 400; x += 45) {
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent e(type, QPointF(x, y), QPointF(x, y), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                EditorWindow::host->event(&e);
            }
            if (model.TakeErrors().empty())
                continue;
            ++refused;
            EXPECT_EQ(Saved(model, folder), before) << "after a click at " << x << ", " << y;
        }
    EXPECT_GT(refused, 0);
    VWR_DataView_Destroy(EditorWindow::host->m_View);
    EditorWindow::host.reset();
    ReleaseStateChangeNotification(&EditorWindow::Notify, 0);
    model.TakeErrors();
}

// A palette editor that opens below an item of a closed configuration makes its classes there, where the tree holds
// nothing: the classes it answers are held by the editor for as long as it lives. They went as soon as their breaks
// were written, and the editor and its caller read them after that.
TEST(ViewRefusalApi, AnEditorOpenedBelowAnItemOfAClosedConfigurationHoldsTheClassesItMade) {
    TestApplication();
    TempFolder closedFolder, openFolder;
    ScriptModel closed(closedFolder), open(openFolder);
    closed.Load("container Q;\n");
    auto* held = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(closed.Root(), "Q", nullptr));
    ASSERT_NE(held, nullptr) << closed.TakeErrors();
    KEL_TreeItem_AddRef(held);
    closed.Close();
    open.Load("unit<Int32> Band: Range = \"[0, 10)\";\n");
    RegisterStateChangeNotification(&EditorWindow::Notify, 0);
    const KEL_DataItem* classes = VWR_EditPaletteView_Create(held, nullptr, open.Item("Band"));
    ReleaseStateChangeNotification(&EditorWindow::Notify, 0);
    ASSERT_NE(EditorWindow::host, nullptr);
    ASSERT_NE(classes, nullptr) << open.TakeErrors();
    const uint32_t n = KEL_Unit_GetCount(KEL_DataItem_GetDomainUnit(classes));
    ASSERT_GT(n, 1u) << open.TakeErrors();
    std::vector<double> breaks(n);
    KEL_NumericAttr_GetValuesAsFloat64Array(classes, 0, n, breaks.data());
    EXPECT_EQ(breaks.front(), 0.0) << open.TakeErrors();
    EXPECT_GT(breaks.back(), breaks.front());
    VWR_DataView_Destroy(EditorWindow::host->m_View);
    EditorWindow::host.reset();
    KEL_TreeItem_Release(held);
    open.TakeErrors();
}

// A palette editor asked for below an item of one configuration, for a classification of another, is refused as a
// view refuses such an item: its settings would name that classification from the root of the container's
// configuration, where the name finds nothing or another item, and what it makes for the classes would be written
// into a configuration that the view does not belong to. Neither configuration changes.
TEST(ViewRefusalApi, AnEditorOfAClassificationOfAnotherConfigurationIsRefusedBeforeItWritesAnything) {
    TestApplication();
    TempFolder folder, otherFolder;
    ScriptModel model(folder), other(otherFolder);
    model.Load("container Desk;\n");
    other.Load("unit<Int32> Band: Range = \"[0, 10)\";\n"
               "unit<UInt8> Classes: nrofrows = 3 {\n"
               "  attribute<Band> Breaks: DialogType = \"CLASSIFICATION\", [0, 3, 6];\n}\n");
    const std::string before = Saved(model, folder), otherBefore = Saved(other, otherFolder);
    const std::vector<std::string> otherPaths = other.AllPaths();
    // The classification to edit, or the values whose classes the editor is to make.
    for (bool asClassification : {true, false}) {
        SCOPED_TRACE(asClassification ? "a classification" : "a theme unit");
        RegisterStateChangeNotification(&EditorWindow::Notify, 0);
        const KEL_DataItem* edited = VWR_EditPaletteView_Create(
            const_cast<KEL_TreeItem*>(model.Item("Desk")), asClassification ? other.Item("Classes/Breaks") : nullptr,
            asClassification ? nullptr : other.Item("Band"));
        ReleaseStateChangeNotification(&EditorWindow::Notify, 0);
        EXPECT_EQ(edited, nullptr);
        EXPECT_EQ(EditorWindow::host, nullptr) << "no window was asked for";
        EXPECT_THAT(model.TakeErrors() + other.TakeErrors(), HasSubstr("another configuration"));
        EXPECT_EQ(other.AllPaths(), otherPaths);
        EXPECT_EQ(Saved(other, otherFolder), otherBefore);
        EXPECT_EQ(Saved(model, folder), before);
        if (EditorWindow::host) {
            VWR_DataView_Destroy(EditorWindow::host->m_View);
            EditorWindow::host.reset();
        }
    }
}

} // namespace
} // namespace kel::test
