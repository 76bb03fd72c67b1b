/*
 * Each test builds small items under a fresh root, calls operator groups by name and compares the
 * values, units or error text that come back. Units are mostly compared by address, so a test can
 * tell the very same unit from an equal one, while metrics are compared by content. Results stay
 * alive in the fixture's holders until the test ends, so one result can be the argument of the
 * next call.
 */
#include "OperatorTestSupport.h"

#include "tree/units/UnitMetric.h"

#include <cmath>

using namespace kel;
using kel::test::TextOf;

namespace {

class CastAndUnitOperatorsTest : public kel::test::OperatorTest {};

// Searches for a fragment, since the full messages also carry names and types that differ from
// case to case.
bool Contains(const std::string& text, const char* fragment) {
    return text.find(fragment) != std::string::npos;
}

} // namespace

TEST_F(CastAndUnitOperatorsTest, CastsTestTheRangeBeforeTheyTruncate) {
    const AbstrUnit* domain = Domain("caDomain", 6, 4);
    AbstrDataItem* x = Attr<Float64>("caX", domain, {3.7, -0.5, 255.5, -9999, 4294967296.0, std::nan("")});
    // -0.5 shows the order: truncated first it would become 0, but it is tested as it stands, lies
    // below 0 and gives the undefined 0xFFFFFFFF. 4294967296 is 2^32, one above the largest
    // UInt32.
    EXPECT_EQ(Values<UInt32>(CallData("UInt32", {x})),
              (std::vector<UInt32>{3, 0xFFFFFFFF, 255, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(Values<UInt8>(CallData("UInt8", {x})), (std::vector<UInt8>{3, 255, 255, 255, 255, 255}));
    // Anything but zero is true, so NaN and -0.5 give 1. Only the undefined -9999 gives 0.
    EXPECT_EQ(Values<Bool>(CallData("Bool", {x})), (std::vector<Bool>{1, 1, 1, 0, 1, 1}));
    // UInt2 uses its four patterns for 0 to 3 and has none left for undefined, so 4, -1 and -9999
    // all become 0.
    EXPECT_EQ(Values<UInt2>(CallData("UInt2", {Attr<Int32>("caSmall", domain, {0, 3, 4, -1, -9999, 2})})),
              (std::vector<UInt2>{0, 3, 0, 0, 0, 2}));
    // An integer literal is the UInt32 cast of a Float64 parameter.
    AbstrDataItem* literal = CallData("UInt32", {Param<Float64>("caLiteral", 12)});
    EXPECT_EQ(literal->GetAbstrDomainUnit(), DefaultUnit<Void>());
    EXPECT_EQ(Values<UInt32>(literal), (std::vector<UInt32>{12}));
}

TEST_F(CastAndUnitOperatorsTest, PointsCastCoordinateByCoordinate) {
    const AbstrUnit* domain = Domain("caPointDomain", 3);
    AbstrDataItem* points = Attr<DPoint>("caPoints", domain, {DPoint(1.5, -2.5), DPoint(-9999, 70000), DPoint(3, 4)});
    // 70000 exceeds the Int16 maximum of 32767 and turns undefined, while -2.5 truncates toward
    // zero to -2.
    EXPECT_EQ(Values<SPoint>(CallData("SPoint", {points})),
              (std::vector<SPoint>{SPoint(1, -2), SPoint(-9999, -9999), SPoint(3, 4)}));
    // A coordinate that does not fit leaves its neighbour alone: -2.5 gives 0xFFFF and the 1
    // beside it stays.
    EXPECT_EQ(Values<WPoint>(CallData("WPoint", {points})),
              (std::vector<WPoint>{WPoint(1, 0xFFFF), WPoint(0xFFFF, 0xFFFF), WPoint(3, 4)}));
    // 70000 fits an IPoint coordinate, so it survives the round trip next to a -9999. The
    // fractions lost in the first cast do not return.
    EXPECT_EQ(Values<DPoint>(CallData("DPoint", {CallData("IPoint", {points})})),
              (std::vector<DPoint>{DPoint(1, -2), DPoint(-9999, 70000), DPoint(3, 4)}));
}

TEST_F(CastAndUnitOperatorsTest, ACastKeepsTheMetricAndACastToTheSameTypeTheUnit) {
    const AbstrUnit* domain = Domain("caUnitDomain", 1);
    const AbstrUnit* metres = MetricUnit<Float64>("caMetres", "m");
    AbstrDataItem* length = Attr<Float64>("caLength", domain, {2.5}, metres);
    const AbstrUnit* cast = CallData("Int32", {length})->GetAbstrValuesUnit();
    EXPECT_EQ(cast->GetUnitClass(), Unit<Int32>::GetStaticClass());
    EXPECT_TRUE(*cast->GetMetric() == *metres->GetMetric());
    // Casting to the type it already has returns the unit itself, not a copy with an equal metric.
    EXPECT_EQ(CallData("Float64", {length})->GetAbstrValuesUnit(), metres);
    // Without a metric to carry over, the result uses the default unit of the target type.
    EXPECT_EQ(CallData("Int32", {Attr<Float64>("caPlain", domain, {1})})->GetAbstrValuesUnit(), DefaultUnit<Int32>());
}

TEST_F(CastAndUnitOperatorsTest, ValueTypeNamesGiveUnits) {
    EXPECT_EQ(Call("Float32", {}), DefaultUnit<Float32>());
    EXPECT_EQ(Call("Void", {}), DefaultUnit<Void>());
    EXPECT_EQ(AbstrOperGroup::FindName(TokenID("DPolygon"))->GetName(), TokenID("DPolygon"));
    const AbstrUnit* metres = MetricUnit<Float64>("caBaseMetres", "m");
    // The same group that gives the default unit without arguments makes a UInt16 unit with the
    // metric of its argument here.
    auto* cast = static_cast<AbstrUnit*>(Call("UInt16", {metres}));
    EXPECT_EQ(cast->GetUnitClass(), Unit<UInt16>::GetStaticClass());
    EXPECT_TRUE(*cast->GetMetric() == *metres->GetMetric());

    auto* base = static_cast<AbstrUnit*>(Call("BaseUnit", {TextParam("caM", "m"), DefaultUnit<Float64>()}));
    EXPECT_EQ(base->GetUnitClass(), Unit<Float64>::GetStaticClass());
    EXPECT_TRUE(*base->GetMetric() == *metres->GetMetric());
    // The metric goes to the new unit; the default unit passed as an argument must remain without
    // one.
    EXPECT_EQ(DefaultUnit<Float64>()->GetMetric(), nullptr);
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("BaseUnit", {TextParam("caA", "m"), TextParam("caB", "s")});
                         }),
                         "BaseUnit(String, String) OBSOLETE"));
    AbstrDataItem* notAParam = Attr<SharedStr>("caTextAttr", Domain("caTextDomain", 1), {SharedStr("m")});
    // One element is not enough to count as a parameter: the domain must be of type Void, and this
    // one is UInt32.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("BaseUnit", {notAParam, DefaultUnit<Float64>()});
                         }),
                         "DataItem with DomainUnit of type Void expected, but Domain is of type"));
}

TEST_F(CastAndUnitOperatorsTest, SubItemFindsTheItemAtAPath) {
    TreeItem* outer = m_Root->CreateItem(TokenID("caOuter"));
    TreeItem* inner = outer->CreateItem(TokenID("caInner"));
    EXPECT_EQ(Call("SubItem", {m_Root.get(), TextParam("caPath", "caOuter/caInner")}, false), inner);
    EXPECT_EQ(Call("SubItem", {outer, TextParam("caEmpty", "")}, false), outer);
    // The message quotes the path as given and the full name of the item where the search began.
    EXPECT_TRUE(Contains(TextOf([&] {
                             Call("SubItem", {outer, TextParam("caNone", "caMissing")}, false);
                         }),
                         "Cannot find 'caMissing' from '/caOuter'"));
}

TEST_F(CastAndUnitOperatorsTest, IdNumbersTheElementsOfEveryTile) {
    const AbstrUnit* domain = Domain("caIdDomain", 7, 3);
    AbstrDataItem* ids = CallData("id", {domain});
    EXPECT_EQ(ids->GetAbstrValuesUnit(), domain);
    // Tiles of three hold 3, 3 and 1 elements. The numbering runs on across them, so the second
    // tile starts at 3 and not at 0.
    EXPECT_EQ(Values<UInt32>(ids), (std::vector<UInt32>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Values<UInt32>(CallData("id", {Domain("caIdUntiled", 3)})), (std::vector<UInt32>{0, 1, 2}));
    EXPECT_TRUE(Values<UInt32>(CallData("id", {Domain("caIdEmpty", 0)})).empty());
}

TEST_F(CastAndUnitOperatorsTest, UnitsOfItemsAndTypeNames) {
    const AbstrUnit* domain = Domain("caItemDomain", 2);
    const AbstrUnit* metres = MetricUnit<Float64>("caItemMetres", "m");
    AbstrDataItem* length = Attr<Float64>("caItemLength", domain, {1, 2}, metres);
    EXPECT_EQ(Call("DomainUnit", {length}), domain);
    EXPECT_EQ(Call("ValuesUnit", {length}), metres);
    // The type name is matched without regard to case.
    EXPECT_EQ(Call("DefaultUnit", {TextParam("caTypeName", "dpoint")}), DefaultUnit<DPoint>());
    EXPECT_TRUE(Contains(TextOf([&] { Call("DefaultUnit", {TextParam("caNoType", "Meter")}); }),
                         "'Meter' is not recognized as a valid type indicator"));
    // DPolygon is a known type name, so it passes the check that stops 'Meter' and fails later,
    // when no unit class is found for it.
    EXPECT_TRUE(Contains(TextOf([&] { Call("DefaultUnit", {TextParam("caPolyType", "DPolygon")}); }),
                         "Cannot find related UnitClass"));

    const AbstrOperGroup& group = *AbstrOperGroup::FindName(TokenID("add"));
    std::vector<const TreeItem*> args{length};
    ArgSeqType window(m_Stack, args);
    // The type follows the domain of the argument, UInt32, and not its Float64 values.
    EXPECT_EQ(count_unit_creator()(group, window).get(), DefaultUnit<UInt32>());
    // Here the domain is the Float64 unit of metres, for which no count unit can be found.
    std::vector<const TreeItem*> floatArgs{Attr<Int32>("caOverFloats", length->GetAbstrValuesUnit(), {})};
    ArgSeqType floatWindow(m_Stack, floatArgs);
    EXPECT_TRUE(Contains(TextOf([&] { count_unit_creator()(group, floatWindow); }), "Cannot find related UnitClass"));
}
