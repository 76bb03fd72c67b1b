// Single values, runs and points of the data arrays as numbers.
#include "ArrayTestUnits.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kel;
using namespace kel::test;

namespace {

using DataArrayNumberTest = ArrayTest;
// Tests the data arrays as sources and targets of numbers: single values, searches and sums, runs
// within a tile, points as ordinals, and bounding rectangles. The common rule is that a value
// which the target type cannot hold becomes that type's undefined value and is not clamped, and
// that undefined converts to undefined. Runs are checked against the tile before anything is
// stored, which the tests show by comparing the content after a refused call. The arrays come from
// the Make functions of the fixture, with a values unit of their own where the range matters.
constexpr Float64 nan = std::numeric_limits<Float64>::quiet_NaN();

TEST_F(DataArrayNumberTest, ReadingConvertsWithoutClamping) {
    ArrayTestUnit two = ArrayTestUnit::Domain(2);
    auto bytes = Make<UInt8>(two, {UInt8(7), UInt8(255)});
    EXPECT_EQ(bytes->GetValueAsFloat64(0), 7.0);
    // 255 is the undefined UInt8, so it reads as the undefined value of each type asked for: -9999
    // as Float64 or Int32, all bits set as UInt32.
    EXPECT_EQ(bytes->GetValueAsFloat64(1), -9999.0);
    EXPECT_EQ(bytes->GetValueAsInt32(1), -9999);
    EXPECT_EQ(bytes->GetValueAsUInt32(1), 0xFFFFFFFFu);
    EXPECT_EQ(bytes->GetValueAsUInt8(1), 255);
    // The undefined element is left out of the sum, which would otherwise be 262.
    EXPECT_EQ(bytes->GetSumAsFloat64(), 7.0);
    EXPECT_EQ(bytes->GetNrUndefinedValues(), 1u);

    ArrayTestUnit three = ArrayTestUnit::Domain(3);
    auto longs = Make<Int64>(three, {Int64(-5), Int64(-3000000000), Int64(300)});
    // -5 has no unsigned counterpart and becomes undefined, not 0. Likewise -3000000000 lies below
    // the Int32 range and 300 above that of UInt8.
    EXPECT_EQ(longs->GetValueAsUInt32(0), 0xFFFFFFFFu);
    EXPECT_EQ(longs->GetValueAsUInt8(0), 255);
    EXPECT_EQ(longs->GetValueAsInt32(0), -5);
    EXPECT_EQ(longs->GetValueAsInt32(1), -9999);
    EXPECT_EQ(longs->GetValueAsUInt8(2), 255);

    // 2147483648 is one above the highest Int32 and 4294967296 one above the highest UInt32;
    // Float32 holds both exactly.
    auto floats = Make<Float32>(two, {Float32(2147483648.0), Float32(4294967296.0)});
    EXPECT_EQ(floats->GetValueAsInt32(0), -9999);
    EXPECT_EQ(floats->GetValueAsUInt32(1), 0xFFFFFFFFu);
}

TEST_F(DataArrayNumberTest, WritingTestsTheRangeBeforeTruncating) {
    ArrayTestUnit domain = ArrayTestUnit::Domain(1);
    auto int8 = Make<Int8>(domain, std::vector<Int8>{0});
    // 127.9 would fit after truncation, but it exceeds 127 and is tested first, so it becomes the
    // undefined -128. -3.7 is in range and loses its fraction towards zero.
    const std::vector<std::pair<Float64, Int8>> int8Cases = {
        {127.0, 127}, {127.9, -128}, {-3.7, -3}, {-128.5, -128}, {nan, -128}};
    for (auto [in, out] : int8Cases) {
        int8->SetValueAsFloat64(0, in);
        EXPECT_EQ(int8->GetIndexedValue(0), out) << in;
    }
    auto uint2 = Make<UInt2>(domain, std::vector<UInt2>{UInt2(1)});
    // 3.5 exceeds the highest UInt2, 3, and becomes 0, the value that stands for undefined in
    // packed types.
    for (auto [in, out] : std::vector<std::pair<Float64, UInt8>>{{3.0, 3}, {3.5, 0}, {-9999.0, 0}}) {
        uint2->SetValueAsFloat64(0, in);
        EXPECT_EQ(UInt8(uint2->GetIndexedValue(0)), out) << in;
    }
    auto int64 = Make<Int64>(domain, std::vector<Int64>{0});
    int64->SetValueAsInt32(0, -5);
    EXPECT_EQ(int64->GetIndexedValue(0), -5);
    auto uint64 = Make<UInt64>(domain, std::vector<UInt64>{0});
    // A negative number in an unsigned array is stored as undefined, all bits set.
    uint64->SetValueAsInt32(0, -5);
    EXPECT_EQ(uint64->GetIndexedValue(0), ~UInt64(0));
    auto bools = Make<Bool>(domain, std::vector<Bool>{Bool(0)});
    // For Bool the two inputs differ: NaN is stored as 1, but the undefined number -9999 as 0.
    bools->SetValueAsFloat64(0, nan);
    EXPECT_EQ(UInt8(bools->GetIndexedValue(0)), 1);
    bools->SetValueAsFloat64(0, -9999.0);
    EXPECT_EQ(UInt8(bools->GetIndexedValue(0)), 0);
}

TEST_F(DataArrayNumberTest, FindsAndSums) {
    ArrayTestUnit four = ArrayTestUnit::Domain(4), three = ArrayTestUnit::Domain(3);
    auto bools = Make<Bool>(four, {Bool(1), Bool(0), Bool(1), Bool(1)});
    // Each true counts as 1. Bool has no undefined value, so the 0 is not reported as one.
    EXPECT_EQ(bools->GetSumAsFloat64(), 3.0);
    EXPECT_EQ(bools->GetNrUndefinedValues(), 0u);
    // A Bool probe is true for any of the non-zero values tried here: 0.5 finds the first true, at
    // position 0.
    EXPECT_EQ(bools->FindPosOfFloat64(0.5), 0u);
    EXPECT_EQ(bools->FindPosOfUInt32(0), 1u);
    EXPECT_EQ(bools->CountValues(Bool(1)), 3u);

    auto doubles = Make<Float64>(three, {1.5, -9999.0, 2.5});
    // The -9999 is skipped in the sum, 1.5 + 2.5 = 4, yet a search for it does find its position.
    EXPECT_EQ(doubles->GetSumAsFloat64(), 4.0);
    EXPECT_EQ(doubles->FindPosOfFloat64(-9999.0), 1u);
    EXPECT_EQ(doubles->FindPosOfFloat64(3.0), c_NoPosition);
    EXPECT_EQ(doubles->FindPosOfFloat64(nan), c_NoPosition);

    // A probe that the type cannot hold looks for the undefined value.
    auto bytes = Make<UInt8>(three, {UInt8(1), UInt8(255), UInt8(3)});
    // 1000 does not fit in a UInt8, so the search is for 255, which is at position 1.
    EXPECT_EQ(bytes->FindPosOfFloat64(1000.0), 1u);
    EXPECT_EQ(bytes->FindPosOfUInt32(3), 2u);
}

TEST_F(DataArrayNumberTest, IntegerPointsReadAsOrdinalsOfTheValuesRange) {
    ArrayTestUnit domain = ArrayTestUnit::Domain(2);
    // The upper corner is not part of the range: 2 rows, 10 and 11, of 5 columns, 20 to 24, give
    // the ordinals 0 to 9.
    ArrayTestUnit values = ArrayTestUnit::Values(SRect(SPoint(10, 20), SPoint(12, 25)));
    auto points = Make<SPoint>(domain, m_Item, &values);
    points->SetIndexedValue(0, SPoint(11, 22));
    points->SetIndexedValue(1, SPoint(12, 20));
    // (11, 22) is row 1, column 2 of the range: 1 * 5 + 2 = 7. (12, 20) is already outside, since
    // row 12 is the excluded bound, and reads as undefined.
    EXPECT_EQ(points->GetValueAsFloat64(0), 7.0);
    EXPECT_EQ(points->GetValueAsFloat64(1), -9999.0);
    // The way back divides by the column count: 9 is row 1, column 4, which gives (11, 24). 10 is
    // the first ordinal past the range and stores the undefined point.
    points->SetValueAsUInt32(0, 9);
    EXPECT_EQ(points->GetIndexedValue(0), SPoint(11, 24));
    points->SetValueAsUInt32(0, 10);
    EXPECT_EQ(points->GetIndexedValue(0), SPoint(-9999, -9999));
    EXPECT_NE(TextOf([&] { points->GetSumAsFloat64(); }).find("illegal numeric operation"), std::string::npos);

    // More than 32767 columns: the column count is unsigned.
    ArrayTestUnit wide = ArrayTestUnit::Values(SRect(SPoint(0, -20000), SPoint(2, 20000)));
    ArrayTestItem item2;
    auto widePoints = Make<SPoint>(domain, item2, &wide);
    widePoints->SetIndexedValue(0, SPoint(1, -20000));
    EXPECT_EQ(widePoints->GetValueAsUInt32(0), 40000u);
    widePoints->SetValueAsUInt32(1, 40000);
    EXPECT_EQ(widePoints->GetIndexedValue(1), SPoint(1, -20000));

    // Through a run, reading and writing are inverse for every point of the range.
    ArrayTestUnit many = ArrayTestUnit::Domain(10);
    ArrayTestItem item3;
    ArrayTestUnit grid = ArrayTestUnit::Values(URect(UPoint(5, 7), UPoint(7, 12)));
    auto upoints = Make<UPoint>(many, item3, &grid);
    std::vector<UInt32> ordinals = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    upoints->SetValuesAsUInt32Array(0, 10, ordinals.data(), 0);
    // Ordinal 6 is row 1, column 1 of a range with 5 columns starting at (5, 7).
    EXPECT_EQ(upoints->GetIndexedValue(6), UPoint(6, 8));
    std::vector<Float64> back(10);
    EXPECT_EQ(upoints->GetValuesAsFloat64Array(0, 10, back.data(), 0), 10u);
    for (SizeT i = 0; i != 10; ++i)
        EXPECT_EQ(back[i], Float64(i));

    // A range of 2^32 points or more overflows before anything is stored.
    ArrayTestUnit huge = ArrayTestUnit::Values(IRect(IPoint(0, 0), IPoint(70000, 70000)));
    ArrayTestItem item4;
    auto ipoints = Make<IPoint>(domain, item4, &huge);
    EXPECT_NE(TextOf([&] { ipoints->FillWithUInt32Values(0, 2, 1, 0); }).find("Overflow in multiplication"),
              std::string::npos);
    // Still the initial value, so the error came before the first element was stored.
    EXPECT_EQ(ipoints->GetIndexedValue(0), IPoint(0, 0));
}

TEST_F(DataArrayNumberTest, RunsStayInsideTheirTile) {
    ArrayTestUnit domain = ArrayTestUnit::Domain(5);
    auto array = Make<Int16>(domain, m_Item);
    const std::vector<Float64> values = {1, 2.9, -40000, nan, -9999};
    // c_AllTiles is accepted because the domain has one tile. 2.9 is truncated to 2, -40000 lies
    // below the Int16 range, and NaN and -9999 are stored as undefined.
    array->SetValuesAsFloat64Array(0, 5, values.data(), c_AllTiles);
    EXPECT_EQ(Elements(*array), (std::vector<Int16>{1, 2, -9999, -9999, -9999}));

    // The 77s show which places a call leaves alone.
    std::vector<Int32> out(8, 77);
    // Reading is cut off at the end of the tile: from index 3 only 2 of the 8 elements asked for
    // exist, and the result tells how many were stored.
    EXPECT_EQ(array->GetValuesAsInt32Array(3, 8, out.data(), 0), 2u);
    EXPECT_EQ(out[0], -9999);
    EXPECT_EQ(out[2], 77);
    // Starting exactly at the end is allowed and yields nothing; starting beyond it raises.
    EXPECT_EQ(array->GetValuesAsInt32Array(5, 1, out.data(), 0), 0u);
    EXPECT_NE(TextOf([&] {
                  array->GetValuesAsInt32Array(6, 1, out.data(), 0);
              }).find("NumericArray<V> Error: GetValuesAsInt32Array: index out of range"),
              std::string::npos);
    EXPECT_NE(TextOf([&] {
                  // A null buffer can be passed because the index is tested before the buffer is
                  // used.
                  array->GetValuesAsFloat64Array(6, 1, nullptr, 0);
              }).find("DataArrayBase::GetValuesAsFloat64Array: index out of range"),
              std::string::npos);

    // Writes that leave the tile are refused before anything is stored.
    const std::string refused = "Index 5 out of array-range (array.size = 5 )";
    // Four elements from index 2 would reach index 5, the first one outside. Unlike reading,
    // writing is not cut off but refused as a whole.
    EXPECT_NE(TextOf([&] { array->FillWithInt32Values(2, 4, 8, 0); }).find(refused), std::string::npos);
    EXPECT_NE(TextOf([&] { array->SetValuesAsFloat64Array(4, 2, values.data(), 0); }).find(refused), std::string::npos);
    // Start and count add up to more than 32 bits can hold, and the run must still be refused.
    EXPECT_NE(TextOf([&] { array->FillWithUInt8Values(0xFFFFFFF0, 0x20, 1, 0); }).find("out of array-range"),
              std::string::npos);
    EXPECT_EQ(Elements(*array), (std::vector<Int16>{1, 2, -9999, -9999, -9999}));

    // 255 is undefined as UInt8 and so becomes -9999, the undefined Int16, not the number 255.
    array->FillWithUInt8Values(1, 3, 255, 0);
    EXPECT_EQ(Elements(*array), (std::vector<Int16>{1, -9999, -9999, -9999, -9999}));
    array->FillWithFloat64Values(0, 5, 12.7, 0);
    EXPECT_EQ(Elements(*array), (std::vector<Int16>(5, 12)));

    // The same type passes unchanged, NaN included.
    ArrayTestItem item2;
    auto doubles = Make<Float64>(domain, item2);
    doubles->SetValuesAsFloat64Array(0, 5, values.data(), 0);
    std::vector<Float64> copy(5);
    doubles->GetValuesAsFloat64Array(0, 5, copy.data(), 0);
    EXPECT_TRUE(std::isnan(copy[3]));
    EXPECT_EQ(copy[2], -40000.0);

    ArrayTestUnit big = ArrayTestUnit::Domain(70);
    ArrayTestItem item3;
    auto packed = Make<UInt4>(big, item3);
    // The run covers elements 3 to 62, so it neither starts nor ends on a byte boundary of the
    // 4-bit storage. The elements on both sides must stay 0.
    packed->FillWithUInt32Values(3, 60, 9, 0);
    packed->FillWithUInt32Values(10, 1, 16, 0); // 16 does not fit 4 bits: 0
    std::vector<UInt8> bytes(70);
    packed->GetValuesAsUInt8Array(0, 70, bytes.data(), 0);
    for (SizeT i = 0; i != 70; ++i)
        EXPECT_EQ(bytes[i], i == 10 ? 0 : (i >= 3 && i < 63 ? 9 : 0)) << i;
}

TEST_F(DataArrayNumberTest, TypesWithoutNumbersOrGeometryRefuseThem) {
    ArrayTestUnit domain = ArrayTestUnit::Domain(1);
    auto strings = Make<SharedStr>(domain, m_Item);
    EXPECT_NE(TextOf([&] {
                  strings->FillWithUInt8Values(0, 1, 1, 0);
              }).find("illegal numeric operation called on DataItem<String>"),
              std::string::npos);
    ArrayTestItem item2, item3;
    auto numbers = Make<UInt32>(domain, item2);
    EXPECT_NE(
        TextOf([&] { numbers->GetValueAsDPoint(0); }).find("illegal geometric operation called on DataItem<UInt32>"),
        std::string::npos);
    // Only integer points have ordinals; a point of floats refuses to be read as a number.
    auto points = Make<FPoint>(domain, item3);
    EXPECT_NE(TextOf([&] { points->GetValueAsFloat64(0); }).find("illegal numeric operation"), std::string::npos);
}

TEST_F(DataArrayNumberTest, BoundingRectanglesAndPointsAsDoubles) {
    ArrayTestUnit domain = ArrayTestUnit::Domain(3);
    auto points = Make<WPoint>(domain, {WPoint(5, 6), WPoint(0xFFFF, 0xFFFF), WPoint(2, 9)});
    // The argument tells whether undefined points are left out; (0xFFFF, 0xFFFF) is the undefined
    // WPoint.
    const DRect all = points->GetActualRangeAsDRect(false), defined = points->GetActualRangeAsDRect(true);
    // Taken per coordinate from (5, 6) and (2, 9), so neither corner has to be a point of the
    // array.
    EXPECT_EQ(defined, DRect(DPoint(2, 6), DPoint(5, 9)));
    // The undefined point counts with its stored coordinates, which read as -9999 and so move to the lower corner.
    EXPECT_EQ(all, DRect(DPoint(-9999, -9999), DPoint(2, 6)));
    EXPECT_EQ(points->GetValueAsDPoint(1), DPoint(-9999, -9999));
    // The extent of a single point is a rectangle whose two corners coincide.
    EXPECT_EQ(points->GetExtentsAsDRect(2), DRect(DPoint(2, 9), DPoint(2, 9)));
    // Both coordinates end up undefined for different reasons: -9999 is undefined itself, and
    // 70000 exceeds the highest 16-bit value, 65535.
    points->SetValueAsDPoint(0, DPoint(-9999.0, 70000.0));
    EXPECT_EQ(points->GetIndexedValue(0), WPoint(0xFFFF, 0xFFFF));

    ArrayTestItem item2;
    auto polygons = Make<DPolygon>(domain, item2);
    polygons->SetIndexedValue(0, DPolygon{DPoint(1, 2), DPoint(-3, 4)});
    polygons->SetIndexedValue(2, DPolygon{DPoint(0, 10)});
    EXPECT_EQ(polygons->GetExtentsAsDRect(0), DRect(DPoint(-3, 2), DPoint(1, 4)));
    // Element 1 was never written and has no points, so its extent is the default rectangle. The
    // range of the whole array below passes over it, and (0, 10) only raises the upper y to 10.
    EXPECT_EQ(polygons->GetExtentsAsDRect(1), DRect());
    EXPECT_EQ(polygons->GetActualRangeAsDRect(true), DRect(DPoint(-3, 2), DPoint(1, 10)));
    EXPECT_NE(TextOf([&] { polygons->GetValueAsDPoint(0); }).find("illegal geometric operation"), std::string::npos);

    ArrayTestItem item3;
    auto floats = Make<FPoint>(domain, item3);
    floats->SetValueAsDPoint(0, DPoint(nan, 1)); // a NaN coordinate is stored as undefined
    EXPECT_EQ(floats->GetIndexedValue(0), FPoint(-9999, 1));
    // Written directly, the NaN is kept and not replaced by -9999, and such a point has no extent.
    floats->SetIndexedValue(0, FPoint(Float32(nan), 1));
    EXPECT_EQ(floats->GetExtentsAsDRect(0), DRect());

    // An index in no tile of a tiled domain with a single tile has no extent.
    ArrayTestUnit oneTile = ArrayTestUnit::Tiled({{0, 3}});
    ArrayTestItem item4;
    auto tiled = Make<DPoint>(oneTile, item4);
    // Unlike a write, which raises for an index in no tile, the question for an extent is answered
    // with the default rectangle.
    EXPECT_EQ(tiled->GetExtentsAsDRect(7), DRect());
}

} // namespace
