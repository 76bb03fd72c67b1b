/*
 * Calls the exported C functions for storage managers and checks their answers, the last error
 * message and the calls to the client's translator. A failing function does not throw to its
 * caller: it records the message, tells the translator and returns false or null. The fixture
 * installs a translator that only collects messages, so a test can prove success by an empty list.
 * Each test starts with that list cleared.
 */
#include "tree/api/StorageManager.h"

#include "core/api/Errors.h"
#include "core/errors/ExportFrame.h"
#include "tree/items/TreeItem.h"

#include "support/TempFolder.h"
#include "tree/storage/StorageTestSession.h"
#include "tree/storage/TestStorageKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel {
namespace {

// At file level because the translator is a plain function pointer and cannot carry state of its
// own.
std::vector<std::string> s_Translated;
void Translate(const char* message) {
    s_Translated.push_back(message);
}

/// The client's translator, so that failures answer their failure values.
class StorageApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_Translated.clear();
        // The translator is global to the process; the previous one is kept and put back in
        // TearDown, so that other tests are not affected.
        previous = SetCppTranslator(&Translate);
        test::RegisterTestKinds();
        root = TreeItem::CreateConfigRoot(TokenID("apiRoot"));
        item = root->CreateItem(TokenID("apiItem"));
    }
    void TearDown() override {
        SetCppTranslator(previous);
        root->EnableAutoDelete();
        root.reset();
    }
    // Copies the text before releasing it, so the result outlives the returned string. Null, the
    // answer of a failed call, becomes "(null)".
    static std::string Take(KEL_IString* text) {
        std::string result = text ? IString::AsCharPtr(text) : "(null)";
        IString::Release(text);
        return result;
    }

    CppExceptionTranslator previous = nullptr;
    test::TempFolder folder;
    test::TestPropertyAccess props;
    test::TestStorageSession session{folder.Path(), folder.Path()};
    SharedPtr<TreeItem> root;
    TreeItem* item = nullptr;
};

// With both texts null the message names storageType, and the translator is called once. When the
// type is given, the same call complains about storageName.
TEST_F(StorageApiTest, NullTextsFailTheirPreconditionsTypeFirst) {
    EXPECT_FALSE(KEL_TreeItem_StorageDoesExist(item, nullptr, nullptr));
    std::string last = KEL_GetLastErrorMsg();
    EXPECT_NE(last.find("Precondition Exception"), std::string::npos) << last;
    EXPECT_NE(last.find("storageType"), std::string::npos) << last;
    EXPECT_EQ(s_Translated.size(), 1u);
    EXPECT_FALSE(KEL_TreeItem_StorageDoesExist(item, nullptr, "KelTestRecStore"));
    EXPECT_NE(std::string(KEL_GetLastErrorMsg()).find("storageName"), std::string::npos);
}

TEST_F(StorageApiTest, ManagersTellTheirTypeAndName) {
    std::string name = folder / "api.keltestrecstore";
    // Without a type the kind follows from the extension "keltestrecstore"; an empty type, as used
    // below, works the same way.
    KEL_TreeItem_SetStorageManager(item, name.c_str(), nullptr, false);
    EXPECT_TRUE(s_Translated.empty());
    AbstrStorageManager* manager = item->GetStorageManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_STREQ(KEL_StorageManager_GetType(manager), "KelTestRecStore");
    EXPECT_EQ(std::string(KEL_StorageManager_GetName(manager)), name);
    EXPECT_FALSE(KEL_StorageManager_DoesExist(manager));
    EXPECT_FALSE(KEL_TreeItem_StorageDoesExist(item, name.c_str(), ""));
    // The file alone decides existence: the same manager answers false before this line and true
    // after it.
    folder.Write("api.keltestrecstore");
    EXPECT_TRUE(KEL_StorageManager_DoesExist(manager));
    EXPECT_TRUE(KEL_TreeItem_StorageDoesExist(item, name.c_str(), ""));
    EXPECT_TRUE(s_Translated.empty());
    // A null manager gives a null type. The translator's list is not checked for this call and is
    // cleared before the next group.
    EXPECT_EQ(KEL_StorageManager_GetType(nullptr), nullptr);
    EXPECT_EQ(KEL_AbstrStorageManager_GetStaticClass(), AbstrStorageManager::GetStaticClass());

    // The item's own storage, and the storage parent of the items below it.
    s_Translated.clear();
    EXPECT_TRUE(KEL_TreeItem_HasStorage(item));
    EXPECT_EQ(KEL_TreeItem_GetStorageManager(item), manager);
    // An item with a storage is its own storage parent, while the item below it finds the same
    // parent without having a storage itself.
    EXPECT_EQ(KEL_TreeItem_GetStorageParent(item), item);
    const TreeItem* below = item->CreateItem(TokenID("apiBelow"));
    EXPECT_EQ(KEL_TreeItem_GetStorageParent(below), item);
    EXPECT_FALSE(KEL_TreeItem_HasStorage(below));
    KEL_TreeItem_DisableStorage(item);
    EXPECT_FALSE(KEL_TreeItem_HasStorage(item));
    EXPECT_TRUE(s_Translated.empty());
}

TEST_F(StorageApiTest, FullStorageNames) {
    // %configDir% stands for the session's configuration folder, which is the temporary folder
    // here.
    EXPECT_EQ(Take(KEL_TreeItem_GetFullStorageName(item, "%configDir%/x.dbf")), folder / "x.dbf");
    EXPECT_EQ(Take(KEL_Config_GetFullStorageName("/cfg/main", "x.dbf")), "/cfg/main/x.dbf");
    // An unknown placeholder fails the whole name, so the answer is null and the last error starts
    // with the name of the placeholder.
    EXPECT_EQ(Take(KEL_Config_GetFullStorageName("/cfg/main", "%caseDir%/x")), "(null)");
    EXPECT_EQ(std::string(KEL_GetLastErrorMsg()).find("Unknown placeholder Error: caseDir"), 0u)
        << KEL_GetLastErrorMsg();
}

} // namespace
} // namespace kel
