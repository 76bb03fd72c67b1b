// Which element holds an entity's visual value, by the kind of items a theme has.
#include "ViewerTestSupport.h"
#include "support/ErrorText.h"

#include "tree/data/DataWriter.h"
#include "tree/units/TileRangeList.h"
#include "viewer/themes/Theme.h"
#include "viewer/themes/ValueGetter.h"

namespace kel::test {
namespace {

// Pins down which getter CreateValueGetter picks for a given mix of attribute, classification,
// palette and breaks, and which element index that getter returns for an entity. The GetClassified
// functions then read the value at that index, with an undefined answer or the no-class colour
// when the index is -1. HasSameIndexing tells whether two getters share their indices, so that
// classes worked out for one theme can serve another. Values are rewritten under a write lock that
// must be committed and released before a new getter is made. The later tests cover tiled data,
// whole numbers too large for double precision, and a palette found through the values unit.
class ValueGetterTest : public ViewerTest {
protected:
    // The number of entities is passed in because GetCount cannot supply it: it throws for the
    // identity getter and is 1 for a parameter.
    static std::vector<Int32> Indices(const AbstrValueGetter& g, UInt32 n) {
        std::vector<Int32> indices;
        for (UInt32 e = 0; e < n; ++e)
            indices.push_back(g.GetValueIndex(e));
        return indices;
    }
};

TEST_F(ValueGetterTest, SimpleGettersAndTheAccessorsOfNoValue) {
    // Without items: the entity itself, and no count.
    const auto identity = CreateValueGetter(nullptr, nullptr, nullptr, {});
    ASSERT_NE(dynamic_cast<const IdentityGetter*>(identity.get()), nullptr);
    EXPECT_EQ(identity->GetValueIndex(7), 7);
    EXPECT_NE(TextOf([&] { identity->GetCount(); }).find("IdentityGetter::GetCount"), std::string::npos);
    EXPECT_EQ(GetClassifiedColor(*identity, 12345), StoredColor(12345)) << "no values item: the entity index";
    EXPECT_EQ(&identity->GetDirectGetter(), identity.get());
    // A parameter: element 0 for every entity, even with classes.
    AbstrDataItem* param = Attr<UInt32>("vgParam", Unit<Void>::GetStaticClass()->CreateDefault(), {0x00FF00});
    // By these breaks the parameter's value, 0x00FF00 or 65280, would fall in class 1. Index 0
    // below shows that they are not applied to it.
    const std::vector<Float64> breaks{0, 10};
    const auto null = CreateValueGetter(param, nullptr, nullptr, breaks);
    ASSERT_NE(dynamic_cast<const NullGetter*>(null.get()), nullptr);
    EXPECT_EQ(Indices(*null, 3), (std::vector<Int32>{0, 0, 0}));
    EXPECT_EQ(null->GetCount(), 1u);
    EXPECT_TRUE(null->IsConstant());
    EXPECT_EQ(GetClassifiedColor(*null, 2), StoredColor(0x00FF00));
    // The attribute itself.
    AbstrDataItem* numbers = Attr<Int32>("vgNumbers", Domain("vgNumbersDomain", 3), {4, -9999, 6});
    // With neither classes nor palette, the entity's own element holds the visual value, so the
    // index is the entity number.
    const auto direct = CreateValueGetter(numbers, nullptr, nullptr, {});
    ASSERT_NE(dynamic_cast<const DirectGetter*>(direct.get()), nullptr);
    EXPECT_EQ(direct->GetCount(), 3u);
    EXPECT_FALSE(direct->IsConstant());
    EXPECT_FALSE(direct->HasSameIndexing(*CreateValueGetter(numbers, nullptr, nullptr, {})))
        << "simple getters never claim to share their indexing";
    EXPECT_EQ(GetClassifiedInt32(*direct, 2), 6);
    EXPECT_EQ(std::string(GetClassifiedValueText(*direct, 0).c_str()), "4");
    EXPECT_EQ(std::string(GetClassifiedDisplayValue(*direct, 2).c_str()), "6");
}

TEST_F(ValueGetterTest, ClassesAreWorkedOutOnceAndShared) {
    AbstrUnit* domain = Domain("vgClassDomain", 5);
    AbstrDataItem* values = Attr<Float64>("vgClassValues", domain, {5, 15, 25, -1, 10});
    AbstrDataItem* classification = Attr<Float64>("vgBreaks", Domain("vgClasses", 3), {0, 10, 20});
    const std::vector<Float64> breaks{0, 10, 20};
    const auto first = CreateValueGetter(values, classification, nullptr, breaks);
    ASSERT_NE(dynamic_cast<const ArrayValueGetter<32>*>(first.get()), nullptr);
    // A value belongs to the last break that is not above it: 5 gives 0, 15 gives 1, 25 gives 2,
    // and 10 lies on its break and so gives 1. Nothing is at or below -1, which gives -1.
    EXPECT_EQ(Indices(*first, 5), (std::vector<Int32>{0, 1, 2, -1, 1})) << "below every break is no class";
    EXPECT_EQ(first->GetCount(), 5u);
    // No class: the accessors' undefined answers.
    EXPECT_EQ(GetClassifiedColor(*first, 3), GetDefaultColor(c_NoClassColorIndex));
    EXPECT_EQ(GetClassifiedInt32(*first, 3), -9999);
    EXPECT_FALSE(GetClassifiedValueText(*first, 3).IsDefined());
    EXPECT_FALSE(GetClassifiedDisplayValue(*first, 3).IsDefined());
    // A second theme of the same items reads the same classes; the direct getter is made once.
    const auto second = CreateValueGetter(values, classification, nullptr, breaks);
    EXPECT_TRUE(second->HasSameIndexing(*first));
    const AbstrValueGetter* d = &first->GetDirectGetter();
    // Compares addresses, not contents: a second call must return the very same object.
    EXPECT_EQ(&first->GetDirectGetter(), d);
    EXPECT_TRUE(d->IsDirect());
    // Changed values are classified anew.
    {
        // Sets all five values to 21, which lies above the break 20 and so in class 2. The earlier
        // getter still stands for the old values, so a getter made after the commit must not claim
        // to share its classes.
        DataWriteLock lock(values, DwlType::NewPrimaryData);
        for (SizeT i = 0; i < 5; ++i)
            debug_valcast<Float64>(lock.operator->())->SetIndexedValue(i, 21);
        lock.Commit();
    }
    const auto changed = CreateValueGetter(values, classification, nullptr, breaks);
    EXPECT_FALSE(changed->HasSameIndexing(*first));
    EXPECT_EQ(Indices(*changed, 5), (std::vector<Int32>(5, 2)));
    // Without the attribute there is nothing to classify.
    EXPECT_NE(
        TextOf([&] { CreateValueGetter(nullptr, classification, nullptr, breaks); }).find("OrderedValueGetter NYI"),
        std::string::npos);
}

TEST_F(ValueGetterTest, TiledValuesAreClassifiedOnRequest) {
    auto* domain =
        static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vgTiled")));
    domain->SetRange(Range<UInt32>(0, 300));
    // Three tiles of 100 entities cover the range 0 to 300 without gaps, so entities 199 and 200
    // below lie on either side of a tile border.
    domain->SetTiles(std::make_unique<TileRangeList<UInt32>>(
        std::vector<Range<UInt32>>{Range<UInt32>(0, 100), Range<UInt32>(100, 200), Range<UInt32>(200, 300)}));
    AbstrDataItem* values =
        CreateDataItem(m_Root.get(), TokenID("vgTiledValues"), domain, Unit<Int32>::GetStaticClass()->CreateDefault());
    {
        DataWriter<Int32> writer(values);
        // Entity i holds i - 10, except 120, which holds the undefined value; as an ordinary
        // number its 110 would have been in class 0.
        for (UInt32 i = 0; i < 300; ++i)
            writer.Write(i == 120 ? -9999 : Int32(i) - 10);
        writer.Commit();
    }
    // Breaks 0, 140, 140, 240: the later of two equal breaks wins, so class 1 is never given.
    AbstrDataItem* classification = Attr<Int32>("vgTiledBreaks", Domain("vgTiledClasses", 4), {0, 140, 140, 240});
    const std::vector<Float64> breaks{0, 140, 140, 240};
    const auto lazy = CreateValueGetter(values, classification, nullptr, breaks);
    // Because the domain is tiled, this getter classifies when asked, where the same kind of input
    // without tiles gives an ArrayValueGetter.
    ASSERT_NE(dynamic_cast<const LazyClassifyGetter<32>*>(lazy.get()), nullptr);
    EXPECT_EQ(lazy->GetCount(), 300u) << "the entities of all tiles, not the classes";
    // Entity 149 holds 139 and stays in class 0, while 150 holds 140 and skips to class 2. Entity
    // 250 holds 240, the first value of class 3, and entity 0 holds -10, below the lowest break.
    for (auto [e, cls] : {std::pair{0u, -1},
                          {10u, 0},
                          {149u, 0},
                          {150u, 2},
                          {199u, 2},
                          {200u, 2},
                          {250u, 3},
                          {299u, 3},
                          {120u, -1},
                          {300u, -1}})
        EXPECT_EQ(lazy->GetValueIndex(e), cls) << e; // 120 is undefined, 300 lies beyond every tile
    // Another theme of the same attribute and classification reads the same classes, whatever its palette; a
    // getter of other breaks does not, nor one over the whole attribute's classes.
    AbstrDataItem* palette = Attr<UInt32>("vgTiledColours", classification->GetAbstrDomainUnit(), {1, 2, 3, 4});
    EXPECT_TRUE(lazy->HasSameIndexing(*CreateValueGetter(values, classification, palette, breaks)));
    const std::vector<Float64> others{0, 100, 200, 250};
    AbstrDataItem* otherBreaks = Attr<Int32>("vgTiledOther", classification->GetAbstrDomainUnit(), {0, 100, 200, 250});
    EXPECT_FALSE(lazy->HasSameIndexing(*CreateValueGetter(values, otherBreaks, nullptr, others)));
    EXPECT_FALSE(lazy->HasSameIndexing(*CreateValueGetter(values, nullptr, nullptr, others)));
    AbstrDataItem* untiled = Attr<Int32>("vgUntiled", Domain("vgUntiledDomain", 3), {0, 150, 250});
    const auto array = CreateValueGetter(untiled, classification, nullptr, breaks);
    // Asked from both sides, since the two getters are of different types and either one may be
    // the one that has to answer.
    EXPECT_FALSE(lazy->HasSameIndexing(*array));
    EXPECT_FALSE(array->HasSameIndexing(*lazy));
}

TEST_F(ValueGetterTest, ValuesAndBreaksCompareInTheirOwnType) {
    // Above 2^53 neighbouring whole numbers are one number in double precision.
    constexpr Int64 big = Int64(1) << 53;
    AbstrUnit* domain = Domain("vgBigDomain", 3);
    AbstrDataItem* signedValues = Attr<Int64>("vgBigSigned", domain, {big, big + 1, big + 2});
    AbstrDataItem* signedBreaks = Attr<Int64>("vgBigSignedBreaks", Domain("vgBigSignedClasses", 2), {0, big + 1});
    // In double precision big + 1 rounds to big. Compared that way the first value would reach the
    // second break and get class 1; compared as Int64 it stays below it, in class 0.
    const std::vector<Float64> asNumbers{0, Float64(big + 1)};
    EXPECT_EQ(Indices(*CreateValueGetter(signedValues, signedBreaks, nullptr, asNumbers), 3),
              (std::vector<Int32>{0, 1, 1}));
    // These values lie above the range of Int64 and are too close together for a double, so the
    // order comes out right only when they are compared as UInt64: 2^63 is above 7 but below 2^63
    // + 1, hence class 0.
    AbstrDataItem* unsignedValues = Attr<UInt64>("vgBigUnsigned", domain, {UInt64(1) << 63, (UInt64(1) << 63) + 1, 7});
    AbstrDataItem* unsignedBreaks =
        Attr<UInt64>("vgBigUnsignedBreaks", Domain("vgBigUnsignedClasses", 2), {7, (UInt64(1) << 63) + 1});
    EXPECT_EQ(Indices(*CreateValueGetter(unsignedValues, unsignedBreaks, nullptr,
                                         std::vector<Float64>{7, Float64((UInt64(1) << 63) + 1)}),
                      3),
              (std::vector<Int32>{0, 1, 0}));
    // Without an item, whole numbers take the breaks given as numbers by the least whole number not below them.
    AbstrDataItem* small = Attr<Int32>("vgSmall", domain, {0, 1, 2});
    // The breaks become 0 and 1, and 1e12 is more than an Int32 can hold, so no value reaches the
    // third class: 0 gives class 0, and both 1 and 2 give class 1.
    EXPECT_EQ(Indices(*CreateValueGetter(small, nullptr, nullptr, std::vector<Float64>{-0.5, 0.5, 1e12}), 3),
              (std::vector<Int32>{0, 1, 1}));
    // An undefined value of data that hold one has no class, whatever the breaks.
    AbstrDataItem* withUndefined = Attr<Int32>("vgUndefined", domain, {-9999, 5, -10000});
    AbstrDataItem* lowBreaks = Attr<Int32>("vgLowBreaks", Domain("vgLowClasses", 2), {-10000, 0});
    // As a plain number -9999 lies above the break -10000 and would be in class 0. It is the
    // undefined value of Int32, so it gets -1, while -10000 itself is an ordinary value in class
    // 0.
    EXPECT_EQ(Indices(*CreateValueGetter(withUndefined, lowBreaks, nullptr, std::vector<Float64>{-10000, 0}), 3),
              (std::vector<Int32>{-1, 1, 0}));
}

TEST_F(ValueGetterTest, APalettePerValueIsReadThroughTheValuesPosition) {
    // Values 1 to 3, each with its colour in the unit's own "BrushColor".
    AbstrUnit* kinds = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vgKinds"));
    // The upper end is not included, so the unit has the values 1, 2 and 3, at positions 0, 1 and
    // 2.
    kinds->SetRangeAsFloat64(1, 4);
    AbstrDataItem* colours =
        CreateDataItem(kinds, TokenID("BrushColor"), kinds, Unit<UInt32>::GetStaticClass()->CreateDefault());
    {
        DataWriteLock lock(colours, DwlType::NewPrimaryData);
        const UInt32 c[] = {0x0000FF, 0x00FF00, 0xFF0000};
        for (SizeT i = 0; i < 3; ++i)
            debug_valcast<UInt32>(lock.operator->())->SetIndexedValue(i, c[i]);
        lock.Commit();
    }
    AbstrDataItem* kindOf = Attr<UInt8>("vgKindOf", Domain("vgKindDomain", 4), {1, 3, 0, 2}, kinds);
    const auto indirect = CreateValueGetter(kindOf, nullptr, colours, {});
    ASSERT_NE(dynamic_cast<const IndirectGetter*>(indirect.get()), nullptr);
    // The index is the value's position in its unit, here the value less 1: 1 gives 0, 3 gives 2
    // and 2 gives 1.
    EXPECT_EQ(Indices(*indirect, 4), (std::vector<Int32>{0, 2, -1, 1})) << "0 lies below the values";
    EXPECT_EQ(GetClassifiedColor(*indirect, 1), StoredColor(0xFF0000));
    EXPECT_EQ(GetClassifiedColor(*indirect, 2), GetDefaultColor(c_NoClassColorIndex));
    // The palette argument differs on purpose; the indices depend on the attribute and its values
    // unit.
    EXPECT_TRUE(indirect->HasSameIndexing(*CreateValueGetter(kindOf, nullptr, kindOf, {})))
        << "the palette does not matter";
    EXPECT_FALSE(indirect->HasSameIndexing(*CreateValueGetter(kindOf, nullptr, nullptr, {})));
    // A theme of these values colours its entities through that palette.
    const auto theme = Theme::CreateThemeForAttribute(AspectNr::BrushColor, kindOf);
    EXPECT_EQ(theme->GetEntityColors(),
              (std::vector<StoredColor>{0x0000FF, 0xFF0000, GetDefaultColor(c_NoClassColorIndex), 0x00FF00}));
    EXPECT_NE(dynamic_cast<const IndirectGetter*>(&theme->GetValueGetter()), nullptr);
}

} // namespace
} // namespace kel::test
