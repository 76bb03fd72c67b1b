// The potentials from a script. Int16: the halved and saturated sums of a tiled grid are those of the untiled grid,
// with threads and without, also where a neighbourhood reaches over many tiles. Floats: an infinity or NaN in the
// data reaches only the cells within the kernel's reach, also where the sums are made by transforms.
#include "support/MultiThreading.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kel::test {
namespace {

/// A grid of rows by columns, tiled by tileRows by tileCols cells unless that is 0, with Int16 data D and the
/// potentials of D with the kernel W over offsets -1 .. 1.
std::string Model(int rows, int cols, int tileRows, int tileCols, const std::string& data, const std::string& kernel) {
    const std::string range = "[{0, 0}, {" + std::to_string(rows) + ", " + std::to_string(cols) + "})";
    std::string grid = "unit<SPoint> GB: Range = \"" + range + "\";\n";
    if (tileRows)
        grid += "unit<SPoint> G: Expr = \"TiledUnit(point(Int16(" + std::to_string(tileRows) + "), Int16(" +
                std::to_string(tileCols) + "), GB))\";\n";
    else
        grid += "unit<SPoint> G: Range = \"" + range + "\";\n";
    return grid + "unit<SPoint> K: Range = \"[{-1, -1}, {2, 2})\";\n" + "attribute<Int16> D (G): " + data + ";\n" +
           "attribute<Int16> W (K): " + kernel + ";\n" + "attribute<Int16> Halved (G): Expr = \"potential(D, W)\";\n" +
           "attribute<Int16> Packed (G): Expr = \"potentialRawPacked(D, W)\";\n" +
           "attribute<Int16> Rounded (G): Expr = \"potentialIppi32(D, W)\";\n" +
           "attribute<Int16> Wrapped (G): Expr = \"potentialSlow(D, W)\";\n";
}

struct Results {
    std::vector<double> halved, packed, rounded, wrapped;
};

Results Calculate(const std::string& script, bool threads) {
    TempFolder folder;
    MultiThreading mode(threads);
    ScriptModel::LoadSpatialOperators();
    ScriptModel model(folder);
    model.Load(script);
    return {model.Values("Halved"), model.Values("Packed"), model.Values("Rounded"), model.Values("Wrapped")};
}

TEST(PotentialScript, SaturatedSumsOfATiledGridAreThoseOfTheUntiledGrid) {
    // Each cell of the 2 x 2 grid sums four products of 40000: 160000, which halved and saturated is 32767 and
    // rounded and saturated too. Finished per tile of one cell and added in 16 bits they gave 14464 and -4.
    const std::string data = "[200, 200, 200, 200]";
    const std::string kernel = "[200, 200, 200, 200, 200, 200, 200, 200, 200]";
    const std::vector<double> saturated(4, 32767);
    const std::vector<double> wrapped(4, 160000 - 2 * 65536);
    for (bool threads : {false, true})
        for (int tile : {0, 1, 2}) {
            const Results r = Calculate(Model(2, 2, tile, tile, data, kernel), threads);
            EXPECT_EQ(r.halved, saturated) << "tiles of " << tile << ", threads " << threads;
            EXPECT_EQ(r.packed, saturated) << "tiles of " << tile << ", threads " << threads;
            EXPECT_EQ(r.rounded, saturated) << "tiles of " << tile << ", threads " << threads;
            EXPECT_EQ(r.wrapped, wrapped) << "tiles of " << tile << ", threads " << threads;
        }
}

TEST(PotentialScript, HalvedSumsOfATiledGridRoundAsTheUntiledSums) {
    // Odd partial sums in every tile: halving each part rounded the parts, not the sum. Undefined cells count as
    // 0, at a corner and an edge, and tiles of 2 by 3 do not divide the grid of 5 by 4.
    const std::string data = "[1, 3, null, 5, 7, 1, 1, 3, 3, 1, 5, 5, 1, null, 7, 3, 1, 3, 5, null]";
    const std::string kernel = "[1, 1, 1, 1, 1, 1, 1, 1, 1]";
    const Results untiled = Calculate(Model(5, 4, 0, 0, data, kernel), false);
    ASSERT_EQ(untiled.halved.size(), 20u);
    // The cell at (0, 0) sums 1 + 3 + 7 + 1 = 12, which halves to 6; the cell at (0, 1) sums 13, which halves to
    // 6 as well (to even).
    EXPECT_EQ(untiled.halved[0], 6);
    EXPECT_EQ(untiled.halved[1], 6);
    EXPECT_EQ(untiled.rounded[1], 13);
    for (bool threads : {false, true})
        for (auto [rows, cols] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 1}}) {
            const Results tiled = Calculate(Model(5, 4, rows, cols, data, kernel), threads);
            EXPECT_EQ(tiled.halved, untiled.halved) << rows << " x " << cols << ", threads " << threads;
            EXPECT_EQ(tiled.packed, untiled.halved) << rows << " x " << cols << ", threads " << threads;
            EXPECT_EQ(tiled.rounded, untiled.rounded) << rows << " x " << cols << ", threads " << threads;
            EXPECT_EQ(tiled.wrapped, untiled.wrapped) << rows << " x " << cols << ", threads " << threads;
        }
}

TEST(PotentialScript, AnInfinityOrNaNReachesOnlyTheCellsWithinTheKernel) {
    // A kernel large enough for the sums to be made by transforms, which spread an infinity or NaN over the whole
    // block: all 14400 cells were not finite, where the neighbourhoods of 1922 hold one.
    const int side = 120, reach = 15;
    std::string script = "unit<SPoint> G: Range = \"[{0, 0}, {120, 120})\";\n"
                         "unit<SPoint> K: Range = \"[{-15, -15}, {16, 16})\";\n"
                         "attribute<Float64> D (G);\nattribute<Float64> W (K);\n";
    const char* const groups[] = {"potentialRaw64", "potentialSlow"};
    for (const char* group : groups)
        script += std::string("attribute<Float64> ") + group + " (G): Expr = \"" + group + "(D, W)\";\n";
    std::vector<double> data(side * side), kernel((2 * reach + 1) * (2 * reach + 1));
    for (int i = 0; i != side * side; ++i)
        data[i] = (i * 7 % 11) - 5;
    for (std::size_t i = 0; i != kernel.size(); ++i)
        kernel[i] = 0.5 + double(i % 5);
    const int infCell = 20 * side + 20, nanCell = 90 * side + 90;
    data[infCell] = std::numeric_limits<double>::infinity();
    data[nanCell] = std::numeric_limits<double>::quiet_NaN();
    for (bool threads : {false, true}) {
        TempFolder folder;
        MultiThreading mode(threads);
        ScriptModel::LoadSpatialOperators();
        ScriptModel model(folder);
        model.Load(script);
        model.Fill("D", data);
        model.Fill("W", kernel);
        const std::vector<double> viaTransforms = model.Values("potentialRaw64");
        const std::vector<double> direct = model.Values("potentialSlow");
        ASSERT_EQ(viaTransforms.size(), data.size());
        ASSERT_EQ(direct.size(), data.size());
        auto within = [&](int cell, int centre) {
            return std::abs(cell / side - centre / side) <= reach && std::abs(cell % side - centre % side) <= reach;
        };
        int notFinite = 0;
        for (int i = 0; i != side * side; ++i) {
            const bool reached = within(i, infCell) || within(i, nanCell);
            notFinite += !std::isfinite(viaTransforms[i]);
            EXPECT_EQ(std::isfinite(viaTransforms[i]), !reached) << "cell " << i << ", threads " << threads;
            if (within(i, nanCell))
                EXPECT_TRUE(std::isnan(viaTransforms[i])) << "cell " << i;
            else if (within(i, infCell))
                EXPECT_EQ(viaTransforms[i], std::numeric_limits<double>::infinity()) << "cell " << i;
            else
                EXPECT_NEAR(viaTransforms[i], direct[i], 1e-9) << "cell " << i << ", threads " << threads;
        }
        EXPECT_EQ(notFinite, 2 * 31 * 31) << "threads " << threads;
    }
}

TEST(PotentialScript, FloatSumsOverTilesAreTheSameOnOneThreadAndOnSeveral) {
    // Where a cell gathers the buffers of several source tiles, they are added in the order of those tiles: on
    // several threads the order in which the tiles finished showed in the last bits, different on every run.
    const std::string script =
        "unit<SPoint> G0: Range = \"[{0, 0}, {40, 40})\";\n"
        "unit<SPoint> G: Expr = \"TiledUnit(point(Int16(2), Int16(3), G0))\";\n"
        "unit<SPoint> K: Range = \"[{-2, -2}, {3, 3})\";\n"
        "attribute<Float32> Kf (K): Expr = \"Float32(UInt32(pointrow(id(K)) + Int16(3)) * 7 % 5) * Float32(0.37) + "
        "Float32(0.011)\";\n"
        "attribute<Float32> Gf (G): Expr = \"Float32(UInt32(pointrow(id(G))) * 37 % 301 + UInt32(pointcol(id(G))) "
        "* 11 % 97) * Float32(0.37)\";\n"
        "attribute<Float32> Potential (G): Expr = \"potential(Gf, Kf)\";\n"
        "attribute<Float32> Slow (G): Expr = \"potentialSlow(Gf, Kf)\";\n"
        "attribute<Float32> Proximity (G): Expr = \"proximity(Gf, Kf)\";\n";
    std::vector<std::vector<double>> serial;
    for (int run = 0; run != 6; ++run) {
        ForSerialAndThreaded([&](bool threads) {
            if (run > 0 && !threads)
                return;
            TempFolder folder;
            ScriptModel::LoadSpatialOperators();
            ScriptModel model(folder);
            model.Load(script);
            std::size_t k = 0;
            for (const char* name : {"Potential", "Slow", "Proximity"}) {
                std::vector<double> values = model.Values(name);
                ASSERT_EQ(values.size(), 1600u) << name << model.TakeErrors();
                if (!threads)
                    serial.push_back(std::move(values));
                else
                    for (std::size_t i = 0; i != values.size(); ++i)
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(values[i]), std::bit_cast<std::uint64_t>(serial[k][i]))
                            << name << " cell " << i << ", run " << run;
                ++k;
            }
        });
    }
}

} // namespace
} // namespace kel::test
