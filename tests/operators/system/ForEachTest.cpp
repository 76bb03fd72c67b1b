// The for-each operators, called through the registry with string arrays, units and containers of a configuration.
#include "operators/OperatorTestSupport.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/items/properties/TreeItemProps.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

class ForEachTest : public OperatorTest {
protected:
    AbstrDataItem* TextParam(const char* name, const char* text) {
        return Attr<SharedStr>(name, DefaultUnit<Void>(), {SharedStr(text)});
    }
    static std::vector<std::string> SubNames(const TreeItem* container) {
        std::vector<std::string> names;
        for (const TreeItem* sub = container->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            names.emplace_back(sub->GetName());
        return names;
    }
    static std::string Prop(PropDef<TreeItem, SharedStr>* prop, const TreeItem* item) {
        return std::string(prop->GetValue(item).view());
    }
};

TEST_F(ForEachTest, TheGeneratedGroupsSpellTheirLayout) {
    for (const char* name : {"for_each_n", "for_each_ne", "for_each_nedv", "for_each_nednv", "for_each_netn",
                             "for_each_nxn", "for_each_nelat", "for_each_neidnvnldatscu", "for_each_nt"}) {
        SCOPED_TRACE(name);
        const AbstrOperGroup* group = AbstrOperGroup::FindName(TokenID(name));
        ASSERT_TRUE(group);
        EXPECT_TRUE(group->HasPolicy(oper_policy::compound_result));
    }
    EXPECT_EQ(std::uint32_t(AbstrOperGroup::FindName(TokenID("for_each_nt"))->GetOperPolicy()), 97u);
    EXPECT_EQ(std::uint32_t(AbstrOperGroup::FindName(TokenID("for_each_nedv"))->GetOperPolicy()), 65u);
    EXPECT_EQ(std::uint32_t(AbstrOperGroup::FindName(TokenID("for_each_nx"))->GetOperPolicy()), 1u);
    EXPECT_EQ(AbstrOperGroup::FindName(TokenID("for_each_nedv"))->GetArgPolicy(2), oper_arg_policy::keep_item_ref);
    EXPECT_NE(
        TextOf([] { AbstrOperGroup::FindName(TokenID("for_each_ne"))->GetArgPolicy(2); }).find("Cannot find operator"),
        std::string::npos);
}

TEST_F(ForEachTest, PlainItemsGetTheirPropertiesAndSkipEmptyNames) {
    const AbstrUnit* domain = Domain("feDomain", 4);
    const AbstrDataItem* names = Attr<SharedStr>(
        "feNames", domain, {SharedStr("alpha"), SharedStr(""), SharedStr::Undefined(), SharedStr("beta")});
    const AbstrDataItem* rules = TextParam("feRule", "1 + 2");
    const AbstrDataItem* labels =
        Attr<SharedStr>("feLabels", domain, {SharedStr("A"), SharedStr("-"), SharedStr("-"), SharedStr("B")});
    const TreeItem* container = Call("for_each_nel", {names, rules, labels}, false);
    ASSERT_TRUE(container);
    EXPECT_EQ(SubNames(container), (std::vector<std::string>{"alpha", "beta"}));
    const TreeItem* beta = container->GetConstItem(TokenID("beta"));
    EXPECT_EQ(std::string(beta->GetExpr().view()), "1 + 2");
    EXPECT_EQ(Prop(labelPropDefPtr, beta), "B");
    EXPECT_EQ(Prop(labelPropDefPtr, container->GetConstItem(TokenID("alpha"))), "A");
}

TEST_F(ForEachTest, DataItemsAndUnitsAreMadeOverTheGivenUnits) {
    const AbstrUnit* domain = Domain("feDvDomain", 2);
    const AbstrUnit* values = DefaultUnit<Float32>();
    const AbstrDataItem* names = Attr<SharedStr>("feDvNames", domain, {SharedStr("x"), SharedStr("y")});
    const TreeItem* items = Call("for_each_ndv", {names, domain, values}, false);
    const auto* x = dynamic_cast<const AbstrDataItem*>(items->GetConstItem(TokenID("x")));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->GetAbstrDomainUnit(), domain);
    EXPECT_EQ(x->GetAbstrValuesUnit()->GetValueType(), values->GetValueType());

    const TreeItem* units = Call("for_each_nx", {names, domain}, false);
    const auto* y = dynamic_cast<const AbstrUnit*>(units->GetConstItem(TokenID("y")));
    ASSERT_TRUE(y);
    EXPECT_EQ(y->GetUnitClass(), domain->GetUnitClass());
}

TEST_F(ForEachTest, UnitsFoundByNameAndTheirErrors) {
    TreeItem* unitsContainer = m_Root->CreateItemFromPath("feUnitsBox");
    Unit<UInt8>::GetStaticClass()->CreateUnit(unitsContainer, TokenID("feSmall"));
    const AbstrUnit* domain = Domain("feDnvDomain", 2);
    const AbstrDataItem* names = Attr<SharedStr>("feDnvNames", domain, {SharedStr("p"), SharedStr("q")});
    const AbstrDataItem* unitNames =
        Attr<SharedStr>("feDnvUnits", domain, {SharedStr("feSmall"), SharedStr("feSmall")});
    const TreeItem* items = Call("for_each_ndnv", {names, unitsContainer, unitNames, DefaultUnit<Float64>()}, false);
    const auto* p = dynamic_cast<const AbstrDataItem*>(items->GetConstItem(TokenID("p")));
    ASSERT_TRUE(p);
    EXPECT_EQ(std::string(p->GetAbstrDomainUnit()->GetName()), "feSmall");

    const AbstrDataItem* missing =
        Attr<SharedStr>("feDnvMissing", domain, {SharedStr("feSmall"), SharedStr("feNowhere")});
    EXPECT_NE(TextOf([&] {
                  Call("for_each_nxn", {names, unitsContainer, missing}, false);
              }).find("unit feNowhere cannot be found in unit container"),
              std::string::npos);
}

TEST_F(ForEachTest, ArraysOverAnotherDomainAreRefused) {
    const AbstrUnit* domain = Domain("feMisDomain", 2);
    const AbstrUnit* other = Domain("feMisOther", 3);
    const AbstrDataItem* names = Attr<SharedStr>("feMisNames", domain, {SharedStr("a"), SharedStr("b")});
    const AbstrDataItem* rules = Attr<SharedStr>("feMisRules", other, {SharedStr("1"), SharedStr("2"), SharedStr("3")});
    EXPECT_NE(TextOf([&] {
                  Call("for_each_ne", {names, rules}, false);
              }).find("for_each operator: nameArray and exprArray don't have the same domain"),
              std::string::npos);
    // the template names may not be a parameter
    TreeItem* templates = m_Root->CreateItemFromPath("feMisTemplates");
    const AbstrDataItem* templNames = TextParam("feMisTemplName", "t");
    EXPECT_NE(TextOf([&] {
                  Call("for_each_ntn", {names, templates, templNames}, false);
              }).find("nameArray and templNameArray don't have the same domain"),
              std::string::npos);
}

TEST_F(ForEachTest, ForEachIndReadsItsLayoutWord) {
    const AbstrUnit* domain = Domain("feIndDomain", 2);
    const AbstrDataItem* names = Attr<SharedStr>("feIndNames", domain, {SharedStr("u"), SharedStr("v")});
    const AbstrDataItem* rules = Attr<SharedStr>("feIndRules", domain, {SharedStr("3"), SharedStr("4")});
    const TreeItem* items =
        Call("for_each_ind", {TextParam("feIndSpec", "nedv"), names, rules, domain, DefaultUnit<UInt32>()}, false);
    const auto* v = dynamic_cast<const AbstrDataItem*>(items->GetConstItem(TokenID("v")));
    ASSERT_TRUE(v);
    EXPECT_EQ(std::string(v->GetExpr().view()), "4");

    const AbstrDataItem* descrs = Attr<SharedStr>("feIndDescrs", domain, {SharedStr("first"), SharedStr("second")});
    const TreeItem* described = Call("for_each_ind", {TextParam("feIndSpecNxd", "nxd"), names, domain, descrs}, false);
    EXPECT_EQ(Prop(descrPropDefPtr, described->GetConstItem(TokenID("u"))), "first");

    const TreeItem* both =
        Call("for_each_ind", {TextParam("feIndSpecNdvx", "ndvx"), names, domain, DefaultUnit<UInt8>(), domain}, false);
    EXPECT_TRUE(dynamic_cast<const AbstrDataItem*>(both->GetConstItem(TokenID("u"))));

    EXPECT_NE(TextOf([&] {
                  Call("for_each_ind", {TextParam("feIndSpecNd", "nd"), names}, false);
              }).find("argument letters, unexpected token(s): 'd'"),
              std::string::npos);
    EXPECT_NE(TextOf([&] {
                  Call("for_each_ind", {TextParam("feIndSpecEmpty", ""), names}, false);
              }).find("argument letters expected"),
              std::string::npos);
    // too few arguments for the layout word
    EXPECT_NE(TextOf([&] {
                  Call("for_each_ind", {TextParam("feIndSpecShort", "ne"), names}, false);
              }).find("Cannot find operator"),
              std::string::npos);
}

TEST_F(ForEachTest, TemplatesAreCopiedUnderTheNewNames) {
    TreeItem* templ = m_Root->CreateItemFromPath("feTemplate");
    templ->SetIsTemplate();
    templ->CreateItemFromPath("inner");
    const AbstrUnit* domain = Domain("feTplDomain", 2);
    const AbstrDataItem* names = Attr<SharedStr>("feTplNames", domain, {SharedStr("one"), SharedStr("two")});
    const TreeItem* items = Call("for_each_nt", {names, templ}, false);
    EXPECT_EQ(SubNames(items), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(items->GetConstItem(TokenID("two/inner")));

    const AbstrDataItem* templNames =
        Attr<SharedStr>("feTplByName", domain, {SharedStr("feTemplate"), SharedStr("feTemplate")});
    const TreeItem* byName = Call("for_each_ntn", {names, m_Root.get(), templNames}, false);
    EXPECT_TRUE(byName->GetConstItem(TokenID("one/inner")));

    // a data item serves as a template as well
    AbstrDataItem* attrTemplate = CreateDataItem(m_Root.get(), TokenID("feAttrTemplate"), domain, DefaultUnit<UInt8>());
    attrTemplate->SetIsTemplate();
    const TreeItem* attrs = Call("for_each_nt", {names, attrTemplate}, false);
    EXPECT_TRUE(dynamic_cast<const AbstrDataItem*>(attrs->GetConstItem(TokenID("one"))));
}

TEST_F(ForEachTest, AnEmptyNamesDomainMakesAnEmptyContainer) {
    const AbstrDataItem* names = Attr<SharedStr>("feEmptyNames", Domain("feEmptyDomain", 0), {});
    const TreeItem* items = Call("for_each_n", {names}, false);
    ASSERT_TRUE(items);
    EXPECT_TRUE(SubNames(items).empty());
}

// for_each_ind from a script: its argument letters in their order, a description also right after the unit pair,
// and the errors of letters that do not parse.
TEST(ForEachFromScript, ForEachIndTakesItsArgumentLettersInOrder) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Names: nrofrows = 2 {\n"
               "  attribute<String> Name: ['a', 'b'];\n"
               "  attribute<String> Rule: ['1.5', '2.5'];\n"
               "  attribute<String> Descr: ['first', 'second'];\n"
               "}\n"
               "container Described: Expr = \"for_each_ind('nedvd', Names/Name, Names/Rule, void, Float64, "
               "Names/Descr)\";\n"
               "container Declared: Expr = \"for_each_ind('ndvd', Names/Name, void, Float64, Names/Descr)\";\n"
               "container Labelled: Expr = \"for_each_ind('nld', Names/Name, Names/Rule, Names/Descr)\";\n"
               "container NoUnits: Expr = \"for_each_ind('nd', Names/Name, Names/Descr)\";\n"
               "container Nothing: Expr = \"for_each_ind('', Names/Name)\";\n");
    EXPECT_EQ(model.Children("Described"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(model.Values("Described/b"), std::vector<double>{2.5});
    EXPECT_EQ(model.Property("Described/a", "Descr"), "first");
    EXPECT_EQ(model.Children("Declared"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(model.Property("Declared/b", "Descr"), "second");
    EXPECT_TRUE(KEL_TreeItem_AsAbstrDataItem(model.Item("Declared/a")));
    EXPECT_EQ(model.Property("Labelled/a", "Label"), "1.5");
    EXPECT_EQ(model.Property("Labelled/b", "Descr"), "second");
    // A "d" where the unit pair may stand must be followed by "v".
    KEL_TreeItem_GetFirstSubItem(model.Item("NoUnits"));
    EXPECT_THAT(model.Failure("NoUnits"), testing::HasSubstr("argument letters, unexpected token(s): 'd'"));
    KEL_TreeItem_GetFirstSubItem(model.Item("Nothing"));
    EXPECT_THAT(model.Failure("Nothing"), testing::HasSubstr("argument letters expected"));
}

// An item that a client makes below an item that a for-each rule made is saved with it, and is there again, below the
// item made anew, when the saved script is loaded. It was left out with the made item, and lost without a word.
TEST(ForEachFromScript, AnItemMadeBelowAMadeItemIsSavedWithIt) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Names: nrofrows = 2 {\n"
               "  attribute<String> Name: ['a', 'b'];\n"
               "  attribute<String> Rule: ['1.5', '2.5'];\n"
               "}\n"
               "container Made: Expr = \"for_each_ne(Names/Name, Names/Rule)\";\n");
    ASSERT_EQ(model.Children("Made"), (std::vector<std::string>{"a", "b"}));
    ASSERT_NE(KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(model.Item("Made/a")), "Notes/Kept"), nullptr);
    model.SaveAndReload();
    EXPECT_EQ(model.Children("Made"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(model.Children("Made/a"), (std::vector<std::string>{"Notes"}));
    EXPECT_EQ(model.Children("Made/a/Notes"), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(model.Children("Made/b"), (std::vector<std::string>{}));
    EXPECT_EQ(model.Property("Made/a", "Expr"), "1.5");
    EXPECT_EQ(model.Property("Made/b", "Expr"), "2.5");
    EXPECT_EQ(model.TakeErrors(), "");
}

// A parameter of a template that the for-each copies without arguments has no values in the copies: updated, it fails
// and says why, as a parameter of the script without values does. It was left ready, not failed after two updates,
// while every read of it was refused. A read, and an item calculated from it, name it as what gives no values.
TEST(ForEachFromScript, ATemplateParameterThatNoArgumentSetsFailsInTheCopies) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("container Templ: IsTemplate = \"True\" {\n"
               "  parameter<Float64> Arg;\n"
               "  parameter<Float64> Given: [4.0];\n"
               "  parameter<Float64> Deep: Expr = \"Arg * 2.0\";\n"
               "}\n"
               "unit<UInt32> Names: nrofrows = 2 { attribute<String> name: ['First', 'Second']; }\n"
               "container Each: Expr = \"for_each_nt(Names/name, Templ)\";\n"
               "container Call: Expr = \"Templ(1.0)\";\n");
    ASSERT_EQ(model.Children("Each"), (std::vector<std::string>{"First", "Second"}));
    for (int update = 0; update < 2; ++update) {
        SCOPED_TRACE(update);
        const KEL_TreeItem* arg = model.Item("Each/Second/Arg");
        KEL_TreeItem_Update(arg);
        ASSERT_TRUE(KEL_TreeItem_IsFailed(arg));
        EXPECT_THAT(KEL_TreeItem_GetFailReason(arg), testing::HasSubstr("no specific primary data was provided"));
        model.TakeErrors();
    }
    EXPECT_THAT(model.Failure("Each/First/Arg"), testing::HasSubstr("/Each/First/Arg: DataItem[Float64]"));
    EXPECT_THAT(model.Failure("Each/First/Deep"), testing::HasSubstr("/Each/First/Arg: DataItem[Float64]"));
    EXPECT_TRUE(KEL_TreeItem_IsFailed(model.Item("Each/First/Deep")));
    model.TakeErrors();
    // What the copies and a call with an argument do give reads as it did.
    EXPECT_EQ(model.Values("Each/Second/Given"), std::vector<double>{4.0});
    EXPECT_EQ(model.Values("Call/Arg"), std::vector<double>{1.0});
    EXPECT_EQ(model.Values("Call/Deep"), std::vector<double>{2.0});
    EXPECT_EQ(model.TakeErrors(), "");
}

/// A template of a parameter and a container with a rule over it, copied by a for-each for each of two names.
constexpr const char* c_TemplateOverNames =
    "container Templ: IsTemplate = \"True\" {\n"
    "  parameter<Float64> Arg: [1.0];\n"
    "  container Inner { parameter<Float64> Deep: Expr = \"Arg * 2.0\"; }\n"
    "}\n"
    "unit<UInt32> Names: nrofrows = 2 { attribute<String> name: ['First', 'Second']; }\n"
    "container Each: Expr = \"for_each_nt(Names/name, Templ)\";\n";

// A name that the for-each gives is changed after its items were asked for, and the configuration is saved: the save
// finds the rule's items of the old name gone as it looks below them, and writes the script as it stands. Looking
// below them worked out their rule anew from within the items that it took away, which went on reading them freed.
TEST(ForEachFromScript, SavingAfterANameChangedWritesTheScriptAsItStands) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_TemplateOverNames);
    // Looked at as a client lists a tree, without holding the items.
    for (const char* path : {"Each", "Each/First", "Each/Second", "Each/Second/Inner"})
        ASSERT_NE(KEL_TreeItem_GetFirstSubItem(KEL_TreeItem_GetItem(model.Root(), path, nullptr)), nullptr) << path;
    auto* names = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Names/name")));
    KEL_AnyDataItem_SetValueAsCharArray(names, 0, "Other");
    EXPECT_EQ(model.TakeErrors(), "");
    model.SaveAndReload();
    EXPECT_EQ(model.Texts("Names/name"), (std::vector<std::string>{"Other", "Second"}));
    EXPECT_EQ(model.Children("Each"), (std::vector<std::string>{"Other", "Second"}));
    EXPECT_EQ(model.Values("Each/Other/Inner/Deep"), std::vector<double>{2.0});
    EXPECT_EQ(model.TakeErrors(), "");
}

// When the names change, a made item below which a client made items of its own stays with them, though the rule no
// longer makes it, and is saved with them; one that is made again keeps them below it. Made items that hold nothing
// of a client's go as before. The client's items went with their made item, and the save lost them without a word.
TEST(ForEachFromScript, AnItemMadeBelowAMadeItemStaysWhenTheNamesChange) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Names: nrofrows = 3 {\n"
               "  attribute<String> Before: ['a', 'b', 'x'];\n"
               "  attribute<String> After: ['c', 'b', 'y'];\n"
               "  attribute<String> Rule: ['1.5', '2.5', '3.5'];\n"
               "}\n"
               "container Made: Expr = \"for_each_ne(Names/Before, Names/Rule)\";\n");
    ASSERT_EQ(model.Children("Made"), (std::vector<std::string>{"a", "b", "x"}));
    ASSERT_NE(KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(model.Item("Made/a")), "Notes/Kept"), nullptr);
    ASSERT_NE(KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(model.Item("Made/b")), "Remarks"), nullptr);
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Made")), "for_each_ne(Names/After, Names/Rule)");
    const std::vector<std::string> after{"a", "b", "c", "y"};
    EXPECT_EQ(model.Children("Made"), after);
    EXPECT_EQ(model.Children("Made/a/Notes"), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(model.Children("Made/b"), (std::vector<std::string>{"Remarks"}));
    model.TakeErrors();

    model.SaveAndReload();
    EXPECT_EQ(model.Children("Made"), after) << folder.Read("cfg/saved.kel");
    EXPECT_EQ(model.Children("Made/a/Notes"), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(model.Children("Made/b"), (std::vector<std::string>{"Remarks"}));
    EXPECT_EQ(model.Property("Made/a", "Expr"), "1.5");
    EXPECT_EQ(model.Property("Made/c", "Expr"), "1.5");
    EXPECT_EQ(model.TakeErrors(), "");
}

// A copy of a template that stays for an item that a client made below it, once its name is gone, holds that item
// and no more, as the saved script loaded again does: what the template gave it goes with the name. It kept the
// copy's parameter and the rule over it, which went on calculating the gone name's values.
TEST(ForEachFromScript, ACopyThatStaysForAClientsItemKeepsNothingOfItsGoneName) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_TemplateOverNames);
    EXPECT_EQ(model.Values("Each/First/Inner/Deep"), std::vector<double>{2.0});
    ASSERT_NE(KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(model.Item("Each/First/Inner")), "Mine"), nullptr);
    auto* names = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Names/name")));
    KEL_AnyDataItem_SetValueAsCharArray(names, 0, "Other");
    EXPECT_EQ(model.Children("Each"), (std::vector<std::string>{"First", "Second", "Other"}));
    for (int loaded = 0; loaded != 2; ++loaded) {
        SCOPED_TRACE(loaded ? "loaded again" : "in the session");
        EXPECT_EQ(model.Children("Each/First"), (std::vector<std::string>{"Inner"}));
        EXPECT_EQ(model.Children("Each/First/Inner"), (std::vector<std::string>{"Mine"}));
        EXPECT_EQ(model.Values("Each/Other/Inner/Deep"), std::vector<double>{2.0});
        model.TakeErrors();
        if (!loaded)
            model.SaveAndReload();
    }
}

// Values that a client wrote into an item that the for-each makes have no place in the saved script, which gives the
// item what the rule makes: the save refuses, naming the item and the rule's container, and leaves no script behind.
// It reported the save done, and the script loaded again read the template's value where the session read the
// written one. The names, which the script declares, are saved with the values written into them.
TEST(ForEachFromScript, ValuesWrittenIntoAMadeItemRefuseTheSave) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_TemplateOverNames);
    EXPECT_EQ(model.Values("Each/First/Inner/Deep"), std::vector<double>{2.0});
    auto* arg = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Each/First/Arg")));
    KEL_NumericAttr_SetValueAsFloat64(arg, 0, 9.0);
    EXPECT_EQ(model.Values("Each/First/Inner/Deep"), std::vector<double>{18.0});
    model.TakeErrors();
    EXPECT_FALSE(model.Save(folder / "cfg/saved.kel"));
    const std::string refusal = model.TakeErrors();
    EXPECT_THAT(refusal, testing::HasSubstr("/Each/First/Arg"));
    EXPECT_THAT(refusal, testing::HasSubstr("the values written into it are not saved: /Each makes it by its rule"));
    EXPECT_FALSE(folder.Exists("cfg/saved.kel"));

    // The made items as the rule gives them again save as ever.
    auto* names = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Names/name")));
    KEL_AnyDataItem_SetValueAsCharArray(names, 0, "Other");
    EXPECT_EQ(model.Values("Each/Other/Inner/Deep"), std::vector<double>{2.0});
    model.TakeErrors();
    model.SaveAndReload();
    EXPECT_EQ(model.Children("Each"), (std::vector<std::string>{"Other", "Second"}));
    EXPECT_EQ(model.Values("Each/Other/Inner/Deep"), std::vector<double>{2.0});
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace
} // namespace kel::test
