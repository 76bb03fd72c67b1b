// A rule that calls a unit's name as if it converted values to that unit: the call instantiates the unit as a
// template, which an attribute cannot hold, and the failure says so and how values are converted.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using testing::HasSubstr;
using testing::Not;

namespace kel::test {
namespace {

TEST(UnitNameCallScript, ACallOfAUnitsNameFailsWithTheConversionToUse) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt32> N: nrofrows = 4;\n"
               "unit<UInt8> Classes: nrofrows = 3;\n"
               "attribute<UInt32> x (N): [0, 1, 2, 1];\n"
               "attribute<Classes> Called (N): Expr = \"Classes(x)\";\n"
               "attribute<Classes> Converted (N): Expr = \"value(x, Classes)\";\n"
               "parameter<UInt32> Sum: Expr = \"sum(UInt32(Called))\";\n");
    const std::string failure = model.Failure("Called");
    EXPECT_THAT(failure, HasSubstr("/Classes is a unit: a call of its name instantiates it as a template, which the "
                                   "data item /Called cannot hold; values are converted to a unit with "
                                   "value(values, Classes)"));
    EXPECT_THAT(failure, Not(HasSubstr("CreateItem(")));
    EXPECT_THAT(model.Failure("Sum"), HasSubstr("/Classes is a unit"));
    EXPECT_EQ(model.Values("Converted"), (std::vector<double>{0, 1, 2, 1}));
}

} // namespace
} // namespace kel::test
