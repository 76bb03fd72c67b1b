// Element operators over a domain whose one tile covers only part of its range. Such a tile's arrays may hold the
// whole range (in memory) or only the tile's elements (an operand made by lookup, one in a file): the loops compute
// the tile's elements from operands of either size, and never read past the shorter one.
#include "support/ScriptModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {

namespace {

// The one tile of T holds the elements 253 to 626 of the 1000 of D; T's texts and numbers come from D by lookup.
const char* const c_Script = R"kel(
unit<UInt32> D: nrofrows = 1000;
unit<UInt32> One: nrofrows = 1;
attribute<D> Lo (One): Expr = "const(convert(253, D), One)";
attribute<D> Hi (One): Expr = "const(convert(627, D), One)";
unit<UInt32> T: Expr = "TiledUnit(Lo, Hi)";
attribute<String> TextD (D): Expr = "String(id(D) % 7)";
attribute<UInt64> WideD (D): Expr = "UInt64(id(D) % 5)";
attribute<String> Text (T): Expr = "lookup(convert(id(T), D), TextD)";
attribute<UInt64> Wide (T): Expr = "lookup(convert(id(T), D), WideD)";
attribute<Bool> TextIsOne (T): Expr = "Text == '1'";
attribute<Bool> TextIsDefined (T): Expr = "IsDefined(Text)";
attribute<Bool> WideIsTwo (T): Expr = "Wide == UInt64(2)";
attribute<UInt32> Narrow (T): Expr = "UInt32(Wide)";
attribute<Int64> Negated (T): Expr = "-Wide";
attribute<UInt64> Chosen (T): Expr = "iif(WideIsTwo, Wide, Wide + UInt64(10))";
)kel";

struct Expectation {
    const char* path;
    double (*value)(unsigned i); ///< of an element of the tile
};

const Expectation c_Results[] = {
    {"TextIsOne", [](unsigned i) { return double(i % 7 == 1); }},
    {"TextIsDefined", [](unsigned) { return 1.0; }},
    {"WideIsTwo", [](unsigned i) { return double(i % 5 == 2); }},
    {"Narrow", [](unsigned i) { return double(i % 5); }},
    {"Negated", [](unsigned i) { return -double(i % 5); }},
    {"Chosen", [](unsigned i) { return double(i % 5 == 2 ? 2 : i % 5 + 10); }},
};

TEST(PartialTileOperands, ElementResultsHoldTheTilesElementsAndNothingOutsideIt) {
    TempFolder folder;
    ScriptModel model(folder);
    model.Load(c_Script);
    for (const Expectation& result : c_Results) {
        SCOPED_TRACE(result.path);
        const std::vector<double> values = model.Values(result.path);
        ASSERT_EQ(values.size(), 1000u) << model.TakeErrors();
        for (unsigned i = 0; i != 1000; ++i)
            ASSERT_EQ(values[i], i >= 253 && i < 627 ? result.value(i) : -9999.0) << "element " << i;
    }
    EXPECT_EQ(model.TakeErrors(), "");
}

} // namespace

} // namespace kel::test
