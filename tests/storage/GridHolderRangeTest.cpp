// A grid holder with a range of its own takes the file's first cell into the first cell of that range, wherever
// the range begins and whatever its size. When the file places the grid, the holder's cells must lie where the
// file puts them: the first cell of the range at the file's first cell, not the cell (0, 0).
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;

namespace {

constexpr double U = -9999;

constexpr const char* c_World = "unit<DPoint> World: Range = \"[{0, 0}, {2000, 2000})\";\n";

// Cells of 10 whose cell (0, 0) has its outer corner at (1000, 100); the written grid is rows 2..6 and columns
// 3..9 of it, so the file's first cell has its corner at (980, 130).
constexpr const char* c_Written = "unit<SPoint> D: Expr = \"range(gridset(World, point(-10.0, 10.0), point(1000.0, "
                                  "100.0), SPoint), point(Int16(2), Int16(3)), point(Int16(6), Int16(9)))\";\n";

struct Range {
    const char* name;
    int r0, c0, r1, c1;
};

std::string RangeText(const Range& r) {
    return "[{" + std::to_string(r.r0) + ", " + std::to_string(r.c0) + "}, {" + std::to_string(r.r1) + ", " +
           std::to_string(r.c1) + "})";
}

TEST(GridHolderRange, AHolderWithARangeOfItsOwnLiesWhereTheFilePutsItsCells) {
    ScriptModel::LoadSpatialOperators();
    struct Kind {
        const char* file;
        const char* type;
        const char* writeType; // GDAL reads the image that the TIFF storage writes, with its place in its tags
    };
    const Kind kinds[] = {
        {"g.tif", "tif", "tif"}, {"g.asc", "asc", "asc"}, {"gdal.tif", "gdal.grid", "tif"}, {"g.bmp", "bmp", "bmp"}};
    // The file's own size, one inside it, and one larger than it, each beginning elsewhere than at (0, 0).
    const Range ranges[] = {{"Same", 2, 3, 6, 9}, {"Inside", 1, 1, 3, 4}, {"Larger", 2, 3, 8, 12}};
    TempFolder folder;
    {
        ScriptModel writer(folder);
        std::string body = std::string(c_World) + c_Written;
        for (const Kind& k : kinds)
            body += std::string("attribute<UInt8> Out_") + k.type[0] + k.type[1] +
                    " (D): Expr = \"UInt8(pointrow(id(D)) * " + "Int16(10) + pointcol(id(D)))\", StorageName = \"" +
                    (folder / k.file) + "\", StorageType = \"" + k.writeType + "\";\n";
        writer.Load(body);
        for (const Kind& k : kinds)
            ASSERT_EQ(writer.Update((std::string("Out_") + k.type[0] + k.type[1]).c_str()), "") << k.type;
    }
    std::string body = c_World;
    for (const Kind& k : kinds)
        for (const Range& r : ranges) {
            const std::string name = std::string(r.name) + "_" + k.type[0] + k.type[1];
            body += "unit<SPoint> " + name + ": StorageName = \"" + (folder / k.file) + "\", StorageType = \"" +
                    k.type + "\", StorageReadOnly = \"True\", DialogData = \"World\", Range = \"" + RangeText(r) +
                    "\" { attribute<UInt8> GridData; }\n"
                    "parameter<Float64> " +
                    name + "_Row: Expr = \"PointRow(GetProjectionOffset(" + name +
                    "))\";\n"
                    "parameter<Float64> " +
                    name + "_Col: Expr = \"PointCol(GetProjectionOffset(" + name + "))\";\n";
        }
    ScriptModel model(folder);
    model.Load(body);
    for (const Kind& k : kinds)
        for (const Range& r : ranges) {
            const std::string name = std::string(r.name) + "_" + k.type[0] + k.type[1];
            SCOPED_TRACE(name);
            const bool sameSize = r.r1 - r.r0 == 4 && r.c1 - r.c0 == 6;
            if (std::string(k.type) == "bmp" && !sameSize) {
                // A bitmap is read whole, into a grid of its own size only.
                EXPECT_THAT(model.Failure((name + "/GridData").c_str()),
                            testing::HasSubstr("nr rows and colums are conflicting with configuration"));
                continue;
            }
            // Cell (r0 + i, c0 + j) holds the file's cell (i, j), the written cell (2 + i, 3 + j).
            std::vector<double> expected;
            for (int i = 0; i != r.r1 - r.r0; ++i)
                for (int j = 0; j != r.c1 - r.c0; ++j)
                    expected.push_back(i < 4 && j < 6 ? (2 + i) * 10 + 3 + j : U);
            EXPECT_EQ(model.Values((name + "/GridData").c_str()), expected) << model.TakeErrors();
            // So the first cell of the range lies at (980, 130), where the file's first cell does.
            EXPECT_EQ(model.Values((name + "_Row").c_str()), std::vector<double>{980.0 + 10 * r.r0});
            EXPECT_EQ(model.Values((name + "_Col").c_str()), std::vector<double>{130.0 - 10 * r.c0});
        }
}

} // namespace
