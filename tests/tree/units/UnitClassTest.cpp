/*
 * Tests units from the classes that make them to the C functions over them: creation, names,
 * defaults, unification, properties and range bounds. Make puts a named unit under a root that
 * lives for one test, and the tests change and compare such units through raw pointers. Default
 * units belong to their UnitClass and outlive a test, so a test asks CreateDefault for the present
 * one. Failures of C++ calls are caught as text, while the C functions answer with a failure
 * value, call the translator that QuietTranslation installs and leave their message to
 * GetLastErrorMsg.
 */
#include "tree/units/UnitClass.h"

#include "core/errors/ExportFrame.h"
#include "core/markup/XmlParser.h"
#include "core/objects/PropDef.h"
#include "core/objects/ValueClass.h"
#include "support/ErrorText.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitMetric.h"
#include "tree/units/UnitProjection.h"
#include "tree/units/api/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace kel;
using kel::test::ErrorOf;
using kel::test::TextOf;

namespace {

// Messages are matched by a piece, so the words around it may change without breaking a test.
bool Contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

class UnitClassTest : public ::testing::Test {
protected:
    void SetUp() override { m_Root = TreeItem::CreateConfigRoot(TokenID("ucRoot")); }
    // Auto-delete is switched on while m_Root still holds the root; after the reset there is no
    // pointer left to call it on.
    void TearDown() override {
        m_Root->EnableAutoDelete();
        m_Root.reset();
    }
    // The class of T makes the unit, so the cast back to Unit<T> holds. The caller gets a raw
    // pointer without a count and relies on the tree under m_Root to keep the unit until TearDown.
    template <typename T>
    Unit<T>* Make(const char* name) {
        return static_cast<Unit<T>*>(Unit<T>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
    }
    SharedPtr<TreeItem> m_Root;
};

/// A translator that only counts, so that the exported functions come back with their failure values.
struct QuietTranslation {
    // The count is shared by all guards and is not set back between tests, so a test compares it
    // with a value taken just before the call it checks.
    static int& Count() {
        static int count = 0;
        return count;
    }
    static void Translate(const char*) { ++Count(); }
    // Installing the translator hands back the one before it, which the destructor puts in place
    // again. Nested guards must therefore end in the reverse order of their start, as local
    // variables do.
    QuietTranslation() : m_Previous(SetCppTranslator(&Translate)) {}
    ~QuietTranslation() { SetCppTranslator(m_Previous); }
    CppExceptionTranslator m_Previous;
};

} // namespace

// The default is kept by the class and not by m_Root: further calls give the same object until
// DropDefault, after which the next call makes a new one.
TEST_F(UnitClassTest, DefaultUnitsAreMadeOnceAndSpanTheirType) {
    const UnitClass* cls = Unit<Int16>::GetStaticClass();
    const AbstrUnit* first = cls->CreateDefault();
    EXPECT_EQ(cls->CreateDefault(), first);
    // The default range ends at the highest value of the type, 32767 here and 255 for UInt8, and
    // not one past it, since the bounds are themselves values of that type.
    EXPECT_EQ(static_cast<const Unit<Int16>*>(first)->GetRangeDirect(), Range<Int16>(-32768, 32767));
    EXPECT_TRUE(first->IsEndogenous());
    EXPECT_TRUE(first->IsPassor());
    EXPECT_TRUE(first->IsDefaultUnit());
    EXPECT_EQ(first->GetScriptName(m_Root.get()), TokenID("Int16"));
    EXPECT_STREQ(first->GetDefaultUnitValueClassName(), "Int16");
    EXPECT_EQ(first->GetLastChangeTS(), 1u);
    const AbstrUnit* u8 = Unit<UInt8>::GetStaticClass()->CreateDefault();
    EXPECT_EQ(static_cast<const Unit<UInt8>*>(u8)->GetRangeDirect(), Range<UInt8>(0, 255));

    // The pointer held across the drop keeps the first unit alive, so the comparison of addresses
    // below is between two live objects.
    SharedPtr<const AbstrUnit> held(first);
    cls->DropDefault();
    const AbstrUnit* second = cls->CreateDefault();
    EXPECT_NE(second, first);
    EXPECT_EQ(held->GetValueType(), second->GetValueType()); // the old one is still usable
    EXPECT_FALSE(held->IsDefaultUnit());
}

// Data objects count the units that may go, and hold a default unit without a count: the unit that was the
// default stays usable by them after its class let go of it.
TEST_F(UnitClassTest, DataObjectsCountOnlyUnitsThatMayGo) {
    const UnitClass* cls = Unit<Float32>::GetStaticClass();
    const AbstrUnit* values = cls->CreateDefault();
    ASSERT_TRUE(values->IsLifelong());
    Unit<UInt32>* domain = Make<UInt32>("ucDomain");
    EXPECT_FALSE(domain->IsLifelong());
    // This unit has no parent in the tree to keep it, so the test holds it by a counted pointer.
    SharedPtr<const AbstrUnit> result(Unit<Float32>::GetStaticClass()->CreateResultUnit(nullptr));
    EXPECT_FALSE(result->IsLifelong());
    // Counts are compared with these starting values, because the tree and the classes may hold
    // counts of their own.
    const unsigned valuesCount = values->GetRefCount();
    const unsigned domainCount = domain->GetRefCount();
    const unsigned resultCount = result->GetRefCount();
    {
        // Both data objects lie on the same domain and add two counts to it; the result unit gets
        // one, and the default unit none.
        SharedPtr<AbstrDataItem> onDefault(CreateCacheDataItem(domain, values, VC_Single));
        SharedPtr<AbstrDataItem> onResult(CreateCacheDataItem(domain, result.get(), VC_Single));
        EXPECT_EQ(values->GetRefCount(), valuesCount);
        EXPECT_EQ(domain->GetRefCount(), domainCount + 2);
        EXPECT_EQ(result->GetRefCount(), resultCount + 1);

        // The default is dropped while onDefault still points to it without a count. The unit has
        // to stay lifelong after that: a holder that asked again on release would otherwise give
        // back a count it never took.
        cls->DropDefault();
        const AbstrUnit* next = cls->CreateDefault();
        EXPECT_NE(next, values);
        EXPECT_TRUE(next->IsLifelong());
        EXPECT_FALSE(values->IsDefaultUnit());
        EXPECT_TRUE(values->IsLifelong());
        ASSERT_EQ(onDefault->GetAbstrValuesUnit(), values);
        EXPECT_EQ(onDefault->GetAbstrValuesUnit()->GetValueType(), next->GetValueType());
        EXPECT_GE(values->GetRefCount(), 1u); // still held, by its class, for the holders that took no count
    }
    // With the data objects gone, the counted units are back at their starting values, and the
    // replaced default still has a holder.
    EXPECT_EQ(domain->GetRefCount(), domainCount);
    EXPECT_EQ(result->GetRefCount(), resultCount);
    EXPECT_GE(values->GetRefCount(), 1u);
    EXPECT_EQ(values->GetValueType(), cls->CreateDefault()->GetValueType());
}

TEST_F(UnitClassTest, UnitsNamedAfterAValueTypeAreRefused) {
    // Case does not matter: uint32 and DPOINT are refused just like UInt32.
    for (const char* name : {"UInt32", "uint32", "DPOINT"})
        EXPECT_TRUE(Contains(TextOf([&] { Make<UInt32>(name); }), "since this name indicates a basic type")) << name;
    // A path also makes the items on the way, here ucA. The full name starts below the root and
    // does not contain the root's own name.
    Unit<UInt32>* nested =
        static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("ucA/ucB")));
    EXPECT_EQ(std::string(nested->GetFullName().GetStr()), "/ucA/ucB");
    // The same path again gives the same unit; another class is refused.
    EXPECT_EQ(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("ucA/ucB")), nested);
    EXPECT_NE(ErrorOf([&] { Unit<Int8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("ucA/ucB")); }), "");
}

TEST_F(UnitClassTest, ResultAndTemporaryUnitsStandAlone) {
    const UnitClass* cls = Unit<UInt32>::GetStaticClass();
    // Null asks for a new unit, which stands outside the tree and lives by this pointer. When an
    // existing unit is passed instead, the call returns that same unit.
    SharedPtr<AbstrUnit> result(cls->CreateResultUnit(nullptr));
    EXPECT_TRUE(result->IsPassor());
    EXPECT_TRUE(result->GetTSF(TSF_StorageDisabled));
    EXPECT_EQ(result->GetParent(), nullptr);
    EXPECT_EQ(cls->CreateResultUnit(result.get()), result.get());
    SharedPtr<AbstrUnit> tmp(cls->CreateTmpUnit(nullptr));
    // A new temporary unit spans the whole of UInt32, whereas the existing unit passed further
    // down keeps [0, 4) and so its count of 4.
    EXPECT_EQ(static_cast<Unit<UInt32>*>(tmp.get())->GetRangeDirect(), Range<UInt32>(0, 0xFFFFFFFF));
    EXPECT_TRUE(tmp->GetKeepDataState());
    // An existing item keeps its range.
    static_cast<Unit<UInt32>*>(result.get())->SetRange(Range<UInt32>(0, 4));
    EXPECT_EQ(cls->CreateTmpUnit(result.get()), result.get());
    EXPECT_EQ(result->GetCount(), 4u);
    EXPECT_TRUE(result->GetKeepDataState());
}

TEST_F(UnitClassTest, LookupsFindClassesDefaultsAndUnitsByName) {
    const UnitClass* f64 = Unit<Float64>::GetStaticClass();
    Make<Float64>("ucLength");
    m_Root->CreateItem(TokenID("ucPlain"));
    // A type name is found without regard to case and leads to the default unit of that type;
    // another name leads to the unit in the tree.
    EXPECT_EQ(UnitClass::GetUnitOrDefault(m_Root.get(), TokenID("float64")), f64->CreateDefault());
    EXPECT_EQ(UnitClass::GetUnitOrDefault(m_Root.get(), TokenID("ucLength")),
              m_Root->GetSubTreeItemByID(TokenID("ucLength")));
    // An item that is no unit and a name that does not exist both give null, so a caller has to
    // test the result. The name DRect below ends in an error instead.
    EXPECT_EQ(UnitClass::GetUnitOrDefault(m_Root.get(), TokenID("ucPlain")), nullptr);
    EXPECT_EQ(UnitClass::GetUnitOrDefault(m_Root.get(), TokenID("ucMissing")), nullptr);
    EXPECT_TRUE(Contains(TextOf([] { UnitClass::GetUnitOrDefault(nullptr, TokenID("DRect")); }),
                         "Cannot find related UnitClass"));

    // Find goes from a value class to its unit class. IRect has none, and a null value class ends
    // in the same error, so failure shows as an exception and not as a null result.
    EXPECT_EQ(UnitClass::Find(ValueWrap<UPoint>::GetStaticClass()), Unit<UPoint>::GetStaticClass());
    EXPECT_TRUE(
        Contains(TextOf([] { UnitClass::Find(ValueWrap<IRect>::GetStaticClass()); }), "Cannot find related UnitClass"));
    EXPECT_TRUE(Contains(TextOf([] { UnitClass::Find(nullptr); }), "Cannot find related UnitClass"));

    // The composition selects the value type, and the sequence type of DPoint goes by the name
    // DPolygon. UInt32 has no polygon type and answers null, while VC_Unknown is an error for the
    // call itself.
    EXPECT_STREQ(Unit<FPoint>::GetStaticClass()->GetValueType(VC_Polygon)->GetName(), "FPolygon");
    EXPECT_STREQ(Unit<DPoint>::GetStaticClass()->GetValueType(VC_Sequence)->GetName(), "DPolygon");
    EXPECT_EQ(Unit<UInt32>::GetStaticClass()->GetValueType(VC_Polygon), nullptr);
    EXPECT_TRUE(
        Contains(TextOf([] { Unit<UInt32>::GetStaticClass()->GetValueType(VC_Unknown); }), "Unknown ValueComposition"));
    // This number has to change along with the set of unit classes.
    EXPECT_EQ(UnitClass::All().size(), 21u);
}

TEST_F(UnitClassTest, XmlElementsMakeUnitsOfTheirValueType) {
    XmlElement element;
    element.GetAttrValueRef(TokenID("name")) = SharedStr("ucXml");
    element.GetAttrValueRef(TokenID("ValueType")) = SharedStr("IPoint");
    PersistentObject* made = UnitClass::CreateFromXml(m_Root.get(), element);
    EXPECT_EQ(static_cast<TreeItem*>(made)->GetDynamicClass(), Unit<IPoint>::GetStaticClass());
    // GetAttrValueRef gives a reference, so this assignment replaces IPoint and leaves the name
    // attribute as it was. The name is needed again, as the message quotes it.
    element.GetAttrValueRef(TokenID("ValueType")) = SharedStr("ucNoType");
    EXPECT_TRUE(Contains(TextOf([&] { UnitClass::CreateFromXml(m_Root.get(), element); }),
                         "Unknown ValueType 'ucNoType' for Unit 'ucXml'"));
    // An element without a ValueType attribute fails in the same way as one with an unknown type.
    XmlElement bare;
    bare.GetAttrValueRef(TokenID("name")) = SharedStr("ucBare");
    EXPECT_TRUE(Contains(TextOf([&] { UnitClass::CreateFromXml(m_Root.get(), bare); }),
                         "Unknown ValueType '' for Unit 'ucBare'"));
}

TEST_F(UnitClassTest, DomainsUnifyByIdentityAndValuesByTypeMetricAndProjection) {
    // a and b have the same type but are separate items without a calculation rule, so nothing
    // shows that they are the same domain. refA passes as a because it refers to it.
    Unit<UInt32>* a = Make<UInt32>("ucDomA");
    Unit<UInt32>* b = Make<UInt32>("ucDomB");
    Unit<UInt32>* refA = Make<UInt32>("ucDomRefA");
    refA->SetReferredItem(a);
    SharedStr text;
    // A unit unifies with itself in each of these modes; the flags start to matter between
    // different units.
    for (UnifyMode mode : {UM_None, UM_Throw, UM_AllowDefaultThis | UM_Throw})
        EXPECT_TRUE(a->UnifyDomain(a, mode, &text) && a->UnifyValues(a, mode, &text));
    EXPECT_TRUE(a->UnifyDomain(refA, UM_Throw));
    // The next three refusals differ in how they are told: as a reason in the text, not at all
    // when no text is passed, and as an exception under UM_Throw.
    EXPECT_FALSE(a->UnifyDomain(b, UM_None, &text));
    EXPECT_TRUE(Contains(std::string(text.view()), "Domain unification of /ucDomA"));
    EXPECT_TRUE(
        Contains(std::string(text.view()), "Domain incompatibiliy due to missing or different calculation rule"));
    EXPECT_FALSE(a->UnifyDomain(b, UM_None)); // silently
    EXPECT_TRUE(Contains(TextOf([&] { a->UnifyDomain(b, UM_Throw); }), "different calculation rule"));
    // Two Bool units unify as domains although they are separate items, unlike the UInt32 pair
    // above.
    EXPECT_TRUE(Make<Bool>("ucBoolA")->UnifyDomain(Make<Bool>("ucBoolB"), UM_Throw));

    Unit<Void>* v = Make<Void>("ucVoid");
    // The flag names the side that may be void: This is the unit the call is made on, Other is the
    // argument. Without the flag, the pair is refused for its different value types.
    EXPECT_TRUE(v->UnifyDomain(a, UM_AllowVoidThis));
    EXPECT_FALSE(v->UnifyDomain(a, UM_None, &text));
    EXPECT_TRUE(Contains(std::string(text.view()), "different ValueTypes"));
    EXPECT_TRUE(a->UnifyDomain(v, UM_AllowVoidOther));

    Unit<Float64>* x = Make<Float64>("ucValX");
    Unit<Float64>* y = Make<Float64>("ucValY");
    SharedPtr<UnitMetric> m1(new UnitMetric), m2(new UnitMetric), s(new UnitMetric);
    m1->SetBaseUnit(SharedStr("m"), 1);
    m1->SetFactor(1000);
    m2->SetBaseUnit(SharedStr("m"), 1);
    // This factor differs from 1000 by one part in 10^12, a difference such as rounding leaves,
    // and still counts as equal. A different base unit, as in s, does not.
    m2->SetFactor(1000 * (1 + 1e-12));
    s->SetBaseUnit(SharedStr("s"), 1);
    x->SetMetric(m1.get());
    y->SetMetric(m2.get());
    EXPECT_TRUE(x->UnifyValues(y, UM_Throw));
    y->SetMetric(s.get());
    EXPECT_FALSE(x->UnifyValues(y, UM_None, &text));
    EXPECT_TRUE(Contains(std::string(text.view()), "Values unification of /ucValX"));
    EXPECT_TRUE(Contains(std::string(text.view()), "incompatible Metrics"));
    // The class test comes before the default test.
    const AbstrUnit* defaultI32 = Unit<Int32>::GetStaticClass()->CreateDefault();
    EXPECT_FALSE(x->UnifyValues(defaultI32, UM_AllowDefaultOther, &text));
    EXPECT_TRUE(Contains(std::string(text.view()), "incompatible ValueTypes"));
    EXPECT_TRUE(x->UnifyValues(defaultI32, UM_AllowDefaultOther | UM_SkipValueTypeCheck));
    // x still carries the metric m1 here; the default unit of its own type is accepted all the
    // same because of the flag.
    EXPECT_TRUE(x->UnifyValues(Unit<Float64>::GetStaticClass()->CreateDefault(), UM_AllowDefaultOther));
}

TEST_F(UnitClassTest, PointValuesUnifyWhenTheirProjectionsEndAlikeAtOneUnit) {
    // ucWorld is the end of every chain: ucViaMiddle gets there through ucMiddle, ucDirect and
    // ucShifted in one step.
    Unit<DPoint>* world = Make<DPoint>("ucWorld");
    Unit<DPoint>* middle = Make<DPoint>("ucMiddle");
    Unit<DPoint>* viaMiddle = Make<DPoint>("ucViaMiddle");
    Unit<DPoint>* direct = Make<DPoint>("ucDirect");
    Unit<DPoint>* shifted = Make<DPoint>("ucShifted");
    // The arguments are the base unit, the offset and the factor, so toWorld maps p to 2p + (10,
    // 20). The point (1, 1) of ucViaMiddle becomes (4, 4) in ucMiddle and (18, 28) in ucWorld;
    // composed gives the same at once, 6 + 12 and 6 + 22.
    SharedPtr<const UnitProjection> toWorld(new UnitProjection(world, DPoint(10, 20), DPoint(2, 2)));
    SharedPtr<const UnitProjection> toMiddle(new UnitProjection(middle, DPoint(1, 1), DPoint(3, 3)));
    // (3p + 1) * 2 + (10, 20) = 6p + (12, 22)
    SharedPtr<const UnitProjection> composed(new UnitProjection(world, DPoint(12, 22), DPoint(6, 6)));
    // The first offset is 13 instead of 12, and that difference alone must be enough for a
    // refusal.
    SharedPtr<const UnitProjection> other(new UnitProjection(world, DPoint(13, 22), DPoint(6, 6)));
    middle->SetProjection(toWorld.get());
    viaMiddle->SetProjection(toMiddle.get());
    direct->SetProjection(composed.get());
    shifted->SetProjection(other.get());
    EXPECT_TRUE(viaMiddle->UnifyValues(direct, UM_Throw));
    SharedStr text;
    EXPECT_FALSE(direct->UnifyValues(shifted, UM_None, &text));
    EXPECT_TRUE(Contains(std::string(text.view()), "incompatible Projections"));
    EXPECT_TRUE(Contains(std::string(text.view()), "ucWorld")); // the projection text names its base unit
    // ucWorld has no projection of its own, so it does not unify with ucDirect, even though it is
    // that unit's base.
    EXPECT_FALSE(direct->UnifyValues(world, UM_None));
    EXPECT_EQ(AbstrUnit::ProjectionOfBaseUnit(middle), toWorld.get());
    EXPECT_EQ(AbstrUnit::ProjectionOfBaseUnit(nullptr), nullptr);
}

TEST_F(UnitClassTest, TheRangePropertyReadsAndSetsTheUnitsOwnRange) {
    Unit<UInt32>* u = Make<UInt32>("ucRange");
    // The property is looked up through the class of the unit, because its value class is the
    // range over that unit's own value type.
    const AbstrPropDef* range = Unit<UInt32>::GetStaticClass()->FindPropDef(TokenID("Range"));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->GetValueClass(), ValueWrap<Range<UInt32>>::GetStaticClass());
    EXPECT_EQ(range->GetChgMode(), chg_mode::invalidate);
    EXPECT_FALSE(range->HasNonDefaultValue(u));
    range->SetValueAsCharArray(u, "[0, 100)");
    EXPECT_EQ(u->GetCount(), 100u);
    EXPECT_TRUE(u->HasConfiguredRange());
    EXPECT_TRUE(range->HasNonDefaultValue(u));
    // The text that is read back ends in a space after the bracket, so it is not identical to the
    // text that was set.
    EXPECT_EQ(std::string(range->GetValueAsSharedStr(u).view()), "[0, 100) ");
    // Reversed bounds are kept as given, neither swapped nor refused. A text that opens and closes
    // with round brackets is an error.
    range->SetValueAsCharArray(u, "[100, 0)");
    EXPECT_EQ(u->GetRangeDirect(), Range<UInt32>(100, 0));
    EXPECT_NE(ErrorOf([&] { range->SetValueAsCharArray(u, "(1, 2)"); }), "");

    // A range set by code on a unit that nothing could make again counts too.
    Unit<UInt32>* byCode = Make<UInt32>("ucRangeCode");
    byCode->SetRange(Range<UInt32>(0, 3));
    EXPECT_TRUE(range->HasNonDefaultValue(byCode));

    Unit<IPoint>* grid = Make<IPoint>("ucRangeGrid");
    const AbstrPropDef* rect = Unit<IPoint>::GetStaticClass()->FindPropDef(TokenID("Range"));
    // Rows 1 up to 3 and columns 2 up to 5, upper bounds excluded, make 2 * 3 = 6 elements.
    rect->SetValueAsCharArray(grid, "[{1, 2}, {3, 5})");
    EXPECT_EQ(grid->GetCount(), 6u);
    EXPECT_EQ(std::string(rect->GetValueAsSharedStr(grid).view()), "[{1, 2}, {3, 5}) ");

    // Saved float bounds read back exactly.
    Unit<Float64>* f = Make<Float64>("ucRangeF");
    // Neither bound has a short exact decimal form. A double may need 17 significant digits to
    // survive the way through text, and a shorter text could make the comparison at the end fail.
    f->SetRange(Range<Float64>(0.1, 1.0 / 3));
    const AbstrPropDef* frange = Unit<Float64>::GetStaticClass()->FindPropDef(TokenID("Range"));
    Unit<Float64>* g = Make<Float64>("ucRangeG");
    frange->SetValueAsCharArray(g, frange->GetValueAsSharedStr(f).c_str());
    EXPECT_EQ(g->GetRangeDirect(), f->GetRangeDirect());
    // Bool units have no Range property, so code that looks it up for any unit must be ready for
    // null.
    EXPECT_EQ(Unit<Bool>::GetStaticClass()->FindPropDef(TokenID("Range")), nullptr);
}

TEST_F(UnitClassTest, UnitPropertiesGiveFormatMetricProjectionAndValueType) {
    Unit<Float64>* u = Make<Float64>("ucProps");
    const Class* cls = Unit<Float64>::GetStaticClass();
    const AbstrPropDef* format = cls->FindPropDef(TokenID("Format"));
    const AbstrPropDef* metric = cls->FindPropDef(TokenID("Metric"));
    const AbstrPropDef* valueType = cls->FindPropDef(TokenID("ValueType"));
    ASSERT_TRUE(format && metric && valueType && cls->FindPropDef(TokenID("Projection")));
    format->SetValueAsCharArray(u, "ucFmt");
    EXPECT_EQ(u->GetFormat(), TokenID("ucFmt"));
    EXPECT_EQ(std::string(valueType->GetValueAsSharedStr(u).view()), "Float64");
    // The metric can be read as a property but not set through it; it comes from SetMetric, after
    // which the property gives its text.
    EXPECT_TRUE(Contains(TextOf([&] { metric->SetValueAsCharArray(u, "m"); }), "cannot be set"));
    SharedPtr<UnitMetric> m(new UnitMetric);
    m->SetBaseUnit(SharedStr("m"), 1);
    u->SetMetric(m.get());
    EXPECT_EQ(std::string(metric->GetValueAsSharedStr(u).view()), "m");
}

TEST_F(UnitClassTest, TheCInterfaceReportsFailuresAndAnswersItsFailureValues) {
    // The guard has to be in place before the first call that fails on purpose, since those
    // failures are counted through it.
    QuietTranslation quiet;
    KEL_Unit* u = KEL_CreateUnit(m_Root.get(), "ucApi", KEL_UInt32Unit_GetStaticClass());
    ASSERT_NE(u, nullptr);
    KEL_NumericUnit_SetRangeAsFloat64(u, 0, 10);
    EXPECT_EQ(KEL_Unit_GetCount(u), 10u);
    EXPECT_TRUE(u->HasConfiguredRange());
    EXPECT_EQ(KEL_Unit_GetValueType(u), ValueWrap<UInt32>::GetStaticClass());
    EXPECT_STREQ(KEL_Unit_GetMetric(u), "");

    KEL_Unit* m = KEL_CreateUnit(m_Root.get(), "ucApiM", KEL_Float64Unit_GetStaticClass());
    SharedPtr<UnitMetric> metric(new UnitMetric);
    metric->SetBaseUnit(SharedStr("km"), 1);
    m->SetMetric(metric.get());
    // first is not read after the second call, so the test says nothing about how long a returned
    // text lasts.
    const char* first = KEL_Unit_GetMetric(u);
    const char* second = KEL_Unit_GetMetric(m);
    EXPECT_STREQ(second, "km");
    (void)first;

    KEL_Unit* b = KEL_CreateUnit(m_Root.get(), "ucApiB", KEL_BoolUnit_GetStaticClass());
    // The starting values differ from the expected bounds 0 and 2, so a getter that wrote nothing
    // would show.
    double lower = -1, upper = -1;
    KEL_NumericUnit_GetRangeAsFloat64(b, &lower, &upper);
    EXPECT_EQ(lower, 0.0);
    EXPECT_EQ(upper, 2.0);

    KEL_Unit* g = KEL_CreateUnit(m_Root.get(), "ucApiG", KEL_IPointUnit_GetStaticClass());
    // The numeric getter does not serve an IPoint unit: it must fail once through the translator
    // and leave lower at the 0 that the Bool unit gave.
    const int before = QuietTranslation::Count();
    KEL_NumericUnit_GetRangeAsFloat64(g, &lower, &upper);
    EXPECT_EQ(QuietTranslation::Count(), before + 1);
    EXPECT_TRUE(Contains(std::string(GetLastErrorMsg().view()), "GetRangeAsFloat64"));
    EXPECT_EQ(lower, 0.0); // left as it was
    // The lower point comes first and then the upper one, in the setter as in the getter, so c[3]
    // answers the last argument.
    KEL_GeometricUnit_SetRangeAsIPoint(g, 0, 0, 2, 3);
    int32_t c[4] = {};
    KEL_GeometricUnit_GetRangeAsIPoint(g, &c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(c[3], 3);
    // Reading the range must leave no interest behind in the unit.
    EXPECT_EQ(g->GetInterestCount(), 0u);
    double d[4] = {};
    // The grid has whole coordinates, so the upper bounds 2.5 and 3.2 go up to 3 and 4.
    KEL_GeometricUnit_SetRangeAsDPoint(g, 0.5, 0.5, 2.5, 3.2);
    KEL_GeometricUnit_GetRangeAsDPoint(g, &d[0], &d[1], &d[2], &d[3]);
    EXPECT_EQ(d[2], 3.0);
    EXPECT_EQ(d[3], 4.0);

    // Where the C++ call throws, this one answers null and leaves the reason in GetLastErrorMsg.
    EXPECT_EQ(KEL_CreateUnit(m_Root.get(), "UInt32", KEL_UInt32Unit_GetStaticClass()), nullptr);
    EXPECT_TRUE(Contains(std::string(GetLastErrorMsg().view()), "basic type"));
    EXPECT_EQ(KEL_UnitClass_Find(ValueWrap<IRect>::GetStaticClass()), nullptr);
    EXPECT_TRUE(Contains(std::string(GetLastErrorMsg().view()), "Cannot find related UnitClass"));
    EXPECT_EQ(KEL_UnitClass_Find(nullptr), nullptr);
    EXPECT_TRUE(Contains(std::string(GetLastErrorMsg().view()), "Cannot find related UnitClass"));
    EXPECT_EQ(KEL_UnitClass_Find(ValueWrap<Void>::GetStaticClass()), KEL_VoidUnit_GetStaticClass());
    EXPECT_EQ(KEL_GetDefaultUnit(KEL_StringUnit_GetStaticClass()), Unit<SharedStr>::GetStaticClass()->CreateDefault());

    KEL_Unit_SetFormat(u, "ucApiFmt");
    EXPECT_EQ(u->GetFormat(), TokenID("ucApiFmt"));
    KEL_Unit_SetFormat(u, "");
    EXPECT_TRUE(u->GetFormat().empty());

    TreeItem* item = m_Root->CreateItem(TokenID("ucApiItem"));
    // Removing an item empties its slot and does not move the later ones, so slot numbers handed
    // out earlier stay valid. The count below is therefore the number of slots, 2, and not the
    // number of items left.
    const SizeT slot = u->AddDataItemOut(item);
    EXPECT_EQ(KEL_Unit_GetNrDataItemsOut(u), 1u);
    EXPECT_EQ(KEL_Unit_GetDataItemOut(u, 0), item);
    u->AddDataItemOut(m_Root->CreateItem(TokenID("ucApiItem2")));
    u->RemoveDataItemOut(item, slot);
    EXPECT_EQ(KEL_Unit_GetNrDataItemsOut(u), 2u);
    EXPECT_EQ(KEL_Unit_GetDataItemOut(u, 0), nullptr);
    EXPECT_EQ(KEL_Unit_GetNrDataItemsIn(u), 0u);
    EXPECT_EQ(KEL_Unit_GetLabelAttr(u), nullptr);
    EXPECT_EQ(KEL_AbstrUnit_GetStaticClass(), AbstrUnit::GetStaticClass());
}

// A bound that the unit's values cannot hold is refused and leaves the range as it was: it became the undefined
// value, so that [-5, 10) on UInt8 gave the 245 elements from 10 on, and 40000 on SPoint a grid of other rows.
TEST_F(UnitClassTest, TheCRangeSettersRefuseBoundsThatTheValuesCannotHold) {
    QuietTranslation quiet;
    struct Case {
        const KEL_UnitClass* (*cls)();
        double lower, upper;
        const char* refused; // the bound named, or null when the range is taken
        uint32_t count;      // 0: a unit that counts no elements
    };
    // UInt8 takes an upper bound of 256, because that bound is excluded: [0, 256) has 256
    // elements. Bounds of 10 and 2 are taken as well and count 8, the distance between them.
    // Fractions are no reason for refusal either: 0.5 and 3.7 give 3 elements.
    const Case cases[] = {
        {KEL_UInt8Unit_GetStaticClass, -5, 10, "-5", 0},       {KEL_UInt8Unit_GetStaticClass, 0, 300, "300", 0},
        {KEL_UInt8Unit_GetStaticClass, 0, 256, nullptr, 256},  {KEL_UInt8Unit_GetStaticClass, 10, 2, nullptr, 8},
        {KEL_UInt32Unit_GetStaticClass, 0, 1e20, "1E+20", 0},  {KEL_UInt32Unit_GetStaticClass, 0, NAN, "NAN", 0},
        {KEL_UInt32Unit_GetStaticClass, 0.5, 3.7, nullptr, 3}, {KEL_Int16Unit_GetStaticClass, -40000, 5, "-40000", 0},
        {KEL_Int16Unit_GetStaticClass, -32768, 5, nullptr, 0}, {KEL_Float32Unit_GetStaticClass, 0, 1e300, "1E+300", 0},
    };
    // Each case needs a unit name of its own, since the same path again would return the unit of
    // an earlier case.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lower) + " " + std::to_string(c.upper));
        KEL_Unit* u = KEL_CreateUnit(m_Root.get(), ("ucBound" + std::to_string(n++)).c_str(), c.cls());
        // The unit starts with the bounds 1 and 3, so a refused call can be seen to leave them in
        // place.
        KEL_NumericUnit_SetRangeAsFloat64(u, 1, 3);
        // The count is taken after the preparing call, so one failure more, or none, can belong
        // only to the call under test and the getter after it.
        const int before = QuietTranslation::Count();
        KEL_NumericUnit_SetRangeAsFloat64(u, c.lower, c.upper);
        double lower = -1, upper = -1;
        KEL_NumericUnit_GetRangeAsFloat64(u, &lower, &upper);
        if (c.refused) {
            EXPECT_EQ(QuietTranslation::Count(), before + 1);
            const std::string error(GetLastErrorMsg().view());
            EXPECT_TRUE(Contains(error, std::string("Range bound ") + c.refused + " lies outside the values of"))
                << error;
            EXPECT_EQ(lower, 1.0);
            EXPECT_EQ(upper, 3.0);
        } else {
            EXPECT_EQ(QuietTranslation::Count(), before);
            // The accepted Int16 case has no count in the table, so its lower bound is compared
            // instead: -32768, the lowest value that Int16 holds.
            if (c.count) {
                EXPECT_EQ(KEL_Unit_GetCount(u), c.count);
            } else
                EXPECT_EQ(lower, c.lower);
        }
    }
    // Grids by their coordinates, from integers and from doubles.
    KEL_Unit* s = KEL_CreateUnit(m_Root.get(), "ucBoundS", KEL_SPointUnit_GetStaticClass());
    // These 2 * 3 = 6 elements must survive both refusals that follow, which the count near the
    // end confirms.
    KEL_GeometricUnit_SetRangeAsIPoint(s, 0, 0, 2, 3);
    const int before = QuietTranslation::Count();
    // One coordinate that does not fit refuses the whole call: 40000 is above 32767, the top of
    // Int16, while the other three would fit.
    KEL_GeometricUnit_SetRangeAsIPoint(s, 0, 0, 2, 40000);
    EXPECT_TRUE(Contains(std::string(GetLastErrorMsg().view()), "Range bound 40000 lies outside the values of Int16"));
    KEL_GeometricUnit_SetRangeAsDPoint(s, 0, 0, 2, 1e10);
    EXPECT_TRUE(Contains(std::string(GetLastErrorMsg().view()), "Range bound 1E+10 lies outside the values of Int16"));
    KEL_Unit* w = KEL_CreateUnit(m_Root.get(), "ucBoundW", KEL_WPointUnit_GetStaticClass());
    KEL_GeometricUnit_SetRangeAsIPoint(w, -1, 0, 2, 3);
    EXPECT_TRUE(Contains(std::string(GetLastErrorMsg().view()), "Range bound -1 lies outside the values of UInt16"));
    // A grid's coordinate does not end past the top of its type: 65536 rows of WPoint would become 65535.
    KEL_GeometricUnit_SetRangeAsIPoint(w, 0, 0, 65536, 1);
    EXPECT_TRUE(Contains(std::string(GetLastErrorMsg().view()), "Range bound 65536 lies outside the values of UInt16"));
    // The four refusals, for 40000, 1E+10, -1 and 65536, have each reached the translator once.
    EXPECT_EQ(QuietTranslation::Count(), before + 4);
    EXPECT_EQ(KEL_Unit_GetCount(s), 6u);
    // 65535 is the highest end that UInt16 holds, so this range is taken without a further failure
    // and counts 65535 rows of one column.
    KEL_GeometricUnit_SetRangeAsIPoint(w, 0, 0, 65535, 1);
    EXPECT_EQ(QuietTranslation::Count(), before + 4);
    EXPECT_EQ(KEL_Unit_GetCount(w), 65535u);
}
