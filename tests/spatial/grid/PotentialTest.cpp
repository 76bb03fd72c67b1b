// The potentials and proximity: the correlation behind them, its modes, tiles and off-centre kernels.
#include "spatial/grid/Correlation.h"
#include "spatial/grid/GridTestSupport.h"
#include "spatial/grid/TileRetry.h"
#include "support/ErrorText.h"

#include <cmath>
#include <mutex>
#include <random>

using namespace kel;
using kel::test::ErrorOf;
using kel::test::TextOf;

namespace {

// Checks the potential and proximity operators from the bottom up: first the correlation routines
// on plain matrices, then the operators on grid attributes, last the status check and the tile
// retry. Operator tests build a data grid and a kernel on a grid of its own, call a group by name
// and read the result back in row-major order, so tiled and whole grids compare with the same
// expected vector. Expected values come from a plain loop over the definition, from the slow
// variant or from sums done by hand.
class PotentialTest : public kel::test::GridTest {
protected:
    /// A kernel attribute over its own grid of offsets [lower, upper).
    template <typename T>
    AbstrDataItem* Kernel(const char* name, SPoint lower, SPoint upper, const std::vector<T>& values) {
        // The kernel's cells are its offsets, so it needs its own grid, named after it with
        // "Reach" added. The temporary string lives until the end of this full expression, which
        // keeps the pointer valid during the call to Grid.
        return GridAttr<T>(name, Grid((std::string(name) + "Reach").c_str(), lower, upper), values);
    }
};

/// The definition: result(y) = sum over kernel cells k of kernel(k) * data(y + k - c), c = first + last of the
/// kernel's range per axis, in double; undefined data as 0.
std::vector<double> Reference(const std::vector<double>& data, int rows, int cols, const std::vector<double>& kernel,
                              SPoint lower, SPoint upper, bool maximum = false) {
    const int kr = upper.first - lower.first, kc = upper.second - lower.second;
    // With last = upper - 1, first + last is 2 * lower + size - 1. Offsets -1 .. 1 give 0, so the
    // kernel is applied as it stands; offsets 0 .. 1 give 1, so its two weights fall on the cell
    // before and the cell itself.
    const int cr = 2 * lower.first + kr - 1, cc = 2 * lower.second + kc - 1;
    std::vector<double> result(data.size(), 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // Starting at 0 also gives the maximum a floor of 0.
            double acc = 0;
            for (int m = 0; m < kr; ++m)
                for (int n = 0; n < kc; ++n) {
                    const int dy = y + lower.first + m - cr, dx = x + lower.second + n - cc;
                    // Cells beyond the edge add nothing; the sum is not rescaled for the weights
                    // that fall outside.
                    if (dy < 0 || dy >= rows || dx < 0 || dx >= cols)
                        continue;
                    const double v = data[dy * cols + dx] == -9999 ? 0 : data[dy * cols + dx];
                    const double p = kernel[m * kc + n] * v;
                    acc = maximum ? std::max(acc, p) : acc + p;
                }
            result[y * cols + x] = acc;
        }
    return result;
}

// The fixed seed makes the data repeat on every run, so a failing cell can be found again.
std::vector<double> RandomValues(std::size_t n, std::uint32_t seed, double low = 0, double high = 1) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> value(low, high);
    std::vector<double> result(n);
    for (double& v : result)
        v = value(generator);
    return result;
}

template <typename T, typename S>
std::vector<T> As(const std::vector<S>& values) {
    return std::vector<T>(values.begin(), values.end());
}

} // namespace

TEST(Correlation, TransformBlocksAgreeWithTheDirectLoop) {
    // Large enough that the transform route is chosen and cut into several blocks.
    const int tr = 300, tc = 200, kr = 31, kc = 23;
    const std::vector<double> data = RandomValues(std::size_t(tr) * tc, 1),
                              kernel = RandomValues(std::size_t(kr) * kc, 2, -1, 1);
    // The full correlation has a cell for every overlap of kernel and data, so 300 + 31 - 1 = 330
    // rows by 200 + 23 - 1 = 222 columns. The two assertions below keep the test meaningful: if
    // the cost model changed so that one block or the direct loop won, they would fail instead of
    // letting the comparison pass without testing the blocks.
    const auto layout = grid::detail::ChooseBlocks(tr + kr - 1, tc + kc - 1, kr, kc);
    ASSERT_GT(layout.Count(), 1u);
    ASSERT_LT(layout.cost, grid::detail::DirectCost(tr + kr - 1, tc + kc - 1, kr, kc));
    std::vector<double> viaBlocks(std::size_t(tr + kr - 1) * (tc + kc - 1)), direct(viaBlocks.size());
    const grid::MatrixView<const double> d{tr, tc, data.data()}, k{kr, kc, kernel.data()};
    // The last argument turns each raw sum into its stored value; the identity leaves the sums of
    // both routes comparable.
    auto same = [](double v) { return v; };
    grid::CorrelateFull<double>(d, k, false, grid::MatrixView<double>{tr + kr - 1, tc + kc - 1, viaBlocks.data()},
                                same);
    grid::CorrelateDirect<double>(d, k, false, grid::DirectCombine::sum,
                                  grid::MatrixView<double>{tr + kr - 1, tc + kc - 1, direct.data()}, same);
    for (std::size_t i = 0; i < direct.size(); ++i)
        ASSERT_NEAR(viaBlocks[i], direct[i], 1e-9) << i;
    // The corners of the full correlation: only the kernel's opposite corner reaches the data's first cell.
    EXPECT_NEAR(direct[0], kernel[kr * kc - 1] * data[0], 1e-12);
}

TEST(Correlation, FlushSetsValuesBelowABillionthOfTheNormToZero) {
    // The norm is about 1e10, so the threshold is about 10: 1 and -1 fall below it in magnitude,
    // 20 and -20 do not.
    std::vector<double> values = {1e10, 1, -1, 20, -20};
    grid::FlushNoise<double>(values);
    EXPECT_EQ(values, (std::vector<double>{1e10, 0, 0, 20, -20}));
    std::vector<Int16> small = {3, -2, 0};
    grid::FlushNoise<Int16>(small); // the threshold truncates to 0: nothing is below it
    EXPECT_EQ(small, (std::vector<Int16>{3, -2, 0}));
}

TEST_F(PotentialTest, EveryFloatVariantCorrelatesOverTilesWithOffCentreKernels) {
    kel::test::MultiThreading threads(true);
    const int rows = 37, cols = 45;
    std::vector<double> data = RandomValues(std::size_t(rows) * cols, 3);
    // -9999 is the undefined value, here in cells (0, 5) and (8, 40), which lie in different
    // tiles.
    data[5] = data[400] = -9999;
    Unit<SPoint>* whole = Grid("potWhole", SPoint(0, 0), SPoint(rows, cols));
    // 37 by 45 cells in tiles of 10 by 16 give 4 by 3 tiles, with the last row and column of tiles
    // cut short at 7 rows and 13 columns.
    Unit<SPoint>* tiled = Grid("potTiled", SPoint(0, 0), SPoint(rows, cols), 10, 16);
    const AbstrDataItem* onWhole = GridAttr<Float32>("potDataWhole", whole, As<Float32>(data));
    const AbstrDataItem* onTiles = GridAttr<Float32>("potDataTiled", tiled, As<Float32>(data));
    // A symmetric kernel, one wholly beside the origin and a large one that takes the transform route.
    struct Case {
        SPoint lower, upper;
    };
    // The second kernel has c = (2, 6), so it reads up to 2 rows up and 1 to 5 columns to the
    // left, never the cell itself. The third reaches 12 rows, further than the 10 rows of a tile,
    // so a cell can need data from beyond the adjacent tile.
    const Case cases[] = {
        {SPoint(-2, -3), SPoint(3, 4)}, {SPoint(0, 1), SPoint(3, 6)}, {SPoint(-12, -9), SPoint(13, 10)}};
    const char* groups[] = {"potential",     "potentialIpps64", "potentialIppi32",   "potentialRaw64",
                            "potentialSlow", "potentialPacked", "potentialRawPacked"};
    int k = 0;
    for (const Case& c : cases) {
        const int kr = c.upper.first - c.lower.first, kc = c.upper.second - c.lower.second;
        const std::vector<double> weights = RandomValues(std::size_t(kr) * kc, 10 + k);
        // The counter gives each kernel and its grid a name of their own. It is raised here, after
        // it served as the seed, so the failure message below counts kernels from 1.
        const AbstrDataItem* kernel =
            Kernel<Float32>(("potKernel" + std::to_string(k++)).c_str(), c.lower, c.upper, As<Float32>(weights));
        // The round trip through Float32 gives the reference the same rounded inputs as the
        // operators, so that only differences in the summing count against the tolerance.
        const std::vector<double> expected =
            Reference(As<double>(As<Float32>(data)), rows, cols, As<double>(As<Float32>(weights)), c.lower, c.upper);
        for (const char* group : groups)
            for (const AbstrDataItem* source : {onWhole, onTiles}) {
                const std::vector<Float32> found = GridValues<Float32>(CallData(group, {source, kernel}));
                ASSERT_EQ(found.size(), expected.size());
                for (std::size_t i = 0; i < found.size(); ++i)
                    ASSERT_NEAR(found[i], expected[i], 1e-3) << group << " kernel " << k << " cell " << i;
            }
    }
}

TEST_F(PotentialTest, ShiftByAKernelWithOneWeight) {
    Unit<SPoint>* g = Grid("potShiftGrid", SPoint(0, 0), SPoint(2, 3));
    const AbstrDataItem* data = GridAttr<Float64>("potShiftData", g, {1, 2, 3, 4, 5, 6});
    std::vector<Float64> weights(9, 0);
    // Index 5 of the 3 by 3 kernel is row 1, column 2. Each cell therefore takes its right
    // neighbour's value, and the last column, which has none, gets 0.
    weights[5] = 1; // offset (0, 1)
    const AbstrDataItem* kernel = Kernel<Float64>("potShiftK", SPoint(-1, -1), SPoint(2, 2), weights);
    EXPECT_EQ(GridValues<Float64>(CallData("potentialSlow", {data, kernel})), (std::vector<Float64>{2, 3, 0, 5, 6, 0}));
    EXPECT_EQ(GridValues<Float64>(CallData("potentialRaw64", {data, kernel})),
              (std::vector<Float64>{2, 3, 0, 5, 6, 0}));
    // The result's values unit is that of a product of the two.
    EXPECT_TRUE(CallData("potentialSlow", {data, kernel})->GetAbstrValuesUnit() != nullptr);
}

TEST_F(PotentialTest, Int16ModesRoundHalveWrapOrSaturateAsTheirGroupSays) {
    Unit<SPoint>* g = Grid("potIntGrid", SPoint(0, 0), SPoint(1, 6));
    // A kernel of one cell makes each sum a single product, so what differs between groups is only
    // how they finish it: 40000 becomes 20000 halved, 40000 - 65536 = -25536 wrapped and 32767
    // saturated.
    const AbstrDataItem* kernel = Kernel<Int16>("potIntK", SPoint(0, 0), SPoint(1, 1), {Int16(2)});
    const AbstrDataItem* data =
        GridAttr<Int16>("potIntData", g, {Int16(20000), Int16(7), Int16(5), Int16(21), Int16(-3), Int16(-9999)});
    // Sums: 40000, 14, 10, 42, -6, and 0 for the undefined cell.
    struct Expect {
        const char* group;
        std::vector<Int16> values;
    };
    const Expect expected[] = {
        {"potential", {Int16(20000), 7, 5, 21, -3, 0}},          // halved
        {"potentialRawPacked", {Int16(20000), 7, 5, 21, -3, 0}}, // halved
        {"potentialRaw64", {Int16(-25536), 14, 10, 42, -6, 0}},  // wrapped
        {"potentialIpps64", {Int16(-25536), 14, 10, 42, -6, 0}}, {"potentialSlow", {Int16(-25536), 14, 10, 42, -6, 0}},
        {"potentialIppi32", {Int16(32767), 14, 10, 42, -6, 0}}, // saturated
    };
    for (const Expect& e : expected)
        EXPECT_EQ(GridValues<Int16>(CallData(e.group, {data, kernel})), e.values) << e.group;

    // Halving rounds halves to even and saturates: 70000 / 2 and sums of 7, 5, 3, 1, -1.
    Unit<SPoint>* h = Grid("potHalfGrid", SPoint(0, 0), SPoint(1, 6));
    const AbstrDataItem* one = Kernel<Int16>("potHalfK", SPoint(0, 0), SPoint(1, 1), {Int16(1)});
    const AbstrDataItem* odd =
        GridAttr<Int16>("potHalfData", h, {Int16(7), Int16(5), Int16(3), Int16(1), Int16(-1), Int16(32767)});
    // The halves are 3.5, 2.5, 1.5, 0.5, -0.5 and 16383.5; each goes to the even neighbour, so 3.5
    // rises to 4 while 2.5 drops to 2.
    EXPECT_EQ(GridValues<Int16>(CallData("potential", {odd, one})), (std::vector<Int16>{4, 2, 2, 0, 0, 16384}));
    // A kernel over offsets 0 .. 1 uses the cell before and the cell itself: 2 * 20000 + 2 * 15000 = 70000.
    const AbstrDataItem* pair = Kernel<Int16>("potPairK", SPoint(0, 0), SPoint(1, 2), {Int16(2), Int16(2)});
    const AbstrDataItem* big = GridAttr<Int16>("potBigData", h, {Int16(20000), Int16(15000), 0, 0, 0, 0});
    // Half of 70000 is 35000, still above 32767, so halving alone does not keep the sum in range.
    EXPECT_EQ(GridValues<Int16>(CallData("potential", {big, pair}))[1], Int16(32767));
    EXPECT_EQ(GridValues<Int16>(CallData("potentialSlow", {big, pair}))[1], Int16(70000 - 65536));
}

TEST_F(PotentialTest, Int16SumsFromTheTransformAreWholeNumbers) {
    // A kernel large enough for the transform route; every true sum is a whole number and must come out so.
    const int rows = 40, cols = 40, kr = 21, kc = 21;
    std::mt19937 generator(7);
    // At most 21 * 21 products of at most 25 give 11025 in magnitude, so wrapping and saturating
    // groups must agree with each other.
    std::uniform_int_distribution<int> value(-5, 5); // sums stay within Int16
    std::vector<Int16> data(std::size_t(rows) * cols), weights(std::size_t(kr) * kc);
    for (Int16& v : data)
        v = Int16(value(generator));
    for (Int16& v : weights)
        v = Int16(value(generator));
    Unit<SPoint>* g = Grid("potWholeNrGrid", SPoint(0, 0), SPoint(rows, cols));
    const AbstrDataItem* d = GridAttr<Int16>("potWholeNrData", g, data);
    const AbstrDataItem* k = Kernel<Int16>("potWholeNrK", SPoint(-10, -10), SPoint(11, 11), weights);
    // The slow variant is the exact reference. A transform can yield 41.9999999 for a sum of 42,
    // and cutting off the fraction would store 41, so the comparisons below ask for equality
    // without tolerance.
    const auto exact = GridValues<Int16>(CallData("potentialSlow", {d, k}));
    EXPECT_EQ(GridValues<Int16>(CallData("potentialRaw64", {d, k})), exact);
    EXPECT_EQ(GridValues<Int16>(CallData("potentialIppi32", {d, k})), exact);
}

TEST_F(PotentialTest, ProximityKeepsTheLargestWeightedValueAndNeverLessThanZero) {
    Unit<SPoint>* g = Grid("potProxGrid", SPoint(0, 0), SPoint(1, 5));
    const AbstrDataItem* data = GridAttr<Float32>("potProxData", g, {0, 4, 0, 0, 1});
    // The weights apply to the left neighbour, the cell itself and the right one. Cell 0 gets 4 *
    // 0.25 = 1 from its right, cell 2 gets 4 * 0.5 = 2 from its left, and cell 3 gets 1 * 0.25.
    const AbstrDataItem* kernel = Kernel<Float32>("potProxK", SPoint(0, -1), SPoint(1, 2), {0.5f, 1, 0.25f});
    EXPECT_EQ(GridValues<Float32>(CallData("proximity", {data, kernel})), (std::vector<Float32>{1, 4, 2, 0.25f, 1}));
    const AbstrDataItem* negative = GridAttr<Float32>("potProxNeg", g, {-1, -2, -3, -4, -5});
    EXPECT_EQ(GridValues<Float32>(CallData("proximity", {negative, kernel})), (std::vector<Float32>(5, 0)));
}

TEST_F(PotentialTest, TiledKernelsAndEmptyDomains) {
    Unit<SPoint>* g = Grid("potTkGrid", SPoint(0, 0), SPoint(2, 2));
    const AbstrDataItem* data = GridAttr<Float32>("potTkData", g, {1, 2, 3, 4});
    // The 3 by 3 kernel is cut into four tiles while the data are whole, so a refusal can only be
    // due to the kernel.
    const AbstrDataItem* kernel =
        GridAttr<Float32>("potTkK", Grid("potTkReach", SPoint(-1, -1), SPoint(2, 2), 2, 2), std::vector<Float32>(9, 1));
    AbstrDataItem* failed = nullptr;
    // Either a thrown error that mentions tiles or a failed result item counts as the refusal.
    const std::string error = ErrorOf([&] { failed = CallData("potential", {data, kernel}); });
    EXPECT_TRUE(error.find("tiled") != std::string::npos || (failed && failed->WasFailed())) << error;

    Unit<SPoint>* none = Grid("potNoneGrid", SPoint(0, 0), SPoint(0, 0));
    const AbstrDataItem* empty = GridAttr<Float32>("potNoneData", none, {});
    // The kernel has a cell, so it is the data grid alone that is empty; the result must be empty
    // too, without an error.
    const AbstrDataItem* one = GridAttr<Float32>("potNoneK", Grid("potNoneReach", SPoint(0, 0), SPoint(1, 1)), {2});
    EXPECT_TRUE(Values<Float32>(CallData("potential", {empty, one})).empty());
}

TEST(TransformStatus, OnlyZeroPasses) {
    // Status 0 must return quietly: an exception here would fail the test.
    KelIppCheckResult(0, "f", "file", 1);
    // A null function name must still give a readable message, with "<unknown>" in its place.
    const std::string unknown = TextOf([] { KelIppCheckResult(-8, nullptr, "src\\Potential", 411); });
    EXPECT_NE(unknown.find("IPP Library returned error status"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("(src\\Potential,411)"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("CpuTypeID: 0"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("function: <unknown>"), std::string::npos) << unknown;
    // A positive status, which IPP uses for warnings, is refused just like a negative one.
    EXPECT_NE(TextOf([] { KelIppCheckResult(3, "ippsConv", "x", 2); }).find("function: ippsConv"), std::string::npos);
}

TEST(TileRetry, AnAllocationThatFailedOnAWorkerRunsOnceMoreOnTheCallingThread) {
    kel::test::MultiThreading threads(true);
    std::vector<int> runs(6, 0);
    std::mutex mutex;
    grid::RunTilesRetryingOnCaller(6, [&](tile_id t) {
        // Tiles can run on several threads at once, so the counters need the lock; it is released
        // when the exception leaves the body.
        std::lock_guard lock(mutex);
        // Odd tiles fail on their first run only, so they end at two runs and the even tiles at
        // one: tiles that succeeded are not run again.
        if (++runs[t] == 1 && t % 2)
            throw MemoryAllocFailure();
    });
    EXPECT_EQ(runs, (std::vector<int>{1, 2, 1, 2, 1, 2}));
    // A second failure is the error of the loop.
    EXPECT_THROW(grid::RunTilesRetryingOnCaller(3,
                                                [](tile_id t) {
                                                    // Tile 1 fails on every run, so the second attempt
                                                    // fails as well and its exception must reach the
                                                    // caller.
                                                    if (t == 1)
                                                        throw MemoryAllocFailure();
                                                }),
                 MemoryAllocFailure);
    kel::test::MultiThreading serial(false);
    int calls = 0;
    EXPECT_THROW(grid::RunTilesRetryingOnCaller(3,
                                                [&](tile_id) {
                                                    ++calls;
                                                    throw MemoryAllocFailure();
                                                }),
                 MemoryAllocFailure);
    // Without threads the tile already ran on the calling thread, so it is not tried again, and
    // the failure of the first tile ends the loop before the other two start.
    EXPECT_EQ(calls, 1);
}
