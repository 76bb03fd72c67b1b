// What a session shows of the values that a configuration holds is what its saved script gives when it is loaded
// again.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataValues.h"
#include "tree/api/StorageManager.h"
#include "tree/api/Tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace kel::test;

// The values of a data block are never read from a storage nor written to one, also once a client has written into
// them and then named a storage for the item: the session goes on showing them, so the saved script holds them.
// The script kept the storage name and left the values out, since a storage was named, and loaded again the item
// had nothing to read.
TEST(SavedValues, ValuesWrittenIntoADataBlockItemStayInTheScriptWhenAStorageIsNamedAfter) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> T: nrofrows = 3;\n"
               "attribute<Float64> A (T): [1, 2, 3];\n"
               "attribute<Float64> B (T): Expr = \"A * 2.0\";\n");
    auto* a = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("A")));
    KEL_NumericAttr_SetValueAsFloat64(a, 0, -1.0);
    KEL_TreeItem_SetStorageManager(const_cast<KEL_TreeItem*>(model.Item("A")), "%localDataProjDir%/a.dbf", "", false);
    EXPECT_EQ(model.Update("A"), "");
    EXPECT_EQ(model.Values("A"), (std::vector<double>{-1, 2, 3}));
    EXPECT_EQ(model.TakeErrors(), "");

    model.SaveAndReload();
    EXPECT_EQ(model.Values("A"), (std::vector<double>{-1, 2, 3})) << folder.Read("cfg/saved.kel");
    EXPECT_EQ(model.Values("B"), (std::vector<double>{-2, 4, 6}));
    EXPECT_EQ(model.TakeErrors(), "");
}

// Values that a client wrote into an item and then named a storage for are written to that storage at the next
// update; a save before it stores them there as well, so that the saved script, which names the storage and leaves
// the values out, finds them there when it is loaded again. They were in neither, and the item loaded again failed
// for want of its file.
TEST(SavedValues, ValuesWrittenBeforeAStorageIsNamedAreStoredThereBySaveBeforeAnyUpdate) {
    // A few values, and more than a calculation keeps in memory.
    for (const std::uint32_t n : {3u, 100000u}) {
        SCOPED_TRACE(n);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> T: nrofrows = " + std::to_string(n) +
                   ";\n"
                   "attribute<Float64> A (T);\n"
                   "attribute<Float64> B (T): Expr = \"A * 2.0\";\n");
        auto* a = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("A")));
        std::vector<double> written(n);
        for (std::uint32_t i = 0; i != n; ++i)
            written[i] = 10.0 + i;
        KEL_NumericAttr_SetValuesAsFloat64Array(a, 0, n, written.data());
        KEL_TreeItem_SetStorageManager(const_cast<KEL_TreeItem*>(model.Item("A")), "%localDataProjDir%/a.dbf", "",
                                       false);
        EXPECT_EQ(model.Values("A"), written);
        EXPECT_EQ(model.TakeErrors(), "");

        model.SaveAndReload();
        const std::string saved = folder.Read("cfg/saved.kel");
        EXPECT_TRUE(folder.Exists("local/a.dbf")) << saved;
        EXPECT_EQ(saved.find("[10"), std::string::npos) << saved;
        EXPECT_EQ(model.Values("A"), written) << saved;
        const std::vector<double> twice = model.Values("B");
        ASSERT_EQ(twice.size(), n);
        EXPECT_EQ(twice[0], 20.0);
        EXPECT_EQ(twice[n - 1], 2.0 * (10.0 + (n - 1)));
        EXPECT_EQ(model.Update("A"), "");
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

// Values that their storage cannot take refuse the save, naming the item and the reason, and leave no saved script
// behind: one without them would lose them. Once the storage can take them, the save stores them.
TEST(SavedValues, ValuesThatTheirStorageCannotTakeRefuseTheSave) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> T: nrofrows = 3;\n"
               "attribute<Float64> A (T);\n");
    // A folder where the file is to go is not written over.
    std::filesystem::create_directories(folder / "local/a.dbf");
    auto* a = const_cast<KEL_TreeItem*>(model.Item("A"));
    const double written[] = {10, 11, 12};
    KEL_NumericAttr_SetValuesAsFloat64Array(const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(a)), 0, 3, written);
    KEL_TreeItem_SetStorageManager(a, "%localDataProjDir%/a.dbf", "", false);
    model.TakeErrors();
    EXPECT_FALSE(model.Save(folder / "cfg/saved.kel"));
    const std::string refusal = model.TakeErrors();
    EXPECT_NE(refusal.find("/A"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("are not stored in"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("is a folder, not a file"), std::string::npos) << refusal;
    EXPECT_FALSE(folder.Exists("cfg/saved.kel"));

    std::filesystem::remove(folder / "local/a.dbf");
    KEL_TreeItem_SetStorageManager(a, "%localDataProjDir%/a.dbf", "", false);
    model.SaveAndReload();
    EXPECT_EQ(model.Values("A"), (std::vector<double>{10, 11, 12})) << folder.Read("cfg/saved.kel");
    EXPECT_EQ(model.TakeErrors(), "");
}
