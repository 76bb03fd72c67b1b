#include "tree/items/copy/CopyTreeContext.h"

#include "../../calculation/CalcTestSupport.h"
#include "../ItemTestSupport.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/items/SourceLocation.h"
#include "tree/items/TreeItem.h"
#include "tree/items/properties/TreeItemProps.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using kel::test::ErrorOf;
using kel::test::ItemTreeTest;

namespace {

std::string Text(const SharedStr& s) {
    return std::string(s.view());
}

/// A library with a template-like container to copy: /cpLib/cpSrc with sub-items, properties and rules. Rules are
/// read as S-Lisp texts that name items by their path from the root.
class CopyTreeTest : public ItemTreeTest {
protected:
    void SetUp() override {
        m_PreviousConstructor = AbstrCalculator::GetConstructor();
        AbstrCalculator::SetConstructor(&m_Constructor);
        m_Session = SessionData::Create(SharedStr(""), SharedStr(""));
        ItemTreeTest::SetUp();
        m_Session->Open(m_Root.get());
        m_Lib = Make("cpLib");
        m_Src = Make(m_Lib, "cpSrc");
        m_SubA = Make(m_Src, "cpSubA");
        m_SubB = Make(m_Src, "cpSubB");
        m_Leaf = Make(m_SubA, "cpLeaf");
        m_Dest = Make("cpDest");
    }

    /// Copies the source into the destination as `name` with the mode.
    TreeItem* CopySource(const char* name, DataCopyMode mode, TreeItem* source = nullptr, TreeItem* dest = nullptr) {
        CopyTreeContext context(dest ? dest : m_Dest, source ? source : m_Src, name, mode);
        return context.Apply();
    }

    static std::string Label(const TreeItem* item) { return Text(labelPropDefPtr->GetValue(item)); }
    static std::string Descr(const TreeItem* item) { return Text(descrPropDefPtr->GetValue(item)); }

    void TearDown() override {
        ItemTreeTest::TearDown();
        SessionData::Release();
        AbstrCalculator::SetConstructor(m_PreviousConstructor);
    }

    kel::test::TextConstructor m_Constructor;
    /// The factory of a script library loaded by an earlier test, given back afterwards.
    AcConstructor* m_PreviousConstructor = nullptr;
    SessionData* m_Session = nullptr;
    TreeItem* m_Lib = nullptr;
    TreeItem* m_Src = nullptr;
    TreeItem* m_SubA = nullptr;
    TreeItem* m_SubB = nullptr;
    TreeItem* m_Leaf = nullptr;
    TreeItem* m_Dest = nullptr;
};

} // namespace

TEST_F(CopyTreeTest, ClientCopyMakesTheSubTreeWithNamesOrderAndRuleTexts) {
    exprPropDefPtr->SetValue(m_SubB, SharedStr("cpLib/cpSrc/cpSubA/cpLeaf"));
    labelPropDefPtr->SetValue(m_SubA, SharedStr("a label"));
    TreeItem* copy = CopySource("cpCopy", DCM_ClientCopy);

    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParent(), m_Dest);
    EXPECT_STREQ(copy->GetFullName().GetStr(), "/cpDest/cpCopy");
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"cpSubA", "cpSubB"}));
    TreeItem* subA = copy->GetSubTreeItemByID(TokenID("cpSubA"));
    TreeItem* subB = copy->GetSubTreeItemByID(TokenID("cpSubB"));
    ASSERT_TRUE(subA && subB);
    EXPECT_EQ(Names(subA), (std::vector<std::string>{"cpLeaf"}));
    EXPECT_EQ(Text(subB->GetCalcRuleText()), "cpLib/cpSrc/cpSubA/cpLeaf");
    EXPECT_EQ(Label(subA), "a label");
    // A client's copy is declared, not made by a calculation, and leaves its calculator to its rule.
    EXPECT_FALSE(copy->IsEndogenous());
    EXPECT_FALSE(subB->GetTSF(TSF_CalcSetByParent));
    // The source is left as it was.
    EXPECT_EQ(Names(m_Src), (std::vector<std::string>{"cpSubA", "cpSubB"}));
}

TEST_F(CopyTreeTest, CopyingAgainReusesTheExistingItems) {
    TreeItem* first = CopySource("cpAgain", DCM_ClientCopy);
    TreeItem* firstSub = first->GetSubTreeItemByID(TokenID("cpSubA"));
    Make(m_Src, "cpSubC");
    TreeItem* second = CopySource("cpAgain", DCM_ClientCopy);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetSubTreeItemByID(TokenID("cpSubA")), firstSub);
    EXPECT_EQ(Names(second), (std::vector<std::string>{"cpSubA", "cpSubB", "cpSubC"}));
    EXPECT_EQ(m_Dest->_CountNrSubItems(), 1u);
}

TEST_F(CopyTreeTest, ExistingOnlyFillsWhatIsThereAndSkipsTheRest) {
    // The destination is the copy root itself: the empty name copies into it.
    TreeItem* subA = Make(m_Dest, "cpSubA");
    labelPropDefPtr->SetValue(m_SubB, SharedStr("b"));
    labelPropDefPtr->SetValue(m_Leaf, SharedStr("leaf"));
    TreeItem* root = CopySource("", DataCopyMode(DCM_ExistingOnly));
    EXPECT_EQ(root, m_Dest);
    EXPECT_EQ(Names(m_Dest), (std::vector<std::string>{"cpSubA"}));
    // The missing leaf below an existing item ends that branch as well.
    EXPECT_EQ(subA->GetSubTreeItemByID(TokenID("cpLeaf")), nullptr);
    // A missing root is not made at all.
    EXPECT_EQ(CopySource("cpNotThere", DataCopyMode(DCM_ExistingOnly)), nullptr);
    EXPECT_EQ(m_Dest->GetSubTreeItemByID(TokenID("cpNotThere")), nullptr);
}

TEST_F(CopyTreeTest, HiddenCopiesHideOnlyTheItemsTheyMake) {
    TreeItem* existing = Make(m_Dest, "cpHid");
    TreeItem* existingSub = Make(existing, "cpSubA");
    TreeItem* copy = CopySource("cpHid", DCM_MakeHidden);
    EXPECT_EQ(copy, existing);
    EXPECT_FALSE(copy->IsHidden());
    EXPECT_FALSE(existingSub->IsHidden());
    TreeItem* made = copy->GetSubTreeItemByID(TokenID("cpSubB"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsHidden());
    EXPECT_TRUE(made->InHidden());
    // The leaf is new too, below an existing item.
    EXPECT_TRUE(existingSub->GetSubTreeItemByID(TokenID("cpLeaf"))->IsHidden());
}

TEST_F(CopyTreeTest, MarkedCopiesWithoutARuleHaveTheirCalculatorSetByTheParent) {
    // The content of a cache item copied into the item that refers to it: made hidden, marked, endogenous.
    TreeItem* target = Make(m_Dest, "cpMarked");
    TreeItem* ownRule = Make(target, "cpSubB");
    exprPropDefPtr->SetValue(ownRule, SharedStr("cpOwnRule"));
    labelPropDefPtr->SetValue(ownRule, SharedStr("own label"));
    labelPropDefPtr->SetValue(m_SubB, SharedStr("source label"));
    urlPropDefPtr->SetValue(m_SubB, SharedStr("source url"));

    EXPECT_EQ(CopySource("cpMarked", DCM_FillFromCacheItem), target);
    // The copy root keeps itself as it is.
    EXPECT_FALSE(target->GetTSF(TSF_CalcSetByParent));
    TreeItem* made = target->GetSubTreeItemByID(TokenID("cpSubA"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->GetTSF(TSF_CalcSetByParent));
    EXPECT_TRUE(made->IsHidden());
    EXPECT_TRUE(made->IsEndogenous());
    EXPECT_TRUE(made->GetSubTreeItemByID(TokenID("cpLeaf"))->GetTSF(TSF_CalcSetByParent));
    // An existing item with a rule of its own is not marked, and keeps its values; it only gains those it lacks.
    EXPECT_FALSE(ownRule->GetTSF(TSF_CalcSetByParent));
    EXPECT_FALSE(ownRule->IsHidden());
    EXPECT_EQ(Text(ownRule->GetCalcRuleText()), "cpOwnRule");
    EXPECT_EQ(Label(ownRule), "own label");
    EXPECT_EQ(Text(urlPropDefPtr->GetValue(ownRule)), "source url");
}

TEST_F(CopyTreeTest, TheCopyRootOfAnInstanceKeepsItsOwnPropertiesAndRule) {
    labelPropDefPtr->SetValue(m_Src, SharedStr("template label"));
    exprPropDefPtr->SetValue(m_Src, SharedStr("cpLib/cpSrc/cpSubA"));
    labelPropDefPtr->SetValue(m_SubA, SharedStr("sub label"));
    descrPropDefPtr->SetValue(m_SubA, SharedStr("sub descr"));
    TreeItem* instance = Make(m_Dest, "cpInstance");
    exprPropDefPtr->SetValue(instance, SharedStr("cpCall(1)"));
    labelPropDefPtr->SetValue(instance, SharedStr("own label"));

    EXPECT_EQ(CopySource("cpInstance", DCM_Instantiate), instance);
    EXPECT_EQ(Text(instance->GetCalcRuleText()), "cpCall(1)");
    EXPECT_EQ(Label(instance), "own label");
    TreeItem* subA = instance->GetSubTreeItemByID(TokenID("cpSubA"));
    EXPECT_EQ(Label(subA), "sub label");
    EXPECT_EQ(Descr(subA), "sub descr");
}

TEST_F(CopyTreeTest, TheCopyRootSeesTheNamesAroundItsSource) {
    TreeItem* ns = Make("cpNamespace");
    TreeItem* inner = Make(m_SubA, "cpInnerNs");
    m_Src->AddUsing(ns);
    m_SubB->AddUsingUrls("/cpNamespace;cpSubA/cpInnerNs");
    ASSERT_EQ(m_SubB->GetNrNamespaceUsages(), 3u);

    // Also an instance, whose root keeps its own properties, gets the namespaces.
    for (DataCopyMode mode : {DCM_ClientCopy, DCM_Instantiate}) {
        const char* name = mode == DCM_ClientCopy ? "cpNsCopy" : "cpNsInstance";
        TreeItem* copy = CopySource(name, mode);
        ASSERT_EQ(copy->GetNrNamespaceUsages(), 3u) << name;
        EXPECT_EQ(copy->GetNamespaceUsage(0), m_Dest) << name;
        EXPECT_EQ(copy->GetNamespaceUsage(1), m_Lib) << name;
        EXPECT_EQ(copy->GetNamespaceUsage(2), ns) << name;
        // Below the root, a namespace inside the copied tree is the copy's own.
        TreeItem* subB = copy->GetSubTreeItemByID(TokenID("cpSubB"));
        ASSERT_EQ(subB->GetNrNamespaceUsages(), 3u) << name;
        EXPECT_EQ(subB->GetNamespaceUsage(0), copy) << name;
        EXPECT_EQ(subB->GetNamespaceUsage(1), ns) << name;
        EXPECT_EQ(subB->GetNamespaceUsage(2), copy->GetItem(TokenID("cpSubA/cpInnerNs"))) << name;
        EXPECT_NE(subB->GetNamespaceUsage(2), inner) << name;
    }
    // A copy that does not instantiate carries no namespaces over.
    TreeItem* plain = CopySource("cpNsPlain", DCM_CopyNone);
    EXPECT_EQ(plain->GetNrNamespaceUsages(), 0u);
}

TEST_F(CopyTreeTest, ACopyTakesTheSourceLocationWhenItHasNone) {
    SharedPtr<SourceLocation> location(new SourceLocation(SharedStr("cpFile.kel"), 7, 3));
    m_SubA->SetLocation(location.get());
    TreeItem* copy = CopySource("cpLocated", DCM_ClientCopy);
    TreeItem* subA = copy->GetSubTreeItemByID(TokenID("cpSubA"));
    EXPECT_EQ(subA->GetLocation(), location.get());
    EXPECT_EQ(subA->GetConfigFileLineNr(), 7u);
}

TEST_F(CopyTreeTest, AReferredItemsContentFillsOnlyTheItemsTheCopyHas) {
    TreeItem* referred = Make(m_Lib, "cpReferred");
    TreeItem* refA = Make(referred, "cpSubA");
    Make(referred, "cpOnlyInReferred");
    labelPropDefPtr->SetValue(refA, SharedStr("from referred"));
    labelPropDefPtr->SetValue(referred, SharedStr("referred root"));
    m_Src->SetReferredItem(referred);

    TreeItem* copy = CopySource("cpWithRef", DCM_ClientCopy);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"cpSubA", "cpSubB"}));
    EXPECT_EQ(Label(copy->GetSubTreeItemByID(TokenID("cpSubA"))), "from referred");
    // The copy root gets no properties from the referred item.
    EXPECT_EQ(Label(copy), "");
}

TEST_F(CopyTreeTest, NotificationsAreSilentWhileAContextLives) {
    unsigned before = TreeItem::s_NotifyChangeLockCount;
    {
        CopyTreeContext context(m_Dest, m_Src, "cpSilent", DCM_ClientCopy);
        EXPECT_EQ(TreeItem::s_NotifyChangeLockCount, before + 1);
        context.Apply();
        EXPECT_EQ(context.GetCopyRoot(), m_Dest->GetSubTreeItemByID(TokenID("cpSilent")));
    }
    EXPECT_EQ(TreeItem::s_NotifyChangeLockCount, before);
}

TEST_F(CopyTreeTest, EndogenousCopiesFollowTheModeAndARunningCalculation) {
    ASSERT_EQ(TreeItem::s_MakeEndoLockCount, 0u);
    TreeItem* declared = CopySource("cpDeclared", DCM_ClientCopy);
    EXPECT_FALSE(declared->IsEndogenous());
    EXPECT_FALSE(declared->GetSubTreeItemByID(TokenID("cpSubA"))->IsEndogenous());

    TreeItem* endo = CopySource("cpEndo", DCM_ClientCopy | DCM_MakeEndogenous);
    EXPECT_TRUE(endo->IsEndogenous());
    EXPECT_TRUE(endo->GetSubTreeItemByID(TokenID("cpSubA"))->IsEndogenous());
    EXPECT_EQ(TreeItem::s_MakeEndoLockCount, 0u);

    // Inside a calculation the copy stays endogenous and gives the count back.
    TreeItem::s_MakeEndoLockCount = 1;
    TreeItem* inCalc = CopySource("cpInCalc", DCM_ClientCopy);
    EXPECT_TRUE(inCalc->IsEndogenous());
    EXPECT_EQ(TreeItem::s_MakeEndoLockCount, 1u);
    TreeItem::s_MakeEndoLockCount = 0;

    // A failing copy gives the count back as well: the name of the copy breaks the name rule.
    std::string error = ErrorOf([&] {
        CopyTreeContext context(m_Dest, m_Src, "9cpBad", DCM_ClientCopy | DCM_MakeEndogenous);
        context.Apply();
    });
    EXPECT_NE(error.find("Illegal starting character"), std::string::npos);
    EXPECT_EQ(TreeItem::s_MakeEndoLockCount, 0u);
}

TEST_F(CopyTreeTest, NamesAreWrittenRelativeToTheCopiedTree) {
    CopyTreeContext context(m_Dest, m_Src, "cpNames", DCM_ClientCopy);
    EXPECT_EQ(Text(context.GetAbsOrRelName(m_Leaf)), "cpSubA/cpLeaf");
    EXPECT_EQ(Text(context.GetAbsOrRelName(m_Dest)), "/cpDest");

    RegisterUnitClasses();
    const AbstrUnit* inner = Unit<UInt32>::GetStaticClass()->CreateUnit(m_SubA, TokenID("cpInnerUnit"));
    const AbstrUnit* outer = Unit<UInt32>::GetStaticClass()->CreateUnit(m_Lib, TokenID("cpOuterUnit"));
    EXPECT_STREQ(context.GetAbsOrRelUnitID(inner).GetStr(), "cpSubA/cpInnerUnit");
    EXPECT_STREQ(context.GetAbsOrRelUnitID(outer).GetStr(), "/cpLib/cpOuterUnit");
    EXPECT_STREQ(context.GetAbsOrRelUnitID(Unit<Float64>::GetStaticClass()->CreateDefault()).GetStr(), "Float64");
}

TEST_F(CopyTreeTest, ACopiedUnitKeepsItsConfiguredRangeAndFormat) {
    RegisterUnitClasses();
    auto* rows = static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Src, TokenID("cpRows")));
    rows->SetCount(12);
    rows->MarkConfiguredRange();
    rows->SetFormat(TokenID("cpFormat"));
    auto* plain = static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Src, TokenID("cpPlain")));
    plain->SetCount(5);

    for (DataCopyMode mode : {DCM_ClientCopy, DCM_Instantiate, DCM_CopyNone}) {
        TreeItem* copy = CopySource(mode == DCM_ClientCopy ? "cpU1" : mode == DCM_Instantiate ? "cpU2" : "cpU3", mode);
        auto* copiedRows = dynamic_cast<Unit<UInt32>*>(copy->GetSubTreeItemByID(TokenID("cpRows")));
        ASSERT_NE(copiedRows, nullptr);
        EXPECT_TRUE(copiedRows->HasConfiguredRange());
        EXPECT_EQ(copiedRows->GetRangeDirect(), Range<UInt32>(0, 12));
        EXPECT_STREQ(copiedRows->GetFormat().GetStr(), "cpFormat");
        // A range that the configuration did not give is worked out by the copy itself.
        auto* copiedPlain = dynamic_cast<Unit<UInt32>*>(copy->GetSubTreeItemByID(TokenID("cpPlain")));
        ASSERT_NE(copiedPlain, nullptr);
        EXPECT_FALSE(copiedPlain->HasConfiguredRange());
    }
}

TEST_F(CopyTreeTest, ACopiedDataItemKeepsItsUnitsAndClass) {
    RegisterUnitClasses();
    auto* domain = static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Lib, TokenID("cpDomain")));
    domain->SetCount(3);
    AbstrDataItem* attr =
        CreateDataItem(m_SubA, TokenID("cpAttr"), domain, Unit<Float64>::GetStaticClass()->CreateDefault());
    CreateDataItem(m_Lib, TokenID("cpOtherAttr"), domain, Unit<Float64>::GetStaticClass()->CreateDefault());
    exprPropDefPtr->SetValue(attr, SharedStr("cpLib/cpOtherAttr"));

    TreeItem* copy = CopySource("cpData", DCM_ClientCopy);
    TreeItem* copied = copy->GetItem(TokenID("cpSubA/cpAttr"));
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(copied->IsDataItem());
    EXPECT_EQ(copied->GetDynamicClass(), attr->GetDynamicClass());
    auto* copiedAttr = static_cast<AbstrDataItem*>(copied);
    // The source was made with units, not unit names: the copy names them, and finds them from where it stands.
    EXPECT_EQ(copiedAttr->GetAbstrDomainUnit(), domain);
    EXPECT_EQ(copiedAttr->GetAbstrValuesUnit(), attr->GetAbstrValuesUnit());
    EXPECT_EQ(Text(copied->GetCalcRuleText()), "cpLib/cpOtherAttr");
}

// ---- the property copy

TEST_F(CopyTreeTest, ThePropertyCopyOverwritesOrAddsOnlyWhatIsMissing) {
    TreeItem* target = Make("cpTarget");
    labelPropDefPtr->SetValue(m_SubA, SharedStr("source label"));
    descrPropDefPtr->SetValue(m_SubA, SharedStr("source descr"));
    exprPropDefPtr->SetValue(m_SubA, SharedStr("cpRule"));
    m_SubA->SetKeepDataState(true);
    labelPropDefPtr->SetValue(target, SharedStr("target label"));

    // Without overwriting: only the stored value that the target lacks, and nothing of the class's properties.
    CopyPropsContext(target, m_SubA, cpy_mode::subexpr, false).Apply();
    EXPECT_EQ(Label(target), "target label");
    EXPECT_EQ(Descr(target), "source descr");
    EXPECT_TRUE(target->GetCalcRuleText().empty());
    EXPECT_FALSE(target->GetKeepDataState());

    // Overwriting: the source's values stand, and the class's properties are copied as well.
    CopyPropsContext(target, m_SubA, cpy_mode::subexpr, true).Apply();
    EXPECT_EQ(Label(target), "source label");
    EXPECT_EQ(Text(target->GetCalcRuleText()), "cpRule");
    EXPECT_TRUE(target->GetKeepDataState());
}

TEST_F(CopyTreeTest, ThePropertyCopyTakesOnlyDefinitionsOfTheMinimalModeOrHigher) {
    TreeItem* target = Make("cpTargetAll");
    labelPropDefPtr->SetValue(m_SubA, SharedStr("label is copied always"));
    descrPropDefPtr->SetValue(m_SubA, SharedStr("descr only by expression"));
    exprPropDefPtr->SetValue(m_SubA, SharedStr("cpRuleAll"));
    // An overwriting copy first drops the target's values of the modes it copies, also those the source lacks.
    descrPropDefPtr->SetValue(target, SharedStr("kept: below the mode"));
    urlPropDefPtr->SetValue(target, SharedStr("dropped"));

    CopyPropsContext(target, m_SubA, cpy_mode::all, true).Apply();
    EXPECT_EQ(Label(target), "label is copied always");
    EXPECT_EQ(Descr(target), "kept: below the mode");
    EXPECT_TRUE(target->GetCalcRuleText().empty());
    EXPECT_EQ(Text(urlPropDefPtr->GetValue(target)), "");
}

TEST_F(CopyTreeTest, RemovingTheLastStoredValueClearsTheMark) {
    TreeItem* target = Make("cpMarkTarget");
    labelPropDefPtr->SetValue(m_SubA, SharedStr("x"));
    CopyPropsContext(target, m_SubA, cpy_mode::all, true).Apply();
    EXPECT_TRUE(target->GetTSF(TSF_HasStoredProps));
    labelPropDefPtr->SetValue(m_SubA, SharedStr());
    EXPECT_FALSE(m_SubA->GetTSF(TSF_HasStoredProps));
    CopyPropsContext(target, m_SubA, cpy_mode::all, true).Apply();
    EXPECT_FALSE(target->GetTSF(TSF_HasStoredProps));
}
