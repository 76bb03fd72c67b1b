// district, diversity and the exported selection of one district.
#include "spatial/grid/GridTestSupport.h"
#include "spatial/grid/RegionAnalyzer.h"
#include "support/ErrorText.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <random>
#include <set>

using namespace kel;
using kel::test::TextOf;

namespace {

class DistrictTest : public kel::test::GridTest {};

constexpr UInt32 c_Undefined = 0xFFFFFFFF;

std::vector<UInt32> Labels(const std::vector<UInt8>& cells, int rows, int cols, UInt32 first = 0,
                           UInt32* next = nullptr) {
    std::vector<UInt32> labels(cells.size());
    const UInt32 end = grid::LabelDistricts<UInt8>(grid::MatrixView<const UInt8>{rows, cols, cells.data()},
                                                   grid::MatrixView<UInt32>{rows, cols, labels.data()}, first);
    if (next)
        *next = end;
    return labels;
}

/// The diversity by its definition: distinct counted classes within the neighbourhood, cells outside not counted.
std::vector<UInt32> DiversityByDefinition(const std::vector<UInt32>& classes, int rows, int cols, int r, bool circle) {
    std::vector<UInt32> result(classes.size());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            std::set<UInt32> seen;
            for (int dy = -r; dy <= r; ++dy) {
                const int w = circle ? int(std::sqrt(double(r * r - dy * dy))) : r;
                for (int dx = -w; dx <= w; ++dx)
                    if (y + dy >= 0 && y + dy < rows && x + dx >= 0 && x + dx < cols &&
                        classes[(y + dy) * cols + x + dx] < 6)
                        seen.insert(classes[(y + dy) * cols + x + dx]);
            }
            result[y * cols + x] = UInt32(seen.size());
        }
    return result;
}

} // namespace

TEST(RegionAnalyzer, DistrictsAreFourConnectedAndNumberedByTheirFirstCell) {
    // A U of 1s whose arms meet only in the last row: the right arm's first cell comes after the 0 in between,
    // yet the whole U is district 0 and the 0 district 1.
    UInt32 next = 0;
    EXPECT_EQ(Labels({1, 0, 1, 1, 0, 1, 1, 1, 1}, 3, 3, 0, &next), (std::vector<UInt32>{0, 1, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(next, 2u);
    // A checkerboard: diagonals never join; labels run on from the one passed in.
    EXPECT_EQ(Labels({1, 2, 1, 2, 1, 2}, 2, 3, 10, &next), (std::vector<UInt32>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(next, 16u);
    // Undefined cells: no district, the label comes back unchanged.
    EXPECT_EQ(Labels({255, 255}, 1, 2, 7, &next), (std::vector<UInt32>{c_Undefined, c_Undefined}));
    EXPECT_EQ(next, 7u);
    // A hook that joins an earlier district from below, and a cell that no neighbour of its value joins.
    EXPECT_EQ(Labels({3, 3, 3, 3, 0, 0, 0, 3, 3, 0, 3, 3}, 3, 4),
              (std::vector<UInt32>{0, 0, 0, 0, 1, 1, 1, 0, 2, 1, 0, 0}));

    EXPECT_NE(TextOf([] { Labels({}, 0, 0); }).find("nrCols>0"), std::string::npos);
    EXPECT_NE(TextOf([] { Labels({}, 0, 3); }).find("m_Size>0"), std::string::npos);
    EXPECT_NE(TextOf([] { grid::CheckedGridSize(70000, 70000); }).find("Overflow in multiplication"),
              std::string::npos);
}

TEST(RegionAnalyzer, ThreadsLabelDistrictsAsOnePassDoes) {
    // Enough rows for several bands: blobs of three classes with undefined cells, a U whose arms join only in
    // the last row, and a column snaking through every band; against a flood fill that numbers each district by its
    // first cell in row order.
    constexpr int rows = 701, cols = 400;
    std::vector<UInt8> cells(std::size_t(rows) * cols);
    std::mt19937 random(7);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            cells[std::size_t(r) * cols + c] =
                UInt8(((r / 7) * 31 + (c / 5) * 17 + random() % 3) % 4 == 3 ? 255 : ((r / 9) ^ (c / 6)) % 3);
    for (int r = 0; r < rows; ++r) {
        cells[std::size_t(r) * cols + 0] = 7;        // the U's left arm
        cells[std::size_t(r) * cols + cols - 1] = 7; // its right arm
        cells[std::size_t(r) * cols + 1] = 8;        // kept apart from the arms
        cells[std::size_t(r) * cols + cols - 2] = 8;
        cells[std::size_t(r) * cols + 200 + (r / 50) % 2] = 9; // a snake with steps
    }
    std::fill_n(cells.begin() + std::size_t(rows - 1) * cols, cols, UInt8(7));
    std::vector<UInt32> expected(cells.size(), c_Undefined);
    UInt32 nrDistricts = 5;
    for (std::size_t start = 0; start != cells.size(); ++start) {
        if (cells[start] == 255 || expected[start] != c_Undefined)
            continue;
        std::vector<std::size_t> stack{start};
        expected[start] = nrDistricts;
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            const int r = int(i / cols), c = int(i % cols);
            for (const auto& [dr, dc] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                if (r + dr < 0 || r + dr >= rows || c + dc < 0 || c + dc >= cols)
                    continue;
                const std::size_t j = std::size_t(r + dr) * cols + c + dc;
                if (cells[j] == cells[start] && expected[j] == c_Undefined) {
                    expected[j] = nrDistricts;
                    stack.push_back(j);
                }
            }
        }
        ++nrDistricts;
    }
    ASSERT_GT(nrDistricts, 1000u);
    for (bool threads : {false, true}) {
        SCOPED_TRACE(threads ? "threaded" : "serial");
        const kel::test::MultiThreading mode(threads);
        UInt32 next = 0;
        EXPECT_EQ(Labels(cells, rows, cols, 5, &next), expected);
        EXPECT_EQ(next, nrDistricts);
    }
}

TEST(RegionAnalyzer, DiversityCountsDistinctClassesInSquaresAndCircles) {
    const int rows = 13, cols = 17;
    std::mt19937 generator(5);
    std::uniform_int_distribution<int> value(0, 7);
    std::vector<UInt32> classes(std::size_t(rows) * cols);
    // Classes 0 .. 5 count; 6 and 7 lie beyond the table and count as little as c_NotCounted.
    for (UInt32& k : classes)
        k = value(generator) == 7 ? grid::c_NotCounted : UInt32(value(generator));
    for (int radius : {0, 1, 2, 3, 20})
        for (bool circle : {false, true}) {
            std::vector<UInt32> found(classes.size());
            grid::Diversity(grid::MatrixView<const UInt32>{rows, cols, classes.data()}, 6, UInt16(radius), circle,
                            found);
            EXPECT_EQ(found, DiversityByDefinition(classes, rows, cols, radius, circle))
                << "radius " << radius << (circle ? " circle" : " square");
        }
}

TEST(RegionAnalyzer, SelectionSetsTheSeedsDistrictAndChecksItsArguments) {
    const std::vector<UInt32> cells = {1, 1, 2, 2, 1, 2, 1, 1, 1};
    KEL_DistrictGridUI32 input{3, 3, cells.data()};
    std::vector<UInt32> words(1, 0x80000000u); // a bit beyond the grid stays set
    KEL_DistrictPoint seed{0, 0};
    KEL_DistrictRect bounds{};
    MDL_DistrictUI32(&input, {words.data(), 32}, &seed, &bounds);
    EXPECT_EQ(words[0], 0x80000000u | 0b111010011u);
    EXPECT_EQ((std::vector<int>{bounds.lower.row, bounds.lower.col, bounds.upper.row, bounds.upper.col}),
              (std::vector<int>{0, 0, 2, 2}));
    // A one-cell district.
    words[0] = 0;
    seed = {1, 0};
    MDL_DistrictUI32(&input, {words.data(), 9}, &seed, &bounds);
    EXPECT_EQ(words[0], 0b1000u);
    EXPECT_EQ((std::vector<int>{bounds.lower.row, bounds.lower.col, bounds.upper.row, bounds.upper.col}),
              (std::vector<int>{1, 0, 1, 0}));

    // Bool cells from the third bit of their word on; the selection has no offset.
    const std::vector<UInt32> bits = {0b1100u << 2, 0};
    KEL_DistrictGridBool flags{2, 2, bits.data(), 2, 0};
    words[0] = 0;
    seed = {1, 1};
    MDL_DistrictBool(&flags, {words.data(), 4}, &seed, &bounds);
    EXPECT_EQ(words[0], 0b1100u);

    const std::vector<UInt8> bytes = {4, 4, 255, 4};
    KEL_DistrictGridUI8 small{2, 2, bytes.data()};
    words[0] = 0;
    seed = {1, 1};
    MDL_DistrictUI8(&small, {words.data(), 4}, &seed, &bounds);
    EXPECT_EQ(words[0], 0b1011u);
    // The undefined value selects the district of undefined cells.
    words[0] = 0;
    seed = {1, 0};
    MDL_DistrictUI8(&small, {words.data(), 4}, &seed, &bounds);
    EXPECT_EQ(words[0], 0b100u);

    // A seed outside the grid or a selection that is too short is refused before anything is written.
    words[0] = 0;
    seed = {3, 0};
    EXPECT_NE(TextOf([&] {
                  MDL_DistrictUI8(&small, {words.data(), 4}, &seed, &bounds);
              }).find("outside"),
              std::string::npos);
    seed = {0, 0};
    EXPECT_NE(TextOf([&] {
                  MDL_DistrictUI8(&small, {words.data(), 3}, &seed, &bounds);
              }).find("fewer"),
              std::string::npos);
    EXPECT_EQ(words[0], 0u);
}

TEST_F(DistrictTest, DistrictGivesAUnitAndEachCellsNumber) {
    Unit<SPoint>* g = Grid("dsGrid", SPoint(0, 0), SPoint(3, 4));
    const AbstrDataItem* v = GridAttr<UInt32>("dsV", g, {5, 5, 7, 5, 7, 7, 7, 0xFFFFFFFF, 5, 7, 5, 5});
    auto* unit = dynamic_cast<Unit<UInt32>*>(Call("district", {v}));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->GetRange(), Range<UInt32>(0, 5));
    const auto* districts = dynamic_cast<const AbstrDataItem*>(unit->GetSubTreeItemByID(TokenID("Districts")));
    ASSERT_TRUE(districts);
    EXPECT_EQ(districts->GetAbstrValuesUnit(), unit);
    EXPECT_EQ(GridValues<UInt32>(districts), (std::vector<UInt32>{0, 0, 1, 2, 1, 1, 1, c_Undefined, 3, 1, 4, 4}));
}

TEST_F(DistrictTest, TilesAreGridsOfTheirOwn) {
    Unit<SPoint>* g = Grid("dsTiledGrid", SPoint(0, 0), SPoint(2, 4), 2, 2);
    const AbstrDataItem* v = GridAttr<UInt8>("dsTiledV", g, std::vector<UInt8>(8, 3));
    auto* unit = dynamic_cast<Unit<UInt32>*>(Call("district", {v}));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->GetRange(), Range<UInt32>(0, 2));
    const auto* districts = static_cast<const AbstrDataItem*>(unit->GetSubTreeItemByID(TokenID("Districts")));
    EXPECT_EQ(GridValues<UInt32>(districts), (std::vector<UInt32>{0, 0, 1, 1, 0, 0, 1, 1}));
}

TEST_F(DistrictTest, DiversityCountsTheValuesOfTheValuesUnitsRange) {
    Unit<SPoint>* g = Grid("dvGrid", SPoint(0, 0), SPoint(2, 3));
    // A values unit that starts at 1 keeps its top class, 3; 4 lies beyond it and 255 is undefined.
    auto* classes = static_cast<Unit<UInt8>*>(Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("dvU")));
    classes->SetRange(Range<UInt8>(1, 4));
    const AbstrDataItem* v = GridAttr<UInt8>("dvV", g, {1, 2, 3, 4, 255, 3}, classes);
    const AbstrDataItem* big = Param<UInt16>("dvBig", 5);
    const AbstrDataItem* zero = Param<UInt16>("dvZero", 0);
    const AbstrDataItem* two = Param<UInt16>("dvTwo", 2);
    EXPECT_EQ(GridValues<UInt8>(CallData("diversity", {v, big, zero})), (std::vector<UInt8>(6, 3)));
    EXPECT_EQ(GridValues<UInt8>(CallData("diversity", {v, zero, zero})), (std::vector<UInt8>{1, 1, 1, 0, 0, 1}));
    // Any circle value but 0 is the circle: radius 1 reaches the four direct neighbours only.
    const AbstrDataItem* one = Param<UInt16>("dvOne", 1);
    EXPECT_EQ(GridValues<UInt8>(CallData("diversity", {v, one, two})), (std::vector<UInt8>{2, 3, 2, 1, 2, 1}));
    // A range that ends at 255, the undefined value, is a range all the same: 0 lies below it and counts not.
    auto* top = static_cast<Unit<UInt8>*>(Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("dvTop")));
    top->SetRange(Range<UInt8>(1, 255));
    const AbstrDataItem* below = GridAttr<UInt8>("dvBelow", g, {0, 1, 254, 0, 0, 255}, top);
    EXPECT_EQ(GridValues<UInt8>(CallData("diversity", {below, big, zero})), (std::vector<UInt8>(6, 2)));
    EXPECT_EQ(GridValues<UInt8>(CallData("diversity", {below, zero, zero})), (std::vector<UInt8>{0, 1, 1, 0, 0, 0}));

    // A UInt32 grid whose values unit has no range counts every defined value, however large.
    const AbstrDataItem* wide =
        GridAttr<UInt32>("dvWide", g, {4000000000u, 7, 4000000000u, 0xFFFFFFFF, 7, 3000000000u});
    EXPECT_EQ(GridValues<UInt32>(CallData("diversity", {wide, big, zero})), (std::vector<UInt32>(6, 3)));
    // So does a UInt8 grid over the default unit: 0 .. 254, 255 being undefined.
    const AbstrDataItem* bytes = GridAttr<UInt8>("dvBytes", g, {0, 254, 255, 0, 7, 7});
    EXPECT_EQ(GridValues<UInt8>(CallData("diversity", {bytes, big, zero})), (std::vector<UInt8>(6, 3)));
}

// From a script: a class unit whose range ends at 255 counts its own classes only, and a unit without a range
// every defined value.
TEST(DiversityScript, ARangeThatEndsAtTheUndefinedByteStillKeepsOutTheValuesBelowIt) {
    kel::test::ScriptModel::LoadSpatialOperators();
    kel::test::TempFolder folder;
    kel::test::ScriptModel script(folder);
    script.Load("unit<SPoint> G: Range = \"[{0, 0}, {1, 4})\";\n"
                "unit<UInt8> Classes: Range = \"[1, 255)\";\n"
                "unit<UInt8> Plain;\n"
                "attribute<Classes> Land (G): [254, 0, 1, 0];\n"
                "attribute<Classes> Kinds (G): Expr = \"diversity(Land, UInt16(1), UInt16(0))\";\n"
                "attribute<Plain> Any (G): Expr = \"value(UInt8(Land), Plain)\";\n"
                "attribute<Plain> AnyKinds (G): Expr = \"diversity(Any, UInt16(1), UInt16(0))\";\n");
    EXPECT_EQ(script.Values("Kinds"), (std::vector<double>{1, 2, 1, 1}));
    EXPECT_EQ(script.Values("AnyKinds"), (std::vector<double>{2, 3, 2, 2}));
}
