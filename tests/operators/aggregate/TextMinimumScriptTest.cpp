// The smallest text of a script's attribute is always one of its texts, also where the texts begin with four bytes
// 255 (Latin-1 "ÿÿÿÿ"), which order after the four bytes 255 that min answers when it has no texts at all.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {
namespace {

using Strings = std::vector<std::string>;

TEST(TextMinimumScript, TextsAfterTheStartOfMinAreStillTheirOwnMinimum) {
    TempFolder folder;
    ScriptModel model(folder);
    // Tiles of two texts; partition 0 holds "\xFF\xFF\xFF\xFFz" and "\xFF\xFF\xFF\xFFy" in two tiles, partition 1
    // holds "a" and an undefined text, partition 2 holds nothing.
    model.Load(
        "unit<UInt32> D0: nrofrows = 4;\n"
        "unit<UInt32> D: Expr = \"TiledUnit(convert(2, D0))\";\n"
        "attribute<String> S0 (D0): [\"\xFF\xFF\xFF\xFFz\", \"a\", \"\xFF\xFF\xFF\xFFy\", null];\n"
        "attribute<String> S (D): Expr = \"S0[convert(id(D), D0)]\";\n"
        "unit<UInt8> P: nrofrows = 3;\n"
        "attribute<P> Part (D): Expr = \"convert(UInt8(id(D) % 2), P)\";\n"
        "attribute<String> MinPart (P): Expr = \"min(S, Part)\";\n"
        "attribute<String> High (D0): [\"\xFF\xFF\xFF\xFFz\", null, \"\xFF\xFF\xFF\xFFy\", \"\xFF\xFF\xFF\xFF\"];\n"
        "parameter<String> MinHigh: Expr = \"min(High)\";\n"
        "attribute<String> Longer (D0): [\"\xFF\xFF\xFF\xFF\xFF\", null, null, null];\n"
        "parameter<String> MinLonger: Expr = \"min(Longer)\";\n"
        "attribute<String> None (D0): [null, null, null, null];\n"
        "parameter<String> MinNone: Expr = \"min(None)\";\n");
    const std::string start(4, '\xFF');
    EXPECT_EQ(model.Texts("MinPart"), (Strings{start + "y", "a", start})) << model.TakeErrors();
    EXPECT_EQ(model.Texts("MinHigh"), Strings{start}) << model.TakeErrors();
    EXPECT_EQ(model.Texts("MinLonger"), Strings{start + '\xFF'}) << model.TakeErrors();
    EXPECT_EQ(model.Texts("MinNone"), Strings{start}) << model.TakeErrors();
    for (const char* path : {"MinPart", "MinHigh", "MinLonger", "MinNone"})
        EXPECT_FALSE(KEL_TreeItem_IsFailed(model.Item(path))) << path;
}

} // namespace
} // namespace kel::test
