#include "tree/units/Unit.h"

#include "core/objects/ValueWrap.h"
#include "core/streams/BinaryStream.h"
#include "core/streams/MemoryBuffers.h"
#include "support/ErrorText.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitMetric.h"
#include "tree/units/UnitProcessor.h"
#include "tree/units/UnitProjection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kel;
using kel::test::ErrorOf;
using kel::test::TextOf;

namespace {

bool Contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

/// A configuration root that is closed after each test, and units made below it.
class UnitTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Services = GetDataItemServices();
        m_Root = TreeItem::CreateConfigRoot(TokenID("unRoot"));
    }
    void TearDown() override {
        SetDataItemServices(m_Services);
        m_Root->EnableAutoDelete();
        m_Root.reset();
    }

    DataItemServices m_Services; ///< the services in use before the test, which tests may replace

    template <typename T>
    Unit<T>* Make(const char* name) {
        return static_cast<Unit<T>*>(Unit<T>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
    }

    SharedPtr<TreeItem> m_Root;
};

/// Stands in for the data items over a domain: counts the adaptations and notes the order.
struct AdaptLog {
    static std::vector<const TreeItem*>& Calls() {
        static std::vector<const TreeItem*> calls;
        return calls;
    }
    static void Adapt(const TreeItem* item) { Calls().push_back(item); }
};

} // namespace

TEST_F(UnitTreeTest, NewUnitsHaveTheEmptyRangeAndAnUndefinedCount) {
    Unit<UInt32>* u = Make<UInt32>("unNew");
    EXPECT_EQ(u->GetRangeDirect(), Range<UInt32>(0xFFFFFFFF, 0));
    EXPECT_EQ(std::string(u->GetRangeAsStr().view()), "[null, 0) ");
    EXPECT_EQ(u->GetCount(false), c_UndefinedCount);
    EXPECT_TRUE(Contains(TextOf([&] { u->GetCount(); }), "Cardinality is undefined"));
    EXPECT_FALSE(u->IsTiled());
    EXPECT_EQ(u->GetNrTiles(), 1u);
    EXPECT_EQ(u->GetMetric(), nullptr);
    EXPECT_EQ(std::string(u->GetSignature().view()), "unit<UInt32>");
    EXPECT_STREQ(u->GetDynamicClass()->GetName(), "Unit<UInt32>");
    EXPECT_STREQ(Unit<UInt32>::GetStaticClass()->GetDynamicClass()->GetName(), "UNIT");
}

TEST_F(UnitTreeTest, OrdinalUnitsCountAndNumberTheirElements) {
    Unit<UInt32>* u = Make<UInt32>("unOrd");
    u->SetRange(Range<UInt32>(10, 20));
    EXPECT_EQ(u->GetCount(), 10u);
    EXPECT_EQ(static_cast<ValueWrap<UInt32>&>(*u->CreateAbstrValueAtIndex(3)).Get(), 13u);
    EXPECT_EQ(static_cast<ValueWrap<UInt32>&>(*u->CreateAbstrValueAtIndex(c_NoPosition)).Get(), 0xFFFFFFFFu);
    EXPECT_EQ(u->GetIndexForAbstrValue(ValueWrap<UInt32>(13)), 3u);
    EXPECT_EQ(u->GetIndexForAbstrValue(ValueWrap<UInt32>(20)), c_NoPosition);
    EXPECT_EQ(u->GetIndexForAbstrValue(ValueWrap<UInt32>(0xFFFFFFFF)), c_NoPosition);
    EXPECT_EQ(u->GetDimSize(0), 10u);
    EXPECT_EQ(u->GetTileFirstIndex(c_AllTiles), 0u);
    // An empty unit's one tile starts at 0 too, though 0 is no element of it.
    Unit<UInt32>* empty = Make<UInt32>("unEmpty");
    empty->SetCount(0);
    EXPECT_EQ(empty->GetTileFirstIndex(0), 0u);
    EXPECT_EQ(empty->GetTileCount(0), 0u);
    u->ValidateCount(10);
    EXPECT_TRUE(
        Contains(TextOf([&] { u->ValidateCount(11); }), "ValidateCount(11) failed because current count is 10"));
    // a range whose count is past what a domain counts is refused as such, not as a count of 4294967295
    Unit<UInt32>* huge = Make<UInt32>("unHuge");
    huge->SetRange(Range<UInt32>(0, 0xFFFFFFFF));
    const std::string refusal = TextOf([&] { huge->ValidateCount(3); });
    EXPECT_TRUE(Contains(refusal, "Cardinality is undefined")) << refusal;
    EXPECT_FALSE(Contains(refusal, "4294967295")) << refusal;
    u->Split(c_AllTiles, 5);
    EXPECT_EQ(u->GetRangeDirect(), Range<UInt32>(0, 15));
    u->Merge(c_AllTiles, 5);
    EXPECT_EQ(u->GetRangeDirect(), Range<UInt32>(0, 10));
    // Shrinking below zero would wrap: refused, and the unit stays as it was.
    EXPECT_TRUE(Contains(TextOf([&] { u->Merge(c_AllTiles, 11); }), "Merge(11)"));
    EXPECT_EQ(u->GetCount(), 10u);
}

TEST_F(UnitTreeTest, SmallCountsThatDoNotFitTheTypeAreRefused) {
    Unit<UInt8>* u8 = Make<UInt8>("unSmall");
    u8->SetCount(255);
    EXPECT_EQ(u8->GetCount(), 255u);
    EXPECT_FALSE(u8->EndsPastTop());
    // 300 rows of UInt8 would otherwise become 44.
    EXPECT_TRUE(Contains(TextOf([&] { u8->SetCount(300); }), "SetCount(300): a unit of UInt8 holds at most 256"));
    EXPECT_TRUE(Contains(TextOf([&] { u8->MakeTiledUnitFromSize(300, 10); }), "SetCount(300)"));
    EXPECT_EQ(u8->GetCount(), 255u);
    Unit<UInt16>* u16 = Make<UInt16>("unSmall16");
    u16->MakeTiledUnitFromSize(1000, 4096);
    EXPECT_EQ(u16->GetRangeDirect(), Range<UInt16>(0, 1000));
    EXPECT_FALSE(u16->IsTiled());
}

// A byte unit counts all 256 values, as the palette of an 8-bit image needs: its bounds read [0, 255) and the
// last element, beyond them, has the undefined value. Every way to a count or a range says so, and the stored
// range keeps it.
TEST_F(UnitTreeTest, AByteUnitCanCountEveryByte) {
    Unit<UInt8>* u8 = Make<UInt8>("unAll8");
    u8->SetCount(255);
    u8->Split(c_AllTiles, 1);
    EXPECT_EQ(u8->GetCount(), 256u);
    EXPECT_EQ(u8->GetShape().count, 256u);
    EXPECT_TRUE(u8->EndsPastTop());
    EXPECT_EQ(u8->GetRangeDirect(), Range<UInt8>(0, 255));
    EXPECT_EQ(std::string(u8->GetRangeAsStr().c_str()), "[0, 256) ");
    Float64 lower = -1, upper = -1;
    u8->GetRangeAsFloat64(&lower, &upper);
    EXPECT_EQ(lower, 0.0);
    EXPECT_EQ(upper, 256.0);
    EXPECT_EQ(u8->GetIndexForAbstrValue(ValueWrap<UInt8>(254)), 254u);
    EXPECT_EQ(u8->GetIndexForAbstrValue(ValueWrap<UInt8>(255)), c_NoPosition);
    EXPECT_TRUE(Contains(TextOf([&] { u8->Split(c_AllTiles, 1); }), "Split(1): the count 257"));
    EXPECT_TRUE(Contains(TextOf([&] { u8->SetCount(257); }), "SetCount(257)"));
    EXPECT_EQ(u8->GetCount(), 256u);

    // Stored and read back, the range still counts 256; a plain range of the same bounds counts 255.
    std::vector<char> stored;
    u8->StoreRangeBytes(stored);
    Unit<UInt8>* back = Make<UInt8>("unAll8Back");
    back->LoadRangeBytes(stored);
    EXPECT_EQ(back->GetCount(), 256u);
    u8->Merge(c_AllTiles, 1);
    EXPECT_EQ(u8->GetCount(), 255u);
    EXPECT_EQ(u8->GetRangeDirect(), Range<UInt8>(0, 255));
    u8->SetRangeAsFloat64(256, 10);
    EXPECT_EQ(u8->GetCount(), 246u);
    u8->SetRange(Range<UInt8>(0, 255));
    EXPECT_EQ(u8->GetCount(), 255u);

    Unit<UInt16>* u16 = Make<UInt16>("unAll16");
    u16->SetCount(65536);
    EXPECT_EQ(u16->GetCount(), 65536u);
    EXPECT_TRUE(Contains(TextOf([&] { u16->SetCount(65537); }), "holds at most 65536"));
}

TEST_F(UnitTreeTest, RangesFromDoublesConvertAndOrderTheirBounds) {
    Unit<UInt8>* u8 = Make<UInt8>("unDbl8");
    u8->SetRangeAsFloat64(10.7, 2.2);
    EXPECT_EQ(u8->GetRangeDirect(), Range<UInt8>(2, 10));
    u8->SetRangeAsFloat64(-1, 300);
    EXPECT_EQ(u8->GetRangeDirect(), Range<UInt8>(255, 255));
    EXPECT_EQ(u8->GetCount(), c_UndefinedCount);
    Unit<Float32>* f = Make<Float32>("unDblF");
    f->SetRangeAsFloat64(5, 1e40);
    EXPECT_EQ(f->GetRangeDirect(), Range<Float32>(-9999, 5));
    Unit<Int64>* i = Make<Int64>("unDbl64");
    i->SetRangeAsFloat64(-3.5, 1e10);
    Float64 lower = 0, upper = 0;
    i->GetRangeAsFloat64(&lower, &upper);
    EXPECT_EQ(lower, -3.0);
    EXPECT_EQ(upper, 1e10);
    i->GetRangeAsFloat64(nullptr, nullptr);
}

TEST_F(UnitTreeTest, IntegerUnitsTellTheirDataItemsBeforeAndAfterARangeChange) {
    SetDataItemServices(DataItemServices{nullptr, nullptr, &AdaptLog::Adapt});
    AdaptLog::Calls().clear();
    Unit<UInt32>* u = Make<UInt32>("unDomain");
    TreeItem* first = m_Root->CreateItem(TokenID("unData1"));
    TreeItem* second = m_Root->CreateItem(TokenID("unData2"));
    u->AddDataItemOut(first);
    u->AddDataItemOut(second);
    u->SetRange(Range<UInt32>(0, 5)); // the first setting: nothing is over it yet
    EXPECT_TRUE(AdaptLog::Calls().empty());
    u->SetRange(Range<UInt32>(0, 7));
    EXPECT_EQ(AdaptLog::Calls(), (std::vector<const TreeItem*>{second, first, second, first}));
    // A Float64 unit never tells.
    AdaptLog::Calls().clear();
    Unit<Float64>* f = Make<Float64>("unDomainF");
    f->AddDataItemOut(first);
    f->SetRange(Range<Float64>(0, 1));
    f->SetRange(Range<Float64>(0, 2));
    EXPECT_TRUE(AdaptLog::Calls().empty());
    // Split passes its tile, which tells even before the first whole range.
    Unit<UInt32>* fresh = Make<UInt32>("unDomainS");
    fresh->AddDataItemOut(first);
    fresh->SetRange(Range<UInt32>(0, 3), 0);
    EXPECT_EQ(AdaptLog::Calls().size(), 2u);
}

TEST_F(UnitTreeTest, RegistriesKeepHolesUntilTheLastItemLeaves) {
    Unit<UInt32>* u = Make<UInt32>("unReg");
    TreeItem* a = m_Root->CreateItem(TokenID("unRegA"));
    TreeItem* b = m_Root->CreateItem(TokenID("unRegB"));
    EXPECT_EQ(u->GetNrDataItemsIn(), 0u);
    EXPECT_EQ(u->GetNrDataItemsOut(), 0u);
    const SizeT slotA = u->AddDataItemIn(a);
    const SizeT slotB = u->AddDataItemIn(b);
    EXPECT_NE(slotA, slotB);
    u->RemoveDataItemIn(a, slotA);
    EXPECT_EQ(u->GetNrDataItemsIn(), 2u);
    EXPECT_EQ(u->GetDataItemIn(0), nullptr);
    EXPECT_EQ(u->GetDataItemIn(1), b);
    u->RemoveDataItemIn(a, slotA); // not registered any more: nothing changes
    u->RemoveDataItemIn(a, slotB); // a slot that holds another item: nothing changes
    u->RemoveDataItemIn(b, 0);
    u->RemoveDataItemIn(b, 7);
    EXPECT_EQ(u->GetNrDataItemsIn(), 2u);
    EXPECT_EQ(u->GetDataItemIn(1), b);
    u->RemoveDataItemIn(b, slotB);
    EXPECT_EQ(u->GetNrDataItemsIn(), 0u);
    EXPECT_EQ(u->GetNrDataItemsOut(), 0u);
}

TEST_F(UnitTreeTest, OrdinalUnitsCutThemselvesIntoTilesAndFindTheTileOfAnElement) {
    Unit<UInt32>* u = Make<UInt32>("unTiled");
    u->MakeTiledUnitFromSize(100000, 40000);
    ASSERT_TRUE(u->IsTiled());
    ASSERT_EQ(u->GetNrTiles(), 3u);
    EXPECT_EQ(u->GetTileCount(0), 33792u);
    EXPECT_EQ(u->GetTileCount(2), 32416u);
    EXPECT_EQ(u->GetCount(), 100000u);
    EXPECT_EQ(u->GetCount(true, 1), 33792u);
    EXPECT_EQ(u->GetTileFirstIndex(2), 67584u);
    SizeT index = 33800;
    EXPECT_EQ(u->GetTileID(index), 1u);
    EXPECT_EQ(index, 8u);
    index = 100000;
    EXPECT_EQ(u->GetTileID(index), c_NoPosition);
    EXPECT_EQ(index, 100000u);
    EXPECT_TRUE(Contains(TextOf([&] {
                             UInt32 tile = c_AllTiles;
                             u->CheckTileId(tile);
                         }),
                         "Operation does not support tiled data"));
    UInt32 tile = 2;
    u->CheckTileId(tile);
    EXPECT_EQ(tile, 2u);

    // A unit that refers to a tiled unit answers from that unit's tiles.
    Unit<UInt32>* ref = Make<UInt32>("unTiledRef");
    ref->SetReferredItem(u);
    EXPECT_TRUE(ref->IsTiled());
    EXPECT_EQ(ref->GetNrTiles(), 3u);
    EXPECT_EQ(ref->GetCount(), 100000u);
    // So does one at the end of a longer chain, also when asked for count and tiles at once.
    Unit<UInt32>* chained = Make<UInt32>("unTiledChained");
    chained->SetReferredItem(ref);
    const AbstrUnit::Shape shape = chained->GetShape();
    EXPECT_EQ(shape.count, 100000u);
    EXPECT_EQ(shape.nrTiles, 3u);
    EXPECT_EQ(chained->GetNrTiles(), 3u);

    // Invalidation drops the unit's own tiles; its range stays until it is determined again.
    Unit<UInt32>* dropped = Make<UInt32>("unTiledDrop");
    dropped->MakeTiledUnitFromSize(5000, 1000);
    ASSERT_TRUE(dropped->IsTiled());
    dropped->Invalidate();
    EXPECT_FALSE(dropped->IsTiled());

    Unit<UInt32>* plain = Make<UInt32>("unUntiled");
    plain->SetRange(Range<UInt32>(0, 10));
    tile = c_AllTiles;
    plain->CheckTileId(tile);
    EXPECT_EQ(tile, 0u);
    plain->MakeTiledUnitFromSize(0, 100); // no elements: no tiles, no division by zero
    EXPECT_FALSE(plain->IsTiled());
    EXPECT_EQ(plain->GetCount(), 0u);
}

TEST_F(UnitTreeTest, StoredRangesCarryTheirTilesLastFirstAndReadBackInOrder) {
    Unit<UInt32>* u = Make<UInt32>("unStored");
    u->MakeTiledUnitFromSize(5000, 1000);
    std::vector<char> bytes;
    u->StoreRangeBytes(bytes);
    ASSERT_EQ(bytes.size(), 8u + 4u + 5u * 8u);
    // The last tile comes first.
    UInt32 firstStored[2];
    std::memcpy(firstStored, bytes.data() + 12, 8);
    EXPECT_EQ(firstStored[0], 4000u);
    EXPECT_EQ(firstStored[1], 5000u);

    Unit<UInt32>* back = Make<UInt32>("unStoredBack");
    back->LoadRangeBytes(bytes);
    EXPECT_TRUE(back->IsDataInMem());
    ASSERT_EQ(back->GetNrTiles(), 5u);
    for (UInt32 t = 0; t != 5; ++t)
        EXPECT_EQ(back->GetRange(t), Range<UInt32>(t * 1000, t * 1000 + 1000));

    // An untiled unit stores -1 tiles, and reading that drops a tile list.
    Unit<UInt32>* untiled = Make<UInt32>("unStoredPlain");
    untiled->SetRange(Range<UInt32>(3, 9));
    untiled->StoreRangeBytes(bytes);
    ASSERT_EQ(bytes.size(), 12u);
    back->LoadRangeBytes(bytes);
    EXPECT_FALSE(back->IsTiled());
    EXPECT_EQ(back->GetRangeDirect(), Range<UInt32>(3, 9));

    // A stream that announces 131072 tiles is refused before any tile is read.
    std::vector<char> damaged(12);
    const UInt32 header[3] = {0, 10, 131072};
    std::memcpy(damaged.data(), header, 12);
    EXPECT_TRUE(Contains(TextOf([&] { back->LoadRangeBytes(damaged); }), "131072 tiles exceeds"));
    // A stream cut short is an error, not a read past its end.
    std::vector<char> cut(bytes.begin(), bytes.begin() + 6);
    EXPECT_NE(ErrorOf([&] { back->LoadRangeBytes(cut); }), "");
    EXPECT_NE(ErrorOf([&] { back->LoadRange(nullptr); }), "");
}

TEST_F(UnitTreeTest, PointUnitsNumberTheirCellsRowByRow) {
    Unit<IPoint>* u = Make<IPoint>("unGrid");
    u->SetRangeAsIPoint(0, 0, 3, 4);
    EXPECT_EQ(u->GetCount(), 12u);
    EXPECT_EQ(static_cast<ValueWrap<IPoint>&>(*u->CreateAbstrValueAtIndex(5)).Get(), IPoint(1, 1));
    EXPECT_EQ(u->GetIndexForAbstrValue(ValueWrap<IPoint>(IPoint(1, 1))), 5u);
    EXPECT_EQ(u->GetDimSize(0), 3u);
    EXPECT_EQ(u->GetDimSize(1), 4u);
    EXPECT_EQ(u->GetNrDims(), 2u);
    u->SetRangeAsIPoint(0, 0, 70000, 70000);
    EXPECT_TRUE(Contains(TextOf([&] { u->GetCount(); }), "Overflow in multiplication"));

    // A wide SPoint grid: extents in 64 bits, not in the coordinate's 16.
    Unit<SPoint>* s = Make<SPoint>("unWide");
    s->SetRangeAsIPoint(-30000, 0, 30000, 2);
    EXPECT_EQ(s->GetDimSize(0), 60000u);
    EXPECT_EQ(s->GetCount(), 120000u);

    // Tiles from stored range data: the tile of a cell and its index in the tile.
    Unit<WPoint>* w = Make<WPoint>("unWTiles");
    w->SetRangeAsIPoint(0, 0, 4, 6);
    std::vector<Range<WPoint>> tiles;
    for (UInt16 r = 0; r != 4; r += 2)
        for (UInt16 c = 0; c != 6; c += 3)
            tiles.emplace_back(WPoint(r, c), WPoint(UInt16(r + 2), UInt16(c + 3)));
    w->SetTiles(std::make_unique<TileRangeList<WPoint>>(tiles));
    EXPECT_EQ(w->GetNrTiles(), 4u);
    SizeT index = 6 * 3 + 4; // the cell (3, 4)
    EXPECT_EQ(w->GetTileID(index), 3u);
    EXPECT_EQ(index, 3u * 1 + 1); // row 1, column 1 of a tile three wide
    EXPECT_EQ(w->GetTileSizeAsIRect(1), IRect(IPoint(0, 3), IPoint(2, 6)));
    EXPECT_EQ(w->GetTileCount(2), 6u);
}

TEST_F(UnitTreeTest, PointRangesConvertTheirCornersBothWays) {
    Unit<IPoint>* i = Make<IPoint>("unCornersI");
    i->SetRangeAsIPoint(5, 1, 0, 3);
    EXPECT_EQ(i->GetRangeDirect(), IRect(IPoint(0, 1), IPoint(5, 3)));
    i->SetRangeAsDPoint(0.5, 0.5, 2.5, 3.2);
    EXPECT_EQ(i->GetRangeDirect(), IRect(IPoint(0, 0), IPoint(3, 4)));
    i->SetRangeAsDPoint(3, 0, 1, 5);
    EXPECT_EQ(i->GetRangeDirect(), IRect(IPoint(1, 0), IPoint(3, 5)));

    // A corner that the coordinates cannot hold would become the undefined coordinate: the unit would then span
    // the rows from 10 up to 65535, or no columns, or from -9999 on, and look like a grid all the same. It is
    // refused, naming the range and the type, and the unit keeps the range it had.
    Unit<WPoint>* w = Make<WPoint>("unCornersW");
    w->SetRangeAsIPoint(0, 0, 65535, 2);
    EXPECT_EQ(w->GetCount(), 2u * 65535u);
    Unit<SPoint>* s = Make<SPoint>("unCornersS");
    s->SetRangeAsDPoint(-32768, -1.5, 32766.5, 2);
    EXPECT_EQ(s->GetRangeDirect(), SRect(SPoint(-32768, -2), SPoint(32767, 2)));
    s->SetRangeAsDPoint(-9999, -9999, -9999, -9999); // undefined corners stay what they ask for
    EXPECT_EQ(s->GetRangeDirect(), SRect(SPoint(-9999, -9999), SPoint(-9999, -9999)));
    s->SetRangeAsIPoint(0, 0, 2, 3);
    const struct {
        AbstrUnit* unit;
        std::function<void(AbstrUnit*)> set;
        const char* message;
    } refused[] = {
        {w, [](AbstrUnit* u) { u->SetRangeAsIPoint(-1, 0, 10, 10); },
         "Range [{-1, 0}, {10, 10}) lies outside the values of WPoint"},
        {w, [](AbstrUnit* u) { u->SetRangeAsIPoint(0, 0, 65536, 1); }, "{65536, 1}) lies outside the values of WPoint"},
        {w, [](AbstrUnit* u) { u->SetRangeAsDPoint(0.5, -0.5, 2.5, 3.0); }, "lies outside the values of WPoint"},
        {s, [](AbstrUnit* u) { u->SetRangeAsDPoint(-1.5, -2.5, 1.5, 40000.0); },
         "Range [{-1.5, -2.5}, {1.5, 40000}) lies outside the values of SPoint"},
        {s, [](AbstrUnit* u) { u->SetRangeAsDPoint(0, 0, 32767.5, 1); }, "lies outside the values of SPoint"},
        {s, [](AbstrUnit* u) { u->SetRangeAsIPoint(0, 0, 50000, 50000); }, "{50000, 50000}) lies outside"},
        {Make<UPoint>("unCornersUn"), [](AbstrUnit* u) { u->SetRangeAsIPoint(-5, 0, 3, 3); },
         "lies outside the values of UPoint"},
    };
    for (const auto& c : refused) {
        const std::string before(c.unit->GetRangeAsStr().view());
        EXPECT_TRUE(Contains(TextOf([&] { c.set(c.unit); }), c.message)) << c.message;
        EXPECT_EQ(std::string(c.unit->GetRangeAsStr().view()), before) << c.message;
    }
    EXPECT_EQ(s->GetCount(), 6u);

    Unit<DPoint>* d = Make<DPoint>("unCornersD");
    d->SetRangeAsDPoint(-0.5, 1.7, 3e9, 4.2);
    Int32 c[4] = {1, 1, 1, 1};
    d->GetRangeAsIPoint(&c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(std::vector<Int32>(c, c + 4), (std::vector<Int32>{0, 1, -9999, 4}));
    EXPECT_EQ(d->GetRangeAsDRect(), DRect(DPoint(-0.5, 1.7), DPoint(3e9, 4.2)));

    Unit<FPoint>* f = Make<FPoint>("unCornersF");
    f->SetMaxRange();
    EXPECT_EQ(f->GetRangeDirect().first, FPoint(-3.4028235e38f, -3.4028235e38f));
    EXPECT_EQ(f->GetRangeDirect().second, FPoint(3.4028235e38f, 3.4028235e38f));

    // The rectangle of a unit without range leaves the empty integer rectangle as it was made.
    Unit<UPoint>* u = Make<UPoint>("unCornersU");
    EXPECT_EQ(u->GetTileSizeAsIRect(c_AllTiles), IRect());
}

TEST_F(UnitTreeTest, FixedStringAndSignedUnitsAnswerWhatTheirTypeHas) {
    EXPECT_EQ(Make<UInt4>("unFix4")->GetCount(), 16u);
    EXPECT_EQ(Make<UInt2>("unFix2")->GetCount(), 4u);
    Unit<Bool>* b = Make<Bool>("unFixB");
    EXPECT_EQ(b->GetCount(), 2u);
    Float64 lower = -1, upper = -1;
    b->GetRangeAsFloat64(&lower, &upper);
    EXPECT_EQ(lower, 0.0);
    EXPECT_EQ(upper, 2.0);
    EXPECT_EQ(static_cast<ValueWrap<Bool>&>(*b->CreateAbstrValueAtIndex(c_NoPosition)).Get(), Bool(0));
    EXPECT_EQ(static_cast<ValueWrap<Bool>&>(*b->CreateAbstrValueAtIndex(7)).Get(), Bool(1));
    EXPECT_EQ(b->GetIndexForAbstrValue(ValueWrap<Bool>(Bool(1))), 1u);
    Unit<Void>* v = Make<Void>("unFixV");
    EXPECT_EQ(v->GetCount(), 1u);
    EXPECT_EQ(v->GetNrDims(), 0u);
    Unit<SharedStr>* s = Make<SharedStr>("unFixS");
    EXPECT_EQ(s->GetNrDims(), 1u);
    EXPECT_EQ(s->GetCount(), 0u);
    EXPECT_FALSE(s->IsRanged());
    EXPECT_TRUE(Contains(TextOf([&] { s->GetRangeAsFloat64(&lower, &upper); }), "GetRangeAsFloat64"));
    Unit<Int32>* i = Make<Int32>("unFixI");
    EXPECT_TRUE(i->IsRanged());
    EXPECT_FALSE(i->IsIndexable());
    for (auto call :
         {+[](AbstrUnit* u) { u->SetCount(3); }, +[](AbstrUnit* u) { u->Split(c_AllTiles, 1); },
          +[](AbstrUnit* u) { u->Merge(c_AllTiles, 1); }, +[](AbstrUnit* u) { u->MakeTiledUnitFromSize(10, 5); }})
        EXPECT_NE(ErrorOf([&] { call(i); }), "");
    EXPECT_TRUE(Contains(TextOf([&] { i->SetCount(3); }), "SetCount"));

    const bool indexable[] = {Make<UInt8>("unIx1")->IsIndexable(),
                              Make<SPoint>("unIx2")->IsIndexable(),
                              b->IsIndexable(),
                              v->IsIndexable(),
                              !Make<Float64>("unIx3")->IsIndexable(),
                              !Make<DPoint>("unIx4")->IsIndexable(),
                              !s->IsIndexable()};
    for (bool ok : indexable)
        EXPECT_TRUE(ok);
}

TEST_F(UnitTreeTest, MetricsAndProjectionsComeFromTheReferredUnit) {
    Unit<DPoint>* base = Make<DPoint>("unProjBase");
    Unit<DPoint>* projected = Make<DPoint>("unProj");
    SharedPtr<const UnitProjection> projection(new UnitProjection(base, DPoint(1, 2), DPoint(10, 10)));
    projected->SetProjection(projection.get());
    EXPECT_EQ(projected->GetProjection(), projection.get());
    Unit<DPoint>* ref = Make<DPoint>("unProjRef");
    ref->SetReferredItem(projected);
    EXPECT_EQ(ref->GetProjection(), projection.get());
    EXPECT_EQ(ref->GetProjectionStr(), projected->GetProjectionStr());

    SharedPtr<UnitMetric> metric(new UnitMetric);
    metric->SetBaseUnit(SharedStr("m"), 1);
    Unit<Float64>* measured = Make<Float64>("unMeasured");
    measured->SetMetric(metric.get());
    Unit<Float64>* refMeasured = Make<Float64>("unMeasuredRef");
    refMeasured->SetReferredItem(measured);
    EXPECT_EQ(refMeasured->GetMetric(), metric.get());
    EXPECT_EQ(std::string(refMeasured->GetFormattedMetricStr().view()), " [m]");
    refMeasured->SetMetric(nullptr); // its own only
    EXPECT_EQ(measured->GetMetric(), metric.get());
    EXPECT_EQ(std::string(Make<Float64>("unNoMetric")->GetFormattedMetricStr().view()), "");
    SharedPtr<UnitMetric> percent(new UnitMetric);
    percent->SetFactor(0.01);
    measured->SetMetric(percent.get());
    EXPECT_EQ(std::string(measured->GetFormattedMetricStr().view()), "%");
    EXPECT_EQ(std::string(measured->GetMetricAndProjectionStr().view()), "%");
}

TEST_F(UnitTreeTest, FormatsAreSetReplacedAndCleared) {
    Unit<Float64>* u = Make<Float64>("unFmt");
    EXPECT_TRUE(u->GetFormat().empty());
    u->SetFormat(TokenID::GetEmptyID());
    EXPECT_FALSE(u->GetTSF(TSF_FormatSet));
    u->SetFormat(TokenID("unFmtA"));
    u->SetFormat(TokenID("unFmtB"));
    EXPECT_EQ(u->GetFormat(), TokenID("unFmtB"));
    EXPECT_TRUE(u->GetTSF(TSF_FormatSet));
    u->SetFormat(TokenID::GetEmptyID());
    EXPECT_TRUE(u->GetFormat().empty());
    EXPECT_FALSE(u->GetTSF(TSF_FormatSet));
}

namespace {
/// Handles the UInt32 and IPoint units; every other type keeps the default and is refused.
struct NamingProcessor : UnitProcessor {
    mutable std::string seen;
    void Visit(const Unit<UInt32>* u) const override { seen = std::string("UInt32 ") + u->GetName(); }
    void Visit(const Unit<IPoint>* u) const override { seen = std::string("IPoint ") + u->GetName(); }
};
} // namespace

TEST_F(UnitTreeTest, ProcessorsReceiveTheUnitAsItsOwnType) {
    NamingProcessor processor;
    Make<UInt32>("unVisitA")->AcceptUnitProcessor(processor);
    EXPECT_EQ(processor.seen, "UInt32 unVisitA");
    const AbstrUnit* grid = Make<IPoint>("unVisitB");
    grid->AcceptUnitProcessor(processor);
    EXPECT_EQ(processor.seen, "IPoint unVisitB");
    EXPECT_TRUE(Contains(TextOf([&] { Make<Float32>("unVisitC")->AcceptUnitProcessor(processor); }), "Visit"));
}

namespace {
/// A chained processor: Apply<T> runs for the listed types only.
struct ChainBase : UnitProcessor {
    mutable std::string seen;
    template <typename T>
    void Apply(const Unit<T>* u) const {
        seen = std::string(value_traits<T>::name) + " " + u->GetName();
    }
};
using SmallIntegers = VisitorChain<ChainBase, type_list<UInt8, UInt16, UInt32>>;
} // namespace

TEST_F(UnitTreeTest, ChainedProcessorsHandleTheirListAndRefuseTheRestNamingTheUnit) {
    SmallIntegers processor;
    Make<UInt16>("unChainA")->AcceptUnitProcessor(processor);
    EXPECT_EQ(processor.seen, "UInt16 unChainA");
    Make<UInt8>("unChainB")->AcceptUnitProcessor(processor);
    EXPECT_EQ(processor.seen, "UInt8 unChainB");
    for (const AbstrUnit* other : {static_cast<const AbstrUnit*>(Make<UInt64>("unChainC")),
                                   static_cast<const AbstrUnit*>(Make<Void>("unChainD"))}) {
        const std::string text = TextOf([&] { other->AcceptUnitProcessor(processor); });
        EXPECT_TRUE(Contains(text, "Illegal Abstract")) << text;
        EXPECT_TRUE(Contains(text, "::Visit called on")) << text;
        EXPECT_TRUE(Contains(text, other->GetName())) << text;
    }
    EXPECT_EQ(processor.seen, "UInt8 unChainB");
}

namespace {
/// Stands in for data items: the domain of each "data item" is noted here, and a value reads as its index.
struct FakeDataItems {
    static std::vector<std::pair<const TreeItem*, const AbstrUnit*>>& Domains() {
        static std::vector<std::pair<const TreeItem*, const AbstrUnit*>> domains;
        return domains;
    }
    static const AbstrUnit* DomainOf(const TreeItem* item) {
        for (const auto& [data, domain] : Domains())
            if (data == item)
                return domain;
        return nullptr;
    }
    static SharedStr TextAt(const TreeItem* item, SizeT index) { return mySSPrintF("%s#%d", item->GetName(), index); }
};
} // namespace

TEST_F(UnitTreeTest, LabelsAreDataItemsOverTheUnitHereOrAlongItsReferredItems) {
    SetDataItemServices(DataItemServices{&FakeDataItems::DomainOf, &FakeDataItems::TextAt, nullptr});
    FakeDataItems::Domains().clear();
    Unit<UInt32>* other = Make<UInt32>("unLblOther");
    Unit<UInt32>* base = Make<UInt32>("unLblBase");
    Unit<UInt32>* u = Make<UInt32>("unLblUnit");
    EXPECT_EQ(u->GetLabelAttr(), nullptr);
    EXPECT_EQ(std::string(u->GetLabelAtIndex(3).view()), "");
    EXPECT_EQ(std::string(u->GetMissingValueLabel().view()), "null");

    // A "Label" over another domain is no label; the search goes on to the referred unit.
    TreeItem* wrong = u->CreateItem(TokenID("Label"));
    FakeDataItems::Domains().emplace_back(wrong, other);
    EXPECT_EQ(u->GetLabelAttr(), nullptr);
    u->SetReferredItem(base);
    TreeItem* right = base->CreateItem(TokenID("LabelText"));
    FakeDataItems::Domains().emplace_back(right, base);
    EXPECT_EQ(u->GetLabelAttr(), right);
    EXPECT_EQ(std::string(u->GetLabelAtIndex(3).view()), "LabelText#3");

    // The missing-value label is a parameter: a data item over a Void unit.
    TreeItem* missing = base->CreateItem(TokenID("MissingValueLabel"));
    FakeDataItems::Domains().emplace_back(missing, Make<Void>("unLblVoid"));
    EXPECT_EQ(std::string(u->GetMissingValueLabel().view()), "MissingValueLabel#0");
}
