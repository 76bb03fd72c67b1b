// What a session shows of the values that a configuration holds is what its saved script gives when it is loaded
// again.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataValues.h"
#include "tree/api/StorageManager.h"
#include "tree/api/Tree.h"

#include <gtest/gtest.h>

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
