/*
 * Runs a stream-based storage manager against a map of strings instead of files, to show how tiles
 * and unit ranges become named streams. The fixture builds a small item tree and a manager. The
 * tests put texts on the data item or unit, write them through the manager, and then look at the
 * map and at the tile locks logged by the test session. Written bytes reach the map only when
 * their output stream is destroyed. The last part tests a grid manager that counts its range
 * reads, to show that its domain is made once.
 */
#include "tree/storage/AbstrStreamManager.h"

#include "core/streams/MemoryBuffers.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/StorageClass.h"

#include "support/ErrorText.h"
#include "support/TempFolder.h"
#include "tree/storage/StorageTestSession.h"

#include <gtest/gtest.h>

#include <map>

namespace kel {
namespace {

using test::TestDataItem;
using test::TestUnit;

/// A stream kind over named byte blocks in memory; the storage exists once it holds a stream. A stream whose name
/// is in `refused` cannot be opened for writing.
class MemoryStreamManager : public AbstrStreamManager {
public:
    // Stream name to bytes. An output stream keeps a reference to its entry, which stays valid
    // while other names are inserted, since a std::map does not move its elements.
    std::map<std::string, std::string> streams;
    std::vector<std::string> refused;

    bool DoCheckExistence(const TreeItem*) const override { return !streams.empty(); }
    bool DoCheckWritability() const override { return true; }
    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    // The class object is a function-local static, so it comes into being at the first call; the
    // fixture makes that call before it asks for a manager by file extension.
    static const Class* GetStaticClass() {
        static StorageClass cls([]() -> PersistentObject* { return new MemoryStreamManager; },
                                TokenID("KelTestMemStreams"));
        return &cls;
    }

protected:
    /// Stores what it was given when it is destroyed.
    class Out : public OutStreamBuff {
    public:
        explicit Out(std::string& target) : m_Target(target) {}
        // The collected bytes replace the old content in one step. A stream closed without a write
        // leaves an empty block, not a missing one.
        ~Out() override { m_Target = m_Bytes; }
        void WriteBytes(const char* src, streamsize_t n) override { m_Bytes.append(src, n); }
        streamsize_t CurrPos() const override { return m_Bytes.size(); }

    private:
        std::string& m_Target;
        std::string m_Bytes;
    };

    std::unique_ptr<OutStreamBuff> DoOpenOutStream(const TreeItem*, const char* name, const AbstrDataItem*,
                                                   std::uint32_t) override {
        // This check must come before `streams[name]`, which would create an entry: a refused
        // stream would then count as stored.
        if (std::find(refused.begin(), refused.end(), name) != refused.end())
            return nullptr;
        return std::make_unique<Out>(streams[name]);
    }
    std::unique_ptr<InpStreamBuff> DoOpenInpStream(const TreeItem*, const char* name) const override {
        // A lookup with `find` adds no entry for an unknown name; the null result is what makes a
        // read of a missing tile or range answer false.
        auto found = streams.find(name);
        if (found == streams.end())
            return nullptr;
        return std::make_unique<MemoInpStreamBuff>(found->second.data(), found->second.data() + found->second.size());
    }
};

class AbstrStreamManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = TreeItem::CreateConfigRoot(TokenID("smRoot"));
        holder = root->CreateItem(TokenID("smHolder"));
        data =
            static_cast<TestDataItem*>(holder->CreateItemFromPath("smTables/smData", TestDataItem::GetStaticClass()));
        unit = static_cast<TestUnit*>(holder->CreateItem(TokenID("smUnit"), TestUnit::GetStaticClass()));
        // Makes the class known before Construct, which gets an empty type and has only the
        // extension "keltestmemstreams" to choose the kind by.
        MemoryStreamManager::GetStaticClass();
        manager = static_cast<MemoryStreamManager*>(
            AbstrStorageManager::Construct("/nowhere/sm.keltestmemstreams", TokenID(), false));
    }
    void TearDown() override {
        // The manager goes first, while the items it worked on still exist.
        manager.reset();
        root->EnableAutoDelete();
        root.reset();
    }

    test::TestPropertyAccess props;
    // Members are destroyed in reverse order, so the session and the property access outlive the
    // tree and the manager declared below them.
    test::TestStorageSession session{"/nowhere", "/nowhere"};
    SharedPtr<TreeItem> root;
    TreeItem* holder = nullptr;
    TestDataItem* data = nullptr;
    TestUnit* unit = nullptr;
    SharedPtr<MemoryStreamManager> manager;
};

TEST_F(AbstrStreamManagerTest, StreamNamesAreRelativePathsWithATileSuffix) {
    EXPECT_EQ(std::string(AbstrStreamManager::GetStreamName(holder, data, 0).view()), "smTables/smData");
    // Tile 0 and 0xFFFFFFFF both give the plain path, and other tiles add ".n". Data without tiles
    // and the first tile therefore share one stream.
    EXPECT_EQ(std::string(AbstrStreamManager::GetStreamName(holder, data, 0xFFFFFFFF).view()), "smTables/smData");
    EXPECT_EQ(std::string(AbstrStreamManager::GetStreamName(holder, data, 2).view()), "smTables/smData.2");
}

TEST_F(AbstrStreamManagerTest, EveryTileIsWrittenToItsStreamUnderATileLock) {
    data->nrTiles = 3;
    data->tiles = {{0, "zero"}, {1, "one"}, {2, "two"}};
    EXPECT_TRUE(manager->WriteDataItem(holder, test::AsData(data)));
    EXPECT_EQ(manager->streams.size(), 3u);
    EXPECT_TRUE(manager->streams.count("smTables/smData.1"));
    // The session logs "+n" when tile n is locked and "-n" when it is released. The strict pairs
    // show that no two tiles are locked at once.
    EXPECT_EQ(session.locks, (std::vector<std::string>{"+0", "-0", "+1", "-1", "+2", "-2"}));

    // Emptied so that the texts found below can only have come from the streams.
    data->tiles.clear();
    EXPECT_TRUE(manager->ReadDataItem(holder, test::AsData(data), 2));
    EXPECT_TRUE(manager->ReadDataItem(holder, test::AsData(data), 0xFFFFFFFF));
    EXPECT_EQ(data->tiles[2], "two");
    // 0xFFFFFFFF names the stream without a suffix, which holds tile 0, so the text is "zero".
    EXPECT_EQ(data->tiles[0xFFFFFFFF], "zero");
    EXPECT_FALSE(manager->ReadDataItem(holder, test::AsData(data), 7)); // no such stream
}

TEST_F(AbstrStreamManagerTest, AStreamThatCannotBeOpenedStopsTheWriteAndFreesTheLock) {
    data->nrTiles = 3;
    data->tiles = {{0, "a"}, {1, "b"}, {2, "c"}};
    // The suffix ".1" belongs to the second tile. Tile 0 goes to the plain name and succeeds, tile
    // 1 fails, and tile 2 is never tried, so the lock log has no "+2".
    manager->refused = {"smTables/smData.1"};
    EXPECT_FALSE(manager->WriteDataItem(holder, test::AsData(data)));
    EXPECT_EQ(manager->streams.size(), 1u); // the tile before stays written
    EXPECT_EQ(session.locks, (std::vector<std::string>{"+0", "-0", "+1", "-1"}));
}

TEST_F(AbstrStreamManagerTest, AnErrorOfTheDataStillGivesTheLockBack) {
    data->nrTiles = 1; // no bytes for tile 0: the test session raises
    EXPECT_THROW(manager->WriteDataItem(holder, test::AsData(data)), std::exception);
    // The exception leaves WriteDataItem, yet "-0" is logged: the release does not depend on a
    // normal return.
    EXPECT_EQ(session.locks, (std::vector<std::string>{"+0", "-0"}));
}

TEST_F(AbstrStreamManagerTest, UnitRangesGoThroughTheirOwnStream) {
    EXPECT_FALSE(manager->ReadUnitRange(holder, test::AsUnit(unit))); // nothing stored yet: no error
    unit->range = "[0, 10)";
    EXPECT_TRUE(manager->WriteUnitRange(holder, test::AsUnit(unit)));
    EXPECT_FALSE(manager->IsOpen()); // the write handle closed what it opened
    EXPECT_TRUE(manager->streams.count("smUnit"));
    // Cleared so that the range compared below must come from the stream.
    unit->range.clear();
    EXPECT_TRUE(manager->ReadUnitRange(holder, test::AsUnit(unit)));
    EXPECT_EQ(unit->range, "[0, 10)");
}

TEST_F(AbstrStreamManagerTest, AReadOnlyStorageRefusesToWriteARange) {
    SharedPtr<MemoryStreamManager> readOnly(static_cast<MemoryStreamManager*>(
        AbstrStorageManager::Construct("/nowhere/ro.keltestmemstreams", TokenID(), true)));
    ASSERT_TRUE(readOnly->IsReadOnly());
    // The unit has no range here; the refusal depends on the manager alone. TextOf returns the
    // text of the error raised.
    std::string error = test::TextOf([&] { readOnly->WriteUnitRange(holder, test::AsUnit(unit)); });
    EXPECT_NE(error.find("Storage is read only - write request is denied"), std::string::npos) << error;
    EXPECT_NE(error.find("smUnit"), std::string::npos) << error; // the unit's context
}

} // namespace
} // namespace kel

namespace kel {
namespace {

/// A grid kind over the memory streams: its domain's range is the stream of the grid unit.
class MemoryGridManager : public AbstrGridStorageManager {
public:
    // Mutable because ReadUnitRange is const and still has to count its calls.
    mutable int rangeReads = 0;
    bool ReadDataItem(const TreeItem*, AbstrDataItem*, std::uint32_t) override { return false; }
    bool ReadUnitRange(const TreeItem*, const AbstrUnit* unit) const override {
        ++rangeReads;
        const_cast<test::TestUnit*>(reinterpret_cast<const test::TestUnit*>(unit))->range = "[{0, 0}, {4, 5})";
        return true;
    }
};

TEST(AbstrGridStorageManagerTest, TheGridDomainIsMadeAndReadOnce) {
    test::TestStorageSession session{"/nowhere", "/nowhere"};
    SharedPtr<MemoryGridManager> manager(new MemoryGridManager);
    AbstrUnit* domain = manager->CreateGridDataDomain(nullptr);
    ASSERT_NE(domain, nullptr);
    // The second request returns the same pointer, and the two counters below stay at 1: neither a
    // new unit nor a new read of the range.
    EXPECT_EQ(manager->CreateGridDataDomain(nullptr), domain);
    EXPECT_EQ(manager->rangeReads, 1);
    EXPECT_EQ(session.gridUnitsMade, 1);
    const auto* unit = reinterpret_cast<const test::TestUnit*>(domain);
    EXPECT_EQ(unit->range, "[{0, 0}, {4, 5})");
    EXPECT_EQ(unit->GetProgress(), PS_PrimaryData);
    EXPECT_EQ(unit->GetRefCount(), 1u); // held by the manager alone
}

} // namespace
} // namespace kel
