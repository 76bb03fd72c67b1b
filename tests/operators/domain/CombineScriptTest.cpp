// combine, union_unit and NrOfRows over units from a script: an argument whose count cannot be known is refused for
// what it is, before the result gets a count.
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace kel::test;
using testing::HasSubstr;
using testing::Not;

namespace {

TEST(CombineScript, AnArgumentOfUnknownCountIsRefusedAsSuchWhereverItStands) {
    TempFolder folder;
    ScriptModel model(folder);
    // Tiles with gaps between them leave Gap's upper bound, and so its count, undefined. The unit that Gap's rule
    // makes has no name of its own: the refusal names the argument, and the item whose rule asked is the one that
    // fails. It named the unnamed unit, ": Unit<UInt32>", as if it were the item.
    model.Load("unit<UInt32> Three: nrofrows = 3;\n"
               "attribute<UInt32> First (Three): [0, 6, 20];\n"
               "attribute<UInt32> Last (Three): [3, 10, 22];\n"
               "unit<UInt32> Gap: Expr = \"TiledUnit(First, Last)\";\n"
               "unit<UInt32> Alone: Expr = \"combine(Gap)\";\n"
               "unit<UInt32> GapFirst: Expr = \"combine(Gap, Three)\";\n"
               "unit<UInt32> GapLast: Expr = \"combine(Three, Gap)\";\n"
               "unit<UInt32> Joined: Expr = \"union_unit(Three, Gap)\";\n"
               "parameter<UInt32> Rows: Expr = \"NrOfRows(Gap)\";\n"
               "unit<UInt32> Fine: Expr = \"combine(Three, Three)\";\n");
    const std::pair<const char*, const char*> cases[] = {
        {"Alone", "arg1"}, {"GapFirst", "arg1"}, {"GapLast", "arg2"}, {"Joined", "arg2"}, {"Rows", "arg1"}};
    for (const auto& [name, arg] : cases)
        for (int round = 0; round != 2; ++round) {
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            const std::string reason = model.Update(name);
            EXPECT_THAT(reason, HasSubstr(std::string(arg) + ": Cardinality is undefined"));
            EXPECT_THAT(reason, HasSubstr("/" + std::string(name) + ": "));
            EXPECT_THAT(reason, Not(HasSubstr(": Unit<UInt32>\nCardinality")));
            EXPECT_THAT(reason, Not(HasSubstr("exceeds Max(UInt32)")));
            EXPECT_THAT(reason, Not(HasSubstr("Cannot derive cardinality")));
        }
    EXPECT_EQ(model.Update("Fine"), "");
    EXPECT_EQ(model.Count("Fine"), 9u);
}

} // namespace
