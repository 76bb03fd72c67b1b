/*
 * Checks the registry of storage kinds: a StorageClass can be found by its type name from its
 * construction until its destruction, and its maker function supplies the object that
 * CreateStorageManager names and returns. The kinds are objects local to each test, so leaving the
 * test takes them out of the registry again. Managers have a registry of their own, keyed by
 * storage name, which the last test follows from creation to release.
 */
#include "tree/storage/StorageClass.h"

#include "tree/storage/AbstrStorageManager.h"

#include "support/ErrorText.h"
#include "tree/storage/TestStorageKind.h"

#include <gtest/gtest.h>

#include <memory>

namespace kel {
namespace {

struct KindA : test::RecordingStorageManager {};

// Hands out a bare pointer with no owner; the test that makes a manager this way puts it into a
// SharedPtr before looking at it.
PersistentObject* MakeKindA() {
    return new KindA;
}

TEST(StorageClassTest, KindsAreFoundByTypeWithoutRegardToCase) {
    StorageClass asc(MakeKindA, TokenID("KelTestAsc"));
    StorageClass dbf(MakeKindA, TokenID("KelTestDbf"));
    EXPECT_EQ(StorageClass::Find(TokenID("KELTESTASC")), &asc);
    EXPECT_EQ(StorageClass::Find(TokenID("keltestdbf")), &dbf);
    EXPECT_EQ(StorageClass::Find(TokenID("KelTestFoo")), nullptr);
    // The subject of the message is the type asked for, not the extension of "x.foo".
    EXPECT_EQ(test::TextOf([] { StorageClass::CreateStorageManager("x.foo", TokenID("KelTestFoo"), false); }),
              "Storage Exception KelTestFoo: unknown storage type");

    EXPECT_STREQ(asc.GetName(), "KelTestAsc");
    EXPECT_EQ(asc.GetBaseClass(), AbstrStorageManager::GetStaticClass());
    EXPECT_EQ(asc.GetDynamicClass(), StorageClass::GetStaticClass());
    EXPECT_STREQ(StorageClass::GetStaticClass()->GetName(), "STORAGE");
}

TEST(StorageClassTest, AKindRegisteredAfterALookupIsFoundAndARemovedOneIsNot) {
    std::size_t before = StorageClass::NrRegistered();
    auto first = std::make_unique<StorageClass>(MakeKindA, TokenID("KelTestLateA"));
    // A lookup has now taken place before KelTestLateB exists, so the registration below must also
    // reach anything an earlier Find has set up.
    EXPECT_NE(StorageClass::Find(TokenID("KelTestLateA")), nullptr);
    {
        StorageClass late(MakeKindA, TokenID("KelTestLateB"));
        EXPECT_EQ(StorageClass::Find(TokenID("KelTestLateB")), &late);
        EXPECT_EQ(StorageClass::Find(TokenID("KelTestLateA")), first.get());
    }
    EXPECT_EQ(StorageClass::Find(TokenID("KelTestLateB")), nullptr);
    // The first kind has to go before the count is compared, since before was taken without it.
    first.reset();
    EXPECT_EQ(StorageClass::Find(TokenID("KelTestLateA")), nullptr);
    EXPECT_EQ(StorageClass::NrRegistered(), before);
}

TEST(StorageClassTest, AMadeManagerIsNamedRegisteredAndOfItsKind) {
    StorageClass kind(MakeKindA, TokenID("KelTestMade"));
    AbstrStorageManager* manager =
        StorageClass::CreateStorageManager("/nowhere/kel-made.x", TokenID("KelTestMade"), true);
    SharedPtr<AbstrStorageManager> held(manager);
    EXPECT_STREQ(manager->GetName(), "/nowhere/kel-made.x");
    EXPECT_TRUE(manager->IsReadOnly());
    EXPECT_FALSE(manager->IsOpen());
    EXPECT_TRUE(manager->MustCommitOnClose());
    EXPECT_EQ(AbstrStorageManager::Find("/nowhere/kel-made.x"), manager);
    // Drops the last reference, which ends the manager and its registration; the raw pointer must
    // not be followed after this.
    held.reset();
    EXPECT_EQ(AbstrStorageManager::Find("/nowhere/kel-made.x"), nullptr);
}

} // namespace
} // namespace kel
