// A placeholder whose folder ends in '/' (the root) or is empty joins the rest of a storage name with one
// separator, as the same folder does anywhere else.
#include "tree/storage/StorageNames.h"

#include "core/platform/Environment.h"
#include "tree/storage/AbstrStorageManager.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kel {
namespace {

/// A configuration file <folder>/p/cfg/main.kel whose config.ini puts the project folder at the root.
class PlaceholderSeparatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProjDirMemo();
        folder.Write("p/cfg/main/config.ini", "[directories]\nprojDir=/\n");
    }
    void TearDown() override {
        ResetProjDirMemo();
        ::unsetenv("KEL_SEPARATOR_TEST_VAR");
    }

    std::string Full(const char* name) const {
        return std::string(AbstrStorageManager::GetFullStorageName((folder / "p/cfg/main").c_str(), name).view());
    }

    test::TempFolder folder;
};

} // namespace

TEST_F(PlaceholderSeparatorsTest, FoldersEndingInASeparatorJoinWithOne) {
    const std::string localData(GetLocalDataDir().view());
    struct Case {
        const char* name;
        const char* env;
        std::string expected;
    };
    const Case cases[] = {
        {"%projDir%/x.dbf", nullptr, "/x.dbf"},
        {"%projDir%", nullptr, "/"},
        {"%projDir%x.dbf", nullptr, "/x.dbf"},
        // the project's name is empty at the root, so its folder of local data ends in '/'
        {"%calcCacheDir%", nullptr, localData + "/CalcCache"},
        {"%localDataProjDir%/y", nullptr, localData + "/y"},
        {"/a/%env:KEL_SEPARATOR_TEST_VAR%/b", "", "/a/b"},
        {"%env:KEL_SEPARATOR_TEST_VAR%/b", "/c/", "/c/b"},
        // separators the name itself doubles are left as they are
        {"/a//%env:KEL_SEPARATOR_TEST_VAR%", "b", "/a//b"},
        {"%env:KEL_SEPARATOR_TEST_VAR%/b", "/c", "/c/b"},
    };
    for (const Case& c : cases) {
        if (c.env)
            ::setenv("KEL_SEPARATOR_TEST_VAR", c.env, 1);
        EXPECT_EQ(Full(c.name), c.expected) << c.name;
    }
}

} // namespace kel
