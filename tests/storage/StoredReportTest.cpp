// The progress line that says an item is stored in its file, as kelcalc and the desktop's log show it: it follows a
// write that took place, and a write that failed, refused by the storage kind, cut off by a full disk or undone as
// the file of facts beside it could not be written, never gets it.
#include "support/FileSizeLimit.h"
#include "support/LoggedComplaints.h"
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;

namespace {

struct Write {
    const char* item;
    const char* file;
    bool stored;
};

TEST(StoredReport, OnlyAWriteThatTookPlaceIsReportedStored) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    folder.Write("t.xdb", "2 0\nID 5 1\n");
    folder.Write("t.txt", "    1\r\n    2\r\n");
    folder.Write("note.txt", "old");
    auto name = [&](const char* file) { return "StorageName = \"" + (folder / file) + "\""; };
    ScriptModel script(folder);
    script.Load("unit<UInt32> U: nrofrows = 2;\n"
                "unit<UInt32> One: nrofrows = 1;\n"
                "container Table: " +
                name("ok.dbf") +
                " { attribute<Int32> Code (U): Expr = \"Int32(id(U))\"; }\n"
                "container Text: " +
                name("t.xdb") +
                " { attribute<Int32> ID (U): Expr = \"Int32(id(U))\"; }\n"
                "container Points: " +
                name("p.dbf") +
                " { attribute<DPoint> At (U): Expr = \"const(point(1.0, 2.0, DPoint), U)\"; }\n"
                "attribute<DPoint> Open (One, polygon): [{4: {0, 0} {0, 1} {1, 1} {1, 0}}];\n"
                "attribute<DPoint> Shape (One, polygon): Expr = \"Open\", " +
                name("s.shp") +
                ";\n"
                "unit<SPoint> G: Range = \"[{0, 0}, {600, 600})\";\n"
                "attribute<Float32> Big (G): Expr = \"Float32(pointrow(id(G))) * Float32(pointcol(id(G)))\", " +
                name("big.tif") +
                ";\n"
                "container WithFacts {\n"
                "  container ExportSettings { container MetaInfo {\n"
                "    parameter<String> FileName: ['" +
                (folder / "note.txt/facts.ini") +
                "'];\n"
                "    container Contents { container Section { parameter<String> Key: ['v']; } }\n"
                "  } }\n"
                "  parameter<String> Note: Expr = \"'new'\", StorageType = \"str\", " +
                name("note.txt") +
                ";\n"
                "}\n");
    const std::vector<Write> writes = {
        {"Table/Code", "ok.dbf", true}, {"Text/ID", "t.xdb", false}, {"Points/At", "p.dbf", false},
        {"Shape", "s.shp", false},      {"Big", "big.tif", false},   {"WithFacts/Note", "note.txt", false},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.item);
        // Only the image is large enough to meet the limit, which stands for a full disk.
        const FileSizeLimit limit(50000);
        LoggedComplaints log({"IS STORED IN"});
        const std::string failure = script.Update(write.item);
        const bool reported = log.Text().find("IS STORED IN " + (folder / write.file)) != std::string::npos;
        EXPECT_EQ(failure.empty(), write.stored) << failure;
        EXPECT_EQ(reported, write.stored) << log.Text();
    }
    EXPECT_EQ(folder.Read("note.txt"), "old") << "the file that was there stays";
}

} // namespace
