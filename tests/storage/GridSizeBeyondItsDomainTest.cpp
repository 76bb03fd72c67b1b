// A grid file wider than a grid domain of 16-bit coordinates can hold, read for such a domain: the domain is
// refused with the file's range and its type, and so is its data, instead of a domain that ends at the undefined
// coordinate and holds a quarter of the cells; so through the ASCII, the TIFF and the GDAL storage. A domain of
// 32-bit coordinates reads them all.
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace kel::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

constexpr int c_Cols = 40000;

std::string AsciiGrid() {
    std::string row;
    for (int c = 0; c != c_Cols; ++c)
        row += c == 0 ? "1" : " 1";
    return "ncols " + std::to_string(c_Cols) + "\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n" +
           row + "\n" + row + "\n";
}

std::string Readers(const std::string& file, const std::string& kind) {
    const std::string storageType = kind.empty() ? "" : ", StorageType = \"" + kind + "\"";
    std::string body;
    for (const char* type : {"SPoint", "IPoint"})
        body += std::string("container ") + type + ": StorageName = \"" + file + "\"" + storageType + " { unit<" +
                type +
                "> GridDomain; attribute<UInt8> GridData (GridDomain); }\n"
                "parameter<UInt32> Sum" +
                type + ": Expr = \"sum(UInt32(" + type + "/GridData))\";\n";
    return body;
}

} // namespace

TEST(GridSizeBeyondItsDomain, AFileWiderThanAnSPointDomainFailsTheDomainAndItsData) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    folder.Write("wide.asc", AsciiGrid());
    {
        ScriptModel writer(folder);
        writer.Load("unit<IPoint> Wide: Range = \"[{0, 0}, {2, " + std::to_string(c_Cols) +
                    "})\";\n"
                    "attribute<UInt8> Out (Wide): Expr = \"const(UInt8(1), Wide)\", StorageName = \"" +
                    (folder / "wide.tif") + "\";\n");
        ASSERT_EQ(writer.Update("Out"), "");
    }
    const struct {
        const char* file;
        const char* kind;
    } readers[] = {{"wide.asc", ""}, {"wide.tif", ""}, {"wide.tif", "gdal.grid"}};
    for (const auto& r : readers) {
        SCOPED_TRACE(std::string(r.file) + " " + r.kind);
        ScriptModel model(folder);
        model.Load(Readers(folder / r.file, r.kind));
        for (const char* item : {"SPoint/GridDomain", "SPoint/GridData", "SumSPoint"})
            EXPECT_THAT(model.Failure(item), HasSubstr("Range [{0, 0}, {2, 40000}) lies outside the values of SPoint"))
                << item;
        EXPECT_THAT(model.Values("SumIPoint"), ElementsAre(2 * c_Cols));
    }
}
