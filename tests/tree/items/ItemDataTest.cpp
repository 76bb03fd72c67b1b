// The data steps of tree items: preparation, storage reads and commits, progress and failure notifications,
// integrity-check counts, interest, invalidation and memory.
#include "tree/items/TreeItem.h"

#include "core/actors/InterestPtr.h"
#include "core/actors/UpdateMarker.h"
#include "core/errors/KelException.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/IntegrityCheckCount.h"
#include "tree/items/notify/StateChange.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/storage/StorageClass.h"
#include "tree/storage/StorageTestSession.h"
#include "tree/units/TileRangeList.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace kel;
using kel::test::TextOf;

namespace {

/// A storage kind that reads each element of a Float64 tile as ten times its position plus one, counts its reads
/// and writes, and can be told to fail them or to refuse interest.
class ItemDataStore : public AbstrStorageManager {
public:
    // Counts attempts, so a read that is told to fail is counted as well. The tests use it to see
    // whether an item tried again.
    mutable int reads = 0;
    mutable int writes = 0;
    bool failRead = false;
    bool failWrite = false;
    bool refuseInterest = false;
    // Goes up in StartInterest and down in StopInterest; zero again means that all interest was
    // given back.
    mutable int interests = 0;

    // A refused read returns before it touches the data object. Otherwise the values are numbered
    // within the tile: five elements give 10, 20, 30, 40, 50, and a second tile would start at 10
    // again.
    bool ReadDataItem(const TreeItem*, AbstrDataItem* item, std::uint32_t tile) override {
        ++reads;
        if (failRead)
            return false;
        AbstrDataObject* object = item->GetDataObj();
        std::vector<Float64> values(object->GetNrTileElements(tile));
        for (std::size_t i = 0; i != values.size(); ++i)
            values[i] = 10.0 * Float64(i + 1);
        object->SetValuesAsFloat64Array(0, SizeT(values.size()), values.data(), tile);
        return true;
    }
    bool WriteDataItem(const TreeItem*, const AbstrDataItem*) override {
        ++writes;
        return !failWrite;
    }
    bool DoCheckExistence(const TreeItem*) const override { return true; }
    bool DoCheckWritability() const override { return true; }
    void DoOpenStorage(const TreeItem*, bool) const override {}
    // Keeps the commit flag of each close in order, so a test can tell a write that was kept
    // (true) from one that was discarded (false).
    void DoCloseStorage(bool commit) const override { closes.push_back(commit); }
    mutable std::vector<bool> closes;
    void DoCreateStorage(const TreeItem*) override {}
    void DoWriteTree(const TreeItem*) override {}
    // A fixed time, so the tests can look for 1234 where the session notes what the storage
    // reported.
    FileDateTime GetLastChangeDateTime(const TreeItem*, const char*) const override { return 1234; }
    // Throws before it counts, so a refusal leaves the number of interests as it was.
    void StartInterest(const TreeItem*, const TreeItem*) const override {
        if (refuseInterest)
            throwErrorD("ItemDataStore", "interest refused");
        ++interests;
    }
    void StopInterest(const TreeItem*, const TreeItem*) const override { --interests; }
    /// Offers the configured supplier for every item of the storage.
    ActorVisitState VisitSuppliers(ActorVisitor& visitor, const TreeItem*, const TreeItem*) const override {
        return visitor.Visit(supplier);
    }
    // Null unless a test sets it. The visitor is then offered null, after the item's other
    // suppliers.
    const TreeItem* supplier = nullptr;

    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    // The class object is made at the first call and lives on through the later tests. Until that
    // call the storage kind does not exist, which is why SetUp asks for it.
    static const Class* GetStaticClass() {
        static StorageClass cls([]() -> PersistentObject* { return new ItemDataStore; }, TokenID("KelTestIdStore"));
        return &cls;
    }
};

struct Heard {
    const TreeItem* item;
    NotificationCode code;
    // Lets whole notifications be compared, both when counting them and when a test checks the
    // complete list.
    bool operator==(const Heard&) const = default;
};

// Outside the fixture because the callback is a plain function without access to it. It outlives
// each test, so SetUp has to empty it.
std::vector<Heard> s_Heard;

void Record(ClientHandle, const TreeItem* item, NotificationCode code) {
    s_Heard.push_back({item, code});
}

/// A configuration with a domain of five elements, Float64 values, a storage holder "idtHolder" (an ItemDataStore
/// in a temporary folder) and every notification recorded.
class ItemDataTest : public ::testing::Test {
protected:
    // Recording starts before the tree is made, so a test that compares the whole list also shows
    // that building the tree told nothing. The storage kind must exist before the holder is given
    // its storage name.
    void SetUp() override {
        ItemDataStore::GetStaticClass();
        s_Heard.clear();
        RegisterStateChangeNotification(&Record, 1);
        m_Root = TreeItem::CreateConfigRoot(TokenID("idtRoot"));
        auto* domain =
            static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("idtDomain")));
        domain->SetCount(5);
        m_Domain = domain;
        m_Values = Unit<Float64>::GetStaticClass()->CreateDefault();
        m_Holder = m_Root->CreateItem(TokenID("idtHolder"));
        m_Props.Set(m_Holder, "StorageName", (m_Folder / "x.keltestidstore").c_str());
    }
    // The tree goes first, while the callback is still registered. The release names the same
    // function and handle as the registration in SetUp.
    void TearDown() override {
        m_Root->EnableAutoDelete();
        m_Root.reset();
        ReleaseStateChangeNotification(&Record, 1);
    }

    // The parent decides where the values can come from: under m_Holder the storage can supply
    // them, under m_Root only a write or a rule can.
    AbstrDataItem* NewData(TreeItem* parent, const char* name) {
        return CreateDataItem(parent, TokenID(name), m_Domain, m_Values);
    }
    static void Write(AbstrDataItem* item, const std::vector<Float64>& values) {
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        lock->SetValuesAsFloat64Array(0, SizeT(values.size()), values.data(), 0);
        lock.Commit();
    }
    // Reads through GetRefObj, so an item that refers to another gives the values of that one. The
    // buffer of five matches the domain.
    static std::vector<Float64> Read(const AbstrDataItem* item) {
        DataReadLock lock(item, true);
        std::vector<Float64> values(5);
        item->GetRefObj()->GetValuesAsFloat64Array(0, 5, values.data(), 0);
        return values;
    }
    // The cast holds because SetUp gave the holder a file of this storage kind. While the storage
    // is disabled the result is null.
    ItemDataStore* Store() const { return static_cast<ItemDataStore*>(m_Holder->GetStorageManager()); }
    // The method has the same name as the struct, so the struct has to be written as ::Heard from
    // here on.
    static int Heard(const TreeItem* item, NotificationCode code) {
        return int(std::count(s_Heard.begin(), s_Heard.end(), ::Heard{item, code}));
    }
    static std::string ReasonOf(const TreeItem* item) { return std::string(item->GetFailReason().view()); }

    test::TempFolder m_Folder;
    test::TestPropertyAccess m_Props;
    // The session takes its paths from m_Folder and so must be declared after it: members are made
    // in this order and destroyed in reverse.
    test::TestStorageSession m_Session{m_Folder.Path(), m_Folder / "cfg"};
    SharedPtr<TreeItem> m_Root;
    const AbstrUnit* m_Domain = nullptr;
    const AbstrUnit* m_Values = nullptr;
    TreeItem* m_Holder = nullptr;
};

TEST_F(ItemDataTest, AContainerHasItsDataAfterItsFirstUpdateAndNotifiesPrimaryDataOnce) {
    TreeItem* box = m_Root->CreateItem(TokenID("idtBox"));
    EXPECT_FALSE(box->IsDataInMem());
    // A container has no values to fetch; being updated to PrimaryData is all it takes for its
    // data to count as present.
    box->CertainUpdate(PS_PrimaryData);
    EXPECT_TRUE(box->IsDataInMem());
    EXPECT_EQ(box->GetProgress(), PS_PrimaryData);
    box->CertainUpdate(PS_Commit);
    EXPECT_EQ(box->GetProgress(), PS_Commit);
    EXPECT_EQ(Heard(box, NC_PrimaryData), 1);
    EXPECT_EQ(Heard(box, NC_Commit), 0); // only the step from below PrimaryData is told
}

TEST_F(ItemDataTest, ADataItemWithoutRuleStorageOrDataFailsAtPrimaryDataAndTellsItOnce) {
    AbstrDataItem* bare = NewData(m_Root.get(), "idtBare");
    InterestPtr<const TreeItem> hold(bare);
    EXPECT_FALSE(bare->PrepareData());
    EXPECT_TRUE(bare->WasFailedAt(PS_PrimaryData));
    // The reason has two parts: the message, then a new line with the item's source name and "
    // Failed."
    EXPECT_EQ(ReasonOf(bare), "No calculation rule or storage manager was specified and no specific primary data was "
                              "provided\n" +
                                  std::string(bare->GetSourceName().view()) + " Failed.");
    // The item has already failed, so this second attempt answers false without telling it again;
    // the count below stays at 1.
    EXPECT_FALSE(bare->PrepareData());
    EXPECT_NE(TextOf([&] {
                  // With the throwing flag the same failure comes as an exception and not as a
                  // false result.
                  bare->PrepareDataUsage(DrlType(DRL_Update | DRL_ThrowOnFail));
              }).find("No calculation rule or storage manager was specified"),
              std::string::npos);
    bare->Fail("idt later", PS_PrimaryData); // the earlier failure stays
    EXPECT_EQ(Heard(bare, NC_DataFailed), 1);

    // A user of the data item fails with it.
    TreeItem* user = m_Root->CreateItem(TokenID("idtUser"));
    // The user needs the data of bare, so it gets the failure too. Only the first 30 characters
    // are compared, as they lie within the message and before any item name.
    EXPECT_FALSE(PrepareDataForUser(user, bare));
    EXPECT_EQ(user->GetFailReason().view().substr(0, 30), bare->GetFailReason().view().substr(0, 30));
}

TEST_F(ItemDataTest, AnEndogenousDataItemWithoutDataDoesNotFail) {
    // The counter is raised for this one creation and lowered at once, so no later item becomes
    // endogenous by accident.
    ++TreeItem::s_MakeEndoLockCount;
    AbstrDataItem* endo = NewData(m_Root.get(), "idtEndo");
    --TreeItem::s_MakeEndoLockCount;
    ASSERT_TRUE(endo->IsEndogenous());
    InterestPtr<const TreeItem> hold(endo);
    // Like the bare item of the test before, it has no rule, storage or values, yet being
    // endogenous it is let through.
    EXPECT_TRUE(endo->PrepareData());
    EXPECT_FALSE(endo->WasFailed());
}

TEST_F(ItemDataTest, FailuresNameTheItemAndAreToldPerStage) {
    TreeItem* box = m_Root->CreateItem(TokenID("idtFailing"));
    // The stages go from late to early: Commit, PrimaryData, MetaInfo. Each failure is at an
    // earlier stage than the one before, so each is told, with its own code. A second failure at
    // the same stage would stay silent, as the bare item shows.
    box->Fail("idt late", PS_Commit);
    EXPECT_EQ(ReasonOf(box), "idt late\n" + std::string(box->GetSourceName().view()) + " Failed.");
    box->Fail("idt data", PS_PrimaryData);
    box->Fail("idt meta", PS_MetaInfo);
    // The whole list is compared, so any further notification, even one from SetUp, would break
    // this.
    EXPECT_EQ(s_Heard,
              (std::vector<::Heard>{{box, NC_ValidationFailed}, {box, NC_DataFailed}, {box, NC_MetaInfoFailed}}));
}

TEST_F(ItemDataTest, AToldFailureIsAlreadyRecorded) {
    // The callback is passed as a plain function pointer, so its lambda cannot capture anything; a
    // static can be reached without that. It keeps its value between runs, hence the clear.
    static std::string s_Seen;
    s_Seen.clear();
    StateChangeNotificationFunc check = [](ClientHandle, const TreeItem* item, NotificationCode code) {
        // Asks the item from within the notification. If the item told its failure before
        // recording it, s_Seen would stay empty.
        if (code == NC_DataFailed && item->WasFailedAt(PS_PrimaryData))
            s_Seen = std::string(item->GetFailReason().view());
    };
    TreeItem* box = m_Root->CreateItem(TokenID("idtToldFailure"));
    RegisterStateChangeNotification(check, box, 1);
    box->Fail("idt recorded", PS_PrimaryData);
    // Released with the same function, item and handle, while the item still exists.
    ReleaseStateChangeNotification(check, box, 1);
    EXPECT_EQ(s_Seen, "idt recorded\n" + std::string(box->GetSourceName().view()) + " Failed.");
}

TEST_F(ItemDataTest, NewPrimaryDataStandAtPrimaryDataAlsoAfterTheItemGotFurther) {
    AbstrDataItem* item = NewData(m_Root.get(), "idtPrimary");
    Write(item, {1, 2, 3, 4, 5});
    EXPECT_EQ(item->GetProgress(), PS_PrimaryData);
    EXPECT_EQ(Heard(item, NC_PrimaryData), 1);
    EXPECT_TRUE(item->PrepareDataUsage(DRL_UpdateNever));
    // Puts the item further on by hand, without a store taking part, so that the second write has
    // progress to take back.
    item->SetProgress(PS_Commit);
    ASSERT_EQ(item->GetProgress(), PS_Commit);
    unsigned before = item->GetStoredChangeTS();
    Write(item, {5, 4, 3, 2, 1});
    EXPECT_EQ(item->GetProgress(), PS_PrimaryData); // to be checked and stored again
    // The stamp may be equal, since both writes can fall within one time step; it must not go
    // back.
    EXPECT_GE(item->GetStoredChangeTS(), before);
    EXPECT_FALSE(item->GetTSF(TSF_DataCheckKnown));
    // The item does not stand under the storage holder, so its values cannot be read again from
    // anywhere.
    EXPECT_FALSE(item->IsDataReadable());
    EXPECT_EQ(Read(item), (std::vector<Float64>{5, 4, 3, 2, 1}));
}

TEST_F(ItemDataTest, WrittenValuesBringEveryItemToPrimaryDataAndTellItOnce) {
    // A fresh item, one that holds interest in its suppliers and one that failed: each stands at PrimaryData with
    // its change stamped, the readability to be worked out again, no supplier interest and no failure. The step to
    // PrimaryData is told where the progress rises to it; the failure had already taken the failed one there.
    struct Case {
        const char* name;
        bool wanted;
        bool failed;
        int heard;
    };
    const Case cases[] = {
        {"idtWrittenFresh", false, false, 1},
        {"idtWrittenWanted", true, false, 1},
        {"idtWrittenFailed", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AbstrDataItem* item = NewData(m_Root.get(), c.name);
        // Optional, so that interest is taken in one case only. Where it is taken, it lasts to the
        // end of the loop turn and is still there during the write.
        std::optional<InterestPtr<const TreeItem>> hold;
        if (c.wanted) {
            hold.emplace(item);
            EXPECT_TRUE(item->DoesHaveSupplInterest());
        }
        if (c.failed)
            item->Fail("idt failed before", PS_PrimaryData);
        const unsigned before = item->GetStoredChangeTS();
        Write(item, {1, 2, 3, 4, 5});
        EXPECT_EQ(item->GetProgress(), PS_PrimaryData);
        EXPECT_FALSE(item->WasFailed());
        // In the wanted case the item itself is still of interest, but with its values present it
        // no longer needs its suppliers.
        EXPECT_FALSE(item->DoesHaveSupplInterest());
        EXPECT_GT(item->GetStoredChangeTS(), before);
        // The list is not emptied between the cases; the count is per item, so they do not disturb
        // each other.
        EXPECT_EQ(Heard(item, NC_PrimaryData), c.heard);
        EXPECT_FALSE(item->IsDataReadable());
        EXPECT_EQ(Read(item), (std::vector<Float64>{1, 2, 3, 4, 5}));
    }
}

TEST_F(ItemDataTest, TryPrepareDataUsageAsksNothingOfAnItemNobodyIsInterestedIn) {
    AbstrDataItem* bare = NewData(m_Root.get(), "idtIdle");
    // True here means only that nothing is left to wait for: the item has not been prepared and
    // has not failed.
    EXPECT_TRUE(bare->TryPrepareDataUsage());
    EXPECT_FALSE(bare->WasFailed());
    EXPECT_LT(bare->GetProgress(), PS_PrimaryData);
    // With interest the same call does try, and so the missing rule and storage come to light.
    InterestPtr<const TreeItem> hold(bare);
    EXPECT_TRUE(bare->TryPrepareDataUsage()); // it failed: only an unfinished preparation answers false
    EXPECT_TRUE(bare->WasFailed());
}

TEST_F(ItemDataTest, AnIntegrityCheckCountsTheFalseElementsOfEveryTile) {
    auto* tiled =
        static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("idtTiled")));
    tiled->SetCount(6);
    // Two tiles of three elements, [0, 3) and [3, 6), so the count has to go over more than one
    // tile.
    tiled->SetTiles(
        std::make_unique<TileRangeList<UInt32>>(std::vector<Range<UInt32>>{Range<UInt32>(0, 3), Range<UInt32>(3, 6)}));
    ASSERT_EQ(tiled->GetNrTiles(), 2u);
    AbstrDataItem* check =
        CreateDataItem(m_Root.get(), TokenID("idtCheck"), tiled, Unit<Bool>::GetStaticClass()->CreateDefault());
    {
        // The last argument asks for no lock on all tiles at once, so each tile is locked by
        // itself before it is filled.
        DataWriteLock lock(check, DwlType::NewPrimaryData, nullptr, false);
        const UInt8 first[] = {1, 0, 1};
        const UInt8 second[] = {0, 0, 1};
        lock.LockTile(0);
        lock->SetValuesAsUInt8Array(0, 3, first, 0);
        lock.LockTile(1);
        // Positions start at 0 in each tile; these are elements 3 to 5 of the domain.
        lock->SetValuesAsUInt8Array(0, 3, second, 1);
        lock.Commit();
    }
    // One zero in the first tile and two in the second: 1 + 2 = 3.
    EXPECT_EQ(CountFailedIntegrityElements(check), 3u);

    // Any other type is refused.
    AbstrDataItem* numbers = NewData(m_Root.get(), "idtNotBool");
    Write(numbers, {1, 1, 1, 1, 1});
    EXPECT_NE(TextOf([&] { CountFailedIntegrityElements(numbers); }).find("must give Bool values, not Float64"),
              std::string::npos);
    // The root is not a data item, so it has no values type to name and only the first part of the
    // message is expected.
    EXPECT_NE(TextOf([&] { CountFailedIntegrityElements(m_Root.get()); }).find("must give Bool values"),
              std::string::npos);
}

TEST_F(ItemDataTest, InterestReachesTheReferredItemAndTheParentOfACacheItemAndIsGivenBack) {
    TreeItem* source = m_Root->CreateItem(TokenID("idtSource"));
    TreeItem* user = m_Root->CreateItem(TokenID("idtRefUser"));
    user->SetReferredItem(source);
    {
        InterestPtr<const TreeItem> hold(user);
        // Interest in the user passes on to the item it refers to, and ends there as well when
        // hold goes.
        EXPECT_EQ(source->GetInterestCount(), 1u);
    }
    EXPECT_EQ(source->GetInterestCount(), 0u);

    // Invalidation lets go of the referred item, with the interest it took; the last release gives back no more.
    user->SetReferredItem(source);
    {
        InterestPtr<const TreeItem> hold(user);
        // An old stamp, so the invalidation that follows is newer than the item's last change.
        user->MarkTS(1);
        user->Invalidate();
        EXPECT_EQ(user->GetCurrRefItem(), nullptr);
        // The interest is gone while hold still lasts. When hold ends there is nothing more to
        // give back; a second decrease would take the count below zero.
        EXPECT_EQ(source->GetInterestCount(), 0u);
    }
    EXPECT_EQ(source->GetInterestCount(), 0u);

    TreeItem* parent = m_Root->CreateItem(TokenID("idtCacheParent"));
    TreeItem* cache = parent->CreateItem(TokenID("idtCache"));
    cache->SetIsCacheItem();
    {
        InterestPtr<const TreeItem> hold(cache);
        // One for the cache item itself, one as its supplier while its data are not ready.
        EXPECT_EQ(parent->GetInterestCount(), 2u);
        // Once the data are there the cache item lets go of its suppliers, so the parent drops
        // from 2 to 1. The remaining one lasts as long as the interest in the cache item itself.
        cache->SetProgress(PS_PrimaryData);
        EXPECT_EQ(parent->GetInterestCount(), 1u);
        EXPECT_TRUE(cache->IsPartOfInterest());
    }
    EXPECT_EQ(parent->GetInterestCount(), 0u);
    EXPECT_FALSE(cache->DoesHaveSupplInterest());

    // Released while it still holds its supplier interest, as before its data are there: that goes too.
    TreeItem* early = parent->CreateItem(TokenID("idtCacheEarly"));
    early->SetIsCacheItem();
    {
        InterestPtr<const TreeItem> hold(early);
        // This item never reaches PrimaryData, so both counts on the parent are still held when
        // the block ends and both must go with it.
        EXPECT_TRUE(early->DoesHaveSupplInterest());
        EXPECT_EQ(parent->GetInterestCount(), 2u);
    }
    EXPECT_FALSE(early->DoesHaveSupplInterest());
    EXPECT_EQ(parent->GetInterestCount(), 0u);
}

TEST_F(ItemDataTest, ARefusedStorageInterestLeavesEveryCountAsItWas) {
    // The referred item must be of the data item's kind, or the item would refuse it.
    AbstrDataItem* source = NewData(m_Root.get(), "idtStoSource");
    AbstrDataItem* stored = NewData(m_Holder, "idtStored");
    stored->SetReferredItem(source);
    Store()->refuseInterest = true;
    // Interest is taken directly here, because it is the throw that is tested. Both counts must be
    // zero afterwards, also that of the referred item, whichever was raised before the storage
    // refused.
    EXPECT_NE(TextOf([&] { stored->IncInterestCount(); }).find("interest refused"), std::string::npos);
    EXPECT_EQ(stored->GetInterestCount(), 0u);
    EXPECT_EQ(source->GetInterestCount(), 0u);
    Store()->refuseInterest = false;
    {
        InterestPtr<const TreeItem> hold(stored);
        // The same item can be of interest once the storage agrees, so the refusal has left
        // nothing behind that blocks it.
        EXPECT_EQ(Store()->interests, 1);
        EXPECT_EQ(source->GetInterestCount(), 1u);
    }
    EXPECT_EQ(Store()->interests, 0);
    EXPECT_EQ(source->GetInterestCount(), 0u);
}

TEST_F(ItemDataTest, SuppliersArePassedInOrderAndTheFirstRefusalStopsTheVisit) {
    TreeItem* extra = m_Root->CreateItem(TokenID("idtStoSupplier"));
    TreeItem* named = m_Root->CreateItem(TokenID("idtNamedSupplier"));
    AbstrDataItem* item = NewData(m_Holder, "idtVisited");
    item->SetExplicitSuppliersText(SharedStr("idtNamedSupplier"));
    Store()->supplier = extra;
    std::vector<const Actor*> visited;
    auto all = MakeDerivedProcVisitor([&](const Actor* actor) { visited.push_back(actor); });
    // The order is the domain, the parent that holds the storage, the supplier named in the text
    // and last the one the storage offers.
    EXPECT_EQ(item->VisitSuppliers(all), AVS_Ready);
    // The default values unit is a passor, which visits pass over.
    EXPECT_EQ(visited, (std::vector<const Actor*>{m_Domain, m_Holder, named, extra}));

    int offered = 0;
    // Counts each offer and refuses the named supplier. That is the third offer, after the domain
    // and the holder, so the count stops at 3 and extra is not asked.
    auto refuser = MakeDerivedBoolVisitor([&](const Actor* actor) { return ++offered, actor != named; });
    EXPECT_EQ(item->VisitSuppliers(refuser), AVS_SuspendedOrFailed);
    EXPECT_EQ(offered, 3);
}

TEST_F(ItemDataTest, InvalidationIsToldForPlainItemsAndPassedDownByCacheItems) {
    TreeItem* box = m_Root->CreateItem(TokenID("idtInvalid"));
    box->CertainUpdate(PS_PrimaryData);
    // Empties the list, so that what the update told does not mix with what the invalidation
    // tells.
    s_Heard.clear();
    box->Invalidate();
    EXPECT_EQ(Heard(box, NC_Invalidated), 1);
    EXPECT_LT(box->GetProgress(), PS_PrimaryData);

    TreeItem* cache = m_Root->CreateItem(TokenID("idtCacheInv"));
    cache->SetIsCacheItem();
    TreeItem* sub = cache->CreateItem(TokenID("idtCacheSub"));
    TreeItem* fresh = cache->CreateItem(TokenID("idtCacheFresh"));
    // The three stamps set up the cases: the cache item has a fresh one, sub an old one and fresh
    // a later one than the invalidation will use.
    cache->MarkTS(UpdateMarker::GetFreshTS());
    sub->MarkTS(1);
    sub->SetProgress(PS_PrimaryData);
    fresh->MarkTS(UpdateMarker::CommitLastTS() + 1000); // newer than the invalidation
    fresh->SetProgress(PS_PrimaryData);
    s_Heard.clear();
    cache->Invalidate();
    EXPECT_EQ(Heard(cache, NC_Invalidated), 0);
    // The sub-item takes over the stamp of its cache item and loses its progress. The newer one
    // keeps its data, since they already came after the change.
    EXPECT_EQ(sub->GetStoredChangeTS(), cache->GetStoredChangeTS());
    EXPECT_LT(sub->GetProgress(), PS_PrimaryData);
    EXPECT_EQ(fresh->GetProgress(), PS_PrimaryData);
}

TEST_F(ItemDataTest, ANewRuleTextEmptiesAContainerAndTheSameTextDoesNot) {
    TreeItem* box = m_Root->CreateItem(TokenID("idtRuled"));
    box->SetExpr(SharedStr("idtTemplate(1)"));
    // Marks the container as filled without running a rule, so only the change of text can empty
    // it.
    box->SetDataInMem();
    box->SetExpr(SharedStr("idtTemplate(1)"));
    EXPECT_TRUE(box->IsDataInMem());
    box->SetExpr(SharedStr("idtTemplate(2)"));
    EXPECT_FALSE(box->IsDataInMem());
}

TEST_F(ItemDataTest, InvalidationKeepsConfiguredDataAndDropsCalculableOnes) {
    AbstrDataItem* configured = NewData(m_Root.get(), "idtConfigured");
    Write(configured, {1, 2, 3, 4, 5});
    configured->Invalidate();
    // These values were configured and could not be had again, so the invalidation must not drop
    // them.
    EXPECT_TRUE(configured->IsDataInMem());
    EXPECT_TRUE(configured->GetTSF(TSF_HasConfigData));
    EXPECT_EQ(Read(configured), (std::vector<Float64>{1, 2, 3, 4, 5}));

    AbstrDataItem* stored = NewData(m_Holder, "idtReadBack");
    InterestPtr<const TreeItem> hold(stored);
    // Nothing was written here, so the values come from the storage, and that is what allows them
    // to be dropped below.
    ASSERT_TRUE(stored->PrepareData());
    ASSERT_TRUE(stored->IsDataInMem());
    stored->Invalidate(); // it can be read again
    EXPECT_FALSE(stored->IsDataInMem());
}

TEST_F(ItemDataTest, DataAreReadFromStorageAndAFailedReadWaitsForAnInvalidation) {
    AbstrDataItem* item = NewData(m_Holder, "idtRead");
    ASSERT_TRUE(item->IsDataReadable());
    InterestPtr<const TreeItem> hold(item);
    Store()->failRead = true;
    EXPECT_FALSE(item->PrepareData());
    EXPECT_TRUE(item->WasFailedAt(PS_PrimaryData));
    EXPECT_NE(ReasonOf(item).find("Failure during Reading from storage"), std::string::npos);
    // The mark stays on after a failed read and keeps the item from reading again, so the next
    // call does not reach the storage and the count stays at 1.
    EXPECT_TRUE(item->GetTSF(TSF_Reading));
    EXPECT_FALSE(item->IsDataInMem());
    item->ReadItem(true); // not tried again
    EXPECT_EQ(Store()->reads, 1);

    Store()->failRead = false;
    // That the storage works again is not enough. The invalidation takes away the reading mark and
    // the failure, and only then is a second read made.
    item->Invalidate();
    EXPECT_FALSE(item->GetTSF(TSF_Reading));
    EXPECT_TRUE(item->PrepareData());
    EXPECT_EQ(Store()->reads, 2);
    EXPECT_EQ(item->GetProgress(), PS_PrimaryData);
    EXPECT_EQ(Read(item), (std::vector<Float64>{10, 20, 30, 40, 50}));
}

TEST_F(ItemDataTest, AReadThatGivesNothingFailsWithTheStorageName) {
    auto* unit =
        static_cast<test::TestUnit*>(m_Holder->CreateItem(TokenID("idtUnitRead"), test::TestUnit::GetStaticClass()));
    InterestPtr<const TreeItem> hold(unit);
    EXPECT_FALSE(unit->PrepareData());
    // Only the first line of the reason is compared; it gives the full path of the storage file.
    // The cause follows on a later line.
    EXPECT_EQ(ReasonOf(unit).substr(0, ReasonOf(unit).find('\n')),
              "Cannot read data from " + (m_Folder / "x.keltestidstore") + " because");
    EXPECT_NE(ReasonOf(unit).find("DoReadItem returned Failure"), std::string::npos);
}

// A holder whose storage cannot be had (here disabled) is named by the storage its properties give, for a data item
// and for a unit alike.
TEST_F(ItemDataTest, AReadWithoutAStorageManagerNamesTheStorage) {
    AbstrDataItem* item = NewData(m_Holder, "idtNoManager");
    TreeItem* unit = Unit<UInt32>::GetStaticClass()->CreateUnit(m_Holder, TokenID("idtNoManagerUnit"));
    // Takes the manager away but leaves the storage name in the holder's properties, which is
    // where the message has to get the path.
    m_Holder->DisableStorage(true);
    ASSERT_EQ(m_Holder->GetStorageManager(), nullptr);
    const std::string expected = "Storage " + (m_Folder / "x.keltestidstore") + " does not exist";
    // The read is called directly with the holder, past the preparation that would turn the error
    // into a failure of the item. The text behind the check runs the read again, but only when the
    // check fails.
    EXPECT_NE(test::ErrorOf([&] { item->DoReadItem(m_Holder); }).find(expected), std::string::npos)
        << test::ErrorOf([&] { item->DoReadItem(m_Holder); });
    EXPECT_NE(test::ErrorOf([&] { unit->DoReadItem(m_Holder); }).find(expected), std::string::npos)
        << test::ErrorOf([&] { unit->DoReadItem(m_Holder); });
    // Undone before TearDown, so the tree is taken down with its storage as in the other tests.
    m_Holder->DisableStorage(false);
}

TEST_F(ItemDataTest, AReadItemChangesWhenItsStorageChanged) {
    AbstrDataItem* item = NewData(m_Holder, "idtChanged");
    unsigned ts = item->GetLastChangeTS();
    // Working out the last change asked the storage for its time, and the session was given that
    // time exactly once.
    EXPECT_EQ(m_Session.determined, std::vector<FileDateTime>{1234});
    EXPECT_GE(ts, 77u);
}

TEST_F(ItemDataTest, CommittedDataAreWrittenToStorageOnce) {
    AbstrDataItem* item = NewData(m_Holder, "idtCommit");
    Write(item, {1, 2, 3, 4, 5});
    ASSERT_TRUE(item->IsStorable());
    // An item under the holder starts out readable. After the write the item's own values count
    // and the storage is not to be read over them.
    ASSERT_FALSE(item->IsDataReadable());
    InterestPtr<const TreeItem> hold(item);
    item->CertainUpdate(PS_Commit);
    EXPECT_EQ(item->GetProgress(), PS_Commit);
    EXPECT_EQ(Store()->writes, 1);
    EXPECT_EQ(Store()->closes, std::vector<bool>{true}); // the write is committed at the close
    EXPECT_FALSE(item->GetTSF(TSF_HasConfigData));       // from now on the storage holds them
    // The session is told which stamp belongs to the file time after the write, so the item's own
    // store is not later taken for a change from outside.
    EXPECT_NE(std::find(m_Session.registered.begin(), m_Session.registered.end(),
                        std::pair<FileDateTime, std::uint32_t>(1234, item->GetStoredChangeTS())),
              m_Session.registered.end());
    // The item already stands at Commit, so a second update must not write again.
    item->CertainUpdate(PS_Commit);
    EXPECT_EQ(Store()->writes, 1);
}

TEST_F(ItemDataTest, AFailedWriteFailsTheItemAtCommit) {
    AbstrDataItem* item = NewData(m_Holder, "idtNoCommit");
    Write(item, {1, 2, 3, 4, 5});
    Store()->failWrite = true;
    InterestPtr<const TreeItem> hold(item);
    EXPECT_EQ(item->SuspendibleUpdate(PS_Commit), AVS_SuspendedOrFailed);
    EXPECT_TRUE(item->WasFailed());
    // The failure is at Commit, a later stage than PrimaryData, so the values themselves remain
    // good and can still be read below.
    EXPECT_EQ(item->GetFailState(), PS_Commit);
    EXPECT_NE(ReasonOf(item).find("Failure during Writing"), std::string::npos);
    EXPECT_EQ(Store()->closes, std::vector<bool>{false});         // what it wrote is discarded, the old file stays
    EXPECT_EQ(Read(item), (std::vector<Float64>{1, 2, 3, 4, 5})); // the values stay
}

} // namespace
