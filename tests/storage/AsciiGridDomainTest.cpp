// An ASCII grid read for a GridData declared over a grid unit of the model, outside its holder: the file's own
// header places its cells, so a unit with the same cell size takes the cells that lie under it and marks the data
// read-only storage, and a unit of another cell size is refused rather than filled cell for cell.
#include "support/ScriptModel.h"

#include "formats/FormatTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

// Four columns and three rows of cells of 10, the lower-left corner at (100, 200): rows 230 to 200, columns 100 to
// 140.
constexpr double U = -9999; // how the data functions give an undefined value

constexpr const char* c_Grid = "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\nNODATA_value -9999\n"
                               "1 2 3 4\n5 6 7 8\n9 10 11 12\n";

/// A grid unit over World with the given factor, offset (top-left corner) and size.
std::string GridUnit(const char* name, const char* factor, const char* offset, int rows, int cols) {
    return std::string("unit<SPoint> ") + name + ": Expr = \"range(gridset(World, point(" + factor + "), point(" +
           offset + "), SPoint), point(Int16(0), Int16(0)), point(Int16(" + std::to_string(rows) + "), Int16(" +
           std::to_string(cols) + ")))\";\n";
}

TEST(AsciiGridDomain, AGridDataOverAUnitOutsideTheHolderIsReadThroughTheFilesHeader) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    // Each holder has a file of its own, so that no holder reads a file whose grid another one placed.
    auto file = [&](const char* holder) { return folder / (std::string(holder) + ".asc"); };
    struct Case {
        const char* holder;
        const char* domain;
        const char* dialogData; // the holder's base, or none: then the base of the GridData's domain
        std::vector<double> values;
        const char* readOnly;
        std::string error; // part of the reason of a refusal
    };
    const Case cases[] = {
        {"InSame", "Same", "World", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "False", ""},
        // One row down and one column east: the cells below and right of the file's top-left one, and cells
        // beyond the file undefined.
        {"InShift", "Shift", "World", {6, 7, 8, 10, 11, 12, U, U, U}, "True", ""},
        {"InShiftNoBase", "Shift", nullptr, {6, 7, 8, 10, 11, 12, U, U, U}, "True", ""},
        {"InClip", "Clip", "World", {6, 7}, "True", ""},
        {"InFine", "Fine", "World", {}, "", "Reading asciigrid for a scaled grid not implemented"},
        {"InFineNoBase", "Fine", nullptr, {}, "", "Reading asciigrid for a scaled grid not implemented"},
        // A holder whose base is no two-dimensional unit leaves the file without a place; the grid domain made
        // for the file is named by it.
        {"InFlat",
         "Same",
         "Flat",
         {},
         "",
         "ProjectionBase World incompatible with ProjectionBase GridDomain of " + file("InFlat")},
    };
    std::string body =
        "unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\nunit<Float32> Flat;\n" +
        GridUnit("Same", "-10.0, 10.0", "230.0, 100.0", 3, 4) + GridUnit("Shift", "-10.0, 10.0", "220.0, 110.0", 3, 3) +
        GridUnit("Clip", "-10.0, 10.0", "220.0, 110.0", 1, 2) + GridUnit("Fine", "-5.0, 5.0", "230.0, 100.0", 6, 8);
    for (const Case& c : cases) {
        folder.Write(std::string(c.holder) + ".asc", c_Grid);
        body += std::string("container ") + c.holder + ": StorageName = \"" + file(c.holder) + "\"" +
                (c.dialogData ? std::string(", DialogData = \"") + c.dialogData + "\"" : std::string()) +
                " { attribute<Float32> GridData (" + c.domain + "); }\n";
    }
    ScriptModel script(folder);
    script.Load(body);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder);
        const std::string path = std::string(c.holder) + "/GridData";
        const std::string failure = script.Update(path.c_str());
        if (!c.error.empty()) {
            EXPECT_NE(failure.find(c.error), std::string::npos) << failure;
            continue;
        }
        EXPECT_EQ(failure, "");
        EXPECT_EQ(script.Values(path.c_str()), c.values);
        EXPECT_EQ(script.Property(path.c_str(), "StorageReadOnly"), c.readOnly);
    }
    script.Close();
    for (const Case& c : cases)
        EXPECT_EQ(folder.Read(std::string(c.holder) + ".asc"), c_Grid) << c.holder << ": the file was written over";
}

} // namespace

// The TIFF storage reads through the same view: a GridData over a unit outside its holder is placed by the image's
// world file.
TEST(AsciiGridDomain, ATiffGridDataOverAUnitOutsideTheHolderIsPlacedByTheWorldFile) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    const std::string world = "unit<DPoint> World: Range = \"[{0, 0}, {1000, 1000})\";\n" +
                              GridUnit("Same", "-10.0, 10.0", "230.0, 100.0", 3, 4) +
                              GridUnit("Shift", "-10.0, 10.0", "220.0, 110.0", 2, 2) +
                              GridUnit("Fine", "-5.0, 5.0", "230.0, 100.0", 6, 8);
    {
        ScriptModel script(folder);
        script.Load(world +
                    "attribute<UInt8> Out (Same): Expr = \"UInt8(pointrow(id(Same)) * Int16(10) + "
                    "pointcol(id(Same)))\", StorageName = \"" +
                    (folder / "t.tif") + "\";\n");
        ASSERT_EQ(script.Update("Out"), "");
    }
    ScriptModel script(folder);
    script.Load(world + "container InShift: StorageName = \"" + (folder / "t.tif") +
                "\" { attribute<UInt8> GridData (Shift); }\n");
    EXPECT_EQ(script.Values("InShift/GridData"), (std::vector<double>{11, 12, 21, 22}));
    EXPECT_EQ(script.Property("InShift/GridData", "StorageReadOnly"), "True");
}
