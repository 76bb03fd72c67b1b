// The name of a call in a rule: an operator of that name, in any letter case, wins over every item; a name that no
// operator has is taken for the item it finds, which is copied as a template, and where that item is no template
// the failure says what the name was taken for.
#include "operators/calculator/CalcFactory.h"
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kel::test;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr const char* c_Note = "no operator is named Foo (in any letter case), so the call of that name copies the "
                               "item /Foo as a template";

TEST(CallNames, AnItemTakesACallOnlyWhereNoOperatorHasItsNameAndTheFailureSaysSo) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> P: nrofrows = 2;\n"
               "container Sum {\n"
               "  attribute<Float64> v (P): [1, 2];\n"
               "  parameter<Float64> Total: Expr = \"sum(v)\";\n"
               "}\n"
               "attribute<Float64> Sqrt (P): Expr = \"sqrt(Float64(id(P)) * 8.0)\";\n"
               "container Foo {\n"
               "  attribute<Float64> Inside (P): Expr = \"foo(Float64(id(P)))\";\n"
               "}\n"
               "attribute<Float64> Outside (P): Expr = \"foo(Float64(id(P)))\";\n"
               "container Scale: IsTemplate = \"True\" {\n"
               "  attribute<Float64> Input (P);\n"
               "  attribute<Float64> Result (P): Expr = \"Input * 2.0\";\n"
               "}\n"
               "attribute<Float64> Scaled (P): Expr = \"scale(Float64(id(P)))\";\n");
    // Operators win, whatever the letter case of the items around them.
    EXPECT_EQ(model.Values("Sum/Total"), (std::vector<double>{3})) << model.TakeErrors();
    EXPECT_EQ(model.Values("Sqrt"), (std::vector<double>{0, std::sqrt(8.0)})) << model.TakeErrors();
    // A name that no operator has takes the item, and the failure tells.
    EXPECT_THAT(model.Failure("Foo/Inside"), HasSubstr("cannot be copied into /Foo/Inside, which lies within it"));
    EXPECT_THAT(model.Failure("Foo/Inside"), HasSubstr(c_Note));
    EXPECT_THAT(model.Failure("Outside"), HasSubstr("Its calculation rule makes a template instance"));
    EXPECT_THAT(model.Failure("Outside"), HasSubstr(c_Note));
    // A call of a template is meant as one: its failure says nothing of operators.
    const std::string scaled = model.Failure("Scaled");
    EXPECT_THAT(scaled, HasSubstr("Its calculation rule makes a template instance"));
    EXPECT_THAT(scaled, Not(HasSubstr("no operator is named")));
}

// A call that copies an item into one of its own sub-items fails; the failure lets go of the calculator, the item and
// its template once the tree goes, as any other does: a model reopened in the desktop would otherwise keep one more
// each time.
TEST(CallNames, ACopyIntoItselfThatFailedLeavesNoCalculatorAliveOnceTheTreeWent) {
    struct Case {
        const char* name;
        const char* script;
        const char* item;
    };
    const Case cases[] = {
        {"sub-item", "container Foo {\n  attribute<Float64> Inside (P): Expr = \"foo(Float64(id(P)))\";\n}\n",
         "Foo/Inside"},
        {"deeper, other arguments",
         "container Foo {\n  attribute<Float64> v (P): [1, 2];\n  container Mid {\n"
         "    attribute<Float64> Inside (P): Expr = \"Foo(v)\";\n"
         "    attribute<Float64> Other (P): Expr = \"foo(Float64(id(P)) + 1.0)\";\n  }\n}\n",
         "Foo/Mid/Inside"},
    };
    for (const Case& c : cases) {
        const std::size_t before = kel::CalcFactory::GetNrLiveCalculators();
        {
            TempFolder folder;
            ScriptModel model(folder);
            model.Load(std::string("unit<UInt32> P: nrofrows = 2;\n") + c.script);
            EXPECT_THAT(model.Failure(c.item), HasSubstr("which lies within it")) << c.name;
        }
        EXPECT_EQ(kel::CalcFactory::GetNrLiveCalculators(), before) << c.name;
    }
}

// The items directly below a template take a call's arguments in order, those not passed keeping their own rules; a
// call with more arguments than the template has items is refused, naming the template and both counts, instead of
// letting the surplus go unused.
TEST(CallNames, ATemplateCallTakesAtMostOneArgumentPerItemOfTheTemplate) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> P: nrofrows = 2;\n"
               "attribute<Float64> Measured (P): [4, 8];\n"
               "container Scale: IsTemplate = \"True\" {\n"
               "  attribute<Float64> Input (P);\n"
               "  parameter<Float64> Factor: Expr = \"10.0\";\n"
               "  attribute<Float64> Result (P): Expr = \"Input * Factor\";\n"
               "}\n"
               "container One: Expr = \"Scale(Measured)\";\n"
               "container Three: Expr = \"Scale(Measured, 0.5, Measured)\";\n"
               "container Four: Expr = \"Scale(Measured, 0.5, Measured, 7.0)\";\n");
    EXPECT_EQ(model.Values("One/Result"), (std::vector<double>{40, 80})) << model.TakeErrors();
    // The third argument takes the place of the rule of Result itself.
    EXPECT_EQ(model.Values("Three/Result"), (std::vector<double>{4, 8})) << model.TakeErrors();
    const std::string four = model.Update("Four");
    EXPECT_THAT(four, HasSubstr("Template /Scale takes at most 3 arguments, one for each of its items, but the call "
                                "gives 4"));
    EXPECT_TRUE(model.Children("Four").empty());
}

} // namespace
