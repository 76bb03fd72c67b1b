/*
 * Checks that a writer fed one element after another spreads them over the tiles of a domain in
 * order. The fixture's domain starts with an empty tile, which the writer has to pass over, and
 * has room for 150 elements in the other two. One test fills them and reads each tile back, the
 * other asks for room for one element too many.
 */
#include "tree/data/DataWriter.h"

#include "core/errors/KelException.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;

namespace {

/// A domain of 0..300 cut into an empty tile, a tile of 100 and one of 50, with a UInt32 attribute over it.
class DataWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Root = TreeItem::CreateConfigRoot(TokenID("dwRoot"));
        auto* domain =
            static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("dwDomain")));
        domain->SetRange(Range<UInt32>(0, 300));
        // The first tile covers nothing, so the elements go to tiles 1 and 2: 0 + 100 + 50 = 150,
        // though the range spans 300.
        domain->SetTiles(std::make_unique<TileRangeList<UInt32>>(
            std::vector<Range<UInt32>>{Range<UInt32>(0, 0), Range<UInt32>(100, 200), Range<UInt32>(250, 300)}));
        m_Item =
            CreateDataItem(m_Root.get(), TokenID("dwValues"), domain, Unit<UInt32>::GetStaticClass()->CreateDefault());
    }
    void TearDown() override {
        m_Root->EnableAutoDelete();
        m_Root.reset();
    }

    SharedPtr<TreeItem> m_Root;
    AbstrDataItem* m_Item = nullptr;
};

} // namespace

TEST_F(DataWriterTest, ElementsFillTheTilesInOrderPassingOverAnEmptyOne) {
    {
        DataWriter<UInt32> writer(m_Item);
        for (UInt32 i = 0; i != 150; ++i)
            writer.Write(i * 3);
        // After the last element the writer still stands at tile 2, the last one; it has not
        // stepped beyond it.
        EXPECT_EQ(writer.CurrTile(), 2u);
        writer.Commit();
    }
    DataReadLock lock(m_Item, false);
    const auto& array = static_cast<const DataArray<UInt32>&>(*m_Item->GetDataObj());
    // Both tiles are kept locked while their data are read below.
    TileLock first(&array, 1), second(&array, 2);
    EXPECT_EQ(array.GetDataRead(1)[0], 0u);
    // Element 99 holds 99 * 3 = 297. The next tile goes on at 100 * 3 = 300 and ends at 149 * 3 =
    // 447.
    EXPECT_EQ(array.GetDataRead(1)[99], 297u);
    EXPECT_EQ(array.GetDataRead(2)[0], 300u);
    EXPECT_EQ(array.GetDataRead(2)[49], 447u);
}

TEST_F(DataWriterTest, OneElementMoreThanTheItemHoldsIsAProgramError) {
    DataWriter<UInt32> writer(m_Item);
    for (UInt32 i = 0; i != 150; ++i) {
        writer.MakeRoom();
        writer.Position() = i;
        writer.Advance();
    }
    try {
        // All 150 places are taken, so the writer would have to step to a fourth tile, and its
        // check on the tile count throws.
        writer.MakeRoom();
        ADD_FAILURE() << "one element more than the item holds was accepted";
    } catch (const KelException& error) {
        EXPECT_NE(std::string(error.what()).find("++m_CurrTile != m_NrTiles"), std::string::npos) << error.what();
    }
    // The refused step does no harm to the elements already written, and the writer can still be
    // committed.
    writer.Commit();
}
