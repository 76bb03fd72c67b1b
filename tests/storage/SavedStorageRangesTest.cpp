// A model that reads its units from files, saved as configuration and loaded again: the saved script names the
// files and leaves their sizes to them, so that a file that grew or shrank since the save is read with its own
// count and not with the one the first session found.
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;
using testing::HasSubstr;
using testing::Not;

namespace {

/// An ASCII grid of `rows` by `cols` cells numbered from 1, row by row.
std::string AsciiGrid(int rows, int cols) {
    std::string text = "ncols " + std::to_string(cols) + "\nnrows " + std::to_string(rows) +
                       "\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
    for (int r = 0; r != rows; ++r) {
        for (int c = 0; c != cols; ++c)
            text += std::to_string(r * cols + c + 1) + " ";
        text += "\n";
    }
    return text;
}

/// A dBase table of one column V with the values 0, 10, 20, ... in `rows` records, written by a session of its own.
void WriteTable(const TempFolder& folder, int rows) {
    ScriptModel writer(folder);
    writer.Load("unit<UInt32> F: nrofrows = " + std::to_string(rows) + ";\ncontainer W: StorageName = \"" +
                (folder / "t.dbf") + "\" { attribute<Int32> V (F): Expr = \"Int32(id(F)) * Int32(10)\"; }\n");
    ASSERT_EQ(writer.Update("W/V"), "");
}

class SavedStorageRangesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SavedStorageRangesTest, AUnitReadFromAFileTakesTheFilesSizeAfterSaveAndLoad) {
    const std::string ext = GetParam();
    TempFolder folder;
    folder.Write("grid.asc", AsciiGrid(2, 3));
    WriteTable(folder, 3);

    ScriptModel model(folder);
    model.Load("unit<SPoint> Grid: StorageName = \"" + (folder / "grid.asc") +
               "\" { attribute<Int32> GridData; }\n"
               "container T: StorageName = \"" +
               (folder / "t.dbf") +
               "\" { unit<UInt32> domain; attribute<Int32> V (domain); }\n"
               // a count that the script gives stays the script's, also beside a file
               "unit<UInt32> Own: StorageName = \"" +
               (folder / "own.dbf") +
               "\", nrofrows = 4 { attribute<Int32> Code: Expr = \"Int32(id(Own))\"; }\n"
               "parameter<UInt32> Rows: Expr = \"#T/domain\";\n");
    ASSERT_EQ(model.Count("Grid"), 6u);
    ASSERT_EQ(model.Values("T/V"), (std::vector<double>{0, 10, 20}));
    ASSERT_EQ(model.Values("Rows"), std::vector<double>{3});
    const std::string saved = folder / ("saved." + ext);
    ASSERT_TRUE(model.Save(saved)) << model.TakeErrors();
    const std::string text = folder.Read("saved." + ext);
    EXPECT_THAT(text, Not(HasSubstr("{2, 3}"))) << text;
    EXPECT_THAT(text, Not(HasSubstr("[0, 3)"))) << text;
    EXPECT_THAT(text, HasSubstr("[0, 4)")) << text;

    // The files change after the save: a larger grid and a table of more records.
    folder.Write("grid.asc", AsciiGrid(4, 5));
    WriteTable(folder, 5);
    model.LoadFile(saved);
    EXPECT_EQ(model.Count("Grid"), 20u);
    std::vector<double> cells(20);
    for (int i = 0; i != 20; ++i)
        cells[i] = i + 1;
    EXPECT_EQ(model.Values("Grid/GridData"), cells);
    EXPECT_EQ(model.Values("T/V"), (std::vector<double>{0, 10, 20, 30, 40}));
    EXPECT_EQ(model.Values("Rows"), std::vector<double>{5});
    EXPECT_EQ(model.Count("Own"), 4u);
    EXPECT_EQ(model.Failure("T/V"), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, SavedStorageRangesTest, ::testing::Values("kel", "xml"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
