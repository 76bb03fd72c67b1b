// loop and iterate: the chains of items they make, called through the registry and run from a script.
#include "operators/OperatorTestSupport.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <string>
#include <vector>

namespace kel::test {
namespace {

class LoopOperatorsTest : public OperatorTest {
protected:
    static std::string Rule(const TreeItem* container, const char* path) {
        const TreeItem* item = container->GetConstItem(TokenID(path));
        return item ? std::string(item->GetExpr().view()) : std::string("<missing ") + path + ">";
    }
    static std::vector<std::string> SubNames(const TreeItem* container) {
        std::vector<std::string> names;
        for (const TreeItem* sub = container->GetFirstSubItem(); sub; sub = sub->GetNextItem())
            names.emplace_back(sub->GetName());
        return names;
    }
    TreeItem* Template(const char* name) {
        TreeItem* templ = m_Root->CreateItemFromPath(name);
        templ->SetIsTemplate();
        return templ;
    }
};

TEST_F(LoopOperatorsTest, LoopChainsTheIterationsThroughTheTemplatesName) {
    TreeItem* templ = Template("loopStep");
    const TreeItem* none = Call("loop", {templ, Param<UInt16>("loopZero", 0)}, false);
    EXPECT_EQ(SubNames(none), std::vector<std::string>{"lastIter"});
    EXPECT_EQ(Rule(none, "lastIter"), "loopStep");

    const TreeItem* three = Call("loop", {templ, Param<UInt16>("loopThree", 3)}, false);
    EXPECT_EQ(SubNames(three), (std::vector<std::string>{"iter0", "iter1", "iter2", "lastIter"}));
    EXPECT_EQ(Rule(three, "iter0"), "loopStep(UInt16(0))");
    EXPECT_EQ(Rule(three, "iter2"), "loopStep(UInt16(2),iter1/nextValue)");
    EXPECT_EQ(Rule(three, "lastIter"), "iter2");
}

TEST_F(LoopOperatorsTest, TheChainsItemsKeepTheirOwnSpellingWhateverTheProcessMetFirst) {
    // Names are found without regard to case; a name's token keeps the spelling that the process met first.
    for (const char* other : {"LASTITER", "ITER1", "LASTVALUE"})
        m_Root->CreateItemFromPath(other);
    TreeItem* templ = Template("spelledStep");
    const TreeItem* two = Call("loop", {templ, Param<UInt16>("spelledTwo", 2)}, false);
    EXPECT_EQ(SubNames(two), (std::vector<std::string>{"iter0", "iter1", "lastIter"}));
    const AbstrDataItem* noNames = Attr<SharedStr>("spelledNoNames", Domain("spelledNone", 0), {});
    const AbstrDataItem* initial = Attr<SharedStr>("spelledStart", DefaultUnit<Void>(), {SharedStr("0")});
    const TreeItem* none = Call("iterate", {noNames, templ, initial}, false);
    EXPECT_EQ(SubNames(none), std::vector<std::string>{"lastValue"});
}

TEST_F(LoopOperatorsTest, LoopRefusesAnUndefinedCountAndAStopValueThatIsNoCondition) {
    TreeItem* templ = Template("loopChecked");
    EXPECT_TRUE(TextOf([&] {
                    Call("loop", {templ, Param<UInt16>("loopUndef", UInt16(0xFFFF))}, false);
                }).starts_with("Loop"));
    EXPECT_NE(TextOf([&] {
                  Call("loop", {templ, Param<UInt16>("loopUndef2", UInt16(0xFFFF))}, false);
              }).find("Nr iterations is undefined"),
              std::string::npos);
    CreateDataItem(templ, TokenID("stopValue"), DefaultUnit<Void>(), DefaultUnit<UInt32>());
    const TreeItem* count = Param<UInt16>("loopOne", 1);
    EXPECT_NO_THROW(Call("loop", {templ, count}, false)); // only a calculation checks stopValue
    EXPECT_NE(TextOf([&] {
                  Call("loop", {templ, count}, true);
              }).find("Cannot cast to the requested type"),
              std::string::npos);
}

TEST_F(LoopOperatorsTest, IterateFeedsEachCopyThePreviousNextValue) {
    TreeItem* templ = Template("iterStep");
    templ->CreateItemFromPath("inValue");
    templ->CreateItemFromPath("nextValue");
    const AbstrUnit* domain = Domain("iterYears", 2);
    const AbstrDataItem* names = Attr<SharedStr>("iterNames", domain, {SharedStr("y2020"), SharedStr("y2021")});
    const AbstrDataItem* initial = Attr<SharedStr>("iterStart", DefaultUnit<Void>(), {SharedStr("startValue")});
    const TreeItem* chain = Call("iterate", {names, templ, initial}, false);
    EXPECT_EQ(SubNames(chain), (std::vector<std::string>{"y2020", "y2021", "lastValue"}));
    EXPECT_EQ(Rule(chain, "y2020/inValue"), "startValue");
    EXPECT_EQ(Rule(chain, "y2021/inValue"), "y2020/nextValue");
    EXPECT_EQ(Rule(chain, "lastValue"), "y2021/nextValue");

    const AbstrDataItem* noNames = Attr<SharedStr>("iterNoNames", Domain("iterNone", 0), {});
    const TreeItem* empty = Call("iterate", {noNames, templ, initial}, false);
    EXPECT_EQ(SubNames(empty), std::vector<std::string>{"lastValue"});
    EXPECT_EQ(Rule(empty, "lastValue"), "startValue");
}

TEST_F(LoopOperatorsTest, IterateRefusesANamelessCopy) {
    TreeItem* templ = Template("iterNameless");
    const AbstrDataItem* names =
        Attr<SharedStr>("iterBadNames", Domain("iterBad", 2), {SharedStr("ok"), SharedStr("")});
    const AbstrDataItem* initial = Attr<SharedStr>("iterBadStart", DefaultUnit<Void>(), {SharedStr("0")});
    EXPECT_NE(TextOf([&] {
                  Call("iterate", {names, templ, initial}, false);
              }).find("Failed to instantiate"),
              std::string::npos);
}

// ---- from a script

/// The template of the chain: Curr takes the value that flows in, nextValue gives the one that flows out.
constexpr const char* c_DoublerTemplate = "container Doubler: IsTemplate = \"True\" {\n"
                                          "  parameter<Float64> Curr: Expr = \"10.0\";\n"
                                          "  parameter<Float64> nextValue: Expr = \"Curr * 2.0 + 1.0\";\n"
                                          "}\n";

const std::string c_Doubler =
    std::string("unit<UInt32> Years: nrofrows = 3 { attribute<String> Key: ['y1', 'y2', 'y3']; }\n") +
    c_DoublerTemplate;

TEST(LoopFromScript, IterateChainsTheCopiesOfTheTemplate) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(std::string(c_Doubler) +
               "container Chain: Expr = \"iterate(Years/Key, Doubler, '3.0')\";\n"
               "unit<UInt32> NoYears: nrofrows = 0 { attribute<String> Key: Expr = \"String(id(NoYears))\"; }\n"
               "container Unrolled: Expr = \"iterate(NoYears/Key, Doubler, '3.0')\";\n");
    EXPECT_EQ(model.Values("Chain/lastValue"), std::vector<double>{31});
    EXPECT_EQ(model.Values("Chain/y1/nextValue"), std::vector<double>{7});
    EXPECT_EQ(model.Values("Chain/y2/Curr"), std::vector<double>{7});
    EXPECT_EQ(model.Values("Chain/y2/nextValue"), std::vector<double>{15});
    EXPECT_EQ(model.Values("Chain/y3/nextValue"), std::vector<double>{31});
    EXPECT_EQ(model.Children("Chain"), (std::vector<std::string>{"y1", "y2", "y3", "lastValue"}));
    // No names: the outcome is the initial value.
    EXPECT_EQ(model.Children("Unrolled"), std::vector<std::string>{"lastValue"});
    EXPECT_EQ(model.Values("Unrolled/lastValue"), std::vector<double>{3});

    // Another initial value gives another chain.
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Chain")), "iterate(Years/Key, Doubler, '5.0')");
    EXPECT_EQ(model.Values("Chain/y1/nextValue"), std::vector<double>{11});
    EXPECT_EQ(model.Values("Chain/lastValue"), std::vector<double>{47});
}

TEST(LoopFromScript, IterateCarriesAttributesAndValuesOfNestedItems) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Years: nrofrows = 3 { attribute<String> Key: ['y1', 'y2', 'y3']; }\n"
               "unit<UInt32> Plots: nrofrows = 2;\n"
               "attribute<Float64> Start (Plots): [1.0, 2.0];\n"
               "container Grow: IsTemplate = \"True\" {\n"
               "  attribute<Float64> Curr (Plots): Expr = \"Start\";\n"
               "  attribute<Float64> nextValue (Plots): Expr = \"Curr * 3.0\";\n"
               "}\n"
               "container Growth: Expr = \"iterate(Years/Key, Grow, 'Start + 1.0')\";\n"
               "container Step: IsTemplate = \"True\" {\n"
               "  parameter<Int32> In: Expr = \"Int32(0)\";\n"
               "  container Inner { parameter<Int32> Twice: Expr = \"../In * Int32(2)\"; }\n"
               "  parameter<Int32> nextValue: Expr = \"Inner/Twice + Int32(1)\";\n"
               "}\n"
               "container Scenario { container Steps: Expr = \"iterate(Years/Key, Step, 'Int32(1)')\"; }\n");
    EXPECT_EQ(model.Values("Growth/y1/Curr"), (std::vector<double>{2, 3}));
    EXPECT_EQ(model.Values("Growth/y2/nextValue"), (std::vector<double>{18, 27}));
    EXPECT_EQ(model.Values("Growth/lastValue"), (std::vector<double>{54, 81}));
    EXPECT_EQ(model.Values("Scenario/Steps/y1/Inner/Twice"), std::vector<double>{2});
    EXPECT_EQ(model.Values("Scenario/Steps/y2/nextValue"), std::vector<double>{7});
    EXPECT_EQ(model.Values("Scenario/Steps/lastValue"), std::vector<double>{15});
}

/// A template that takes its iteration's number and the previous iteration's value.
constexpr const char* c_StepTemplate = "container Step: IsTemplate = \"True\" {\n"
                                       "  parameter<UInt16> Nr;\n"
                                       "  parameter<Float64> Prev: Expr = \"1.0\";\n"
                                       "  parameter<Float64> nextValue: Expr = \"Prev * 2.0 + Float64(Nr)\";\n"
                                       "}\n";

/// A loop of three iterations of that template.
const std::string c_ThreeSteps = std::string(c_StepTemplate) + "container Run: Expr = \"loop(Step, UInt16(3))\";\n";

TEST(LoopFromScript, LoopPassesEachIterationItsNumberAndThePreviousValue) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_ThreeSteps);
    EXPECT_EQ(model.Children("Run"), (std::vector<std::string>{"iter0", "iter1", "iter2", "lastIter"}));
    EXPECT_EQ(model.Values("Run/iter0/nextValue"), std::vector<double>{2});
    EXPECT_EQ(model.Values("Run/iter1/Prev"), std::vector<double>{2});
    EXPECT_EQ(model.Values("Run/iter2/Nr"), std::vector<double>{2});
    EXPECT_EQ(model.Values("Run/lastIter/nextValue"), std::vector<double>{12});
}

// A new rule for a call fills its existing instance again, also while items of the instance are held.
TEST(LoopFromScript, ANewCallFillsTheHeldItemsOfItsInstanceAgain) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("container Scale: IsTemplate = \"True\" {\n"
               "  parameter<Float64> Factor;\n"
               "  parameter<Float64> Result: Expr = \"Factor * 2.0\";\n"
               "}\n"
               "container One: Expr = \"Scale(3.0)\";\n");
    EXPECT_EQ(model.Values("One/Result"), std::vector<double>{6});
    EXPECT_EQ(model.Values("One/Factor"), std::vector<double>{3});

    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("One")), "Scale(4.0)");
    EXPECT_EQ(model.Values("One/Factor"), std::vector<double>{4});
    EXPECT_EQ(model.Values("One/Result"), std::vector<double>{8});
    EXPECT_EQ(model.Failure("One/Result"), "");

    // And again, with the items held since the last call.
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("One")), "Scale(1.5)");
    EXPECT_EQ(model.Values("One/Result"), std::vector<double>{3});
    EXPECT_EQ(model.Values("One/Factor"), std::vector<double>{1.5});
    EXPECT_EQ(model.TakeErrors(), "");
}

// A loop that grows while items of two of its iterations are held calculates its new iterations.
TEST(LoopFromScript, AGrownLoopCalculatesItsNewIterationsWhileOthersAreHeld) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_ThreeSteps);
    EXPECT_EQ(model.Values("Run/lastIter/nextValue"), std::vector<double>{12});
    EXPECT_EQ(model.Values("Run/iter1/Prev"), std::vector<double>{2});

    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(model.Item("Run")), "loop(Step, UInt16(4))");
    EXPECT_EQ(model.Values("Run/iter3/Nr"), std::vector<double>{3});
    EXPECT_EQ(model.Values("Run/iter3/Prev"), std::vector<double>{12});
    EXPECT_EQ(model.Values("Run/lastIter/nextValue"), std::vector<double>{27});
    EXPECT_EQ(model.Values("Run/iter1/Prev"), std::vector<double>{2});
    EXPECT_EQ(model.TakeErrors(), "");
}

// ---- a changed supplier

/// A change made through the exported functions, as a client makes it.
struct ModelChange {
    enum Kind { rule, written_text, written_uint16, written_float64, param_added, item_copied, item_removed } kind;
    const char* path;
    const char* text;
    std::uint32_t index = 0;
    /// For an added parameter: the parameter whose values unit it takes, as a client passes a unit; for a copied
    /// item: the item copied.
    const char* like = "";

    void Apply(ScriptModel& model) const {
        const std::string full = path;
        const std::string parent = full.substr(0, full.rfind('/'));
        if (kind == item_copied) {
            auto* holder = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), parent.c_str(), nullptr));
            const KEL_TreeItem* source = KEL_TreeItem_GetItem(model.Root(), like, nullptr);
            ASSERT_NE(holder, nullptr) << parent;
            ASSERT_NE(source, nullptr) << like;
            ASSERT_NE(KEL_TreeItem_Copy(holder, source, full.substr(full.rfind('/') + 1).c_str()), nullptr) << path;
            return;
        }
        if (kind == item_removed) {
            KEL_TreeItem_SetAutoDelete(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr)));
            ASSERT_EQ(KEL_TreeItem_GetItem(model.Root(), path, nullptr), nullptr) << path;
            return;
        }
        if (kind == param_added) {
            auto* holder = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), parent.c_str(), nullptr));
            const KEL_DataItem* sample =
                KEL_TreeItem_AsAbstrDataItem(KEL_TreeItem_GetItem(model.Root(), like, nullptr));
            ASSERT_NE(holder, nullptr) << parent;
            ASSERT_NE(sample, nullptr) << like;
            KEL_DataItem* added = KEL_CreateParam(holder, full.substr(full.rfind('/') + 1).c_str(),
                                                  KEL_Param_GetValueUnit(sample), KEL_VC_SINGLE);
            ASSERT_NE(added, nullptr) << path;
            KEL_TreeItem_SetExpr(added, text);
            return;
        }
        auto* item = const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), path, nullptr));
        ASSERT_NE(item, nullptr) << path;
        auto* data = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(item));
        switch (kind) {
        case rule: KEL_TreeItem_SetExpr(item, text); break;
        case written_text: KEL_AnyDataItem_SetValueAsCharArray(data, index, text); break;
        case written_uint16: KEL_UInt16Param_SetValue(data, std::uint16_t(std::stoul(text))); break;
        case written_float64: KEL_Float64Param_SetValue(data, std::stod(text)); break;
        case param_added:
        case item_copied:
        case item_removed: break;
        }
    }
};

struct ReadBack {
    const char* path;
    std::vector<double> values;
};

struct SupplierChangeCase {
    const char* name;
    /// The model: the declarations of the case, then those that the cases share.
    const char* script;
    std::string shared;
    std::vector<ReadBack> before;
    ModelChange change;
    std::vector<ReadBack> after;
    /// The sub-items of one container after a change made once they were read, in order; none to check when the path
    /// is empty.
    const char* container = "";
    std::vector<std::string> children = {};
};

const std::string c_Step = std::string(c_StepTemplate) + "container L: Expr = \"loop(Step, N)\";\n"
                                                         "parameter<Float64> Out: Expr = \"L/lastIter/nextValue\";\n";

const std::string c_Years = "parameter<UInt32> NrYears: [2];\n"
                            "unit<UInt32> Years: Expr = \"range(UInt32, 0, NrYears)\" {\n"
                            "  attribute<String> Key: Expr = \"'y' + String(id(Years))\";\n"
                            "}\n"
                            "unit<UInt32> Given: nrofrows = 2 { attribute<String> Key: ['g0', 'g1']; }\n" +
                            std::string(c_DoublerTemplate) +
                            "container Grown: Expr = \"iterate(Years/Key, Doubler, '3.0')\";\n"
                            "container Named: Expr = \"iterate(Given/Key, Doubler, '3.0')\";\n";

constexpr const char* c_Scenarios =
    "unit<UInt32> Sc: nrofrows = 2 {\n"
    "  attribute<String> Name: ['a', 'b'];\n"
    "  attribute<String> Rule: ['1.0', '2.0'];\n"
    "  attribute<String> Kind: ['Small', 'Large'];\n"
    "  attribute<String> Other: ['c', 'a'];\n"
    "}\n"
    "parameter<String> OneRule: Expr = \"'3.0'\";\n"
    "container Given: Expr = \"for_each_nedv(Sc/Name, Sc/Rule, void, Float64)\";\n"
    "container Shared: Expr = \"for_each_nedv(Sc/Name, OneRule, void, Float64)\";\n"
    "container Cell: IsTemplate = \"True\" { parameter<Float64> V: Expr = \"2.0\"; }\n"
    "container Copies: Expr = \"for_each_nt(Sc/Name, Cell)\";\n"
    "container Cells {\n"
    "  container Small: IsTemplate = \"True\" { parameter<Float64> V: Expr = \"1.0\"; }\n"
    "  container Large: IsTemplate = \"True\" { parameter<Float64> V: Expr = \"10.0\"; }\n"
    "}\n"
    "container ByKind: Expr = \"for_each_ntn(Sc/Name, Cells, Sc/Kind)\";\n"
    "container ByLetters: Expr = \"for_each_ind('nedv', Sc/Name, Sc/Rule, void, Float64)\";\n";

constexpr const char* c_Tpl = "container Tpl: IsTemplate = \"True\" {\n"
                              "  parameter<Float64> In;\n"
                              "  parameter<Float64> Out: Expr = \"In * 2.0\";\n"
                              "}\n"
                              "container I1: Expr = \"Tpl(2.0)\";\n"
                              "container Inner { container I2: Expr = \"Tpl(5.0)\"; }\n";

/// A template whose items have data blocks, and instances with and without an argument.
constexpr const char* c_BlockTpl = "container Tpl: IsTemplate = \"True\" {\n"
                                   "  parameter<Float64> In: [1.0];\n"
                                   "  parameter<Float64> Factor: [3.0];\n"
                                   "  unit<UInt32> D: nrofrows = 3;\n"
                                   "  attribute<Float64> A (D): [1.0, 2.0, 3.0];\n"
                                   "  attribute<String> Name (D): ['a', 'b', 'c'];\n"
                                   "  parameter<Float64> Out: Expr = \"In * Factor\";\n"
                                   "  parameter<Float64> SumA: Expr = \"sum(A) * Factor\";\n"
                                   "  parameter<UInt32> NrB: Expr = \"sum(UInt32(Name == 'b'))\";\n"
                                   "}\n"
                                   "container I1: Expr = \"Tpl()\";\n"
                                   "container Inner { container I2: Expr = \"Tpl(2.0)\"; }\n"
                                   "container Step: IsTemplate = \"True\" {\n"
                                   "  parameter<UInt16> Nr;\n"
                                   "  parameter<Float64> Prev: Expr = \"1.0\";\n"
                                   "  parameter<Float64> Add: [1.0];\n"
                                   "  parameter<Float64> nextValue: Expr = \"Prev * 2.0 + Add\";\n"
                                   "}\n"
                                   "container L: Expr = \"loop(Step, UInt16(2))\";\n";

/// Results whose sub-items the rules of other items name.
constexpr const char* c_SubItemsOfResults = "unit<UInt32> D: nrofrows = 5;\n"
                                            "attribute<Float64> V (D): [0.1, 0.9, 0.5, 0.8, 0.2];\n"
                                            "parameter<Float64> Th: [0.6];\n"
                                            "unit<UInt32> S: Expr = \"subset(V > Th)\";\n"
                                            "attribute<Float64> SV (S): Expr = \"V[S/nr_OrgEntity] * 2.0\";\n"
                                            "unit<SPoint> G: Range = \"[{0, 0}, {2, 3})\";\n"
                                            "attribute<UInt8> Cells (G): [1, 1, 2, 2, 1, 1];\n"
                                            "unit<UInt32> Patches: Expr = \"district(Cells)\";\n"
                                            "attribute<UInt32> Twice (G): Expr = \"UInt32(Patches/Districts) * 2\";\n"
                                            "unit<UInt32> Nodes: nrofrows = 3;\n"
                                            "unit<UInt32> Links: nrofrows = 2;\n"
                                            "attribute<Float64> Imp (Links): [1, 2];\n"
                                            "attribute<Nodes> F (Links): [0, 1];\n"
                                            "attribute<Nodes> T (Links): [1, 2];\n"
                                            "unit<UInt32> Starts: nrofrows = 1;\n"
                                            "attribute<Nodes> Start (Starts): [0];\n"
                                            "attribute<Float64> Cost (Nodes): Expr = \"dijkstra(Imp, F, T, Start)\";\n"
                                            "attribute<Links> Back (Nodes): Expr = \"Cost/TraceBack\";\n";

const SupplierChangeCase c_SupplierChanges[] = {
    {"a loop's count written",
     "parameter<UInt16> N: [2];",
     c_Step,
     {{"Out", {5}}},
     {ModelChange::written_uint16, "N", "4"},
     {{"Out", {27}}, {"L/iter3/Nr", {3}}, {"L/iter3/Prev", {12}}, {"L/iter1/nextValue", {5}}},
     "L",
     {"iter0", "iter1", "lastIter", "iter2", "iter3"}},
    {"a loop's count written as text",
     "parameter<UInt16> N: [2];",
     c_Step,
     {{"Out", {5}}},
     {ModelChange::written_text, "N", "3"},
     {{"Out", {12}}, {"L/lastIter/Nr", {2}}}},
    {"a loop's count by a new rule",
     "parameter<UInt16> N: Expr = \"UInt16(2)\";",
     c_Step,
     {{"Out", {5}}},
     {ModelChange::rule, "N", "UInt16(4)"},
     {{"Out", {27}}, {"L/iter2/nextValue", {12}}}},
    // The iterations past the new count go, as a fresh load would not make them; the last iteration is the new
    // last one.
    {"a loop shrunk",
     "parameter<UInt16> N: [3];",
     c_Step,
     {{"Out", {12}}},
     {ModelChange::written_uint16, "N", "1"},
     {{"Out", {2}}, {"L/lastIter/Nr", {0}}},
     "L",
     {"iter0", "lastIter"}},
    {"a loop's template changed",
     "parameter<UInt16> N: [2];",
     c_Step,
     {{"Out", {5}}},
     {ModelChange::rule, "Step/nextValue", "Prev * 3.0 + Float64(Nr)"},
     {{"Out", {10}}, {"L/iter0/nextValue", {3}}}},
    {"the names unit of an iterate grown",
     "",
     c_Years,
     {{"Grown/lastValue", {15}}},
     {ModelChange::written_text, "NrYears", "3"},
     {{"Grown/lastValue", {31}}, {"Grown/y2/Curr", {15}}},
     "Grown",
     {"y0", "y1", "lastValue", "y2"}},
    {"a name of an iterate written",
     "",
     c_Years,
     {{"Named/lastValue", {15}}, {"Named/g1/Curr", {7}}},
     {ModelChange::written_text, "Given/Key", "h1", 1},
     {{"Named/h1/Curr", {7}}, {"Named/h1/nextValue", {15}}, {"Named/lastValue", {15}}},
     "Named",
     // g1 is no longer made: it goes, also where what was calculated from it before the change still holds it.
     {"g0", "lastValue", "h1"}},
    {"an iterate's template changed",
     "",
     c_Years,
     {{"Named/lastValue", {15}}},
     {ModelChange::rule, "Doubler/nextValue", "Curr * 3.0"},
     {{"Named/lastValue", {27}}, {"Grown/y0/nextValue", {9}}}},
    {"an iterate's template changed, its outcome read by a rule",
     "parameter<Float64> Outcome: Expr = \"Named/lastValue\";",
     c_Years,
     {{"Outcome", {15}}},
     {ModelChange::rule, "Doubler/nextValue", "Curr * 3.0"},
     {{"Outcome", {27}}}},
    {"a loop's template changed, its outcome read by a rule",
     "parameter<UInt16> N: [2];\nparameter<Float64> Outcome: Expr = \"L/lastIter/nextValue * 2.0\";",
     c_Step,
     {{"Outcome", {10}}},
     {ModelChange::rule, "Step/nextValue", "Prev * 3.0 + Float64(Nr)"},
     {{"Outcome", {20}}}},
    {"a rule of a for-each written",
     "",
     c_Scenarios,
     {{"Given/b", {2}}, {"Given/a", {1}}, {"ByLetters/b", {2}}},
     {ModelChange::written_text, "Sc/Rule", "5.0", 1},
     {{"Given/b", {5}}, {"Given/a", {1}}, {"ByLetters/b", {5}}}},
    {"the calculated rule of a for-each changed",
     "",
     c_Scenarios,
     {{"Shared/a", {3}}, {"Shared/b", {3}}},
     {ModelChange::rule, "OneRule", "'Float64(7)'"},
     {{"Shared/a", {7}}, {"Shared/b", {7}}}},
    {"the template of a for-each changed",
     "",
     c_Scenarios,
     {{"Copies/b/V", {2}}},
     {ModelChange::rule, "Cell/V", "6.0"},
     {{"Copies/a/V", {6}}, {"Copies/b/V", {6}}}},
    {"the template of a for-each changed, its copies read by a rule",
     "parameter<Float64> Outcome: Expr = \"Copies/a/V + Copies/b/V\";",
     c_Scenarios,
     {{"Outcome", {4}}},
     {ModelChange::rule, "Cell/V", "6.0"},
     {{"Outcome", {12}}}},
    {"a template named by a for-each changed",
     "",
     c_Scenarios,
     {{"ByKind/a/V", {1}}, {"ByKind/b/V", {10}}},
     {ModelChange::rule, "Cells/Large/V", "20.0"},
     {{"ByKind/a/V", {1}}, {"ByKind/b/V", {20}}}},
    {"a template's item changed",
     "",
     c_Tpl,
     {{"I1/Out", {4}}, {"Inner/I2/Out", {10}}},
     {ModelChange::rule, "Tpl/Out", "In * 10.0"},
     {{"I1/Out", {20}}, {"Inner/I2/Out", {50}}}},
    {"a template's item changed, its instances read by a rule",
     "parameter<Float64> Outcome: Expr = \"I1/Out + Inner/I2/Out\";",
     c_Tpl,
     {{"Outcome", {14}}},
     {ModelChange::rule, "Tpl/Out", "In * 10.0"},
     {{"Outcome", {70}}}},
    // Values written into a data block of a template are those of its instances and its loops.
    // A parameter that a client adds to a template, with a unit rather than a unit name, reaches its instances.
    {"a parameter added to a template",
     "",
     c_Tpl,
     {{"I1/Out", {4}}},
     {ModelChange::param_added, "Tpl/Extra", "Out + 1.0", 0, "Tpl/Out"},
     {{"I1/Extra", {5}}, {"Inner/I2/Extra", {11}}}},
    // An item that a client copies into a template, which sets no rule of its own, reaches the instances and the
    // copies that a for-each makes of the template, as a load of the changed model makes them.
    {"an item copied into a template",
     "",
     c_Tpl,
     {{"I1/Out", {4}}},
     {ModelChange::item_copied, "Tpl/Again", "", 0, "Tpl/Out"},
     {{"I1/Again", {4}}, {"Inner/I2/Again", {10}}}},
    {"an item copied into the template of a for-each",
     "",
     c_Scenarios,
     {{"Copies/b/V", {2}}},
     {ModelChange::item_copied, "Cell/W", "", 0, "Cell/V"},
     {{"Copies/a/W", {2}}, {"Copies/b/W", {2}}},
     "Copies/b",
     {"V", "W"}},
    {"an item copied into a template named by a for-each",
     "",
     c_Scenarios,
     {{"ByKind/b/V", {10}}},
     {ModelChange::item_copied, "Cells/Large/W", "", 0, "Cells/Large/V"},
     {{"ByKind/b/W", {10}}, {"ByKind/a/V", {1}}}},
    // An item taken out of a template leaves its instances, and the next item takes its argument, as a load of the
    // changed model makes them.
    {"an item taken out of a template",
     "",
     c_Tpl,
     {{"I1/Out", {4}}},
     {ModelChange::item_removed, "Tpl/In", ""},
     {{"I1/Out", {2}}, {"Inner/I2/Out", {5}}},
     "I1",
     {"Out"}},
    {"a template's data block written as text",
     "",
     c_BlockTpl,
     {{"I1/Out", {3}}, {"I1/Factor", {3}}},
     {ModelChange::written_text, "Tpl/Factor", "5"},
     {{"I1/Out", {5}}, {"I1/Factor", {5}}, {"Inner/I2/Out", {10}}, {"I1/SumA", {30}}}},
    {"a template's data block written through the parameter",
     "",
     c_BlockTpl,
     {{"Inner/I2/Out", {6}}},
     {ModelChange::written_float64, "Tpl/Factor", "0.5"},
     {{"Inner/I2/Out", {1}}, {"I1/Out", {0.5}}, {"I1/SumA", {3}}}},
    {"an element of a template's attribute written",
     "",
     c_BlockTpl,
     {{"I1/SumA", {18}}, {"Inner/I2/A", {1, 2, 3}}},
     {ModelChange::written_text, "Tpl/A", "7", 1},
     {{"I1/SumA", {33}}, {"Inner/I2/A", {1, 7, 3}}}},
    {"a text of a template's attribute written",
     "",
     c_BlockTpl,
     {{"I1/NrB", {1}}},
     {ModelChange::written_text, "Tpl/Name", "b", 2},
     {{"I1/NrB", {2}}, {"Inner/I2/NrB", {2}}}},
    {"a loop's template's data block written",
     "",
     c_BlockTpl,
     {{"L/lastIter/nextValue", {7}}},
     {ModelChange::written_float64, "Step/Add", "3"},
     {{"L/lastIter/nextValue", {13}}, {"L/iter0/nextValue", {5}}}},
    // A rule that names a sub-item of another item's result reads the sub-item of that item's result as it is now.
    {"the condition of a subset whose sub-item is named written",
     "",
     c_SubItemsOfResults,
     {{"SV", {1.8, 1.6}}},
     {ModelChange::written_float64, "Th", "0.3"},
     {{"SV", {1.8, 1, 1.6}}}},
    {"the rule of a subset whose sub-item is named changed",
     "",
     c_SubItemsOfResults,
     {{"SV", {1.8, 1.6}}},
     {ModelChange::rule, "S", "subset(V < Th)"},
     {{"SV", {0.2, 1, 0.4}}}},
    {"the grid of districts whose sub-item is named written",
     "",
     c_SubItemsOfResults,
     {{"Twice", {0, 0, 2, 4, 0, 0}}},
     {ModelChange::written_text, "Cells", "2", 1},
     {{"Twice", {0, 2, 2, 4, 6, 6}}}},
    {"the start of a shortest path whose trace back is named written",
     "",
     c_SubItemsOfResults,
     {{"Back", {-9999, 0, 1}}},
     {ModelChange::written_text, "Start", "2"},
     {{"Back", {0, 1, -9999}}, {"Cost", {3, 2, 0}}}},
};

// A container that its rule fills, and an instance of a template, follow a change of what they are made from: the
// count, the names, the rules and the template's own items, written as values or given by a new rule; the values
// read are those of the changed model, whether or not they were read before the change.
TEST(LoopFromScript, RuleMadeItemsFollowAChangedSupplier) {
    ScriptModel::LoadSpatialOperators();
    for (const SupplierChangeCase& c : c_SupplierChanges)
        for (bool readFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (readFirst ? ", read before the change" : ", not read before"));
            TempFolder folder;
            ScriptModel model(folder);
            model.Load(std::string(c.script) + "\n" + c.shared);
            if (readFirst) {
                for (const ReadBack& r : c.before)
                    EXPECT_EQ(model.Values(r.path), r.values) << r.path << ": " << model.Failure(r.path);
            }
            c.change.Apply(model);
            EXPECT_EQ(model.TakeErrors(), "");
            for (const ReadBack& r : c.after) {
                if (!KEL_TreeItem_GetItem(model.Root(), r.path, nullptr)) {
                    ADD_FAILURE() << r.path << " is missing";
                    continue;
                }
                EXPECT_EQ(model.Values(r.path), r.values) << r.path << ": " << model.Failure(r.path);
                EXPECT_EQ(model.Failure(r.path), "") << r.path;
            }
            // The items made before the change stay where the rule makes them again, and those that it no longer
            // makes go; items made after it follow them.
            if (readFirst && *c.container) {
                EXPECT_EQ(model.Children(c.container), c.children);
            }
            EXPECT_EQ(model.TakeErrors(), "");
            // The changed model saved and loaded again gives the same values.
            model.SaveAndReload();
            for (const ReadBack& r : c.after) {
                if (KEL_TreeItem_GetItem(model.Root(), r.path, nullptr)) {
                    EXPECT_EQ(model.Values(r.path), r.values) << "saved and loaded: " << r.path;
                }
            }
            EXPECT_EQ(model.TakeErrors(), "");
        }
}

// A for-each filled again after its names changed keeps the item of a name that is given again, with its new rule,
// and drops those of the names that are no longer given, as a load of the changed model would not make them; the
// rule's other forms (a new rule of the container, a count, a written name) are in the table above.
TEST(LoopFromScript, AForEachFilledAgainDropsTheItemsOfNamesNoLongerGiven) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Sc: nrofrows = 2 {\n"
               "  attribute<String> Name: ['a', 'b'];\n"
               "  attribute<String> Other: ['c', 'a'];\n"
               "  attribute<String> Rule: ['1.0', '2.0'];\n"
               "}\n"
               "container Given: Expr = \"for_each_nedv(Sc/Name, Sc/Rule, void, Float64)\";\n"
               "container Same: Expr = \"for_each_nedv(Sc/Name, Sc/Rule, void, Float64)\";\n");
    EXPECT_EQ(model.Children("Given"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(model.Children("Same"), (std::vector<std::string>{"a", "b"}));

    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "Given", nullptr)),
                         "for_each_nedv(Sc/Other, Sc/Rule, void, Float64)");
    EXPECT_EQ(model.Children("Given"), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(model.Values("Given/c"), std::vector<double>{1});
    EXPECT_EQ(model.Values("Given/a"), std::vector<double>{2});
    EXPECT_EQ(model.TakeErrors(), "");

    // The names themselves given by a new rule.
    KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), "Sc/Name", nullptr)), "Other");
    EXPECT_EQ(model.Children("Same"), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(model.Values("Same/a"), std::vector<double>{2});

    model.SaveAndReload();
    EXPECT_EQ(model.Children("Given"), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(model.Children("Same"), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(model.TakeErrors(), "");
}

// A rule that names an item which a for-each or a template instance made fails as in a load of the changed model
// once the container no longer makes that item, also while a table of the rule's result holds it open: the item
// leaves the container at once, the rule looks its names up again and finds it no more. Given back, the item is
// made again and the rule reads it.
TEST(LoopFromScript, ARuleNamingAnItemThatItsContainerNoLongerMakesFailsAsAFreshLoad) {
    struct Case {
        const char* name;
        const char* script;
        const char* container;
        /// The template item taken away; none where the name is written instead.
        const char* removed;
        std::vector<std::string> childrenAfter;
    };
    const Case cases[] = {
        {"a for-each whose name is written",
         "unit<UInt32> Sc: nrofrows = 2 {\n"
         "  attribute<String> Name: ['a', 'b'];\n"
         "  attribute<String> Rule: ['1.0', '2.0'];\n"
         "}\n"
         "container Given: Expr = \"for_each_nedv(Sc/Name, Sc/Rule, void, Float64)\";\n"
         "parameter<Float64> Reader: Expr = \"Given/a * 10.0\";\n",
         "Given",
         nullptr,
         // The item kept comes first, the new one after it, as in a fill that adds a name.
         {"b", "z"}},
        {"an instance whose template loses the item",
         "container T: IsTemplate = \"True\" {\n"
         "  parameter<Float64> inp;\n"
         "  parameter<Float64> a: Expr = \"inp + 0.5\";\n"
         "  parameter<Float64> b: Expr = \"inp * 2.0\";\n"
         "}\n"
         "parameter<Float64> Src: Expr = \"0.5\";\n"
         "container Given: Expr = \"T(Src)\";\n"
         "parameter<Float64> Reader: Expr = \"Given/a * 10.0\";\n",
         "Given",
         "T/a",
         {"inp", "b"}},
    };
    for (const Case& c : cases)
        for (bool heldOpen : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (heldOpen ? ", the reader held open" : ", the reader let go"));
            TempFolder folder;
            ScriptModel model(folder);
            model.Load(c.script);
            EXPECT_EQ(model.Values("Reader"), std::vector<double>{10});
            const KEL_TreeItem* reader = KEL_TreeItem_GetItem(model.Root(), "Reader", nullptr);
            if (!heldOpen)
                KEL_TreeItem_DecInterestCount(reader);
            if (!c.removed) {
                auto* names = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Sc/Name")));
                KEL_AnyDataItem_SetValueAsCharArray(names, 0, "z");
            } else
                KEL_TreeItem_SetAutoDelete(
                    const_cast<KEL_TreeItem*>(KEL_TreeItem_GetItem(model.Root(), c.removed, nullptr)));
            model.TakeErrors();

            EXPECT_NE(model.Failure("Reader").find("Unknown identifier 'Given/a'"), std::string::npos)
                << model.Failure("Reader");
            // Twice: the failure is the rule's state, not a step on the way.
            KEL_TreeItem_Update(reader);
            EXPECT_TRUE(KEL_TreeItem_IsFailed(reader));
            EXPECT_EQ(KEL_TreeItem_GetItem(model.Root(), "Given/a", nullptr), nullptr);
            EXPECT_EQ(model.Children(c.container), c.childrenAfter);
            model.TakeErrors();

            // The same model loaded anew says the same.
            model.SaveAndReload();
            EXPECT_NE(model.Failure("Reader").find("Unknown identifier 'Given/a'"), std::string::npos);
            model.TakeErrors();
        }

    // A name given back makes its item again, which the rule finds.
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(cases[0].script);
    EXPECT_EQ(model.Values("Reader"), std::vector<double>{10});
    auto* names = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Sc/Name")));
    KEL_AnyDataItem_SetValueAsCharArray(names, 0, "z");
    EXPECT_NE(model.Failure("Reader"), "");
    KEL_AnyDataItem_SetValueAsCharArray(names, 0, "a");
    EXPECT_EQ(model.Values("Reader"), std::vector<double>{10});
    EXPECT_EQ(model.Failure("Reader"), "");
    EXPECT_EQ(model.Children("Given"), (std::vector<std::string>{"b", "a"}));
    model.TakeErrors();
}

// An iterate whose names are made fewer and then as many again, over values large enough for files of the cache: the
// last value names the copy made anew and reads it, as a fresh load of the same script does, where it kept failing
// with the copy that the shorter chain no longer made.
TEST(LoopFromScript, AnIterateMadeShorterAndLongerAgainReadsTheCopyMadeAnew) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> Plot: nrofrows = 1000;\n"
               "unit<UInt32> Years: nrofrows = 2 { attribute<String> Key: ['y1', 'y2']; }\n"
               "container Grow: IsTemplate = \"True\" {\n"
               "  attribute<Float64> Curr (Plot): Expr = \"Float64(id(Plot))\";\n"
               "  attribute<Float64> nextValue (Plot): Expr = \"Curr * 2.0 + 1.0\";\n"
               "}\n"
               "container Growth: Expr = \"iterate(Years/Key, Grow, 'Float64(id(Plot)) * 0.5')\";\n"
               "attribute<Float64> Last (Plot): Expr = \"Growth/lastValue + 1.0\";\n");
    const auto second = [&] {
        const std::vector<double> values = model.Values("Last");
        return values.size() > 1 ? values[1] : -1.0;
    };
    EXPECT_EQ(second(), 6);
    auto* key = const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(model.Item("Years/Key")));
    auto* years = const_cast<KEL_Unit*>(KEL_TreeItem_AsAbstrUnit(model.Item("Years")));
    KEL_AnyDataItem_SetValueAsCharArray(key, 0, "y1");
    KEL_NumericUnit_SetRangeAsFloat64(years, 0, 1);
    EXPECT_EQ(second(), 3);
    EXPECT_EQ(model.Children("Growth"), (std::vector<std::string>{"y1", "lastValue"}));
    KEL_NumericUnit_SetRangeAsFloat64(years, 0, 2);
    KEL_AnyDataItem_SetValueAsCharArray(key, 1, "y2");
    for (const char* pass : {"first", "second"}) {
        EXPECT_EQ(model.Failure("Last"), "") << pass;
        EXPECT_EQ(second(), 6) << pass;
    }
    EXPECT_EQ(model.Children("Growth"), (std::vector<std::string>{"y1", "lastValue", "y2"}));
    model.TakeErrors();
}

/// Why a container that a rule fills cannot be filled; empty when it can.
std::string FillFailure(ScriptModel& model, const char* path) {
    const KEL_TreeItem* item = model.Item(path);
    KEL_TreeItem_GetFirstSubItem(item);
    return KEL_TreeItem_IsFailed(item) ? KEL_TreeItem_GetFailReason(item) : "";
}

// A for-each that names a template its container does not hold yet fails; once a client adds that template, the
// call makes all its items, as a load of the saved model does.
TEST(LoopFromScript, AForEachMakesItsItemsOnceTheTemplateItMissedIsAdded) {
    for (bool byCopy : {false, true}) {
        SCOPED_TRACE(byCopy ? "the template copied from another" : "the template made item by item");
        TempFolder folder;
        ScriptModel model(folder);
        model.Load("unit<UInt32> Sc: nrofrows = 2 {\n"
                   "  attribute<String> Name: ['a', 'b'];\n"
                   "  attribute<String> Kind: ['Small', 'Large'];\n"
                   "}\n"
                   "container Cells {\n"
                   "  container Small: IsTemplate = \"True\" { parameter<Float64> V: Expr = \"1.0\"; }\n"
                   "}\n"
                   "container Other: IsTemplate = \"True\" { parameter<Float64> V: Expr = \"10.0\"; }\n"
                   "container ByKind: Expr = \"for_each_ntn(Sc/Name, Cells, Sc/Kind)\";\n");
        EXPECT_NE(FillFailure(model, "ByKind").find("template Large cannot be found"), std::string::npos);
        model.TakeErrors();

        auto* cells = const_cast<KEL_TreeItem*>(model.Item("Cells"));
        KEL_TreeItem* large = nullptr;
        if (byCopy) {
            large = KEL_TreeItem_Copy(cells, model.Item("Other"), "Large");
        } else {
            large = KEL_TreeItem_CreateItem(cells, "Large", nullptr);
            ASSERT_NE(large, nullptr);
            KEL_TreeItem_Copy(large, model.Item("Other/V"), "V");
        }
        ASSERT_NE(large, nullptr);
        KEL_PropDef_SetValueAsCharArray(KEL_Class_FindPropDef(KEL_TreeItem_GetStaticClass(), "IsTemplate"),
                                        reinterpret_cast<KEL_Object*>(large), "True");
        EXPECT_EQ(model.TakeErrors(), "");

        EXPECT_EQ(FillFailure(model, "ByKind"), "");
        EXPECT_EQ(model.Children("ByKind"), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(model.Values("ByKind/a/V"), std::vector<double>{1});
        EXPECT_EQ(model.Values("ByKind/b/V"), std::vector<double>{10});
        model.SaveAndReload();
        EXPECT_EQ(model.Values("ByKind/b/V"), std::vector<double>{10});
        EXPECT_EQ(model.TakeErrors(), "");
    }
}

} // namespace
} // namespace kel::test
