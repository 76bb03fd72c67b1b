// combine over units from a script: an argument whose count cannot be known is refused for what it is, before the
// product gets a count.
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace kel::test;
using testing::HasSubstr;
using testing::Not;

namespace {

TEST(CombineScript, AnArgumentOfUnknownCountIsRefusedAsSuchWhereverItStands) {
    TempFolder folder;
    ScriptModel model(folder);
    // Tiles with gaps between them leave Gap's upper bound, and so its count, undefined.
    model.Load("unit<UInt32> Three: nrofrows = 3;\n"
               "attribute<UInt32> First (Three): [0, 6, 20];\n"
               "attribute<UInt32> Last (Three): [3, 10, 22];\n"
               "unit<UInt32> Gap: Expr = \"TiledUnit(First, Last)\";\n"
               "unit<UInt32> Alone: Expr = \"combine(Gap)\";\n"
               "unit<UInt32> GapFirst: Expr = \"combine(Gap, Three)\";\n"
               "unit<UInt32> GapLast: Expr = \"combine(Three, Gap)\";\n"
               "unit<UInt32> Fine: Expr = \"combine(Three, Three)\";\n");
    for (const char* name : {"Alone", "GapFirst", "GapLast"})
        for (int round = 0; round != 2; ++round) {
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            const std::string reason = model.Update(name);
            EXPECT_THAT(reason, HasSubstr("Cardinality is undefined"));
            EXPECT_THAT(reason, Not(HasSubstr("exceeds Max(UInt32)")));
            EXPECT_THAT(reason, Not(HasSubstr("Cannot derive cardinality")));
        }
    EXPECT_EQ(model.Update("Fine"), "");
    EXPECT_EQ(model.Count("Fine"), 9u);
}

} // namespace
