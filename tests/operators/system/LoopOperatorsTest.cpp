// loop and iterate: the chains of items they make, called through the registry.
#include "operators/OperatorTestSupport.h"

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

} // namespace
} // namespace kel::test
