// canyon: the steepest polygon on either side of each point's cross-section.
#include "operators/OperatorTestSupport.h"
#include "spatial/api/SpatialLoad.h"

#include <limits>

using namespace kel;

namespace {

class CanyonTest : public kel::test::OperatorTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        OperatorTest::SetUp();
    }

    AbstrDataItem* Polygons(const char* name, const AbstrUnit* domain, const std::vector<DPolygon>& values) {
        AbstrDataItem* item = CreateDataItem(m_Root.get(), TokenID(name), domain, DefaultUnit<DPoint>(), VC_Polygon);
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        auto& view = debug_valcast<DPolygon>(lock.operator->())->GetDataWrite(c_AllTiles);
        for (SizeT i = 0; i < SizeT(values.size()); ++i)
            view[i].assign(values[i].data(), values[i].data() + values[i].size());
        lock.Commit();
        return item;
    }

    struct Sides {
        std::vector<DPoint> rLoc, lLoc;
        std::vector<Float64> rRc, lRc;
    };

    /// canyon of the points (height 0, each with the direction of its index) over the polygons and their heights.
    Sides Canyon(const std::string& name, const std::vector<DPoint>& at, const std::vector<UInt32>& direction,
                 const std::vector<DPolygon>& polygons, const std::vector<Int16>& heights, Int16 minHeight = 0) {
        const AbstrUnit* points = Domain((name + "P").c_str(), SizeT(at.size()));
        const AbstrUnit* directions = Domain((name + "S").c_str(), 2);
        const AbstrUnit* shapes = Domain((name + "B").c_str(), SizeT(polygons.size()));
        const TreeItem* root = Call(
            "canyon", {Attr<DPoint>((name + "Q").c_str(), points, at),
                       Attr<Int16>((name + "H").c_str(), points, std::vector<Int16>(at.size(), 0)),
                       Attr<UInt32>((name + "Dir").c_str(), points, direction, directions),
                       Attr<DPoint>((name + "From").c_str(), directions, {DPoint(0, 0), DPoint(3, 3)}),
                       Attr<DPoint>((name + "To").c_str(), directions, {DPoint(1, 0), DPoint(3, 3)}),
                       Polygons((name + "Poly").c_str(), shapes, polygons),
                       Attr<Int16>((name + "PolyH").c_str(), shapes, heights),
                       Param<Int16>((name + "Min").c_str(), minHeight), Param<Float64>((name + "Max").c_str(), 100)});
        auto sub = [&](const char* n) {
            return static_cast<const AbstrDataItem*>(root->GetSubTreeItemByID(TokenID(n)));
        };
        return {Values<DPoint>(sub("RLoc")), Values<DPoint>(sub("LLoc")), Values<Float64>(sub("RRC")),
                Values<Float64>(sub("LRC"))};
    }
};

DPolygon Rect(double x0, double y0, double x1, double y1) {
    return {DPoint(x0, y0), DPoint(x1, y0), DPoint(x1, y1), DPoint(x0, y1)};
}

const DPoint c_None(-9999, -9999);
constexpr double c_Max = std::numeric_limits<double>::max();

} // namespace

TEST_F(CanyonTest, EachSideKeepsItsSteepestCrossing) {
    // Direction (1, 0): the cross-section is the line x = 0. Point 1 sees it from further away; point 2 lies
    // inside the first; point 3 has a direction of length 0, point 4 an index beyond the directions, point 5 is
    // undefined.
    const Sides s = Canyon("cy", {DPoint(0, 0), DPoint(0, -40), DPoint(0, 20), DPoint(0, 0), DPoint(0, 0), c_None},
                           {0, 0, 0, 1, 7, 0}, {Rect(-5, 10, 5, 30)}, {20});
    // From (0, -40) the polygon lies on side R too, 50 and 70 away.
    EXPECT_EQ(s.rLoc, (std::vector<DPoint>{DPoint(0, 10), DPoint(0, 10), DPoint(0, 20), c_None, c_None, c_None}));
    EXPECT_EQ(s.rRc, (std::vector<Float64>{2, 0.4, c_Max, 0, 0, 0}));
    EXPECT_EQ(s.lLoc, (std::vector<DPoint>{c_None, c_None, DPoint(0, 20), c_None, c_None, c_None}));
    EXPECT_EQ(s.lRc, (std::vector<Float64>{0, 0, c_Max, 0, 0, 0}));

    const Sides mirrored = Canyon("cyM", {DPoint(0, 0)}, {0}, {Rect(-5, -30, 5, -10)}, {20});
    EXPECT_EQ(mirrored.lLoc, (std::vector<DPoint>{DPoint(0, -10)}));
    EXPECT_EQ(mirrored.lRc, (std::vector<Float64>{2}));
    EXPECT_EQ(mirrored.rLoc, (std::vector<DPoint>{c_None}));
}

TEST_F(CanyonTest, LowPolygonsAndEmptyPolygonSetsCountForNothing) {
    const Sides low = Canyon("cyLow", {DPoint(0, 20)}, {0}, {Rect(-5, 10, 5, 30)}, {5}, 10);
    EXPECT_EQ(low.rLoc, (std::vector<DPoint>{c_None}));
    EXPECT_EQ(low.rRc, (std::vector<Float64>{0}));
    const Sides none = Canyon("cyNone", {DPoint(0, 0), DPoint(1, 1)}, {0, 0}, {}, {});
    EXPECT_EQ(none.rLoc, (std::vector<DPoint>{c_None, c_None}));
    EXPECT_EQ(none.lRc, (std::vector<Float64>{0, 0}));
}
