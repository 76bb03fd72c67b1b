/*
 * Follows storage names through their expansion when an item supplies the context: its
 * configuration files, the storage names above it and the ConfigSettings of the tree. The fixture
 * builds root, part and item, and gives the first two a ConfigStore property, from which relative
 * names get their folder. Expansion also reads the session root and a memo of the project folder
 * that outlives a test, so SetUp and TearDown reset both.
 */
#include "tree/storage/StorageNames.h"

#include "core/platform/Environment.h"
#include "core/platform/FileSystem.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/AbstrStorageManager.h"

#include "support/ErrorText.h"
#include "support/TempFolder.h"
#include "tree/storage/StorageTestSession.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

using test::TestDataItem;

/// A configuration file <folder>/p/cfg/main.kel: its root carries the ConfigStore "main.kel" as the parser passes
/// it, and the top item "nmPart" was read from "sub/part.kel".
class StorageNamesItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The memo may still hold the project folder of an earlier test, so it is cleared before
        // any name is expanded.
        ResetProjDirMemo();
        root = TreeItem::CreateConfigRoot(TokenID("nmRoot"));
        SetSessionRoot(root.get());
        part = root->CreateItem(TokenID("nmPart"));
        item = part->CreateItem(TokenID("nmItem"));
        props.Set(root.get(), "ConfigStore", "main.kel");
        props.Set(part, "ConfigStore", "sub/part.kel");
    }
    void TearDown() override {
        // The session must let go of the root before the tree is released, or it would be left
        // with a pointer to a deleted item.
        SetSessionRoot(nullptr);
        root->EnableAutoDelete();
        root.reset();
        ResetProjDirMemo();
    }
    std::string Full(const TreeItem* context, const char* name) const {
        return std::string(AbstrStorageManager::GetFullStorageName(context, SharedStr(name)).view());
    }
    // The rest is appended as it stands, so it has to bring its own leading slash.
    std::string Cfg(const char* rest = "") const {
        std::string path = folder / "p/cfg";
        path.append(rest);
        return path;
    }

    test::TempFolder folder;
    test::TestPropertyAccess props;
    // The first path is what %currDir% expands to, the second what %configDir% expands to.
    // Declared after folder, which both are built from.
    test::TestStorageSession session{folder / "p/cfg", folder / "p/cfg/main"};
    SharedPtr<TreeItem> root;
    TreeItem* part = nullptr;
    TreeItem* item = nullptr;
};

TEST_F(StorageNamesItemTest, RelativeNamesFollowTheConfigurationFilesOfTheirItems) {
    // The item has no ConfigStore and uses that of nmPart. Each file adds its path without the
    // extension: "main.kel" gives /main and "sub/part.kel" gives /sub/part, so the name lands in
    // /main/sub/part/data.
    EXPECT_EQ(Full(item, "data/x.dbf"), Cfg("/main/sub/part/data/x.dbf"));
    EXPECT_EQ(Full(item, "data\\x.dbf"), Cfg("/main/sub/part/data/x.dbf"));
    EXPECT_EQ(Full(root.get(), "x.dbf"), Cfg("/main/x.dbf"));
    EXPECT_EQ(Full(item, "/abs/x.dbf"), "/abs/x.dbf");
    // A leading "!" or ":" is taken off and the rest returned as it is, without joining it to a
    // folder.
    EXPECT_EQ(Full(item, "!data/x.dbf"), "data/x.dbf");
    EXPECT_EQ(Full(item, ":data/x.dbf"), "data/x.dbf");
    EXPECT_EQ(std::string(GetCaseDir(item).view()), Cfg("/main/sub/part"));
    EXPECT_EQ(std::string(GetCaseDir(root.get()).view()), Cfg("/main"));
    EXPECT_EQ(Full(item, "%caseDir%/y"), Cfg("/main/sub/part/y"));
    EXPECT_EQ(Full(item, "%currDir%/y"), Cfg("/y"));
    EXPECT_EQ(Full(item, "%configDir%/y"), Cfg("/main/y"));
    // Without a config.ini the project folder lies two levels above the configuration folder:
    // p/cfg/main gives p.
    EXPECT_EQ(Full(item, "%projDir%/y"), folder / "p/y");
}

TEST_F(StorageNamesItemTest, WithoutAConfigurationFileANameIsTakenFromTheCurrentFolder) {
    // Removes the ConfigStore of both root and nmPart, so the way up from the item meets no
    // configuration file.
    props.values.clear();
    std::string current(GetCurrentDir().view());
    current.append("/data/x.dbf");
    EXPECT_EQ(Full(item, "data/x.dbf"), current);
    EXPECT_EQ(std::string(GetCaseDir(item).view()), Cfg());
}

TEST_F(StorageNamesItemTest, StorageBaseNameAndConfigSettings) {
    // Set on the parent and asked from the item: the name is inherited, and its base name loses
    // the extension, so grid.tif gives grid.
    props.Set(part, "StorageName", "%dataDir%/grid.tif");
    EXPECT_EQ(std::string(AbstrStorageManager::Expand(item, SharedStr("%storageBaseName%")).view()),
              std::string(AbstrStorageManager::Expand(item, SharedStr("%dataDir%/grid")).view()));
    // The root has no storage name on itself or above; the brackets show that the placeholder
    // became empty text and raised nothing.
    EXPECT_EQ(std::string(AbstrStorageManager::Expand(root.get(), SharedStr("[%storageBaseName%]")).view()), "[]");

    // the defaults without ConfigSettings
    std::string sourceData(GetSourceDataDir().view());
    // The default is the source data folder, the project name p and then data.
    sourceData.append("/p/data");
    EXPECT_EQ(Full(item, "%dataDir%"), sourceData);
    TreeItem* settings = root->CreateItem(TokenID("ConfigSettings"));
    auto* source =
        static_cast<TestDataItem*>(settings->CreateItem(TokenID("SourceDataProjDir"), TestDataItem::GetStaticClass()));
    // Takes the place of the source data folder and project name together; its backslashes come
    // out as slashes.
    source->value = "\\src\\proj";
    EXPECT_EQ(Full(item, "%dataDir%/f"), "/src/proj/data/f");
    settings->CreateItem(TokenID("dataDir")); // not a data item: the default stays
    EXPECT_EQ(Full(item, "%dataDir%"), "/src/proj/data");
}

TEST_F(StorageNamesItemTest, UnbalancedDelimitersAreAnErrorOfTheItem) {
    std::string error = test::TextOf([&] { Full(item, "a%b"); });
    // Here the message names the item, while the unknown placeholder below gives a message without
    // it, compared as a whole.
    EXPECT_NE(error.find("nmItem"), std::string::npos) << error;
    EXPECT_NE(error.find("GetFullStorageName('a%b'): unbalanced placeholder delimiters (%)."), std::string::npos)
        << error;
    EXPECT_EQ(test::TextOf([&] { Full(item, "%nmNoSuch%"); }), "Unknown placeholder Error: nmNoSuch");
}

TEST_F(StorageNamesItemTest, ConfigIniLiesInTheConfigurationFolder) {
    EXPECT_EQ(std::string(GetConfigIniFileName().view()), Cfg("/main/config.ini"));
}

} // namespace
} // namespace kel
