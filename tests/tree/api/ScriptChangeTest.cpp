// A loaded script changed through the exported functions: a data block follows the units it is written in, and the
// configuration knows that it changed.
#include "core/api/Objects.h"
#include "support/LoggedComplaints.h"
#include "support/ScriptModel.h"
#include "support/UnheldReads.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataStore.h"
#include "tree/api/DataValues.h"
#include "tree/api/StorageManager.h"
#include "tree/api/Tree.h"
#include "tree/items/TreeItem.h"
#include "tree/units/api/Units.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/printf.h>

#include <chrono>
#include <functional>

#include <string>
#include <string_view>
#include <vector>

using namespace kel::test;
using testing::ElementsAre;

namespace {

/// Changes the rule as a client does that holds no interest in the item.
void SetExpr(ScriptModel& model, const char* path, const char* rule) {
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr)), rule);
}

// The block's values are given in the units as they are when the block is calculated, also after the rule of a
// unit changed, before or after the block was read.
TEST(ScriptChange, ADataBlockFollowsTheRuleOfItsUnits) {
    for (bool readFirst : {true, false}) {
        SCOPED_TRACE(readFirst ? "read before the change" : "not read before the change");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> Fixed: nrofrows = 2;\n"
                   "unit<Float64> Measure: Expr = \"BaseUnit('m', Float64)\";\n"
                   "attribute<Measure> Given (Fixed): [1.5, 2.5];\n"
                   "container Inner { parameter<Measure> One: [4]; }\n"
                   "attribute<Measure> Twice (Fixed): Expr = \"Given * 2.0\";");
        if (readFirst) {
            EXPECT_THAT(model.Values("Given"), ElementsAre(1.5, 2.5));
            EXPECT_THAT(model.Values("Inner/One"), ElementsAre(4));
            EXPECT_THAT(model.Values("Twice"), ElementsAre(3, 5));
        }
        SetExpr(model, "Measure", "BaseUnit('s', Float64)");
        EXPECT_TRUE(KEL_IsConfigDirty());
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_THAT(model.Values("Given"), ElementsAre(1.5, 2.5));
        EXPECT_EQ(model.Failure("Given"), "");
        EXPECT_THAT(model.Values("Inner/One"), ElementsAre(4));
        EXPECT_THAT(model.Values("Twice"), ElementsAre(3, 5));
        EXPECT_EQ(model.Failure("Twice"), "");
    }
}

// A unit whose rows the script counts and that is given a rule counts what the rule makes: at once, without an
// update first, and also when the script gives both. The configured count said nothing else, before or after the
// attributes over the unit were read.
TEST(ScriptChange, AUnitGivenARuleCountsWhatTheRuleMakes) {
    struct Case {
        const char* unit;
        bool readFirst;
    };
    const Case cases[] = {{"unit<UInt32> D: nrofrows = 3;\n", true},
                          {"unit<UInt32> D: nrofrows = 3;\n", false},
                          {"unit<UInt32> D: nrofrows = 3, Expr = \"range(UInt32, 0, 4)\";\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + (c.readFirst ? "read before the change" : "not read before"));
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(std::string(c.unit) + "attribute<UInt32> I (D): Expr = \"id(D)\";");
        if (c.readFirst) {
            EXPECT_EQ(model.Count("D"), 3u);
            EXPECT_THAT(model.Values("I"), ElementsAre(0, 1, 2));
        }
        SetExpr(model, "D", "range(UInt32, 0, 4)");
        EXPECT_EQ(model.Count("D"), 4u);
        EXPECT_THAT(model.Values("I"), ElementsAre(0, 1, 2, 3));
        EXPECT_EQ(model.Update("D"), "");
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

// Values written through the exported functions, into a data block or into an attribute without one, follow a
// domain whose new rule makes another count as they follow a changed range: they keep their places, and elements
// that are new are undefined, as those that a short data block leaves. Whether the item itself or one that uses it is
// read first, neither reads past them.
TEST(ScriptChange, WrittenValuesFollowTheNewRuleOfTheirDomain) {
    struct Case {
        const char* values;
        const char* rule;
        bool userFirst;
        std::vector<double> expected;
    };
    const Case cases[] = {{"[1, 2, 3]", "range(UInt32, 0, 4)", false, {100, 2, 3, -9999}},
                          {"[1, 2, 3]", "range(UInt32, 0, 4)", true, {100, 2, 3, -9999}},
                          {"[1, 2, 3]", "range(UInt32, 0, 2)", true, {100, 2}},
                          {nullptr, "range(UInt32, 0, 4)", false, {100, 2, 3, -9999}},
                          {nullptr, "range(UInt32, 0, 4)", true, {100, 2, 3, -9999}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.values ? c.values : "filled") + " over " + c.rule +
                     (c.userFirst ? ", user read first" : ""));
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(std::string("unit<UInt32> D: Expr = \"range(UInt32, 0, 3)\";\n"
                               "attribute<Float64> A (D)") +
                   (c.values ? std::string(": ") + c.values : std::string()) +
                   ";\n"
                   "attribute<Float64> User (D): Expr = \"A + 1.0\";");
        if (c.values) {
            EXPECT_THAT(model.Values("A"), ElementsAre(1, 2, 3));
        } else
            model.Fill("A", {1, 2, 3});
        KEL_NumericAttr_SetValueAsFloat64(const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("A"))), 0,
                                          100);
        EXPECT_THAT(model.Values("User"), ElementsAre(101, 3, 4));
        SetExpr(model, "D", c.rule);
        std::vector<double> user;
        for (double v : c.expected)
            user.push_back(v == -9999 ? v : v + 1);
        if (c.userFirst) {
            EXPECT_EQ(model.Values("User"), user);
        }
        EXPECT_EQ(model.Values("A"), c.expected);
        EXPECT_EQ(model.Values("User"), user);
        EXPECT_EQ(model.Failure("A"), "");
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

// Dirty after the first change made right after loading, as after one made after a calculation; calculating alone
// changes nothing.
TEST(ScriptChange, TheConfigurationIsDirtyAfterItsFirstChange) {
    // The question itself must not make the change that follows it count.
    for (bool calculateFirst : {false, true}) {
        SCOPED_TRACE(calculateFirst ? "after a calculation" : "right after loading");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 2;\nattribute<Float64> A (D): [1, 2];\n"
                   "attribute<Float64> B (D): Expr = \"A + 1.0\";");
        if (calculateFirst) {
            EXPECT_FALSE(KEL_IsConfigDirty());
            EXPECT_THAT(model.Values("B"), ElementsAre(2, 3));
            EXPECT_FALSE(KEL_IsConfigDirty());
        }
        SetExpr(model, "B", "A + 2.0");
        EXPECT_TRUE(KEL_IsConfigDirty());
        EXPECT_THAT(model.Values("B"), ElementsAre(3, 4));
    }
}

// Every change that a client makes through the exported functions makes the configuration dirty, so that a client
// that asks before closing saves it: also an item created, copied or taken away, which took no time stamp and so
// were lost. Finding an item that is there already changes nothing.
TEST(ScriptChange, EveryChangeOfAClientMakesTheConfigurationDirty) {
    const auto item = [](ScriptModel& model, const char* path) {
        return const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
    };
    const auto root = [](ScriptModel& model) { return const_cast<KEL_TreeItem*>(model.Root()); };
    const auto valuesOf = [&](ScriptModel& model, const char* path) {
        return KEL_DataItem_GetValuesUnit(KEL_TreeItem_AsAbstrDataItem(item(model, path)));
    };
    struct Case {
        const char* name;
        std::function<void(ScriptModel&)> change;
        bool dirty;
    };
    const Case cases[] = {
        {"container created", [&](ScriptModel& m) { KEL_CreateTreeItem(root(m), "Made/Below"); }, true},
        {"item of a class created",
         [&](ScriptModel& m) { KEL_TreeItem_CreateItem(root(m), "Made", KEL_TreeItem_GetStaticClass()); }, true},
        {"data item over a domain created",
         [&](ScriptModel& m) {
             KEL_CreateDataItem(root(m), "Made", reinterpret_cast<const KEL_Unit*>(item(m, "D")), valuesOf(m, "A"), 0);
         },
         true},
        {"parameter created", [&](ScriptModel& m) { KEL_CreateParam(root(m), "Made", valuesOf(m, "A"), 0); }, true},
        {"item copied", [&](ScriptModel& m) { KEL_TreeItem_Copy(root(m), item(m, "C"), "Copied"); }, true},
        {"item taken away", [&](ScriptModel& m) { KEL_TreeItem_SetAutoDelete(item(m, "C")); }, true},
        {"rule set", [&](ScriptModel& m) { KEL_TreeItem_SetExpr(item(m, "B"), "A + 2.0"); }, true},
        {"description set", [&](ScriptModel& m) { KEL_TreeItem_SetDescr(item(m, "B"), "told"); }, true},
        {"property set",
         [&](ScriptModel& m) {
             KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "Label"),
                                             (KEL_Object*)item(m, "B"), "told");
         },
         true},
        {"values written",
         [&](ScriptModel& m) {
             KEL_NumericAttr_SetValueAsFloat64(const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(item(m, "A"))), 0,
                                               9);
         },
         true},
        {"storage turned off", [&](ScriptModel& m) { KEL_TreeItem_DisableStorage(item(m, "B")); }, true},
        {"storage turned off below a stored container",
         [&](ScriptModel& m) { KEL_TreeItem_DisableStorage(item(m, "Out/E")); }, true},
        {"storage turned off where it is off already",
         [&](ScriptModel& m) { KEL_TreeItem_DisableStorage(item(m, "Off")); }, false},
        {"existing item found by a create", [&](ScriptModel& m) { KEL_CreateTreeItem(root(m), "C/X"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 2;\nattribute<Float64> A (D): [1, 2];\n"
                   "attribute<Float64> B (D): Expr = \"A + 1.0\";\ncontainer C { parameter<Int32> X: [1]; }\n"
                   "attribute<Float64> Off (D): Expr = \"A\", DisableStorage = \"True\";\n"
                   "container Out: StorageName = \"%localDataProjDir%/out.dbf\" {\n"
                   "    attribute<Float64> E (D): Expr = \"A * 2.0\";\n}");
        EXPECT_FALSE(KEL_IsConfigDirty());
        c.change(model);
        EXPECT_EQ(KEL_IsConfigDirty(), c.dirty);
        EXPECT_EQ(model.TakeErrors(), "");
        model.Close();
    }
}

// A rule that takes the item's former rule as a part: the part is the result that the cache keeps under the item's
// name, and the item is calculated anew while that part is read. A later rule that leaves the part out calculates
// as well. The results are large enough to go to the cache.
TEST(ScriptChange, ARuleBuiltOnTheFormerRuleOfItsItemCalculates) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 100000;\n"
               "parameter<Float64> Factor: [2.0];\n"
               "attribute<Float64> Area (D): Expr = \"Float64(id(D)) * Factor\";\n"
               "parameter<Float64> Total: Expr = \"sum(Area)\";");
    EXPECT_THAT(model.Values("Total"), ElementsAre(9999900000.0));
    SetExpr(model, "Area", "Float64(id(D)) * Factor * 3.0");
    EXPECT_THAT(model.Values("Total"), ElementsAre(29999700000.0));
    EXPECT_EQ(model.Failure("Total"), "");
    SetExpr(model, "Area", "Float64(id(D)) + Factor");
    EXPECT_THAT(model.Values("Total"), ElementsAre(4999950000.0 + 200000.0));
    EXPECT_EQ(model.Failure("Total"), "");
    EXPECT_EQ(model.TakeErrors(), "");
}

// A rule given back to an item after another one, and an item whose rule is the one that another item had before its
// change: each finds the result of that rule again, which the cache keeps while the session holds it.
TEST(ScriptChange, AFormerRuleFindsItsResultAgain) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 100000;\n"
               "attribute<Float64> Area (D): Expr = \"Float64(id(D)) * 2.0\";\n"
               "attribute<Float64> Same (D): Expr = \"Float64(id(D)) * 2.0\";\n"
               "parameter<Float64> Total: Expr = \"sum(Area)\";\n"
               "parameter<Float64> SameTotal: Expr = \"sum(Same)\";");
    EXPECT_THAT(model.Values("Total"), ElementsAre(9999900000.0));
    SetExpr(model, "Area", "Float64(id(D)) + 1.0");
    EXPECT_THAT(model.Values("Total"), ElementsAre(4999950000.0 + 100000.0));
    EXPECT_THAT(model.Values("SameTotal"), ElementsAre(9999900000.0));
    EXPECT_EQ(model.Failure("SameTotal"), "");
    SetExpr(model, "Area", "Float64(id(D)) * 2.0");
    EXPECT_THAT(model.Values("Total"), ElementsAre(9999900000.0));
    EXPECT_EQ(model.Failure("Total"), "");
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace

namespace {

/// Adds a parameter of Float64 values with that rule below the item, as a client does.
void AddParam(ScriptModel& model, const char* parent, const char* name, const char* rule) {
    auto* holder = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), parent, nullptr));
    ASSERT_NE(holder, nullptr);
    KEL_DataItem* added =
        KEL_CreateParam(holder, name, KEL_GetDefaultUnit(KEL_Float64Unit_GetStaticClass()), KEL_VC_SINGLE);
    ASSERT_NE(added, nullptr);
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(holder, name, nullptr)), rule);
}

void Invalidate(ScriptModel& model, const char* path) {
    KEL_TreeItem_Invalidate(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
}

} // namespace

// A rule resolved before an item was added finds the added item after its invalidation, or after it was given
// another rule and its own again: one that was missing, and one nearer than the item it found before.
TEST(ScriptChange, ARuleFindsAnItemAddedAfterItWasResolved) {
    for (bool setAgain : {false, true}) {
        SCOPED_TRACE(setAgain ? "rule set again" : "invalidated");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("parameter<Float64> X: Expr = \"Missing * 2.0\";\n"
                   "parameter<Float64> Far: Expr = \"1.0\";\n"
                   "container Inner { parameter<Float64> Y: Expr = \"Far * 2.0\"; }");
        EXPECT_THAT(model.Failure("X"), testing::HasSubstr("Missing"));
        EXPECT_THAT(model.Values("Inner/Y"), ElementsAre(2));
        AddParam(model, "", "Missing", "4.0");
        AddParam(model, "Inner", "Far", "5.0");
        for (const char* path : {"X", "Inner/Y"}) {
            if (setAgain) {
                SetExpr(model, path, "0.0");
                SetExpr(model, path, path[0] == 'X' ? "Missing * 2.0" : "Far * 2.0");
            } else
                Invalidate(model, path);
        }
        model.TakeErrors();
        EXPECT_THAT(model.Values("X"), ElementsAre(8)) << model.Failure("X");
        EXPECT_THAT(model.Values("Inner/Y"), ElementsAre(10)) << model.Failure("Inner/Y");
    }
}

// The namespaces of a container changed by a client, through its "Using" or by adding one: the rules in it and below
// it whose names stood for items of the former namespace find those of the new one, as a session on the saved script
// would, and what is calculated from them follows, also where the client holds the rule's own item, as a table of
// it does.
TEST(ScriptChange, RulesFollowTheNamespacesOfTheirContainer) {
    for (const bool byProperty : {true, false})
        for (const bool heldItself : {false, true}) {
            SCOPED_TRACE(byProperty ? "Using set" : "namespace added");
            SCOPED_TRACE(heldItself ? "the rule's item held" : "what uses it held");
            TempFolder folder;
            ScriptModel model(folder);
            model.Load("container P1 { parameter<Float64> Bread: Expr = \"3.0\"; }\n"
                       "container P2 { parameter<Float64> Bread: Expr = \"5.0\"; }\n"
                       "unit<UInt32> Farm: nrofrows = 1000;\n"
                       "container Shop: Using = \"P1\" {\n"
                       "  attribute<Float64> Basket (Farm): Expr = \"Float64(id(Farm)) * Bread\";\n"
                       "  container Deeper { parameter<Float64> Loaf: Expr = \"Bread + 1.0\"; }\n"
                       "}\n"
                       "parameter<Float64> Total: Expr = \"sum(Shop/Basket) + Shop/Deeper/Loaf\";");
            EXPECT_THAT(model.Values("Total"), ElementsAre(499500.0 * 3 + 4));
            if (heldItself) {
                EXPECT_THAT(model.Values("Shop/Deeper/Loaf"), ElementsAre(4));
            }
            auto* shop = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "Shop", nullptr));
            if (byProperty)
                KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "Using"),
                                                reinterpret_cast<KEL_Object*>(shop), "P2");
            else
                KEL_TreeItem_AddNamespaceUsage(shop, "P2");
            EXPECT_EQ(model.Update("Total"), "");
            EXPECT_THAT(model.Values("Total"), ElementsAre(499500.0 * 5 + 6));
            EXPECT_THAT(model.Values("Shop/Deeper/Loaf"), ElementsAre(6));
        }
}

// The integrity check of an item looks its names up as the item's rule does: after a change of the namespaces
// around it, it checks against the items that its names now stand for, whether the item has a rule or only a data
// block.
TEST(ScriptChange, AnIntegrityCheckFollowsTheNamespacesOfItsContainer) {
    struct Case {
        const char* name;
        const char* values;
    };
    const Case cases[] = {{"with a rule", "Expr = \"Float64(id(Farm)) * 5.0\""}, {"with a data block", "[0, 5]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(std::string("container P1 { parameter<Float64> Max: Expr = \"3.0\"; }\n"
                               "container P2 { parameter<Float64> Max: Expr = \"100.0\"; }\n"
                               "unit<UInt32> Farm: nrofrows = 2;\n"
                               "container Shop: Using = \"P1\" {\n"
                               "  attribute<Float64> Price (Farm): ") +
                   c.values + ", IntegrityCheck = \"Price < Max\";\n}\n");
        EXPECT_THAT(model.Update("Shop/Price"), testing::HasSubstr("Price < Max"));
        auto* shop = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "Shop", nullptr));
        KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "Using"),
                                        reinterpret_cast<KEL_Object*>(shop), "P2");
        EXPECT_EQ(model.Update("Shop/Price"), "");
        EXPECT_THAT(model.Values("Shop/Price"), ElementsAre(0, 5));
        // And back: the check fails again against the first namespace.
        KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "Using"),
                                        reinterpret_cast<KEL_Object*>(shop), "P1");
        EXPECT_THAT(model.Update("Shop/Price"), testing::HasSubstr("Price < Max"));
    }
}

// A container used as a namespace that a client gives a new rule, or one that it refers to: the rules that use it find
// their names where the new rule leads, as a session on the saved script would, whether they found them before or
// not, and fail where it leads to no item of the name; also where the client holds the rule's item.
TEST(ScriptChange, RulesFollowANewRuleOfTheirNamespace) {
    struct Case {
        const char* name;
        const char* changed; // the item that gets the new rule
        const char* rule;
        std::vector<double> before, after; // empty: fails
    };
    const Case cases[] = {
        {"the namespace", "K", "H", {6, 7}, {2, 3}},
        {"what it refers to", "Mid", "H", {6, 7}, {2, 3}},
        {"the namespace, which had no rule", "Bare", "H", {}, {2, 3}},
        {"the namespace, to where the name is not", "K", "E", {6, 7}, {}},
    };
    for (const Case& c : cases)
        for (const bool held : {false, true}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(held ? "held" : "not held");
            TempFolder folder;
            ScriptModel model(folder);
            model.Load("unit<UInt32> D: nrofrows = 2;\n"
                       "container N { attribute<Float64> New (D): [5, 6]; }\n"
                       "container H { attribute<Float64> New (D): [1, 2]; }\n"
                       "container E { }\n"
                       "container Mid: Expr = \"N\";\n"
                       "container K: Expr = \"Mid\";\n"
                       "container Bare;\n"
                       "container P: Using = \"K\" { attribute<Float64> Y (D): Expr = \"New + 1.0\"; }\n"
                       "container Q: Using = \"Bare\" { attribute<Float64> Y (D): Expr = \"New + 1.0\"; }\n");
            const char* user = std::string_view(c.changed) == "Bare" ? "Q/Y" : "P/Y";
            if (held)
                KEL_TreeItem_IncInterestCount(model.Item(user));
            EXPECT_EQ(model.Values(user), c.before) << model.Failure(user);
            model.TakeErrors();
            SetExpr(model, c.changed, c.rule);
            EXPECT_EQ(model.Values(user), c.after) << model.Failure(user);
            if (c.after.empty()) {
                EXPECT_THAT(model.Failure(user), testing::HasSubstr("Unknown identifier 'New'"));
            }
            model.TakeErrors();
            if (held)
                KEL_TreeItem_DecInterestCount(model.Item(user));
        }
}

// A held item whose rule names something missing and is then mended, as the rule editor does while a table shows the
// item and what uses it: the values follow, and the library reports no broken bookkeeping of interest on the way.
TEST(ScriptChange, AHeldRuleThatFailedAndWasMendedCalculatesWithoutComplaint) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 2;\nattribute<Float64> A (D): [1, 2];\n"
               "attribute<Float64> B (D): Expr = \"A + 1.0\";\n"
               "attribute<Float64> C (D): Expr = \"B * 2.0\";");
    kel::test::LoggedComplaints complaints({"check failure"});
    EXPECT_THAT(model.Values("C"), ElementsAre(4, 6));
    EXPECT_THAT(model.Values("B"), ElementsAre(2, 3));
    SetExpr(model, "B", "A + NoSuchThing");
    EXPECT_THAT(model.Failure("B"), testing::HasSubstr("NoSuchThing"));
    EXPECT_THAT(model.Failure("C"), testing::HasSubstr("NoSuchThing"));
    SetExpr(model, "B", "A + 3.0");
    model.TakeErrors();
    EXPECT_THAT(model.Values("B"), ElementsAre(4, 5)) << model.Failure("B");
    EXPECT_THAT(model.Values("C"), ElementsAre(8, 10)) << model.Failure("C");
    model.Close();
    EXPECT_EQ(complaints.Text(), "");
}

// A copy onto an item of the same name gives that item the copied rule: the item and what is calculated from it
// follow the new rule, as a session on the saved script does, whether the item held written values, failed for
// want of values, or had a rule of its own; and whether a client holds the items or only read them before.
TEST(ScriptChange, AnItemThatACopyGivesAnotherRuleFollowsIt) {
    struct Case {
        const char* name;
        const char* itemA;
        bool write;
        bool hold;
    };
    for (const Case& c : {Case{"written values", "attribute<Float64> A (D);", true, false},
                          Case{"written values, held", "attribute<Float64> A (D);", true, true},
                          Case{"no values", "attribute<Float64> A (D);", false, false},
                          Case{"a rule", "attribute<Float64> A (D): Expr = \"E * 1.0\";", false, false},
                          Case{"a rule, held", "attribute<Float64> A (D): Expr = \"E * 1.0\";", false, true}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(std::string("unit<UInt32> D: nrofrows = 2;\n") + c.itemA +
                   "attribute<Float64> B (D): Expr = \"A * 2.0\";\n"
                   "attribute<Float64> E (D): [10, 20];\n"
                   "attribute<Float64> S (D): Expr = \"E + 100.0\";");
        const KEL_TreeItem* a = KEL_TreeItem_GetItem(model.Root(), "A", nullptr);
        const KEL_TreeItem* b = KEL_TreeItem_GetItem(model.Root(), "B", nullptr);
        if (c.write) {
            std::vector<double> given{1, 2};
            KEL_NumericAttr_SetValuesAsFloat64Array(const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(a)), 0, 2,
                                                    given.data());
        }
        // B is calculated before the copy, held or read once as a client without a table does.
        double before[2] = {0, 0};
        if (c.hold)
            model.Values("B");
        else {
            KEL_TreeItem_IncInterestCount(b);
            KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(b), 0, 2, before);
            KEL_TreeItem_DecInterestCount(b);
        }
        model.TakeErrors();
        KEL_TreeItem* copy = KEL_TreeItem_Copy(const_cast<KEL_TreeItem*>(model.Root()),
                                               KEL_TreeItem_GetItem(model.Root(), "S", nullptr), "A");
        EXPECT_EQ(copy, a) << model.TakeErrors();
        EXPECT_STREQ(KEL_TreeItem_GetExpr(a), "E + 100.0");
        EXPECT_THAT(model.Values("A"), ElementsAre(110, 120)) << model.Failure("A");
        EXPECT_THAT(model.Values("B"), ElementsAre(220, 240)) << model.Failure("B");
    }
}

// An integrity check that fails makes the unit made from the checked values fail, and with it what is given in that
// unit. The values of such an item are not read as current, as those from before a change in the session would be:
// the read fails with the item's reason, in the session as after a load of the changed script. An item over units
// that still stand keeps its values beside its failure, either way.
TEST(ScriptChange, ValuesInAUnitThatFailsAfterAChangedCheckAreNotRead) {
    const std::string script = "unit<UInt32> D: nrofrows = 4;\n"
                               "attribute<Int16> A (D): [0, 1, 2, 1];\n"
                               "attribute<Int16> R (D): Expr = \"A + A\"%s;\n"
                               "unit<UInt32> U: Expr = \"unique(R)\";\n"
                               "attribute<U> RL (D): Expr = \"rlookup(R, U/Values)\";\n"
                               "attribute<Int16> Plain (D): Expr = \"R * A\";";
    auto withCheck = [&](const std::string& check) {
        std::string text = script;
        text.replace(text.find("%s"), 2, check);
        return text;
    };
    auto expectFailedRead = [](ScriptModel& model, const char* path) {
        SCOPED_TRACE(path);
        EXPECT_THAT(model.Update(path), testing::HasSubstr("A != A"));
        EXPECT_THAT(model.Values(path), testing::IsEmpty());
        EXPECT_THAT(model.TakeErrors(), testing::HasSubstr("A != A"));
    };
    {
        SCOPED_TRACE("checked in the session");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(withCheck(""));
        EXPECT_THAT(model.Values("RL"), ElementsAre(0, 1, 2, 1));
        EXPECT_THAT(model.Values("Plain"), ElementsAre(0, 2, 8, 2));
        auto* r = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "R", nullptr));
        KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "IntegrityCheck"),
                                        reinterpret_cast<KEL_Object*>(r), "A != A");
        expectFailedRead(model, "RL");
        EXPECT_THAT(model.Update("Plain"), testing::HasSubstr("A != A"));
        EXPECT_THAT(model.Values("Plain"), ElementsAre(0, 2, 8, 2));
    }
    {
        SCOPED_TRACE("checked from the start");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(withCheck(", IntegrityCheck = \"A != A\""));
        expectFailedRead(model, "RL");
        EXPECT_THAT(model.Update("Plain"), testing::HasSubstr("A != A"));
        EXPECT_THAT(model.Values("Plain"), ElementsAre(0, 2, 8, 2));
    }
}

// What is calculated from a unit that fails after a changed check, as a count of a subset of the checked values or a
// sum over an attribute of it, is not read either: its values rest on that unit, in the session as after a load of
// the changed script. What rests on the checked values alone is read beside its failure.
TEST(ScriptChange, ValuesCalculatedFromAUnitThatFailsAfterAChangedCheckAreNotRead) {
    const std::string script = "unit<UInt32> D: nrofrows = 4;\n"
                               "attribute<Int16> A (D): [0, 1, 2, 1];\n"
                               "attribute<Int16> R (D): Expr = \"A + A\"%s;\n"
                               "attribute<Float64> Scaled (D): Expr = \"Float64(R) * 0.5\";\n"
                               "unit<UInt32> S: Expr = \"subset(Scaled >= 0.0)\";\n"
                               "attribute<Float64> Picked (S): Expr = \"lookup(S/nr_OrgEntity, Scaled)\";\n"
                               "parameter<Float64> Counted: Expr = \"Float64(#S)\";\n"
                               "parameter<Float64> Total: Expr = \"sum(Picked) + Float64(#S)\";\n"
                               "parameter<Float64> Direct: Expr = \"sum(Scaled)\";";
    auto withCheck = [&](const std::string& check) {
        std::string text = script;
        text.replace(text.find("%s"), 2, check);
        return text;
    };
    auto expectChanged = [](ScriptModel& model) {
        for (const char* path : {"Counted", "Total"}) {
            SCOPED_TRACE(path);
            EXPECT_THAT(model.Update(path), testing::HasSubstr("A != A"));
            EXPECT_THAT(model.Values(path), testing::IsEmpty());
            EXPECT_THAT(model.TakeErrors(), testing::HasSubstr("A != A"));
        }
        EXPECT_THAT(model.Update("Direct"), testing::HasSubstr("A != A"));
        EXPECT_THAT(model.Values("Direct"), ElementsAre(4));
    };
    {
        SCOPED_TRACE("checked in the session");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(withCheck(""));
        EXPECT_THAT(model.Values("Counted"), ElementsAre(4));
        EXPECT_THAT(model.Values("Total"), ElementsAre(8));
        EXPECT_THAT(model.Values("Direct"), ElementsAre(4));
        auto* r = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "R", nullptr));
        KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "IntegrityCheck"),
                                        reinterpret_cast<KEL_Object*>(r), "A != A");
        expectChanged(model);
    }
    {
        SCOPED_TRACE("checked from the start");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(withCheck(", IntegrityCheck = \"A != A\""));
        expectChanged(model);
    }
}

// A copy onto an item of the same name that gives it other values in the configuration: what is calculated from the
// item follows the new values, as it does in a session on the saved script, whether or not the client held the
// items it read before the copy.
TEST(ScriptChange, AnItemThatACopyGivesOtherValuesIsFollowedByItsConsumers) {
    for (bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held" : "not held");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 2;\n"
                   "attribute<Float64> A (D): [1, 2];\n"
                   "attribute<Float64> B (D): Expr = \"A * 2.0\";\n"
                   "container C { attribute<Float64> A (D): [5, 6]; }");
        EXPECT_THAT(model.Values("B"), ElementsAre(2, 4));
        const KEL_TreeItem* b = KEL_TreeItem_GetItem(model.Root(), "B", nullptr);
        if (!hold)
            while (KEL_TreeItem_GetInterestCount(b) != 0)
                KEL_TreeItem_DecInterestCount(b);
        auto* root = const_cast<KEL_TreeItem*>(model.Root());
        ASSERT_NE(KEL_TreeItem_Copy(root, KEL_TreeItem_GetItem(root, "C/A", nullptr), "A"), nullptr)
            << model.TakeErrors();
        EXPECT_THAT(model.Values("A"), ElementsAre(5, 6));
        EXPECT_THAT(model.Values("B"), ElementsAre(10, 12)) << model.Failure("B");
        // The same values copied again change nothing that was calculated.
        const std::uint32_t changed = KEL_TreeItem_GetLastChangeTS(b);
        ASSERT_NE(KEL_TreeItem_Copy(root, KEL_TreeItem_GetItem(root, "C/A", nullptr), "A"), nullptr);
        EXPECT_EQ(KEL_TreeItem_GetLastChangeTS(b), changed);
        model.SaveAndReload();
        EXPECT_THAT(model.Values("B"), ElementsAre(10, 12)) << model.Failure("B");
    }
}

// An item made in a container under the name of an item further up hides that item from the rules in the container:
// a rule that was calculated before follows the new item, as a session on the saved script does, whether the item
// is made or copied and whether the client holds the rule's item. A rule that does not name it is not made again.
TEST(ScriptChange, ANewItemHidesItsNamesakeFromTheRulesAroundIt) {
    for (bool copy : {false, true})
        for (bool hold : {false, true}) {
            SCOPED_TRACE(std::string(copy ? "copied" : "made") + (hold ? ", held" : ""));
            TempFolder folder;
            ScriptModel model(folder);
            model.Load("unit<UInt32> D: nrofrows = 2;\n"
                       "attribute<Float64> A (D): [1, 2];\n"
                       "attribute<Float64> Other (D): [100, 200];\n"
                       "container C {\n"
                       "  attribute<Float64> R (D): Expr = \"A + 10.0\";\n"
                       "  attribute<Float64> Apart (D): Expr = \"Other + 1.0\";\n"
                       "}");
            EXPECT_THAT(model.Values("C/R"), ElementsAre(11, 12));
            EXPECT_THAT(model.Values("C/Apart"), ElementsAre(101, 201));
            const KEL_TreeItem* r = KEL_TreeItem_GetItem(model.Root(), "C/R", nullptr);
            const KEL_TreeItem* apart = KEL_TreeItem_GetItem(model.Root(), "C/Apart", nullptr);
            if (!hold)
                for (const KEL_TreeItem* item : {r, apart})
                    while (KEL_TreeItem_GetInterestCount(item) != 0)
                        KEL_TreeItem_DecInterestCount(item);
            const std::uint32_t apartChanged = KEL_TreeItem_GetLastChangeTS(apart);
            auto* c = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "C", nullptr));
            const KEL_TreeItem* made = nullptr;
            if (copy)
                made = KEL_TreeItem_Copy(c, KEL_TreeItem_GetItem(model.Root(), "Other", nullptr), "A");
            else {
                KEL_DataItem* item =
                    KEL_CreateDataItem(c, "A", KEL_TreeItem_AsAbstrUnit(model.Item("D")),
                                       KEL_GetDefaultUnit(KEL_Float64Unit_GetStaticClass()), KEL_VC_SINGLE);
                ASSERT_NE(item, nullptr) << model.TakeErrors();
                const std::vector<double> given{5, 6};
                KEL_NumericAttr_SetValuesAsFloat64Array(item, 0, 2, given.data());
                made = KEL_TreeItem_GetItem(c, "A", nullptr);
            }
            ASSERT_NE(made, nullptr) << model.TakeErrors();
            const std::vector<double> expected = copy ? std::vector<double>{110, 210} : std::vector<double>{15, 16};
            EXPECT_EQ(model.Values("C/R"), expected) << model.Failure("C/R");
            EXPECT_EQ(KEL_TreeItem_GetLastChangeTS(apart), apartChanged);
            EXPECT_THAT(model.Values("C/Apart"), ElementsAre(101, 201));
            if (copy) {
                model.SaveAndReload();
                EXPECT_EQ(model.Values("C/R"), expected) << model.Failure("C/R");
            }
        }
}

// A rule that reads the result of another rule follows a change of what that one reads, also after a change elsewhere
// in between, where the client holds none of the items. The item in the middle was first looked at before its rule
// was worked out, and so took a time stamp from before the file that its rule reads; found later, the difference let
// go of its rule as if that had changed, so that the next change passed it by and the item at the end kept the
// values of the old rule.
TEST(ScriptChange, ARuleThatReadsAnotherRulesResultFollowsItAfterAnotherChange) {
    TempFolder folder;
    {
        ScriptModel writer(folder);
        writer.Load("unit<UInt32> F: nrofrows = 4;\ncontainer W: StorageName = \"" + (folder / "t.dbf") +
                    "\" { attribute<Int32> V (F): Expr = \"Int32(id(F)) * Int32(10)\"; }\n");
        ASSERT_EQ(writer.Update("W/V"), "");
    }
    ScriptModel model(folder);
    model.Load("unit<UInt32> T: StorageName = \"" + (folder / "t.dbf") +
               "\", StorageReadOnly = \"True\" { attribute<Int32> V; }\n"
               "unit<UInt32> Half: nrofrows = 2;\n"
               "attribute<Float64> Scaled (T): Expr = \"Float64(T/V) * 0.5\";\n"
               "attribute<Half> Place (T): Expr = \"convert(id(T) % 2, Half)\";\n"
               "attribute<Float64> Top (Half): Expr = \"max(Scaled, Place)\";\n"
               "attribute<Float64> Looked (T): Expr = \"Top[Place]\";\n"
               "parameter<UInt32> Other: Expr = \"1\";");
    const auto readAndLetGo = [&] {
        std::vector<double> values = model.Values("Looked");
        const KEL_TreeItem* looked = model.Item("Looked");
        while (KEL_TreeItem_GetInterestCount(looked) != 0)
            KEL_TreeItem_DecInterestCount(looked);
        return values;
    };
    EXPECT_THAT(readAndLetGo(), ElementsAre(10, 15, 10, 15));
    SetExpr(model, "Other", "2");
    EXPECT_THAT(readAndLetGo(), ElementsAre(10, 15, 10, 15));
    SetExpr(model, "Scaled", "Float64(T/V) * 2.0");
    EXPECT_THAT(readAndLetGo(), ElementsAre(40, 60, 40, 60)) << model.Failure("Looked");
    EXPECT_THAT(model.Values("Top"), ElementsAre(40, 60));
    EXPECT_EQ(model.TakeErrors(), "");
}

// A rule that failed because no item had a name it holds calculates once an item comes under that name, as a
// session on the saved script does: an item that the client makes or renames, named by a path from elsewhere, from
// its own container or through a namespace; and an item that a for-each call makes for a row that its names gained.
// Taking the name away again fails the rules once more.
TEST(ScriptChange, ARuleThatFoundNoItemFindsTheItemThatComesUnderTheName) {
    enum class Way { made, renamed };
    for (Way way : {Way::made, Way::renamed}) {
        SCOPED_TRACE(way == Way::made ? "made" : "renamed");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 2;\n"
                   "container G { attribute<Float64> Old (D): [1, 2]; }\n"
                   "attribute<Float64> ByPath (D): Expr = \"G/New + 10.0\";\n"
                   "container H { attribute<Float64> FromRoot (D): Expr = \"/G/New * 2.0\"; }\n"
                   "container K: Using = \"G\" { attribute<Float64> ByUsing (D): Expr = \"New + 1.0\"; }\n"
                   "attribute<Float64> Both (D): Expr = \"ByPath + H/FromRoot\";");
        for (const char* path : {"ByPath", "H/FromRoot", "K/ByUsing", "Both"})
            EXPECT_NE(model.Failure(path), "") << path;
        model.TakeErrors();
        auto* g = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "G", nullptr));
        if (way == Way::made) {
            KEL_DataItem* made =
                KEL_CreateDataItem(g, "New", KEL_TreeItem_AsAbstrUnit(model.Item("D")),
                                   KEL_GetDefaultUnit(KEL_Float64Unit_GetStaticClass()), KEL_VC_SINGLE);
            ASSERT_NE(made, nullptr) << model.TakeErrors();
            KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(g, "New", nullptr)), "G/Old * 3.0");
        } else
            const_cast<kel::TreeItem*>(KEL_TreeItem_GetItem(g, "Old", nullptr))->ChangeName(kel::ItemName("New"));
        const double a = way == Way::made ? 3 : 1;
        EXPECT_EQ(model.Values("ByPath"), (std::vector<double>{a + 10, 2 * a + 10})) << model.Failure("ByPath");
        EXPECT_EQ(model.Values("H/FromRoot"), (std::vector<double>{2 * a, 4 * a})) << model.Failure("H/FromRoot");
        EXPECT_EQ(model.Values("K/ByUsing"), (std::vector<double>{a + 1, 2 * a + 1})) << model.Failure("K/ByUsing");
        EXPECT_EQ(model.Values("Both"), (std::vector<double>{3 * a + 10, 6 * a + 10})) << model.Failure("Both");
        if (way == Way::renamed) {
            const_cast<kel::TreeItem*>(KEL_TreeItem_GetItem(g, "New", nullptr))->ChangeName(kel::ItemName("Old"));
            for (const char* path : {"ByPath", "H/FromRoot", "K/ByUsing", "Both"})
                EXPECT_NE(model.Failure(path), "") << path;
            model.TakeErrors();
        }
    }
}

TEST(ScriptChange, ARuleThatFoundNoItemFindsTheItemThatAForEachCallMakesForANewRow) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Names: nrofrows = 2;\n"
               "attribute<String> Name (Names): Expr = \"'x' + String(id(Names))\";\n"
               "attribute<String> Rule (Names): Expr = \"String(id(Names)) + '.0 * 2.0'\";\n"
               "container Made: Expr = \"for_each_nedv(Name, Rule, void, Float64)\";\n"
               "parameter<Float64> First: Expr = \"Made/x1 + 1.0\";\n"
               "parameter<Float64> Later: Expr = \"Made/x3 + 1.0\";");
    EXPECT_THAT(model.Values("First"), ElementsAre(3));
    EXPECT_NE(model.Failure("Later"), "");
    model.TakeErrors();
    KEL_NumericUnit_SetRangeAsFloat64(const_cast<KEL_Unit*>(KEL_TreeItem_AsAbstrUnit(model.Item("Names"))), 0, 4);
    EXPECT_THAT(model.Values("Later"), ElementsAre(7)) << model.Failure("Later");
    EXPECT_THAT(model.Values("First"), ElementsAre(3));
}

// An item of a template that is renamed changes the template: the instance made before has the item under its new
// name, as an instance of the saved script does, and a rule that names it there finds it.
TEST(ScriptChange, AnInstanceHasTheRenamedItemOfItsTemplateUnderItsNewName) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 2;\n"
               "attribute<Float64> A (D): [1, 2];\n"
               "container T: IsTemplate = \"True\" {\n"
               "  attribute<Float64> Input (D);\n"
               "  parameter<Float64> Factor: Expr = \"3.0\";\n"
               "}\n"
               "container I: Expr = \"T(A)\";\n"
               "parameter<Float64> Renamed: Expr = \"I/Scale + 1.0\";");
    EXPECT_NE(model.Failure("Renamed"), "");
    model.TakeErrors();
    const_cast<kel::TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "T/Factor", nullptr))
        ->ChangeName(kel::ItemName("Scale"));
    EXPECT_THAT(model.Values("Renamed"), ElementsAre(4)) << model.Failure("Renamed");
}

// The same for a rename in other letters only: the instance made before spells the item as its template now does, and
// a rule that reads the name as a text gives that spelling, as an instance of the saved script does.
TEST(ScriptChange, AnInstanceSpellsTheItemOfItsTemplateRenamedInOtherLetters) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(
        "unit<UInt32> D: nrofrows = 2;\n"
        "attribute<Float64> A (D): [1, 2];\n"
        "container T: IsTemplate = \"True\" {\n"
        "  attribute<Float64> Input (D);\n"
        "  attribute<Float64> scaled (D): Expr = \"Input * 3.0\";\n"
        "}\n"
        "container I: Expr = \"T(A)\";\n"
        "parameter<String> Name: Expr = \"PropValue(I/scaled, 'name') + ' ' + PropValue(I/scaled, 'FullName')\";\n"
        "attribute<Float64> Used (D): Expr = \"I/scaled + 1.0\";");
    EXPECT_THAT(model.Texts("Name"), ElementsAre("scaled /I/scaled"));
    EXPECT_THAT(model.Values("Used"), ElementsAre(4, 7));
    const_cast<kel::TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "T/scaled", nullptr))
        ->ChangeName(kel::ItemName("Scaled"));
    EXPECT_THAT(model.Texts("Name"), ElementsAre("Scaled /I/Scaled"));
    EXPECT_STREQ(KEL_TreeItem_GetName(model.Item("I/scaled")), "Scaled");
    EXPECT_THAT(model.Values("Used"), ElementsAre(4, 7));
    EXPECT_EQ(model.TakeErrors(), "");
}

// Once a rule has failed to find a name, a client that makes many items one by one pays for the names that were
// missed, not for the size of the configuration: making items in a large one takes about as long as in a small one,
// and the rule still finds the item that comes under its name at the end.
TEST(ScriptChange, ItemsMadeAfterARuleMissedANameCostNoWalkOfTheConfiguration) {
    const auto makeItems = [](int containers) {
        TempFolder folder;
        ScriptModel model(folder);
        std::string script = "unit<UInt32> D: nrofrows = 2;\ncontainer T { }\n"
                             "attribute<Float64> Miss (D): Expr = \"T/Missing + 1.0\";\n";
        for (int c = 0; c != containers; ++c) {
            script += fmt::sprintf("container C%d {", c);
            for (int a = 0; a != 100; ++a)
                script += fmt::sprintf(" attribute<Float64> a%d (D): [1, 2];", a);
            script += " }\n";
        }
        model.Load(script);
        EXPECT_NE(model.Failure("Miss"), "");
        model.TakeErrors();
        auto* t = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "T", nullptr));
        const KEL_Unit* domain = KEL_TreeItem_AsAbstrUnit(model.Item("D"));
        const KEL_Unit* values = KEL_GetDefaultUnit(KEL_Float64Unit_GetStaticClass());
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n != 3000; ++n) {
            const std::string name = fmt::sprintf("n%d", n);
            EXPECT_NE(KEL_CreateDataItem(t, name.c_str(), domain, values, KEL_VC_SINGLE), nullptr);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        KEL_CreateDataItem(t, "Missing", domain, values, KEL_VC_SINGLE);
        KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(t, "Missing", nullptr)), "C0/a1 * 5.0");
        EXPECT_EQ(model.Values("Miss"), (std::vector<double>{6, 11})) << model.Failure("Miss");
        return took;
    };
    const auto small = makeItems(1);
    const auto large = makeItems(400);
    EXPECT_LT(large, 4 * small + std::chrono::milliseconds(50))
        << std::chrono::duration<double>(small).count() << " s in 100 items, "
        << std::chrono::duration<double>(large).count() << " s in 40,000";
}

// The same for items that come under the very name that a rule missed, in other containers than the one where the
// rule looks for it, and once the rule has found it: the first item of the name has the rules look again, and those
// that come after it cost no walk, while the rule that still fails on the name finds the item that comes for it at the
// end. So also for a rule that a client holds, which looks again at once and fails on the name anew: the items that
// come elsewhere are not where it looks, for a path as for a single name sought from the rule's container outward.
TEST(ScriptChange, ItemsMadeUnderANameThatARuleMissedCostNoWalkOfTheConfigurationEach) {
    enum class Rule { waiting, held, found };
    const auto makeItems = [](int containers, Rule rule, const char* path) {
        TempFolder folder;
        ScriptModel model(folder);
        std::string script = "unit<UInt32> D: nrofrows = 2;\ncontainer U { }\n"
                             "container T { attribute<Float64> Near (D): Expr = \"Missing + 1.0\"; }\n"
                             "attribute<Float64> Miss (D): Expr = \"T/Missing + 1.0\";\n";
        for (int c = 0; c != containers; ++c) {
            script += fmt::sprintf("container C%d {", c);
            for (int a = 0; a != 100; ++a)
                script += fmt::sprintf(" attribute<Float64> a%d (D): [1, 2];", a);
            script += " }\n";
        }
        model.Load(script);
        // Updated without an interest of the client's, as a client that asked once and let go of it.
        const KEL_TreeItem* miss = KEL_TreeItem_GetItem(model.Root(), path, nullptr);
        KEL_TreeItem_Update(miss);
        EXPECT_TRUE(KEL_TreeItem_IsFailed(miss));
        model.TakeErrors();
        auto* t = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "T", nullptr));
        auto* u = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "U", nullptr));
        const KEL_Unit* domain = KEL_TreeItem_AsAbstrUnit(KEL_TreeItem_GetItem(model.Root(), "D", nullptr));
        const KEL_Unit* values = KEL_GetDefaultUnit(KEL_Float64Unit_GetStaticClass());
        const auto makeFound = [&] {
            KEL_CreateDataItem(t, "Missing", domain, values, KEL_VC_SINGLE);
            KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(t, "Missing", nullptr)), "C0/a1 * 5.0");
        };
        if (rule == Rule::held)
            KEL_TreeItem_IncInterestCount(miss);
        if (rule == Rule::found) {
            makeFound();
            KEL_TreeItem_Update(miss);
            EXPECT_FALSE(KEL_TreeItem_IsFailed(miss)) << KEL_TreeItem_GetFailReason(miss);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n != 3000; ++n) {
            KEL_TreeItem* container = KEL_CreateTreeItem(u, fmt::sprintf("n%d", n).c_str());
            EXPECT_NE(KEL_CreateDataItem(container, "Missing", domain, values, KEL_VC_SINGLE), nullptr);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        if (rule != Rule::found) {
            KEL_TreeItem_Update(miss);
            EXPECT_TRUE(KEL_TreeItem_IsFailed(miss));
            model.TakeErrors();
            makeFound();
        }
        EXPECT_EQ(model.Values(path), (std::vector<double>{6, 11})) << model.Failure(path);
        if (rule == Rule::held)
            KEL_TreeItem_DecInterestCount(miss);
        return took;
    };
    for (const char* path : {"Miss", "T/Near"})
        for (Rule rule : {Rule::waiting, Rule::held, Rule::found}) {
            SCOPED_TRACE(path);
            SCOPED_TRACE(rule == Rule::waiting ? "waiting" : rule == Rule::held ? "held" : "found");
            const auto small = makeItems(1, rule, path);
            const auto large = makeItems(400, rule, path);
            EXPECT_LT(large, 4 * small + std::chrono::milliseconds(50))
                << std::chrono::duration<double>(small).count() << " s in 100 items, "
                << std::chrono::duration<double>(large).count() << " s in 40,000";
        }
}

// A rule that missed a name below a container that refers to another, directly or along a chain, looks below the
// one it leads to: an item that a client makes or renames there is found, while one that comes elsewhere leaves
// the rule waiting.
TEST(ScriptChange, ARuleThatMissedANameBelowAnAliasFindsTheItemThatComesWhereTheAliasLeads) {
    enum class Way { made, renamed };
    for (Way way : {Way::made, Way::renamed}) {
        SCOPED_TRACE(way == Way::made ? "made" : "renamed");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 2;\n"
                   "container G { attribute<Float64> Old (D): [1, 2]; }\n"
                   "container Elsewhere { attribute<Float64> Old (D): [7, 8]; }\n"
                   "container Alias: Expr = \"G\";\n"
                   "container Chain: Expr = \"Alias\";\n"
                   "attribute<Float64> ByAlias (D): Expr = \"Alias/New + 5.0\";\n"
                   "attribute<Float64> ByChain (D): Expr = \"Chain/New * 2.0\";");
        const std::vector<const KEL_TreeItem*> held{model.Item("ByAlias"), model.Item("ByChain")};
        for (const KEL_TreeItem* item : held) {
            KEL_TreeItem_IncInterestCount(item);
            EXPECT_TRUE(KEL_TreeItem_IsFailed(item));
        }
        model.TakeErrors();
        const auto comeUnderNew = [&](const char* container) {
            auto* parent = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), container, nullptr));
            if (way == Way::made)
                KEL_CreateDataItem(parent, "New", KEL_TreeItem_AsAbstrUnit(model.Item("D")),
                                   KEL_GetDefaultUnit(KEL_Float64Unit_GetStaticClass()), KEL_VC_SINGLE);
            else
                const_cast<kel::TreeItem*>(KEL_TreeItem_GetItem(parent, "Old", nullptr))
                    ->ChangeName(kel::ItemName("New"));
        };
        comeUnderNew("Elsewhere");
        for (const KEL_TreeItem* item : held) {
            KEL_TreeItem_Update(item);
            EXPECT_TRUE(KEL_TreeItem_IsFailed(item));
        }
        model.TakeErrors();
        comeUnderNew("G");
        if (way == Way::made)
            KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "G/New", nullptr)),
                                 "Float64(id(D)) + 1.0");
        EXPECT_EQ(model.Values("ByAlias"), (std::vector<double>{6, 7})) << model.Failure("ByAlias");
        EXPECT_EQ(model.Values("ByChain"), (std::vector<double>{2, 4})) << model.Failure("ByChain");
        for (const KEL_TreeItem* item : held)
            KEL_TreeItem_DecInterestCount(item);
    }
}

// A held rule that missed a single name looks again when an item of the name comes where the search for it looks: in
// the rule's container, in one above it or the session's root, in a namespace, in what a namespace refers to or in
// what a container above refers to; and calculates as a session on the saved script does. An item of the name that
// comes elsewhere leaves it waiting.
TEST(ScriptChange, ARuleThatMissedASingleNameFindsTheItemThatComesWhereItsSearchLooks) {
    struct Case {
        const char* place;
        const char* rule;
    };
    const Case cases[] = {{"Outer/Inner", "Outer/Inner/Y"},
                          {"Outer", "Outer/Inner/Y"},
                          {"Src", "Outer/Inner/Y"},
                          {"", "User/Y"},
                          {"Ns", "User/Y"},
                          {"NsRef", "User/Y"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.place ? c.place : "the root");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(
            "unit<UInt32> D: nrofrows = 2;\n"
            "container Src { }\n"
            "container NsRef { }\n"
            "container Ns { }\n"
            "container NsAlias: Expr = \"NsRef\";\n"
            "container Outer: Expr = \"Src\" { container Inner { attribute<Float64> Y (D): Expr = \"New + 1.0\"; } }\n"
            "container User: Using = \"Ns;NsAlias\" { attribute<Float64> Y (D): Expr = \"New + 1.0\"; }\n"
            "container Elsewhere { }\n");
        const std::vector<const KEL_TreeItem*> rules{model.Item("Outer/Inner/Y"), model.Item("User/Y")};
        for (const KEL_TreeItem* rule : rules) {
            KEL_TreeItem_IncInterestCount(rule);
            EXPECT_THAT(KEL_TreeItem_GetFailReason(rule), testing::HasSubstr("Unknown identifier 'New'"));
        }
        model.TakeErrors();
        const auto makeNew = [&](const char* path) {
            auto* parent = const_cast<KEL_TreeItem*>(*path ? model.Item(path) : model.Root());
            KEL_CreateDataItem(parent, "New", KEL_TreeItem_AsAbstrUnit(model.Item("D")),
                               KEL_GetDefaultUnit(KEL_Float64Unit_GetStaticClass()), KEL_VC_SINGLE);
            KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(parent, "New", nullptr)),
                                 "Float64(id(D)) + 1.0");
        };
        makeNew("Elsewhere");
        for (const KEL_TreeItem* rule : rules)
            EXPECT_TRUE(KEL_TreeItem_IsFailed(rule));
        model.TakeErrors();
        makeNew(c.place);
        EXPECT_EQ(model.Values(c.rule), (std::vector<double>{2, 3})) << model.Failure(c.rule);
        model.TakeErrors();
        for (const KEL_TreeItem* rule : rules)
            KEL_TreeItem_DecInterestCount(rule);
    }
}

// A rule of one configuration that waits on a name goes on waiting while an item of that name comes in another
// configuration open beside it, and finds its own item when that comes.
TEST(ScriptChange, ARuleWaitsOnItsNameWhileAnotherConfigurationGainsAnItemOfIt) {
    TempFolder folder;
    ScriptModel first(folder);
    first.Load("unit<UInt32> D: nrofrows = 2;\ncontainer T { }\n"
               "attribute<Float64> Miss (D): Expr = \"T/Missing + 1.0\";\n");
    EXPECT_NE(first.Failure("Miss"), "");
    first.TakeErrors();
    TempFolder otherFolder;
    ScriptModel second(otherFolder);
    second.Load("unit<UInt32> D: nrofrows = 2;\ncontainer T { }\n");
    const KEL_Unit* values = KEL_GetDefaultUnit(KEL_Float64Unit_GetStaticClass());
    EXPECT_NE(KEL_CreateDataItem(const_cast<KEL_TreeItem*>(second.Item("T")), "Missing",
                                 KEL_TreeItem_AsAbstrUnit(second.Item("D")), values, KEL_VC_SINGLE),
              nullptr);
    auto* t = const_cast<KEL_TreeItem*>(first.Item("T"));
    KEL_CreateDataItem(t, "Missing", KEL_TreeItem_AsAbstrUnit(first.Item("D")), values, KEL_VC_SINGLE);
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(t, "Missing", nullptr)), "Float64(id(D))");
    EXPECT_EQ(first.Values("Miss"), (std::vector<double>{1, 2})) << first.Failure("Miss");
}

namespace {

/// The four values of an attribute through the exported functions, without an interest of the caller (the model's
/// own reads take one in each item they meet); empty when the read or the attribute fails.
std::vector<double> ReadUnheld(ScriptModel& model, const char* path) {
    return UnheldValues(model, KEL_TreeItem_GetItem(model.Root(), path, nullptr), 4);
}

} // namespace

// A client holds an item while giving it a rule over an attribute whose supplier was invalidated since it was last
// read. The new rule's calculator, determined again when the attribute followed that change, let go of the result
// that the item referred to, while the item, changed later than the supplier, kept referring to it: the update
// reported the item done and every read failed with "Cannot obtain a DataReadLock". The item follows its rule's
// result, and the update and the reads give the values, as they do when nobody holds the item.
TEST(ScriptChange, AHeldItemGivenARuleOverAChangedSupplierReadsItsValues) {
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "held while the rule changes" : "not held");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> D: nrofrows = 4;\n"
                   "attribute<Float64> A (D): [1.5, 2.5, 3.5, 4.5];\n"
                   "attribute<Float64> E (D): Expr = \"A + 1.0\";\n"
                   "attribute<Float64> B (D): Expr = \"E\";\n"
                   "attribute<Float64> R (D): Expr = \"A * 3.0\";");
        const auto item = [&](const char* path) { return KEL_TreeItem_GetItem(model.Root(), path, nullptr); };
        EXPECT_THAT(ReadUnheld(model, "E"), ElementsAre(2.5, 3.5, 4.5, 5.5));
        Invalidate(model, "E");
        if (held)
            KEL_TreeItem_IncInterestCount(item("R"));
        SetExpr(model, "R", "B + A");
        if (held)
            KEL_TreeItem_DecInterestCount(item("R"));
        for (int update = 0; update != 2; ++update) {
            SCOPED_TRACE(update);
            KEL_TreeItem_Update(item("R"));
            EXPECT_FALSE(KEL_TreeItem_IsFailed(item("R"))) << KEL_TreeItem_GetFailReason(item("R"));
            EXPECT_THAT(ReadUnheld(model, "R"), ElementsAre(4.0, 6.0, 8.0, 10.0));
        }
        EXPECT_THAT(ReadUnheld(model, "B"), ElementsAre(2.5, 3.5, 4.5, 5.5));
        EXPECT_EQ(model.TakeErrors(), "");
        model.Close();
    }
}
