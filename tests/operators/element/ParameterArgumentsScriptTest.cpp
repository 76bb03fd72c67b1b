// Operators that take a parameter refuse an attribute in its place, and the reason says which argument it was: the
// argument of a rule is a result without a name of its own, so its place in the call names it, as the operator's
// context lists the arguments.
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kel::test;
using testing::HasSubstr;
using testing::Not;

namespace {

TEST(ParameterArgumentsScript, AnAttributeGivenForAParameterIsRefusedByItsPlace) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> D: nrofrows = 3;\n"
               "attribute<Float64> A (D): [1, 2, 3];\n"
               "attribute<String> L (D): ['a', 'b', 'c'];\n"
               "unit<Float64> M: Expr = \"BaseUnit('m', Float64)\";\n"
               "attribute<Float64> Constant (D): Expr = \"const(A * 2.0, D)\";\n"
               "attribute<String> Property (D): Expr = \"PropValue(D, L)\";\n"
               "unit<UInt32> Counted: Expr = \"range(UInt32, 0, UInt32(A))\";\n"
               "unit<Float64> Power: Expr = \"M ^ A\";\n");
    const char* const notVoid = "DataItem with DomainUnit of type Void expected, but Domain is of type Unit<UInt32>";
    const struct {
        const char* item;
        std::string reason;
    } cases[] = {
        {"Constant", "arg1: Should have a void domain"},
        {"Property", std::string("arg2: ") + notVoid},
        {"Counted", std::string("arg3: ") + notVoid},
        {"Power", std::string("arg2: ") + notVoid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_THAT(model.Update(c.item), HasSubstr(c.reason));
        EXPECT_THAT(model.Failure(c.item), HasSubstr(c.reason));
        // The result of a rule has no name: it was named by an empty one.
        EXPECT_THAT(model.Failure(c.item), Not(HasSubstr("\n: DataItem")));
    }
    model.TakeErrors();
}

} // namespace
