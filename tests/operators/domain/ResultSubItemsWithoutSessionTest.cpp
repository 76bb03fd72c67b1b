// Items made and given rules one by one below a root that names are found from, but outside a session, as the
// viewer's own tests make them: no table shares the controllers of equal expressions, so each request for the
// controller of an expression makes one of its own. An item whose rule makes a result with sub-items lists them
// below itself all the same, and the rules below it that name them compute from the item's own result.
#include "operators/OperatorTestSupport.h"

#include "core/actors/InterestPtr.h"
#include "support/SourceFolder.h"
#include "tree/cache/SessionData.h"

namespace kel::test {
namespace {

class ResultSubItemsWithoutSession : public OperatorTest {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        UseSourceRulesFile();
        SetSessionRoot(m_Root.get());
    }
    void TearDown() override {
        SetSessionRoot(nullptr);
        OperatorTest::TearDown();
    }
    std::vector<std::string> Listed(const TreeItem* item) {
        std::vector<std::string> names;
        for (const TreeItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            names.push_back(sub->GetName());
        return names;
    }
    /// The values, read once the item is up to date; its failure otherwise.
    std::string ValuesOf(const AbstrDataItem* item, std::vector<UInt32>& values) {
        InterestPtr<const TreeItem> interest(item);
        if (!item->PrepareDataUsage(DRL_CertainUpdate) || item->IsFailed())
            return item->GetFailReason().c_str();
        values = Values<UInt32>(item);
        return "";
    }
};

TEST_F(ResultSubItemsWithoutSession, RulesBelowAnItemComputeFromItsOwnResult) {
    ASSERT_EQ(SessionData::Curr(), nullptr);
    const AbstrUnit* domain = Domain("rsDomain", 5);
    Attr<Bool>("rsSel", domain, {false, true, true, true, false});
    Attr<UInt32>("rsOrder", domain, {4, 3, 2, 1, 0});
    AbstrUnit* rows = Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("rsRows"));
    rows->SetExpr(SharedStr("subset(rsSel)"));
    EXPECT_EQ(Listed(rows), (std::vector<std::string>{"nr_OrgEntity"}));

    // A plain reference to the listed sub-item, and one that uses it in a calculation: both are over the rows,
    // and both read the element of each row.
    struct Case {
        const char* name;
        const char* rule;
        std::vector<UInt32> expected;
    };
    const Case cases[] = {
        {"rsElement", "nr_OrgEntity", {1, 2, 3}},
        {"rsLooked", "lookup(nr_OrgEntity, rsOrder)", {3, 2, 1}},
        {"rsShifted", "UInt32(nr_OrgEntity) + 10", {11, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AbstrDataItem* item = CreateDataItem(rows, TokenID(c.name), rows, DefaultUnit<UInt32>());
        item->SetExpr(SharedStr(c.rule));
        std::vector<UInt32> values;
        EXPECT_EQ(ValuesOf(item, values), "");
        EXPECT_EQ(values, c.expected);
    }
    EXPECT_EQ(Listed(rows), (std::vector<std::string>{"nr_OrgEntity", "rsElement", "rsLooked", "rsShifted"}));

    // Another rule gives the listed sub-item and the rules below it the new result.
    rows->SetExpr(SharedStr("subset(rsOrder < 2)"));
    std::vector<UInt32> values;
    EXPECT_EQ(ValuesOf(static_cast<const AbstrDataItem*>(rows->GetConstSubTreeItemByID(TokenID("rsLooked"))), values),
              "");
    EXPECT_EQ(values, (std::vector<UInt32>{1, 0}));
}

} // namespace
} // namespace kel::test
