// Domain operators called from the rules of a loaded configuration: a calculated unit is counted when its count
// is asked, and a sub-item that its parent's calculation makes is there when it is asked for first.
#include "core/actors/InterestPtr.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/cache/SessionData.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include "operators/LoadedConfigTest.h"

#include <gtest/gtest.h>

namespace kel {

namespace {

class DomainRulesTest : public test::LoadedConfigTest {
protected:
    // A path that finds nothing is recorded as a failure with its name, but the null is still
    // returned: an ASSERT can stand only in a function that returns void.
    const TreeItem* Find(const char* path) {
        const TreeItem* item = m_Root->FindItem(TokenID(path));
        EXPECT_TRUE(item) << path;
        return item;
    }
};

} // namespace

TEST_F(DomainRulesTest, CalculatedUnitsAndTheirSubItemsAreThereWhenAsked) {
    Load("container drRules {\n"
         "  unit<UInt32> drRange: Expr = \"range(UInt32, 25, 10)\";\n"
         "  unit<UInt32> drBase: nrofrows = 6;\n"
         "  attribute<UInt32> drValues (drBase): Expr = \"id(drBase)\";\n"
         "  unit<UInt32> drDistinct: Expr = \"unique(drValues)\";\n"
         "}\n");
    ASSERT_NE(m_Root, nullptr);
    const auto* range = static_cast<const AbstrUnit*>(Find("drRange"));
    // Interest is taken before the count is asked for, and this pointer holds it until the end of
    // the test.
    InterestPtr<const TreeItem> rangeInterest(range);
    // The rule gives the bounds as 25 and 10, the higher one first, and the count is still 25 - 10
    // = 15.
    EXPECT_EQ(range->GetCount(false, 0xFFFFFFFF), 15u);

    // The sub-item is looked up by its path without first asking for drDistinct, whose calculation
    // makes it.
    const auto* values = static_cast<const AbstrDataItem*>(Find("drDistinct/Values"));
    ASSERT_TRUE(values);
    InterestPtr<const TreeItem> interest(values);
    ASSERT_TRUE(values->PrepareDataUsage(DRL_CertainUpdate)) << values->GetFailReason().c_str();
    // The data must be prepared before they are locked, and the lock must be held while GetRefObj
    // is read below.
    DataReadLock lock(values, true);
    std::vector<UInt32> got;
    for (SizeT i = 0; i != 6; ++i)
        got.push_back(UInt32(values->GetRefObj()->GetValueAsFloat64(i)));
    EXPECT_EQ(got, (std::vector<UInt32>{0, 1, 2, 3, 4, 5}));
}

// The block spells the type name in lower case and the rule does not; both must find the same
// type.
TEST_F(DomainRulesTest, DefaultUnitTakesItsTypeNameFromARuleOrADataBlock) {
    Load("container drTypes {\n"
         "  parameter<String> drNameBlock: ['float64'];\n"
         "  parameter<String> drNameRule: Expr = \"'Float64'\";\n"
         "  unit<Float64> drFromBlock: Expr = \"DefaultUnit(drNameBlock)\";\n"
         "  unit<Float64> drFromRule: Expr = \"DefaultUnit(drNameRule)\";\n"
         "}\n");
    ASSERT_NE(m_Root, nullptr);
    for (const char* path : {"drFromBlock", "drFromRule"}) {
        const TreeItem* unit = Find(path);
        ASSERT_TRUE(unit);
        InterestPtr<const TreeItem> interest(unit);
        ASSERT_TRUE(unit->PrepareDataUsage(DRL_CertainUpdate)) << path << ": " << unit->GetFailReason().c_str();
        // This compares pointers: the rule must lead to the very default unit that CreateDefault
        // gives, not to another Float64 unit like it.
        EXPECT_EQ(unit->GetCurrUltimateItem(), Unit<Float64>::GetStaticClass()->CreateDefault()) << path;
    }
}

} // namespace kel
