#include "formats/shp/ShpImp.h"

#include "FormatTestSupport.h"
#include "ShapeFileBytes.h"

#include "core/platform/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kel;
using namespace kel::test;

namespace {

// The shapes of a file take exactly the room of their points: the joins of the rings count, null shapes and the
// part starts do not.
TEST(ShapesReadIntoExactRoom, TheBufferHoldsTheirPointsAndNoMore) {
    using namespace shapefile;
    TempFolder folder;
    folder.Write("m.shp", Main(ST_Polygon, {TwoRings(), std::string(4, '\0'), Parts(ST_Polygon, {}, {}),
                                            Parts(ST_Polyline, {0, 1}, {5, 6, 7, 8}), shapefile::Points({2, 3})}));
    ShpImp file;
    ASSERT_TRUE(file.Open(folder.Str("m.shp"), nullptr));
    sequence_array<DPoint> back(5);
    file.ReadSequences(back, 0, 5);
    EXPECT_EQ(back.actual_data_size(), 9u + 2 + 1);
    EXPECT_EQ(back.data_capacity(), back.actual_data_size());
    EXPECT_EQ(back[0].size(), 9u);
    EXPECT_EQ(back[3].AsSeqVector(), (std::vector<DPoint>{{6, 5}, {8, 7}}));
}

// A large read may take a buffer given back lately, which holds what it held: every point must be written.
TEST(ShapesReadIntoExactRoom, ABufferGivenBackLatelyIsOverwrittenWhole) {
    using namespace shapefile;
    constexpr SizeT c_Records = 4096, c_PointsEach = 32;
    const std::size_t bytes = std::size_t(c_Records) * c_PointsEach * sizeof(DPoint);
    ASSERT_GE(bytes, c_LargeBufferSize);
    std::vector<std::string> records;
    for (SizeT r = 0; r != c_Records; ++r) {
        std::vector<double> xy;
        for (SizeT k = 0; k != c_PointsEach; ++k) {
            xy.push_back(double(r));
            xy.push_back(double(k));
        }
        records.push_back(Parts(ST_Polyline, {0}, xy));
    }
    TempFolder folder;
    folder.Write("big.shp", Main(ST_Polyline, records));
    ShpImp file;
    ASSERT_TRUE(file.Open(folder.Str("big.shp"), nullptr));

    const std::size_t limit = GetMaxKeptLargeBufferBytes();
    SetMaxKeptLargeBufferBytes(0);
    SetMaxKeptLargeBufferBytes(bytes);
    void* stale = AllocateLargeBuffer(bytes);
    std::memset(stale, 0x7F, bytes);
    FreeLargeBuffer(stale, bytes);
    ASSERT_EQ(GetKeptLargeBufferBytes(), bytes);

    sequence_array<DPoint> back(c_Records);
    file.ReadSequences(back, 0, c_Records);
    EXPECT_EQ(static_cast<const void*>(back.data_begin()), stale); // the test reads over the stale bytes
    SizeT wrong = 0;
    for (SizeT r = 0; r != c_Records; ++r) {
        const std::vector<DPoint> points = back[r].AsSeqVector();
        wrong += points.size() != c_PointsEach;
        for (SizeT k = 0; k != points.size(); ++k)
            wrong += points[k] != DPoint(double(k), double(r));
    }
    EXPECT_EQ(wrong, 0u);
    SetMaxKeptLargeBufferBytes(limit);
}

} // namespace
