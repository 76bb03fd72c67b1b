/*
 * Checks the properties of tree items through the definitions that the TreeItem class holds: how
 * they are found, what their modes say, and what setting, looking up and copying them does to an
 * item. The helpers find a definition by name and pass values through it as text, as a
 * configuration would give them. A global callback records the notes in a shared vector. It is
 * registered after the items are made and released before the tree goes, so that the vector holds
 * what the test itself caused.
 */
#include "tree/items/properties/TreeItemProps.h"

#include "core/actors/UpdateMarker.h"
#include "core/objects/SharedPtr.h"
#include "support/ErrorText.h"
#include "tree/items/SourceLocation.h"
#include "tree/items/TreeItem.h"
#include "tree/items/copy/CopyTreeContext.h"
#include "tree/items/notify/StateChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace kel;
using kel::test::TextOf;

namespace {

// Kept in the order heard; the item pointers are compared and not followed.
std::vector<std::pair<const TreeItem*, NotificationCode>> s_Notes;

void Note(ClientHandle, const TreeItem* item, NotificationCode code) {
    s_Notes.emplace_back(item, code);
}

/// A root with two items; notifications are recorded.
class ItemProps : public testing::Test {
protected:
    void SetUp() override {
        s_Notes.clear();
        m_Root = TreeItem::CreateConfigRoot(TokenID("ipRoot"));
        m_A = m_Root->CreateItem(TokenID("ipA"));
        m_B = m_Root->CreateItem(TokenID("ipB"));
        RegisterStateChangeNotification(&Note, 0);
    }
    void TearDown() override {
        // Released while the tree is still whole, so that nothing sent during its removal is
        // recorded and no registration is left for the next test.
        ReleaseStateChangeNotification(&Note, 0);
        m_Root->EnableAutoDelete();
        m_Root.reset();
    }

    // Get and Set use the result without a test for null, so they may be given just the names of
    // existing definitions; a test that is unsure of a name has to check Def itself, as the first
    // one does.
    static const AbstrPropDef* Def(const char* name) { return TreeItem::GetStaticClass()->FindPropDef(TokenID(name)); }
    static std::string Get(const TreeItem* item, const char* name) {
        return std::string(Def(name)->GetValueAsSharedStr(item).view());
    }
    static void Set(TreeItem* item, const char* name, const char* text) { Def(name)->SetValueAsCharArray(item, text); }
    /// Gives the item a change time stamp and a progress, so that an invalidation shows.
    static void MakeReady(const TreeItem* item) { item->SetProgressAt(PS_PrimaryData, UpdateMarker::CommitLastTS()); }

    SharedPtr<TreeItem> m_Root;
    // The root holds both items; a test that deletes one has to clear its pointer here.
    TreeItem* m_A = nullptr;
    TreeItem* m_B = nullptr;
};

} // namespace

TEST_F(ItemProps, AllPropertiesAreFoundByNameAfterLoad) {
    const char* names[] = {"name",
                           "FullName",
                           "Expr",
                           "DisableStorage",
                           "KeepData",
                           "FreeData",
                           "StoreData",
                           "SortByName",
                           "NrSubItems",
                           "ConfigFileName",
                           "ConfigFileLineNr",
                           "ConfigFileColNr",
                           "HasCalculator",
                           "LastChange",
                           "Descr",
                           "IntegrityCheck",
                           "StorageName",
                           "StorageType",
                           "StorageReadOnly",
                           "SyncMode",
                           "cdf",
                           "DialogType",
                           "DialogData",
                           "ConfigStore",
                           "ParamType",
                           "ParamData",
                           "url",
                           "Label",
                           "ViewAction",
                           "ViewData",
                           "Source",
                           "UserName",
                           "Password",
                           "SqlString",
                           "TableType",
                           "SubItemSchema",
                           "SupplierSchema",
                           "CalcSchema",
                           "IsHidden",
                           "InHidden",
                           "IsTemplate",
                           "InTemplate",
                           "IsEndogeous",
                           "IsPassor",
                           "Using",
                           "ExplicitSuppliers"};
    for (const char* name : names) {
        const AbstrPropDef* def = Def(name);
        ASSERT_NE(def, nullptr) << name;
        EXPECT_STREQ(def->GetName(), name);
        EXPECT_EQ(def->GetItemClass(), TreeItem::GetStaticClass());
    }
    // The name is given in lower case on purpose: lookup disregards case and has to give the very
    // definition that the global pointer names, not a second one.
    EXPECT_EQ(Def("storagename"), storageNamePropDefPtr);
    EXPECT_STREQ(sourceDescrPropDefPtr->GetName(), "Source");
    EXPECT_STREQ(tableTypeNamePropDefPtr->GetName(), "TableType");
    EXPECT_NE(MetaClass::Find(TokenID("treeitem")), nullptr);

    // The class lists its own definitions in name order, without regard to case.
    std::string previous;
    // The chain is followed from its last definition backwards and the names must rise on the way,
    // so the definition called last is the first by name.
    for (const AbstrPropDef* def = TreeItem::GetStaticClass()->GetLastPropDef(); def; def = def->GetPrevPropDef()) {
        std::string name = def->GetName();
        // Names are compared in lower case, since otherwise all capitals would sort before "cdf"
        // and "url". The cast is needed because std::tolower is undefined for negative values
        // other than EOF.
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_LE(previous, name);
        previous = name;
    }
}

TEST_F(ItemProps, ModesAndFlagsFollowTheTable) {
    // One row holds what a definition has to answer. StorageName and Descr show why the columns
    // are separate: both are copied at expr and both may hold an expression, but StorageName alone
    // of the two is a supplier property and invalidates its item.
    struct Case {
        const char* name;
        set_mode set;
        xml_mode xml;
        cpy_mode cpy;
        chg_mode chg;
        bool expr, supplier;
    };
    const Case cases[] = {
        {"name", set_mode::construction, xml_mode::name, cpy_mode::none, chg_mode::none, false, false},
        {"Expr", set_mode::optional, xml_mode::element, cpy_mode::expr, chg_mode::invalidate, true, true},
        {"SortByName", set_mode::optional, xml_mode::element, cpy_mode::all, chg_mode::none, false, false},
        {"IsHidden", set_mode::optional, xml_mode::element, cpy_mode::subexpr, chg_mode::none, false, false},
        {"ExplicitSuppliers", set_mode::optional, xml_mode::element, cpy_mode::expr, chg_mode::eval, true, true},
        {"StorageName", set_mode::optional, xml_mode::element, cpy_mode::expr, chg_mode::invalidate, true, true},
        {"Descr", set_mode::optional, xml_mode::element, cpy_mode::expr, chg_mode::none, true, false},
        {"ConfigStore", set_mode::optional, xml_mode::none, cpy_mode::none, chg_mode::none, false, false},
        {"TableType", set_mode::none, xml_mode::element, cpy_mode::none, chg_mode::none, false, false},
        {"NrSubItems", set_mode::none, xml_mode::none, cpy_mode::none, chg_mode::none, false, false},
    };
    for (const Case& c : cases) {
        const AbstrPropDef* def = Def(c.name);
        EXPECT_EQ(def->GetSetMode(), c.set) << c.name;
        EXPECT_EQ(def->GetXmlMode(), c.xml) << c.name;
        EXPECT_EQ(def->GetCpyMode(), c.cpy) << c.name;
        EXPECT_EQ(def->GetChgMode(), c.chg) << c.name;
        EXPECT_EQ(def->IsExprProp(), c.expr) << c.name;
        EXPECT_EQ(def->IsSupplierProp(), c.supplier) << c.name;
    }
    // Stored definitions are copied through the item's stored values, not through the class's copy list.
    for (const AbstrPropDef* def = TreeItem::GetStaticClass()->GetLastCopyablePropDef(); def;
         def = def->GetPrevCopyablePropDef())
        EXPECT_EQ(m_A->GetStoredProps().Find(def), nullptr);
    // Descr has a copy mode other than none, so it would turn up in the class's copy list if
    // stored definitions were entered there.
    bool descrCopied = false;
    for (const AbstrPropDef* def = TreeItem::GetStaticClass()->GetLastCopyablePropDef(); def;
         def = def->GetPrevCopyablePropDef())
        descrCopied |= def == descrPropDefPtr;
    EXPECT_FALSE(descrCopied);
}

TEST_F(ItemProps, AStoredValueLivesInTheItemUntilItIsSetEmpty) {
    // The flag tells whether the item holds any stored value: it rises with the first one and
    // falls with the last, not with the removal of just any of them.
    EXPECT_FALSE(m_A->GetTSF(TSF_HasStoredProps));
    Set(m_A, "Descr", "the first item");
    Set(m_A, "Label", "First");
    EXPECT_EQ(Get(m_A, "Descr"), "the first item");
    // The definition is shared by the items but the value is not: m_B still answers with the empty
    // default.
    EXPECT_EQ(Get(m_B, "Descr"), "");
    EXPECT_TRUE(descrPropDefPtr->HasNonDefaultValue(m_A));
    EXPECT_FALSE(descrPropDefPtr->HasNonDefaultValue(m_B));
    EXPECT_TRUE(m_A->GetTSF(TSF_HasStoredProps));

    Set(m_A, "Descr", "");
    EXPECT_FALSE(descrPropDefPtr->HasNonDefaultValue(m_A));
    EXPECT_TRUE(m_A->GetTSF(TSF_HasStoredProps)); // the label is still there
    Set(m_A, "Label", "");
    EXPECT_FALSE(m_A->GetTSF(TSF_HasStoredProps));

    // Every set notifies, also one that removes a value.
    std::vector<std::pair<const TreeItem*, NotificationCode>> expected(4, {m_A, NotificationCode(NC_Changed)});
    // Four sets were made on m_A, two that gave a value and two that removed one; the reads
    // between them add no note.
    EXPECT_EQ(s_Notes, expected);

    // Tokens and Bool values are kept in their own type.
    Set(m_B, "StorageType", "gdal");
    Set(m_B, "StorageReadOnly", "True");
    // Set was given text, and the typed definition gives back a token and a bool without a further
    // conversion by the caller.
    EXPECT_EQ(storageTypePropDefPtr->GetValue(m_B), TokenID("gdal"));
    EXPECT_TRUE(storageReadOnlyPropDefPtr->GetValue(m_B));
    // False is the default of a bool, so setting it takes the stored value away, as an empty text
    // does for a string.
    storageReadOnlyPropDefPtr->SetValue(m_B, false);
    EXPECT_FALSE(storageReadOnlyPropDefPtr->HasNonDefaultValue(m_B));
}

TEST_F(ItemProps, TheChangeModeSaysWhetherTheItemIsInvalidated) {
    MakeReady(m_A);
    Set(m_A, "Descr", "only a description");
    // Descr has change mode none, so the progress made just before survives the new value.
    EXPECT_EQ(m_A->GetProgress(), PS_PrimaryData);
    Set(m_A, "StorageName", "data.fss");
    // StorageName has change mode invalidate: progress falls from PS_PrimaryData to PS_None, while
    // the new value itself stays readable.
    EXPECT_EQ(m_A->GetProgress(), PS_None);
    EXPECT_EQ(Get(m_A, "StorageName"), "data.fss");

    MakeReady(m_B);
    Set(m_B, "Expr", "ipA");
    EXPECT_EQ(m_B->GetProgress(), PS_None);
    EXPECT_EQ(s_Notes.back().first, m_B);
    EXPECT_EQ(s_Notes.back().second, NC_Changed);
    // A rule that differs only in letter case is another rule.
    s_Notes.clear();
    Set(m_B, "Expr", "IPA");
    EXPECT_EQ(Get(m_B, "Expr"), "IPA");
    EXPECT_EQ(s_Notes.size(), 1u);
    // The same text once more is no change of the rule, so the count of notes stays at 1.
    Set(m_B, "Expr", "IPA");
    EXPECT_EQ(s_Notes.size(), 1u);

    // The flag is set by hand, which spares the test a parent with a rule. From here on the item
    // may not be given a rule of its own, and the attempt ends in an error whose text TextOf hands
    // back.
    m_B->Flags().Set(TSF_CalcSetByParent);
    EXPECT_EQ(TextOf([&] { Set(m_B, "Expr", "ipB"); })
                      .find("SetExpr('ipB') not allowed since Calculator is set by "
                            "parent") != std::string::npos,
              true);
}

TEST_F(ItemProps, ReadOnlyPropertiesRefuseToBeSet) {
    // The list takes in both kinds of refusal from the mode table: "name" can be given at
    // construction alone, and "NrSubItems" has no set mode at all.
    for (const char* name : {"name", "FullName", "NrSubItems", "ConfigFileName", "LastChange", "InHidden",
                             "IsEndogeous", "IsPassor", "HasCalculator"}) {
        std::string error = TextOf([&] { Set(m_A, name, "1"); });
        EXPECT_NE(error.find(std::string("Value for property ") + name + " cannot be set"), std::string::npos) << error;
    }
    EXPECT_EQ(Get(m_A, "name"), "ipA");
    // The path starts below the root, whose own name "ipRoot" is not part of it.
    EXPECT_EQ(Get(m_A, "FullName"), "/ipA");
    EXPECT_EQ(Get(m_Root.get(), "NrSubItems"), "2");
}

TEST_F(ItemProps, FlagPropertiesSetTheirFlags) {
    TreeItem* sub = m_A->CreateItem(TokenID("ipSub"));
    Set(m_A, "IsHidden", "True");
    // The sub-item existed before the flag was set on its parent, so InHidden has to follow the
    // parent's present state and not a copy taken at creation.
    EXPECT_TRUE(sub->InHidden());
    EXPECT_EQ(Get(sub, "InHidden"), Get(m_A, "IsHidden"));

    // False is refused even though the flag is not set and nothing would change; the item must be
    // left as it was.
    std::string error = TextOf([&] { Set(m_A, "IsTemplate", "False"); });
    EXPECT_NE(error.find("IsTemplate Property can only be set to 'True'"), std::string::npos);
    EXPECT_FALSE(m_A->IsTemplate());
    Set(m_A, "IsTemplate", "True");
    EXPECT_TRUE(sub->InTemplate());
    // Being a passor has a further effect: NC_Changed and NC_Invalidated are not sent for such an
    // item, so notes cannot be expected from below m_A after this.
    EXPECT_TRUE(sub->IsPassor());

    // Sorting by name cannot be switched off.
    Set(m_B, "SortByName", "True");
    // Unlike the False for IsTemplate, this one raises no error; it is accepted and has no effect.
    Set(m_B, "SortByName", "False");
    EXPECT_TRUE(m_B->GetSortByNameState());

    // KeepData is written where it differs from the parent's; on a root where it is set.
    const AbstrPropDef* keep = Def("KeepData");
    EXPECT_FALSE(keep->HasNonDefaultValue(m_Root.get()));
    Set(m_Root.get(), "KeepData", "True");
    EXPECT_TRUE(keep->HasNonDefaultValue(m_Root.get()));
    EXPECT_TRUE(m_B->GetKeepDataState());
    EXPECT_FALSE(keep->HasNonDefaultValue(m_B));
    // Until here m_B followed the root's True and had nothing to write. Its own False differs from
    // that True and therefore has to be written, although False is what a root has by default.
    Set(m_B, "KeepData", "False");
    EXPECT_TRUE(keep->HasNonDefaultValue(m_B));

    // DisableStorage counts as set also beside a range that the configuration gives, which disables no storage; the
    // values that the configuration gives a data item disable its storage themselves, and there the flag counts as
    // not set (the save tests of scripts show both).
    const AbstrPropDef* disable = Def("DisableStorage");
    Set(m_B, "DisableStorage", "True");
    EXPECT_TRUE(disable->HasNonDefaultValue(m_B));
    m_B->SetRangeData();
    EXPECT_TRUE(disable->HasNonDefaultValue(m_B));
}

TEST_F(ItemProps, AnEndogenousItemRefusesChangesOutsideCalculation) {
    TreeItem* made;
    {
        // An item made while this count is above zero becomes endogenous. The count is static, so
        // it has to be lowered again at once, or items made later would be marked as well.
        ++TreeItem::s_MakeEndoLockCount;
        made = m_A->CreateItem(TokenID("ipMade"));
        --TreeItem::s_MakeEndoLockCount;
    }
    std::string error = TextOf([&] { Set(made, "Descr", "x"); });
    EXPECT_NE(error.find("Illegal attempt to change the Descr of an endogenous item"), std::string::npos) << error;
    EXPECT_FALSE(descrPropDefPtr->HasNonDefaultValue(made));
    // The refusal comes before the value is stored and before anything is notified; making the
    // item gave no note either.
    EXPECT_TRUE(s_Notes.empty());
}

TEST_F(ItemProps, LookupFollowsReferredItemsAndEvaluatesLeadingEquals) {
    Set(m_B, "Descr", "described at B");
    // m_A has no Descr of its own, so the lookup goes on to the item it refers to. Label is set on
    // neither, so there the whole chain gives nothing.
    m_A->SetReferredItem(m_B);
    EXPECT_EQ(std::string(TreeItemPropertyValue(m_A, descrPropDefPtr).view()), "described at B");
    EXPECT_TRUE(TreeItemHasPropertyValue(m_A, descrPropDefPtr));
    EXPECT_FALSE(TreeItemHasPropertyValue(m_A, labelPropDefPtr));

    // A cache item on the way is passed over.
    SharedPtr<TreeItem> cache = TreeItem::CreateCacheRoot();
    cache->SetIsCacheItem();
    TreeItem* result = cache->CreateItem(TokenID("ipResult"));
    Set(result, "Descr", "inside the cache");
    result->SetReferredItem(m_B);
    // The chain is now m_A, result, m_B. The result does hold a Descr, but it lies under a cache
    // root, so its text is skipped and the one of m_B is the answer.
    m_A->SetReferredItem(result);
    EXPECT_EQ(std::string(TreeItemPropertyValue(m_A, descrPropDefPtr).view()), "described at B");

    // A text that begins with "=" is evaluated in the context of the item that holds it; others stand as they are.
    StringExprEvaluator previous = SetStringExprEvaluator([](const TreeItem* context, WeakStr text) {
        // The answer is built from both arguments to make them visible: "ipB:='evaluated'" shows
        // that the context is the holder m_B, not m_A where the lookup began, and that the leading
        // "=" is still in the text.
        std::string joined = std::string(context->GetName()) + ":" + std::string(text.view());
        return SharedStr(std::string_view(joined));
    });
    Set(m_B, "Descr", "='evaluated'");
    EXPECT_EQ(std::string(TreeItemPropertyValue(m_A, descrPropDefPtr).view()), "ipB:='evaluated'");
    Set(m_B, "ViewData", "=not evaluated");
    Set(m_B, "ConfigStore", "x");
    // A token's text is spelt as the process met the word first (an item "X" elsewhere), so the case may differ.
    EXPECT_STRCASEEQ(TreeItemPropertyValue(m_B, configStorePropDefPtr).c_str(), "x");
    // The evaluator is process-wide, so the previous one has to return before other tests look up
    // a text that begins with "=".
    SetStringExprEvaluator(previous);

    // The references are taken away before the cache goes, so that m_A is not left referring to an
    // item inside it.
    m_A->SetReferredItem(nullptr);
    result->SetReferredItem(nullptr);
    cache->EnableAutoDelete();
}

TEST_F(ItemProps, UsingListsTheNamespacesThatDoNotContainTheItem) {
    TreeItem* sub = m_A->CreateItem(TokenID("ipUser"));
    // The root and m_A contain the item and are therefore left out; ipB, a sibling of its parent,
    // does not contain it and is listed once it is set.
    EXPECT_EQ(Get(sub, "Using"), "");
    Set(sub, "Using", "ipB");
    EXPECT_EQ(Get(sub, "Using"), "ipB");
    Set(sub, "Using", "");
    EXPECT_EQ(Get(sub, "Using"), "");
}

// The properties that the item keeps in its own state, and those it keeps as flags, are heard of as the stored ones
// are: a client that shows what an item holds follows a new value of any of them.
TEST_F(ItemProps, EveryKindOfPropertyIsHeardOfWhenSet) {
    TreeItem* sub = m_A->CreateItem(TokenID("ipUser"));
    const std::pair<const char*, const char*> sets[] = {{"Using", "ipB"},           {"ExplicitSuppliers", "ipB"},
                                                        {"IsHidden", "True"},       {"KeepData", "True"},
                                                        {"DisableStorage", "True"}, {"Descr", "described"}};
    for (const auto& [name, text] : sets) {
        // Cleared for each property, so that a note caused by an earlier one cannot pass for this
        // one.
        s_Notes.clear();
        Set(sub, name, text);
        EXPECT_EQ(Get(sub, name), text);
        const std::pair<const TreeItem*, NotificationCode> heard(sub, NC_Changed);
        // The note is searched for instead of the whole list being compared, so other notes that
        // go with a set do no harm.
        EXPECT_NE(std::find(s_Notes.begin(), s_Notes.end(), heard), s_Notes.end()) << name;
    }
}

TEST_F(ItemProps, ExplicitSuppliersKeepTheirText) {
    EXPECT_FALSE(explicitSupplPropDefPtr->HasNonDefaultValue(m_A));
    Set(m_A, "ExplicitSuppliers", "ipB");
    EXPECT_EQ(Get(m_A, "ExplicitSuppliers"), "ipB");
    EXPECT_TRUE(explicitSupplPropDefPtr->HasNonDefaultValue(m_A));
    // The text is also resolved to items: "ipB" gives m_B as supplier 0. The count is asserted and
    // not just expected, because the next line needs that first supplier to exist.
    ASSERT_EQ(m_A->GetNrExplicitSuppliers(), 1u);
    EXPECT_EQ(m_A->GetExplicitSupplier(0), m_B);
}

TEST_F(ItemProps, CopyingTakesTheStoredValuesOfTheCopyLevel) {
    Set(m_A, "Descr", "copied at expr");   // cpy_mode expr
    Set(m_A, "Label", "copied at all");    // cpy_mode all
    Set(m_A, "ParamData", "never copied"); // cpy_mode none
    // The target comes first, then the source. At level all Label goes over and Descr stays
    // behind; the pass at level expr below brings Descr, and ParamData, with mode none, goes in
    // neither.
    CopyPropsContext(m_B, m_A, cpy_mode::all, false).Apply();
    EXPECT_EQ(Get(m_B, "Label"), "copied at all");
    EXPECT_EQ(Get(m_B, "Descr"), "");
    CopyPropsContext(m_B, m_A, cpy_mode::expr, false).Apply();
    EXPECT_EQ(Get(m_B, "Descr"), "copied at expr");
    EXPECT_EQ(Get(m_B, "ParamData"), "");
}

TEST_F(ItemProps, ARunTimeDefinitionAndTheItemsThatHoldItsValuesMayGoInEitherOrder) {
    // Held by a unique_ptr so that the definition can be destroyed in the middle of the test,
    // while an item still has a value for it.
    auto def = std::make_unique<StoredPropDef<TreeItem, SharedStr>>(
        "ipRunTime", PropModes{set_mode::optional, xml_mode::element, cpy_mode::all, chg_mode::none},
        PF_NotCopied | PF_Expr, true);
    // Placed under m_A, so that it is deleted along with its parent below.
    TreeItem* gone = m_A->CreateItem(TokenID("ipGone"));
    def->SetValue(gone, SharedStr("held by an item that goes first"));
    def->SetValue(m_B, SharedStr("held by an item that stays"));
    Set(m_B, "Descr", "another stored value");

    // The item goes first: the definition no longer counts it among its holders.
    m_A->EnableAutoDelete();
    // Both pointers are dangling now. A null m_A does no harm later, as TearDown works through the
    // root.
    m_A = nullptr;
    gone = nullptr;

    // The definition goes: the item that stays keeps its other values only.
    def.reset();
    EXPECT_TRUE(m_B->GetTSF(TSF_HasStoredProps));
    EXPECT_EQ(Get(m_B, "Descr"), "another stored value");
    int nrValues = 0;
    m_B->GetStoredProps().ForEach([&](const AbstrPropDef*, const StoredPropValue&) { ++nrValues; });
    // m_B held two values, one for the run-time definition and one for Descr. Values are listed by
    // the address of their definition, so one left behind would name a destroyed object.
    EXPECT_EQ(nrValues, 1);
    Set(m_B, "Descr", "");
    // Descr was the last value; if a remnant of the other were still counted, the flag would stay
    // up.
    EXPECT_FALSE(m_B->GetTSF(TSF_HasStoredProps));
}

TEST_F(ItemProps, LocationPropertiesComeFromTheNearestDeclaration) {
    // Three levels deep, so that the location has to be found by going up past two items that have
    // none.
    TreeItem* deep = m_A->CreateItem(TokenID("ipL1"))->CreateItem(TokenID("ipL2"))->CreateItem(TokenID("ipL3"));
    EXPECT_EQ(Get(deep, "ConfigFileName"), "");
    EXPECT_EQ(Get(deep, "ConfigFileLineNr"), "0");
    EXPECT_EQ(Get(deep, "ConfigFileColNr"), "0");
    m_A->SetLocation(new SourceLocation(SharedStr("model.kel"), 12, 5));
    EXPECT_EQ(Get(deep, "ConfigFileName"), "model.kel");
    EXPECT_EQ(Get(deep, "ConfigFileLineNr"), "12");
    EXPECT_EQ(Get(deep, "ConfigFileColNr"), "5");
    // m_B is beside m_A and not below it, so it still answers "0", the value for an item without a
    // declaration at or above it.
    EXPECT_EQ(Get(m_B, "ConfigFileLineNr"), "0");
}
