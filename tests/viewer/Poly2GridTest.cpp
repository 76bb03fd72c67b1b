// poly2grid: the cells that each polygon covers, the miss value per index type, the projections of grid and
// polygons, tiles, the sub-pixel factor and its checks. No application object is made here.
#include "operators/OperatorTestSupport.h"
#include "support/OperatorListing.h"
#include "tree/units/UnitProjection.h"
#include "viewer/api/ViewerApi.h"

#include <string>

using namespace kel;

namespace {

// Runs poly2grid by name on small grids and compares the cells with values worked out by hand or,
// for tiles, with an untiled run. The fixture builds the three arguments as items under one root:
// polygons over an index domain, a grid unit with a range, and the sub-pixel factor. The result
// lies over the grid and holds indices from the polygons' domain, so that domain's type also sets
// the value of a cell that no polygon covers. Points are (row, column) throughout, and items made
// in one test take different names.
class Poly2GridTest : public kel::test::OperatorTest {
protected:
    // The load call comes before the base set-up, and no test of this fixture makes it again.
    void SetUp() override {
        KEL_Vwr_Load();
        OperatorTest::SetUp();
    }

    // Element i of the domain gets rings[i], its coordinates converted to T. There must be no more
    // rings than elements; with fewer, the last elements get no points. Without coords the points
    // are in the default unit of Point<T>, which has no tie to a projected grid.
    template <typename T>
    AbstrDataItem* Polygons(const char* name, const AbstrUnit* domain, const std::vector<std::vector<DPoint>>& rings,
                            const AbstrUnit* coords = nullptr) {
        AbstrDataItem* item =
            CreateDataItem(m_Root.get(), TokenID(name), domain, coords ? coords : DefaultUnit<Point<T>>(), VC_Polygon);
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        // The rings are written as one array over all tiles, so i counts through the whole domain
        // from 0, even where its range starts elsewhere, as at 10.
        auto& view = debug_valcast<std::vector<Point<T>>>(lock.operator->())->GetDataWrite(c_AllTiles);
        for (SizeT i = 0; i < SizeT(rings.size()); ++i) {
            std::vector<Point<T>> ring;
            for (const DPoint& p : rings[i])
                ring.emplace_back(T(p.first), T(p.second));
            view[i].assign(ring.data(), ring.data() + ring.size());
        }
        lock.Commit();
        return item;
    }

    // The upper bound is not part of the range: 10 to 13 gives the three elements 10, 11 and 12.
    template <typename D>
    Unit<D>* RangedUnit(const char* name, D lower, D upper) {
        auto* unit = static_cast<Unit<D>*>(Unit<D>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        unit->SetRange(Range<D>(lower, upper));
        return unit;
    }

    AbstrDataItem* Factor(const char* name, UInt32 f) { return Param<UInt32>(name, f); }
};

// The first corner is repeated at the end, which closes the ring.
std::vector<DPoint> Box(double row0, double col0, double row1, double col1) {
    return {DPoint(row0, col0), DPoint(row0, col1), DPoint(row1, col1), DPoint(row1, col0), DPoint(row0, col0)};
}

// What a UInt8 result holds in a cell without a polygon; the short name keeps the expected grids
// below readable.
constexpr UInt8 m = 255;

} // namespace

TEST_F(Poly2GridTest, CellsTakeThePolygonAtTheirCentreAndTheHighestIndexWhereTheyOverlap) {
    auto* grid = RangedUnit<SPoint>("p2gGrid", SPoint(0, 0), SPoint(4, 6));
    // Polygon 2 is a tenth of a cell wide over column 0's centres: under one sub-pixel up to f = 9.
    const std::vector<std::vector<DPoint>> rings = {Box(1, 1, 3, 4), Box(2, 3, 4, 6), Box(0, 0.45, 4, 0.55)};
    // The domain starts at 10, so the result must hold 10, 11 and 12; positions counted from 0
    // would fail.
    AbstrDataItem* dpolygons = Polygons<Float64>("p2gD", RangedUnit<UInt8>("p2gIndex", 10, 13), rings);
    AbstrDataItem* fpolygons = Polygons<Float32>("p2gF", RangedUnit<UInt8>("p2gIndexF", 10, 13), rings);
    // The first two boxes both cover the centre of cell (2, 3), at (2.5, 3.5), and the higher
    // index, 11, wins there.
    const std::vector<UInt8> squares = {m, m,  m,  m,  m,  m,  //
                                        m, 10, 10, 10, m,  m,  //
                                        m, 10, 10, 11, 11, 11, //
                                        m, m,  m,  11, 11, 11};
    // Neither square reaches column 0, so the strip only replaces misses. It is 0.1 * 25 = 2.5
    // sub-pixels wide at factor 25, but 0.9 at factor 9.
    std::vector<UInt8> withNarrow = squares;
    for (int r = 0; r != 4; ++r)
        withNarrow[std::size_t(r) * 6] = 12;
    struct Case {
        UInt32 factor;
        const std::vector<UInt8>* expected;
    };
    for (const Case& c : {Case{1, &squares}, Case{5, &squares}, Case{9, &squares}, Case{25, &withNarrow}}) {
        AbstrDataItem* f = Factor(("p2gFactor" + std::to_string(c.factor)).c_str(), c.factor);
        AbstrDataItem* result = CallData("poly2grid", {dpolygons, grid, f});
        EXPECT_EQ(result->GetAbstrDomainUnit(), grid);
        EXPECT_EQ(Values<UInt8>(result), *c.expected) << "f = " << c.factor;
        EXPECT_EQ(Values<UInt8>(CallData("poly2grid", {fpolygons, grid, f})), *c.expected) << "f = " << c.factor;
    }
}

TEST_F(Poly2GridTest, TheSubPixelFactorMustBeOddAndAtMost25) {
    auto* grid = RangedUnit<WPoint>("p2gCheckGrid", WPoint(0, 0), WPoint(2, 2));
    AbstrDataItem* polygons = Polygons<Float64>("p2gCheckPolygons", Domain("p2gCheckDomain", 1), {Box(0, 0, 2, 2)});
    // Each factor breaks just one rule, so the message shows which check refused it: 2 and 0 are
    // even but within the bound, while 27 and 0xFFFFFFFF are odd and above it.
    const std::pair<UInt32, const char*> cases[] = {
        {2, "Odd(subPixelFactor)"},
        {0, "Odd(subPixelFactor)"},
        {27, "subPixelFactor <= 25"},
        {0xFFFFFFFF, "subPixelFactor <= 25"},
    };
    for (const auto& [factor, condition] : cases) {
        AbstrDataItem* f = Factor(("p2gCheck" + std::to_string(factor)).c_str(), factor);
        // The error may be thrown by the call or be kept in the result; rethrowing the kept one
        // lets both end up in the text.
        std::string text = kel::test::ErrorOf([&] {
            AbstrDataItem* r = CallData("poly2grid", {polygons, grid, f});
            if (r->WasFailed())
                r->ThrowFail();
        });
        EXPECT_NE(text.find(condition), std::string::npos) << factor << ": " << text;
    }
    // Only the structure: the result is made and nothing is checked or computed.
    TreeItemDualRef holder;
    // The factor 2 is refused when the data are computed, so getting a result here shows that the
    // check waits until then. The bare pointer below is taken from holder, which stays in scope
    // while it is used.
    CallInto(holder, "poly2grid", {polygons, grid, Factor("p2gCheckStructure", 2)}, false);
    auto* result = static_cast<AbstrDataItem*>(holder.GetOld());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetAbstrDomainUnit(), grid);
    EXPECT_EQ(result->GetAbstrValuesUnit(), polygons->GetAbstrDomainUnit());
}

TEST_F(Poly2GridTest, PolygonsReachTheCellsThroughBothProjectionsUnmirrored) {
    auto* world = Unit<DPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("p2gWorld"));
    // Rows run south: cell row 0 lies at world rows 30 to 20, row 2 at 10 to 0; columns are 10 wide.
    auto* grid = RangedUnit<SPoint>("p2gProjected", SPoint(0, 0), SPoint(3, 4));
    // World is offset plus factor times cell, so row 3 lies at 30 - 3 * 10 = 0. The negative row
    // factor is what could mirror the result.
    grid->SetProjection(SharedPtr<UnitProjection>(new UnitProjection(world, DPoint(30, 0), DPoint(-10, 10))).get());
    // A triangle on the north-west corner, in world coordinates.
    AbstrDataItem* polygons = Polygons<Float64>("p2gTriangle", Domain("p2gTriangleDomain", 1),
                                                {{DPoint(30, 0), DPoint(30, 40), DPoint(0, 0), DPoint(30, 0)}}, world);
    const UInt32 u = 0xFFFFFFFF;
    // In cells the long edge runs from (0, 4) to (3, 0). At the row centres 0.5, 1.5 and 2.5 it
    // crosses columns 3.33, 2 and 0.67, which leaves 3, 2 and 1 centres inside. A mirrored result
    // would count 1, 2, 3.
    EXPECT_EQ(Values<UInt32>(CallData("poly2grid", {polygons, grid, Factor("p2gProjectedF", 1)})),
              (std::vector<UInt32>{0, 0, 0, u, 0, 0, u, u, 0, u, u, u}));

    // Polygons in a unit of another base cannot be placed.
    AbstrDataItem* elsewhere = Polygons<Float64>("p2gElsewhere", Domain("p2gElsewhereDomain", 1), {Box(0, 0, 1, 1)});
    std::string text = kel::test::ErrorOf([&] {
        AbstrDataItem* r = CallData("poly2grid", {elsewhere, grid, Factor("p2gElsewhereF", 1)});
        if (r->WasFailed())
            r->ThrowFail();
    });
    EXPECT_NE(text.find("incompatible with ProjectionBase"), std::string::npos) << text;
}

TEST_F(Poly2GridTest, EveryCellOfEveryTileIsWrittenOnce) {
    auto* whole = RangedUnit<SPoint>("p2gWhole", SPoint(-2, 3), SPoint(7, 13));
    auto* tiled = RangedUnit<SPoint>("p2gTiled", SPoint(-2, 3), SPoint(7, 13));
    std::vector<Range<SPoint>> tiles;
    // Tiles start at rows -2, 2 and 6 and at columns 3, 6, 9 and 12. The bounds are cut at 7 and
    // 13, so the last row of tiles is one cell high and the last column one cell wide.
    for (Int16 r = -2; r < 7; r += 4)
        for (Int16 c = 3; c < 13; c += 3)
            tiles.emplace_back(SPoint(r, c), SPoint(Int16(std::min(r + 4, 7)), Int16(std::min(c + 3, 13))));
    tiled->SetTiles(std::make_unique<TileRangeList<SPoint>>(tiles));
    ASSERT_EQ(tiled->GetNrTiles(), 12u);
    // A concave ring and a ring with a hole-like fold, crossing tile borders.
    AbstrDataItem* polygons =
        Polygons<Float64>("p2gTiledPolygons", Domain("p2gTiledDomain", 2),
                          {{DPoint(-1.7, 3.2), DPoint(6.6, 5.1), DPoint(2.3, 7.7), DPoint(6.9, 12.6),
                            DPoint(-1.2, 11.8), DPoint(-1.7, 3.2)},
                           {DPoint(0.4, 4.4), DPoint(5.5, 4.4), DPoint(5.5, 9.9), DPoint(1.1, 9.9), DPoint(1.1, 6.0),
                            DPoint(4.0, 6.0), DPoint(4.0, 8.0), DPoint(0.4, 8.0), DPoint(0.4, 4.4)}});
    AbstrDataItem* f = Factor("p2gTiledF", 3);
    const std::vector<UInt32> expected = Values<UInt32>(CallData("poly2grid", {polygons, whole, f}));
    const std::vector<UInt32> perTile = Values<UInt32>(CallData("poly2grid", {polygons, tiled, f}));
    ASSERT_EQ(perTile.size(), expected.size());
    // The fill value 7 is neither a polygon index nor the miss value, so a cell that the loops
    // below leave out would show.
    std::vector<UInt32> rebuilt(expected.size(), 7);
    SizeT next = 0;
    // The tiled values come tile after tile, row by row within each, and must be put back at their
    // place in the whole grid. Cell (2, 6) opens the sixth tile, after 40 + 12 values, so
    // perTile[52] goes to rebuilt[4 * 10 + 3].
    for (const Range<SPoint>& tile : tiles)
        for (int r = tile.first.first; r < tile.second.first; ++r)
            for (int c = tile.first.second; c < tile.second.second; ++c)
                rebuilt[SizeT(r + 2) * 10 + SizeT(c - 3)] = perTile[next++];
    EXPECT_EQ(rebuilt, expected);
    // Both polygons and the empty space between them show up.
    for (UInt32 v : {0u, 1u, 0xFFFFFFFFu})
        EXPECT_NE(std::find(expected.begin(), expected.end(), v), expected.end()) << v;
}

// Each box covers one cell of the single row, which leaves the last cells without a polygon. The
// miss value is the type's highest value and so also a possible index: with Bool, polygon 1 and a
// miss both read 1.
TEST_F(Poly2GridTest, PackedIndexTypesMissWithAllOnes) {
    auto* grid = RangedUnit<SPoint>("p2gPackedGrid", SPoint(0, 0), SPoint(1, 5));
    const std::vector<std::vector<DPoint>> rings = {Box(0, 0, 1, 1), Box(0, 1, 1, 2), Box(0, 2, 1, 3)};
    AbstrDataItem* f = Factor("p2gPackedF", 1);
    AbstrDataItem* bools = Polygons<Float64>("p2gBools", DefaultUnit<Bool>(), {rings[0], rings[1]});
    EXPECT_EQ(Values<Bool>(CallData("poly2grid", {bools, grid, f})),
              (std::vector<Bool>{Bool(0), Bool(1), Bool(1), Bool(1), Bool(1)}));
    // Three rings for a UInt2 domain leave element 3 without points, so the 3s expected here are
    // misses.
    AbstrDataItem* twos = Polygons<Float64>("p2gTwos", DefaultUnit<UInt2>(), rings);
    EXPECT_EQ(Values<UInt2>(CallData("poly2grid", {twos, grid, f})),
              (std::vector<UInt2>{UInt2(0), UInt2(1), UInt2(2), UInt2(3), UInt2(3)}));
    AbstrDataItem* fours = Polygons<Float64>("p2gFours", DefaultUnit<UInt4>(), rings);
    EXPECT_EQ(Values<UInt4>(CallData("poly2grid", {fours, grid, f})),
              (std::vector<UInt4>{UInt4(0), UInt4(1), UInt4(2), UInt4(15), UInt4(15)}));
}

// The operator makes its result to learn its value type, so each one lists the class of all data items as its result.
TEST_F(Poly2GridTest, OperatorsListTheClassOfAllDataItemsAsTheirResult) {
    // The length is compared too: one listed operator more or less than four fails the test.
    EXPECT_EQ(kel::test::ListedResultClasses("poly2grid"), std::vector<std::string>(4, "AbstrDataItem"));
}
