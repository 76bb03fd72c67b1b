// point, pointrow and pointcol over the six point types, and the point order of a configuration's settings.
#include "operators/OperatorTestSupport.h"
#include "spatial/api/SpatialLoad.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace kel;
using kel::test::TextOf;

namespace {

// Composes points from two coordinate attributes, splits them again and compares every step with
// literal values, once per coordinate type and under both settings of the global g_cfgColFirst.
// The fixture loads the spatial operators before the base set-up, after which the tests build
// their items under m_Root and call operators by name. The session test does without the fixture:
// it loads one script several times through ScriptModel over one folder, so that what one session
// leaves in the cache meets the settings of the next.
class PointCompositionTest : public kel::test::OperatorTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        OperatorTest::SetUp();
    }
};

/// The column-first setting while it lives.
class ColumnFirst {
public:
    // The setting is a process-wide global, so the value found here is put back on destruction;
    // otherwise a test that ends early on a failed assertion would leave column-first order to the
    // tests after it.
    explicit ColumnFirst(bool on) : m_Old(g_cfgColFirst) { g_cfgColFirst = on; }
    ~ColumnFirst() { g_cfgColFirst = m_Old; }
    // A copy would write the old value back a second time, at a moment of its own.
    ColumnFirst(const ColumnFirst&) = delete;
    ColumnFirst& operator=(const ColumnFirst&) = delete;

private:
    bool m_Old;
};

} // namespace

TEST_F(PointCompositionTest, PointTakesRowAndColumnInTheConfiguredOrder) {
    // Five rows in tiles of two give three tiles, the last with a single row.
    const AbstrUnit* domain = Domain("pkDomain", 5, 2);
    AbstrDataItem* a = Attr<Int16>("pkA", domain, {1, 2, -9999, 4, 5});
    AbstrDataItem* b = Attr<Int16>("pkB", domain, {10, 20, 30, -9999, 50});
    {
        kel::test::MultiThreading threads(true);
        AbstrDataItem* p = CallData("point", {a, b});
        EXPECT_EQ(p->GetAbstrValuesUnit(), DefaultUnit<SPoint>());
        EXPECT_EQ(p->GetAbstrDomainUnit(), domain);
        // One undefined coordinate makes the whole point undefined: row 3 has 4 and -9999 and
        // becomes (-9999, -9999). The 4 is lost, which is why pointrow below gives -9999 for that
        // row.
        EXPECT_EQ(Values<SPoint>(p), (std::vector<SPoint>{SPoint(1, 10), SPoint(2, 20), SPoint(-9999, -9999),
                                                          SPoint(-9999, -9999), SPoint(5, 50)}));
        EXPECT_EQ(Values<Int16>(CallData("pointrow", {p})), (std::vector<Int16>{1, 2, -9999, -9999, 5}));
        EXPECT_EQ(Values<Int16>(CallData("pointcol", {p})), (std::vector<Int16>{10, 20, -9999, -9999, 50}));
    }
    // With columns first, point stores its second argument first: 1 and 10 become (10, 1).
    // pointrow still takes the first stored coordinate and pointcol the second, so for row 1,
    // stored as (20, 2), they give 20 and 2.
    ColumnFirst columnFirst(true);
    AbstrDataItem* q = CallData("point", {a, b});
    EXPECT_EQ(Values<SPoint>(q)[0], SPoint(10, 1));
    EXPECT_EQ(Values<Int16>(CallData("pointrow", {q}))[1], 20);
    EXPECT_EQ(Values<Int16>(CallData("pointcol", {q}))[1], 2);
}

TEST_F(PointCompositionTest, EachCoordinateTypeHasItsOwnUndefinedValue) {
    const AbstrUnit* domain = Domain("pkTypes", 3);
    // 0xFFFF is the undefined UInt16 and takes the 3 beside it along. UInt16(-9999) is 55537, an
    // ordinary value for this type, so the second point keeps it.
    AbstrDataItem* w = CallData(
        "point", {Attr<UInt16>("pkW1", domain, {0xFFFF, 7, 1}), Attr<UInt16>("pkW2", domain, {3, UInt16(-9999), 2})});
    EXPECT_EQ(Values<WPoint>(w), (std::vector<WPoint>{WPoint(0xFFFF, 0xFFFF), WPoint(7, UInt16(-9999)), WPoint(1, 2)}));
    AbstrDataItem* u =
        CallData("point", {Attr<UInt32>("pkU1", domain, {0xFFFFFFFF, 7, 1}), Attr<UInt32>("pkU2", domain, {3, 4, 2})});
    EXPECT_EQ(Values<UPoint>(u)[0], UPoint(0xFFFFFFFF, 0xFFFFFFFF));
    // A NaN does not count as undefined here: the first point keeps its 1 beside it, while -9999
    // in the second point makes both coordinates undefined. NaN is unequal to itself, hence the
    // check with isnan.
    const Float64 nan = std::numeric_limits<Float64>::quiet_NaN();
    AbstrDataItem* d =
        CallData("point", {Attr<Float64>("pkD1", domain, {nan, -9999, 1.5}), Attr<Float64>("pkD2", domain, {1, 2, 3})});
    const std::vector<DPoint> dp = Values<DPoint>(d);
    EXPECT_TRUE(std::isnan(dp[0].first));
    EXPECT_EQ(dp[0].second, 1);
    EXPECT_EQ(dp[1], DPoint(-9999, -9999));
    EXPECT_EQ(Values<Float64>(CallData("pointcol", {d}))[2], 3);
    // The parameter has no row domain of its own; its single value 9 is combined with every row of
    // the attribute.
    AbstrDataItem* f = CallData("point", {Attr<Float32>("pkF1", domain, {1, 2, 3}), Param<Float32>("pkF2", 9)});
    EXPECT_EQ(Values<FPoint>(f), (std::vector<FPoint>{FPoint(1, 9), FPoint(2, 9), FPoint(3, 9)}));
    AbstrDataItem* i =
        CallData("point", {Attr<Int32>("pkI1", domain, {1, 2, 3}), Attr<Int32>("pkI2", domain, {4, 5, 6})});
    EXPECT_EQ(Values<Int32>(CallData("pointrow", {i})), (std::vector<Int32>{1, 2, 3}));
    EXPECT_EQ(CallData("pointrow", {i})->GetAbstrValuesUnit(), DefaultUnit<Int32>());
}

TEST_F(PointCompositionTest, TheThirdArgumentIsTheValuesUnit) {
    const AbstrUnit* domain = Domain("pkUnitDomain", 2);
    // A unit with a metric of its own, so that the result can be told apart from one with the
    // default DPoint unit.
    AbstrUnit* metres = Unit<DPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("pkMetres"));
    SharedPtr<UnitMetric> metric = NewMetric();
    metric->SetBaseUnit(SharedStr("m"), 1);
    metres->SetMetric(metric.get());
    AbstrDataItem* p =
        CallData("point", {Attr<Float64>("pkR", domain, {1, 2}), Attr<Float64>("pkC", domain, {3, 4}), metres});
    EXPECT_EQ(p->GetAbstrValuesUnit(), metres);
    EXPECT_EQ(Values<DPoint>(p), (std::vector<DPoint>{DPoint(1, 3), DPoint(2, 4)}));

    // Domains of two and three rows cannot be brought together, so the call has to end in an error
    // that speaks of unification.
    AbstrDataItem* other = Attr<Float64>("pkOther", Domain("pkOtherDomain", 3), {1, 2, 3});
    EXPECT_NE(TextOf([&] {
                  Call("point", {Attr<Float64>("pkMine", domain, {1, 2}), other});
              }).find("unification"),
              std::string::npos);
    // Zero rows are valid input and give a point attribute without values.
    AbstrDataItem* empty = CallData(
        "point", {Attr<Int32>("pkE1", Domain("pkEmpty", 0), {}), Attr<Int32>("pkE2", Domain("pkEmpty", 0), {})});
    EXPECT_TRUE(Values<IPoint>(empty).empty());
}

// The point order of a configuration's settings decides which argument of point() is the row, but is no part of a
// rule: a result that the calculation cache kept under one order is calculated again in a session of the other, and
// is taken from the cache again by the next session of the same order.
TEST(PointOrderAcrossSessions, AResultOfTheOtherOrderIsCalculatedAgain) {
    kel::test::TempFolder folder;
    kel::test::ScriptModel::LoadSpatialOperators();
    kel::test::ScriptModel model(folder);
    constexpr std::size_t rows = 20000; // large enough for a file of its own in the cache
    // The text is the same in every session, so nothing in the rules tells the two orders apart.
    // Row 2 holds the arguments 2 and 6: RowOf is 2 with rows first and 6 with columns first.
    const std::string script = "unit<UInt32> Rows: nrofrows = " + std::to_string(rows) +
                               ";\n"
                               "attribute<DPoint> Points (Rows): Expr = \"point(Float64(id(Rows)), "
                               "Float64(id(Rows)) * 3.0, DPoint)\";\n"
                               "attribute<Float64> RowOf (Rows): Expr = \"pointrow(Points)\";\n";
    const std::string columnFirst = "[general]\nConfigPointColRow=1\n";
    // The products stay far below 2^53, so the doubles are exact and can be compared for equality.
    auto times = [&](double factor) {
        std::vector<double> values(rows);
        for (std::size_t i = 0; i != rows; ++i)
            values[i] = double(i) * factor;
        return values;
    };
    std::vector<double> rowFirst = times(1.0), colFirst = times(3.0);
    model.Load(script);
    EXPECT_EQ(model.Values("RowOf"), rowFirst);
    model.Close();
    // The cache now holds RowOf as calculated with rows first; taking it over here would give i
    // instead of 3 * i.
    model.LoadWithSettings(script, columnFirst);
    EXPECT_EQ(model.Values("RowOf"), colFirst);
    model.Close();

    // The stored values get another first value, which only a session that reads them shows.
    std::vector<std::filesystem::path> stored;
    // The cache file is recognised by its content, the plain image of 20000 doubles, and not by
    // its name. The row-first result differs from it in bytes, and the points take twice the size.
    const std::string bytes(reinterpret_cast<const char*>(colFirst.data()), colFirst.size() * sizeof(double));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "CalcCache"))
        if (entry.is_regular_file() && folder.Read(entry.path().string().substr(folder.Path().size() + 1)) == bytes)
            stored.push_back(entry.path());
    // With no match the result was never stored, and with several it would be unclear which one a
    // session reads.
    ASSERT_EQ(stored.size(), 1u);
    // A calculation gives 0 * 3 = 0 for row 0, so a 42 can only come from the changed file.
    colFirst[0] = 42.0;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // next session opens the file. The size in bytes stays as it was.
    std::ofstream(stored[0], std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(colFirst.data()), std::streamsize(bytes.size()));
    model.LoadWithSettings(script, columnFirst);
    EXPECT_EQ(model.Values("RowOf"), colFirst);
    model.Close();

    // Back to rows first: the stored column-first values, with their 42, must not show up.
    model.Load(script);
    EXPECT_EQ(model.Values("RowOf"), rowFirst);
}
