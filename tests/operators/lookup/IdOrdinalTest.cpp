/*
 * Checks id, which lists the elements of a unit in the order its data lies, and ordinal, which
 * turns a value into its zero-based position in the range of its values unit. The two run opposite
 * ways: over [10, 15), id starts at 10, while ordinal gives 0 for 10. Results are compared as flat
 * vectors, so tile order shows in them.
 */
#include "LookupTestSupport.h"

using namespace kel;
using kel::test::TextOf;

namespace {

class IdOrdinalTest : public test::LookupTest {};

constexpr UInt32 undef32 = 0xFFFFFFFF;

TEST_F(IdOrdinalTest, IdCountsFromEachTilesLowerBoundRowByRow) {
    EXPECT_EQ(Values<UInt32>(CallData("id", {RangeUnit<UInt32>("ioR", {10, 15})})),
              (std::vector<UInt32>{10, 11, 12, 13, 14}));
    EXPECT_EQ(Values<SPoint>(CallData("id", {RangeUnit<SPoint>("ioG", {{2, 3}, {4, 6}})})),
              (std::vector<SPoint>{{2, 3}, {2, 4}, {2, 5}, {3, 3}, {3, 4}, {3, 5}}));
    // The tile [5, 9) comes first, so 5 to 8 precede 0 to 4: tile order decides, not numeric
    // order.
    EXPECT_EQ(Values<UInt16>(CallData("id", {RangeUnit<UInt16>("ioT", {0, 9}, {{5, 9}, {0, 5}})})),
              (std::vector<UInt16>{5, 6, 7, 8, 0, 1, 2, 3, 4}));
    EXPECT_EQ(Values<UInt2>(CallData("id", {BitUnit<UInt2>("ioU2")})), (std::vector<UInt2>{0, 1, 2, 3}));
    EXPECT_EQ(Values<Bool>(CallData("id", {BitUnit<Bool>("ioB")})), (std::vector<Bool>{0, 1}));
    // A grid wider than 32767 columns keeps its cells.
    const std::vector<WPoint> wide =
        Values<WPoint>(CallData("id", {RangeUnit<WPoint>("ioWide", {{0, 0}, {2, 40000}})}));
    ASSERT_EQ(wide.size(), 80000u);
    // With 40000 columns, position 40001 is one full row plus one cell, so row 1, column 1.
    EXPECT_EQ(wide[40001], WPoint(1, 1));
    const std::vector<SPoint> swide =
        Values<SPoint>(CallData("id", {RangeUnit<SPoint>("ioSWide", {{0, -20000}, {2, 20000}})}));
    EXPECT_EQ(swide[40001], SPoint(1, -19999));
}

TEST_F(IdOrdinalTest, IdOfAnotherTypeFindsNoOperator) {
    EXPECT_NE(TextOf([&] {
                  Call("id", {RangeUnit<Int32>("ioInt", {0, 3})});
              }).find("Cannot find operator"),
              std::string::npos);
}

TEST_F(IdOrdinalTest, OrdinalIsThePositionInTheValuesRangeOrUndefined) {
    const AbstrUnit* d = Domain("ioD", 5);
    // The upper bound is excluded: 12 - 10 gives 2, while 15 and 9 fall outside.
    EXPECT_EQ(Values<UInt32>(CallData(
                  "ordinal", {Attr<UInt32>("ioRef", d, {12, 10, 15, undef32, 9}, RangeUnit<UInt32>("ioV", {10, 15}))})),
              (std::vector<UInt32>{2, 0, undef32, undef32, undef32}));
    const AbstrDataItem* cells = Attr<SPoint>("ioCells", d, {{1, 2}, {0, 0}, {2, 0}, {-9999, -9999}, {0, 3}},
                                              RangeUnit<SPoint>("ioCellV", {{0, 0}, {2, 3}}));
    const AbstrDataItem* ordinals = CallData("ordinal", {cells});
    // Cell {1, 2} gives 1 * 3 + 2 = 5. Column 3 of {0, 3} must be refused on its own, since 0 * 3
    // + 3 would pass for the position of {1, 0}.
    EXPECT_EQ(Values<UInt32>(ordinals), (std::vector<UInt32>{5, 0, undef32, undef32, undef32}));
    EXPECT_EQ(ordinals->GetAbstrValuesUnit(), DefaultUnit<UInt32>());
    EXPECT_EQ(Values<UInt32>(CallData("ordinal", {Attr<UInt4>("ioNibbles", d, {15, 0, 7, 1, 2})})),
              (std::vector<UInt32>{15, 0, 7, 1, 2}));
    // Over a tiled domain, tile by tile.
    const AbstrUnit* tiled = Domain("ioTiled", 7, 3);
    EXPECT_EQ(Values<UInt32>(CallData("ordinal", {Attr<UInt8>("ioBytes", tiled, {1, 2, 3, 4, 5, 6, 255},
                                                              RangeUnit<UInt8>("ioByteV", {2, 6}))})),
              (std::vector<UInt32>{undef32, 0, 1, 2, 3, undef32, undef32}));
    EXPECT_NE(TextOf([&] {
                  Call("ordinal", {Attr<Float32>("ioFloat", d, {1, 2, 3, 4, 5})});
              }).find("Cannot find operator"),
              std::string::npos);
}

} // namespace
