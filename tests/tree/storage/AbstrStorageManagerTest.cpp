/*
 * Checks how storage managers are found, shared, opened and closed, using a kind that records its
 * storage calls as strings. Construct picks the kind from a type name or else from the extension,
 * and returns the manager already registered for the same file if there is one. Managers live as
 * long as a SharedPtr holds them: the last release closes an open storage and ends the
 * registration, so NrRegistered shows whether any is left. A manager remembers whether it is open
 * and written, and that state decides whether closing commits.
 */
#include "tree/storage/AbstrStorageManager.h"

#include "core/actors/UpdateMarker.h"
#include "core/platform/Library.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"
#include "tree/storage/TestStorageKind.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kel {
namespace {

using test::RecordingStorageManager;
using Calls = std::vector<std::string>;

// Each test gets a temporary folder of its own, so the same file name in two tests means two
// storages.
class AbstrStorageManagerTest : public ::testing::Test {
protected:
    void SetUp() override { test::RegisterTestKinds(); }

    /// A held manager of the recording kind for a file of the temporary folder.
    SharedPtr<RecordingStorageManager> Make(const std::string& name, bool readOnly = false) {
        // The cast below is unchecked, so the name must have an extension that selects the
        // recording kind. Construct returns a plain pointer, and it is the SharedPtr that keeps
        // the manager alive.
        AbstrStorageManager* m = AbstrStorageManager::Construct(Path(name).c_str(), TokenID(), readOnly);
        return SharedPtr<RecordingStorageManager>(static_cast<RecordingStorageManager*>(m));
    }
    std::string Path(const std::string& name) const { return folder / name; }

    test::TempFolder folder;
};

TEST_F(AbstrStorageManagerTest, TypeComesFromTheExtensionOrIsRefused) {
    // An empty name gives a null pointer instead of an error, even with a known type.
    EXPECT_EQ(AbstrStorageManager::Construct("", TokenID("KelTestRecStore"), false), nullptr);
    std::string noExtension = Path("data/x");
    // A position of 0 means that the message begins with this text, which is stricter than
    // containing it.
    EXPECT_EQ(test::TextOf([&] {
                  AbstrStorageManager::Construct(noExtension.c_str(), TokenID(), false);
              }).find("Tarkel Error: Cannnot derive storage type for storage '" + noExtension + "'"),
              0u);
    // The extension is in capitals while the kind is registered in mixed case, so the match
    // ignores letter case.
    auto m = Make("x.KELTESTRECSTORE");
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->GetDynamicClass()->GetName(), "KelTestRecStore");
    EXPECT_EQ(AbstrStorageManager::NrRegistered(), 1u);
    EXPECT_EQ(test::TextOf([&] {
                  AbstrStorageManager::Construct(Path("unknown.kelnokind").c_str(), TokenID(), false);
              }).find("Storage Exception kelnokind: unknown storage type"),
              0u);
    // The refused construction left no entry behind; the one counted is m.
    EXPECT_EQ(AbstrStorageManager::NrRegistered(), 1u);
}

TEST_F(AbstrStorageManagerTest, OneStorageOneManagerKeyedOnItsResolvedFile) {
    folder.Write("d/X.keltestrecstore");
    auto m = Make("d/X.keltestrecstore");
    EXPECT_EQ(Make("d/./X.keltestrecstore").get(), m.get());
    EXPECT_EQ(Make("d/../d/X.keltestrecstore").get(), m.get());
    // a spelling in other letter case finds the file on the disk, so the same manager
    EXPECT_EQ(Make("D/x.KELTESTRECSTORE").get(), m.get());
    // another file is another manager, even where the names differ in case only
    folder.Write("d/x.keltestrecstore");
    // Both spellings now exist on disk, so the exact name decides. Until this file was written,
    // the lower case name led to the manager of X.
    auto other = Make("d/x.keltestrecstore");
    EXPECT_NE(other.get(), m.get());
    EXPECT_EQ(AbstrStorageManager::Find(Path("d/X.keltestrecstore").c_str()), m.get());
    other.reset();
    m.reset();
    // The temporary pointers from the comparisons added no holders that last, so releasing these
    // two empties the registry.
    EXPECT_EQ(AbstrStorageManager::NrRegistered(), 0u);
}

TEST_F(AbstrStorageManagerTest, AnotherTypeForAnExistingStorageIsRefused) {
    auto m = Make("t.keltestrecstore");
    std::string name = Path("t.keltestrecstore");
    EXPECT_EQ(test::TextOf([&] { AbstrStorageManager::Construct(name.c_str(), TokenID("KelTestOtherStore"), false); })
                  .find("Tarkel Error: AbstrStoragemanager::Construct('" + name +
                        "', 'KelTestOtherStore'); a "
                        "StorageManager with that name already exists, but it has type 'KelTestRecStore'"),
              0u);
    // An alias of the type makes managers of the same kind: the existing one serves it.
    static StorageClass alias(&RecordingStorageManager::Create, TokenID("KelTestRecAlias"));
    // The alias has the same create function as the type of the existing manager, and that makes
    // the request acceptable although the names differ.
    EXPECT_EQ(AbstrStorageManager::Construct(name.c_str(), TokenID("KelTestRecAlias"), false), m.get());
    // The type name is compared without regard to letter case.
    EXPECT_EQ(AbstrStorageManager::Construct(name.c_str(), TokenID("keltestrecstore"), false), m.get());
}

TEST_F(AbstrStorageManagerTest, ReadOnlyManagersBecomeWritableOnRequestWhenTheFileAllows) {
    folder.Write("ro.keltestrecstore");
    auto m = Make("ro.keltestrecstore", true);
    EXPECT_TRUE(m->IsReadOnly());
    // The request for writing returns the same manager and changes its state, so those who already
    // hold it see it become writable too.
    EXPECT_EQ(Make("ro.keltestrecstore", false).get(), m.get());
    EXPECT_FALSE(m->IsReadOnly());
    // a read-only request leaves a writable manager writable
    Make("ro.keltestrecstore", true);
    EXPECT_FALSE(m->IsReadOnly());
}

// The write bits stand for the read-only attribute, so this holds for every user, root too.
TEST_F(AbstrStorageManagerTest, ANewManagerForAWriteProtectedFileIsReadOnly) {
    folder.Write("p.keltestrecstore");
    // Only the read bit of the owner remains, so no write bit is left.
    std::filesystem::permissions(Path("p.keltestrecstore"), std::filesystem::perms::owner_read);
    EXPECT_TRUE(Make("p.keltestrecstore", false)->IsReadOnly());
    // A file that does not exist yet cannot be write-protected, so its manager may write and
    // create it.
    EXPECT_FALSE(Make("new.keltestrecstore", false)->IsReadOnly());
}

TEST_F(AbstrStorageManagerTest, OdbcAndMdbAreAlwaysReadOnly) {
    test::RecordingStorageManager::GetStaticClass();
    static StorageClass odbc([]() -> PersistentObject* { return new RecordingStorageManager; }, TokenID("odbc"));
    // Both managers are requested as writable and come out read-only. The first is recognised by
    // its extension, the second by its type name alone, and both are spelled in another letter
    // case.
    SharedPtr<AbstrStorageManager> m(AbstrStorageManager::Construct(Path("db.MDB").c_str(), TokenID(), false));
    EXPECT_TRUE(m->IsReadOnly());
    SharedPtr<AbstrStorageManager> n(AbstrStorageManager::Construct(Path("other").c_str(), TokenID("Odbc"), false));
    EXPECT_TRUE(n->IsReadOnly());
}

TEST_F(AbstrStorageManagerTest, OpeningAndClosingFollowTheWrittenState) {
    auto m = Make("o.keltestrecstore");
    EXPECT_FALSE(m->OpenForRead(nullptr)); // does not exist
    m->OpenForWrite(nullptr);
    m->OpenForWrite(nullptr); // once
    // Two requests for writing gave one creation and one written tree: the second found the
    // storage already open for writing.
    EXPECT_EQ(m->calls, (Calls{"create", "write tree"}));
    EXPECT_TRUE(m->IsOpen() && m->IsWritten());
    m->CloseStorage();
    EXPECT_EQ(m->calls.back(), "close commit");
    // closing forgets the write: a storage then opened for reading is not committed at its close
    EXPECT_FALSE(m->IsWritten());
    // With the file present, the opens below are recorded as "open r" and "open w" instead of
    // "create".
    folder.Write("o.keltestrecstore");
    m->calls.clear();
    EXPECT_TRUE(m->OpenForRead(nullptr));
    EXPECT_FALSE(m->IsWritten());
    // A storage open for reading cannot simply be written to, so this closes and opens it again.
    // The first close has nothing to commit; the one after the write does.
    m->OpenForWrite(nullptr); // open for reading only: closed without commit, opened for writing
    m->CloseStorage();
    EXPECT_EQ(m->calls, (Calls{"open r", "close", "open w", "write tree", "close commit"}));
    // The storage is written and closed as before, but the close is now recorded without a commit.
    m->DoNotCommitOnClose();
    m->calls.clear();
    m->OpenForWrite(nullptr);
    m->CloseStorage();
    EXPECT_EQ(m->calls, (Calls{"open w", "write tree", "close"}));
}

TEST_F(AbstrStorageManagerTest, AReadOnlyManagerRefusesToWriteAndTheLastReleaseCloses) {
    folder.Write("r.keltestrecstore");
    auto m = Make("r.keltestrecstore", true);
    EXPECT_NE(test::TextOf([&] { m->OpenForWrite(nullptr); }).find("Storage is read only - write request is denied"),
              std::string::npos);
    EXPECT_FALSE(m->IsOpen());
    // The assignment releases the read-only manager, so m now holds the only reference to a new
    // one.
    m = Make("w.keltestrecstore");
    // Points into the manager itself, so it may be read only while second still holds that
    // manager.
    std::vector<std::string>* calls = &m->calls;
    m->OpenForWrite(nullptr);
    SharedPtr<RecordingStorageManager> second = m;
    m.reset();
    // Still just "create" and "write tree": releasing one of two holders closes nothing.
    EXPECT_EQ(calls->size(), 2u);
    EXPECT_TRUE(second->IsOpen());
    second->DoNotCommitOnClose();
    second.reset(); // closes without commit and destroys; nothing left registered
    EXPECT_EQ(AbstrStorageManager::NrRegistered(), 0u);
}

TEST_F(AbstrStorageManagerTest, ChangeTimeIsAskedAgainOnlyAfterANewTimeStamp) {
    auto m = Make("c.keltestrecstore");
    EXPECT_EQ(m->GetCachedChangeDateTime(nullptr, ""), 0u);
    // an absent storage has no time, so it is asked again at once
    folder.Write("c.keltestrecstore");
    FileDateTime first = m->GetCachedChangeDateTime(nullptr, "");
    EXPECT_NE(first, 0u);
    // A shift of a whole hour makes the new time differ from the first one however coarse the
    // clock of the file system is.
    std::filesystem::last_write_time(
        Path("c.keltestrecstore"), std::filesystem::last_write_time(Path("c.keltestrecstore")) - std::chrono::hours(1));
    EXPECT_EQ(m->GetCachedChangeDateTime(nullptr, ""), first); // same time stamp
    // The cached time holds for one time stamp. A fresh stamp makes the next call look at the disk
    // again.
    UpdateMarker::GetFreshTS();
    FileDateTime second = m->GetCachedChangeDateTime(nullptr, "");
    FileDateTime onDisk = 0;
    GetFileOrDirChangeStamp(SharedStr(std::string_view(Path("c.keltestrecstore"))), onDisk);
    EXPECT_EQ(second, onDisk);
    EXPECT_NE(second, first);
    EXPECT_TRUE(m->DoesExist(nullptr));
    EXPECT_TRUE(m->IsWritable());
}

TEST_F(AbstrStorageManagerTest, BaseOperationsThatAKindMustProvideRaise) {
    auto m = Make("b.keltestrecstore");
    EXPECT_NE(test::TextOf([&] { m->DropStream(nullptr, "x"); }).find("DropStream"), std::string::npos);
    EXPECT_NE(test::TextOf([&] { m->CreateGridDataDomain(nullptr); }).find("CreateGridDataDomain"), std::string::npos);
    // Unlike the two calls above, these base operations answer false instead of raising.
    EXPECT_FALSE(m->WriteDataItem(nullptr, nullptr));
    EXPECT_FALSE(m->CanWriteTiles());
    // The address of the storage is the folder that holds its file, not the file itself.
    EXPECT_EQ(std::string(m->GetUrl().c_str()), folder.Path());
    EXPECT_STREQ(AbstrStorageManager::GetStaticClass()->GetName(), "AbstrStorageManager");
}

} // namespace
} // namespace kel

namespace kel {
namespace {

/// Counts the calls of its resource release and answers `give`.
class ReducingStorageManager : public test::RecordingStorageManager {
public:
    bool give = true;
    int asked = 0;
    bool ReduceResources() override {
        ++asked;
        return give;
    }
};

// The free function ReduceResources asks the living managers, and a single refusal makes its
// answer false.
TEST(AbstrStorageManagerLifeTest, EveryManagerIsAskedToReduceItsResourcesWhileItLives) {
    {
        SharedPtr<ReducingStorageManager> manager(new ReducingStorageManager);
        EXPECT_TRUE(ReduceResources());
        manager->give = false;
        EXPECT_FALSE(ReduceResources());
        // One question for each of the two calls.
        EXPECT_EQ(manager->asked, 2);
        manager->give = true;
    }
    EXPECT_TRUE(ReduceResources()); // the destroyed manager is no longer asked
}

/// Writes its calls where the test can see them after the manager is gone.
class WitnessStorageManager : public test::RecordingStorageManager {
public:
    // The vector belongs to the test and must outlive the manager, because the entry of interest
    // is written during the last release. The call list of the base class would be gone by then.
    explicit WitnessStorageManager(std::vector<std::string>& witness) : m_Witness(witness) {}
    void DoCloseStorage(bool commit) const override { m_Witness.push_back(commit ? "close commit" : "close"); }

private:
    std::vector<std::string>& m_Witness;
};

TEST(AbstrStorageManagerLifeTest, TheLastReleaseClosesAnOpenStorage) {
    std::vector<std::string> witness;
    SharedPtr<WitnessStorageManager> manager(new WitnessStorageManager(witness));
    manager->OpenForWrite(nullptr);
    manager.reset();
    EXPECT_EQ(witness, (std::vector<std::string>{"close commit"}));
    manager = new WitnessStorageManager(witness);
    manager->OpenForWrite(nullptr);
    manager->DoNotCommitOnClose();
    manager.reset();
    // The same vector serves both managers, so the commit of the first stays in front of the plain
    // close of the second.
    EXPECT_EQ(witness, (std::vector<std::string>{"close commit", "close"}));
}

} // namespace
} // namespace kel
