// union_data over a domain from a script: the domain must count as many elements as the data items together, and a
// refusal says what is wrong with it.
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kel::test;
using testing::HasSubstr;
using testing::Not;

namespace {

TEST(UnionScript, UnionDataRefusesItsDomainForWhatItIs) {
    TempFolder folder;
    ScriptModel model(folder);
    // A domain whose count cannot be known is refused as such, not as a count of 4294967295. One that a rule makes
    // has no name of its own and is named by its place, as the other operators name their arguments; it read
    // ": Unit<UInt32>", as if it were the item.
    model.Load("unit<UInt32> Three: nrofrows = 3;\n"
               "attribute<UInt32> First (Three): [0, 6, 20];\n"
               "attribute<UInt32> Last (Three): [3, 10, 22];\n"
               "unit<UInt32> Gap: Expr = \"TiledUnit(First, Last)\";\n"
               "attribute<UInt32> V (Three): [1, 2, 3];\n"
               "attribute<UInt32> OverGap (Gap): Expr = \"union_data(Gap, V)\";\n"
               "unit<UInt32> Six: Expr = \"union_unit(Three, Three)\";\n"
               "attribute<UInt32> Short (Six): Expr = \"union_data(Six, V)\";\n"
               "unit<UInt32> Four: nrofrows = 4;\n"
               "attribute<UInt32> Named (Four): Expr = \"union_data(Four, V)\";\n"
               "attribute<UInt32> Fits (Six): Expr = \"union_data(Six, V, V)\";\n");
    const std::pair<std::string, std::string> cases[] = {
        {"OverGap", "arg1: Cardinality is undefined"},
        {"Short", "arg1: ValidateCount(3) failed because current count is 6"},
        {"Named", "/Four: Unit<UInt32>\nValidateCount(3) failed because current count is 4"}};
    for (const auto& [name, refusal] : cases)
        for (int round = 0; round != 2; ++round) {
            SCOPED_TRACE(name + " round " + std::to_string(round));
            const std::string reason = model.Update(name.c_str());
            EXPECT_THAT(reason, HasSubstr(refusal));
            EXPECT_THAT(reason, HasSubstr("/" + name + ": "));
            EXPECT_THAT(reason, Not(HasSubstr("4294967295")));
            EXPECT_NE(reason.rfind(": Unit<UInt32>", 0), 0u) << "a nameless unit named as if it were an item";
        }
    EXPECT_EQ(model.Update("Fits"), "");
    EXPECT_EQ(model.Values("Fits"), (std::vector<double>{1, 2, 3, 1, 2, 3}));
}

TEST(UnionScript, AnArgumentThatIsNoDataItemIsNamedByItsPlace) {
    TempFolder folder;
    ScriptModel model(folder);
    // The unit that union_unit makes has no name of its own; the refusal named it ": Unit<UInt32>".
    model.Load("unit<UInt32> A: nrofrows = 3;\n"
               "unit<UInt32> B: nrofrows = 5;\n"
               "attribute<UInt8> V (A): [1, 255, 3];\n"
               "unit<UInt32> Joined: Expr = \"union(V, union_unit(A, B))\";\n"
               "attribute<UInt8> Data (A): Expr = \"union_data(A, V, union_unit(A, B))\";\n"
               "unit<UInt32> NamedUnit: Expr = \"union(V, B)\";\n");
    const std::pair<std::string, std::string> cases[] = {
        {"Joined", "arg2: cannot be casted to type const AbstrDataItem*"},
        {"Data", "arg3: cannot be casted to type const AbstrDataItem*"},
        {"NamedUnit", "/B: Unit<UInt32>\ncannot be casted to type const AbstrDataItem*"}};
    for (const auto& [name, refusal] : cases)
        for (int round = 0; round != 2; ++round) {
            SCOPED_TRACE(name + " round " + std::to_string(round));
            const std::string reason = model.Update(name.c_str());
            EXPECT_THAT(reason, HasSubstr(refusal));
            EXPECT_THAT(reason, Not(HasSubstr("\n: Unit<UInt32>\ncannot")));
        }
}

} // namespace
