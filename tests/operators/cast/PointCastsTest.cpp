// The point and point-sequence casts, and the conversions between the national grid and latitude and longitude.
#include "operators/OperatorTestSupport.h"

#include <cmath>
#include <limits>
#include <optional>

using namespace kel;
using kel::test::TextOf;

namespace {

// An undefined sequence (nullopt) and a defined one without points (an empty vector) compare
// unequal, so the expectations below can tell the two apart.
template <typename P>
using Sequence = std::optional<std::vector<P>>;

class PointCastsTest : public kel::test::OperatorTest {
protected:
    // The domain takes its name from the attribute and its size from the values, so attributes
    // within one test are given different names.
    template <typename P>
    AbstrDataItem* Points(const char* name, const std::vector<P>& values) {
        std::string domainName = std::string(name) + "Domain";
        return Attr<P>(name, Domain(domainName.c_str(), SizeT(values.size())), values);
    }
    /// A point-sequence attribute of one tile; nullopt gives an undefined sequence.
    template <typename P>
    AbstrDataItem* Sequences(const char* name, const std::vector<Sequence<P>>& values) {
        std::string domainName = std::string(name) + "Domain";
        // No tile size is passed, unlike in the pair tests of the casts, so locking tile 0 below
        // reaches every element.
        const AbstrUnit* domain = Domain(domainName.c_str(), SizeT(values.size()));
        // VC_Sequence makes each element a row of points instead of a single point; the values
        // unit is still that of the point type P.
        AbstrDataItem* item = CreateDataItem(m_Root.get(), TokenID(name), domain, DefaultUnit<P>(), VC_Sequence);
        DataWriteLock lock(item, DwlType::NewPrimaryData, nullptr, false);
        lock.LockTile(0);
        auto& tile = debug_valcast<seq_vector<P>>(lock.operator->())->GetDataWrite(0);
        for (SizeT i = 0; i < SizeT(values.size()); ++i) {
            // The condition asks whether the optional holds a vector, not whether that vector has
            // points. An empty vector is therefore assigned as a defined sequence of length 0, and
            // only nullopt becomes undefined.
            if (const auto& value = values[i])
                tile[i].assign(value->data(), value->data() + value->size());
            else
                tile[i] = Undefined();
        }
        lock.Commit();
        return item;
    }
    // Reads the tiles in order and appends their elements to one list. The points are copied into
    // vectors, so the result stays usable after the read lock has gone.
    template <typename P>
    static std::vector<Sequence<P>> SequencesOf(const AbstrDataItem* item) {
        DataReadLock lock(item, false);
        std::vector<Sequence<P>> result;
        for (tile_id t = 0; t < item->GetAbstrDomainUnit()->GetNrTiles(); ++t) {
            lock.LockTile(t);
            for (SA_ConstReference<P> s : debug_valcast<seq_vector<P>>(item->GetRefObj())->GetDataRead(t)) {
                if (s.IsDefined())
                    result.emplace_back(std::vector<P>(s.begin(), s.end()));
                else
                    result.emplace_back(std::nullopt);
            }
        }
        return result;
    }
};

// Errors are matched by fragment because their text holds more than the message: the range message
// and "Argument Error" are both looked for in the same text.
bool Contains(const std::string& text, const char* fragment) {
    return text.find(fragment) != std::string::npos;
}

} // namespace

TEST_F(PointCastsTest, EachCoordinateConvertsOnItsOwn) {
    // 65535 is the undefined value of an unsigned 16-bit coordinate, while 40000 is an ordinary
    // number. For SPoint both end as -9999, the first because it was undefined and the second
    // because it exceeds 32767; for IPoint 40000 fits and is kept.
    AbstrDataItem* w = Points<WPoint>("pcW", {WPoint(65535, 40000), WPoint(65535, 65535)});
    EXPECT_EQ(Values<SPoint>(CallData("SPoint", {w})),
              (std::vector<SPoint>{SPoint(-9999, -9999), SPoint(-9999, -9999)}));
    EXPECT_EQ(Values<IPoint>(CallData("IPoint", {w})),
              (std::vector<IPoint>{IPoint(-9999, 40000), IPoint(-9999, -9999)}));
    EXPECT_EQ(Values<UPoint>(CallData("UPoint", {w})), (std::vector<UPoint>{UPoint(~0u, 40000), UPoint(~0u, ~0u)}));
    // 2147483648 is one more than a signed 32-bit coordinate can hold and 2147483647 is the
    // largest that fits. ~0u is undefined, but 4294967294 is a defined number that is merely out
    // of range for IPoint.
    AbstrDataItem* u = Points<UPoint>("pcU", {UPoint(2147483648u, 2147483647u), UPoint(~0u, 4294967294u)});
    EXPECT_EQ(Values<IPoint>(CallData("IPoint", {u})),
              (std::vector<IPoint>{IPoint(-9999, 2147483647), IPoint(-9999, -9999)}));
    // A 32-bit float has 24 significant bits, so 2147483647 rounds up to 2147483648 and 4294967294
    // to 4294967296. Only ~0u, being undefined, becomes -9999.
    EXPECT_EQ(Values<FPoint>(CallData("FPoint", {u})),
              (std::vector<FPoint>{FPoint(2147483648.f, 2147483648.f), FPoint(-9999, 4294967296.f)}));
    // As an IPoint coordinate 65535 is an ordinary number. In a WPoint it lands on the undefined
    // value, so it can't be told from 65536, which is undefined there because it doesn't fit.
    AbstrDataItem* i = Points<IPoint>("pcI", {IPoint(65535, 65536), IPoint(16777217, -16777217)});
    EXPECT_EQ(Values<WPoint>(CallData("WPoint", {i})),
              (std::vector<WPoint>{WPoint(65535, 65535), WPoint(65535, 65535)}));
    // 16777217 is 2^24 + 1, the first whole number that a 32-bit float can't hold; it lies halfway
    // between two floats and rounds to 16777216.
    EXPECT_EQ(Values<FPoint>(CallData("FPoint", {i})),
              (std::vector<FPoint>{FPoint(65535, 65536), FPoint(16777216, -16777216)}));
    const Float64 nan = std::numeric_limits<Float64>::quiet_NaN();
    AbstrDataItem* d = Points<DPoint>("pcD", {DPoint(-0.5, 65535.5), DPoint(nan, 1e300), DPoint(2147483647.9, -2.9)});
    // The range is tested before the fraction is dropped: -0.5 is below 0 and 65535.5 is above
    // 65535, so both are undefined although truncation would have brought them within range.
    EXPECT_EQ(Values<WPoint>(CallData("WPoint", {d})),
              (std::vector<WPoint>{WPoint(65535, 65535), WPoint(65535, 65535), WPoint(65535, 65535)}));
    // Here -0.5 is within range and truncates to 0, and -2.9 goes towards zero to -2. 2147483647.9
    // exceeds the maximum before truncation, so it is undefined and not 2147483647.
    EXPECT_EQ(Values<IPoint>(CallData("IPoint", {d})),
              (std::vector<IPoint>{IPoint(0, 65535), IPoint(-9999, -9999), IPoint(-9999, -2)}));
    // Narrowing to a float turns a NaN, as well as the too large 1e300, into the undefined value;
    // 2147483647.9 is only rounded.
    EXPECT_EQ(Values<FPoint>(CallData("FPoint", {d})),
              (std::vector<FPoint>{FPoint(-0.5f, 65535.5f), FPoint(-9999, -9999), FPoint(2147483648.f, -2.9f)}));
    // Floats just below 2^31 are 128 apart, so 2147483520 is the largest one that still fits a
    // signed 32-bit coordinate.
    AbstrDataItem* f = Points<FPoint>("pcF", {FPoint(2147483648.f, 2147483520.f), FPoint(-9999, 1.5f)});
    EXPECT_EQ(Values<IPoint>(CallData("IPoint", {f})),
              (std::vector<IPoint>{IPoint(-9999, 2147483520), IPoint(-9999, 1)}));
    EXPECT_EQ(Values<DPoint>(CallData("convert", {f, DefaultUnit<DPoint>()})),
              (std::vector<DPoint>{DPoint(2147483648.0, 2147483520.0), DPoint(-9999, 1.5)}));
}

TEST_F(PointCastsTest, SequencesConvertPointByPointAndUndefinedStaysUndefined) {
    // The three elements cover a filled, an undefined and an empty sequence; the expected result
    // has the same shape, so an empty sequence that came back undefined would fail the test.
    AbstrDataItem* f = Sequences<FPoint>(
        "pcFSeq", {std::vector<FPoint>{FPoint(1, 2), FPoint(3, 4)}, std::nullopt, std::vector<FPoint>{}});
    const std::vector<Sequence<DPoint>> expected{std::vector<DPoint>{DPoint(1, 2), DPoint(3, 4)}, std::nullopt,
                                                 std::vector<DPoint>{}};
    AbstrDataItem* cast = CallData("DPolygon", {f});
    EXPECT_EQ(SequencesOf<DPoint>(cast), expected);
    EXPECT_EQ(cast->GetValueComposition(), VC_Sequence);
    EXPECT_EQ(cast->GetAbstrValuesUnit()->GetUnitClass(), Unit<DPoint>::GetStaticClass());
    EXPECT_EQ(SequencesOf<DPoint>(CallData("convert", {f, DefaultUnit<DPoint>()})), expected);
    EXPECT_EQ(SequencesOf<DPoint>(CallData("lookup", {DefaultUnit<DPoint>(), f})), expected);
    EXPECT_EQ(SequencesOf<FPoint>(CallData("FPolygon", {f})), SequencesOf<FPoint>(f));
    EXPECT_EQ(CallData("FPolygon", {f})->GetValueComposition(), VC_Sequence);

    // 1e39 is beyond the float maximum of about 3.4e38. Only that coordinate becomes undefined:
    // its neighbour 0.1 and the sequence itself stay defined.
    AbstrDataItem* d = Sequences<DPoint>("pcDSeq", {std::vector<DPoint>{DPoint(1e39, 0.1), DPoint(-9999, 2)}});
    EXPECT_EQ(SequencesOf<FPoint>(CallData("FPolygon", {d})),
              (std::vector<Sequence<FPoint>>{std::vector<FPoint>{FPoint(-9999, 0.1f), FPoint(-9999, 2)}}));
}

TEST_F(PointCastsTest, TheNationalGridMeetsItsReferencePoints) {
    // Points are (vertical, horizontal): (y, x) of the grid, (latitude, longitude) of the globe.
    AbstrDataItem* centre = Points<DPoint>("pcCentre", {DPoint(463000, 155000)});
    EXPECT_EQ(Values<DPoint>(CallData("RD2LatLong", {centre, DefaultUnit<DPoint>()})),
              (std::vector<DPoint>{DPoint(52.156160556, 5.387638889)}));
    // The margin of 5e-7 degrees is about 6 cm in latitude, whereas the comparison above is made
    // on equality.
    const DPoint wgs = Values<DPoint>(CallData("RD2LatLongWgs84", {centre, DefaultUnit<DPoint>()}))[0];
    EXPECT_NEAR(wgs.first, 52.1551732, 5e-7);
    EXPECT_NEAR(wgs.second, 5.3872035, 5e-7);
    // This position differs by about 1e-6 degrees from the one just found for the same grid point,
    // so the two directions aren't exact inverses of each other; hence the margin in the round
    // trip below.
    AbstrDataItem* origin = Points<DPoint>("pcOrigin", {DPoint(52.1551744, 5.38720621)});
    EXPECT_EQ(Values<DPoint>(CallData("LatLongWgs842RD", {origin, DefaultUnit<DPoint>()})),
              (std::vector<DPoint>{DPoint(463000, 155000)}));
    // ED50 lies some 100 m from the grid's own datum, to the east and north.
    const DPoint bessel = Values<DPoint>(CallData("RD2LatLong", {centre, DefaultUnit<DPoint>()}))[0];
    const DPoint ed50 = Values<DPoint>(CallData("RD2LatLongEd50", {centre, DefaultUnit<DPoint>()}))[0];
    // The longitude has to be strictly larger. The latitude may differ either way, but by less
    // than 0.001 degrees, which is about 111 m.
    EXPECT_GT(ed50.second, bessel.second);
    EXPECT_LT(std::abs(ed50.first - bessel.first), 0.001);

    // There and back again, within 1.2 m, at the corners of the grid too.
    AbstrDataItem* grid = Points<DPoint>(
        "pcGrid", {DPoint(290000, 0), DPoint(630000, 290000), DPoint(350000, 20000), DPoint(600000, 250000)});
    const AbstrUnit* domain = grid->GetAbstrDomainUnit();
    AbstrDataItem* back = CallData("LatLongWgs842RD",
                                   {CallData("RD2LatLongWgs84", {grid, DefaultUnit<DPoint>()}), DefaultUnit<DPoint>()});
    // Both conversions keep the domain, as the same unit object, so element i of the result
    // belongs to element i of the input.
    EXPECT_EQ(back->GetAbstrDomainUnit(), domain);
    const std::vector<DPoint> before = Values<DPoint>(grid);
    const std::vector<DPoint> after = Values<DPoint>(back);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_LT(std::hypot(after[i].first - before[i].first, after[i].second - before[i].second), 1.2) << i;
}

TEST_F(PointCastsTest, PointsOutsideTheGridFailTheWholeConversion) {
    // The second coordinate is x and the first is y. The first two cases lie 0.001 outside one
    // bound; in the third both coordinates are outside and x is the one reported.
    const std::vector<std::pair<DPoint, const char*>> cases{
        {DPoint(400000, -0.001), "RD2LatLong requires x to be between 0 and 290000"},
        {DPoint(630000.001, 1000), "RD2LatLong requires y to be between 290000 and 630000"},
        {DPoint(700000, -1), "RD2LatLong requires x to be between 0 and 290000"},
        {DPoint(-9999, -9999), "RD2LatLong requires x to be between 0 and 290000"},
    };
    int n = 0;
    for (const auto& [point, message] : cases) {
        const std::string name = "pcOut" + std::to_string(n++);
        // The valid point comes first, so one point outside the grid is enough to fail the call
        // for the whole attribute.
        AbstrDataItem* x = Points<DPoint>(name.c_str(), {DPoint(463000, 155000), point});
        // All three conversions name RD2LatLong in their range message, whichever of them was
        // called.
        for (const char* group : {"RD2LatLong", "RD2LatLongEd50", "RD2LatLongWgs84"}) {
            const std::string error = TextOf([&] { Call(group, {x, DefaultUnit<DPoint>()}); });
            EXPECT_TRUE(Contains(error, message)) << group << ": " << error;
            EXPECT_TRUE(Contains(error, "Argument Error")) << error;
        }
    }
    // The corrected grid of RD2LatLongGE tests the corrected coordinates: x = -5 comes in as about 7.66, the
    // undefined point stays far outside.
    EXPECT_TRUE(Contains(
        TextOf([&] {
            Call("RD2LatLongGE", {Points<DPoint>("pcGEUndefined", {DPoint(-9999, -9999)}), DefaultUnit<DPoint>()});
        }),
        "RD2LatLong requires x to be between 0 and 290000"));
    AbstrDataItem* shifted = Points<DPoint>("pcShifted", {DPoint(400000, -5)});
    // Only the number of results is checked: the call has to succeed for the same point that
    // RD2LatLongWgs84 refuses below.
    EXPECT_EQ(Values<DPoint>(CallData("RD2LatLongGE", {shifted, DefaultUnit<DPoint>()})).size(), 1u);
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("RD2LatLongWgs84", {shifted, DefaultUnit<DPoint>()});
                         }),
                         "RD2LatLong requires x"));
}

TEST_F(PointCastsTest, GridConversionsOfFloatPointsAndSequences) {
    AbstrDataItem* f = Points<FPoint>("pcFGrid", {FPoint(463000, 155000), FPoint(-9999, -9999)});
    // The undefined point has no grid position.
    const std::vector<DPoint> rd = Values<DPoint>(CallData("LatLongWgs842RD", {f, DefaultUnit<DPoint>()}));
    // In this direction an undefined point gives an undefined result, where RD2LatLong fails the
    // call for it.
    EXPECT_FALSE(IsDefined(rd[1]));
    const std::vector<FPoint> rdF = Values<FPoint>(CallData("LatLongWgs842RD", {f, DefaultUnit<FPoint>()}));
    // The expected value is the double result narrowed per coordinate, so choosing a float values
    // unit may change no more than that last rounding.
    EXPECT_EQ(rdF[0], FPoint(Float32(rd[0].first), Float32(rd[0].second)));
    EXPECT_FALSE(IsDefined(rdF[1]));

    // 463000 and 155000 are below 2^24 and thus exact as floats, so the result can be compared
    // with the values found from doubles. The undefined sequence doesn't fail the call as an
    // undefined point does.
    AbstrDataItem* s =
        Sequences<FPoint>("pcSeqGrid", {std::vector<FPoint>{FPoint(463000, 155000), FPoint(463000, 155000)},
                                        std::vector<FPoint>{}, std::nullopt});
    AbstrDataItem* geo = CallData("RD2LatLong", {s, DefaultUnit<DPoint>()});
    EXPECT_EQ(geo->GetValueComposition(), VC_Sequence);
    const DPoint c(52.156160556, 5.387638889);
    EXPECT_EQ(SequencesOf<DPoint>(geo),
              (std::vector<Sequence<DPoint>>{std::vector<DPoint>{c, c}, std::vector<DPoint>{}, std::nullopt}));
    EXPECT_EQ(SequencesOf<FPoint>(CallData("RD2LatLong", {s, DefaultUnit<FPoint>()}))[0],
              (std::vector<FPoint>{FPoint(Float32(c.first), Float32(c.second)),
                                   FPoint(Float32(c.first), Float32(c.second))}));
    EXPECT_EQ(SequencesOf<DPoint>(CallData("LatLongWgs842RD", {s, DefaultUnit<DPoint>()}))[2], std::nullopt);
}
