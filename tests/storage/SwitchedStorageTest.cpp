// A table holder given another storage by the client reads it as a new session of the same script would.
#include "storage/ForeignDbase.h"
#include "support/ScriptModel.h"

#include "tree/api/StorageManager.h"

#include <string>
#include <vector>

using namespace kel::test;

namespace {

/// The same three rows as a dBase table (an integer, a text and a real column) and as a text table, whose columns
/// GDAL reads as texts.
void WriteTables(const TempFolder& folder) {
    folder.Write("t.dbf", ForeignDbaseTable(
                              {{"ID", 'N', 5, 0}, {"NAME", 'C', 10, 0}, {"VAL", 'N', 10, 2}},
                              {"    1a               1.50", "    2b               2.50", "    3c               3.50"}));
    folder.Write("t.csv", "ID,NAME,VAL\n1,a,1.5\n2,b,2.5\n3,c,3.5\n");
}

struct Storage {
    const char* file;
    const char* type;
};

std::string Script(const TempFolder& data, const Storage& storage) {
    std::string script = "unit<UInt32> T: StorageName = \"" + (data / storage.file) + "\"";
    if (*storage.type)
        script += std::string(", StorageType = \"") + storage.type + "\"";
    return script + " {\n attribute<String> NAME;\n}\n";
}

// A holder that a window shows makes its manager as soon as it is given another storage: of the new name and the
// new kind together, also where the kind is not the one that the name's extension gives.
TEST(SwitchedStorage, AHolderOfInterestTakesTheNameAndKindInOneCall) {
    TempFolder data, project;
    WriteTables(data);
    ScriptModel script(project);
    script.Load(Script(data, {"t.dbf", ""}));
    auto* holder = const_cast<KEL_TreeItem*>(script.Item("T"));
    KEL_TreeItem_SetStorageManager(holder, (data / "t.csv").c_str(), "gdal.vect", false);
    EXPECT_EQ(script.TakeErrors(), "");
    EXPECT_EQ(script.Property("T", "StorageType"), "gdal.vect");
    EXPECT_EQ(script.Failure("T"), "");
    EXPECT_EQ(script.Texts("T/NAME"), (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
