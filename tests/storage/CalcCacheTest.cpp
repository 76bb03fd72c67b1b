#include "tree/cache/DataStoreManager.h"

#include "core/actors/UpdateMarker.h"
#include "storage/fss/FileSystemStorageManager.h"
#include "support/TempFolder.h"
#include "symbols/LispRef.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/DataController.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/StorageClass.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using namespace kel;

namespace {

/// A configuration "ccModel" in a folder of its own, whose config.ini puts the calculation cache in "cache".
class CalcCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Folder.Write("ccModel/config.ini", "[directories]\nCalcCacheDir=" + (m_Folder / "cache") + "\n");
    }
    void TearDown() override { Close(); }

    DataStoreManager* Open() {
        SessionData* session = SessionData::Create(SharedStr(std::string_view(m_Folder.Path())), SharedStr("ccModel"));
        m_Root = TreeItem::CreateConfigRoot(TokenID("ccRoot"));
        session->Open(m_Root.get());
        return session->GetDataStoreManager();
    }
    void Close() {
        if (!m_Root)
            return;
        m_Root->EnableAutoDelete();
        m_Root.reset();
        SessionData::Release();
    }
    Unit<UInt32>* MakeUnit(const char* name, SizeT count) {
        auto* unit =
            static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        if (count)
            unit->SetCount(count);
        return unit;
    }

    test::TempFolder m_Folder;
    SharedPtr<TreeItem> m_Root;
};

} // namespace

TEST_F(CalcCacheTest, TheCacheLivesInTheConfiguredFolderAsAFileSystemStorage) {
    DataStoreManager* cache = Open();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(DataStoreManager::Curr(), cache);
    EXPECT_EQ(std::string(cache->GetCacheFolder().c_str()), m_Folder / "cache");
    EXPECT_EQ(cache->GetStorageManager()->GetDynamicClass(),
              static_cast<const Class*>(FileSystemStorageManager::GetStaticClass()));
    EXPECT_EQ(cache->GetFileCounter(), 0u);
    Close();
    EXPECT_EQ(DataStoreManager::Curr(), nullptr);
}

TEST_F(CalcCacheTest, OutsideFileTimesKeepTheirFirstTimeStamp) {
    DataStoreManager* cache = Open();
    std::uint32_t first = cache->DetermineExternalChange("a.asc", 1234);
    EXPECT_EQ(cache->DetermineExternalChange("a.asc", 1234), first);
    cache->RegisterExternalTS("b.asc", 0, 99); // a file time of 0 is no time
    cache->RegisterExternalTS("b.asc", 5678, 7);
    EXPECT_EQ(cache->DetermineExternalChange("b.asc", 5678), 7u);
    cache->RegisterExternalTS("b.asc", 5678, 8); // a conflict is reported, the first stays
    EXPECT_EQ(cache->DetermineExternalChange("b.asc", 5678), 7u);
}

TEST_F(CalcCacheTest, AStorageThatGetsBackAnEarlierTimeHasChanged) {
    {
        DataStoreManager* cache = Open();
        std::uint32_t old = cache->DetermineExternalChange("a.asc", 1000);
        UpdateMarker::CommitLastTS(); // the stamp is used, so that the next change gets a new one
        std::uint32_t newer = cache->DetermineExternalChange("a.asc", 2000);
        EXPECT_GT(newer, old);
        // Another storage that has the earlier time and kept it has not changed.
        EXPECT_EQ(cache->DetermineExternalChange("b.asc", 1000), old);
        Close();
    }
    // In the next session the file is put back from a copy that kept its time.
    DataStoreManager* cache = Open();
    std::uint32_t newer = cache->DetermineExternalChange("a.asc", 2000);
    UpdateMarker::CommitLastTS();
    EXPECT_GT(cache->DetermineExternalChange("a.asc", 1000), newer);
}

TEST_F(CalcCacheTest, AStorageThatWentIsAChangeUntilItsFileIsBack) {
    {
        DataStoreManager* cache = Open();
        std::uint32_t seen = cache->DetermineExternalChange("a.asc", 1000);
        UpdateMarker::CommitLastTS();
        std::uint32_t gone = cache->DetermineExternalChange("a.asc", 0);
        EXPECT_GT(gone, seen);
        UpdateMarker::CommitLastTS();
        EXPECT_EQ(cache->DetermineExternalChange("a.asc", 0), gone); // one change, however often it is asked
        // Back with another time and gone again: two more changes.
        std::uint32_t back = cache->DetermineExternalChange("a.asc", 3000);
        EXPECT_GT(back, gone);
        UpdateMarker::CommitLastTS();
        EXPECT_GT(cache->DetermineExternalChange("a.asc", 0), back);
        cache->DetermineExternalChange("a.asc", 1000); // the session ends with the file as it was first
        Close();
    }
    // Still gone in the next session, it is newer than every result read back; back with its time, it is not.
    DataStoreManager* cache = Open();
    std::uint32_t gone = cache->DetermineExternalChange("a.asc", 0);
    EXPECT_NE(gone, 0u);
    EXPECT_FALSE(cache->IsRestoredTS(gone));
    EXPECT_TRUE(cache->IsRestoredTS(cache->DetermineExternalChange("a.asc", 1000)));
}

// A storage that never had a time, such as a database server, cannot tell whether it changed since an earlier
// session: it is one change in each session, newer than every result read back.
TEST_F(CalcCacheTest, AStorageWithoutATimeIsAChangeInEachSession) {
    {
        DataStoreManager* cache = Open();
        cache->DetermineExternalChange("a.asc", 1000); // something for the next session to read back
        const std::uint32_t first = cache->DetermineExternalChange("server", 0);
        EXPECT_NE(first, 0u);
        UpdateMarker::CommitLastTS();
        EXPECT_EQ(cache->DetermineExternalChange("server", 0), first); // one change, however often it is asked
        Close();
    }
    DataStoreManager* cache = Open();
    const std::uint32_t kept = cache->DetermineExternalChange("a.asc", 1000);
    EXPECT_TRUE(cache->IsRestoredTS(kept));
    const std::uint32_t again = cache->DetermineExternalChange("server", 0);
    EXPECT_FALSE(cache->IsRestoredTS(again));
    EXPECT_GT(again, kept);
}

TEST_F(CalcCacheTest, AUnitRangeIsFoundAgainInTheNextSession) {
    LispRef key(LispRef("ccRangeKey"), LispRef(nullptr));
    {
        DataStoreManager* cache = Open();
        Unit<UInt32>* unit = MakeUnit("ccZones", 7);
        SharedPtr<DataController> controller = DataController::GetDataController(key);
        cache->StoreRange(unit, controller.get());
        EXPECT_TRUE(controller->GetDCF(DCF_RangeInCache));
        EXPECT_TRUE(unit->GetTSF(TSF_RangeInCache));
        EXPECT_TRUE(cache->IsChanged());
        controller.reset();
        Close();
    }
    EXPECT_TRUE(std::filesystem::exists(m_Folder / "cache/CacheInfo.keldata"));

    DataStoreManager* cache = Open();
    SharedPtr<DataController> controller = DataController::GetDataController(key);
    EXPECT_TRUE(controller->GetDCF(DCF_RangeInCache));
    Unit<UInt32>* unit = MakeUnit("ccZonesAgain", 0);
    cache->LoadRange(unit, controller.get());
    EXPECT_EQ(unit->GetCount(), 7u);
    EXPECT_EQ(cache->GetUnitDC(unit), controller.get());
    EXPECT_FALSE(cache->IsChanged());
}

TEST_F(CalcCacheTest, ADamagedBookkeepingFileStartsAnEmptyCache) {
    m_Folder.Write("cache/CacheInfo.keldata", "not a cache");
    m_Folder.Write("cache/.tmp/01.keldata", "left over");
    DataStoreManager* cache = Open();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetFileCounter(), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "cache/.tmp"));
}

TEST_F(CalcCacheTest, ACacheHeldByAnotherProcessGivesTheSessionAPrivateOneThatGoesWithIt) {
    // Process numbers above the largest the system hands out never run; the first process always does.
    const std::string leftByEndedProcess = m_Folder / "cache.4194305";
    m_Folder.Write("cache.4194305/.tmp/01.keldata", "left over");
    m_Folder.Write("cache.4194305/CacheInfo.lock", "");
    m_Folder.Write("cache.1/01.keldata", "in use");
    m_Folder.Write("cache/CacheInfo.lock", "");
    const int lockFile = ::open((m_Folder / "cache/CacheInfo.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lockFile, 0);
    ASSERT_EQ(::flock(lockFile, LOCK_EX | LOCK_NB), 0); // as another process holds it

    DataStoreManager* cache = Open();
    ASSERT_NE(cache, nullptr);
    const std::string own = m_Folder / ("cache." + std::to_string(::getpid()));
    EXPECT_EQ(std::string(cache->GetCacheFolder().c_str()), own);
    EXPECT_TRUE(std::filesystem::is_directory(own));
    EXPECT_FALSE(std::filesystem::exists(leftByEndedProcess));
    EXPECT_TRUE(std::filesystem::exists(m_Folder / "cache.1/01.keldata"));
    m_Folder.Write("cache." + std::to_string(::getpid()) + "/.tmp/02.keldata", "a temporary result");
    Close();
    EXPECT_FALSE(std::filesystem::exists(own));
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "cache/CacheInfo.keldata"));
    ::close(lockFile);
}
