// The tree as a host that knows it only through its C headers sees it: plain functions, failure values and the
// last error.
#include "core/api/Errors.h"
#include "core/api/Objects.h"
#include "core/api/Streams.h"
#include "core/api/Xml.h"
#include "core/platform/ProcessorFaults.h"
#include "support/LoggedComplaints.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataItems.h"
#include "tree/api/Tree.h"
#include "tree/calculation/CalcTestSupport.h"
#include "tree/reports/api/ConfigDump.h"
#include "tree/reports/api/ItemPages.h"
#include "tree/units/api/Units.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cstdint>

#include <string>
#include <vector>

namespace {

int s_Translated;
char s_LastTranslated[1024];

void Translate(const char* message) {
    ++s_Translated;
    snprintf(s_LastTranslated, sizeof s_LastTranslated, "%s", message);
}

std::vector<const KEL_TreeItem*> s_Visited;

bool VisitAll(KEL_ClientHandle, const KEL_TreeItem* supplier) {
    s_Visited.push_back(supplier);
    return true;
}

bool StopAtFirst(KEL_ClientHandle, const KEL_TreeItem* supplier) {
    s_Visited.push_back(supplier);
    return false;
}

std::vector<uint32_t> s_Codes;

void NoteCode(KEL_ClientHandle, const KEL_TreeItem*, uint32_t code) {
    s_Codes.push_back(code);
}

/// A configuration made through the interface, and a translator that returns, so that failure values show.
class TreeApi : public testing::Test {
protected:
    void SetUp() override {
        s_Translated = 0;
        s_LastTranslated[0] = 0;
        s_Visited.clear();
        s_Codes.clear();
        KEL_SetGlobalCppExceptionTranslator(&Translate);
        // Rules need a calculator factory and a session: the tests' factory reads rules as S-Lisp texts.
        m_PreviousConstructor = kel::AbstrCalculator::GetConstructor();
        kel::AbstrCalculator::SetConstructor(&m_Constructor);
        m_Session = kel::SessionData::Create(kel::SharedStr(""), kel::SharedStr(""));
        m_Root = KEL_CreateTree("apiRoot");
        ASSERT_TRUE(m_Root != NULL);
        m_Session->Open(m_Root);
        m_A = KEL_CreateTreeItem(m_Root, "apiA/apiSub");
        m_B = KEL_CreateTreeItem(m_Root, "apiB");
    }
    void TearDown() override {
        KEL_TreeItem_SetAutoDelete(m_Root);
        kel::SessionData::Release();
        kel::AbstrCalculator::SetConstructor(m_PreviousConstructor);
        KEL_SetGlobalCppExceptionTranslator(NULL);
    }

    /// Whether the last failure's text holds the words.
    static bool Translated(const char* words) { return strstr(s_LastTranslated, words) != NULL; }

    kel::test::TextConstructor m_Constructor;
    /// The factory of a script library loaded by an earlier test, given back afterwards.
    kel::AcConstructor* m_PreviousConstructor = nullptr;
    kel::SessionData* m_Session = nullptr;
    KEL_TreeItem* m_Root = NULL;
    KEL_TreeItem* m_A = NULL;
    KEL_TreeItem* m_B = NULL;
};

/// The names of the items of a set, in its order; the set is released.
std::vector<std::string> NamesOf(KEL_TreeItemSet* set) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i != KEL_TreeItemSet_GetNrItems(set); ++i)
        names.push_back(KEL_TreeItem_GetName(KEL_TreeItemSet_GetItem(set, i)));
    KEL_TreeItemSet_Release(set);
    return names;
}

} // namespace

TEST_F(TreeApi, ItemsAreMadeFoundAndWalked) {
    ASSERT_TRUE(m_A != NULL);
    EXPECT_STREQ(KEL_TreeItem_GetName(m_A), "apiSub");
    const KEL_TreeItem* a = KEL_TreeItem_GetParent(m_A);
    EXPECT_STREQ(KEL_TreeItem_GetName(a), "apiA");
    EXPECT_EQ(KEL_TreeItem_GetRoot(m_A), m_Root);
    EXPECT_TRUE(KEL_TreeItem_GetParent(m_Root) == NULL);
    EXPECT_EQ(KEL_TreeItem_GetFirstSubItem(m_Root), a);
    EXPECT_EQ(KEL_TreeItem_GetLastSubItem(m_Root), m_B);
    EXPECT_EQ(KEL_TreeItem_GetNextItem(a), m_B);
    EXPECT_TRUE(KEL_TreeItem_GetNextItem(m_B) == NULL);
    EXPECT_TRUE(KEL_TreeItem_HasSubItems(a));

    EXPECT_EQ(KEL_TreeItem_GetItem(m_Root, "apiA/apiSub", NULL), m_A);
    EXPECT_EQ(KEL_TreeItem_GetItem(m_Root, "apiA/apiSub", KEL_TreeItem_GetStaticClass()), m_A);
    // A class the item is not of gives null without an error.
    EXPECT_TRUE(KEL_TreeItem_GetItem(m_Root, "apiA/apiSub", KEL_Class_GetStaticClass()) == NULL);
    EXPECT_EQ(s_Translated, 0);

    KEL_IString* full = KEL_TreeItem_GetFullNameAsIString(m_A);
    EXPECT_STREQ(KEL_IString_AsCharPtr(full), "/apiA/apiSub");
    KEL_IString_Release(full);

    EXPECT_EQ(KEL_TreeItem_QueryInterface((const KEL_Object*)m_A, KEL_TreeItem_GetStaticClass()),
              (const KEL_Object*)m_A);
    EXPECT_TRUE(KEL_TreeItem_QueryInterface((const KEL_Object*)m_A, KEL_Class_GetStaticClass()) == NULL);
    EXPECT_EQ(KEL_TreeItem_GetDynamicClass(m_A), KEL_TreeItem_GetStaticClass());
}

TEST_F(TreeApi, FailuresAnswerTheirFailureValues) {
    EXPECT_TRUE(KEL_TreeItem_IsHidden(NULL));
    EXPECT_TRUE(KEL_TreeItem_InHidden(NULL));
    EXPECT_TRUE(KEL_TreeItem_IsTemplate(NULL));
    EXPECT_TRUE(KEL_TreeItem_InTemplate(NULL));
    EXPECT_TRUE(KEL_TreeItem_IsCacheItem(NULL));
    EXPECT_TRUE(KEL_TreeItem_IsFailed(NULL));
    EXPECT_TRUE(KEL_TreeItem_GetAutoDeleteState(NULL));
    EXPECT_FALSE(KEL_TreeItem_IsEndogenous(NULL));
    EXPECT_FALSE(KEL_TreeItem_HasSubItems(NULL));
    EXPECT_FALSE(KEL_TreeItem_HasCalculator(NULL));
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(NULL), 0xFFFFFFFFu);
    EXPECT_STREQ(KEL_TreeItem_GetName(NULL), "");
    EXPECT_STREQ(KEL_TreeItem_GetExpr(NULL), "");
    EXPECT_TRUE(KEL_TreeItem_GetFirstSubItem(NULL) == NULL);
    EXPECT_EQ(s_Translated, 13); // KEL_TreeItem_IsFailed accepts null
    EXPECT_STRNE(KEL_GetLastErrorMsg(), "");

    // A name that breaks the name rule.
    EXPECT_TRUE(KEL_TreeItem_CreateItem(m_Root, "9apiBad", NULL) == NULL);
    EXPECT_TRUE(Translated("Illegal starting character '9'"));
}

// A missing name is a failed precondition whose location names the source from the top of the source tree, the same
// wherever and however the libraries were built.
TEST_F(TreeApi, AMissingNameNamesTheSourceFromTheTopOfTheSourceTree) {
    const auto location = [](bool made) {
        EXPECT_FALSE(made);
        const std::string text = s_LastTranslated;
        EXPECT_TRUE(text.starts_with("Precondition Exception Error: ")) << text;
        const std::size_t line = text.find('\n');
        return line == std::string::npos ? text : text.substr(line + 1);
    };
    EXPECT_TRUE(location(KEL_CreateTreeItem(m_Root, NULL) != NULL).starts_with("src/tree/api/Tree.cpp("));
    const KEL_Unit* float64 = KEL_GetDefaultUnit(KEL_Float64Unit_GetStaticClass());
    EXPECT_TRUE(location(KEL_CreateParam(m_Root, NULL, float64, KEL_VC_SINGLE) != NULL)
                    .starts_with("src/tree/api/DataItems.cpp("))
        << s_LastTranslated;
}

// A path that is refused makes nothing: the items on the way to the segment that refuses it are not left behind.
TEST_F(TreeApi, ARefusedPathMakesNoItemOnTheWay) {
    const struct {
        const char* path;
        const char* reason;
    } refusals[] = {
        {"apiWay/9apiBad", "Illegal starting character '9'"},
        {"apiWay//apiLeaf", "outside creation context"},
        {"apiWay/../apiLeaf", "outside creation context"},
        {"apiWay/apiMid/.apiLeaf", "outside creation context"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.path);
        EXPECT_TRUE(KEL_TreeItem_CreateItem(m_Root, refusal.path, NULL) == NULL);
        EXPECT_TRUE(Translated(refusal.reason)) << s_LastTranslated;
        EXPECT_TRUE(KEL_TreeItem_GetItem(m_Root, "apiWay", NULL) == NULL);
    }
    // Below an item that is there, only the part to be made is checked, and a good path is made as before.
    EXPECT_TRUE(KEL_TreeItem_CreateItem(m_Root, "apiWay/apiMid", NULL) != NULL) << s_LastTranslated;
    EXPECT_TRUE(KEL_TreeItem_CreateItem(m_Root, "apiWay/apiMid/9apiBad", NULL) == NULL);
    EXPECT_TRUE(KEL_TreeItem_GetItem(m_Root, "apiWay/apiMid", NULL) != NULL);
    // A class that makes no tree item, an abstract one or one of another kind, refuses the path as a whole too; an
    // item that is there already is found as before.
    for (const KEL_Class* cls : {KEL_PropDef_GetStaticClass(), KEL_GetRootClass()}) {
        EXPECT_TRUE(KEL_TreeItem_CreateItem(m_Root, "apiNoClass/apiLeaf", cls) == NULL);
        EXPECT_TRUE(Translated("does not make tree items")) << s_LastTranslated;
        EXPECT_TRUE(KEL_TreeItem_GetItem(m_Root, "apiNoClass", NULL) == NULL);
    }
}

// A data item needs its units, which KEL_TreeItem_CreateItem cannot give it: made there, it could never be read and
// the tree that held it could no longer be saved. The one made with its units is found as before.
TEST_F(TreeApi, ADataItemIsMadeOnlyWithItsUnits) {
    EXPECT_TRUE(KEL_TreeItem_CreateItem(m_Root, "apiNoUnits", KEL_AbstrDataItem_GetStaticClass()) == NULL);
    EXPECT_TRUE(Translated("needs a domain and a values unit")) << s_LastTranslated;
    EXPECT_TRUE(KEL_TreeItem_GetItem(m_Root, "apiNoUnits", NULL) == NULL);
    KEL_DataItem* param =
        KEL_CreateParam(m_Root, "apiWithUnits", KEL_GetDefaultUnit(KEL_UInt32Unit_GetStaticClass()), KEL_VC_SINGLE);
    ASSERT_TRUE(param != NULL) << s_LastTranslated;
    EXPECT_EQ(KEL_TreeItem_CreateItem(m_Root, "apiWithUnits", KEL_AbstrDataItem_GetStaticClass()), param);
    kel::test::TempFolder folder;
    const std::string file = folder.Path() + "/saved.kel";
    s_Translated = 0;
    EXPECT_TRUE(KEL_TreeItem_Dump(m_Root, file.c_str())) << s_LastTranslated;
    EXPECT_EQ(s_Translated, 0);
}

// An item of the name above the parent, which a name is looked up in as well, is no item below it: a data item made
// there without units took the tree down when it closed.
TEST_F(TreeApi, ADataItemNamedAsOneAboveItsParentIsRefusedItsUnitsAsWell) {
    KEL_DataItem* param =
        KEL_CreateParam(m_Root, "apiAbove", KEL_GetDefaultUnit(KEL_UInt32Unit_GetStaticClass()), KEL_VC_SINGLE);
    ASSERT_TRUE(param != NULL) << s_LastTranslated;
    EXPECT_TRUE(KEL_TreeItem_CreateItem(m_A, "apiAbove", KEL_AbstrDataItem_GetStaticClass()) == NULL);
    EXPECT_TRUE(Translated("needs a domain and a values unit")) << s_LastTranslated;
    for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(m_A); sub; sub = KEL_TreeItem_GetNextItem(sub))
        EXPECT_STRNE(KEL_TreeItem_GetName(sub), "apiAbove");
    kel::test::TempFolder folder;
    const std::string file = folder.Path() + "/saved.kel";
    s_Translated = 0;
    EXPECT_TRUE(KEL_TreeItem_Dump(m_Root, file.c_str())) << s_LastTranslated;
    EXPECT_EQ(s_Translated, 0);
}

// A host that hands over a bad pointer gets the processor fault as the error of the call, with its failure value,
// and the libraries go on.
TEST_F(TreeApi, ABadItemPointerIsAnErrorOfTheCall) {
    const KEL_TreeItem* bad = reinterpret_cast<const KEL_TreeItem*>(std::uintptr_t(16));
    EXPECT_STREQ(KEL_TreeItem_GetName(bad), "");
    EXPECT_EQ(s_Translated, 1);
    EXPECT_TRUE(Translated("OS Structured Exception: 0xC0000005 raised\nThe thread tried to read from virtual address "
                           "0x"))
        << s_LastTranslated;
    EXPECT_TRUE(Translated("for which it does not have the appropriate access.")) << s_LastTranslated;
    EXPECT_STREQ(KEL_GetLastErrorMsg(), s_LastTranslated);
    EXPECT_STREQ(KEL_TreeItem_GetName(m_A), "apiSub");
    EXPECT_EQ(s_Translated, 1);
}

TEST_F(TreeApi, FlagsRulesAndNamespaces) {
    EXPECT_FALSE(KEL_TreeItem_IsHidden(m_B));
    KEL_TreeItem_SetIsHidden(m_B, true);
    EXPECT_TRUE(KEL_TreeItem_IsHidden(m_B));
    EXPECT_TRUE(KEL_TreeItem_InHidden(m_B));
    EXPECT_FALSE(KEL_TreeItem_GetAutoDeleteState(m_B));

    EXPECT_FALSE(KEL_TreeItem_HasCalculator(m_B));
    KEL_TreeItem_SetExpr(m_B, "apiA");
    EXPECT_STREQ(KEL_TreeItem_GetExpr(m_B), "apiA");
    EXPECT_TRUE(KEL_TreeItem_HasCalculator(m_B));

    KEL_TreeItem_AddNamespaceUsage(m_B, NULL);
    EXPECT_TRUE(Translated("url"));
    uint32_t before = KEL_TreeItem_GetNrNamespaceUsages(m_B);
    KEL_TreeItem_AddNamespaceUsage(m_B, "apiA");
    uint32_t after = KEL_TreeItem_GetNrNamespaceUsages(m_B);
    ASSERT_GT(after, before);
    EXPECT_EQ(KEL_TreeItem_GetNamespaceUsage(m_B, after - 1), KEL_TreeItem_GetParent(m_A));
    EXPECT_TRUE(KEL_TreeItem_GetNamespaceUsage(NULL, 0) == NULL);
}

TEST_F(TreeApi, StateAndInterest) {
    EXPECT_FALSE(KEL_TreeItem_IsFailed(m_A));
    EXPECT_STREQ(KEL_TreeItem_GetFailReason(m_A), ""); // not failed: no reason
    KEL_TreeItem_Update(m_A);
    EXPECT_FALSE(KEL_TreeItem_IsFailed(m_A));
    EXPECT_EQ(KEL_TreeItem_GetProgressState(m_A), 7u);

    EXPECT_EQ(KEL_TreeItem_GetInterestCount(m_B), 0u);
    KEL_TreeItem_IncInterestCount(m_B);
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(m_B), 1u);
    KEL_TreeItem_DecInterestCount(m_B);
    EXPECT_EQ(KEL_TreeItem_GetInterestCount(m_B), 0u);

    // A template is reported ready without being worked on.
    KEL_TreeItem* templ = KEL_CreateTreeItem(m_Root, "apiTempl");
    KEL_PropDef* isTemplate = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "IsTemplate");
    KEL_PropDef_SetValueAsCharArray(isTemplate, (KEL_Object*)templ, "True");
    EXPECT_TRUE(KEL_TreeItem_IsTemplate(templ));
    EXPECT_EQ(KEL_TreeItem_GetProgressState(templ), 5u);
}

// Whether an item failed, and why, is answered in every state without a complaint: before any calculation, failed,
// invalidated, mended and calculated. An item without a failure has no reason: the empty text.
TEST_F(TreeApi, FailuresAreReadInEveryStateWithoutComplaint) {
    kel::test::LoggedComplaints complaints({"check failure", "Check Failed"}, 3);
    KEL_TreeItem* bad = KEL_CreateTreeItem(m_Root, "apiBad");
    KEL_TreeItem_SetExpr(bad, "apiNoSuchItem");
    auto expectState = [&](const char* state, bool failed) {
        SCOPED_TRACE(state);
        // An update reports the failure it meets; the reads below report nothing.
        s_Translated = 0;
        complaints.Take();
        EXPECT_EQ(KEL_TreeItem_IsFailed(bad), failed);
        const char* reason = KEL_TreeItem_GetFailReason(bad);
        ASSERT_TRUE(reason != NULL);
        if (failed)
            EXPECT_NE(strstr(reason, "apiNoSuchItem"), nullptr) << reason;
        else
            EXPECT_STREQ(reason, "");
        EXPECT_FALSE(KEL_TreeItem_IsFailed(m_A));
        EXPECT_STREQ(KEL_TreeItem_GetFailReason(m_A), "");
        EXPECT_EQ(s_Translated, 0) << s_LastTranslated;
        EXPECT_EQ(complaints.Text(), "");
    };
    expectState("not calculated", false);
    KEL_TreeItem_Update(bad);
    KEL_TreeItem_Update(m_A);
    expectState("calculated and failed", true);
    KEL_TreeItem_Invalidate(bad);
    expectState("invalidated", false);
    KEL_TreeItem_SetExpr(bad, "apiA");
    KEL_TreeItem_Update(bad);
    expectState("mended and calculated", false);
}

TEST_F(TreeApi, SuppliersAreVisitedUntilTheCallbackStops) {
    EXPECT_TRUE(KEL_TreeItem_VisitSuppliers(m_A, 0, &VisitAll));
    ASSERT_FALSE(s_Visited.empty());
    EXPECT_EQ(s_Visited[0], KEL_TreeItem_GetParent(m_A));
    s_Visited.clear();
    EXPECT_FALSE(KEL_TreeItem_VisitSuppliers(m_A, 0, &StopAtFirst));
    EXPECT_EQ(s_Visited.size(), 1u);
}

// What a rule names supplies its item before anything was calculated: the visit makes the calculator it needs, as
// the dependencies of an item in the expression editor show.
TEST(TreeApiSuppliers, TheItemsThatARuleNamesAreSuppliersBeforeAnyCalculation) {
    kel::test::TempFolder folder;
    kel::test::ScriptModel model(folder);
    model.Load("container A { parameter<UInt32> x: [3]; }\n"
               "parameter<UInt32> B: Expr = \"A/x + A/x\";\n");
    // Found without taking an interest, which would make the calculator too.
    const KEL_TreeItem* b = KEL_TreeItem_GetItem(model.Root(), "B", NULL);
    const KEL_TreeItem* x = KEL_TreeItem_GetItem(model.Root(), "A/x", NULL);
    s_Visited.clear();
    EXPECT_TRUE(KEL_TreeItem_VisitSuppliers(b, 0, &VisitAll));
    EXPECT_NE(std::find(s_Visited.begin(), s_Visited.end(), x), s_Visited.end()) << s_Visited.size();
    EXPECT_FALSE(KEL_TreeItem_IsFailed(b));
}

TEST_F(TreeApi, SupplierSetsHoldTheAncestors) {
    KEL_TreeItemSet* set = KEL_TreeItem_CreateCompleteSupplierSet(m_A);
    ASSERT_TRUE(set != NULL);
    std::vector<const KEL_TreeItem*> items;
    for (uint32_t i = 0; i != KEL_TreeItemSet_GetNrItems(set); ++i)
        items.push_back(KEL_TreeItemSet_GetItem(set, i));
    EXPECT_TRUE(KEL_TreeItemSet_GetItem(set, KEL_TreeItemSet_GetNrItems(set)) == NULL);
    KEL_TreeItemSet_Release(set);
    EXPECT_EQ(items.size(), 2u);
    EXPECT_NE(std::find(items.begin(), items.end(), m_Root), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), KEL_TreeItem_GetParent(m_A)), items.end());

    // Explicit suppliers lead to the sibling under which they lie.
    KEL_PropDef* explicitSuppliers = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "ExplicitSuppliers");
    KEL_PropDef_SetValueAsCharArray(explicitSuppliers, (KEL_Object*)m_B, "apiA/apiSub");
    set = KEL_TreeItem_CreateSupplyingSibblingSet(m_B);
    ASSERT_TRUE(set != NULL);
    bool hasA = false;
    for (uint32_t i = 0; i != KEL_TreeItemSet_GetNrItems(set); ++i)
        hasA |= KEL_TreeItemSet_GetItem(set, i) == KEL_TreeItem_GetParent(m_A);
    EXPECT_TRUE(hasA);
    KEL_TreeItemSet_Release(set);

    EXPECT_TRUE(KEL_TreeItem_CreateCompleteConsumerSet(m_A) == NULL);
    EXPECT_TRUE(Translated("KEL_TreeItem_CreateConsumerSet"));
    // A null set is refused alike by each of the three calls that read or release one.
    EXPECT_EQ(KEL_TreeItemSet_GetNrItems(NULL), 0u);
    EXPECT_TRUE(Translated("Error: self\n"));
    s_LastTranslated[0] = 0;
    EXPECT_TRUE(KEL_TreeItemSet_GetItem(NULL, 0) == NULL);
    EXPECT_TRUE(Translated("Error: self\n"));
    s_LastTranslated[0] = 0;
    KEL_TreeItemSet_Release(NULL);
    EXPECT_TRUE(Translated("Error: self\n")) << s_LastTranslated;
}

TEST_F(TreeApi, SimilarItemsAreFoundOutsideTemplatesAndNotBelowAFoundItem) {
    KEL_TreeItem* x1 = KEL_CreateTreeItem(m_Root, "apiX");
    KEL_CreateTreeItem(m_Root, "apiX/apiY");
    KEL_TreeItem* x2 = KEL_CreateTreeItem(m_Root, "apiB/APIX");
    KEL_CreateTreeItem(m_Root, "apiB/APIX/apiY");
    KEL_TreeItem* t = KEL_CreateTreeItem(m_Root, "apiT/apiX");
    KEL_CreateTreeItem(m_Root, "apiT/apiX/apiY");
    KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "IsTemplate"),
                                    (KEL_Object*)KEL_TreeItem_GetParent(t), "True");

    KEL_TreeItemSet* set = KEL_TreeItem_CreateSimilarItemSet(x1, m_Root, true, false, false, false, false);
    ASSERT_TRUE(set != NULL);
    ASSERT_EQ(KEL_TreeItemSet_GetNrItems(set), 2u);
    // Depth first in sub-item order: apiB comes before apiX.
    EXPECT_EQ(KEL_TreeItemSet_GetItem(set, 0), x2);
    EXPECT_EQ(KEL_TreeItemSet_GetItem(set, 1), x1);
    KEL_TreeItemSet_Release(set);
}

// Data items are alike when their units are of one class each, and the same (or, asked for, unifiable) where the
// flags say so; a candidate whose rule cannot be made is not alike and does not end the search.
TEST(SimilarDataItems, CompareTheirUnitsAsTheFlagsAsk) {
    kel::test::TempFolder folder;
    kel::test::ScriptModel model(folder);
    model.Load("unit<UInt32> DA: nrofrows = 2;\n"
               "unit<UInt32> DB: nrofrows = 2;\n"
               "unit<UInt32> DA2: Expr = \"DA\";\n"
               "unit<UInt8> DC: nrofrows = 2;\n"
               "unit<Float64> Metre: Expr = \"BaseUnit('m', Float64)\";\n"
               "attribute<Float64> pat (DA): [1, 2];\n"
               "container S {\n"
               "  attribute<Float64> same (DA): [1, 2];\n"
               "  attribute<Float64> PAT (DB): [1, 2];\n"
               "  attribute<Float64> viaRule (DA2): [1, 2];\n"
               "  attribute<Metre> metres (DA): [1, 2];\n"
               "  attribute<Float32> narrower (DA): [1, 2];\n"
               "  attribute<Float64> otherDomainType (DC): [1, 2];\n"
               "  attribute<Float64> broken (DA): Expr = \"nowhere * 2.0\";\n"
               "  container tpl: IsTemplate = \"True\" { attribute<Float64> pat (DA); }\n"
               "}");
    struct Case {
        bool names, sameDomain, sameValues, valuesAsDomain, unify;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {false, false, false, false, false, {"PAT", "metres", "same", "viaRule"}},
        {true, false, false, false, false, {"PAT"}},
        {false, true, false, false, false, {"metres", "same"}},
        {false, true, false, false, true, {"metres", "same", "viaRule"}},
        {false, false, true, false, false, {"PAT", "same", "viaRule"}},
        {false, false, true, false, true, {"PAT", "same", "viaRule"}},
        {false, false, false, true, false, {"PAT", "same", "viaRule"}},
        {false, true, true, false, false, {"same"}},
    };
    const KEL_TreeItem* pattern = model.Item("pat");
    const KEL_TreeItem* searchRoot = model.Item("S");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.names << c.sameDomain << c.sameValues << c.valuesAsDomain << c.unify);
        KEL_TreeItemSet* set = KEL_TreeItem_CreateSimilarItemSet(pattern, searchRoot, c.names, c.sameDomain,
                                                                 c.sameValues, c.valuesAsDomain, c.unify);
        ASSERT_TRUE(set != NULL) << model.TakeErrors();
        std::vector<std::string> names = NamesOf(set);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.found);
    }
    EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item("S/broken")));
}

// Whether an item has a calculator is the item's answer, not its rule text: items of a template have none, and an
// instance's argument item has one that the instance gave it. The creator of an instance's items is the instance.
TEST(ItemCalculators, TemplatesHaveNoneAndInstancesGiveTheirItemsOne) {
    kel::test::TempFolder folder;
    kel::test::ScriptModel model(folder);
    model.Load("unit<UInt32> Plot: nrofrows = 2;\n"
               "attribute<Float64> Measured (Plot): [4, 8];\n"
               "container Scale: IsTemplate = \"True\" {\n"
               "  attribute<Float64> Input (Plot);\n"
               "  attribute<Float64> Result (Plot): Expr = \"Input * 10.0\";\n"
               "}\n"
               "container Tenfold: Expr = \"Scale(Measured)\";\n"
               "parameter<Float64> Free;");
    struct Case {
        const char* path;
        bool hasCalculator;
        const char* creator;
    };
    const Case cases[] = {
        {"Scale/Result", false, nullptr},   {"Scale/Input", false, nullptr},     {"Tenfold", true, nullptr},
        {"Tenfold/Input", true, "Tenfold"}, {"Tenfold/Result", true, "Tenfold"}, {"Free", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const KEL_TreeItem* item = model.Item(c.path);
        EXPECT_EQ(KEL_TreeItem_HasCalculator(item), c.hasCalculator);
        EXPECT_EQ(model.Property(c.path, "HasCalculator"), c.hasCalculator ? "True" : "False");
        const KEL_TreeItem* creator = KEL_TreeItem_GetCreator(item);
        EXPECT_EQ(creator ? std::string(KEL_TreeItem_GetName(creator)) : std::string(), c.creator ? c.creator : "");
    }
    // The argument item's calculator only stands for the controller of the argument: at the top of a similar-item
    // search it is a copy, not a look-alike, and of the instance only its own result is found.
    ASSERT_EQ(model.Values("Tenfold/Result"), (std::vector<double>{40, 80}));
    KEL_TreeItemSet* set = KEL_TreeItem_CreateSimilarItemSet(model.Item("Measured"), model.Item("Tenfold"), false,
                                                             false, false, false, false);
    ASSERT_TRUE(set != NULL) << model.TakeErrors();
    EXPECT_EQ(NamesOf(set), std::vector<std::string>{"Result"});
    EXPECT_EQ(model.TakeErrors(), "");
}

// A host that walks the classes of the items it is given meets the item classes right below the root class, and
// so does the page of all properties, which heads the properties of every class of an item with its name.
TEST(ItemClasses, DeriveFromTheRootClassThroughTheItemClassesAlone) {
    kel::test::TempFolder folder;
    kel::test::ScriptModel model(folder);
    model.Load("container c;\n"
               "unit<UInt32> u: nrofrows = 2;\n"
               "attribute<UInt32> a (u): [1, 2];\n"
               "parameter<Float64> p: [1.5];");
    struct Case {
        const char* path;
        std::vector<std::string> classes;
    };
    const Case cases[] = {
        {"c", {"TreeItem", "PersistentObject"}},
        {"u", {"Unit<UInt32>", "AbstrUnit", "TreeItem", "PersistentObject"}},
        {"a", {"AbstrDataItem", "TreeItem", "PersistentObject"}},
        {"p", {"AbstrDataItem", "TreeItem", "PersistentObject"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const KEL_TreeItem* item = model.Item(c.path);
        std::vector<std::string> chain;
        for (const KEL_Class* cls = KEL_TreeItem_GetDynamicClass(item); cls; cls = KEL_Class_GetBaseClass(cls))
            chain.push_back(KEL_Class_GetName(cls));
        EXPECT_EQ(chain, c.classes);

        KEL_VectOutStreamBuff* buffer = KEL_VectOutStreamBuff_Create();
        KEL_XmlOutStream* page = XML_OutStream_Create(buffer, KEL_XmlKind_HTML, "");
        EXPECT_TRUE(KEL_TreeItem_XML_DumpAllProps(item, page, false));
        XML_OutStream_Destroy(page);
        std::string text(KEL_VectOutStreamBuff_GetData(buffer), KEL_OutStreamBuff_CurrPos(buffer));
        KEL_OutStreamBuff_Destroy(buffer);
        std::erase(text, '\n'); // the writer puts every element on a line of its own
        std::vector<std::string> headed;
        const std::string head = "CLASS</TD>";
        for (auto at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
            const auto name = text.find("<TD>", at) + 4;
            std::string shown = text.substr(name, text.find("</TD>", name) - name);
            for (auto [escaped, plain] : {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}})
                for (auto e = shown.find(escaped); e != std::string::npos; e = shown.find(escaped))
                    shown.replace(e, std::string(escaped).size(), plain);
            headed.push_back(shown);
        }
        EXPECT_EQ(headed, c.classes) << text;
    }
}

// Right after the library is loaded, before any item exists, a host finds every class of items and units and the
// meta classes that read them from XML. Run alone (as the test runner runs each test) this sees the load itself.
TEST(ItemClasses, AreAllThereOnceTheLibraryIsLoaded) {
    auto names = [](const KEL_Class* cls) {
        std::vector<std::string> found;
        for (const KEL_Class* c = cls ? KEL_Class_GetLastSubClass(cls) : nullptr; c; c = KEL_Class_GetPrevSubClass(c))
            found.push_back(KEL_Class_GetName(c));
        std::sort(found.begin(), found.end());
        return found;
    };
    auto sub = [](const KEL_Class* cls, const std::string& name) -> const KEL_Class* {
        for (const KEL_Class* c = KEL_Class_GetLastSubClass(cls); c; c = KEL_Class_GetPrevSubClass(c))
            if (KEL_Class_GetName(c) == name)
                return c;
        return nullptr;
    };
    const KEL_Class* items = sub(KEL_GetRootClass(), "TreeItem");
    EXPECT_EQ(names(items), (std::vector<std::string>{"AbstrDataItem", "AbstrUnit"}));
    EXPECT_EQ(names(sub(items, "AbstrUnit")).size(), 21u);
    std::vector<std::string> metaClasses = names(sub(KEL_GetRootClass(), "OBJECT"));
    for (const char* meta : {"DATAITEM", "STORAGE", "TreeItem", "UNIT"})
        EXPECT_TRUE(std::find(metaClasses.begin(), metaClasses.end(), meta) != metaClasses.end()) << meta;
}

TEST_F(TreeApi, NotificationsReachRegisteredCallbacks) {
    KEL_TreeItem_RegisterStateChangeNotification(&NoteCode, m_B, 1);
    KEL_TreeItem_SetDescr(m_B, "noted");
    KEL_TreeItem_ReleaseStateChangeNotification(&NoteCode, m_B, 1);
    KEL_TreeItem_SetDescr(m_B, "not noted");
    ASSERT_EQ(s_Codes.size(), 1u);
    EXPECT_EQ(s_Codes[0], 20u);

    KEL_RegisterStateChangeNotification(&NoteCode, 2);
    KEL_TreeItem_SetExpr(m_A, "apiB");
    KEL_ReleaseStateChangeNotification(&NoteCode, 2);
    EXPECT_EQ(s_Codes.back(), 20u);
}

TEST_F(TreeApi, SourceDescriptionsListTheSourcesOnce) {
    KEL_PropDef* source = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "Source");
    EXPECT_STREQ(KEL_TreeItem_GetSourceDescr(m_Root, 1), "");
    // A plain item takes its parent's description.
    KEL_PropDef_SetValueAsCharArray(source, (KEL_Object*)KEL_TreeItem_GetParent(m_A), "survey 2020");
    EXPECT_STREQ(KEL_TreeItem_GetSourceDescr(m_A, 1), "- survey 2020");

    // Its own text stands alone, also with a rule.
    KEL_PropDef_SetValueAsCharArray(source, (KEL_Object*)m_B, "own source");
    KEL_TreeItem_SetExpr(m_B, "apiA/apiSub");
    EXPECT_STREQ(KEL_TreeItem_GetSourceDescr(m_B, 1), "- own source");

    // An item whose rule refers to another reads that item's properties, its source among them.
    KEL_TreeItem* c = KEL_CreateTreeItem(m_Root, "apiC");
    KEL_PropDef* explicitSuppliers = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "ExplicitSuppliers");
    KEL_PropDef_SetValueAsCharArray(explicitSuppliers, (KEL_Object*)c, "apiA/apiSub;apiB");
    KEL_TreeItem_SetExpr(c, "apiB");
    EXPECT_STREQ(KEL_TreeItem_GetSourceDescr(c, 1), "- own source");

    // Hidden items count only in mode 1.
    KEL_TreeItem_SetIsHidden(m_B, true);
    EXPECT_STREQ(KEL_TreeItem_GetSourceDescr(m_B, 0), "");
    EXPECT_STREQ(KEL_TreeItem_GetSourceDescr(m_B, 0x101), "- own source");
    EXPECT_STREQ(KEL_TreeItem_GetSourceDescr(m_B, 0x100), "");
}

TEST_F(TreeApi, StoredStringPropertiesMadeAtRunTime) {
    const KEL_Class* cls = KEL_TreeItem_GetStaticClass();
    KEL_PropDef* builtIn = KEL_Class_FindPropDef(cls, "Label");
    KEL_StoredStringPropDef* extra = KEL_StoredStringPropDef_Create("apiExtra");
    KEL_StoredStringPropDef* shadow = KEL_StoredStringPropDef_Create("Label");
    ASSERT_TRUE(extra != NULL);
    KEL_PropDef* extraDef = KEL_Class_FindPropDef(cls, "apiExtra");
    EXPECT_TRUE(extraDef != NULL);
    // One of an existing name comes first, so that lookups find it.
    EXPECT_NE(KEL_Class_FindPropDef(cls, "Label"), builtIn);

    KEL_PropDef_SetValueAsCharArray(extraDef, (KEL_Object*)m_A, "kept in the item");
    KEL_IString* value = KEL_PropDef_GetValueAsIString(extraDef, (const KEL_Object*)m_A);
    EXPECT_STREQ(KEL_IString_AsCharPtr(value), "kept in the item");
    KEL_IString_Release(value);

    // Destroying the definitions takes their values back and leaves the class.
    KEL_StoredStringPropDef_Destroy(extra);
    KEL_StoredStringPropDef_Destroy(shadow);
    KEL_StoredStringPropDef_Destroy(NULL);
    EXPECT_TRUE(KEL_Class_FindPropDef(cls, "apiExtra") == NULL);
    EXPECT_EQ(KEL_Class_FindPropDef(cls, "Label"), builtIn);
    EXPECT_EQ(s_Translated, 0);
}

TEST_F(TreeApi, StoredStringPropertiesNeedANameThatAScriptCanHold) {
    // A property is saved as "name = text": without a simple name the saved configuration would not load again.
    struct Case {
        const char* name;
        const char* refusal;
    } cases[] = {{"", "a property needs a name"},
                 {"two words", "Illegal character ' ' in name 'two words'"},
                 {"9lives", "Illegal starting character '9' in name '9lives'"},
                 {"say\"what", "Illegal character '\"' in name 'say\"what'"}};
    for (const Case& c : cases) {
        s_Translated = 0;
        EXPECT_TRUE(KEL_StoredStringPropDef_Create(c.name) == NULL) << c.name;
        EXPECT_EQ(s_Translated, 1) << c.name;
        EXPECT_NE(std::string(s_LastTranslated).find(c.refusal), std::string::npos) << s_LastTranslated;
        EXPECT_TRUE(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), c.name) == NULL) << c.name;
    }
    s_Translated = 0;
    KEL_StoredStringPropDef* fine = KEL_StoredStringPropDef_Create("_note_2");
    EXPECT_TRUE(fine != NULL);
    EXPECT_EQ(s_Translated, 0) << s_LastTranslated;
    KEL_StoredStringPropDef_Destroy(fine);
}

TEST_F(TreeApi, SourceDescriptionsEndInCyclesAndAreWorkedOutPerRequest) {
    KEL_PropDef* source = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "Source");
    KEL_PropDef* explicitSuppliers = KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "ExplicitSuppliers");
    KEL_TreeItem* p = KEL_CreateTreeItem(m_Root, "apiP");
    KEL_TreeItem* q = KEL_CreateTreeItem(m_Root, "apiQ");
    KEL_TreeItem* ps = KEL_CreateTreeItem(p, "apiPSource");
    KEL_TreeItem* qs = KEL_CreateTreeItem(q, "apiQSource");
    KEL_PropDef_SetValueAsCharArray(source, (KEL_Object*)ps, "from p");
    KEL_PropDef_SetValueAsCharArray(source, (KEL_Object*)qs, "from q");
    KEL_TreeItem* c1 = KEL_CreateTreeItem(m_Root, "apiC1");
    KEL_TreeItem* c2 = KEL_CreateTreeItem(m_Root, "apiC2");
    KEL_TreeItem_SetExpr(c1, "apiP/apiPSource");
    KEL_TreeItem_SetExpr(c2, "apiQ/apiQSource");
    KEL_PropDef_SetValueAsCharArray(explicitSuppliers, (KEL_Object*)c1, "apiC2;apiP/apiPSource");
    KEL_PropDef_SetValueAsCharArray(explicitSuppliers, (KEL_Object*)c2, "apiC1;apiQ/apiQSource");

    std::string text = KEL_TreeItem_GetSourceDescr(c1, 1);
    EXPECT_NE(text.find("- from p"), std::string::npos) << text;
    EXPECT_NE(text.find("- from q"), std::string::npos) << text;
    EXPECT_EQ(s_Translated, 0) << s_LastTranslated;

    // Nothing is remembered between requests: a changed source shows at once.
    KEL_PropDef_SetValueAsCharArray(source, (KEL_Object*)qs, "from q, revised");
    text = KEL_TreeItem_GetSourceDescr(c2, 1);
    EXPECT_NE(text.find("- from q, revised"), std::string::npos) << text;
    EXPECT_EQ(text.find("- from q\n"), std::string::npos) << text;

    // Resolved explicit suppliers are counted references: the two items that name each other are let go of one
    // another before the configuration closes.
    KEL_PropDef_SetValueAsCharArray(explicitSuppliers, (KEL_Object*)c1, "");
    KEL_TreeItem_Invalidate(c1);
}

TEST_F(TreeApi, SourcesAndCopiesOfItemsWithoutStorageOrRules) {
    // Without a storage parent nothing is associated and nothing is stored.
    EXPECT_STREQ(KEL_TreeItem_GetAssociatedFilename(m_A), "");
    EXPECT_STREQ(KEL_TreeItem_GetAssociatedFiletype(m_A), "");
    KEL_IString* stored = KEL_TreeItem_GetStoredNameAsIString(m_A);
    ASSERT_TRUE(stored != NULL);
    EXPECT_STREQ(KEL_IString_AsCharPtr(stored), "");
    KEL_IString_Release(stored);
    // An item without a rule refers to nothing and instantiates no template.
    EXPECT_EQ(KEL_TreeItem_GetSourceObject(m_B), nullptr);
    EXPECT_EQ(KEL_TreeItem_GetTemplSource(m_B), nullptr);

    // A client's copy takes the sub-tree under the new name.
    KEL_TreeItem* copy = KEL_TreeItem_Copy(m_Root, KEL_TreeItem_GetParent(m_A), "apiACopy");
    ASSERT_TRUE(copy != NULL);
    EXPECT_STREQ(KEL_TreeItem_GetName(copy), "apiACopy");
    EXPECT_STREQ(KEL_TreeItem_GetName(KEL_TreeItem_GetFirstSubItem(copy)), "apiSub");
    EXPECT_EQ(KEL_TreeItem_Copy(m_Root, NULL, "apiNone"), nullptr);
    EXPECT_TRUE(Translated("KEL_TreeItem_Copy"));
    // A copy into its own sub-tree is refused before anything is made.
    EXPECT_EQ(KEL_TreeItem_Copy(copy, copy, "apiInside"), nullptr);
    EXPECT_TRUE(Translated("lies within it"));
    EXPECT_EQ(KEL_TreeItem_GetItem(copy, "apiInside", NULL), nullptr);
}

// A copy without a parent is a root that the caller holds, as a created tree is, and gives back as one: afterwards
// only the caller's own reference keeps it, and nothing of its sub-tree is left behind (the sanitizers' leak check).
TEST_F(TreeApi, ACopyWithoutAParentIsARootThatTheCallerGivesBack) {
    KEL_TreeItem* copy = KEL_TreeItem_Copy(NULL, KEL_TreeItem_GetParent(m_A), "apiRootCopy");
    ASSERT_TRUE(copy != NULL);
    EXPECT_EQ(KEL_TreeItem_GetParent(copy), nullptr);
    EXPECT_STREQ(KEL_TreeItem_GetName(KEL_TreeItem_GetFirstSubItem(copy)), "apiSub");
    EXPECT_FALSE(KEL_TreeItem_GetAutoDeleteState(copy));
    EXPECT_FALSE(KEL_TreeItem_GetAutoDeleteState(KEL_TreeItem_GetFirstSubItem(copy)));

    KEL_TreeItem_AddRef(copy);
    KEL_TreeItem_SetAutoDelete(copy);
    EXPECT_EQ(s_Translated, 0) << s_LastTranslated;
    EXPECT_TRUE(KEL_TreeItem_GetAutoDeleteState(copy));
    EXPECT_EQ(KEL_TreeItem_GetFirstSubItem(copy), nullptr);
    EXPECT_EQ(reinterpret_cast<const kel::TreeItem*>(copy)->GetRefCount(), 1u);
    KEL_TreeItem_Release(copy);
    EXPECT_EQ(s_Translated, 0) << s_LastTranslated;
}

// A copy below a parent needs a name of its own. Without one the copy went onto the parent itself, which took over
// the source's properties and sub-items: a root that took a table's StorageName failed every item of the model.
// Such a call is refused and changes nothing.
TEST(TreeApiCopy, ACopyBelowAParentWithoutANameIsRefused) {
    kel::test::TempFolder folder;
    kel::test::ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 2;\n"
               "container C: StorageName = \"c.dbf\" { attribute<Float64> R (D): Expr = \"Float64(id(D))\"; }\n"
               "parameter<Float64> P: [2.0];\n");
    const std::string before = folder / "cfg/before.kel";
    ASSERT_TRUE(model.Save(before));
    auto* root = const_cast<KEL_TreeItem*>(model.Root());
    for (const char* name : {"", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name ? "an empty name" : "no name");
        model.TakeErrors();
        EXPECT_EQ(KEL_TreeItem_Copy(root, KEL_TreeItem_GetItem(root, "C", nullptr), name), nullptr);
        EXPECT_NE(model.TakeErrors().find("needs a name"), std::string::npos);
        const std::string after = folder / "cfg/after.kel";
        ASSERT_TRUE(model.Save(after));
        EXPECT_EQ(folder.Read("cfg/after.kel"), folder.Read("cfg/before.kel"));
        EXPECT_EQ(model.Failure("P"), "");
    }
    // A copy with a name is made as before.
    EXPECT_NE(KEL_TreeItem_Copy(root, KEL_TreeItem_GetItem(root, "P", nullptr), "P2"), nullptr);
    EXPECT_EQ(model.Values("P2"), std::vector<double>{2});
}

// A copy of an attribute lands elsewhere in the tree: a unit outside the copied tree is named in full, where the name
// that the source gives it, such as "." for the unit that holds it, found no unit or another one from the copy's place.
// A unit inside the copied tree stays the copy's own.
TEST(TreeApiCopy, ACopyFindsTheUnitsOfItsSourceFromItsOwnPlace) {
    kel::test::TempFolder folder;
    kel::test::ScriptModel model(folder);
    model.Load("unit<UInt32> Town: nrofrows = 3 { attribute<Float64> Pop: [1, 2, 3]; }\n"
               "container C { unit<UInt32> Town: nrofrows = 2; }\n");
    auto* root = const_cast<KEL_TreeItem*>(model.Root());
    const KEL_TreeItem* pop = KEL_TreeItem_GetItem(root, "Town/Pop", nullptr);
    ASSERT_NE(KEL_TreeItem_Copy(root, pop, "PopCopy"), nullptr) << model.TakeErrors();
    ASSERT_NE(KEL_TreeItem_Copy(const_cast<KEL_TreeItem*>(model.Item("C")), pop, "PopCopy"), nullptr);
    ASSERT_NE(KEL_TreeItem_Copy(root, model.Item("Town"), "TownCopy"), nullptr);
    EXPECT_EQ(model.TakeErrors(), "");
    for (int reloaded = 0; reloaded != 2; ++reloaded) {
        SCOPED_TRACE(reloaded ? "saved and loaded" : "in the session");
        for (const char* path : {"PopCopy", "C/PopCopy", "TownCopy/Pop"})
            EXPECT_EQ(model.Values(path), (std::vector<double>{1, 2, 3})) << path << ": " << model.Failure(path);
        EXPECT_EQ(KEL_DataItem_GetDomainUnit(KEL_TreeItem_AsAbstrDataItem(model.Item("C/PopCopy"))),
                  KEL_TreeItem_AsAbstrUnit(model.Item("Town")));
        EXPECT_EQ(KEL_DataItem_GetDomainUnit(KEL_TreeItem_AsAbstrDataItem(model.Item("TownCopy/Pop"))),
                  KEL_TreeItem_AsAbstrUnit(model.Item("TownCopy")));
        if (!reloaded)
            model.SaveAndReload();
    }
}

// A copy of an instance into its own template changed the template while it copied from the instance: each item
// copied put a new one into the instance, which the copy met in turn, and the call never came back. Such a copy is
// refused before anything is made, and the model stays as it was; other copies into the template, or of the
// instance elsewhere, are made as before.
TEST(TreeApiCopy, ACopyOfAnInstanceIntoItsOwnTemplateIsRefused) {
    kel::test::TempFolder folder;
    kel::test::ScriptModel model(folder);
    model.Load("unit<UInt32> Plot: nrofrows = 2;\n"
               "attribute<Float64> Measured (Plot): [4, 8];\n"
               "container Scale: IsTemplate = \"True\" {\n"
               "    attribute<Float64> Input (Plot);\n"
               "    parameter<Float64> Factor: Expr = \"10.0\";\n"
               "    attribute<Float64> Result (Plot): Expr = \"Input * Factor\";\n"
               "}\n"
               "container Tenfold: Expr = \"Scale(Measured)\";\n"
               "container Outer { container Inner: Expr = \"Scale(Measured)\"; }\n"
               "container Step: IsTemplate = \"True\" {\n"
               "    parameter<UInt16> nr;\n"
               "    parameter<Float64> prevValue: Expr = \"1.0\";\n"
               "    parameter<Float64> nextValue: Expr = \"prevValue * 2.0\";\n"
               "}\n"
               "container L: Expr = \"loop(Step, UInt16(3))\";\n"
               "unit<UInt8> Names: nrofrows = 2 { attribute<String> Label: ['a', 'b']; }\n"
               "container PerName: Expr = \"for_each_ne(Names/Label, 'Scale(Measured)')\";\n");
    auto* root = const_cast<KEL_TreeItem*>(model.Root());
    auto* next = const_cast<KEL_TreeItem*>(model.Item("Step/nextValue"));
    auto* scale = const_cast<KEL_TreeItem*>(model.Item("Scale"));
    auto* result = const_cast<KEL_TreeItem*>(model.Item("Scale/Result"));
    ASSERT_TRUE(model.Save(folder / "cfg/before.kel"));
    struct Case {
        KEL_TreeItem* dest;
        const char* source;
        const char* refusal;
    };
    // Nothing has been worked out yet: the instance inside Outer is found by its rule, the loop by its argument, and
    // the instances that a for-each makes by their rules once it has made them, as the copy would.
    for (const Case& c : {Case{result, "Tenfold", "is made from the template /Scale"},
                          Case{scale, "Tenfold", "is made from the template /Scale"},
                          Case{scale, "Outer", "/Outer/Inner is made from the template /Scale"},
                          Case{next, "L", "/L is made from the template /Step"},
                          Case{scale, "PerName", "/PerName/a is made from the template /Scale"},
                          // An item inside an instance is made from the template with its instance.
                          Case{result, "Tenfold/Result", "/Tenfold is made from the template /Scale"},
                          Case{scale, "Outer/Inner/Input", "/Outer/Inner is made from the template /Scale"}}) {
        SCOPED_TRACE(c.source);
        model.TakeErrors();
        EXPECT_EQ(KEL_TreeItem_Copy(c.dest, model.Item(c.source), "Again"), nullptr);
        EXPECT_NE(model.TakeErrors().find(c.refusal), std::string::npos);
        ASSERT_TRUE(model.Save(folder / "cfg/after.kel"));
        EXPECT_EQ(folder.Read("cfg/after.kel"), folder.Read("cfg/before.kel"));
    }
    // The instance calculates as before, also once it has been worked out, and is refused again.
    EXPECT_EQ(model.Values("Tenfold/Result"), (std::vector<double>{40, 80})) << model.Failure("Tenfold/Result");
    EXPECT_EQ(KEL_TreeItem_Copy(result, model.Item("Tenfold"), "Again"), nullptr);
    EXPECT_NE(model.TakeErrors().find("is made from the template /Scale"), std::string::npos);
    // Copies that do not feed on themselves are made.
    EXPECT_NE(KEL_TreeItem_Copy(const_cast<KEL_TreeItem*>(model.Item("Scale")), model.Item("Measured"), "Kept"),
              nullptr);
    EXPECT_NE(KEL_TreeItem_Copy(root, model.Item("Tenfold"), "TenfoldCopy"), nullptr);
    EXPECT_EQ(model.TakeErrors(), "");
    EXPECT_EQ(model.Values("TenfoldCopy/Result"), (std::vector<double>{40, 80})) << model.Failure("TenfoldCopy/Result");
}

// A copy that failed half-way left what it had made so far in the tree: the refused call answered null with the
// error, yet the saved script had a new item below the destination, such as an empty unit of the copy's name or an
// instance without its arguments. What a failed copy made is taken back.
TEST(TreeApiCopy, ACopyThatFailsHalfWayLeavesTheTreeAsItWas) {
    struct Case {
        const char* script;
        const char* dest;
        const char* source;
        const char* error;
    };
    const char* scaling = "unit<UInt32> Plot: nrofrows = 2;\n"
                          "attribute<Float64> Measured (Plot): [4, 8];\n"
                          "container Scale: IsTemplate = \"True\" {\n"
                          "    attribute<Float64> Input (Plot);\n"
                          "    parameter<Float64> Factor: Expr = \"10.0\";\n"
                          "    attribute<Float64> Result (Plot): Expr = \"Input * Factor\";\n"
                          "}\n"
                          "container Halved: Expr = \"Scale(Measured, 0.5)\";\n";
    // A namespace that is not there: the C functions refuse it, a script read without it being looked for has it.
    const char* kinds = "unit<UInt8> Kinds: nrofrows = 3, Using = \"Nowhere\" "
                        "{ attribute<String> Label: ['farm', 'town', 'wood']; }\n"
                        "attribute<Kinds> K (Kinds): Expr = \"id(Kinds)\";\n";
    for (const Case& c : {Case{scaling, "Measured", "Halved", "which lies within it"},
                          Case{kinds, "K", "Kinds", "Cannot find reference in Using"}}) {
        SCOPED_TRACE(c.source);
        kel::test::TempFolder folder;
        kel::test::ScriptModel model(folder);
        model.Load(c.script);
        auto* source = const_cast<KEL_TreeItem*>(model.Item(c.source));
        model.TakeErrors();
        ASSERT_TRUE(model.Save(folder / "cfg/before.kel"));
        auto* dest = const_cast<KEL_TreeItem*>(model.Item(c.dest));
        EXPECT_EQ(KEL_TreeItem_Copy(dest, source, "Cp"), nullptr);
        EXPECT_NE(model.TakeErrors().find(c.error), std::string::npos);
        EXPECT_EQ(KEL_TreeItem_GetItem(dest, "Cp", nullptr), nullptr);
        ASSERT_TRUE(model.Save(folder / "cfg/after.kel"));
        EXPECT_EQ(folder.Read("cfg/after.kel"), folder.Read("cfg/before.kel"));
        model.TakeErrors();
    }
}
