// What a session shows of the values that a configuration holds is what its saved script gives when it is loaded
// again.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"
#include "tree/api/StorageManager.h"
#include "tree/api/Tree.h"
#include "tree/units/api/Units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace kel::test;

// The values of a data block are never read from a storage nor written to one, also once a client has written into
// them and then named a storage for the item, and turned that storage off or not: the session goes on showing them,
// so the saved script holds them beside the storage name. Such an item fails its update, as the same script loaded
// again does, for values that do not reach the storage it names. The session reported the update done, and only
// the loaded script failed.
TEST(SavedValues, ValuesWrittenIntoADataBlockItemStayInTheScriptWhenAStorageIsNamedAfter) {
    struct Case {
        const char* storage;
        bool turnedOff;
    };
    for (const Case& c : {Case{"a.dbf", false}, Case{"a.fss", false}, Case{"a.fss", true}}) {
        SCOPED_TRACE(std::string(c.storage) + (c.turnedOff ? " turned off" : ""));
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> T: nrofrows = 3;\n"
                   "attribute<Float64> A (T): [1, 2, 3];\n"
                   "attribute<Float64> B (T): Expr = \"A * 2.0\";\n");
        auto* a = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("A")));
        KEL_NumericAttr_SetValueAsFloat64(a, 0, -1.0);
        const std::string storage = std::string("%localDataProjDir%/") + c.storage;
        KEL_TreeItem_SetStorageManager(const_cast<KEL_TreeItem*>(model.Item("A")), storage.c_str(), "", false);
        if (c.turnedOff)
            KEL_TreeItem_DisableStorage(const_cast<KEL_TreeItem*>(model.Item("A")));
        const std::string notStored = std::string("values written in the script are not stored in ") +
                                      (folder / (std::string("local/") + c.storage));
        for (int twice = 0; twice != 2; ++twice)
            EXPECT_NE(model.Update("A").find(notStored), std::string::npos);
        EXPECT_EQ(model.Values("A"), (std::vector<double>{-1, 2, 3}));
        model.TakeErrors();

        model.SaveAndReload();
        EXPECT_EQ(model.Values("A"), (std::vector<double>{-1, 2, 3})) << folder.Read("cfg/saved.kel");
        EXPECT_EQ(model.Values("B"), (std::vector<double>{-2, 4, 6}));
        EXPECT_NE(model.Update("A").find(notStored), std::string::npos);
        model.TakeErrors();
    }
}

// Values written under a lock during which their domain shrank are as many as the domain counts once they are read,
// and the save writes them so before anyone read them. It wrote them as they stood before the change, which the
// session never showed and which the loaded script refused as lying outside the domain; a later read, even one
// that a refused call made, then changed what the save wrote.
TEST(SavedValues, ValuesWhoseDomainShrankWhileTheyWereWrittenAreSavedAsTheSessionReadsThem) {
    struct Case {
        double upper;
        std::vector<double> read;
    };
    for (const Case& c : {Case{0, {}}, Case{2, {1, 2}}}) {
        SCOPED_TRACE(c.upper);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> T: nrofrows = 4;\n"
                   "attribute<Float64> A (T): [1, 2, 3, 4];\n"
                   "attribute<Float64> B (T): Expr = \"A * 2.0\";\n");
        auto* a = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("A")));
        KEL_DataWriteLock* lock = KEL_DataWriteLock_Create(a, true);
        ASSERT_NE(lock, nullptr) << model.TakeErrors();
        KEL_NumericUnit_SetRangeAsFloat64(const_cast<KEL_Unit*>(KEL_TreeItem_AsAbstrUnit(model.Item("T"))), 0, c.upper);
        KEL_DataWriteLock_Release(lock);
        EXPECT_EQ(model.TakeErrors(), "");

        model.SaveAndReload();
        const std::string saved = folder.Read("cfg/saved.kel");
        EXPECT_EQ(model.Update("A"), "") << saved;
        EXPECT_EQ(model.Values("A"), c.read) << saved;
        EXPECT_EQ(model.Values("B").size(), c.read.size());
        EXPECT_EQ(model.TakeErrors(), "");
    }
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

// An item whose storage a client turned off after its column was written is refused by the table when the saved
// script is loaded, for a column of its name that it does not keep. The save says so and writes nothing; the
// session's own values stay as they were. An item turned off whose table holds no such column is saved as ever, and
// once the storage is turned on again the save goes through and the loaded script reads the column.
TEST(SavedValues, AnItemWhoseStorageWasTurnedOffAfterItsColumnWasWrittenRefusesTheSave) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> T: nrofrows = 3;\n"
               "container Out: StorageName = \"" +
               (folder / "out.dbf") +
               "\" {\n"
               "  attribute<Int32> A (T): Expr = \"Int32(id(T)) * Int32(10)\";\n"
               "  attribute<Float64> E (T): Expr = \"Float64(id(T)) + 0.5\";\n"
               "}\n"
               "container Other: StorageName = \"" +
               (folder / "other.dbf") + "\" { attribute<Float64> F (T): Expr = \"Float64(id(T))\"; }\n");
    EXPECT_EQ(model.Update("Out"), "");
    ASSERT_TRUE(folder.Exists("out.dbf"));
    auto* e = const_cast<KEL_TreeItem*>(model.Item("Out/E"));
    KEL_TreeItem_DisableStorage(e);
    KEL_TreeItem_DisableStorage(const_cast<KEL_TreeItem*>(model.Item("Other/F")));
    EXPECT_EQ(model.Values("Out/E"), (std::vector<double>{0.5, 1.5, 2.5}));
    model.TakeErrors();

    EXPECT_FALSE(model.Save(folder / "cfg/saved.kel"));
    const std::string refusal = model.TakeErrors();
    EXPECT_NE(refusal.find("/Out/E"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("out.dbf holds a column E"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("A valid column expected because of Dbf Column E"), std::string::npos) << refusal;
    EXPECT_FALSE(folder.Exists("cfg/saved.kel"));
    EXPECT_EQ(model.Values("Out/E"), (std::vector<double>{0.5, 1.5, 2.5}));

    const KEL_PropDef* disable = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "DisableStorage");
    KEL_PropDef_SetValueAsCharArray(disable, (KEL_Object*)e, "False");
    model.SaveAndReload();
    EXPECT_EQ(model.Values("Out/E"), (std::vector<double>{0.5, 1.5, 2.5})) << folder.Read("cfg/saved.kel");
    EXPECT_EQ(model.Failure("Out/A"), "");
    EXPECT_EQ(model.Property("Other/F", "DisableStorage"), "True") << folder.Read("cfg/saved.kel");
    EXPECT_EQ(model.Values("Other/F"), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(model.TakeErrors(), "");
}
