// Copies whose items take calculators: the arguments of a template call, and rules that refer to other items.
#include "../../calculation/CalcTestSupport.h"
#include "tree/calculation/FuncDC.h"
#include "tree/data/DataItemClass.h"
#include "tree/items/copy/CopyTreeContext.h"
#include "tree/items/copy/StoredPropSuppliers.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <algorithm>
#include <vector>

namespace kel::test {

namespace {

using V = CalcTestClasses;

/// The argument slot of the tests' template: an item that takes results of any class.
class ValueSlot : public TreeItem {
public:
    static const TreeItemClass* GetStaticClass() {
        static TreeItemClass cls([]() -> PersistentObject* { return new ValueSlot; }, TreeItem::GetStaticClass(),
                                 TokenID("cpcValueSlot"));
        return &cls;
    }
    const Class* GetDynamicClass() const override { return GetStaticClass(); }
    const Class* GetDynamicObjClass() const override { return V::Any(); }
};

/// A template with an argument slot (which has a sub-item of its own) and an item whose rule uses the argument.
class CopyCalcTest : public CalcTest {
protected:
    void SetUp() override {
        CalcTest::SetUp();
        m_Templ = m_Root->CreateItem(TokenID("cpcTempl"));
        m_Arg = m_Templ->CreateItem(TokenID("cpcArg"), ValueSlot::GetStaticClass());
        m_Arg->CreateItem(TokenID("cpcArgSub"));
        // The tests' rules name items by their path from the root.
        MakeIn(m_Templ, "cpcUse", "(cpcConcat 'cpcInstance/cpcArg')")->SetObjClass(V::Value());
        m_Templ->SetIsTemplate();
        m_Instance = MakeRuleItem("cpcInstance", nullptr);
    }

    RuleItem* MakeIn(TreeItem* parent, const char* name, const char* rule) {
        auto item = static_cast<RuleItem*>(parent->CreateItem(TokenID(name), RuleItem::GetStaticClass()));
        if (rule)
            item->SetRule(rule);
        return item;
    }

    /// Instantiates the template into the instance for the one argument.
    void Call(const char* argument) {
        DcRefListElem args;
        args.m_DC = DataController::GetDataController(ReadExpr(argument));
        CopyTreeContext context(m_Instance, m_Templ, "", DCM_Instantiate, std::span(&args, 1));
        EXPECT_EQ(context.Apply(), m_Instance);
    }

    /// The value that the instance's argument stands for: the result of its controller.
    std::string ArgValue() {
        const TreeItem* arg = m_Instance->GetSubTreeItemByID(TokenID("cpcArg"));
        const TreeItem* value = arg->GetUltimateItem();
        if (value == arg)
            return std::string("no value: ") + (arg->WasFailed() ? arg->GetFailReason().c_str() : "");
        return ValueOf(value);
    }

    CommonOperGroup m_Concat{"cpcConcat"};
    ConcatOperator m_Concat1{m_Concat, {V::Any()}};
    TreeItem* m_Templ = nullptr;
    TreeItem* m_Arg = nullptr;
    RuleItem* m_Instance = nullptr;
};

} // namespace

TEST_F(CopyCalcTest, TheArgumentsOfACallStandForTheirControllersHiddenAndWithoutSubItems) {
    Call("5");
    TreeItem* arg = m_Instance->GetSubTreeItemByID(TokenID("cpcArg"));
    ASSERT_NE(arg, nullptr);
    EXPECT_TRUE(arg->IsHidden());
    EXPECT_TRUE(arg->GetTSF(TSF_CalcSetByParent));
    EXPECT_EQ(arg->GetSubTreeItemByID(TokenID("cpcArgSub")), nullptr);
    const AbstrCalculator* calc = arg->GetCalculator();
    EXPECT_TRUE(calc->HasFixedController());
    EXPECT_EQ(calc->GetDataController(), DataController::GetDataController(ReadExpr("5")).get());

    // The item after the arguments is copied with its rule and calculates with the argument.
    TreeItem* use = m_Instance->GetSubTreeItemByID(TokenID("cpcUse"));
    ASSERT_NE(use, nullptr);
    EXPECT_FALSE(use->IsHidden());
    EXPECT_FALSE(use->GetTSF(TSF_CalcSetByParent));
    EXPECT_EQ(std::string(use->GetCalcRuleText().c_str()), "(cpcConcat 'cpcInstance/cpcArg')");
    EXPECT_EQ(ArgValue(), "5");
    EXPECT_TRUE(use->HasCalculator());
    EXPECT_NE(use->GetCalculator(), nullptr);
    // The instance root keeps what it had: no namespaces beyond its own parent and those around the template.
    EXPECT_FALSE(m_Instance->IsHidden());
}

TEST_F(CopyCalcTest, ANewCallFillsTheInstanceAgainWithoutAnyArgumentOfTheOldCall) {
    Call("5");
    TreeItem* arg = m_Instance->GetSubTreeItemByID(TokenID("cpcArg"));
    TreeItem* use = m_Instance->GetSubTreeItemByID(TokenID("cpcUse"));
    SharedPtr<const AbstrCalculator> oldRule(use->GetCalculator());
    EXPECT_EQ(ArgValue(), "5");

    Call("7");
    // The same items are filled again.
    EXPECT_EQ(m_Instance->_CountNrSubItems(), 2u);
    EXPECT_EQ(m_Instance->GetSubTreeItemByID(TokenID("cpcArg")), arg);
    EXPECT_EQ(m_Instance->GetSubTreeItemByID(TokenID("cpcUse")), use);
    // The argument stands for the new call's controller, and the rule that used the old one is made again.
    EXPECT_EQ(arg->GetCalculator()->GetDataController(), DataController::GetDataController(ReadExpr("7")).get());
    EXPECT_EQ(ArgValue(), "7");
    EXPECT_NE(use->GetCalculator(), oldRule.get());
    EXPECT_EQ(std::string(use->GetCalcRuleText().c_str()), "(cpcConcat 'cpcInstance/cpcArg')");
}

TEST_F(CopyCalcTest, TheContentOfAReferredItemFollowsTheSourcesRule) {
    TreeItem* target = m_Root->CreateItem(TokenID("cpcTarget"));
    target->CreateItem(TokenID("cpcShared"));
    target->CreateItem(TokenID("cpcOnlyInTarget"));
    RuleItem* referring = MakeRuleItem("cpcReferring", "cpcTarget");
    referring->CreateItem(TokenID("cpcShared"));
    ASSERT_EQ(referring->GetReferredItem(), target);

    CopyTreeContext context(m_Root.get(), referring, "cpcReferringCopy", DCM_ClientCopy);
    TreeItem* copy = context.Apply();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy->GetCalcRuleText().c_str()), "cpcTarget");
    EXPECT_NE(copy->GetSubTreeItemByID(TokenID("cpcShared")), nullptr);
    EXPECT_EQ(copy->GetSubTreeItemByID(TokenID("cpcOnlyInTarget")), nullptr);
}

} // namespace kel::test

namespace kel::test {

TEST_F(CopyCalcTest, StoredValuesThatNameSuppliersAreVisited) {
    // A text that the "=" value reads.
    RegisterUnitClasses();
    const AbstrUnit* none = Unit<Void>::GetStaticClass()->CreateDefault();
    TreeItem* supplier =
        CreateDataItem(m_Root.get(), TokenID("cpcSupplier"), none, Unit<SharedStr>::GetStaticClass()->CreateDefault());
    TreeItem* other = m_Root->CreateItem(TokenID("cpcNotASupplier"));
    TreeItem* item = m_Root->CreateItem(TokenID("cpcWithStorage"));
    storageNamePropDefPtr->SetValue(item, SharedStr("=cpcSupplier"));
    // A description names no suppliers, and a text without "=" is no expression.
    descrPropDefPtr->SetValue(item, SharedStr("=cpcNotASupplier"));
    sqlStringPropDefPtr->SetValue(item, SharedStr("cpcPlainText"));

    std::vector<const Actor*> visited;
    DerivedProcVisitor collect([&](const Actor* actor) { visited.push_back(actor); });
    EXPECT_EQ(VisitStoredPropSuppliers(item, collect), AVS_Ready);
    EXPECT_EQ(visited, std::vector<const Actor*>{supplier});

    // The item's own supplier walk takes them in, and a visitor that stops there stops it.
    visited.clear();
    EXPECT_EQ(item->VisitSuppliers(collect), AVS_Ready);
    EXPECT_NE(std::find(visited.begin(), visited.end(), supplier), visited.end());
    EXPECT_EQ(std::find(visited.begin(), visited.end(), other), visited.end());
    DerivedBoolVisitor stop([&](const Actor* actor) { return actor != static_cast<const Actor*>(supplier); });
    EXPECT_EQ(VisitStoredPropSuppliers(item, stop), AVS_SuspendedOrFailed);
    EXPECT_EQ(item->VisitSuppliers(stop), AVS_SuspendedOrFailed);

    // An item without stored values has nothing to visit.
    EXPECT_EQ(VisitStoredPropSuppliers(m_Root.get(), stop), AVS_Ready);
}

} // namespace kel::test
