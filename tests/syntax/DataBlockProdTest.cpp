/*
 * Fills an in-memory target through FillDataBlock, which shows the order of writes and tile locks
 * without real data items. The target keeps each element as text and logs the lock calls, and the
 * tests choose its size, its tiles and the elements outside them. Errors come back through the
 * target's RaiseItemError, and ErrorOf makes them texts.
 */
#include "syntax/DataBlockProd.h"

#include "symbols/LispTestSupport.h"

#include "core/errors/KelException.h"
#include "core/text/Format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using kel::test::ErrorOf;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

/// Elements as texts; tiles are runs of `tileSize` elements, and those listed in `untiled` lie in no tile.
class VectorTarget : public DataBlockTarget {
public:
    // Elements start as "-", which tells an element that was never written from one that was set
    // to "null". The default tile size keeps a small target in a single tile.
    explicit VectorTarget(std::uint32_t n, std::uint32_t tileSize = 1000) : elements(n, "-"), m_TileSize(tileSize) {}

    std::vector<std::string> elements;
    // Keeps repeated locks too, in the order of the calls.
    std::vector<std::int32_t> lockedTiles;
    std::vector<std::uint32_t> untiled;
    bool undefinesUnwritten = true;

    std::uint32_t ElementCount() const override { return std::uint32_t(elements.size()); }
    SharedStr DomainName() const override { return SharedStr("BlockDomain"); }
    std::int32_t TileOf(std::uint32_t index) const override {
        for (std::uint32_t u : untiled)
            if (u == index)
                return -1;
        // With tiles of 2, elements 0 and 1 lie in tile 0 and element 5 in tile 2; the -1 above
        // stands for no tile.
        return std::int32_t(index / m_TileSize);
    }
    void LockTile(std::int32_t tile) override { lockedTiles.push_back(tile); }
    bool TakesWideIntegers() const override { return false; }
    // The setters use at(), so a write past the last element throws instead of going unnoticed.
    void SetFloat64(std::uint32_t i, double v) override { elements.at(i) = mySSPrintF("%g", v).c_str(); }
    void SetWideInteger(std::uint32_t i, bool positive, std::uint64_t digits) override {
        elements.at(i) = (positive ? "" : "-") + std::to_string(digits);
    }
    void SetBool(std::uint32_t i, bool v) override { elements.at(i) = v ? "true" : "false"; }
    void SetPoint(std::uint32_t i, DPoint v) override {
        elements.at(i) = mySSPrintF("{%g,%g}", v.first, v.second).c_str();
    }
    void SetString(std::uint32_t i, WeakStr v) override { elements.at(i) = "'" + std::string(v.view()) + "'"; }
    void SetNull(std::uint32_t i) override { elements.at(i) = "null"; }
    bool UndefinesUnwritten() const override { return undefinesUnwritten; }

private:
    void RaiseItemError(WeakStr message) override { throwErrorF("BlockItem", "%s", message); }

    std::uint32_t m_TileSize;
};

void Fill(VectorTarget& target, std::string_view text) {
    FillDataBlock(target, {text.data(), text.data() + text.size()});
}

} // namespace

TEST(DataBlockProd, FillsElementsInOrderAndMakesTheRestUndefined) {
    VectorTarget target(8);
    Fill(target, "[1, -2.5, 'a' 'b', true, {1, 2}, null]");
    // The sixth element is null because the block says so, the last two because the block ends
    // before them. One lock serves both, as all eight lie in tile 0.
    EXPECT_THAT(target.elements, ElementsAre("1", "-2.5", "'ab'", "true", "{1,2}", "null", "null", "null"));
    EXPECT_THAT(target.lockedTiles, ElementsAre(0));

    // The rest is written tile by tile, past elements that lie in no tile; a type whose fresh value already
    // means none (false, the empty text) keeps it.
    VectorTarget tiled(6, 2);
    // Tiles 0, 1 and 2 hold two elements each. Element 3 keeps its "-", but tile 1 is still locked
    // for element 2.
    tiled.untiled = {3};
    Fill(tiled, "[1]");
    EXPECT_THAT(tiled.elements, ElementsAre("1", "null", "null", "-", "null", "null"));
    EXPECT_THAT(tiled.lockedTiles, ElementsAre(0, 1, 2));
    VectorTarget texts(3);
    texts.undefinesUnwritten = false;
    Fill(texts, "['a']");
    EXPECT_THAT(texts.elements, ElementsAre("'a'", "-", "-"));
}

TEST(DataBlockProd, MovesTheTileLockOnlyWhenTheTileChanges) {
    VectorTarget target(5, 2);
    Fill(target, "[1, 2, 3, 4, 5]");
    // The five elements lie in tiles 0, 0, 1, 1 and 2, which makes three locks and not five.
    EXPECT_THAT(target.lockedTiles, ElementsAre(0, 1, 2));
}

TEST(DataBlockProd, RefusesTooManyValuesAndValuesOutsideTheTiles) {
    VectorTarget small(2);
    std::string message = ErrorOf([&] { Fill(small, "[1, 2, 3]"); });
    EXPECT_THAT(message, HasSubstr("DoArrayAssignment: Index 2 out of range of domain BlockDomain at\n[1, 2, 3]\n"));
    // Values are written as they are read, so the two before the surplus one are already in the
    // target when the error comes.
    EXPECT_THAT(small.elements, ElementsAre("1", "2"));

    VectorTarget gapped(2);
    gapped.untiled = {0};
    // A null for an element outside the tiles is accepted and writes nothing; the 1 in the same
    // place below is refused.
    Fill(gapped, "[null, 2]");
    EXPECT_THAT(gapped.elements, ElementsAre("-", "2"));
    EXPECT_THAT(ErrorOf([&] { Fill(gapped, "[1, 2]"); }),
                HasSubstr("DoArrayAssignment: Index 0 is not part of any tile. Untiled area's cannot be assigned, "
                          "this index should have a null value"));
}

TEST(DataBlockProd, ValueAndSyntaxErrorsBecomeItemErrors) {
    VectorTarget target(3);
    EXPECT_THAT(ErrorOf([&] { Fill(target, "[rgb(300,0,0)]"); }),
                HasSubstr("DataBlockAssignment error Value Red out of range"));
    std::string message = ErrorOf([&] { Fill(target, "[1,\n  2 3]"); });
    // Only the second line of the block is quoted, with the caret under the 3, where a comma or
    // the closing bracket was expected.
    EXPECT_THAT(message, HasSubstr("']' after data value assignments expected at\n  2 3]\n    ^"));
}
