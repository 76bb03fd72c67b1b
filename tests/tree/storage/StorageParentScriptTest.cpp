// The storage holder of an item, as a script declares it: the nearest item on the way up that names a storage of
// its own. Items that hold other properties, or none at all, pass the question on; a storage name given later
// makes its item the holder of the items below it.
#include "tree/api/StorageManager.h"

#include "support/ScriptModel.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace kel::test
