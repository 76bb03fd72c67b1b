// The storage holder of an item, as a script declares it: the nearest item on the way up that names a storage of
// its own. Items that hold other properties, or none at all, pass the question on; a storage name given later
// makes its item the holder of the items below it.
#include "core/api/Objects.h"
#include "tree/api/StorageManager.h"

#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kel::test {
namespace {

TEST(StorageParentScript, TheNearestItemThatNamesAStorageHoldsItAlsoPastItemsWithOtherProperties) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 2;\n"
               "container Holder: StorageName = \"%projDir%/data/holder.dbf\" {\n"
               "  container Mid: Descr = \"no storage of its own\" {\n"
               "    attribute<Float64> X (D);\n"
               "    attribute<Float64> Described (D): Descr = \"a value\";\n"
               "  }\n"
               "}\n"
               "container Plain: Descr = \"no storage here\" {\n"
               "  attribute<Float64> Y (D);\n"
               "  attribute<Float64> Own (D): StorageName = \"%projDir%/data/own.dbf\";\n"
               "}\n");
    const KEL_TreeItem* root = model.Root();
    ASSERT_NE(root, nullptr);
    auto item = [&](const char* path) { return KEL_TreeItem_GetItem(root, path, nullptr); };
    const KEL_TreeItem* holder = item("Holder");
    const KEL_TreeItem* plain = item("Plain");
    const KEL_TreeItem* own = item("Plain/Own");
    ASSERT_TRUE(holder && plain && own) << model.TakeErrors();

    EXPECT_EQ(KEL_TreeItem_GetStorageParent(item("Holder/Mid/X")), holder);
    EXPECT_EQ(KEL_TreeItem_GetStorageParent(item("Holder/Mid/Described")), holder);
    EXPECT_EQ(KEL_TreeItem_GetStorageParent(item("Holder/Mid")), holder);
    EXPECT_EQ(KEL_TreeItem_GetStorageParent(own), own);
    EXPECT_EQ(KEL_TreeItem_GetStorageParent(item("Plain/Y")), nullptr);
    EXPECT_EQ(KEL_TreeItem_GetStorageParent(item("D")), nullptr);

    // A storage given to the container afterwards holds its other items; the one with a storage of its own keeps it.
    KEL_TreeItem_SetStorageManager(const_cast<KEL_TreeItem*>(plain), (folder / "plain.dbf").c_str(), nullptr, false);
    EXPECT_EQ(KEL_TreeItem_GetStorageParent(item("Plain/Y")), plain) << model.TakeErrors();
    EXPECT_EQ(KEL_TreeItem_GetStorageParent(own), own);
    EXPECT_EQ(model.TakeErrors(), "");
}

// An item answers later requests from what it found before. Each change of what the answer depends on, made after
// the items were asked, must show at the next request: the table gives the change and the holders expected then.
TEST(StorageParentScript, EveryChangeOfTheBindingShowsAtTheNextRequest) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 2;\n"
               "container Outer: StorageName = \"%projDir%/data/outer.dbf\" {\n"
               "  container Inner {\n"
               "    attribute<Float64> X (D);\n"
               "    container Deep { attribute<Float64> Y (D); }\n"
               "  }\n"
               "}\n");
    const KEL_TreeItem* root = model.Root();
    ASSERT_NE(root, nullptr);
    auto item = [&](const char* path) { return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(root, path, nullptr)); };
    KEL_TreeItem* outer = item("Outer");
    KEL_TreeItem* inner = item("Outer/Inner");
    KEL_TreeItem* deep = item("Outer/Inner/Deep");
    const KEL_TreeItem* x = item("Outer/Inner/X");
    const KEL_TreeItem* y = item("Outer/Inner/Deep/Y");
    ASSERT_TRUE(outer && inner && deep && x && y) << model.TakeErrors();
    KEL_PropDef* storageName = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "StorageName");
    KEL_PropDef* disableStorage = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "DisableStorage");
    ASSERT_TRUE(storageName && disableStorage);
    const std::string innerFile = folder / "inner.dbf";
    auto setProp = [](KEL_PropDef* def, KEL_TreeItem* at, const char* value) {
        KEL_PropDef_SetValueAsCharArray(def, (KEL_Object*)at, value);
    };

    struct Step {
        const char* change;
        std::function<void()> apply;
        const KEL_TreeItem* holderOfX;
        const KEL_TreeItem* holderOfY;
    };
    const Step steps[] = {
        {"as loaded", [] {}, outer, outer},
        {"a nearer storage name", [&] { setProp(storageName, inner, innerFile.c_str()); }, inner, inner},
        {"storage disabled in between", [&] { setProp(disableStorage, deep, "True"); }, inner, nullptr},
        {"storage enabled again", [&] { setProp(disableStorage, deep, "False"); }, inner, inner},
        {"the nearer name taken away", [&] { setProp(storageName, inner, ""); }, outer, outer},
        // While its manager is made, the holder disables its storage for a moment.
        {"the manager made", [&] { (void)KEL_TreeItem_GetStorageManager(outer); }, outer, outer},
        {"storage disabled above all", [&] { KEL_TreeItem_DisableStorage(outer); }, nullptr, nullptr},
    };
    for (const Step& step : steps) {
        step.apply();
        // Asked twice: the second answer is the one kept from the first.
        for (int round = 0; round != 2; ++round) {
            EXPECT_EQ(KEL_TreeItem_GetStorageParent(x), step.holderOfX) << step.change;
            EXPECT_EQ(KEL_TreeItem_GetStorageParent(y), step.holderOfY) << step.change;
        }
    }
    EXPECT_EQ(model.TakeErrors(), "");
}

// An item whose release leaves it in the tree, because another item still uses it, stays the storage holder of its
// items: they read the file again after a change, and a save writes the storage, not the values read from it.
TEST(StorageParentScript, AnItemThatOutlivesItsReleaseKeepsItsStorage) {
    TempFolder folder;
    folder.Write("data/h.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n");
    ScriptModel model(folder);
    ScriptModel::LoadSpatialOperators();
    model.Load("unit<SPoint> Grid: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(1), Int16(2)))\";\n"
               "container h: StorageName = \"%projDir%/data/h.asc\", StorageType = \"asc\" {\n"
               "  attribute<Float32> GridData (Grid);\n"
               "}\n"
               "attribute<Float32> Twice (Grid): Expr = \"h/GridData * Float32(2)\";\n");
    EXPECT_EQ(model.Values("Twice"), (std::vector<double>{2, 4})) << model.TakeErrors();
    const KEL_TreeItem* holder = KEL_TreeItem_GetItem(model.Root(), "h", nullptr);
    const KEL_TreeItem* grid = KEL_TreeItem_GetItem(model.Root(), "h/GridData", nullptr);
    ASSERT_TRUE(holder && grid);
    KEL_TreeItem_SetAutoDelete(const_cast<KEL_TreeItem*>(holder));
    ASSERT_EQ(KEL_TreeItem_GetItem(model.Root(), "h", nullptr), holder) << "Twice still uses it";
    KEL_TreeItem_ReSetAutoDelete(const_cast<KEL_TreeItem*>(holder));
    EXPECT_EQ(KEL_TreeItem_GetStorageParent(grid), holder);

    folder.Write("data/h.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n10 20\n");
    KEL_TreeItem_Invalidate(grid);
    EXPECT_EQ(model.Values("h/GridData"), (std::vector<double>{10, 20})) << model.TakeErrors();
    ASSERT_TRUE(model.Save(folder / "saved.kel")) << model.TakeErrors();
    const std::string saved = folder.Read("saved.kel");
    EXPECT_EQ(saved.find("DisableStorage"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("10"), std::string::npos) << saved;
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace
// Storage switched off and on again in a session, as the property editor does it: with the storage off the results
// are those of a script that switches it off, and once it is on again those of the script as it was, not the failure
// met meanwhile. Values are kept in swap files, so that the grid is read again when it is next asked for.
TEST(StorageParentScript, StorageSwitchedOffAndOnAgainGivesWhatTheScriptWouldGive) {
    TempFolder folder;
    folder.Write("data/g.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n");
    ScriptModel model(folder);
    ScriptModel::LoadSpatialOperators();
    model.LoadWithSettings("unit<SPoint> G: StorageName = \"%projDir%/data/g.asc\" { attribute<Int32> GridData; }\n"
                           "attribute<Float64> Twice (G): Expr = \"Float64(G/GridData) * 2.0\";\n"
                           "parameter<Float64> Total: Expr = \"sum(Twice)\";\n",
                           "[CalcCache]\nSwapFileMinSize=1\n");
    const KEL_PropDef* disable = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "DisableStorage");
    auto* grid = const_cast<KEL_Object*>(reinterpret_cast<const KEL_Object*>(model.Item("G")));
    ASSERT_TRUE(disable && grid);
    EXPECT_EQ(model.Values("Total"), std::vector<double>{42}) << model.TakeErrors();

    KEL_PropDef_SetValueAsCharArray(disable, grid, "True");
    EXPECT_NE(model.Failure("Total"), "");
    model.TakeErrors();
    KEL_PropDef_SetValueAsCharArray(disable, grid, "False");
    EXPECT_EQ(model.Values("Total"), std::vector<double>{42}) << model.TakeErrors();
    EXPECT_EQ(model.Failure("Total"), "");
}

// The same with the values still in memory, as an open table keeps them: switched off at the grid's holder or at the
// grid itself, by the property or by the exported function, what was read goes, as the script that switches it off
// from the start gives, and comes back once the storage is on again. The function kept the values it had read.
TEST(StorageParentScript, StorageSwitchedOffLetsGoOfValuesReadBeforeThatAreStillInMemory) {
    TempFolder folder;
    folder.Write("data/g.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n");
    ScriptModel model(folder);
    ScriptModel::LoadSpatialOperators();
    model.Load("unit<SPoint> G: StorageName = \"%projDir%/data/g.asc\" { attribute<Int32> GridData; }\n"
               "parameter<Int32> Total: Expr = \"sum(G/GridData)\";\n");
    const KEL_PropDef* disable = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "DisableStorage");
    ASSERT_TRUE(disable);
    const std::string missing = "No calculation rule or storage manager was specified";
    for (bool byFunction : {false, true})
        for (const char* path : {"G", "G/GridData"}) {
            SCOPED_TRACE(path);
            SCOPED_TRACE(byFunction ? "KEL_TreeItem_DisableStorage" : "property");
            auto* item = const_cast<KEL_Object*>(reinterpret_cast<const KEL_Object*>(model.Item(path)));
            ASSERT_TRUE(item);
            EXPECT_EQ(model.Values("G/GridData"), (std::vector<double>{1, 2, 3, 4, 5, 6})) << model.TakeErrors();
            EXPECT_EQ(model.Values("Total"), std::vector<double>{21}) << model.TakeErrors();

            if (byFunction)
                KEL_TreeItem_DisableStorage(const_cast<KEL_TreeItem*>(model.Item(path)));
            else
                KEL_PropDef_SetValueAsCharArray(disable, item, "True");
            EXPECT_NE(model.Failure("G/GridData").find(missing), std::string::npos);
            EXPECT_NE(model.Failure("Total").find(missing), std::string::npos);
            model.TakeErrors();

            KEL_PropDef_SetValueAsCharArray(disable, item, "False");
            EXPECT_EQ(model.Values("Total"), std::vector<double>{21}) << model.TakeErrors();
            EXPECT_EQ(model.Failure("G/GridData"), "");
        }
}

} // namespace kel::test
