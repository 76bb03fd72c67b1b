/*
 * Calls the range, TiledUnit and gridset operators on small units and checks the range, tiles,
 * metric or projection of the unit they return. The helpers of the fixture build argument units
 * under the shared root, call an operator by its group name, and copy the tiles of the result into
 * a vector that can be compared as a whole. Rejected arguments are tested through the text that
 * TextOf gives for the call, in which Contains looks for a fragment of the message.
 */
#include "operators/OperatorTestSupport.h"

#include "tree/units/UnitProjection.h"

using namespace kel;
using kel::test::TextOf;

namespace {

class RangeAndTilesTest : public kel::test::OperatorTest {
protected:
    template <typename T>
    Unit<T>* RangedUnit(const char* name, Range<T> range) {
        auto* unit = static_cast<Unit<T>*>(Unit<T>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        unit->SetRange(range);
        return unit;
    }
    // The range is set before the tiles, and the unit takes over the list of tiles. The tiles are
    // passed on as given, so a caller must choose ones that fit the range.
    template <typename T>
    Unit<T>* TiledUnit(const char* name, Range<T> range, std::vector<Range<T>> tiles) {
        Unit<T>* unit = RangedUnit(name, range);
        unit->SetTiles(std::make_unique<TileRangeList<T>>(std::move(tiles)));
        return unit;
    }
    // The dynamic_cast gives null when the result has another value type than T, so a wrong result
    // type fails here by itself and is not read as if it were a Unit<T>.
    template <typename T>
    Unit<T>* CallUnit(const char* group, std::initializer_list<const TreeItem*> args) {
        auto* unit = dynamic_cast<Unit<T>*>(Call(group, args));
        EXPECT_TRUE(unit);
        return unit;
    }
    // A unit without a tile list and one whose list is empty both give an empty vector. A test
    // that must tell them apart asks IsTiled as well.
    template <typename T>
    static std::vector<Range<T>> TilesOf(const Unit<T>* unit) {
        const TileRangeList<T>* tiles = unit->GetTiles();
        if (!tiles)
            return {};
        return std::vector<Range<T>>(tiles->Tiles().begin(), tiles->Tiles().end());
    }
};

bool Contains(const std::string& text, const char* fragment) {
    return text.find(fragment) != std::string::npos;
}

using URange = Range<UInt32>;
using SRange = Range<SPoint>;

} // namespace

TEST_F(RangeAndTilesTest, RangeOrdersItsBoundsAndChecksThemForUndefined) {
    // The bounds, not this first argument, decide the value type of the result: the same UInt32
    // unit serves below for UInt32 and for SPoint bounds.
    const AbstrUnit* any = DefaultUnit<UInt32>();
    EXPECT_EQ(CallUnit<UInt32>("range", {any, Param<UInt32>("rtLow", 10), Param<UInt32>("rtHigh", 3)})->GetRange(),
              URange(3, 10));
    // Points are ordered per coordinate, not as wholes: from (2, 9) and (7, 4) come the lower
    // corner (2, 4) and the upper corner (7, 9), neither of which was passed in.
    EXPECT_EQ(CallUnit<SPoint>("range", {any, Param<SPoint>("rtP1", SPoint(2, 9)), Param<SPoint>("rtP2", SPoint(7, 4))})
                  ->GetRange(),
              SRange(SPoint(2, 4), SPoint(7, 9)));
    // One undefined coordinate leaves a point defined; NaN is an ordinary float bound.
    EXPECT_EQ(
        CallUnit<SPoint>("range", {any, Param<SPoint>("rtP3", SPoint(-9999, 5)), Param<SPoint>("rtP4", SPoint(3, 1))})
            ->GetRange(),
        SRange(SPoint(-9999, 1), SPoint(3, 5)));
    // Both bounds are undefined here, and the message names arg2: the lower bound is reported
    // first.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("range", {any, Param<UInt8>("rtU8a", 255), Param<UInt8>("rtU8b", 255)});
                         }),
                         "lowerBound (arg2) is UNDEFINED"));
    // For Int16 the value -128 is an ordinary bound, so the check passes arg2 and stops at arg3.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("range", {any, Param<Int16>("rtI16a", -128), Param<Int16>("rtI16b", -9999)});
                         }),
                         "upperBound (arg3) is UNDEFINED"));
    // A single value is not enough: an attribute on a domain of one row is refused, because a
    // bound must have the Void domain.
    EXPECT_TRUE(
        Contains(TextOf([&] {
                     Call("range", {any, Attr<UInt32>("rtNotParam", Domain("rtD1", 1), {1}), Param<UInt32>("rtX", 2)});
                 }),
                 "DataItem with DomainUnit of type Void expected"));
}

TEST_F(RangeAndTilesTest, RangeKeepsMetricAndProjectionButReadsNoBoundsWithoutCalculation) {
    const AbstrUnit* metres = MetricUnit<Float64>("rtMetres", "m");
    TreeItemDualRef holder;
    // Without calculation the result unit exists and has its metric already, but no range. The
    // second call, with the same holder, must fill in that same unit, so that pointers taken to it
    // before stay good.
    CallInto(holder, "range", {metres, Param<Float64>("rtF1", 1.5), Param<Float64>("rtF2", 0.5)}, false);
    auto* unit = static_cast<Unit<Float64>*>(holder.GetOld());
    EXPECT_TRUE(*unit->GetMetric() == *metres->GetMetric());
    EXPECT_FALSE(unit->IsRangePresent());
    CallInto(holder, "range", {metres, Param<Float64>("rtF3", 1.5), Param<Float64>("rtF4", 0.5)}, true);
    EXPECT_EQ(holder.GetOld(), unit);
    EXPECT_EQ(unit->GetRange(), Range<Float64>(0.5, 1.5));
}

TEST_F(RangeAndTilesTest, RangeTakesTheTilesOfItsUnitWithinTheNewRange) {
    Unit<UInt32>* whole = RangedUnit<UInt32>("rtWhole", URange(0, 100));
    struct Case {
        UInt32 low, high;
        bool tiled;
        std::vector<URange> tiles;
    };
    // The untiled 0..100 counts as one tile. 10..50 lies within it, so the result is untiled.
    // 50..150 is covered only up to 100, so that part is kept as a tile. 200..300 meets nothing
    // and gives a tiled unit with no tiles. The empty range 5..5 is untiled.
    for (const Case& c : {Case{10, 50, false, {}}, Case{50, 150, true, {URange(50, 100)}}, Case{200, 300, true, {}},
                          Case{5, 5, false, {}}}) {
        auto* unit =
            CallUnit<UInt32>("range", {whole, Param<UInt32>("rtLowA", c.low), Param<UInt32>("rtHighA", c.high)});
        EXPECT_EQ(unit->IsTiled(), c.tiled) << c.low;
        EXPECT_EQ(TilesOf(unit), c.tiles) << c.low;
        EXPECT_EQ(unit->GetRange(), URange(c.low, c.high));
    }
    // Each tile is cut to the new range: 25..75 takes 25..50 from the first half and 50..75 from
    // the second.
    Unit<UInt32>* halves = TiledUnit<UInt32>("rtHalves", URange(0, 100), {URange(0, 50), URange(50, 100)});
    EXPECT_EQ(TilesOf(CallUnit<UInt32>("range", {halves, Param<UInt32>("rtL1", 25), Param<UInt32>("rtH1", 75)})),
              (std::vector<URange>{URange(25, 50), URange(50, 75)}));
    // 10..40 falls wholly in the first half, so the one tile left would equal the range, and the
    // result is untiled.
    EXPECT_FALSE(CallUnit<UInt32>("range", {halves, Param<UInt32>("rtL2", 10), Param<UInt32>("rtH2", 40)})->IsTiled());
    // A unit declared without a range says nothing of tiles: the result is untiled, not a unit of no tiles.
    auto* bare =
        static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("rtBare")));
    auto* fromBare = CallUnit<UInt32>("range", {bare, Param<UInt32>("rtL0", 10), Param<UInt32>("rtH0", 14)});
    EXPECT_FALSE(fromBare->IsTiled());
    // An untiled unit still counts as one tile, so a loop over tile numbers visits its whole
    // range.
    EXPECT_EQ(fromBare->GetNrTiles(), 1u);
    // A unit of another type, and the types that are not counted, give untiled results.
    EXPECT_FALSE(CallUnit<UInt8>("range", {halves, Param<UInt8>("rtL3", 60), Param<UInt8>("rtH3", 70)})->IsTiled());
    Unit<SPoint>* grid = TiledUnit<SPoint>("rtGrid", SRange(SPoint(0, 0), SPoint(10, 10)),
                                           {SRange(SPoint(0, 0), SPoint(10, 5)), SRange(SPoint(0, 5), SPoint(10, 10))});
    // The tiles meet at column 5, so columns 3..7 are split there. The rows asked for run to 20,
    // but the tiles stop at 10, where those of the grid end.
    EXPECT_EQ(TilesOf(CallUnit<SPoint>(
                  "range", {grid, Param<SPoint>("rtG1", SPoint(2, 3)), Param<SPoint>("rtG2", SPoint(20, 7))})),
              (std::vector<SRange>{SRange(SPoint(2, 3), SPoint(10, 5)), SRange(SPoint(2, 5), SPoint(10, 7))}));
}

TEST_F(RangeAndTilesTest, TiledUnitFromSizeLaysOutTilesOfBoundedSize) {
    Unit<SPoint>* cells = RangedUnit<SPoint>("rtCells", SRange(SPoint(10, 20), SPoint(110, 620)));
    // The operator gets no unit as an argument of its own: the range to be tiled is that of the
    // values unit of the size, here cells.
    auto* tiled = CallUnit<SPoint>("TiledUnit", {Param<SPoint>("rtMax", SPoint(40, 300), cells)});
    // The 100 rows need three tiles of at most 40, and these are 36, 36 and 28 high rather than
    // 40, 40 and 20. The 600 columns give two tiles of exactly 300.
    const std::vector<Int16> rows{10, 46, 82, 110}, cols{20, 320, 620};
    std::vector<SRange> expected;
    // The order of the tiles matters in the comparison: columns run fastest, so tile 1 lies beside
    // tile 0 and tile 2 starts the next row of tiles.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            expected.emplace_back(SPoint(rows[r], cols[c]), SPoint(rows[r + 1], cols[c + 1]));
    EXPECT_EQ(TilesOf(tiled), expected);
    EXPECT_EQ(tiled->GetRange(), cells->GetRange());
    // Past the 16-bit coordinate range of the size the layout still holds: 30000 columns in tiles of 20000.
    Unit<WPoint>* wide = RangedUnit<WPoint>("rtWide", Range<WPoint>(WPoint(0, 0), WPoint(4, 30000)));
    EXPECT_EQ(TilesOf(CallUnit<WPoint>("TiledUnit", {Param<WPoint>("rtWMax", WPoint(20000, 20000), wide)})),
              (std::vector<Range<WPoint>>{Range<WPoint>(WPoint(0, 0), WPoint(4, 15104)),
                                          Range<WPoint>(WPoint(0, 15104), WPoint(4, 30000))}));
    // One tile of 500 by 1000 would hold all 100 by 600 cells, so the result is untiled.
    EXPECT_FALSE(CallUnit<SPoint>("TiledUnit", {Param<SPoint>("rtBig", SPoint(500, 1000), cells)})->IsTiled());
    // One zero coordinate is enough to be refused, though the other is positive.
    EXPECT_TRUE(Contains(TextOf([&] { Call("TiledUnit", {Param<SPoint>("rtZero", SPoint(0, 10), cells)}); }),
                         "must be positive"));
    // The range has six columns but no rows, so it is empty and there is nothing to cut.
    EXPECT_FALSE(CallUnit<SPoint>("TiledUnit",
                                  {Param<SPoint>("rtEmptyMax", SPoint(4, 4),
                                                 RangedUnit<SPoint>("rtEmpty", SRange(SPoint(3, 3), SPoint(3, 9))))})
                     ->IsTiled());

    Unit<UInt32>* rows1d = RangedUnit<UInt32>("rtRows", URange(100, 5100));
    // In one dimension each tile is filled to the maximum and the last takes the rest: 5000 rows
    // become 2000, 2000 and 1000, counted from the lower bound 100.
    auto* cut = CallUnit<UInt32>("TiledUnit", {Param<UInt32>("rtMax1", 2000, rows1d)});
    EXPECT_EQ(TilesOf(cut), (std::vector<URange>{URange(100, 2100), URange(2100, 4100), URange(4100, 5100)}));
    EXPECT_EQ(cut->GetRange(), URange(100, 5100));
    EXPECT_TRUE(
        Contains(TextOf([&] { Call("TiledUnit", {Param<UInt32>("rtZero1", 0, rows1d)}); }), "must be positive"));
}

TEST_F(RangeAndTilesTest, TiledUnitFromCornersTakesOneTilePerElement) {
    Unit<SPoint>* cells = RangedUnit<SPoint>("rtCorners", SRange(SPoint(0, 0), SPoint(100, 100)));
    const AbstrUnit* two = Domain("rtTwo", 2);
    // Element i of both attributes gives two opposite corners of tile i, in any order: (30, 5) and
    // (10, 50) become (10, 5) to (30, 50). The tiles keep the order of the elements and need not
    // cover the range, which stays that of cells.
    auto* tiled = CallUnit<SPoint>("TiledUnit", {Attr<SPoint>("rtA", two, {SPoint(30, 5), SPoint(0, 0)}, cells),
                                                 Attr<SPoint>("rtB", two, {SPoint(10, 50), SPoint(10, 5)}, cells)});
    EXPECT_EQ(TilesOf(tiled),
              (std::vector<SRange>{SRange(SPoint(10, 5), SPoint(30, 50)), SRange(SPoint(0, 0), SPoint(10, 5))}));
    EXPECT_EQ(tiled->GetRange(), cells->GetRange());
    // A single tile equal to the whole range is kept as a tile here, whereas range and the form
    // with a size give an untiled unit in that case.
    const AbstrUnit* one = Domain("rtOne", 1);
    EXPECT_EQ(TilesOf(CallUnit<SPoint>("TiledUnit", {Attr<SPoint>("rtC", one, {SPoint(0, 0)}, cells),
                                                     Attr<SPoint>("rtD", one, {SPoint(100, 100)}, cells)})),
              (std::vector<SRange>{SRange(SPoint(0, 0), SPoint(100, 100))}));
    const AbstrUnit* none = Domain("rtNone", 0);
    EXPECT_FALSE(
        CallUnit<SPoint>("TiledUnit", {Attr<SPoint>("rtE", none, {}, cells), Attr<SPoint>("rtF", none, {}, cells)})
            ->IsTiled());
    // The corners are paired by element, so attributes on domains of one and two elements are
    // refused.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("TiledUnit", {Attr<SPoint>("rtG", one, {SPoint(0, 0)}, cells),
                                                Attr<SPoint>("rtH", two, {SPoint(1, 1), SPoint(2, 2)}, cells)});
                         }),
                         "Domain"));
}

TEST_F(RangeAndTilesTest, GridsetProjectsOntoTheBaseAndCoversItsRange) {
    Unit<DPoint>* world = RangedUnit<DPoint>("rtWorld", Range<DPoint>(DPoint(0, 0), DPoint(1000, 2050)));
    // The call takes the factor before the offset, while Transformation takes the offset first.
    // Grid row r lies at 1000 - 100 * r, so 1000 gives 10 rows; 2050 / 100 = 20.5 columns is
    // rounded up to 21, to cover the last half cell.
    auto* grid = CallUnit<SPoint>("gridset", {world, Param<DPoint>("rtCell", DPoint(-100, 100)),
                                              Param<DPoint>("rtCorner", DPoint(1000, 0)), DefaultUnit<SPoint>()});
    EXPECT_EQ(grid->GetRange(), SRange(SPoint(0, 0), SPoint(10, 21)));
    EXPECT_EQ(grid->GetProjection()->GetBaseUnit(), world);
    EXPECT_EQ(grid->GetProjection()->GetTransformation(), Transformation<double>(DPoint(1000, 0), DPoint(-100, 100)));

    // A base that is itself projected: the grid is projected onto the base's base, the two composed.
    auto* projected =
        static_cast<Unit<DPoint>*>(Unit<DPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("rtProjected")));
    SharedPtr<UnitProjection> projection(new UnitProjection(world, DPoint(10, 20), DPoint(2, 3)));
    projected->SetProjection(projection.get());
    auto* composed = CallUnit<IPoint>("gridset", {projected, Param<DPoint>("rtCell2", DPoint(100, 100)),
                                                  Param<DPoint>("rtCorner2", DPoint(1, 1)), DefaultUnit<IPoint>()});
    EXPECT_EQ(composed->GetProjection()->GetBaseUnit(), world);
    // The offset goes through the projection of the base: 10 + 2 * 1 = 12 and 20 + 3 * 1 = 23. The
    // factors multiply: 2 * 100 = 200 and 3 * 100 = 300.
    EXPECT_EQ(composed->GetProjection()->GetTransformation(), Transformation<double>(DPoint(12, 23), DPoint(200, 300)));

    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("gridset", {world, Param<DPoint>("rtBadF", DPoint(-9999, -9999)),
                                              Param<DPoint>("rtOkO", DPoint(0, 0)), DefaultUnit<SPoint>()});
                         }),
                         "relFactor (arg2) is UNDEFINED"));
    // The factor has one undefined coordinate only and so counts as defined, which lets the check
    // go on to the offset.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("gridset", {world, Param<DPoint>("rtOkF", DPoint(-9999, 5)),
                                              Param<DPoint>("rtBadO", DPoint(-9999, -9999)), DefaultUnit<SPoint>()});
                         }),
                         "relOffset (arg3) is UNDEFINED"));
    // A zero in one coordinate would put all grid rows on the same place in the base, and such a
    // projection has no inverse.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("gridset", {world, Param<DPoint>("rtZeroF", DPoint(0, 100)),
                                              Param<DPoint>("rtO", DPoint(0, 0)), DefaultUnit<SPoint>()});
                         }),
                         "illegal singular factor"));
}
