/*
 * Checks how a range is cut into tiles and how the tile that holds a value is found again. The cut
 * tests compare tile lengths with worked tables, including the limit on the number of tiles and
 * the top of UInt64. The lookup tests build a TileRangeList from a vector of ranges and compare
 * FindTile with a table or with ScanFor, a plain walk. The position in that vector is the tile
 * number, and c_NoPosition stands for a value that no tile holds.
 */
#include "tree/units/TileRangeList.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <vector>

using namespace kel;
using kel::test::TextOf;

namespace {

// Both bounds are widened to UInt64 before the subtraction, so one kind of table serves the UInt32
// and the UInt64 cuts.
template <typename T>
std::vector<UInt64> Lengths(const std::vector<Range<T>>& tiles) {
    std::vector<UInt64> lengths;
    lengths.reserve(tiles.size());
    for (const Range<T>& t : tiles)
        lengths.push_back(UInt64(t.second) - UInt64(t.first));
    return lengths;
}

/// The first tile in list order that holds v, by walking the list: what every index must agree with.
template <typename T>
SizeT ScanFor(const std::vector<Range<T>>& tiles, const T& v) {
    for (SizeT i = 0; i != tiles.size(); ++i)
        if (IsIncluding(tiles[i], v))
            return i;
    return c_NoPosition;
}

} // namespace

TEST(UnitTileCut, CutsIntoEvenTilesRoundedToTheGranuleButNotAboveTheSize) {
    struct Case {
        UInt64 n, size;
        std::vector<UInt64> lengths;
    };
    // 10,000,000 elements at size 3,000,000 need four tiles; the even share of 2,500,000 goes up
    // to the next multiple of 1024, 2442 * 1024 = 2,500,608, and the last tile takes the remaining
    // 2,498,176. For 5000 and 1000 the share of 1000 would become 1024, above the size, so the
    // size itself is used.
    const std::vector<Case> cases = {
        {10000000, 3000000, {2500608, 2500608, 2500608, 2498176}},
        {5000, 1000, {1000, 1000, 1000, 1000, 1000}},
        {2048, 1000, {1000, 1000, 48}},
        {100000, 40000, {33792, 33792, 32416}},
        {4000, 5000, {}}, // one tile: untiled
        {4000, 0, {}},    // no size: untiled, no division by zero
        {0, 1000, {}},    // no elements
        {131071, 1, std::vector<UInt64>(131071, 1)},
    };
    for (const Case& c : cases) {
        const auto tiles = CutIntoTiles(Range<UInt32>(0, UInt32(c.n)), c.size, 1024);
        EXPECT_EQ(Lengths(tiles), c.lengths) << c.n << " / " << c.size;
        // Lengths alone would not show a gap or an overlap, so each tile must begin where the one
        // before it ends.
        for (std::size_t i = 1; i < tiles.size(); ++i)
            EXPECT_EQ(tiles[i].first, tiles[i - 1].second);
    }
    EXPECT_EQ(Lengths(CutIntoTiles(Range<UInt64>(0, 10000), 3000, 4096)),
              (std::vector<UInt64>{3000, 3000, 3000, 1000}));
    // One element per tile gives 131072 tiles here, which is refused; the 131071 in the table are
    // still accepted.
    EXPECT_EQ(TextOf([] { CutIntoTiles(Range<UInt32>(0, 131072), 1, 1024); }),
              "The requested number of 131072 tiles exceeds the Tarkel limit of 131072");
}

TEST(UnitTileCut, HugeUInt64RangesNeitherWrapNorDivideByZero) {
    const UInt64 top = ~UInt64(0);
    // c + s - 1 and lower + i * e + e would wrap here.
    const auto tiles = CutIntoTiles(Range<UInt64>(top - 10000, top), top - 5, 4096);
    EXPECT_TRUE(tiles.empty());
    // The size is 2^63 and the range has 2^64 - 1 elements, so two tiles are needed. A full second
    // tile would end at 2^64, which UInt64 cannot hold, so it has to stop at top.
    const auto two = CutIntoTiles(Range<UInt64>(0, top), top / 2 + 1, 4096);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].first, 0u);
    EXPECT_EQ(two[0].second, two[1].first);
    EXPECT_EQ(two[1].second, top);
    EXPECT_NE(TextOf([&] { CutIntoTiles(Range<UInt64>(0, top), 4096, 4096); }).find("exceeds the Tarkel limit"),
              std::string::npos);
}

TEST(UnitTileFind, IntervalsFindTheFirstTileInListOrder) {
    struct Case {
        std::vector<Range<UInt32>> tiles;
        std::vector<std::pair<UInt32, SizeT>> lookups;
    };
    const std::vector<Case> cases = {
        {{{0, 100}, {100, 200}}, {{150, 1}, {0, 0}, {99, 0}, {200, c_NoPosition}}},
        {{{0, 100}, {150, 200}}, {{120, c_NoPosition}, {150, 1}, {99, 0}}},
        // overlapping: the first in list order wins
        {{{50, 200}, {0, 100}, {90, 95}}, {{60, 0}, {10, 1}, {92, 0}, {200, c_NoPosition}}},
        // out of order, with an empty tile
        {{{300, 400}, {5, 5}, {100, 300}}, {{5, c_NoPosition}, {299, 2}, {300, 0}}},
        {{}, {{0, c_NoPosition}}},
    };
    for (const Case& c : cases) {
        const TileRangeList<UInt32> list(c.tiles);
        for (const auto& [value, tile] : c.lookups)
            EXPECT_EQ(list.FindTile(value), tile) << value;
    }
    // The first tile of this cut is [0, 2500608): its upper bound belongs to the next tile, and
    // the end of the whole range to none.
    const TileRangeList<UInt32> cut(CutIntoTiles(Range<UInt32>(0, 10000000), 3000000, 1024));
    EXPECT_EQ(cut.FindTile(2500608), 1u);
    EXPECT_EQ(cut.FindTile(2500607), 0u);
    EXPECT_EQ(cut.FindTile(10000000), c_NoPosition);
}

TEST(UnitTileFind, EveryIndexAgreesWithAWalkOfTheList) {
    std::mt19937 random(7);
    for (int round = 0; round != 40; ++round) {
        std::vector<Range<UInt16>> scalars;
        std::vector<IRect> rects;
        for (int i = 0; i != 12; ++i) {
            // a may equal or exceed b, so empty and reversed ranges are among the inputs.
            const UInt16 a = UInt16(random() % 60), b = UInt16(random() % 60);
            scalars.emplace_back(a, b);
            const Int32 r = Int32(random() % 20) - 5, c = Int32(random() % 20) - 5;
            rects.emplace_back(IPoint(r, c), IPoint(r + Int32(random() % 8), c + Int32(random() % 8)));
        }
        const TileRangeList<UInt16> scalarList(scalars);
        for (UInt16 v = 0; v != 70; ++v)
            ASSERT_EQ(scalarList.FindTile(v), ScanFor(scalars, v)) << round << " " << v;
        const TileRangeList<IPoint> rectList(rects);
        // The rectangles lie between -5 and 21 in both directions, so the probes pass them on
        // every side.
        for (Int32 r = -8; r != 30; ++r)
            for (Int32 c = -8; c != 30; ++c)
                ASSERT_EQ(rectList.FindTile(IPoint(r, c)), ScanFor(rects, IPoint(r, c))) << round;
    }
}

TEST(UnitTileFind, GridsOfRectanglesFindTheirTileByRowAndColumn) {
    // A regular grid with shorter last row and column, and an irregular one with the same layout.
    for (bool even : {true, false}) {
        // Tiles go in row by row: with four columns, the point (12, 108) of the even grid lies in
        // row 1 and column 1, which is tile 1 * 4 + 1 = 5.
        std::vector<Range<UPoint>> tiles;
        const std::vector<UInt32> rows = even ? std::vector<UInt32>{0, 10, 20, 25} : std::vector<UInt32>{0, 3, 20, 25};
        const std::vector<UInt32> cols = {100, 107, 114, 121, 123};
        for (std::size_t r = 0; r + 1 < rows.size(); ++r)
            for (std::size_t c = 0; c + 1 < cols.size(); ++c)
                tiles.emplace_back(UPoint(rows[r], cols[c]), UPoint(rows[r + 1], cols[c + 1]));
        const TileRangeList<UPoint> list(tiles);
        for (UInt32 r = 0; r != 30; ++r)
            for (UInt32 c = 95; c != 130; ++c)
                ASSERT_EQ(list.FindTile(UPoint(r, c)), ScanFor(tiles, UPoint(r, c))) << r << "," << c;
    }
}

TEST(UnitTileFind, HundredThousandTilesAreFoundWithoutWalkingTheList) {
    // Irregular intervals, a grid of rectangles and scattered rectangles, 100,000 each.
    std::vector<Range<UInt32>> intervals;
    UInt32 at = 0;
    for (UInt32 i = 0; i != 100000; ++i) {
        intervals.emplace_back(at, at + 1 + i % 7);
        at += 1 + i % 7;
    }
    std::vector<IRect> grid;
    for (Int32 r = 0; r != 250; ++r)
        for (Int32 c = 0; c != 400; ++c)
            grid.emplace_back(IPoint(r * 16, c * 16), IPoint(r * 16 + 16, c * 16 + 16));
    // Each rectangle is 3 rows high and 2 columns wide, so i - 1 and i share column i, but their
    // rows lie 7919 apart modulo 100,000 and do not meet. The largest product, 99,999 * 7919,
    // still fits in Int32.
    std::vector<IRect> scattered;
    for (Int32 i = 0; i != 100000; ++i)
        scattered.emplace_back(IPoint((i * 7919) % 100000, i), IPoint((i * 7919) % 100000 + 3, i + 2));

    const TileRangeList<UInt32> intervalList(intervals);
    const TileRangeList<IPoint> gridList(grid);
    const TileRangeList<IPoint> scatteredList(scattered);
    // The lists are built before the clock starts, so building the index is not measured. The 201
    // reference walks of the first loop are, but the walk for tile i ends after i + 1 steps.
    const auto start = std::chrono::steady_clock::now();
    for (UInt32 i = 0; i != 100000; ++i) {
        ASSERT_EQ(intervalList.FindTile(intervals[i].first), i);
        ASSERT_EQ(gridList.FindTile(grid[i].first), i);
        ASSERT_EQ(scatteredList.FindTile(scattered[i].first), i == 0 ? 0 : ScanFor(scattered, scattered[i].first));
        if (i == 200)
            break; // the walk above is the slow reference; the timed loop follows
    }
    for (UInt32 i = 0; i != 100000; ++i) {
        ASSERT_EQ(intervalList.FindTile(intervals[i].first), i);
        ASSERT_EQ(gridList.FindTile(IPoint(grid[i].first.first + 5, grid[i].first.second + 9)), i);
        ASSERT_NE(scatteredList.FindTile(IPoint(scattered[i].first.first + 1, scattered[i].first.second)),
                  c_NoPosition);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A walk of the lists would take some 3 * 10^10 / 2 steps; the index takes a few per lookup.
    EXPECT_LT(seconds, 2.0);
}

// The ranges are all the same single element, so the number of tiles is what gets refused, not
// their extent. The limit is the one that CutIntoTiles keeps.
TEST(UnitTileFind, TooManyTilesAreRefused) {
    EXPECT_NE(TextOf([] {
                  TileRangeList<UInt32>(std::vector<Range<UInt32>>(131072, Range<UInt32>(0, 1)));
              }).find("131072 tiles"),
              std::string::npos);
    EXPECT_NO_THROW(TileRangeList<UInt32>(std::vector<Range<UInt32>>(131071, Range<UInt32>(0, 1))));
}
