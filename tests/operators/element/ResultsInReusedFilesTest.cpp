// Element results whose tiles take the files that dropped temporaries of the same size left idle: every element
// comes from the calculation, none from the file's old content.
#include "support/ResultsInFiles.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/sequences/TemporaryFileRemover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel::test {

namespace {

constexpr SizeT c_TileSize = 100000;

class ResultsInReusedFilesTest : public ResultsInFiles {
protected:
    void TearDown() override {
        ResultsInFiles::TearDown();
        TemporaryFileRemover::Get().Drain();
    }
    /// The values of a calculated attribute, checked against expected(i) element by element; the first
    /// difference fails.
    template <typename Expected>
    void ExpectValues(const char* path, SizeT count, Expected&& expected) {
        const auto* data = static_cast<const AbstrDataItem*>(m_Root->FindItem(TokenID(path)));
        ASSERT_NE(data, nullptr) << path;
        m_Held.emplace_back(data);
        ASSERT_TRUE(data->PrepareDataUsage(DRL_CertainUpdate)) << path << ": " << data->GetFailReason().c_str();
        PreparedDataReadLock lock(data, false);
        const AbstrDataObject* object = data->GetRefObj();
        std::vector<Float64> values(c_TileSize);
        for (tile_id t = 0; t * c_TileSize < count; ++t) {
            const TileLock tile(object, t);
            ASSERT_EQ(object->GetValuesAsFloat64Array(0, c_TileSize, values.data(), t), c_TileSize) << path;
            for (SizeT i = 0; i != c_TileSize; ++i)
                ASSERT_EQ(values[i], expected(t * c_TileSize + i)) << path << " at " << t * c_TileSize + i;
        }
    }
};

TEST_F(ResultsInReusedFilesTest, ElementResultsTakeIdleFilesWithoutTheirOldValues) {
    constexpr SizeT n = 300000;
    Load("rrf", "  unit<UInt32> rrfD: nrofrows = 300000;\n"
                "  unit<UInt32> rrfT: Expr = \"TiledUnit(convert(100000, rrfD))\";\n"
                "  attribute<Float32> rrfX (rrfT): Expr = \"Float32(id(rrfT))\";\n"
                // (rrfX * 7) is a temporary of the size of a tile: dropped, its files full of non-zero values wait
                // idle for the results after it.
                "  attribute<Float32> rrfFirst (rrfT): Expr = \"rrfX * Float32(7) + Float32(1)\";\n"
                "  attribute<Float32> rrfSquare (rrfT): Expr = \"rrfX * rrfX\";\n"
                "  attribute<Bool> rrfOdd (rrfT): Expr = \"id(rrfT) % 2 == 1\";\n"
                "  attribute<Float32> rrfSum (rrfT): Expr = \"rrfSquare + rrfX\";\n");
    ExpectValues("rrfFirst", n, [](SizeT i) { return Float64(Float32(Float32(i) * 7.0f) + 1.0f); });
    ExpectValues("rrfSquare", n, [](SizeT i) { return Float64(Float32(i) * Float32(i)); });
    ExpectValues("rrfOdd", n, [](SizeT i) { return Float64(i % 2); });
    ExpectValues("rrfSum", n, [](SizeT i) { return Float64(Float32(Float32(i) * Float32(i)) + Float32(i)); });
}

} // namespace

} // namespace kel::test
