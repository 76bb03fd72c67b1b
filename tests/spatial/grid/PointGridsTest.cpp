// dist2 and Mandelbrot: grids made from a point and a grid unit alone.
#include "spatial/grid/GridTestSupport.h"
#include "support/ErrorText.h"

#include <complex>

using namespace kel;

namespace {

// Calls the operators by name over small grids and compares each cell with values worked out by
// hand or by a plain loop. Grids, the point and the step are created under the test's root, and
// the result is read back as a row-major vector. The helper supplies the values unit, whose
// element count Mandelbrot takes as its iteration limit. A last test checks that a grid cut into
// tiles is refused.
class PointGridsTest : public kel::test::GridTest {
protected:
    const AbstrUnit* Count(const char* name, UInt32 n) {
        auto* unit =
            static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        unit->SetRange(Range<UInt32>(0, n));
        return unit;
    }
};

} // namespace

TEST_F(PointGridsTest, Dist2GivesSquaredCellDistancesFromThePoint) {
    Unit<SPoint>* g = Grid("d2Grid", SPoint(1, 2), SPoint(4, 6));
    const AbstrUnit* values = Count("d2Values", 100);
    // Rows 1 to 3 of columns 2 to 5: cell (1, 2) lies one row and one column from (2, 3), so 1 + 1
    // = 2.
    const std::vector<UInt32> expected = {2, 1, 2, 5, 1, 0, 1, 4, 2, 1, 2, 5};
    EXPECT_EQ(Values<UInt32>(CallData("dist2", {Param<SPoint>("d2At", SPoint(2, 3), g), values})), expected);
    // A point outside the grid; distances beyond 2^32 are undefined, the largest below it exact.
    EXPECT_EQ(Values<UInt32>(CallData("dist2", {Param<SPoint>("d2Out", SPoint(-1, 2), g), values}))[0], 4u);
    // Each axis differs by at least 64000, which does not fit in 16 bits, and 2 * 64000^2 is
    // beyond 32 bits.
    Unit<SPoint>* wide = Grid("d2Wide", SPoint(32000, 32000), SPoint(32002, 32001));
    EXPECT_EQ(Values<UInt32>(CallData("dist2", {Param<SPoint>("d2Far", SPoint(-32000, -32000), wide), values})),
              (std::vector<UInt32>{0xFFFFFFFF, 0xFFFFFFFF}));
    // 65534^2 + 511^2 is just below 2^32, 65534^2 + 512^2 just above it.
    Unit<SPoint>* edge = Grid("d2Edge", SPoint(32766, -32257), SPoint(32767, -32255));
    EXPECT_EQ(Values<UInt32>(CallData("dist2", {Param<SPoint>("d2Across", SPoint(-32768, -32768), edge), values})),
              (std::vector<UInt32>{4294966277u, 0xFFFFFFFF}));
    Unit<SPoint>* empty = Grid("d2Empty", SPoint(0, 0), SPoint(3, 0));
    EXPECT_TRUE(Values<UInt32>(CallData("dist2", {Param<SPoint>("d2None", SPoint(0, 0), empty), values})).empty());
}

TEST_F(PointGridsTest, MandelbrotCountsEscapesFromZEqualsC) {
    // Columns are the real axis from -2.5 in steps of 0.5, rows the imaginary axis from -1 in steps of 1.
    Unit<SPoint>* g = Grid("mbGrid", SPoint(0, 0), SPoint(3, 7));
    const AbstrUnit* values = Count("mbValues", 50);
    // Points are (row, column), so the imaginary part comes first in both origin and step.
    const AbstrDataItem* origin = Param<DPoint>("mbOrigin", DPoint(-1, -2.5));
    const AbstrDataItem* step = Param<DPoint>("mbStep", DPoint(1, 0.5));
    const std::vector<UInt32> found = Values<UInt32>(CallData("Mandelbrot", {g, values, origin, step}));
    ASSERT_EQ(found.size(), 21u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 7; ++c) {
            const std::complex<double> point(-2.5 + 0.5 * c, -1.0 + r);
            std::complex<double> z = point;
            UInt32 n = 0;
            // The bound is inclusive: c = -2 (row 1, column 1) has a squared norm of exactly 4,
            // moves to 2 and stays there, so it counts to 50.
            while (n < 50 && std::norm(z) <= 4.0) {
                z = z * z + point;
                ++n;
            }
            EXPECT_EQ(found[r * 7 + c], n) << r << ", " << c;
        }
    EXPECT_EQ(found[1 * 7 + 5], 50u); // c = 0 never escapes
    EXPECT_EQ(found[1 * 7 + 0], 0u);  // |-2.5|^2 > 4 at once
    // n = 0 gives 0 everywhere.
    EXPECT_EQ(Values<UInt32>(CallData("Mandelbrot", {g, Count("mbNone", 0), origin, step})),
              std::vector<UInt32>(21, 0));
}

TEST_F(PointGridsTest, TiledGridsAreRefused) {
    Unit<SPoint>* tiled = Grid("d2Tiled", SPoint(0, 0), SPoint(4, 4), 2, 2);
    AbstrDataItem* result = nullptr;
    // The refusal may be thrown by the call or recorded on the returned item, so both places are
    // looked at.
    const std::string error = kel::test::ErrorOf([&] {
        result = CallData("dist2", {Param<SPoint>("d2TiledAt", SPoint(0, 0), tiled), Count("d2TiledValues", 9)});
    });
    const std::string reason = result && result->WasFailed() ? result->GetFailReason().c_str() : error;
    EXPECT_NE(reason.find("Operation does not support tiled data"), std::string::npos) << reason;
}
