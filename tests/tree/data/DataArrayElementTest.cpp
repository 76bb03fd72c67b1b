// Class records, binding to units, tiles and single elements of the data arrays.
#include "ArrayTestUnits.h"

#include "core/objects/ValueWrap.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "core/text/Quotes.h"
#include "support/ErrorText.h"

#include <functional>
#include <thread>

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

using DataArrayElementTest = ArrayTest;

TEST_F(DataArrayElementTest, EveryValueTypeHasOneRecordThatMakesItsArrays) {
    RegisterDataArrayClasses();
    std::size_t seen = 0;
    ForEachType(DataTypes{}, [&](auto tag) {
        using T = typename decltype(tag)::type;
        const DataItemClass* record = DataArray<T>::GetStaticClass();
        EXPECT_EQ(record, DataArray<T>::GetStaticClass());
        const ValueClass* valueClass = ValueWrap<T>::GetStaticClass();
        EXPECT_EQ(DataItemClass::Find(valueClass), record);
        EXPECT_EQ(record->GetValuesType(), valueClass);
        EXPECT_EQ(std::string(record->GetName()), std::string("DataItem[") + valueClass->GetName() + "]");
        EXPECT_EQ(Class::Find(record->GetID()), record);
        EXPECT_TRUE(record->IsDerivedFrom(AbstrDataObject::GetStaticClass()));
        // CreateObj hands over ownership, hence the unique_ptr.
        std::unique_ptr<PersistentObject> object(record->CreateObj());
        EXPECT_EQ(object->GetDynamicClass(), record);
        ++seen;
    });
    // The length of the DataTypes list; adding a value type means raising this number.
    EXPECT_EQ(seen, 22u);
    EXPECT_EQ(std::string(DataArray<FPolygon>::GetStaticClass()->GetName()), "DataItem[FPolygon]");
    // A value class alone does not bring a record: SRect has a ValueWrap class but no data array,
    // and the lookup answers null.
    EXPECT_EQ(DataItemClass::Find(ValueWrap<SRect>::GetStaticClass()), nullptr);
}

TEST_F(DataArrayElementTest, BindingListsTheItemOnceAndReleasingUndoesIt) {
    ArrayTestUnit domain = ArrayTestUnit::Domain(3), values = ArrayTestUnit::Values<UInt32>();
    {
        // The inner block destroys the array before the last check, so that the references are
        // counted after its destructor has run.
        auto array = Make<UInt32>(domain, m_Item, &values);
        // Make has already bound these same units; this second call must not list the item or
        // count a reference again.
        array->InitDataObj(m_Item.get(), domain.get(), values.get());
        EXPECT_EQ(domain.itemsOut.size(), 1u);
        EXPECT_EQ(values.itemsIn.size(), 1u);
        EXPECT_EQ(domain.references, 1);

        // Another domain that unifies leaves the first in place; one that does not raises.
        ArrayTestUnit alike = ArrayTestUnit::Domain(3), other = ArrayTestUnit::Domain(4);
        array->InitDataObj(m_Item.get(), alike.get(), values.get());
        EXPECT_EQ(array->GetAbstrDomainUnit(), domain.get());
        EXPECT_NE(ErrorOf([&] { array->InitDataObj(m_Item.get(), other.get(), values.get()); }), "");
        EXPECT_EQ(alike.references + other.references, 0);

        // With interest set on the item, releasing also gives up one interest on each unit. Both
        // start at 1 here, as if the item had raised them, and so must end at 0.
        m_Item.interest = true;
        domain.interest = values.interest = 1;
        array->ReleaseUnits(m_Item.get());
        EXPECT_TRUE(domain.itemsOut.empty());
        EXPECT_TRUE(values.itemsIn.empty());
        EXPECT_EQ(domain.interest + values.interest, 0);
        EXPECT_EQ(array->GetAbstrDomainUnit(), nullptr);
        EXPECT_EQ(array->GetAbstrValuesUnit(), nullptr);
    }
    // Also covers a destructor that follows ReleaseUnits: a second release would make the sum
    // negative.
    EXPECT_EQ(domain.references + values.references, 0);
}

TEST_F(DataArrayElementTest, AValuesUnitOfAnotherTypeIsRefusedBeforeTheDomainIsTaken) {
    ArrayTestUnit domain = ArrayTestUnit::Domain(3), floats = ArrayTestUnit::Values<Float32>();
    ArrayTestUnit points = ArrayTestUnit::Values<FPoint>();
    // Created by hand because Make would bind the array at once, and the failing bind is what is
    // tested.
    std::unique_ptr<DataArray<FPolygon>> array(
        static_cast<DataArray<FPolygon>*>(DataArray<FPolygon>::GetStaticClass()->CreateObj()));
    EXPECT_NE(
        TextOf([&] { array->InitDataObj(m_Item.get(), domain.get(), floats.get()); }).find("cannot be casted to type"),
        std::string::npos);
    // The refusal leaves no trace on the domain: nothing listed and no reference taken, so the
    // same array can be bound again below.
    EXPECT_TRUE(domain.itemsOut.empty());
    EXPECT_EQ(domain.references, 0);
    array->InitDataObj(m_Item.get(), domain.get(), points.get()); // a polygon's values unit has its point type
    EXPECT_EQ(array->GetValuesUnit(), points.get());
    // Takes m_Item off the domain's list; otherwise the check for an empty list below would find
    // it there.
    array->ReleaseUnits(m_Item.get());

    ArrayTestItem endogenous;
    // An endogenous item is bound like any other but is not listed at its domain.
    endogenous.endogenous = true;
    auto made = Make<UInt8>(domain, endogenous);
    EXPECT_TRUE(domain.itemsOut.empty());
    made->ReleaseUnits(endogenous.get());
}

TEST_F(DataArrayElementTest, TheWholeArrayIsTileZeroOnlyWithOneTile) {
    ArrayTestUnit single = ArrayTestUnit::Domain(4), tiled = ArrayTestUnit::Tiled({{0, 2}, {2, 5}});
    auto one = Make<Int32>(single, m_Item);
    // With one tile both ways of asking lead to the same memory.
    EXPECT_EQ(one->GetDataRead(c_AllTiles).data(), one->GetDataRead(0).data());
    {
        // The lock remembers the tile as it was asked for, c_AllTiles, but is counted on tile 0.
        // Leaving the block gives the count back.
        auto locked = one->GetLockedDataWrite(c_AllTiles);
        EXPECT_EQ(locked.m_Lock.GetTile(), c_AllTiles);
        EXPECT_EQ(one->GetTileLockCounter(0), 1);
    }
    EXPECT_EQ(one->GetTileLockCounter(0), 0);

    ArrayTestItem item2;
    auto two = Make<Int32>(tiled, item2);
    EXPECT_EQ(two->GetNrTiles(), 2u);
    // The second tile runs from 2 up to but not including 5, so it has 3 elements.
    EXPECT_EQ(two->GetNrTileElements(1), 3u);
    // Each call is wrapped so that its error can be caught and checked separately. Finding and
    // summing are included because they too work on the whole array.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { two->GetDataRead(c_AllTiles); }, [&] { two->GetDataWrite(c_AllTiles); },
             [&] { two->GetLockedDataRead(c_AllTiles); }, [&] { two->GetLockedDataWrite(c_AllTiles); },
             [&] { two->FindPosOfUInt32(0); }, [&] { two->GetSumAsFloat64(); }})
        EXPECT_NE(TextOf(call).find("Operation does not support tiled data"), std::string::npos);
    // A refused lock must not leave a count behind.
    EXPECT_EQ(two->GetTileLockCounter(0), 0);
}

TEST_F(DataArrayElementTest, TileByteSizesFollowTheShapeOfTheType) {
    ArrayTestUnit d33 = ArrayTestUnit::Domain(33), d17 = ArrayTestUnit::Domain(17), d9 = ArrayTestUnit::Domain(9),
                  d10 = ArrayTestUnit::Domain(10), d3 = ArrayTestUnit::Domain(3);
    ArrayTestItem a, b, c, d, e, f;
    // Packed types are stored in whole blocks: 33 elements of 1 bit, 17 of 2 bits and 9 of 4 bits
    // take 33, 34 and 36 bits. That would fit in 5 bytes, but 8 are reported.
    EXPECT_EQ(Make<Bool>(d33, a)->GetNrTileBytes(0), 8u);
    EXPECT_EQ(Make<UInt2>(d17, b)->GetNrTileBytes(0), 8u);
    EXPECT_EQ(Make<UInt4>(d9, c)->GetNrTileBytes(0), 8u);
    EXPECT_EQ(Make<UInt32>(d10, d)->GetNrTileBytes(0), 40u);
    // Two 8-byte coordinates for each of 10 points.
    EXPECT_EQ(Make<DPoint>(d10, e)->GetNrTileBytes(0), 160u);
    auto strings = Make<SharedStr>(d3, f);
    strings->SetIndexedValue(0, SharedStr("abcd"));
    strings->SetIndexedValue(1, SharedStr("efg"));
    strings->SetIndexedValue(2, SharedStr("hij"));
    EXPECT_EQ(strings->GetNrTileElements(0), 3u);
    // Strings count 8 bytes for each of the 3 elements plus their characters, 4 + 3 + 3 = 10.
    EXPECT_EQ(strings->GetNrTileBytes(0), 3u * 8 + 10);
    // Strings have no plain run of elements to point at, so asking for its start raises.
    EXPECT_NE(TextOf([&] { strings->data_begin(0); }).find("data_begin"), std::string::npos);
}

TEST_F(DataArrayElementTest, AnIndexInNoTileReadsUndefinedAndCannotBeWritten) {
    ArrayTestUnit tiled = ArrayTestUnit::Tiled({{0, 100}, {200, 300}});
    auto array = Make<UInt32>(tiled, m_Item);
    // Index 250 lies in the second tile, which starts at 200, so it is stored there as element 50.
    array->SetIndexedValue(250, 7);
    EXPECT_EQ(array->GetDataRead(1)[50], 7u);
    // Index 150 falls in the gap between the tiles. Reading gives the undefined UInt32, all bits
    // set, while writing raises because there is no place to store the value.
    EXPECT_EQ(array->GetIndexedValue(150), 0xFFFFFFFFu);
    EXPECT_NE(TextOf([&] { array->SetIndexedValue(150, 7); }).find("Operation does not support tiled data"),
              std::string::npos);

    // With a single tile, an index outside it must not land in tile 0 either.
    ArrayTestUnit oneTile = ArrayTestUnit::Tiled({{10, 20}});
    ArrayTestItem item2;
    auto one = Make<UInt32>(oneTile, item2);
    EXPECT_NE(ErrorOf([&] { one->SetIndexedValue(5, 7); }), "");
    // If index 5 were taken as a position within tile 0, the 7 would appear here, at 10 + 5 = 15.
    // The loop then rules out all other places.
    EXPECT_EQ(one->GetIndexedValue(15), 0u);
    for (SizeT i = 10; i != 20; ++i)
        EXPECT_EQ(one->GetIndexedValue(i), 0u);

    ArrayTestUnit untiled = ArrayTestUnit::Domain(10);
    ArrayTestItem item3;
    // For an untiled domain the array tests the index itself. Ten elements end at index 9, so 10
    // is the first one refused, for reading as well as writing.
    auto ten = Make<UInt32>(untiled, item3);
    const std::string expected = "DataArray Error: Index 10 out of array-range (array.size = 10 )";
    EXPECT_NE(TextOf([&] { ten->GetIndexedValue(10); }).find(expected), std::string::npos);
    EXPECT_NE(TextOf([&] { ten->SetIndexedValue(10, 1); }).find(expected), std::string::npos);
}

TEST_F(DataArrayElementTest, SetNullStoresEachTypesUndefinedValue) {
    ArrayTestUnit domain = ArrayTestUnit::Domain(2);
    // Sized in advance: the arrays keep the addresses of their items, which a growing vector would
    // change.
    std::vector<ArrayTestItem> items(8);
    auto u8 = Make<UInt8>(domain, items[0]);
    auto i8 = Make<Int8>(domain, items[1]);
    auto i16 = Make<Int16>(domain, items[2]);
    auto f32 = Make<Float32>(domain, items[3]);
    auto sp = Make<SPoint>(domain, items[4]);
    auto u4 = Make<UInt4>(domain, items[5]);
    auto str = Make<SharedStr>(domain, items[6]);
    auto poly = Make<FPolygon>(domain, items[7]);
    // These three have a null that equals the initial content or looks empty, so they first get
    // another value to make the effect of SetNull visible.
    u4->SetIndexedValue(1, UInt4(9));
    str->SetIndexedValue(1, SharedStr("x"));
    poly->SetIndexedValue(1, FPolygon{FPoint(1, 2)});
    for (AbstrDataObject* object : std::vector<AbstrDataObject*>{u8.get(), i8.get(), i16.get(), f32.get(), sp.get(),
                                                                 u4.get(), str.get(), poly.get()})
        object->SetNull(1);
    // Unsigned types use their highest value as undefined, Int8 its lowest, and the wider signed
    // types and floats use -9999, for points in both coordinates.
    EXPECT_EQ(u8->GetIndexedValue(1), 255);
    EXPECT_EQ(i8->GetIndexedValue(1), -128);
    EXPECT_EQ(i16->GetIndexedValue(1), -9999);
    EXPECT_EQ(f32->GetIndexedValue(1), -9999.0f);
    EXPECT_EQ(sp->GetIndexedValue(1), SPoint(-9999, -9999));
    // A packed type has no value to spare for undefined, so it falls back to 0.
    EXPECT_EQ(u4->GetIndexedValue(1), UInt4(0));
    EXPECT_FALSE(str->GetIndexedValue(1).IsDefined());
    // The undefined string has no characters and is written as an empty quoted text, so these two
    // texts do not tell it from an empty string.
    EXPECT_EQ(str->GetValueAsCharArraySize(1), 0u);
    EXPECT_EQ(std::string(str->GetValueAsDataStr(1).view()), "''");
    EXPECT_TRUE(poly->GetIndexedValue(1).empty());
    EXPECT_EQ(poly->GetNrUndefinedValues(), 1u); // storage that grows holds empty, defined elements
}

TEST_F(DataArrayElementTest, EmptyStringsAreDefinedAndEmptyPolygonsAreNot) {
    ArrayTestUnit domain = ArrayTestUnit::Domain(3);
    // Strings keep empty and undefined apart, so only the second element counts as undefined. For
    // polygons, below, writing an empty one is the same as writing undefined.
    auto strings = Make<SharedStr>(domain, {SharedStr(""), SharedStr::Undefined(), SharedStr("it's")});
    EXPECT_TRUE(strings->GetIndexedValue(0).IsDefined());
    EXPECT_TRUE(strings->GetIndexedValue(0).empty());
    EXPECT_FALSE(strings->GetIndexedValue(1).IsDefined());
    EXPECT_EQ(strings->GetNrUndefinedValues(), 1u);
    EXPECT_EQ(std::string(strings->GetValueAsSharedStr(2).view()), "it's");
    // The plain text stays as it is, while the data text is quoted, including the quote inside it.
    EXPECT_EQ(std::string(strings->GetValueAsDataStr(2).view()), std::string(SingleQuote("it's").view()));
    EXPECT_NE(
        TextOf([&] { strings->GetValueAsFloat64(0); }).find("illegal numeric operation called on DataItem<String>"),
        std::string::npos);

    ArrayTestItem item2;
    auto polygons = Make<FPolygon>(domain, item2);
    polygons->SetIndexedValue(0, FPolygon{FPoint(1, 2), FPoint(3, 4)});
    polygons->SetIndexedValue(1, FPolygon{});
    EXPECT_EQ(polygons->GetNrUndefinedValues(), 1u); // the empty one written, not the one never written
    // The text of a polygon starts with its number of points.
    EXPECT_EQ(std::string(polygons->GetValueAsSharedStr(0).view()), "{2: {1, 2} {3, 4}}");
    EXPECT_EQ(polygons->GetIndexedValue(0), (FPolygon{FPoint(1, 2), FPoint(3, 4)}));
}

TEST_F(DataArrayElementTest, PackedValuesChangeOnlyTheirOwnBits) {
    ArrayTestUnit domain = ArrayTestUnit::Domain(16);
    auto array = Make<UInt2>(domain, m_Item);
    for (SizeT i = 0; i != 16; ++i)
        array->SetIndexedValue(i, UInt2(UInt8(i % 4)));
    // 7 is binary 111 and only its two lowest bits are kept, giving 3. Element 5 held 1 before;
    // its neighbours must still hold i % 4, which shows that no bit spilled over.
    array->SetIndexedValue(5, UInt2(7));
    for (SizeT i = 0; i != 16; ++i)
        EXPECT_EQ(UInt8(array->GetIndexedValue(i)), i == 5 ? 3 : i % 4) << i;
}

TEST_F(DataArrayElementTest, TextsOfElements) {
    ArrayTestUnit domain = ArrayTestUnit::Domain(2);
    auto bools = Make<Bool>(domain, {Bool(1), Bool(0)});
    char buffer[16];
    // A Bool reads "True" as a char array but "true" as data text and in a stream.
    EXPECT_TRUE(bools->GetValueAsCharArray(0, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "True");
    EXPECT_EQ(std::string(bools->GetValueAsDataStr(0).view()), "true");
    // The sizes leave out the closing zero: 4 for true and 5 for false.
    EXPECT_EQ(bools->GetValueAsCharArraySize(0), 4u);
    EXPECT_EQ(bools->GetValueAsCharArraySize(1), 5u);
    VectorOutStreamBuff sink;
    FormattedOutStream out(&sink);
    bools->WriteValue(out, 1);
    EXPECT_EQ(sink.view(), "false");

    ArrayTestItem item2, item3;
    auto numbers = Make<UInt32>(domain, item2);
    numbers->SetIndexedValue(0, 12345);
    numbers->SetNull(1);
    // Five digits and the closing zero need exactly 6 places.
    EXPECT_TRUE(numbers->GetValueAsCharArray(0, buffer, 6));
    EXPECT_STREQ(buffer, "12345");
    // The fill shows how far the next call writes. With room for 5, all digits are stored without
    // a closing zero, the result is false and the sixth place keeps its x.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_FALSE(numbers->GetValueAsCharArray(0, buffer, 5));
    EXPECT_EQ(std::string(buffer, 6), "12345x");
    EXPECT_FALSE(numbers->GetValueAsCharArray(1, buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "null");

    auto points = Make<SPoint>(domain, item3);
    points->SetIndexedValue(0, SPoint(3, 4));
    // The text has 6 characters, so 7 places hold it with its closing zero and 6 hold it without,
    // which returns false. With 5 a point raises, whereas a number that is cut off only returns
    // false.
    EXPECT_TRUE(points->GetValueAsCharArray(0, buffer, 7));
    EXPECT_STREQ(buffer, "{3, 4}");
    EXPECT_FALSE(points->GetValueAsCharArray(0, buffer, 6));
    EXPECT_NE(TextOf([&] { points->GetValueAsCharArray(0, buffer, 5); }).find("unexpected end of stream"),
              std::string::npos);
}

TEST_F(DataArrayElementTest, BoxedValuesAreOfTheArraysOwnType) {
    ArrayTestUnit domain = ArrayTestUnit::Domain(2);
    auto array = Make<DPoint>(domain, m_Item);
    std::unique_ptr<AbstrValue> value(array->CreateAbstrValue());
    EXPECT_EQ(value->GetValueClass(), ValueWrap<DPoint>::GetStaticClass());
    static_cast<ValueWrap<DPoint>&>(*value).Set(DPoint(1.5, 2.5));
    array->SetAbstrValue(1, *value);
    // A second box, so that the value compared comes from the array and not from the box that was
    // written.
    std::unique_ptr<AbstrValue> back(array->CreateAbstrValue());
    array->GetAbstrValue(1, *back);
    EXPECT_EQ(static_cast<ValueWrap<DPoint>&>(*back).Get(), DPoint(1.5, 2.5));
}

TEST_F(DataArrayElementTest, TileFileNames) {
    // Each tile gets its own file in a folder named after the data file without its extension. The
    // name is t and the tile number in lower-case hexadecimal: 10 gives ta, 255 gives tff and 4096
    // gives t1000.
    EXPECT_EQ(std::string(detail::TileFileName(SharedStr("cache/abc.keldata"), 10, true).view()),
              "cache/abc/ta.keldata");
    EXPECT_EQ(std::string(detail::TileFileName(SharedStr("cache/abc.keldata"), 255, true).view()),
              "cache/abc/tff.keldata");
    EXPECT_EQ(std::string(detail::TileFileName(SharedStr("cache/abc.keldata"), 4096, true).view()),
              "cache/abc/t1000.keldata");
    // Without an extension the dot remains at the end.
    EXPECT_EQ(std::string(detail::TileFileName(SharedStr("cache/x"), 0, true).view()), "cache/x/t0.");
    // The dot in the folder name does not start an extension; only the part after the last slash
    // is looked at.
    EXPECT_EQ(std::string(detail::TileFileName(SharedStr("ca.che/x"), 0, true).view()), "ca.che/x/t0.");
    // With false as last argument the name is returned unchanged and the tile number plays no
    // part.
    EXPECT_EQ(std::string(detail::TileFileName(SharedStr("cache/abc.keldata"), 0, false).view()), "cache/abc.keldata");
}

TEST_F(DataArrayElementTest, TileLocksCountFromManyThreads) {
    ArrayTestUnit domain = ArrayTestUnit::Tiled({{0, 10}, {10, 20}});
    auto array = Make<UInt16>(domain, m_Item);
    std::vector<std::thread> threads;
    // Four threads work on each of the two tiles, so every counter is changed by several threads
    // at the same time.
    for (int i = 0; i != 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k != 2000; ++k) {
                TileLock lock(array.get(), tile_id(i % 2));
                // A copy holds a count of its own, and both are given back at the end of each
                // round. Each tile sees 4 * 2000 * 2 = 16000 locks and as many releases, so a
                // single lost update leaves a counter that is not 0.
                TileLock copy(lock); // NOLINT(performance-unnecessary-copy-initialization): copying is the test
            }
        });
    // The counters are final only after all threads have ended.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(array->GetTileLockCounter(0), 0);
    EXPECT_EQ(array->GetTileLockCounter(1), 0);
}

} // namespace
