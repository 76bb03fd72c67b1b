// connect cutting the same stretch of network more than once: every part keeps its own points, so a later cut of
// one part never moves a point of another, and the parts of an arc together keep the arc's length.
#include "operators/OperatorTestSupport.h"
#include "spatial/api/SpatialLoad.h"

#include <cmath>
#include <random>

using namespace kel;

namespace {

using Sequences = std::vector<std::vector<DPoint>>;

class ConnectRepeatedCutsTest : public kel::test::OperatorTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        OperatorTest::SetUp();
    }

    AbstrDataItem* Arcs(const Sequences& arcs) {
        const std::string name = "crArcs" + std::to_string(m_Next++);
        return OperatorTest::Arcs(name.c_str(), Domain((name + "D").c_str(), SizeT(arcs.size())), arcs);
    }
    AbstrDataItem* Points(const std::vector<DPoint>& points) {
        const std::string name = "crPts" + std::to_string(m_Next++);
        return Attr<DPoint>(name.c_str(), Domain((name + "D").c_str(), SizeT(points.size())), points);
    }
    /// The sequences of the network that connect makes of the arcs and points.
    Sequences Connected(const Sequences& arcs, const std::vector<DPoint>& points) {
        TreeItem* net = Call("connect", {Arcs(arcs), Points(points)});
        const auto* unionData = static_cast<const AbstrDataItem*>(net->GetConstItem(TokenID("UnionData")));
        DataReadLock lock(unionData, true);
        const auto& seqs = debug_valcast<seq_vector<DPoint>>(unionData->GetRefObj())->GetDataRead(c_AllTiles);
        Sequences got;
        for (SizeT i = 0; i != seqs.size(); ++i)
            got.emplace_back(seqs[i].begin(), seqs[i].begin() + seqs[i].size());
        return got;
    }
    static double Length(const std::vector<DPoint>& arc) {
        double length = 0;
        for (std::size_t i = 1; i < arc.size(); ++i)
            length += std::hypot(arc[i].first - arc[i - 1].first, arc[i].second - arc[i - 1].second);
        return length;
    }

    int m_Next = 0;
};

} // namespace

TEST_F(ConnectRepeatedCutsTest, ACutAtAVertexLeavesTheTailItsOwnFirstPoint) {
    struct Case {
        const char* what;
        Sequences arcs;
        std::vector<DPoint> points;
        Sequences want; // arcs, connection arcs, tails
    };
    const Case cases[] = {
        {"the piece is cut again in its last segment",
         {{DPoint(0, 0), DPoint(10, 0), DPoint(10, 10)}},
         {DPoint(10, 0), DPoint(5, 3)},
         {{DPoint(0, 0), DPoint(5, 0)},
          {DPoint(10, 0), DPoint(10, 0)},
          {DPoint(5, 3), DPoint(5, 0)},
          {DPoint(10, 0), DPoint(10, 10)},
          {DPoint(5, 0), DPoint(10, 0)}}},
        {"the tail is cut first, then the piece",
         {{DPoint(0, 0), DPoint(10, 0), DPoint(20, 0)}},
         {DPoint(10, 0), DPoint(15, 1), DPoint(5, 1)},
         {{DPoint(0, 0), DPoint(5, 0)},
          {DPoint(10, 0), DPoint(10, 0)},
          {DPoint(15, 1), DPoint(15, 0)},
          {DPoint(5, 1), DPoint(5, 0)},
          {DPoint(10, 0), DPoint(15, 0)},
          {DPoint(15, 0), DPoint(20, 0)},
          {DPoint(5, 0), DPoint(10, 0)}}},
        {"two vertex cuts of one arc",
         {{DPoint(0, 0), DPoint(5, 0), DPoint(10, 0), DPoint(10, 10)}},
         {DPoint(10, 0), DPoint(5, 0), DPoint(2, 1)},
         {{DPoint(0, 0), DPoint(2, 0)},
          {DPoint(10, 0), DPoint(10, 0)},
          {DPoint(5, 0), DPoint(5, 0)},
          {DPoint(2, 1), DPoint(2, 0)},
          {DPoint(10, 0), DPoint(10, 10)},
          {DPoint(5, 0), DPoint(10, 0)},
          {DPoint(2, 0), DPoint(5, 0)}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Connected(c.arcs, c.points), c.want) << c.what;
}

TEST_F(ConnectRepeatedCutsTest, ThePartsOfTheArcsKeepTheirLengthUnderManyCuts) {
    // Polylines on a grid of whole numbers, and points that often fall on their vertices.
    std::mt19937 random(17);
    std::uniform_int_distribution<int> coordinate(0, 12);
    Sequences arcs(6);
    for (auto& arc : arcs)
        for (int k = 0; k != 5; ++k)
            arc.emplace_back(coordinate(random), coordinate(random));
    // Half of the points lie on vertices, so that vertex cuts and cuts beside them follow each other.
    std::uniform_int_distribution<std::size_t> arc(0, arcs.size() - 1), vertex(0, 4);
    std::vector<DPoint> points;
    for (int k = 0; k != 200; ++k)
        if (k % 2)
            points.push_back(arcs[arc(random)][vertex(random)]);
        else
            points.emplace_back(coordinate(random) + 0.5, coordinate(random) + 0.25);
    const Sequences got = Connected(arcs, points);
    ASSERT_GE(got.size(), arcs.size() + points.size()); // every point is defined and joined
    double before = 0;
    for (const auto& arc : arcs)
        before += Length(arc);
    double after = 0;
    for (std::size_t i = 0; i != got.size(); ++i)
        if (i < arcs.size() || i >= arcs.size() + points.size()) // the arcs and the tails, not the connections
            after += Length(got[i]);
    EXPECT_NEAR(after, before, 1e-9 * before);
    // Every connection arc ends on a part of the network.
    for (std::size_t c = 0; c != points.size(); ++c) {
        const DPoint end = got[arcs.size() + c].back();
        bool onPart = false;
        for (std::size_t i = 0; i != got.size() && !onPart; ++i) {
            if (i >= arcs.size() && i < arcs.size() + points.size())
                continue;
            for (std::size_t k = 1; k < got[i].size() && !onPart; ++k) {
                const DPoint a = got[i][k - 1], b = got[i][k];
                const double cross =
                    (b.first - a.first) * (end.second - a.second) - (b.second - a.second) * (end.first - a.first);
                const bool within = std::min(a.first, b.first) - 1e-9 <= end.first &&
                                    end.first <= std::max(a.first, b.first) + 1e-9 &&
                                    std::min(a.second, b.second) - 1e-9 <= end.second &&
                                    end.second <= std::max(a.second, b.second) + 1e-9;
                onPart = std::abs(cross) < 1e-9 && within;
            }
        }
        EXPECT_TRUE(onPart) << "connection " << c;
    }
}
