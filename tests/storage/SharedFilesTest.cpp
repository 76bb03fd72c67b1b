// Items of one configuration that are stored in one file, as a client of the C functions meets them: the first
// writer is stored, a later one fails with the file and the first, and what the file holds is the first's.
#include "support/ScriptModel.h"

#include "formats/FormatTestSupport.h"
#include "storage/StorageScripts.h"
#include "tree/api/StorageManager.h"

#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

bool Names(const std::string& failure, const std::string& text) {
    return failure.find(text) != std::string::npos;
}

TEST(SharedFiles, ALaterWriterOfOneFileFailsWithTheFileAndTheFirst) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    const std::string grid = folder / "g.asc";
    {
        ScriptModel script(folder);
        script.Load("unit<SPoint> Grid: Range = \"[{0, 0}, {2, 3})\";\nunit<UInt32> Rows: nrofrows = 3;\n" +
                    StoredAttribute("Float32", "A", "Grid", "Float32(pointrow(id(Grid)))", grid) +
                    StoredAttribute("Float32", "B", "Grid", "Float32(pointcol(id(Grid)))", folder / "./g.asc") +
                    "container T1: StorageName = \"" + (folder / "t.dbf") +
                    "\" { attribute<Int32> X (Rows): Expr = \"Int32(id(Rows))\"; }\n"
                    "container T2: StorageName = \"" +
                    (folder / "t.dbf") +
                    "\" { attribute<Int32> X (Rows): Expr = \"Int32(id(Rows)) + Int32(5)\"; "
                    "attribute<Int32> Y (Rows): Expr = \"Int32(id(Rows)) * Int32(2)\"; }\n");
        EXPECT_EQ(script.Update("A"), "");
        const std::string second = script.Update("B");
        EXPECT_TRUE(Names(second, grid) && Names(second, "/A")) << second;
        EXPECT_EQ(script.Update("T1/X"), "");
        const std::string column = script.Update("T2/X");
        EXPECT_TRUE(Names(column, folder / "t.dbf") && Names(column, "/T1/X")) << column;
        EXPECT_EQ(script.Update("T2/Y"), ""); // another column of the same table is stored beside the first
        // Asked again, the refused item stays failed and the first writer stays stored.
        EXPECT_NE(script.Update("B"), "");
        EXPECT_EQ(script.Update("A"), "");
        script.Close();
    }
    ScriptModel read(folder);
    read.Load("unit<SPoint> Grid: Range = \"[{0, 0}, {2, 3})\";\nunit<UInt32> Rows: nrofrows = 3;\n"
              "attribute<Float32> A (Grid): StorageName = \"" +
              grid + "\";\nattribute<Float32> Again (Grid): StorageName = \"" + grid +
              "\";\ncontainer T: StorageName = \"" + (folder / "t.dbf") +
              "\" { attribute<Int32> X (Rows); attribute<Int32> Y (Rows); }\n");
    EXPECT_EQ(read.Values("A"), (std::vector<double>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(read.Values("Again"), read.Values("A")); // several items read one file
    EXPECT_EQ(read.Values("T/X"), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(read.Values("T/Y"), (std::vector<double>{0, 2, 4}));
}

// An item below a grid's holder that is not its grid has no place in the file: it fails rather than being reported
// stored, in an ASCII grid and a TIFF file alike.
TEST(SharedFiles, AnItemBesideTheGridOfAHolderFailsWithTheFileAndTheGrid) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel script(folder);
    std::string holders = "unit<SPoint> Grid: Range = \"[{0, 0}, {2, 3})\";\n";
    for (const char* file : {"h.asc", "h.tif"})
        holders += std::string("container ") + (file[2] == 'a' ? "Asc" : "Tif") + ": StorageName = \"" +
                   (folder / file) +
                   "\" { attribute<UInt8> GridData (Grid): Expr = \"UInt8(pointrow(id(Grid)))\"; "
                   "attribute<UInt8> Other (Grid): Expr = \"UInt8(pointcol(id(Grid)))\"; }\n";
    script.Load(holders);
    for (const char* holder : {"Asc", "Tif"}) {
        SCOPED_TRACE(holder);
        EXPECT_EQ(script.Update((std::string(holder) + "/GridData").c_str()), "");
        const std::string other = script.Update((std::string(holder) + "/Other").c_str());
        EXPECT_TRUE(Names(other, folder / (holder[0] == 'A' ? "h.asc" : "h.tif")) &&
                    Names(other, "/" + std::string(holder) + "/GridData"))
            << other;
    }
}

// Read, such an item has the file's one grid to read: it takes the cells through its own domain and values type, as
// the grid does, and an item of a type that the file's cells do not fit fails.
TEST(SharedFiles, AnItemBesideTheGridOfAHolderReadsTheFileAsTheGridDoes) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    const std::string grid = "unit<SPoint> Grid: Range = \"[{0, 0}, {2, 3})\";\n";
    {
        ScriptModel script(folder);
        std::string holders = grid;
        for (const char* file : {"h.asc", "h.tif"})
            holders += std::string("container ") + (file[2] == 'a' ? "Asc" : "Tif") + ": StorageName = \"" +
                       (folder / file) +
                       "\" { attribute<UInt8> GridData (Grid): Expr = \"UInt8(pointcol(id(Grid)))\"; }\n";
        script.Load(holders);
        ASSERT_EQ(script.Update("Asc/GridData"), "");
        ASSERT_EQ(script.Update("Tif/GridData"), "");
        script.Close();
    }
    ScriptModel read(folder);
    std::string holders = grid;
    for (const char* file : {"h.asc", "h.tif"})
        holders += std::string("container ") + (file[2] == 'a' ? "Asc" : "Tif") + ": StorageName = \"" +
                   (folder / file) +
                   "\", StorageReadOnly = \"True\" { attribute<UInt8> GridData (Grid); attribute<UInt8> Other (Grid); "
                   "attribute<Float64> Wide (Grid); }\n";
    read.Load(holders);
    const std::vector<double> cells{0, 1, 2, 0, 1, 2};
    EXPECT_EQ(read.Values("Asc/Other"), cells);
    EXPECT_EQ(read.Values("Tif/Other"), cells);
    EXPECT_EQ(read.Values("Tif/GridData"), cells);
    EXPECT_EQ(read.Values("Asc/Wide"), cells); // a text grid's numbers fit any number type
    const std::string wide = read.Update("Tif/Wide");
    EXPECT_TRUE(Names(wide, folder / "h.tif") && Names(wide, "8 bits")) << wide;
    EXPECT_NE(read.Update("Tif/Wide"), ""); // and stays failed when asked again
}

// A writer refused for a file that another item writes is written once that item no longer writes it, as a fresh
// load of the script writes it: the first writer given another file, or made read-only, lets the file go, and the
// refused item and what is calculated from it recover at their next update. Where the first still writes the file,
// the refusal stands.
TEST(SharedFiles, ARefusedWriterIsWrittenOnceTheFirstLetsTheFileGo) {
    ScriptModel::LoadSpatialOperators();
    struct Case {
        const char* property;
        const char* value;
        bool freed;
    };
    // No property: the storage turned off through the C function.
    const Case cases[] = {{"StorageName", "other.tif", true},
                          {"StorageName", "other.asc", true},
                          {"StorageReadOnly", "True", true},
                          {"DisableStorage", "True", true},
                          {nullptr, "", true},
                          {"Descr", "still here", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property ? c.property : "KEL_TreeItem_DisableStorage") + " " + c.value);
        TempFolder folder;
        ScriptModel script(folder);
        script.Load("unit<SPoint> Grid: Range = \"[{0, 0}, {2, 3})\";\n" +
                    StoredAttribute("Float32", "A", "Grid", "Float32(pointrow(id(Grid)))", folder / "g.tif") +
                    StoredAttribute("Float32", "B", "Grid", "Float32(pointcol(id(Grid)))", folder / "g.tif") +
                    "parameter<Float64> Total: Expr = \"sum(Float64(B))\";\n");
        EXPECT_EQ(script.Update("A"), "");
        EXPECT_TRUE(Names(script.Update("B"), "/A"));
        EXPECT_TRUE(Names(script.Update("Total"), "/A"));
        const std::string value = *c.value == 'o' ? folder / c.value : std::string(c.value);
        const KEL_TreeItem* a = script.Item("A");
        if (c.property)
            KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(a), c.property),
                                            const_cast<KEL_Object*>(reinterpret_cast<const KEL_Object*>(a)),
                                            value.c_str());
        else
            KEL_TreeItem_DisableStorage(const_cast<KEL_TreeItem*>(a));
        EXPECT_EQ(script.TakeErrors(), "");
        EXPECT_EQ(script.Update("A"), "");
        if (!c.freed) {
            EXPECT_TRUE(Names(script.Update("B"), "/A"));
            continue;
        }
        EXPECT_EQ(script.Update("B"), "");
        EXPECT_EQ(script.Update("Total"), "");
        EXPECT_EQ(script.Values("Total"), std::vector<double>{6});
        script.Close();
        ScriptModel read(folder);
        read.Load("unit<SPoint> Grid: Range = \"[{0, 0}, {2, 3})\";\n"
                  "attribute<Float32> G (Grid): StorageName = \"" +
                  (folder / "g.tif") + "\";\n");
        EXPECT_EQ(read.Values("G"), (std::vector<double>{0, 1, 2, 0, 1, 2}));
    }
}

} // namespace
