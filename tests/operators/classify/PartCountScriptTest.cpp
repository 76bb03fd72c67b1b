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

} // namespace
} // namespace kel::test
