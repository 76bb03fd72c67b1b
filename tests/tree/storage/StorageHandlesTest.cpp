/*
 * Fixes who opens and closes a storage when handles are nested, and what a handle reports to the
 * session. Each test gets a tree of root, holder and item, and a manager whose kind logs its calls
 * as strings, so the expected behaviour is an exact list of calls. The storage file does not exist
 * at first; tests that need it write it themselves. The last two tests leave the handles aside and
 * cover the sync mode and the existence check.
 */
#include "tree/storage/AbstrStorageManager.h"

#include "core/actors/UpdateMarker.h"
#include "tree/items/TreeItem.h"

#include "support/ErrorText.h"
#include "support/TempFolder.h"
#include "tree/storage/StorageTestSession.h"
#include "tree/storage/TestStorageKind.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

using Calls = std::vector<std::string>;

/// A kind that records the sync mode it is asked to complete the tree with.
class SyncRecordingManager : public test::RecordingStorageManager {
public:
    // The function is const in the base, so the list it appends to has to be mutable.
    void DoUpdateTree(const TreeItem*, TreeItem*, SyncMode mode) const override { modes.push_back(mode); }
    mutable std::vector<SyncMode> modes;
};

class StorageHandlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before Construct, which gets an empty type and can tell the kind just by the
        // extension of the name. The static_cast below relies on that extension leading to a
        // RecordingStorageManager.
        test::RegisterTestKinds();
        root = TreeItem::CreateConfigRoot(TokenID("hdRoot"));
        holder = root->CreateItem(TokenID("hdHolder"));
        item = holder->CreateItem(TokenID("hdItem"), test::TestDataItem::GetStaticClass());
        manager = static_cast<test::RecordingStorageManager*>(
            AbstrStorageManager::Construct(Name().c_str(), TokenID(), false));
    }
    void TearDown() override {
        // The manager goes before the tree. Once root is released, holder and item point to
        // nothing, as they are plain pointers into that tree.
        manager.reset();
        root->EnableAutoDelete();
        root.reset();
    }
    std::string Name() const { return folder / "h.keltestrecstore"; }

    test::TempFolder folder;
    test::TestPropertyAccess props;
    // Has to stay below folder: members are built in the order of declaration, and the session is
    // given the path of the folder.
    test::TestStorageSession session{folder.Path(), folder.Path()};
    SharedPtr<TreeItem> root;
    TreeItem* holder = nullptr;
    TreeItem* item = nullptr;
    SharedPtr<test::RecordingStorageManager> manager;
};

TEST_F(StorageHandlesTest, AReadHandleOpensOnlyWhatIsClosedAndExists) {
    EXPECT_NE(test::TextOf([&] {
                  StorageReadHandle(manager.get(), holder, item, true);
              }).find("Failed to Open storage for Reading"),
              std::string::npos);
    { StorageReadHandle absent(manager.get(), holder, item, false); }
    // Neither attempt on the missing file got as far as the manager: with true as last argument
    // the handle raised, with false it stayed quiet.
    EXPECT_TRUE(manager->calls.empty());
    folder.Write("h.keltestrecstore");
    {
        // The outer handle finds the manager closed and opens it. The inner one finds it open and
        // must leave it so when it ends, hence one "open r" and one "close" for two handles.
        StorageReadHandle outer(manager.get(), holder, item, true);
        EXPECT_TRUE(manager->IsOpen());
        { StorageReadHandle inner(manager.get(), holder, item, true); }
        EXPECT_TRUE(manager->IsOpen());
    }
    EXPECT_FALSE(manager->IsOpen());
    EXPECT_EQ(manager->calls, (Calls{"open r", "close"}));
}

TEST_F(StorageHandlesTest, AWriteHandleClosesWithACommitWhatItOpened) {
    {
        StorageWriteHandle write(manager.get(), holder, item);
        EXPECT_TRUE(manager->IsOpen() && manager->IsWritten());
        // Destroyed before write, in reverse order of declaration. It did not open the storage, so
        // it must not close it either; the single "close commit" belongs to write.
        StorageWriteHandle nested(manager.get(), holder, item);
    }
    EXPECT_EQ(manager->calls, (Calls{"create", "write tree", "close commit"}));
    EXPECT_FALSE(manager->IsWritten());
}

TEST_F(StorageHandlesTest, HandlesForAnItemInsideTheHolderRegisterTheStorageTime) {
    folder.Write("h.keltestrecstore");
    UpdateMarker::GetFreshTS();
    { StorageReadHandle read(manager.get(), holder, item, true); }
    ASSERT_EQ(session.determined.size(), 1u);
    ASSERT_EQ(session.registered.size(), 1u);
    // The item whose storage time was determined is also the one registered.
    EXPECT_EQ(session.registered[0].first, session.determined[0]);
    EXPECT_EQ(session.registered[0].second, 77u);
    // an item outside the holder registers nothing
    { StorageReadHandle read(manager.get(), item, holder, true); }
    // The arguments were swapped: item stood as the holder and holder, which lies above it, as the
    // item, so the count stays at one.
    EXPECT_EQ(session.registered.size(), 1u);
}

TEST_F(StorageHandlesTest, SyncModeComesFromTheNearestItemThatSetsIt) {
    // With no SyncMode set on the way up, configured tables is the default.
    EXPECT_EQ(AbstrStorageManager::GetSyncMode(item), SM_ConfiguredTables);
    props.Set(root.get(), "SyncMode", "alltables");
    EXPECT_EQ(AbstrStorageManager::GetSyncMode(item), SM_AllTables);
    props.Set(item, "SyncMode", "None");
    EXPECT_EQ(AbstrStorageManager::GetSyncMode(item), SM_None);
    // An unknown value gives the default and ends the search: the answer is not the "alltables" of
    // the root.
    props.Set(holder, "SyncMode", "Whatever");
    EXPECT_EQ(AbstrStorageManager::GetSyncMode(holder), SM_ConfiguredTables);

    SyncRecordingManager kind;
    // With a count of its own, a reference taken and dropped inside UpdateTree can't bring the
    // count to zero and delete a stack object.
    kind.IncRef(); // lives on the stack
    kind.UpdateTree(holder, item);
    // The mode is that of the holder, whose unknown value gives configured tables; the "None" set
    // on item plays no part.
    EXPECT_EQ(kind.modes, (std::vector<SyncMode>{SM_ConfiguredTables}));
}

TEST_F(StorageHandlesTest, DoesExistMakesAReadOnlyManagerForTheItemsName) {
    EXPECT_FALSE(AbstrStorageManager::DoesExist("hdOther.keltestrecstore", TokenID(), holder));
    folder.Write("hdOther.keltestrecstore");
    // relative names of an item without configuration file are taken from the current folder
    std::string absolute = folder / "hdOther.keltestrecstore";
    EXPECT_TRUE(AbstrStorageManager::DoesExist(absolute.c_str(), TokenID(), holder));
    EXPECT_EQ(AbstrStorageManager::Find(absolute.c_str()), nullptr); // its reference was released
    // an empty name is the folder of the item's configuration, here the current folder, which exists
    EXPECT_TRUE(AbstrStorageManager::DoesExist("", TokenID("KelTestRecStore"), holder));
}

} // namespace
} // namespace kel
