/*
 * Checks how read and write locks guard the values of a data item, and how data items come to have
 * units, a class and values. The fixture makes a small tree whose root owns the items, and its
 * helpers write and read the five values through short-lived locks. A lock count above zero counts
 * readers and one below zero counts nested writers, so many tests follow that count through a
 * scope. A write has to be committed before its lock ends, or the item fails. The last tests make
 * items from unit names or without a parent, and read composition words.
 */
#include "tree/data/AbstrDataItem.h"

#include "core/objects/ValueWrap.h"
#include "support/ErrorText.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/items/SourceLocation.h"
#include "tree/items/TreeItemContextHandle.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kel;
using kel::test::TextOf;

namespace {

/// A configuration with a domain of five elements and a Float64 attribute over it.
class DataItemLockTest : public ::testing::Test {
protected:
    // The domain and the attribute are made under m_Root, so the raw pointers to them are good
    // only as long as the root lives. The values unit is the default one of its unit class and is
    // not made in this tree.
    void SetUp() override {
        m_Root = TreeItem::CreateConfigRoot(TokenID("dlRoot"));
        auto* domain =
            static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("dlDomain")));
        // Read uses a fixed buffer of five, so this count and the one in Read have to change
        // together.
        domain->SetCount(5);
        m_Domain = domain;
        m_Values = Unit<Float64>::GetStaticClass()->CreateDefault();
        m_Item = CreateDataItem(m_Root.get(), TokenID("dlValues"), m_Domain, m_Values);
    }
    // EnableAutoDelete has to come first: after the reset there is no pointer left to call it
    // through.
    void TearDown() override {
        m_Root->EnableAutoDelete();
        m_Root.reset();
    }

    // Writes from element 0 of tile 0, which is enough because the domain is not cut into tiles. A
    // vector longer than five would run past the domain.
    void Write(const std::vector<Float64>& values, DwlType type = DwlType::NewPrimaryData) {
        DataWriteLock lock(m_Item, type);
        lock->SetValuesAsFloat64Array(0, SizeT(values.size()), values.data(), 0);
        // Without this call the end of the lock would fail the item and drop the values just set.
        lock.Commit();
    }
    // Copies the values out while the lock is held, so the result can be compared after the lock
    // has gone.
    std::vector<Float64> Read() const {
        DataReadLock lock(m_Item, true);
        std::vector<Float64> values(5);
        m_Item->GetDataObj()->GetValuesAsFloat64Array(0, 5, values.data(), 0);
        return values;
    }

    SharedPtr<TreeItem> m_Root;
    const AbstrUnit* m_Domain = nullptr;
    const AbstrUnit* m_Values = nullptr;
    AbstrDataItem* m_Item = nullptr;
};

} // namespace

TEST_F(DataItemLockTest, ACommittedWriteIsReadBackAsConfigurationData) {
    EXPECT_EQ(m_Item->GetAbstrDomainUnit(), m_Domain);
    EXPECT_STREQ(m_Item->GetSignature().c_str(), "attribute<Float64>");
    // The negative value in the middle must come back as written, like its neighbours.
    Write({1, 2, 3, -9999, 5});
    EXPECT_EQ(Read(), (std::vector<Float64>{1, 2, 3, -9999, 5}));
    EXPECT_TRUE(m_Item->GetTSF(TSF_HasConfigData));
    EXPECT_EQ(m_Item->GetProgress(), PS_DataReady);
    // Both helpers have ended their locks by now, so neither a reader nor a writer is counted.
    EXPECT_EQ(m_Item->GetLockCount(), 0);
    EXPECT_EQ(m_Item->GetRawCheckMode(), DCM_CheckDefined);
}

TEST_F(DataItemLockTest, AWriteLockIsRefusedWhileReadersHoldTheData) {
    Write({1, 2, 3, 4, 5});
    DataReadLock first(m_Item, true);
    // The lock is made inside the lambda because its constructor is what throws; TextOf hands back
    // the text of that error. One reader gives the singular wording, two readers below give the
    // plural.
    EXPECT_EQ(TextOf([&] { DataWriteLock lock(m_Item, DwlType::NewPrimaryData); }),
              "/dlValues: DataItem[Float64]\nCannot obtain a Write Lock because there is 1 Read Lock on this data");
    DataReadLock second(m_Item, true);
    EXPECT_EQ(m_Item->GetLockCount(), 2);
    EXPECT_EQ(TextOf([&] { DataWriteLock lock(m_Item, DwlType::NewPrimaryData); }),
              "/dlValues: DataItem[Float64]\nCannot obtain a Write Lock because there are 2 Read Locks on this data");
    // The two refused attempts have left no trace: the count is still that of the two readers.
    EXPECT_EQ(m_Item->GetLockCount(), 2);
}

// Each write lock takes the count one down, so two of them give -2, and each commit takes it one
// up again: -2, -1, 0. The item is marked as having configuration data only when 0 is reached.
TEST_F(DataItemLockTest, NestedWriteLocksMarkTheItemOnlyAtTheOuterCommit) {
    DataWriteLock outer(m_Item, DwlType::NewPrimaryData);
    DataWriteLock inner(m_Item, DwlType::NewPrimaryData);
    EXPECT_EQ(m_Item->GetLockCount(), -2);
    {
        // A reader is let in while the write locks are held, and neither its start nor its end
        // moves the count. If it did add one, the count would read -1 here and the writers' own
        // bookkeeping would be off.
        DataReadLock reader(m_Item, false);
        EXPECT_EQ(m_Item->GetLockCount(), -2);
    }
    EXPECT_EQ(m_Item->GetLockCount(), -2);
    inner.Commit();
    EXPECT_EQ(m_Item->GetLockCount(), -1);
    EXPECT_FALSE(m_Item->GetTSF(TSF_HasConfigData));
    outer.Commit();
    EXPECT_EQ(m_Item->GetLockCount(), 0);
    EXPECT_TRUE(m_Item->GetTSF(TSF_HasConfigData));
}

TEST_F(DataItemLockTest, AWriteThatEndsWithoutCommitFailsTheItemAndDropsItsValues) {
    { DataWriteLock lock(m_Item, DwlType::CalcResult); }
    // The lock above ended its scope without a Commit, as it would when a calculation is broken
    // off by an exception. The item must then show a failure and not half-filled values.
    EXPECT_TRUE(m_Item->WasFailed());
    EXPECT_NE(std::string(m_Item->GetFailReason().c_str()).find("Generating operation failed to complete"),
              std::string::npos);
    EXPECT_FALSE(m_Item->IsDataInMem());
    EXPECT_EQ(m_Item->GetLockCount(), 0);
}

// Nothing is written first, so the item has neither values in memory nor a calculated result to
// lock.
TEST_F(DataItemLockTest, AReadLockOnDataThatIsNowhereIsRefused) {
    EXPECT_NE(TextOf([&] {
                  DataReadLock lock(m_Item, true);
              }).find("Cannot obtain a DataReadLock since it is not ready in memory or CalcCache"),
              std::string::npos);
}

// The chain runs from last over middle to m_Item, which alone has values. A lock on last keeps
// last as its item, but counts and reads at m_Item.
TEST_F(DataItemLockTest, AReadLockThroughAReferredItemReadsAndHoldsTheItemAtTheEndOfTheChain) {
    Write({1, 2, 3, 4, 5});
    AbstrDataItem* middle = CreateDataItem(m_Root.get(), TokenID("dlMiddle"), m_Domain, m_Values);
    AbstrDataItem* last = CreateDataItem(m_Root.get(), TokenID("dlLast"), m_Domain, m_Values);
    middle->SetReferredItem(m_Item);
    last->SetReferredItem(middle);
    {
        DataReadLock lock(last, false);
        EXPECT_EQ(lock.GetItem(), last);
        EXPECT_EQ(lock.GetUltimateItem(), m_Item);
        // The count is taken at the end of the chain, so a writer of m_Item is held off by a
        // reader who came in through last.
        EXPECT_EQ(m_Item->GetLockCount(), 1);
        EXPECT_EQ(lock.GetUltimateItem()->GetDataObj(), last->GetRefObj());
    }
    EXPECT_EQ(m_Item->GetLockCount(), 0);
    // With no reference to follow, the ultimate item is the item itself; a lock made without an
    // item has none and gives null.
    DataReadLock own(m_Item, false);
    EXPECT_EQ(own.GetUltimateItem(), m_Item);
    EXPECT_EQ(DataReadLock().GetUltimateItem(), nullptr);
    // The references are undone before TearDown takes the tree down, so no item still refers to
    // another by then.
    last->SetReferredItem(nullptr);
    middle->SetReferredItem(nullptr);
}

// A read lock normally takes three things: a lock count, an interest count and a reference. A
// borrowed one leaves out the reference, so someone else must keep the item alive while it lasts.
TEST_F(DataItemLockTest, ABorrowedReadLockTakesTheCountsButNoReferenceAndItsCopiesOwnOne) {
    Write({1, 2, 3, 4, 5});
    // This reference is taken before the baselines are read, so it is part of them and the later
    // differences come from the locks alone.
    SharedPtr<const AbstrDataItem> held = m_Item;
    const unsigned references = m_Item->GetRefCount();
    const unsigned interest = m_Item->GetInterestCount();
    {
        DataReadLock borrowed(m_Item, false, ReadHold::Borrowed);
        EXPECT_EQ(borrowed.GetUltimateItem(), m_Item);
        EXPECT_EQ(m_Item->GetLockCount(), 1);
        EXPECT_EQ(m_Item->GetInterestCount(), interest + 1);
        EXPECT_EQ(m_Item->GetRefCount(), references);
        {
            // The copy may outlive the borrowed lock, so it takes a reference of its own: the
            // reference count goes up by one, the lock count to 2.
            DataReadLock copy = borrowed;
            EXPECT_EQ(m_Item->GetLockCount(), 2);
            EXPECT_EQ(m_Item->GetInterestCount(), interest + 2);
            EXPECT_EQ(m_Item->GetRefCount(), references + 1);
            // What a swap moves on is given back by its new holder as it was taken.
            DataReadLock own(m_Item, false);
            // The lock own brought a second reference. The swap hands it to the variable borrowed
            // and leaves own with the hold that has none, so the total stays at two.
            own.swap(borrowed);
            EXPECT_EQ(m_Item->GetRefCount(), references + 2);
        }
        EXPECT_EQ(m_Item->GetLockCount(), 1);
        EXPECT_EQ(m_Item->GetInterestCount(), interest + 1);
        // Of the two locks that ended with the inner scope, copy gave back its reference and own
        // had none to give. The one left belongs to borrowed, which returns it at the end of the
        // outer scope.
        EXPECT_EQ(m_Item->GetRefCount(), references + 1);
    }
    EXPECT_EQ(m_Item->GetLockCount(), 0);
    EXPECT_EQ(m_Item->GetInterestCount(), interest);
    EXPECT_EQ(m_Item->GetRefCount(), references);
    EXPECT_EQ(Read(), (std::vector<Float64>{1, 2, 3, 4, 5}));
}

TEST_F(DataItemLockTest, ItemsMadeFromNamesFindTheirUnitsOnFirstUse) {
    AbstrDataItem* named =
        CreateAbstrDataItem(m_Root.get(), TokenID("dlNamed"), TokenID("dlDomain"), TokenID("Float64"), VC_Single);
    EXPECT_EQ(named->GetAbstrDomainUnit(), m_Domain);
    // Making an item with an unknown unit name succeeds. The name is looked up when the data
    // object is asked for, and the error comes there.
    AbstrDataItem* lost =
        CreateAbstrDataItem(m_Root.get(), TokenID("dlLost"), TokenID("dlNoSuchDomain"), TokenID("Float64"), VC_Single);
    EXPECT_NE(TextOf([&] { lost->GetDataObj(); }).find("Cannot find Domain unit dlNoSuchDomain"), std::string::npos);
    AbstrDataItem* param =
        CreateAbstrDataItem(m_Root.get(), TokenID("dlParam"), TokenID("Void"), TokenID("UInt32"), VC_Single);
    // A Void domain makes the item a parameter, which also changes the word in its signature.
    EXPECT_TRUE(param->HasVoidDomainGuarantee());
    EXPECT_STREQ(param->GetSignature().c_str(), "parameter<UInt32>");
}

// The error context of a data item names its class as it stands: the class of data items while the item has no
// data object yet, the class of its values once it has one.
TEST_F(DataItemLockTest, TheContextOfADataItemNamesItsCurrentClass) {
    AbstrDataItem* item =
        CreateAbstrDataItem(m_Root.get(), TokenID("dlContext"), TokenID("dlDomain"), TokenID("Float64"), VC_Single);
    item->SetLocation(new SourceLocation(SharedStr("model.kel"), 12, 5));
    // Makes a new context at each call, so the same function can be asked before and after the
    // item's class changes. A null description is turned into an empty string, since std::string
    // cannot be made from null.
    auto describe = [&] {
        TreeItemContextHandle context(item, "KEL_TreeItem_Invalidate");
        const char* text = context.GetDescription();
        return std::string(text ? text : "");
    };
    const std::string name = std::string(item->GetFullName().GetStr());
    EXPECT_EQ(describe(), "model.kel(12,5): while in KEL_TreeItem_Invalidate(" + name + ": AbstrDataItem)");
    // Called for its effect: it gives the item its data object, and from then on the context names
    // the class of the values.
    item->GetDataObj();
    EXPECT_EQ(describe(), "model.kel(12,5): while in KEL_TreeItem_Invalidate(" + name + ": DataItem[Float64])");
}

TEST_F(DataItemLockTest, NamelessResultItemsOfEveryShapeHoldTheirValuesUntilTheyGo) {
    struct Case {
        const AbstrUnit* values;
        ValueComposition composition;
        const char* objectClass;
        // Null where the case writes no value; then only the class, the units and the number of
        // features are checked.
        const char* text; ///< written to element 2 and read back
    } cases[] = {
        {Unit<Float64>::GetStaticClass()->CreateDefault(), VC_Single, "DataItem[Float64]", "2.5"},
        {Unit<Bool>::GetStaticClass()->CreateDefault(), VC_Single, "DataItem[Bool]", "True"},
        {Unit<SharedStr>::GetStaticClass()->CreateDefault(), VC_Single, "DataItem[String]", "a text"},
        {Unit<DPoint>::GetStaticClass()->CreateDefault(), VC_Polygon, "DataItem[DPolygon]", nullptr},
    };
    for (const Case& c : cases) {
        // These items have no parent to own them, so this pointer is what keeps each one alive
        // through its turn of the loop.
        SharedPtr<AbstrDataItem> item = CreateCacheDataItem(m_Domain, c.values, c.composition);
        EXPECT_STREQ(item->GetDynamicObjClass()->GetName(), c.objectClass);
        EXPECT_TRUE(item->IsPassor());
        EXPECT_EQ(item->GetTreeParent(), nullptr);
        EXPECT_EQ(item->GetAbstrDomainUnit(), m_Domain);
        EXPECT_EQ(item->GetAbstrValuesUnit(), c.values);
        DataWriteLock lock(item.get(), DwlType::CalcResult);
        if (c.text) {
            // CreateAbstrValue passes ownership to the caller. The value it makes fits the data
            // object, so one piece of code can fill numbers, booleans and strings from text.
            auto value = std::unique_ptr<AbstrValue>(lock->CreateAbstrValue());
            value->AssignFromCharPtr(c.text);
            lock->SetAbstrValue(2, *value);
        }
        // The reader below is made while the write lock variable is still in scope; it is the
        // commit that opens the item to readers.
        lock.Commit();
        DataReadLock reader(item.get(), true);
        // The number of features follows from the domain, so it is 5 for the polygons too,
        // although none was written.
        EXPECT_EQ(item->GetDataObj()->GetNrFeatures(), 5u) << c.objectClass;
        if (c.text) {
            EXPECT_STREQ(item->GetDataObj()->GetValueAsSharedStr(2).c_str(), c.text) << c.objectClass;
        }
    }
}

TEST_F(DataItemLockTest, NamelessResultItemsAreEndogenousWhenMadeUnderTheLock) {
    const AbstrUnit* values = Unit<Float64>::GetStaticClass()->CreateDefault();
    SharedPtr<AbstrDataItem> declaredLike = CreateCacheDataItem(m_Domain, values, VC_Single);
    EXPECT_FALSE(declaredLike->IsEndogenous());
    // Stays in force to the end of the test. Only items made after this point are endogenous; the
    // one above keeps what it was made with.
    MakeEndoLock endo;
    SharedPtr<AbstrDataItem> made = CreateCacheDataItem(m_Domain, values, VC_Single);
    EXPECT_TRUE(made->IsEndogenous());
    EXPECT_TRUE(made->IsPassor());
    EXPECT_FALSE(made->IsCacheItem()); // until a controller takes it
    EXPECT_EQ(made->GetID(), TokenID());
}

TEST(ValueComposition, WordsAreReadWithoutRegardToCase) {
    // No word at all means single, while a word that is not known gives VC_Unknown, so a caller
    // can tell the two apart.
    EXPECT_EQ(DetermineValueComposition(nullptr), VC_Single);
    EXPECT_EQ(DetermineValueComposition("SINGLE"), VC_Single);
    EXPECT_EQ(DetermineValueComposition("Poly"), VC_Polygon);
    EXPECT_EQ(DetermineValueComposition("polygon"), VC_Polygon);
    EXPECT_EQ(DetermineValueComposition("ARC"), VC_Sequence);
    EXPECT_EQ(DetermineValueComposition("line"), VC_Unknown);
}
