/*
 * Runs rnd_uniform and rnd_permutation with fixed seeds and compares the results with written-out
 * values, so any change in how draws are taken or scaled shows as a failed test. The fixture cases
 * build seeds, domains and ranges as items and call the operators directly; the last case goes
 * through a loaded script, where a unit can be given a tile smaller than its range. Tiled and
 * untiled domains are held to the same expected lists, which makes the result depend on the seed
 * and the elements and not on the tiling.
 */
#include "operators/OperatorTestSupport.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <algorithm>

using namespace kel;
using kel::test::TextOf;

namespace {

class RandomOperatorsTest : public kel::test::OperatorTest {};

} // namespace

TEST_F(RandomOperatorsTest, UniformValuesAreTheTwisterSequenceOfTheSeed) {
    const AbstrUnit* five = Domain("rnFive", 5);
    // The range is half-open: 0 to 10 yields the integers 0 to 9.
    EXPECT_EQ(Values<UInt32>(CallData("rnd_uniform", {Param<UInt32>("rnSeed1", 5488), five,
                                                      RangeUnit<UInt32>("rnTen", Range<UInt32>(0, 10))})),
              (std::vector<UInt32>{8, 1, 9, 8, 1}));
    // The same seed drives integers and reals alike: 0.8147 times 10 gives the 8 above, 0.1355 the
    // 1 and 0.9058 the 9.
    const std::vector<Float64> reals = Values<Float64>(CallData(
        "rnd_uniform", {Param<UInt32>("rnSeed2", 5488), five, RangeUnit<Float64>("rnUnit", Range<Float64>(0, 1))}));
    EXPECT_NEAR(reals[0], 0.8147236919, 1e-9);
    EXPECT_NEAR(reals[1], 0.1354770041, 1e-9);
    EXPECT_NEAR(reals[2], 0.9057919341, 1e-9);
    // The widest range does not overflow its width.
    const Float64 big = std::numeric_limits<Float64>::max();
    // The width of this range, big minus -big, is infinite in Float64, so scaling a draw by it
    // directly would give infinities or NaN; isfinite catches both.
    for (Float64 v : Values<Float64>(CallData("rnd_uniform", {Param<UInt32>("rnSeed3", 1), five,
                                                              RangeUnit<Float64>("rnAll", Range<Float64>(-big, big))})))
        EXPECT_TRUE(std::isfinite(v) && v >= -big && v <= big);
    // The range from 4 up to 5 holds the single value 4, so every draw must give it.
    EXPECT_EQ(Values<UInt8>(CallData(
                  "rnd_uniform", {Param<UInt32>("rnSeed4", 7), five, RangeUnit<UInt8>("rnOne", Range<UInt8>(4, 5))})),
              (std::vector<UInt8>{4, 4, 4, 4, 4}));
    // A tiled domain gives the values of the untiled one.
    EXPECT_EQ(Values<UInt32>(CallData("rnd_uniform", {Param<UInt32>("rnSeed5", 5488), Domain("rnTiledFive", 5, 2),
                                                      RangeUnit<UInt32>("rnTen2", Range<UInt32>(0, 10))})),
              (std::vector<UInt32>{8, 1, 9, 8, 1}));
    // A range from 2 to 2 holds no value to draw, which must end in an error.
    EXPECT_TRUE(TextOf([&] {
                    Call("rnd_uniform",
                         {Param<UInt32>("rnSeed6", 1), five, RangeUnit<Float32>("rnEmpty", Range<Float32>(2, 2))});
                }).find("invalid range") != std::string::npos);
}

TEST_F(RandomOperatorsTest, PermutationsShuffleEveryValueOnce) {
    EXPECT_EQ(Values<UInt32>(CallData("rnd_permutation", {Param<UInt32>("rnPSeed1", 5488), Domain("rnP10", 10)})),
              (std::vector<UInt32>{7, 8, 3, 1, 2, 0, 4, 6, 5, 9}));
    // The unchanged order is what this seed gives for five elements; it does not mean that the
    // shuffle was skipped.
    EXPECT_EQ(Values<UInt32>(CallData("rnd_permutation", {Param<UInt32>("rnPSeed2", 5488), Domain("rnP5", 5)})),
              (std::vector<UInt32>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Values<UInt32>(CallData("rnd_permutation", {Param<UInt32>("rnPSeed3", 5488), Domain("rnP10t", 10, 4)})),
              (std::vector<UInt32>{7, 8, 3, 1, 2, 0, 4, 6, 5, 9}));
    // Values are elements of the unit's own range, 10 to 19, and not positions from 0. Sorting
    // them leaves only the question whether each occurs once.
    std::vector<UInt16> shifted = Values<UInt16>(CallData(
        "rnd_permutation", {Param<UInt32>("rnPSeed4", 99), RangeUnit<UInt16>("rnFrom10", Range<UInt16>(10, 20))}));
    std::sort(shifted.begin(), shifted.end());
    EXPECT_EQ(shifted, (std::vector<UInt16>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST(RandomOperatorsScript, AUnitWhoseOneTileCoversPartOfItsRangeShufflesTheElementsOfItsTile) {
    // D's one tile holds the elements 3 to 6 of its range [0, 10). The shuffle took in the elements outside the
    // tile, which have no values, so that the tile's elements pointed at elements of no tile. It now gives the tile
    // what a unit of the tile's range alone gets, as the uniform values do.
    const char* const model =
        "unit<UInt32> D0: nrofrows = 10;\n"
        "unit<UInt32> U: Expr = \"range(D0, 3, 7)\";\n"
        "unit<UInt32> D: Expr = \"range(U, 0, 10)\";\n"
        "attribute<D> Shuffled (D): Expr = \"rnd_permutation(5, D)\";\n"
        "attribute<U> Alone (U): Expr = \"rnd_permutation(5, U)\";\n"
        "attribute<Float64> Drawn (D): Expr = \"rnd_uniform(5, D, range(Float64, 0.0, 1.0))\";\n"
        "attribute<Float64> DrawnAlone (U): Expr = \"rnd_uniform(5, U, range(Float64, 0.0, 1.0))\";\n";
    kel::test::TempFolder folder;
    kel::test::ScriptModel script(folder);
    script.Load(model);
    const std::vector<double> shuffled = script.Values("Shuffled");
    const std::vector<double> alone = script.Values("Alone");
    // The iterators at positions 3 and 7 below need ten values, so a wrong size has to stop the
    // test here.
    ASSERT_EQ(shuffled.size(), 10u) << script.TakeErrors();
    ASSERT_EQ(alone.size(), 4u) << script.TakeErrors();
    // D starts at 0, so positions 3 to 6 are also the elements 3 to 6 of its tile.
    EXPECT_EQ(std::vector<double>(shuffled.begin() + 3, shuffled.begin() + 7), alone);
    std::vector<double> sorted = alone;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<double>{3, 4, 5, 6}));
    const std::vector<double> drawn = script.Values("Drawn");
    ASSERT_EQ(drawn.size(), 10u);
    EXPECT_EQ(std::vector<double>(drawn.begin() + 3, drawn.begin() + 7), script.Values("DrawnAlone"));
}
