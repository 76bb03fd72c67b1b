// The folders of a configuration named through "." and "..", as a run from another folder names it ("../m.kel"): they
// are those of the configuration's own folder, so that every run of one model shares its project folder, its local
// data and its calculation cache. The project was named after the folder that the ".." climbed out of.
#include "core/api/Objects.h"
#include "support/ScriptModel.h"
#include "tree/api/StorageManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel::test;

namespace {

std::string Expanded(const KEL_TreeItem* root, const char* name) {
    KEL_IString* text = KEL_TreeItem_GetFullStorageName(root, name);
    std::string expanded = text && KEL_IString_AsCharPtr(text) ? KEL_IString_AsCharPtr(text) : "";
    KEL_IString_Release(text);
    return expanded;
}

TEST(SessionData, AConfigurationNamedThroughDotsHasTheFoldersOfItsOwnFolder) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("parameter<Float64> P: [1.0];\n");
    const std::string plain = folder / "cfg/main.kel";
    model.LoadFile(plain);
    std::vector<std::string> expected;
    for (const char* name : {"%projDir%/x", "%configDir%/x", "%calcCacheDir%/x"})
        expected.push_back(Expanded(model.Root(), name));
    folder.Write("cfg/sub/keep.txt", "");
    for (const std::string& dotted : {folder / "cfg/sub/../main.kel", folder / "cfg/./main.kel"}) {
        SCOPED_TRACE(dotted);
        model.LoadFile(dotted);
        std::size_t i = 0;
        for (const char* name : {"%projDir%/x", "%configDir%/x", "%calcCacheDir%/x"})
            EXPECT_EQ(Expanded(model.Root(), name), expected[i++]) << name;
        EXPECT_EQ(model.Values("P"), std::vector<double>{1.0});
    }
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace
