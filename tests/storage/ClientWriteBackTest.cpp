// Values that a client writes through the exported functions into attributes read from files that take them back:
// the file holds them as soon as the call returns, so that a client that ends its session then keeps them, and a
// new session reads them; a storage that may not be written refuses the write and its file stays as it was.
#include "formats/dbf/DbfImpl.h"
#include "support/ScriptModel.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace kel;
using namespace kel::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

/// A table of a numeric column POP, 11 wide, and a text column NAME, 4 wide, as another program writes it.
std::string Towns() {
    std::string t(32, '\0');
    t[0] = 3;
    const std::uint32_t n = 3;
    std::memcpy(&t[4], &n, 4);
    const std::uint16_t header = 32 + 2 * 32 + 1, record = 1 + 11 + 4;
    std::memcpy(&t[8], &header, 2);
    std::memcpy(&t[10], &record, 2);
    for (auto [name, type, width] : {std::tuple{"POP", 'N', 11}, std::tuple{"NAME", 'C', 4}}) {
        std::string field(32, '\0');
        std::memcpy(&field[0], name, std::strlen(name));
        field[11] = type;
        field[16] = char(width);
        t += field;
    }
    t += '\r';
    for (const char* r : {"        100ab  ", "        200cd  ", "        300ef  "})
        t += std::string(" ") + r;
    return t + '\x1a';
}

const char* const c_Grid = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2 3\n4 5 6\n";

/// The cells of an ASCII grid file after its header of six lines.
std::vector<double> GridCells(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i != 6; ++i)
        std::getline(in, line);
    std::vector<double> cells;
    for (double v = 0; in >> v;)
        cells.push_back(v);
    return cells;
}

std::vector<double> TablePop(const TempFolder& folder) {
    DbfImpl table;
    std::vector<Int32> pop(3, -1);
    EXPECT_TRUE(table.Open(folder.Str("towns.dbf"), nullptr));
    EXPECT_TRUE(table.ReadData(pop.data(), 3, "POP"));
    table.Close();
    return {pop.begin(), pop.end()};
}

std::string Model(const TempFolder& folder, const char* more = "") {
    return "container Towns: StorageName = \"" + (folder / "towns.dbf") + "\"" + more +
           " { unit<UInt32> D; attribute<Int32> POP (D); }\n"
           "unit<SPoint> Grid: StorageName = \"" +
           (folder / "grid.asc") + "\"" + more +
           " { attribute<Int32> GridData; }\n"
           "parameter<Int32> Total: Expr = \"sum(Towns/POP) + sum(Grid/GridData)\";\n";
}

KEL_DataItem* Writable(ScriptModel& model, const char* path) {
    return const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item(path)));
}

struct Write {
    const char* how;
    void (*write)(KEL_DataItem* item); ///< gives element 1 the value 77
};

const Write c_Writes[] = {
    {"a run of doubles",
     [](KEL_DataItem* item) {
         const double v = 77;
         KEL_NumericAttr_SetValuesAsFloat64Array(item, 1, 1, &v);
     }},
    {"a run of whole numbers",
     [](KEL_DataItem* item) {
         const std::int32_t v = 77;
         KEL_NumericAttr_SetValuesAsInt32Array(item, 1, 1, &v);
     }},
    {"a typed element", [](KEL_DataItem* item) { KEL_Int32Attr_SetValue(item, 1, 77); }},
    {"a typed run",
     [](KEL_DataItem* item) {
         const std::int32_t v = 77;
         KEL_Int32Attr_SetValueArray(item, 1, 1, &v);
     }},
    {"a number", [](KEL_DataItem* item) { KEL_NumericAttr_SetValueAsFloat64(item, 1, 77); }},
    {"a text", [](KEL_DataItem* item) { KEL_AnyDataItem_SetValueAsCharArray(item, 1, "77"); }},
    {"under the client's lock",
     [](KEL_DataItem* item) {
         KEL_DataWriteLock* lock = KEL_DataWriteLock_Create(item, true);
         KEL_NumericAttr_SetValueAsInt32(item, 1, 70);
         KEL_NumericAttr_SetValueAsInt32(item, 1, 77);
         KEL_DataWriteLock_Release(lock);
     }},
};

TEST(ClientWriteBack, AWrittenValueIsInTheFileAtOnceAndInTheNextSession) {
    for (const Write& w : c_Writes)
        for (bool readFirst : {false, true}) {
            SCOPED_TRACE(std::string(w.how) + (readFirst ? ", after a read" : ", never read before"));
            TempFolder folder;
            folder.Write("towns.dbf", Towns());
            folder.Write("grid.asc", c_Grid);
            {
                ScriptModel model(folder);
                model.Load(Model(folder));
                if (readFirst) {
                    ASSERT_THAT(model.Values("Total"), ElementsAre(621));
                }
                model.TakeErrors();
                w.write(Writable(model, "Towns/POP"));
                w.write(Writable(model, "Grid/GridData"));
                EXPECT_EQ(model.TakeErrors(), "");
                // Before anything else is asked for: the files hold the written values beside the others.
                EXPECT_THAT(TablePop(folder), ElementsAre(100, 77, 300));
                EXPECT_THAT(GridCells(folder.Read("grid.asc")), ElementsAre(1, 77, 3, 4, 5, 6));
                EXPECT_THAT(model.Values("Towns/POP"), ElementsAre(100, 77, 300));
                EXPECT_THAT(model.Values("Total"), ElementsAre(100 + 77 + 300 + 1 + 77 + 3 + 4 + 5 + 6));
            }
            ScriptModel again(folder);
            again.Load(Model(folder));
            EXPECT_THAT(again.Values("Towns/POP"), ElementsAre(100, 77, 300));
            EXPECT_THAT(again.Values("Grid/GridData"), ElementsAre(1, 77, 3, 4, 5, 6));
        }
}

// A storage that the script declares read-only refuses every write: the values stay those of the file, in memory
// and on disk.
TEST(ClientWriteBack, AReadOnlyStorageRefusesTheWrite) {
    for (const Write& w : c_Writes) {
        SCOPED_TRACE(w.how);
        TempFolder folder;
        folder.Write("towns.dbf", Towns());
        folder.Write("grid.asc", c_Grid);
        ScriptModel model(folder);
        model.Load(Model(folder, ", StorageReadOnly = \"True\""));
        ASSERT_THAT(model.Values("Total"), ElementsAre(621));
        model.TakeErrors();
        w.write(Writable(model, "Grid/GridData"));
        EXPECT_THAT(model.TakeErrors(), HasSubstr("Illegal attempt to change the Primary Data of a loadable item"));
        EXPECT_THAT(model.Values("Grid/GridData"), ElementsAre(1, 2, 3, 4, 5, 6));
        EXPECT_THAT(model.Values("Total"), ElementsAre(621));
        model.Close();
        EXPECT_EQ(folder.Read("grid.asc"), c_Grid);
        EXPECT_EQ(folder.Read("towns.dbf"), Towns());
    }
}

// Values read through GDAL, which only reads, are refused as those of a read-only storage: taken in memory, they
// failed the item at the write that could never reach the file.
TEST(ClientWriteBack, AStorageThatOnlyReadsRefusesTheWrite) {
    for (const Write& w : c_Writes) {
        SCOPED_TRACE(w.how);
        TempFolder folder;
        folder.Write("grid.asc", c_Grid);
        folder.Write("towns.csv", "POP,NAME\n100,ab\n200,cd\n300,ef\n");
        folder.Write("towns.csvt", "Integer,String\n");
        ScriptModel model(folder);
        model.Load("unit<UInt32> Towns: StorageName = \"" + (folder / "towns.csv") +
                   "\", StorageType = \"gdal.vect\" { attribute<Int32> POP; }\n"
                   "unit<SPoint> Grid: StorageName = \"" +
                   (folder / "grid.asc") + "\", StorageType = \"gdal.grid\" { attribute<Int32> GridData; }\n");
        for (const char* path : {"Towns/POP", "Grid/GridData"}) {
            SCOPED_TRACE(path);
            const std::vector<double> before = model.Values(path);
            ASSERT_EQ(before.size() > 1 ? before[1] : 0, std::string(path) == "Towns/POP" ? 200 : 2);
            model.TakeErrors();
            w.write(Writable(model, path));
            EXPECT_THAT(model.TakeErrors(), HasSubstr("Illegal attempt to change the Primary Data of a loadable item"));
            EXPECT_FALSE(KEL_TreeItem_IsFailed(model.Item(path)));
            EXPECT_EQ(model.Values(path), before);
        }
        model.Close();
        EXPECT_EQ(folder.Read("grid.asc"), c_Grid);
        EXPECT_EQ(folder.Read("towns.csv"), "POP,NAME\n100,ab\n200,cd\n300,ef\n");
    }
}

// A copy of another item's values into the grid is a write like the others: the file holds the copied values.
TEST(ClientWriteBack, CopiedValuesAreInTheFileAtOnce) {
    TempFolder folder;
    folder.Write("grid.asc", c_Grid);
    {
        ScriptModel model(folder);
        model.Load("unit<SPoint> Grid: StorageName = \"" + (folder / "grid.asc") +
                   "\" { attribute<Int32> GridData; }\n"
                   "attribute<Int32> Tenfold (Grid): Expr = \"Grid/GridData * Int32(10)\";\n");
        ASSERT_THAT(model.Values("Tenfold"), ElementsAre(10, 20, 30, 40, 50, 60));
        model.TakeErrors();
        KEL_DataItem_CopyData(Writable(model, "Grid/GridData"), KEL_TreeItem_AsAbstrDataItem(model.Item("Tenfold")));
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_THAT(GridCells(folder.Read("grid.asc")), ElementsAre(10, 20, 30, 40, 50, 60));
    }
    ScriptModel again(folder);
    again.Load("unit<SPoint> Grid: StorageName = \"" + (folder / "grid.asc") + "\" { attribute<Int32> GridData; }\n");
    EXPECT_THAT(again.Values("Grid/GridData"), ElementsAre(10, 20, 30, 40, 50, 60));
}

// A value that the file cannot take fails the write itself, with the file's reason, and the file stays as it was.
TEST(ClientWriteBack, AValueThatTheFileCannotTakeFailsTheWrite) {
    TempFolder folder;
    folder.Write("towns.dbf", Towns());
    ScriptModel model(folder);
    model.Load("container Towns: StorageName = \"" + (folder / "towns.dbf") +
               "\" { unit<UInt32> D; attribute<String> NAME (D); }\n");
    ASSERT_THAT(model.Texts("Towns/NAME"), ElementsAre("ab", "cd", "ef"));
    model.TakeErrors();
    KEL_AnyDataItem_SetValueAsCharArray(Writable(model, "Towns/NAME"), 1, "longer");
    const char* reason = "Writing column NAME of record 1 failed because 'longer' exceeds the field length 4";
    EXPECT_THAT(model.TakeErrors(), HasSubstr(reason));
    EXPECT_THAT(model.Failure("Towns/NAME"), HasSubstr(reason));
    EXPECT_THAT(model.Texts("Towns/NAME"), testing::Not(testing::Contains("longer")));
    model.Close();
    EXPECT_EQ(folder.Read("towns.dbf"), Towns());
}

// A table that loses its write access while the client holds a lock on a column: the release cannot store the
// values and is an error of the call, which fails the item at once, naming it, so that the values that are in
// memory and not in the file are not taken for good; the file stays as it was. The item ended the release unfailed,
// showing the values that the file did not get, until the next update failed it.
TEST(ClientWriteBack, AFileThatLosesItsWriteAccessUnderALockFailsTheItemAtTheRelease) {
    TempFolder folder;
    folder.Write("towns.dbf", Towns());
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\n"
               "container Towns: StorageName = \"" +
               (folder / "towns.dbf") + "\" { attribute<Int32> POP (D); }\n");
    ASSERT_THAT(model.Values("Towns/POP"), ElementsAre(100, 200, 300));
    model.TakeErrors();
    const KEL_TreeItem* tree = model.Item("Towns/POP");
    KEL_DataItem* item = Writable(model, "Towns/POP");
    KEL_DataWriteLock* lock = KEL_DataWriteLock_Create(item, true);
    ASSERT_NE(lock, nullptr) << model.TakeErrors();
    KEL_NumericAttr_SetValueAsInt32(item, 1, 77);
    std::filesystem::permissions(folder / "towns.dbf", std::filesystem::perms::owner_read);
    KEL_DataWriteLock_Release(lock);
    const std::string errors = model.TakeErrors();
    EXPECT_THAT(errors, HasSubstr("/Towns/POP"));
    EXPECT_TRUE(KEL_TreeItem_IsFailed(tree)) << errors;
    EXPECT_THAT(KEL_TreeItem_GetFailReason(tree), HasSubstr("/Towns/POP"));
    KEL_TreeItem_Update(tree);
    EXPECT_TRUE(KEL_TreeItem_IsFailed(tree));
    model.Close();
    std::filesystem::permissions(folder / "towns.dbf", std::filesystem::perms::owner_all);
    EXPECT_EQ(folder.Read("towns.dbf"), Towns());
}

} // namespace

// A parameter below a column is no column of the table: a write of its one value is refused, and the value that
// the table did not take is not read back as if it had been stored.
TEST(ClientWriteBack, AWriteThatTheTableDoesNotHoldLeavesNoValueBehind) {
    // Runs over all values start from fresh data, so that nothing is read from the table before they are written.
    const Write writes[] = {
        {"a run of doubles",
         [](KEL_DataItem* item) {
             const double v = 77;
             KEL_NumericAttr_SetValuesAsFloat64Array(item, 0, 1, &v);
         }},
        {"a run of whole numbers",
         [](KEL_DataItem* item) {
             const std::int32_t v = 77;
             KEL_NumericAttr_SetValuesAsInt32Array(item, 0, 1, &v);
         }},
        {"a typed run",
         [](KEL_DataItem* item) {
             const std::int32_t v = 77;
             KEL_Int32Attr_SetValueArray(item, 0, 1, &v);
         }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.how);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> T: nrofrows = 3;\n"
                   "container Out: StorageName = \"" +
                   (folder / "out.dbf") +
                   "\" { attribute<Int32> D (T): Expr = \"Int32(id(T))\" { parameter<Int32> P; } }\n");
        w.write(Writable(model, "Out/D/P"));
        EXPECT_THAT(model.TakeErrors(), HasSubstr("is not stored in it"));
        EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item("Out/D/P")));
        EXPECT_THAT(model.Values("Out/D/P"), testing::Not(testing::Contains(77)));
        EXPECT_THAT(model.Texts("Out/D/P"), testing::Not(testing::Contains("77")));
    }
}

// A run of doubles over a whole column of a table, written before anything read the table or after the column let
// go of its values, goes to the table and reads back: the values were read in under the write's own lock and took
// the place of what it wrote, which then went to no address, and every read of the column failed after it.
TEST(ClientWriteBack, ARunOfDoublesIntoAColumnNotInMemoryIsWrittenAndReadBack) {
    for (bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "read and let go of" : "never read");
        TempFolder folder;
        folder.Write("towns.dbf", Towns());
        ScriptModel model(folder);
        model.Load("unit<UInt32> T: StorageName = \"" + (folder / "towns.dbf") + "\" { attribute<Int32> POP; }\n");
        const KEL_TreeItem* column = KEL_TreeItem_GetItem(model.Root(), "T/POP", nullptr);
        auto* item = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(column));
        if (readFirst) {
            ASSERT_THAT(model.Values("T/POP"), ElementsAre(100, 200, 300));
            KEL_TreeItem_Invalidate(const_cast<KEL_TreeItem*>(column));
        }
        const std::vector<double> run{7, 8, 9};
        KEL_NumericAttr_SetValuesAsFloat64Array(item, 0, 3, run.data());
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_FALSE(KEL_TreeItem_IsFailed(column));
        EXPECT_THAT(model.Values("T/POP"), ElementsAre(7, 8, 9)) << model.Failure("T/POP");
        EXPECT_THAT(TablePop(folder), ElementsAre(7, 8, 9));
    }
}

// A form posted to parameters whose values come from files that take them back is a write like the others: the files
// hold the posted values as soon as the post returns, and the next session reads them. The post changed the values in
// memory only, and the files kept the old ones.
TEST(ClientWriteBack, APostedValueIsInTheFileAtOnceAndInTheNextSession) {
    TempFolder folder;
    folder.Write("note.txt", "old");
    folder.Write("n.bin", std::string("\x07\0\0\0", 4));
    const std::string script = "parameter<String> Note: StorageName = \"" + (folder / "note.txt") +
                               "\", StorageType = \"str\";\n"
                               "parameter<Int32> N: StorageName = \"" +
                               (folder / "n.bin") + "\", StorageType = \"str\";\n";
    {
        ScriptModel model(folder);
        model.Load(script);
        // The posted-form function is the loader's, which the operator library brought in.
        using PostFunction = bool (*)(KEL_TreeItem*, const char*, size_t);
        auto post = reinterpret_cast<PostFunction>(dlsym(RTLD_DEFAULT, "KEL_ProcessPostData"));
        ASSERT_NE(post, nullptr);
        ASSERT_THAT(model.Texts("Note"), ElementsAre("old"));
        ASSERT_THAT(model.Values("N"), ElementsAre(7));
        model.TakeErrors();
        const std::string data = "KELPOST=&Note=new+text&N=12";
        EXPECT_TRUE(post(const_cast<KEL_TreeItem*>(model.Root()), data.c_str(), data.size()));
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_EQ(folder.Read("note.txt"), "new text");
        EXPECT_EQ(folder.Read("n.bin"), std::string("\x0c\0\0\0", 4));
    }
    ScriptModel again(folder);
    again.Load(script);
    EXPECT_THAT(again.Texts("Note"), ElementsAre("new text"));
    EXPECT_THAT(again.Values("N"), ElementsAre(12));
}
