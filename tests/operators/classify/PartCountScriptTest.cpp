// pcount run from a script over domains whose counts are bytes or 16-bit numbers: a count that such a number
// cannot hold is the undefined count, never the low bits of the true one.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

/// A domain of `rows` elements of `type` (UInt8 or UInt16, which is also the type of its counts), all of which
/// name part 1 of four, counted per part and per flag.
std::string AllInOnePart(const std::string& type, unsigned rows) {
    std::string script = "unit<UInt8> Parts: nrofrows = 4;\n";
    script += "unit<" + type + "> D: nrofrows = " + std::to_string(rows) + ";\n";
    script += "attribute<Parts> P (D): Expr = \"const(value(1, Parts), D)\";\n";
    script += "attribute<Bool> Flag (D): Expr = \"const(true, D)\";\n";
    script += "attribute<" + type + "> Counts (Parts): Expr = \"pcount(P)\";\n";
    script += "attribute<" + type + "> FlagCounts (Bool): Expr = \"pcount(Flag)\";\n";
    return script;
}

TEST(PartCountScript, ACountThatItsNarrowTypeCannotHoldIsUndefined) {
    struct Case {
        const char* type;
        unsigned rows;
        double count; // as read: -9999 for the undefined count
    };
    for (const Case& c : {Case{"UInt8", 254, 254}, Case{"UInt8", 255, -9999}, Case{"UInt8", 256, -9999},
                          Case{"UInt16", 65534, 65534}, Case{"UInt16", 65536, -9999}}) {
        SCOPED_TRACE(std::string(c.type) + " x " + std::to_string(c.rows));
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(AllInOnePart(c.type, c.rows));
        EXPECT_EQ(model.Values("Counts"), (std::vector<double>{0, c.count, 0, 0}));
        EXPECT_EQ(model.Values("FlagCounts"), (std::vector<double>{0, c.count}));
        EXPECT_EQ(model.Failure("Counts"), "");
    }
}

// The counts of a domain of UInt64 values would be of 64 bits, which pcount does not count in: the refusal names the
// domain and its type, at every update.
TEST(PartCountScript, ADomainOfUInt64ValuesIsRefusedByName) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load("unit<UInt8> Parts: nrofrows = 3;\n"
               "unit<UInt64> Wide: nrofrows = 4;\n"
               "attribute<Parts> P (Wide): [0, 1, 1, 2];\n"
               "attribute<UInt64> Counts (Parts): Expr = \"pcount(P)\";\n");
    for (int round = 0; round != 2; ++round) {
        const std::string named = model.Update("Counts");
        EXPECT_NE(named.find("cannot count over the domain Wide, a unit of UInt64: pcount counts over domains of "
                             "UInt32 values or narrower"),
                  std::string::npos)
            << named;
        EXPECT_EQ(named.find("Illegal Abstract"), std::string::npos) << named;
    }
}

} // namespace
} // namespace kel::test
