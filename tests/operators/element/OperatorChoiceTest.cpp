// A call keeps the operator that it chose by the types of its arguments for as long as they keep them. The same
// rules, loaded again after the script changed the arguments' value type or domain, choose again and calculate
// with the new types; values given between two calculations reach the result.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {

namespace {

/// A and B over D of `count` rows, a parameter P, and results of calls over them, all of the value type `type`.
std::string Script(const std::string& type, int count) {
    return "unit<UInt32> D: nrofrows = " + std::to_string(count) + ";\n" +   //
           "attribute<" + type + "> A (D);\n" +                              //
           "attribute<" + type + "> B (D);\n" +                              //
           "parameter<" + type + "> P: Expr = \"" + type + "(2)\";\n" +      //
           "attribute<" + type + "> Quotient (D): Expr = \"A / B + A\";\n" + //
           "attribute<" + type + "> ByParameter (D): Expr = \"A / P\";\n";
}

struct Choice {
    const char* type;
    int count;
    std::vector<double> a, b;
    std::vector<double> quotient, byParameter;
};

class OperatorChoice : public ::testing::Test {
protected:
    TempFolder m_Folder;
};

TEST_F(OperatorChoice, ALaterSessionWithOtherArgumentTypesOrDomainsChoosesAgain) {
    // One project folder for all sessions, so that what an earlier session left behind is there to be misused.
    const std::vector<Choice> sessions = {
        {"Float64", 3, {7, 9, -3}, {2, 4, 4}, {10.5, 11.25, -3.75}, {3.5, 4.5, -1.5}},
        {"Int32", 3, {7, 9, -3}, {2, 4, 4}, {10, 11, -3}, {3, 4, -1}},
        {"Int32", 5, {7, 9, -3, 20, 1}, {2, 4, 4, 3, 1}, {10, 11, -3, 26, 2}, {3, 4, -1, 10, 0}},
        {"Float32", 5, {7, 9, -3, 20, 1}, {2, 4, 4, 8, 4}, {10.5, 11.25, -3.75, 22.5, 1.25}, {3.5, 4.5, -1.5, 10, 0.5}},
        {"Float64", 3, {7, 9, -3}, {2, 4, 4}, {10.5, 11.25, -3.75}, {3.5, 4.5, -1.5}},
    };
    for (const Choice& session : sessions) {
        SCOPED_TRACE(std::string(session.type) + " over " + std::to_string(session.count) + " rows");
        ScriptModel model(m_Folder);
        model.Load(Script(session.type, session.count));
        model.Fill("A", session.a);
        model.Fill("B", session.b);
        EXPECT_EQ(model.Values("Quotient"), session.quotient) << model.TakeErrors();
        EXPECT_EQ(model.Values("ByParameter"), session.byParameter) << model.TakeErrors();
    }
}

TEST_F(OperatorChoice, ValuesGivenBetweenCalculationsReachTheResult) {
    ScriptModel model(m_Folder);
    model.Load(Script("Float64", 3));
    model.Fill("A", {7, 9, -3});
    model.Fill("B", {2, 4, 4});
    EXPECT_EQ(model.Values("Quotient"), (std::vector<double>{10.5, 11.25, -3.75}));
    model.Fill("A", {1, 0, 8});
    EXPECT_EQ(model.Values("Quotient"), (std::vector<double>{1.5, 0, 10}));
    EXPECT_EQ(model.Values("ByParameter"), (std::vector<double>{0.5, 0, 4}));
    // A division by zero gives the undefined value, also after values that did not.
    model.Fill("B", {0, 1, 2});
    EXPECT_EQ(model.Values("Quotient"), (std::vector<double>{-9999, 0, 12}));
}

TEST_F(OperatorChoice, ConstantsChooseByTheirOwnValueTypesInEveryPosition) {
    // A call learns the value type of a constant argument before the constant is made: the choice has to be the one
    // that the made constant gives, also when the call's first argument is a constant or all of them are.
    ScriptModel model(m_Folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\n"
               "attribute<Float64> A (D);\n"
               "attribute<Float64> Scaled (D): Expr = \"0.5 * A + 1.25\";\n"
               "attribute<Float64> Folded (D): Expr = \"2.5 * 2.0 + A\";\n"
               "attribute<String> Named (D): Expr = \"'n' + String(A) + '!'\";\n");
    model.Fill("A", {2, -1, 0.5});
    EXPECT_EQ(model.Values("Scaled"), (std::vector<double>{2.25, 0.75, 1.5})) << model.TakeErrors();
    EXPECT_EQ(model.Values("Folded"), (std::vector<double>{7, 4, 5.5})) << model.TakeErrors();
    EXPECT_EQ(model.Texts("Named"), (std::vector<std::string>{"n2!", "n-1!", "n0.5!"})) << model.TakeErrors();
    // Other values reach the results through the same choices.
    model.Fill("A", {4, 8, -2});
    EXPECT_EQ(model.Values("Scaled"), (std::vector<double>{3.25, 5.25, 0.25})) << model.TakeErrors();
    EXPECT_EQ(model.Texts("Named"), (std::vector<std::string>{"n4!", "n8!", "n-2!"})) << model.TakeErrors();
}

} // namespace

} // namespace kel::test
