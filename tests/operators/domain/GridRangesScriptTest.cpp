// Grid units made from numbers in a script: a gridset whose covering range the grid's coordinates cannot hold gets
// no range that data could lie over, instead of an empty or misplaced grid with values that look like data.
#include "support/ScriptModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

/// A grid of the given type with cells of 2 over World, and a grid of 10 by 10 cells from its corner.
std::string Grids(const std::string& world, const std::string& type) {
    const std::string coord = type == "SPoint" ? "Int16" : type == "WPoint" ? "UInt16" : "Int32";
    return "unit<DPoint> World: " + world +
           ";\n"
           "unit<" +
           type + "> G: Expr = \"gridset(World, point(2.0, 2.0, World), point(0.0, 0.0, World), " + type +
           ")\";\n"
           "parameter<" +
           type +
           "> Lower: Expr = \"LowerBound(G)\";\n"
           "parameter<" +
           type +
           "> Upper: Expr = \"UpperBound(G)\";\n"
           "unit<" +
           type + "> H: Expr = \"range(G, point(" + coord + "(0), " + coord + "(0)), point(" + coord + "(10), " +
           coord +
           "(10)))\";\n"
           "attribute<UInt32> Col (H): Expr = \"UInt32(pointcol(id(H)))\";\n"
           "parameter<UInt32> Cols: Expr = \"sum(Col)\";\n";
}

std::vector<double> Repeated(std::vector<double> row, int times) {
    std::vector<double> all;
    for (int i = 0; i != times; ++i)
        all.insert(all.end(), row.begin(), row.end());
    return all;
}

} // namespace

// Where the grid's coordinates cannot hold the range that covers the base, or the base has no extent to cover,
// the grid gets the undefined range, not one that ends at the undefined coordinate: nothing can lie over it, while
// a range cut from it, the usual way to make a grid over a large base, has its cells.
TEST(GridRangesInAScript, AGridsetThatItsCoordinatesCannotHoldHasTheUndefinedRange) {
    ScriptModel::LoadSpatialOperators();
    const std::string large = "Range = \"[{0, 0}, {100000, 100000})\"";
    struct Case {
        std::string world;
        const char* type;
        const char* upper; // of G; none: the undefined range
    };
    const Case cases[] = {
        {large, "SPoint", nullptr}, // 50000 cells a side
        {"Range = \"[{-10, 0}, {10, 10})\"", "WPoint", nullptr},
        {"Range = \"[{0, 0}, {65535, 20})\"", "SPoint", nullptr}, // rounded up to 32768
        {"Descr = \"no range\"", "SPoint", nullptr},
        {"Expr = \"BaseUnit('m', DPoint)\"", "SPoint", nullptr}, // every coordinate
        {"Range = \"[{0, 0}, {65534, 20})\"", "SPoint", "{32767, 10}"},
        {large, "IPoint", "{50000, 50000}"},
    };
    for (const Case& c : cases) {
        const std::string what = c.world + " " + c.type;
        TempFolder folder;
        ScriptModel model(folder);
        model.Load(Grids(c.world, c.type) + "attribute<UInt8> Ones (G): Expr = \"const(UInt8(1), G)\";\n");
        EXPECT_EQ(model.Failure("G"), "") << what;
        EXPECT_THAT(model.Texts("Lower"), ElementsAre(c.upper ? "{0, 0}" : "{null, null}")) << what;
        EXPECT_THAT(model.Texts("Upper"), ElementsAre(c.upper ? c.upper : "{null, null}")) << what;
        if (!c.upper) {
            EXPECT_EQ(model.Count("G"), 0xFFFFFFFFu) << what;
            EXPECT_THAT(model.Failure("Ones"), HasSubstr("Cannot derive cardinality for domain")) << what;
        }
        EXPECT_EQ(model.Count("H"), 100u) << what;
        if (c.type == std::string("IPoint")) // id() numbers the cells of 16-bit grids only
            continue;
        EXPECT_EQ(model.Values("Col"), Repeated({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10)) << what;
        EXPECT_THAT(model.Values("Cols"), ElementsAre(450)) << what;
    }
}

// A grid of 2^32 cells or more cannot be a domain, as elements are counted in 32 bits. What is asked of it fails with
// the grid's rows and columns, and the unit asked itself is named; the failure said "Overflow in multiplication" and
// no more, naming no grid.
TEST(GridRangesInAScript, AGridOfFourBillionCellsFailsWithItsRowsAndColumns) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("unit<IPoint> G: Expr = \"range(IPoint, point(Int32(0), Int32(0)), point(Int32(70000), "
                "Int32(70000)))\";\n"
                "attribute<Float32> A (G): Expr = \"const(Float32(1), G)\";\n");
    const char* size = "the range of 70000 rows and 70000 columns holds 4900000000 points";
    EXPECT_THAT(script.Failure("A"), HasSubstr(size));
    script.TakeErrors();
    script.Count("G");
    const std::string refused = script.TakeErrors();
    EXPECT_THAT(refused, HasSubstr(size));
    EXPECT_THAT(refused, HasSubstr("/G: Unit<IPoint>"));
}

// A tile size that is not positive is refused. A size given by a rule has no name of its own, so the reason says
// which argument it is by its place in the call, as the operator's context lists them; a size whose value was given
// to the item itself keeps the item's name.
TEST(GridRangesInAScript, ARefusedTileSizeIsNamedByItsPlaceInTheCallWhenItHasNoName) {
    ScriptModel::LoadSpatialOperators();
    TempFolder folder;
    ScriptModel script(folder);
    script.Load("unit<SPoint> G: Range = \"[{0, 0}, {4, 4})\";\n"
                "unit<UInt32> N: nrofrows = 10;\n"
                "parameter<N> Size;\n"
                "unit<SPoint> ByRule: Expr = \"TiledUnit(point(Int16(0), Int16(3), G))\";\n"
                "unit<UInt32> ByName: Expr = \"TiledUnit(Size)\";\n");
    script.Fill("Size", {0});
    const char* reason = "TiledUnit: the maximum tile size must be positive in every dimension";
    EXPECT_THAT(script.Update("ByRule"), HasSubstr(std::string("arg1: ") + reason));
    EXPECT_THAT(script.Update("ByName"), HasSubstr(std::string("/Size: DataItem[UInt32]\n") + reason));
}
