/*
 * Follows how an item finds its storage: the search goes up from the item to the nearest one with
 * a StorageName, and that item makes its manager at the first request and holds it. The tests
 * change properties, rules and flags on a small tree and watch which parent is found, whether data
 * may be loaded, stored or edited, and when a held manager is dropped. Managers are also
 * registered by name, and the teardown of each test expects that registry to be empty once the
 * tree is gone.
 */
#include "tree/items/TreeItem.h"

#include "tree/storage/AbstrStorageManager.h"

#include "support/ErrorText.h"
#include "support/TempFolder.h"
#include "tree/storage/StorageTestSession.h"
#include "tree/storage/TestStorageKind.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

using test::TestDataItem;

/// A configuration root /cfg with a container "stoHolder" (storage x.keltestrecstore in the temporary folder) that
/// holds "stoMid" with the data item "stoData".
class StorageBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::RegisterTestKinds();
        root = TreeItem::CreateConfigRoot(TokenID("stoRoot"));
        holder = root->CreateItem(TokenID("stoHolder"));
        mid = holder->CreateItem(TokenID("stoMid"));
        data = static_cast<TestDataItem*>(mid->CreateItem(TokenID("stoData"), TestDataItem::GetStaticClass()));
        // Setting the name makes no manager yet; that happens at the first GetStorageManager, so a
        // test may still change the property before it.
        props.Set(holder, "StorageName", Name().c_str());
    }
    void TearDown() override {
        root->EnableAutoDelete();
        root.reset();
        // Catches a manager that outlives its tree. A test that keeps its own reference to a
        // manager must drop it before this point.
        EXPECT_EQ(AbstrStorageManager::NrRegistered(), 0u);
    }
    std::string Name(const char* file = "x.keltestrecstore") const { return folder / file; }

    test::TempFolder folder;
    test::TestPropertyAccess props;
    test::TestStorageSession session{folder.Path(), folder / "cfg"};
    SharedPtr<TreeItem> root;
    TreeItem* holder = nullptr;
    TreeItem* mid = nullptr;
    TestDataItem* data = nullptr;
};

TEST_F(StorageBindingTest, TheNearestItemWithAStorageNameHoldsTheStorage) {
    EXPECT_EQ(data->GetStorageParent(false), holder);
    EXPECT_TRUE(holder->HasStorageManager());
    EXPECT_FALSE(mid->HasStorageManager());
    // An item without a storage name gets null, not the manager of the item above; the way up goes
    // through GetStorageParent.
    EXPECT_EQ(mid->GetStorageManager(), nullptr);
    AbstrStorageManager* manager = holder->GetStorageManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(std::string(manager->GetName()), Name());
    EXPECT_EQ(holder->GetStorageManager(), manager);
    EXPECT_TRUE(data->IsLoadable());
    EXPECT_TRUE(data->IsStorable());
    EXPECT_FALSE(mid->IsLoadable()); // not data
    EXPECT_TRUE(data->IsDataReadable());
    EXPECT_TRUE(data->IsEditable());

    // The flag on the item itself ends its search for a parent, although the holder keeps its
    // storage. Clearing the flag brings the parent back.
    data->DisableStorage(true);
    EXPECT_EQ(data->GetStorageParent(false), nullptr);
    EXPECT_FALSE(data->IsLoadable());
    data->DisableStorage(false);
    EXPECT_EQ(data->GetStorageParent(false), holder);
}

TEST_F(StorageBindingTest, CacheItemsAndTemplatesHaveNoStorage) {
    TreeItem* cached = mid->CreateItem(TokenID("stoCached"), TestDataItem::GetStaticClass());
    cached->SetIsCacheItem();
    EXPECT_EQ(cached->GetStorageParent(false), nullptr);
    TreeItem* templ = mid->CreateItem(TokenID("stoTempl"));
    templ->SetIsTemplate();
    TreeItem* inTempl = templ->CreateItem(TokenID("stoInTempl"), TestDataItem::GetStaticClass());
    props.Set(inTempl, "StorageName", Name("t.keltestrecstore").c_str());
    // Being inside a template outweighs the item's own StorageName.
    EXPECT_EQ(inTempl->GetStorageParent(false), nullptr);
    EXPECT_FALSE(inTempl->HasStorageManager());
}

TEST_F(StorageBindingTest, AReadOnlyStorageOrItemOnTheWayMakesDataLoadableButNotStorable) {
    // The property is set between the data and the holder, so the check for storing has to look at
    // each item on the way, not just at the storage.
    props.Set(mid, "StorageReadOnly", "True");
    EXPECT_TRUE(data->IsLoadable());
    EXPECT_FALSE(data->IsStorable());
    EXPECT_FALSE(data->IsEditable());
    props.Set(mid, "StorageReadOnly", "False");
    EXPECT_TRUE(data->IsStorable());

    props.Set(holder, "StorageReadOnly", "True");
    folder.Write("x.keltestrecstore");
    holder->DisableStorage(true); // forget the manager made so far
    holder->DisableStorage(false);
    EXPECT_TRUE(holder->GetStorageManager()->IsReadOnly());
    // With true the search asks for a storage that can be written, and a read-only one gives null;
    // with false the same holder is found.
    EXPECT_EQ(data->GetStorageParent(true), nullptr);
    EXPECT_EQ(data->GetStorageParent(false), holder);
    EXPECT_FALSE(data->IsStorable());
}

TEST_F(StorageBindingTest, AnItemWithARuleIsCalculatedNotRead) {
    data->SetRule("a + b");
    EXPECT_FALSE(data->IsDataReadable());
    EXPECT_FALSE(data->IsEditable()); // a rule that is no data block
    // Makes the session treat rules as data blocks. The same rule "a + b" then leaves the item
    // editable.
    session.dataBlocks = true;
    EXPECT_TRUE(data->IsEditable());
    // Only a data block's values may be declared configuration data; a rule's item refuses.
    EXPECT_NE(test::TextOf([&] {
                  data->SetConfigData();
              }).find("Illegal attempt to change the SetData of a calculatable item"),
              std::string::npos);
    // The refusal comes before any change: no data was taken over and the flag below is not set.
    EXPECT_TRUE(session.tookOver.empty());
    EXPECT_FALSE(data->GetTSF(TSF_HasConfigData));
}

TEST_F(StorageBindingTest, ARootWithAStorageIsRefusedAtEveryRequest) {
    props.Set(root.get(), "StorageName", Name("root.keltestrecstore").c_str());
    // Asked twice because a first failure that disabled the storage would make the second request
    // pass silently.
    for (int attempt = 0; attempt != 2; ++attempt) {
        std::string error = test::TextOf([&] { root->GetStorageManager(); });
        EXPECT_NE(error.find("StorageManager '" + Name("root.keltestrecstore") +
                             "' on root item is not allowed;\nmove StorageName property to the relevant subItems"),
                  std::string::npos)
            << error;
        EXPECT_FALSE(root->GetTSF(TSF_StorageDisabled));
    }
    // The refused manager does not stay registered under its name.
    EXPECT_EQ(AbstrStorageManager::Find(Name("root.keltestrecstore").c_str()), nullptr);
}

TEST_F(StorageBindingTest, AFailedConstructionLeavesStorageEnabledSoThatItRaisesAgain) {
    // The name has no extension and no StorageType is set, so there is nothing to derive the kind
    // from.
    props.Set(holder, "StorageName", Name("noType").c_str());
    for (int attempt = 0; attempt != 2; ++attempt) {
        EXPECT_NE(test::TextOf([&] { holder->GetStorageManager(); }).find("Cannnot derive storage type"),
                  std::string::npos);
        EXPECT_FALSE(holder->GetTSF(TSF_StorageDisabled));
        // The holder still counts as storage parent, so data below it does not quietly turn into
        // data without a storage.
        EXPECT_EQ(data->GetStorageParent(false), holder);
    }
}

TEST_F(StorageBindingTest, AChangedStorageNameOrTypeDropsTheHeldManager) {
    AbstrStorageManager* first = holder->GetStorageManager();
    props.Set(holder, "StorageName", Name("y.keltestrecstore").c_str());
    AbstrStorageManager* second = holder->GetStorageManager();
    EXPECT_EQ(std::string(second->GetName()), Name("y.keltestrecstore"));
    // The old manager is gone from the registry, so `first` may dangle here; only its address is
    // printed.
    EXPECT_EQ(AbstrStorageManager::Find(Name().c_str()), nullptr) << first;
    // An explicit type goes before the extension: the name still ends in "keltestrecstore".
    props.Set(holder, "StorageType", "KelTestOtherStore");
    EXPECT_STREQ(holder->GetStorageManager()->GetClsName(), "KelTestOtherStore");
    // a name that is an expression is evaluated again at each request
    props.Set(holder, "StorageType", "");
    // The result begins with "stoHolder" and not with '/', so it is a relative name and is
    // completed with the current folder: "/tmp/z" would give "<current folder>/stoHolder/tmp/z".
    props.Set(holder, "StorageName", ("=" + Name("z.keltestrecstore")).c_str());
    // the test session evaluates "=text" to the item's name followed by the text
    EXPECT_EQ(std::string(holder->GetStorageManager()->GetName()),
              std::string(GetCurrentDir().view()) + "/stoHolder" + Name("z.keltestrecstore"));
}

TEST_F(StorageBindingTest, SetStorageManagerSetsThePropertiesAndDropsTheManager) {
    AbstrStorageManager* first = holder->GetStorageManager();
    EXPECT_TRUE(data->IsDataReadable());
    holder->SetStorageManager(Name("s.keltestrecstore").c_str(), "KelTestRecStore", true);
    EXPECT_EQ(std::string(props.Read(holder, TokenID("StorageName"), true).view()), Name("s.keltestrecstore"));
    EXPECT_EQ(std::string(props.Read(holder, TokenID("StorageReadOnly"), true).view()), "True");
    // GetCurrStorageManager returns what is held without making anything, so it shows the drop;
    // GetStorageManager below makes the new, read-only manager.
    EXPECT_EQ(holder->GetCurrStorageManager(), nullptr);
    EXPECT_EQ(AbstrStorageManager::Find(Name().c_str()), nullptr) << first;
    EXPECT_TRUE(holder->GetStorageManager()->IsReadOnly());
}

TEST_F(StorageBindingTest, DisablingTellsTheManagerNotToCommit) {
    auto* manager = static_cast<test::RecordingStorageManager*>(holder->GetStorageManager());
    // A reference of the test's own, so that the manager can still be asked after the holder has
    // let go of it.
    SharedPtr<test::RecordingStorageManager> keep(manager);
    manager->OpenForWrite(holder);
    holder->DisableStorage(true);
    // Disabling reaches a manager that is open for writing and turns off its commit before the
    // holder gives it up.
    EXPECT_FALSE(manager->MustCommitOnClose());
    // The last reference goes here, which also removes the manager from the registry while the
    // holder still exists.
    keep.reset();
    EXPECT_EQ(AbstrStorageManager::NrRegistered(), 0u);
}

} // namespace
} // namespace kel
