// An item takes the result of its rule only where the result fits it: values of the item's value type, over a
// domain that is the item's or one derived from it alike, in a values unit that unifies with the item's. A result
// over the item's own units passes at once; the others are checked one aspect at a time, also after a change.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

std::string Script(const std::string& otherRule) {
    return "unit<UInt32> D: nrofrows = 3;\n"
           "unit<UInt32> E: nrofrows = 3;\n"
           "unit<Float64> Metre: Expr = \"BaseUnit('m', Float64)\";\n"
           "unit<Float64> Plain;\n"
           "attribute<Float64> A (D);\n"
           "attribute<Plain> P (D): Expr = \"value(A, Plain)\";\n"
           "attribute<Float64> Same (D): Expr = \"A * 2.0\";\n"
           "attribute<Float64> FromPlain (D): Expr = \"P + 1.0\";\n"
           "attribute<Float64> Other (E): Expr = \"" +
           otherRule + "\";\n";
}

struct Case {
    const char* otherRule;
    const char* failure; // empty where the result fits
};

TEST(RuleResultCheck, AResultFitsItsItemOrFailsItForTheAspectThatDiffers) {
    const std::vector<Case> cases = {
        {"A * 2.0", "Domain is incompatible"}, // another domain of the same type, with a rule of its own
        {"Float64(id(E)) * 2.0", ""},          // the item's own domain
        {"Int32(id(E))", "ItemType is incompatible"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.otherRule);
        ScriptModel model(folder);
        model.Load(Script(c.otherRule));
        model.Fill("A", {1, 2, 3});
        EXPECT_EQ(model.Values("Same"), (std::vector<double>{2, 4, 6})) << model.TakeErrors();
        // An item of the default unit takes values of another unit without a metric.
        EXPECT_EQ(model.Values("FromPlain"), (std::vector<double>{2, 3, 4})) << model.TakeErrors();
        const std::string failure = model.Failure("Other");
        if (*c.failure)
            EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        else
            EXPECT_EQ(failure, "");
        model.TakeErrors();
    }
}

TEST(RuleResultCheck, AValuesUnitWithoutTheItemsMetricFailsTheItemUntilTheRuleGivesOneThatFits) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(Script("Float64(id(E))") + "attribute<Metre> Length (D): Expr = \"A * 2.0\";\n");
    model.Fill("A", {1, 2, 3});
    EXPECT_NE(model.Failure("Length").find("ValuesUnit is incompatible"), std::string::npos);
    model.TakeErrors();
    model.Close();
    model.Load(Script("Float64(id(E))") + "attribute<Metre> Length (D): Expr = \"value(A * 2.0, Metre)\";\n");
    model.Fill("A", {1, 2, 3});
    EXPECT_EQ(model.Values("Length"), (std::vector<double>{2, 4, 6})) << model.TakeErrors();
}

} // namespace
} // namespace kel::test
