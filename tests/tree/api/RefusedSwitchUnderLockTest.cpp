// A storage switch that is refused while a client reads an item of the table leaves that item as it was: its values
// stay readable and the lock is released as taken.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataItems.h"
#include "tree/api/StorageManager.h"
#include "tree/api/Tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;

namespace {

// Run first to put t.dbf on disk: id(D) gives 0, 1, 2, so adding 11 stores 11, 12, 13, the values
// that each later read is compared with.
const char* const c_Writer = "unit<UInt32> D: nrofrows = 3;\n"
                             "container W: StorageName = \"%localDataProjDir%/t.dbf\" {\n"
                             "    attribute<Int32> A (D): Expr = \"int32(id(D)) + int32(11)\";\n"
                             "}\n";

// Neither T nor A has a rule, a row count or values here, so what is read from them has to come
// from t.dbf.
const char* const c_Reader = "unit<UInt32> T: StorageName = \"%localDataProjDir%/t.dbf\" {\n"
                             "    attribute<Int32> A;\n"
                             "}\n";

} // namespace

TEST(RefusedSwitchUnderLock, LeavesTheLockedItemAsItWas) {
    struct Case {
        const char* what;
        const char* name;
        // Both an empty string and a null pointer occur, as two ways of giving no kind.
        const char* type;
    };
    const std::vector<Case> cases{
        {"an unknown kind", "%localDataProjDir%/n.fss", "nokind"},
        {"a kind that cannot be told from the name", "%localDataProjDir%/n", ""},
        {"an extension that names no kind", "%localDataProjDir%/n.zzz", ""},
        {"an extension that names no kind, and no kind at all", "%localDataProjDir%/n.zzz", nullptr},
        {"another kind than that of the storage of that name", "%localDataProjDir%/t.dbf", "tif"},
        {"a name whose extension is no kind", "%localDataProjDir%/n.csv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(c_Writer);
        ASSERT_EQ(model.Update("W/A"), "");
        // The same model then loads the reader, so the writer's configuration is closed before its
        // table is opened again.
        model.Close();
        model.Load(c_Reader);
        ASSERT_EQ(model.Values("T/A"), (std::vector<double>{11, 12, 13})) << model.TakeErrors();
        const KEL_DataItem* a = KEL_TreeItem_AsAbstrDataItem(model.Item("T/A"));
        KEL_DataReadLock* lock = KEL_DataReadLock_Create(a, true);
        ASSERT_NE(lock, nullptr) << model.TakeErrors();
        // Emptied here so that the check after the switch sees only errors that the switch itself
        // raised.
        model.TakeErrors();
        // The switch is asked of T, which holds the storage, while the lock is on A below it.
        KEL_TreeItem_SetStorageManager(const_cast<KEL_TreeItem*>(model.Item("T")), c.name, c.type, false);
        EXPECT_NE(model.TakeErrors(), "") << "the switch was not refused";
        // Read with the lock still held; the same values are read again after its release.
        EXPECT_EQ(model.Values("T/A"), (std::vector<double>{11, 12, 13})) << model.TakeErrors();
        KEL_DataReadLock_Release(lock);
        EXPECT_EQ(model.Failure("T/A"), "");
        EXPECT_EQ(model.Values("T/A"), (std::vector<double>{11, 12, 13}));
        // The property keeps the placeholder unexpanded, as the script wrote it.
        EXPECT_EQ(model.Property("T", "StorageName"), "%localDataProjDir%/t.dbf");
    }
}
