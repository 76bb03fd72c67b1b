// Calls that change an item and are refused leave the configuration as it was: the script saved after the refusal
// is the one saved before it, and what was calculated before is calculated as before.
#include "core/api/Objects.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/StorageManager.h"
#include "tree/api/Tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kel::test;

namespace {

const char* const c_Model = "unit<UInt32> D: nrofrows = 4;\n"
                            "attribute<Float64> A (D): [1.5, 2.5, 3.5, 4.5];\n"
                            "attribute<Float64> B (D): Expr = \"A * 2.0\";\n"
                            "container C: Using = \"D\" {\n"
                            "    parameter<Float64> Q: [7.0];\n"
                            "    attribute<Float64> R (D): Expr = \"A + Q\";\n"
                            "}\n";

struct Refusal {
    const char* what;
    std::function<void(ScriptModel&)> call;
    const char* error;
    /// A change taken before the refused one.
    std::function<void(ScriptModel&)> before = [](ScriptModel&) {};
};

KEL_TreeItem* Mutable(const KEL_TreeItem* item) {
    return const_cast<KEL_TreeItem*>(item);
}

void SetProperty(ScriptModel& model, const char* path, const char* property, const char* text) {
    const KEL_PropDef* def = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), property);
    KEL_PropDef_SetValueAsCharArray(def, reinterpret_cast<KEL_Object*>(Mutable(model.Item(path))), text);
}

void SetUsing(ScriptModel& model, const char* path, const char* text) {
    SetProperty(model, path, "Using", text);
}

} // namespace

TEST(RefusedChange, LeavesTheSavedScriptAsItWas) {
    // The items are calculated and held, as a client that shows them holds them: a change then makes their rules
    // and storages again at once, and that is where these calls are refused.
    const std::vector<Refusal> refusals{
        {"a storage whose kind cannot be told from its name",
         [](ScriptModel& m) { KEL_TreeItem_SetStorageManager(Mutable(m.Item("C/R")), "C", "", false); },
         "Cannnot derive storage type"},
        {"a storage of an unknown kind",
         [](ScriptModel& m) { KEL_TreeItem_SetStorageManager(Mutable(m.Item("B")), "b.x", "nokind", true); },
         "unknown storage type"},
        {"a storage in place of one that works",
         [](ScriptModel& m) { KEL_TreeItem_SetStorageManager(Mutable(m.Item("B")), ".", "", false); },
         "Cannnot derive storage type",
         [](ScriptModel& m) { KEL_TreeItem_SetStorageManager(Mutable(m.Item("B")), "b.dbf", "", false); }},
        {"a storage on the root, which holds none",
         [](ScriptModel& m) { KEL_TreeItem_SetStorageManager(Mutable(m.Root()), "r.dbf", "", false); },
         "on root item is not allowed"},
        {"a namespace found nowhere",
         [](ScriptModel& m) { KEL_TreeItem_AddNamespaceUsage(Mutable(m.Item("C")), "Nowhere"); },
         "Cannot find reference in Using = \"Nowhere\""},
        {"namespaces of which the last is found nowhere",
         [](ScriptModel& m) { KEL_TreeItem_AddNamespaceUsage(Mutable(m.Item("C")), "A;Nowhere"); },
         "Cannot find reference in Using = \"Nowhere\""},
        {"a Using property found nowhere", [](ScriptModel& m) { SetUsing(m, "C", "Nowhere"); },
         "Cannot find reference in Using = \"Nowhere\""},
        // The property editor sets the storage properties one by one.
        {"a StorageName property whose kind cannot be told",
         [](ScriptModel& m) { SetProperty(m, "B", "StorageName", "."); }, "Cannnot derive storage type"},
        {"a StorageName property of an unknown kind", [](ScriptModel& m) { SetProperty(m, "B", "StorageName", "b.x"); },
         "unknown storage type"},
        {"a StorageName property on the root, which holds none",
         [](ScriptModel& m) {
             const KEL_PropDef* def = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "StorageName");
             KEL_PropDef_SetValueAsCharArray(def, reinterpret_cast<KEL_Object*>(Mutable(m.Root())), "r.dbf");
         },
         "on root item is not allowed"},
        {"a StorageType property that the name of a working storage cannot take",
         [](ScriptModel& m) { SetProperty(m, "B", "StorageType", "nokind"); }, "but it has type 'dbf'",
         [](ScriptModel& m) { KEL_TreeItem_SetStorageManager(Mutable(m.Item("B")), "b.dbf", "", false); }},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        refusal.before(model);
        for (const char* path : {"A", "B", "C/R"})
            EXPECT_EQ(model.Update(path), "") << path;
        const std::string before = folder / "cfg/before.kel";
        ASSERT_TRUE(model.Save(before)) << model.TakeErrors();
        refusal.call(model);
        EXPECT_NE(model.TakeErrors().find(refusal.error), std::string::npos);
        const std::string after = folder / "cfg/after.kel";
        ASSERT_TRUE(model.Save(after)) << model.TakeErrors();
        EXPECT_EQ(folder.Read("cfg/after.kel"), folder.Read("cfg/before.kel"));
        EXPECT_EQ(model.Values("B"), (std::vector<double>{3, 5, 7, 9}));
        EXPECT_EQ(model.Values("C/R"), (std::vector<double>{8.5, 9.5, 10.5, 11.5}));
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

TEST(RefusedChange, AChangeThatIsNotRefusedStays) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    EXPECT_EQ(model.Update("C/R"), "");
    KEL_TreeItem_AddNamespaceUsage(Mutable(model.Item("C")), "A");
    KEL_TreeItem_SetStorageManager(Mutable(model.Item("B")), "b.dbf", "", false);
    EXPECT_EQ(model.TakeErrors(), "");
    ASSERT_TRUE(model.Save(folder / "cfg/saved.kel"));
    const std::string saved = folder.Read("cfg/saved.kel");
    EXPECT_NE(saved.find("Using = \"D;A\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("StorageName = \"b.dbf\""), std::string::npos) << saved;
}

// A holder that nothing holds takes a storage name that no storage can be made of, as the property editor gives
// it: the name stays, and the attribute below it that a client holds fails at its next update, with the reason,
// and again at the one after; it did end its first update unfailed, with only an error of the call. With the name
// mended it is calculated and stored again.
TEST(RefusedChange, AStorageNameThatCannotBeMadeFailsTheItemBelowAtItsFirstUpdate) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> U: nrofrows = 3;\n"
               "container H: StorageName = \"h.dbf\" { attribute<Float64> A (U): Expr = \"Float64(id(U)) * 2.0\"; }\n");
    EXPECT_EQ(model.Update("H/A"), "");
    SetProperty(model, "H", "StorageName", "h.x");
    EXPECT_EQ(model.TakeErrors(), "") << "the holder is not held: nothing makes its storage yet";
    const KEL_TreeItem* item = model.Item("H/A");
    for (int update = 0; update != 2; ++update) {
        SCOPED_TRACE(update);
        KEL_TreeItem_Update(item);
        ASSERT_TRUE(KEL_TreeItem_IsFailed(item)) << model.TakeErrors();
        EXPECT_NE(std::string(KEL_TreeItem_GetFailReason(item)).find("unknown storage type"), std::string::npos)
            << KEL_TreeItem_GetFailReason(item);
        model.TakeErrors();
    }
    SetProperty(model, "H", "StorageName", "h.dbf");
    EXPECT_EQ(model.Update("H/A"), "");
    EXPECT_EQ(model.Values("H/A"), (std::vector<double>{0, 2, 4}));
    EXPECT_TRUE(folder.Exists("cfg/main/h.dbf"));
    EXPECT_EQ(model.TakeErrors(), "");
}

// A storage kind that no storage can be made of is refused where it is given, also to an item that nobody holds and
// whose storage is therefore not made yet: the call reports the kind and changes nothing. It used to be taken, and
// only the items below failed, later, for a binding that the caller had been told nothing against. A known kind is
// found whatever its case. The configuration's own StorageType, read from a file, is kept as it is read: the items
// below fail at their first update.
TEST(RefusedChange, AStorageKindThatNoStorageCanBeMadeOfIsRefusedAtTheCall) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Model);
    const std::string before = folder / "cfg/before.kel";
    ASSERT_TRUE(model.Save(before)) << model.TakeErrors();
    KEL_TreeItem_SetStorageManager(Mutable(KEL_TreeItem_GetItem(model.Root(), "C", nullptr)), "%localDataProjDir%/sub/",
                                   "nokind", false);
    const std::string refused = model.TakeErrors();
    EXPECT_NE(refused.find("nokind: unknown storage type"), std::string::npos) << refused;
    ASSERT_TRUE(model.Save(folder / "cfg/after.kel")) << model.TakeErrors();
    EXPECT_EQ(folder.Read("cfg/after.kel"), folder.Read("cfg/before.kel"));
    for (int update = 0; update != 2; ++update)
        EXPECT_EQ(model.Update("C/R"), "") << update;
    EXPECT_EQ(model.Values("C/R"), (std::vector<double>{8.5, 9.5, 10.5, 11.5}));

    KEL_TreeItem_SetStorageManager(Mutable(KEL_TreeItem_GetItem(model.Root(), "C", nullptr)), "c.dbf", "DBF", false);
    EXPECT_EQ(model.TakeErrors(), "");

    // A holder whose storage the file gives as attributes.
    folder.Write("cfg/given.xml",
                 "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<DocType name=\"KEL\">\n"
                 "<TreeItem name=\"Root\">\n<TreeItem name=\"X\" StorageName=\"sub/\" StorageType=\"nokind\">\n"
                 "<DATAITEM name=\"B\" ValuesUnit=\"Float64\" DomainUnit=\"void\"><Expr>4.0</Expr>"
                 "</DATAITEM>\n</TreeItem>\n</TreeItem>\n</DocType>\n");
    const std::string xml = folder / "cfg/given.xml";
    model.LoadFile(xml);
    EXPECT_EQ(model.TakeErrors(), "");
    for (int update = 0; update != 2; ++update) {
        const std::string failure = model.Update("X/B");
        EXPECT_NE(failure.find("unknown storage type"), std::string::npos) << update << ": " << failure;
    }
}

// A change to an item whose own rule does not parse is no fault of the change: it is taken, and the item fails for
// its rule at its update, as before. Held by a client, the item took the rule's interest again at the change, and
// the parser's error came out of the call as if the change were refused, while the change stayed made.
TEST(RefusedChange, AChangeToAnItemWhoseRuleDoesNotParseIsTaken) {
    const std::vector<Refusal> changes{
        {"an integrity check", [](ScriptModel& m) { SetProperty(m, "C", "IntegrityCheck", "True"); }, "IntegrityCheck"},
        {"an invalidation", [](ScriptModel& m) { KEL_TreeItem_Invalidate(m.Item("C")); }, "Expr = \"(((\""},
    };
    for (const Refusal& change : changes) {
        SCOPED_TRACE(change.what);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("parameter<Float64> C: Expr = \"(((\";\n");
        KEL_TreeItem_IncInterestCount(model.Item("C"));
        model.TakeErrors();
        change.call(model);
        EXPECT_EQ(model.TakeErrors(), "");
        ASSERT_TRUE(model.Save(folder / "cfg/after.kel")) << model.TakeErrors();
        EXPECT_NE(folder.Read("cfg/after.kel").find(change.error), std::string::npos);
        for (int i = 0; i != 2; ++i)
            EXPECT_NE(model.Update("C").find("CalcRuleParser Error"), std::string::npos);
        KEL_TreeItem_DecInterestCount(model.Item("C"));
    }
}

// A namespace found nowhere is refused every time, also before any rule below it was made: taken then, the saved
// script held it and every rule below failed to find it.
TEST(RefusedChange, ANamespaceFoundNowhereIsRefusedWhetherOrNotRulesWereMade) {
    for (bool calculated : {false, true}) {
        SCOPED_TRACE(calculated ? "after an update" : "before any update");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Model);
        if (calculated) {
            EXPECT_EQ(model.Update("C/R"), "");
        }
        ASSERT_TRUE(model.Save(folder / "cfg/before.kel"));
        for (int i = 0; i != 2; ++i) {
            KEL_TreeItem_AddNamespaceUsage(Mutable(model.Item("C")), "Nowhere");
            EXPECT_NE(model.TakeErrors().find("Cannot find reference in Using = \"Nowhere\""), std::string::npos) << i;
        }
        ASSERT_TRUE(model.Save(folder / "cfg/after.kel"));
        EXPECT_EQ(folder.Read("cfg/after.kel"), folder.Read("cfg/before.kel"));
        EXPECT_EQ(model.Values("C/R"), (std::vector<double>{8.5, 9.5, 10.5, 11.5}));
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

// A namespace found nowhere, refused on a container whose rule makes its items from a template, leaves those items
// as they are: they were made anew with the namespaces the container had, and a value that a client had written
// into one of them was lost.
TEST(RefusedChange, ARefusedNamespaceKeepsTheItemsThatARuleMade) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("container Templ: IsTemplate = \"True\" {\n"
               "    parameter<Float64> Arg;\n"
               "    parameter<Float64> Twice: Expr = \"Arg * 2.0\";\n"
               "}\n"
               "unit<UInt32> Names: nrofrows = 2 { attribute<String> name: [ 'First', 'Second' ]; }\n"
               "container Each: Expr = \"for_each_nt(Names/name, Templ)\";\n");
    EXPECT_EQ(model.Update("Each"), "");
    model.Fill("Each/First/Arg", {3.0});
    ASSERT_EQ(model.Values("Each/First/Twice"), std::vector<double>{6.0}) << model.TakeErrors();
    KEL_TreeItem_AddNamespaceUsage(Mutable(model.Item("Each")), "Nowhere");
    EXPECT_NE(model.TakeErrors().find("Cannot find reference in Using = \"Nowhere\""), std::string::npos);
    EXPECT_EQ(model.Values("Each/First/Arg"), std::vector<double>{3.0}) << model.TakeErrors();
    EXPECT_EQ(model.Values("Each/First/Twice"), std::vector<double>{6.0}) << model.TakeErrors();
}
