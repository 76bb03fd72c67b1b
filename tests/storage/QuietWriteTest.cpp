// Writes that the desktop makes, from a loaded script: a grid holder with its palette, and the export of a grid into
// a new item with a storage of its own. None of them may log a failed internal check or a conflict of time stamps.
#include "core/api/Errors.h"
#include "support/LoggedComplaints.h"
#include "support/ScriptModel.h"
#include "tree/api/StorageManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kel::test;

namespace {

/// The messages of the libraries that must not show in a normal journey, while it lives.
class Complaints : public LoggedComplaints {
public:
    Complaints() : LoggedComplaints({"check failure", "TimeStamp"}, 3) {}
};

// The palette is another item than the grid that is written; it is made and read without a complaint.
TEST(QuietWrite, AGridHolderIsWrittenWithItsPalette) {
    ScriptModel::LoadSpatialOperators();
    for (const char* file : {"img.tif", "img.bmp"}) {
        SCOPED_TRACE(file);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt8> Classes: nrofrows = 4;\n"
                   "unit<SPoint> Img: Range = \"[{0, 0}, {2, 3})\", StorageName = \"" +
                   (folder / file) +
                   "\" {\n"
                   "  attribute<Classes> GridData: Expr = \"convert(UInt8(pointcol(id(Img))), Classes)\";\n"
                   "  attribute<UInt32> PaletteData (Classes): [255, 65280, 16711680, 0];\n"
                   "}");
        Complaints complaints;
        EXPECT_EQ(model.Update("Img/GridData"), "");
        model.Close();
        EXPECT_EQ(complaints.Text(), "");
        EXPECT_TRUE(std::filesystem::exists(folder / file));
    }
}

// A grid written anew into an image that holds its palette too: the palette, committed afterwards with a time
// stamp older than the grid's, registers the same time of the file, which is no conflict.
TEST(QuietWrite, AGridRewrittenBeforeItsPaletteIsCommittedIsNoConflictOfTimes) {
    ScriptModel::LoadSpatialOperators();
    for (const char* file : {"img.tif", "img.bmp"}) {
        SCOPED_TRACE(file);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt8> Classes: nrofrows = 4;\n"
                   "unit<SPoint> G: Range = \"[{0, 0}, {2, 3})\";\n"
                   "attribute<UInt32> Colours (Classes): Expr = \"UInt32(id(Classes)) * 100\";\n"
                   "container Img: StorageName = \"" +
                   (folder / file) +
                   "\" {\n"
                   "  attribute<Classes> GridData (G): Expr = \"convert(UInt8(pointcol(id(G))), Classes)\";\n"
                   "  attribute<UInt32> PaletteData (Classes): Expr = \"/Colours\";\n"
                   "}");
        Complaints complaints;
        EXPECT_EQ(model.Update("Img/GridData"), "");
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Img/GridData")),
                             "convert(UInt8(pointrow(id(G))), Classes)");
        EXPECT_EQ(model.Update("Img/GridData"), "");
        EXPECT_EQ(model.Update("Img/PaletteData"), "");
        model.Close();
        EXPECT_EQ(complaints.Text(), "");
        // The file holds the grid as it was written last.
        TempFolder readFolder;
        ScriptModel read(readFolder);
        read.Load("unit<UInt8> Classes: nrofrows = 4;\n"
                  "container Img: StorageName = \"" +
                  (folder / file) +
                  "\", StorageReadOnly = \"True\" {\n"
                  "  unit<SPoint> GridDomain;\n"
                  "  attribute<Classes> GridData (GridDomain);\n"
                  "}");
        EXPECT_EQ(read.Values("Img/GridData"), (std::vector<double>{0, 0, 0, 1, 1, 1})) << read.TakeErrors();
    }
}

// As the desktop exports a grid: a new item below a scratch container, its rule and its storage set, updated, and
// the container dropped; twice into the same file.
TEST(QuietWrite, AGridIsExportedIntoANewItem) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<SPoint> G: Range = \"[{0, 0}, {2, 3})\";\n"
               "attribute<Float32> Height (G): Expr = \"Float32(pointcol(id(G)))\";");
    const std::string file = folder / "height.asc";
    auto* root = const_cast<KEL_TreeItem*>(model.Root());
    const KEL_Unit* grid = KEL_TreeItem_AsAbstrUnit(model.Item("G"));
    const KEL_DataItem* height = KEL_TreeItem_AsAbstrDataItem(model.Item("Height"));
    Complaints complaints;
    for (int round = 0; round != 2; ++round) {
        KEL_TreeItem* scratch = KEL_CreateTreeItem(root, "Export");
        KEL_CreateDataItem(scratch, "GridData", grid, KEL_DataItem_GetValuesUnit(height), 0);
        auto* item = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(scratch, "GridData", nullptr));
        KEL_TreeItem_SetExpr(item, "/Height");
        KEL_TreeItem_SetStorageManager(item, file.c_str(), "asc", false);
        KEL_TreeItem_Update(item);
        EXPECT_FALSE(KEL_TreeItem_IsFailed(item)) << KEL_TreeItem_GetFailReason(item);
        KEL_TreeItem_SetAutoDelete(scratch);
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(model.TakeErrors(), "");
    }
    EXPECT_EQ(complaints.Text(), "");
}

} // namespace
