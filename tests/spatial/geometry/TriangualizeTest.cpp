// triangualize: every Delaunay edge once, from its lower point.
#include "operators/OperatorTestSupport.h"
#include "spatial/api/SpatialLoad.h"

#include <cmath>

using namespace kel;

namespace {

// Triangulates small point sets and compares the sequence that the operator gives for each point.
// A sequence starts at its own point and goes out and back along each edge to a point of higher
// position, so n edges take 2n + 1 points. Sequences builds the attribute, calls the operator and
// returns the result as plain vectors. The float case reads the result itself, because the helper
// handles DPoint only.
class TriangualizeTest : public kel::test::OperatorTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        OperatorTest::SetUp();
    }
    std::vector<std::vector<DPoint>> Sequences(const char* name, const std::vector<DPoint>& at) {
        const AbstrUnit* domain = Domain((std::string(name) + "D").c_str(), SizeT(at.size()));
        const AbstrDataItem* result = CallData("triangualize", {Attr<DPoint>(name, domain, at)});
        // Held while the view is read; the copies made below outlive it.
        DataReadLock lock(result, true);
        const auto& view = debug_valcast<DPolygon>(result->GetRefObj())->GetDataRead(c_AllTiles);
        std::vector<std::vector<DPoint>> sequences;
        for (SizeT i = 0; i < SizeT(view.size()); ++i)
            sequences.emplace_back(view[i].begin(), view[i].end());
        return sequences;
    }
};

} // namespace

TEST_F(TriangualizeTest, EachPointListsItsEdgesToHigherPositions) {
    const DPoint p0(0, 0), p1(0, 2), p2(2, 0), p3(2, 2), p4(1, 1), none(-9999, -9999);
    // The centre joins all four corners; the diagonals are not edges. A repeat and an undefined point stay empty.
    const auto s = Sequences("trSquare", {p0, p1, p2, p3, p4, p0, none});
    ASSERT_EQ(s.size(), 7u);
    // Three edges give seven points. Over all the sequences there are 3 + 2 + 2 + 1 = 8 edges:
    // four sides and four from the centre.
    EXPECT_EQ(s[0], (std::vector<DPoint>{p0, p1, p0, p2, p0, p4, p0}));
    EXPECT_EQ(s[1], (std::vector<DPoint>{p1, p3, p1, p4, p1}));
    EXPECT_EQ(s[2], (std::vector<DPoint>{p2, p3, p2, p4, p2}));
    EXPECT_EQ(s[3], (std::vector<DPoint>{p3, p4, p3}));
    // The centre's edges are all listed at the corners, which come earlier. It still holds its own
    // point, unlike the repeated and the undefined point, whose sequences are empty.
    EXPECT_EQ(s[4], (std::vector<DPoint>{p4}));
    EXPECT_TRUE(s[5].empty());
    EXPECT_TRUE(s[6].empty());
}

TEST_F(TriangualizeTest, PointsFarFromTheUsualSizesGiveTheEdgesOfTheirShape) {
    // The square with its centre of the first test, scaled by powers of two and moved far from zero: squares of
    // the coordinates that overflow or vanish, or differences near the last digit, give the same edges.
    struct Case {
        double scale, offset;
    };
    // Products of four coordinates leave the range of a double at 2^400 and 2^-400, and at 2^1020
    // squares already do. In the last case neighbouring doubles near 2^1000 are 2^948 apart, so a
    // side step of 2^950 is only four of them. Powers of two keep the coordinates themselves
    // exact.
    for (const Case c : {Case{std::ldexp(1, 400), 0}, Case{std::ldexp(1, -400), 0}, Case{std::ldexp(1, 1020), 0},
                         Case{std::ldexp(1, 950), std::ldexp(1, 1000)}}) {
        SCOPED_TRACE(c.scale);
        const auto at = [&](double x, double y) { return DPoint(c.offset + x * c.scale, c.offset + y * c.scale); };
        const DPoint p0 = at(0, 0), p1 = at(0, 2), p2 = at(2, 0), p3 = at(2, 2), p4 = at(1, 1);
        const auto s = Sequences("trFar", {p0, p1, p2, p3, p4});
        ASSERT_EQ(s.size(), 5u);
        EXPECT_EQ(s[0], (std::vector<DPoint>{p0, p1, p0, p2, p0, p4, p0}));
        EXPECT_EQ(s[1], (std::vector<DPoint>{p1, p3, p1, p4, p1}));
        EXPECT_EQ(s[2], (std::vector<DPoint>{p2, p3, p2, p4, p2}));
        EXPECT_EQ(s[3], (std::vector<DPoint>{p3, p4, p3}));
        EXPECT_EQ(s[4], (std::vector<DPoint>{p4}));
    }
}

TEST_F(TriangualizeTest, CollinearPointsAreChained) {
    // The last point lies between the other two, so the chain must follow the line and not the
    // input order: a and b each join c, but not each other.
    const DPoint a(0, 0), b(2, 0), c(1, 0);
    const auto s = Sequences("trLine", {a, b, c});
    EXPECT_EQ(s[0], (std::vector<DPoint>{a, c, a}));
    EXPECT_EQ(s[1], (std::vector<DPoint>{b, c, b}));
    EXPECT_EQ(s[2], (std::vector<DPoint>{c}));
    // A single point has no edges and yields just itself.
    EXPECT_EQ(Sequences("trOne", {a})[0], (std::vector<DPoint>{a}));
}

TEST_F(TriangualizeTest, FloatPointsGiveFloatSequences) {
    const std::vector<FPoint> at = {FPoint(0, 0), FPoint(0, 1), FPoint(1, 0)};
    const AbstrDataItem* result = CallData("triangualize", {Attr<FPoint>("trFloat", Domain("trFloatD", 3), at)});
    // Kept to the end of the test, as the view refers to the result's own data.
    DataReadLock lock(result, true);
    const auto* array = debug_valcast<FPolygon>(result->GetRefObj());
    ASSERT_TRUE(array);
    const auto& view = array->GetDataRead(c_AllTiles);
    EXPECT_EQ(std::vector<FPoint>(view[0].begin(), view[0].end()),
              (std::vector<FPoint>{at[0], at[1], at[0], at[2], at[0]}));
    // Point 0 lists two of the triangle's three edges, which leaves the one between points 1 and
    // 2.
    EXPECT_EQ(std::vector<FPoint>(view[1].begin(), view[1].end()), (std::vector<FPoint>{at[1], at[2], at[1]}));
}
