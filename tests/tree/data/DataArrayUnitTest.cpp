// The data arrays over real units: counts, tiles, ranges and the units' lists of data items.
#include "tree/data/arrays/DataArray.h"

#include "support/ErrorText.h"
#include "tree/units/TileRangeList.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kel;
using kel::test::TextOf;

namespace {

// Gives each test a configuration root of its own, with one item below it to act as owner. Units
// belong to that tree and live until TearDown, while the arrays are locals of the test and are
// gone before it.
class DataArrayUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Root = TreeItem::CreateConfigRoot(TokenID("daUnitRoot"));
        m_Owner = m_Root->CreateItem(TokenID("daOwner"));
    }
    // The root must be released last, since the units and the owner hang below it.
    // EnableAutoDelete needs the pointer, so it comes before the reset.
    void TearDown() override {
        m_Root->EnableAutoDelete();
        m_Root.reset();
    }
    // Creates a unit below the root and returns a plain pointer that the caller must not delete.
    // The cast holds because the class asked to create the unit is the one of Unit<T>.
    template <typename T>
    Unit<T>* MakeUnit(const char* name) {
        return static_cast<Unit<T>*>(Unit<T>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
    }
    /// The owner stands for a data item: the arrays ask it only what every tree item answers.
    const AbstrDataItem* Owner() const { return reinterpret_cast<const AbstrDataItem*>(m_Owner); }
    // Creates an array through its runtime class, binds it to its units and then prepares its
    // tiles without keeping values. The units must be bound first, as the domain supplies the
    // count and the tiling.
    template <typename T>
    std::unique_ptr<DataArray<T>> Make(const AbstrUnit* domain, const AbstrUnit* values) {
        std::unique_ptr<DataArray<T>> array(static_cast<DataArray<T>*>(DataArray<T>::GetStaticClass()->CreateObj()));
        array->InitDataObj(Owner(), domain, values);
        array->PrepareForWrite(Owner(), false, nullptr);
        return array;
    }

    SharedPtr<TreeItem> m_Root;
    // Belongs to the tree under m_Root and is of no use once that has been reset.
    TreeItem* m_Owner = nullptr;
};

TEST_F(DataArrayUnitTest, AnArrayTakesItsCountFromTheDomainAndIsListedThere) {
    Unit<UInt32>* domain = MakeUnit<UInt32>("daDomain");
    // The upper bound is not part of the range, so 0 to 6 gives six elements.
    domain->SetRange(Range<UInt32>(0, 6));
    Unit<Float64>* values = MakeUnit<Float64>("daValues");
    {
        auto array = Make<Float64>(domain, values);
        EXPECT_EQ(array->GetNrTileElements(c_AllTiles), 6u);
        // The domain lists the array among its outgoing items and the values unit lists it among
        // its incoming ones.
        EXPECT_EQ(domain->GetNrDataItemsOut(), 1u);
        EXPECT_EQ(values->GetNrDataItemsIn(), 1u);
        array->SetValueAsFloat64(5, 2.5);
        EXPECT_EQ(array->GetSumAsFloat64(), 2.5);

        // A values unit of another type than the array's elements must be refused when the array
        // is bound, not at the first access.
        Unit<Int32>* other = MakeUnit<Int32>("daOther");
        EXPECT_NE(TextOf([&] {
                      std::unique_ptr<DataArray<Float64>> wrong(
                          static_cast<DataArray<Float64>*>(DataArray<Float64>::GetStaticClass()->CreateObj()));
                      wrong->InitDataObj(Owner(), domain, other);
                  }).find("cannot be casted to type const Unit<Float64>*"),
                  std::string::npos);
        // Takes the array off the lists of both units. The count of 0 below also shows that the
        // refused array left no entry behind.
        array->ReleaseUnits(Owner());
    }
    EXPECT_EQ(domain->GetNrDataItemsOut(), 0u);
}

TEST_F(DataArrayUnitTest, TilesFollowTheDomainsTiling) {
    Unit<UInt32>* domain = MakeUnit<UInt32>("daTiled");
    domain->SetRange(Range<UInt32>(0, 300));
    // The tiles leave out 100 to 199: those indexes are in the domain's range but have no storage.
    domain->SetTiles(std::make_unique<TileRangeList<UInt32>>(
        std::vector<Range<UInt32>>{Range<UInt32>(0, 100), Range<UInt32>(200, 300)}));
    Unit<UInt32>* values = MakeUnit<UInt32>("daTiledValues");
    auto array = Make<UInt32>(domain, values);
    ASSERT_EQ(array->GetNrTiles(), 2u);
    // Index 250 is element 250 - 200 = 50 of the second tile, where the direct read below looks
    // for it.
    array->SetIndexedValue(250, 7);
    // Keeps tile 1 locked while its data is read directly.
    TileLock lock(array.get(), 1);
    EXPECT_EQ(array->GetDataRead(1)[50], 7u);
    // Reading an index that falls between the tiles gives the undefined UInt32, but writing to it
    // is an error.
    EXPECT_EQ(array->GetIndexedValue(150), 0xFFFFFFFFu);
    EXPECT_NE(TextOf([&] { array->SetIndexedValue(150, 7); }).find("Operation does not support tiled data"),
              std::string::npos);
}

TEST_F(DataArrayUnitTest, PointsReadAsOrdinalsOfTheirValuesUnit) {
    Unit<UInt32>* domain = MakeUnit<UInt32>("daPointDomain");
    domain->SetRange(Range<UInt32>(0, 2));
    Unit<SPoint>* values = MakeUnit<SPoint>("daGrid");
    // Two rows of five points, numbered row by row from 0 to 9.
    values->SetRange(SRect(SPoint(10, 20), SPoint(12, 25)));
    auto array = Make<SPoint>(domain, values);
    array->SetIndexedValue(0, SPoint(11, 22));
    // (11 - 10) * 5 + (22 - 20) = 7. The other way round, 9 is row 1 and column 4, the point (11,
    // 24).
    EXPECT_EQ(array->GetValueAsFloat64(0), 7.0);
    array->SetValueAsUInt32(1, 9);
    EXPECT_EQ(array->GetIndexedValue(1), SPoint(11, 24));
    EXPECT_EQ(array->DetermineCheckMode(0, DCM_None), DCM_None);
}

} // namespace

TEST_F(DataArrayUnitTest, CachedTilesOfATiledDomainLieInAFolderOfTheirOwnAlsoWhenThereIsOneTile) {
    Unit<UInt32>* values = MakeUnit<UInt32>("daFileValues");
    // One way of tiling a domain and the file names that must follow from it.
    struct Case {
        const char* domain;
        std::vector<Range<UInt32>> tiles; // none: an untiled domain
        std::vector<std::string> files;
    };
    // The first two rows both have a single tile. What separates them is whether the domain was
    // given tiles: without, the file has the given name itself, and with one tile it is t0 in a
    // folder of that name.
    const Case cases[] = {
        {"daFileWhole", {}, {"cache/x.keldata"}},
        {"daFileOne", {Range<UInt32>(0, 100)}, {"cache/x/t0.keldata"}},
        {"daFileTwo", {Range<UInt32>(0, 100), Range<UInt32>(200, 300)}, {"cache/x/t0.keldata", "cache/x/t1.keldata"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        // Earlier domains stay below the root until TearDown, so each case has its own name.
        Unit<UInt32>* domain = MakeUnit<UInt32>(c.domain);
        domain->SetRange(Range<UInt32>(0, 300));
        if (!c.tiles.empty())
            domain->SetTiles(std::make_unique<TileRangeList<UInt32>>(c.tiles));
        auto array = Make<UInt32>(domain, values);
        // Lets go of the tiles that Make prepared before the array is given file names.
        array->ReleaseTiles();
        array->SetFileName(SharedStr("cache/x.keldata"));
        array->DoCreateMappedFile(false); // names the files; opens none
        std::vector<std::string> files;
        for (tile_id t = 0; t != array->GetNrTiles(); ++t)
            files.emplace_back(array->GetTileFileName(t).view());
        EXPECT_EQ(files, c.files);
        // The values unit is shared by all cases, so each array leaves its list before the next
        // one is made.
        array->ReleaseUnits(Owner());
    }
}
