// The per-sequence polygon operators, points2sequence, sequence2points and arc2segm.
#include "core/errors/KelException.h"
#include "operators/OperatorTestSupport.h"
#include "spatial/api/SpatialLoad.h"
#include "spatial/geometry/RingFunctions.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace kel;

namespace {

// Checks the operators that reduce a sequence to a number or a point, and those that turn points
// into sequences or sequences into points and segments. Sequences writes the input tile by tile,
// the operators are called by name through the base fixture, and SequenceValues or Values copies
// the result out for comparison. One table of rings serves the measuring operators for both DPoint
// and FPoint. The operators that make a new domain return a unit, whose attributes are looked up
// as sub-items by name. The spatial operators are loaded before the base set-up, ahead of any
// call.
class PolygonAttributesTest : public kel::test::OperatorTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        OperatorTest::SetUp();
    }

    /// A sequence attribute over the domain; an absent sequence is an undefined one.
    template <typename P>
    AbstrDataItem* Sequences(const char* name, const AbstrUnit* domain,
                             const std::vector<std::optional<seq_vector<P>>>& values) {
        // VC_Polygon makes each element of the attribute a sequence of points instead of a single
        // point.
        AbstrDataItem* item = CreateDataItem(m_Root.get(), TokenID(name), domain, DefaultUnit<P>(), VC_Polygon);
        DataWriteLock lock(item, DwlType::NewPrimaryData, nullptr, false);
        auto* array = debug_valcast<seq_vector<P>>(lock.operator->());
        // The position runs on over the tiles, so the values are given in domain order whatever
        // the tile size.
        SizeT next = 0;
        for (tile_id t = 0; t < domain->GetNrTiles(); ++t) {
            lock.LockTile(t);
            auto& view = array->GetDataWrite(t);
            for (SizeT i = 0; i < SizeT(view.size()); ++i, ++next) {
                // An absent value writes an undefined sequence and a present one of length 0 an
                // empty sequence; the operators treat the two differently. With too few values
                // at() throws, and with too many the count after the loop differs.
                if (const auto& value = values.at(next))
                    view[i].assign(value->data(), value->data() + value->size());
                else
                    view[i] = Undefined();
            }
        }
        EXPECT_EQ(next, values.size());
        // The commit comes after the last tile has been written, as it completes the new data of
        // the item.
        lock.Commit();
        return item;
    }

    /// Every sequence of a data item, over all its tiles.
    template <typename P>
    static std::vector<seq_vector<P>> SequenceValues(const AbstrDataItem* item) {
        DataReadLock lock(item, false);
        const auto* array = debug_valcast<seq_vector<P>>(item->GetRefObj());
        std::vector<seq_vector<P>> values;
        // Without a data object there is nothing to read, and the result is an empty list.
        for (tile_id t = 0; array && t < item->GetAbstrDomainUnit()->GetNrTiles(); ++t) {
            lock.LockTile(t);
            // Each sequence is copied, so that the values can be used after the lock on the tile
            // has gone.
            for (const auto& v : array->GetDataRead(t))
                values.push_back(v.AsSeqVector());
        }
        return values;
    }

    /// Every operator over a table of rings, for one point type.
    template <typename P>
    void CheckRingTable(const char* prefix, double tolerance);

    /// The failure text of a call that must fail.
    std::string FailureOf(const char* group, std::initializer_list<const TreeItem*> args) {
        // A call can fail by throwing or by returning a failed item, and both give their text. A
        // call that succeeds gives "no failure", in which a search for the expected message finds
        // nothing.
        try {
            AbstrDataItem* r = CallData(group, args);
            return r && r->WasFailed() ? std::string(r->GetFailReason().c_str()) : std::string("no failure");
        } catch (const KelException& error) {
            return error.GetAsText().c_str();
        }
    }
};

// The undefined coordinate of the floating-point types. As an integer of this size it is exact in
// a float too, so it can be compared without a tolerance.
constexpr double u = -9999;

// Coordinates are written as doubles and converted to the field type of P, so one table serves
// both point types.
template <typename P>
seq_vector<P> Ring(std::initializer_list<std::pair<double, double>> points) {
    seq_vector<P> ring;
    for (auto [x, y] : points)
        ring.push_back(P(typename P::field_type(x), typename P::field_type(y)));
    return ring;
}

template <typename P>
void ExpectNear(const P& actual, double x, double y, double tolerance, const std::string& what) {
    EXPECT_NEAR(double(actual.first), x, tolerance) << what;
    EXPECT_NEAR(double(actual.second), y, tolerance) << what;
}

template <typename P>
void PolygonAttributesTest::CheckRingTable(const char* prefix, double tolerance) {
    using T = typename P::field_type;
    // One ring with its expected measures. The nodes and bounds have no column: they are checked
    // against the ring itself after the calls.
    struct Case {
        const char* name;
        std::optional<seq_vector<P>> ring;
        double area, length, centroidX, centroidY, midX, midY, labelX, labelY;
    };
    const double s2 = std::sqrt(2.0);
    // Area is signed, positive for counterclockwise rings, and length does not add the closing
    // edge: the open square measures 3, the closed one 4. The U has area 9 - 2 = 7 and its
    // centroid in the notch, so centroid_or_mid falls back to mid; the L does so too. For the L,
    // half the area, 3.5, lies left of x = 3.5 / 4 = 0.875, where the inside runs from 0 to 4,
    // hence (0.875, 2). The triangle's centroid lies inside and is kept. Rings without area have
    // neither centroid nor mid.
    const std::vector<Case> cases = {
        {"square ccw", Ring<P>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 1, 3, .5, .5, .5, .5, .5, .5},
        {"square cw", Ring<P>({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), -1, 3, .5, .5, .5, .5, .5, .5},
        {"square closed", Ring<P>({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}), 1, 4, .5, .5, .5, .5, .5, .5},
        {"U shape", Ring<P>({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}), 7, 13, 1.5,
         1.3571428571428572, 1.5, .5, 1.5, .5},
        {"L shape", Ring<P>({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}}), 7, 12, 9.5 / 7, 9.5 / 7, .875, 2, .875,
         2},
        {"triangle", Ring<P>({{0, 0}, {4, 0}, {0, 4}}), 8, 4 + 4 * s2, 4. / 3, 4. / 3, 4 - 2 * s2, s2, 4. / 3, 4. / 3},
        {"collinear", Ring<P>({{0, 0}, {1, 1}, {2, 2}}), 0, 2 * s2, u, u, u, u, u, u},
        {"two points", Ring<P>({{0, 0}, {3, 4}}), 0, 5, u, u, u, u, u, u},
        {"one point", Ring<P>({{2, 3}}), 0, 0, u, u, u, u, u, u},
        {"empty", seq_vector<P>{}, 0, 0, u, u, u, u, u, u},
        {"undefined", std::nullopt, 0, 0, u, u, u, u, u, u},
    };
    std::vector<std::optional<seq_vector<P>>> rings;
    rings.reserve(cases.size());
    for (const Case& c : cases)
        rings.push_back(c.ring);
    const std::string p(prefix);
    // Eleven rings in tiles of four: the third tile is not full and ends with the undefined ring.
    const AbstrUnit* domain = Domain((p + "Domain").c_str(), SizeT(cases.size()), 4);
    AbstrDataItem* geometry = Sequences<P>((p + "Geometry").c_str(), domain, rings);
    const AbstrUnit* measure = DefaultUnit<T>();
    kel::test::MultiThreading threads(true);
    const auto area = Values<T>(CallData("area", {geometry, measure}));
    const auto length = Values<T>(CallData("arc_length", {geometry, measure}));
    const auto centroid = Values<P>(CallData("centroid", {geometry}));
    const auto mid = Values<P>(CallData("mid", {geometry}));
    const auto label = Values<P>(CallData("centroid_or_mid", {geometry}));
    const auto first = Values<P>(CallData("first_node", {geometry}));
    const auto last = Values<P>(CallData("last_node", {geometry}));
    const auto lower = Values<P>(CallData("lower_bound", {geometry}));
    const auto upper = Values<P>(CallData("upper_bound", {geometry}));
    const auto center = Values<P>(CallData("center_bound", {geometry}));
    // Points derived from a geometry keep its values unit, and measures lie on its domain.
    EXPECT_EQ(CallData("centroid", {geometry})->GetAbstrValuesUnit(), geometry->GetAbstrValuesUnit());
    EXPECT_EQ(CallData("area", {geometry, measure})->GetAbstrDomainUnit(), domain);
    // The loop indexes all results by the position of the case, so a wrong size has to stop the
    // test here.
    ASSERT_EQ(area.size(), cases.size());
    const T max = std::numeric_limits<T>::max();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string what = p + " " + c.name;
        // Empty and undefined rings have area and length 0, not the undefined value.
        EXPECT_NEAR(double(area[i]), c.area, tolerance) << what;
        EXPECT_NEAR(double(length[i]), c.length, tolerance) << what;
        ExpectNear(centroid[i], c.centroidX, c.centroidY, tolerance, what + " centroid");
        ExpectNear(mid[i], c.midX, c.midY, tolerance, what + " mid");
        ExpectNear(label[i], c.labelX, c.labelY, tolerance, what + " centroid_or_mid");
        // With no first or last point to give, empty and undefined rings both yield an undefined
        // point.
        if (!c.ring || c.ring->empty()) {
            EXPECT_EQ(first[i], P(T(u), T(u))) << what;
            EXPECT_EQ(last[i], P(T(u), T(u))) << what;
        } else {
            EXPECT_EQ(first[i], c.ring->front()) << what;
            EXPECT_EQ(last[i], c.ring->back()) << what;
        }
        // Here the two differ: an undefined ring has undefined bounds, while an empty one gives
        // the inverted box from (max, max) to (-max, -max) that no point has narrowed. The middle
        // of that box is (max - max) / 2 = 0.
        if (!c.ring) {
            EXPECT_EQ(lower[i], P(T(u), T(u))) << what;
            EXPECT_EQ(center[i], P(T(u), T(u))) << what;
        } else if (c.ring->empty()) {
            EXPECT_EQ(lower[i], P(max, max)) << what;
            EXPECT_EQ(upper[i], P(-max, -max)) << what;
            EXPECT_EQ(center[i], P(0, 0)) << what;
        }
    }
    // The U shape spans (0, 0) - (3, 3).
    EXPECT_EQ(lower[3], P(0, 0));
    EXPECT_EQ(upper[3], P(3, 3));
    EXPECT_EQ(center[3], P(T(1.5), T(1.5)));
}

} // namespace

TEST_F(PolygonAttributesTest, EveryOperatorOverATableOfRings) {
    // The prefixes keep the item names of the two runs apart, since both create their items under
    // the same root.
    CheckRingTable<DPoint>("paDbl", 1e-12);
    // Near 13, the longest length in the table, neighbouring floats are about 1e-6 apart, so 1e-5
    // leaves room for some rounding steps.
    CheckRingTable<FPoint>("paFlt", 1e-5);
}

TEST_F(PolygonAttributesTest, MidStaysOnTheRingWhenTheHalvingLineRunsAlongAnEdge) {
    const AbstrUnit* domain = Domain("paMidDomain", 3);
    // The first ring is a bar of 1 by 4 with an arm of 4 by 1 at its right side. Both have area 4,
    // so the halving line falls exactly on the bar's right edge, which is part boundary and part
    // opening to the arm.
    AbstrDataItem* geometry =
        Sequences<DPoint>("paMidRings", domain,
                          {Ring<DPoint>({{0, 10}, {1, 10}, {1, 12}, {5, 12}, {5, 13}, {1, 13}, {1, 14}, {0, 14}}),
                           Ring<DPoint>({{0, 0}, {2, 0}, {1, 0}}),                           // no area
                           Ring<DPoint>({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}})}); // an ordinary L
    const auto mid = Values<DPoint>(CallData("mid", {geometry}));
    // The area halves at x = 1, where the inside of the line runs from 12 to 13 only; its middle is the point.
    EXPECT_EQ(mid[0], DPoint(1, 12.5));
    // The three points lie on one line, so there is no area to halve and the result is undefined.
    EXPECT_EQ(mid[1], DPoint(u, u));
    EXPECT_EQ(mid[2], DPoint(0.875, 2));
    // A control on the ring itself: a point in the bar beside the arm is inside. The span refers
    // to a temporary ring, which lives until the call has returned.
    EXPECT_TRUE(ring::IsInsideRing(0.5, 12.5,
                                   std::span<const DPoint>(Ring<DPoint>(
                                       {{0, 10}, {1, 10}, {1, 12}, {5, 12}, {5, 13}, {1, 13}, {1, 14}, {0, 14}}))));
}

TEST_F(PolygonAttributesTest, FloatMeasuresBeyondTheFloatRangeAreUndefined) {
    const AbstrUnit* domain = Domain("paBigDomain", 2);
    // The coordinates fit, as the largest float is about 3.4e38, but the area of 9e76 does not.
    const float big = 3e38f;
    AbstrDataItem* geometry = Sequences<FPoint>(
        "paBigRings", domain,
        {Ring<FPoint>({{0, 0}, {big, 0}, {big, big}, {0, big}}), Ring<FPoint>({{0, 0}, {2, 0}, {2, 2}, {0, 2}})});
    const auto area = Values<Float32>(CallData("area", {geometry, DefaultUnit<Float32>()}));
    // Only the measure that does not fit becomes undefined; the small ring beside it keeps its
    // area of 4.
    EXPECT_EQ(area, (std::vector<Float32>{-9999, 4}));
    const auto length = Values<Float32>(CallData("arc_length", {geometry, DefaultUnit<Float32>()}));
    EXPECT_EQ(length[0], -9999); // 9e38 does not fit a float
    EXPECT_EQ(length[1], 6);
}

TEST_F(PolygonAttributesTest, Points2SequencePlacesPointsBySequenceAndOrdinal) {
    const AbstrUnit* points = Domain("paP2sPoints", 4);
    const AbstrUnit* shapes = Domain("paP2sShapes", 3);
    const DPoint a(1, 1), b(2, 2), c(3, 3), d(4, 4);
    AbstrDataItem* at = Attr<DPoint>("paP2sAt", points, {a, b, c, d});
    // The values unit of this attribute is the domain of the shapes, and that makes it the domain
    // of the result.
    AbstrDataItem* owner = Attr<UInt32>("paP2sOwner", points, {1, 0, 1, 1}, shapes);
    AbstrDataItem* rank = Attr<UInt32>("paP2sRank", points, {1, 0, 0, 1});
    // The number of points sets the length of a sequence, not the highest position. Sequence 1
    // gets c at 0, a at 1 and then d at 1 over it; sequence 2 gets no points and is empty.
    AbstrDataItem* result = CallData("points2sequence", {at, owner, rank});
    EXPECT_EQ(result->GetAbstrDomainUnit(), shapes);
    EXPECT_EQ(result->GetAbstrValuesUnit(), DefaultUnit<DPoint>());
    // Sequence 1 has three points; position 1 is taken twice, so the later point stays and position 2 is (0, 0).
    EXPECT_EQ(SequenceValues<DPoint>(result), (std::vector<DPolygon>{{b}, {c, d, DPoint(0, 0)}, {}}));

    // The shapes are numbered 0 to 2, so 3 is the first number outside them.
    AbstrDataItem* beyond = Attr<UInt32>("paP2sBeyond", points, {0, 3, 1, 1}, shapes);
    EXPECT_NE(FailureOf("points2sequence", {at, beyond, rank}).find("unexpected polyNr 3"), std::string::npos);
    // The third point asks for position 3 in sequence 1, whose three points leave the positions 0
    // to 2.
    AbstrDataItem* farRank = Attr<UInt32>("paP2sFarRank", points, {0, 0, 3, 1});
    EXPECT_NE(FailureOf("points2sequence", {at, owner, farRank})
                  .find("unexpected orderNr 3 for sequence 1 which has 3 elements"),
              std::string::npos);
}

TEST_F(PolygonAttributesTest, SequenceNumbersAreValuesOfTheirUnit) {
    auto* shapes =
        static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("paOffShapes")));
    // The two shapes are named 10 and 11, so a number has to be lowered by 10 to find its place.
    shapes->SetRange(Range<UInt32>(10, 12));
    const AbstrUnit* points = Domain("paOffPoints", 3);
    AbstrDataItem* at = Attr<FPoint>("paOffAt", points, {FPoint(1, 1), FPoint(2, 2), FPoint(3, 3)});
    AbstrDataItem* owner = Attr<UInt32>("paOffOwner", points, {11, 10, 11}, shapes);
    AbstrDataItem* rank = Attr<UInt32>("paOffRank", points, {1, 0, 0});
    AbstrDataItem* result = CallData("points2sequence", {at, owner, rank});
    EXPECT_EQ(SequenceValues<FPoint>(result), (std::vector<FPolygon>{{FPoint(2, 2)}, {FPoint(3, 3), FPoint(1, 1)}}));
    // 9 lies below the range. The message has to name the value itself, not the unsigned
    // difference 9 - 10, which would wrap round to a huge number.
    AbstrDataItem* below = Attr<UInt32>("paOffBelow", points, {11, 9, 11}, shapes);
    EXPECT_NE(FailureOf("points2sequence", {at, below, rank}).find("unexpected polyNr 9"), std::string::npos);

    // Back again: SequenceNr names the elements 10 and 11, not their places.
    const AbstrUnit* dots = static_cast<const AbstrUnit*>(Call("sequence2points", {result}));
    const AbstrDataItem* seqNr = static_cast<const AbstrDataItem*>(dots->GetItem(TokenID("SequenceNr")));
    ASSERT_TRUE(seqNr);
    // The first sequence has one point and the second two, which gives 10 once and 11 twice.
    EXPECT_EQ(Values<UInt32>(seqNr), (std::vector<UInt32>{10, 11, 11}));
}

TEST_F(PolygonAttributesTest, SequencesSplitIntoPointsAndSegments) {
    // In tiles of two, the first tile ends with the empty sequence and the second holds the single
    // point, so numbering has to run on from one tile to the next.
    const AbstrUnit* domain = Domain("paSplitDomain", 3, 2);
    const DPoint p0(0, 1), p1(2, 3), p2(4, 5), q0(6, 7);
    AbstrDataItem* arcs = Sequences<DPoint>("paSplitArcs", domain, {DPolygon{p0, p1, p2}, DPolygon{}, DPolygon{q0}});
    auto sub = [](const TreeItem* unit, const char* name) {
        return static_cast<const AbstrDataItem*>(unit->GetItem(TokenID(name)));
    };
    // 3 + 0 + 1 points. The empty sequence leaves no trace but a gap: SequenceNr goes from 0 to 2,
    // and Ordinal starts again at 0.
    const TreeItem* dots = Call("sequence2points", {arcs});
    EXPECT_EQ(static_cast<const AbstrUnit*>(dots)->GetCount(), 4u);
    EXPECT_EQ(Values<DPoint>(sub(dots, "Point")), (std::vector<DPoint>{p0, p1, p2, q0}));
    EXPECT_EQ(Values<UInt32>(sub(dots, "SequenceNr")), (std::vector<UInt32>{0, 0, 0, 2}));
    EXPECT_EQ(Values<UInt32>(sub(dots, "Ordinal")), (std::vector<UInt32>{0, 1, 2, 0}));
    EXPECT_EQ(sub(dots, "NextPoint"), nullptr);

    // A sequence of n points has n - 1 segments, so the three points give two segments and the
    // empty sequence and the single point none.
    const TreeItem* segments = Call("arc2segm", {arcs});
    EXPECT_EQ(Values<DPoint>(sub(segments, "Point")), (std::vector<DPoint>{p0, p1}));
    EXPECT_EQ(Values<DPoint>(sub(segments, "NextPoint")), (std::vector<DPoint>{p1, p2}));
    EXPECT_EQ(Values<UInt32>(sub(segments, "SequenceNr")), (std::vector<UInt32>{0, 0}));
    // The sequence numbers are values of the domain of the arcs, so they can be used to look up
    // attributes of an arc.
    EXPECT_EQ(sub(segments, "SequenceNr")->GetAbstrValuesUnit(), domain);
    EXPECT_EQ(sub(segments, "Ordinal"), nullptr);

    // On a Void domain there is just one sequence, and the result has no SequenceNr to tell
    // sequences apart.
    AbstrDataItem* single = Sequences<DPoint>("paSplitSingle", DefaultUnit<Void>(), {DPolygon{p0, p1}});
    const TreeItem* lone = Call("sequence2points", {single});
    EXPECT_EQ(Values<DPoint>(sub(lone, "Point")), (std::vector<DPoint>{p0, p1}));
    EXPECT_EQ(sub(lone, "SequenceNr"), nullptr);
}

TEST_F(PolygonAttributesTest, LargeTiledResultsGetATiledDomain) {
    // Two lines of this length make 2500000 points, which need three tiles of at most 1000000.
    const SizeT half = 1250000;
    DPolygon line(half);
    for (SizeT i = 0; i < half; ++i)
        line[i] = DPoint(double(i), 0);
    // The same lines are offered once in a domain of two tiles and once in a domain of one.
    const AbstrUnit* tiled = Domain("paLargeTiled", 2, 1);
    const AbstrUnit* whole = Domain("paLargeWhole", 2);
    AbstrDataItem* tiledArcs = Sequences<DPoint>("paLargeTiledArcs", tiled, {line, line});
    AbstrDataItem* wholeArcs = Sequences<DPoint>("paLargeWholeArcs", whole, {line, line});
    const auto* dots = static_cast<const AbstrUnit*>(Call("sequence2points", {tiledArcs}));
    // The loop below asks for exactly three tiles, so another number has to stop the test here.
    ASSERT_EQ(dots->GetNrTiles(), 3u);
    SizeT sum = 0;
    for (tile_id t = 0; t < 3; ++t) {
        EXPECT_LE(dots->GetTileCount(t), 1000000u);
        sum += dots->GetTileCount(t);
    }
    EXPECT_EQ(sum, 2 * half);
    const auto ordinal = Values<UInt32>(static_cast<const AbstrDataItem*>(dots->GetItem(TokenID("Ordinal"))));
    ASSERT_EQ(ordinal.size(), 2 * half);
    // Tiles of at most 1000000 points cut through the lines; Ordinal still counts on to the last
    // point of a line and starts again with the next line, not with the next tile.
    EXPECT_EQ(ordinal[half - 1], half - 1);
    EXPECT_EQ(ordinal[half], 0u);
    const auto seqNr = Values<UInt32>(static_cast<const AbstrDataItem*>(dots->GetItem(TokenID("SequenceNr"))));
    EXPECT_EQ(seqNr[half - 1], 0u);
    EXPECT_EQ(seqNr[half], 1u);
    // A source without tiles gives a result without tiles, however large it is.
    const auto* untiled = static_cast<const AbstrUnit*>(Call("sequence2points", {wholeArcs}));
    EXPECT_EQ(untiled->GetNrTiles(), 1u);
    EXPECT_EQ(untiled->GetCount(), 2 * half);
}

TEST_F(PolygonAttributesTest, DynaPointCarriesTheRemainderIntoTheNextSegment) {
    auto sub = [](const TreeItem* unit, const char* name) {
        return static_cast<const AbstrDataItem*>(unit->GetItem(TokenID(name)));
    };
    const AbstrUnit* segments = Domain("paDynaSegments", 4);
    // A chain of two segments, then one of length 0 and one that the carried distance does not reach.
    AbstrDataItem* from =
        Attr<DPoint>("paDynaFrom", segments, {DPoint(0, 0), DPoint(10, 0), DPoint(10, 10), DPoint(10, 10)});
    AbstrDataItem* to =
        Attr<DPoint>("paDynaTo", segments, {DPoint(10, 0), DPoint(10, 10), DPoint(10, 10), DPoint(10, 13)});
    // With a step of 4, the first segment of length 10 gets points at 0, 4 and 8 and leaves 2, so
    // the next point lies 2 into the second segment, followed by those at 6 and 10. Nothing is
    // left to carry then, and the last segment, 3 long, ends before the next step of 4.
    const TreeItem* dots = Call("dyna_point", {from, to, Param<Float64>("paDynaStep", 4)});
    EXPECT_EQ(Values<DPoint>(sub(dots, "Point")), (std::vector<DPoint>{DPoint(0, 0), DPoint(4, 0), DPoint(8, 0),
                                                                       DPoint(10, 2), DPoint(10, 6), DPoint(10, 10)}));
    EXPECT_EQ(Values<UInt32>(sub(dots, "SequenceNr")), (std::vector<UInt32>{0, 0, 0, 1, 1, 1}));
    // Ordinal counts within a segment, so it starts again at 0 where the second segment begins,
    // though the spacing runs on.
    EXPECT_EQ(Values<UInt32>(sub(dots, "Ordinal")), (std::vector<UInt32>{0, 1, 2, 0, 1, 2}));

    // A first segment of length 0 has its point at its start, not at a point without direction.
    const AbstrUnit* one = Domain("paDynaOne", 2);
    AbstrDataItem* fromF = Attr<FPoint>("paDynaFromF", one, {FPoint(3, 3), FPoint(3, 3)});
    AbstrDataItem* toF = Attr<FPoint>("paDynaToF", one, {FPoint(3, 3), FPoint(3, 5)});
    // The step of 100 is far longer than the second segment, so the one point comes from the start
    // of the first.
    const TreeItem* single = Call("dyna_point", {fromF, toF, Param<Float32>("paDynaStepF", 100)});
    EXPECT_EQ(Values<FPoint>(sub(single, "Point")), (std::vector<FPoint>{FPoint(3, 3)}));

    // Spacings that cannot be stepped by: zero, negative numbers, the undefined value -9999,
    // infinity and NaN. NaN fails every ordered comparison, so it passes a check that merely
    // rejects values of 0 or less.
    for (const Float64 bad :
         {0.0, -1.0, -9999.0, std::numeric_limits<Float64>::infinity(), std::numeric_limits<Float64>::quiet_NaN()}) {
        std::string failure;
        try {
            const TreeItem* r = Call("dyna_point", {from, to, Param<Float64>("paDynaBad", bad)});
            // If the call succeeds after all, the text tells the size of the domain it made, which
            // the failed expectation then prints.
            failure = r->WasFailed() ? std::string(r->GetFailReason().c_str())
                                     : "a domain of " + std::to_string(static_cast<const AbstrUnit*>(r)->GetCount());
        } catch (const KelException& error) {
            failure = error.GetAsText().c_str();
        }
        EXPECT_NE(failure.find("spacing must be a positive and finite number"), std::string::npos)
            << bad << ": " << failure;
    }
}
