// The fixture of the grid operator tests: grid domains, whole or cut into tiles, and their values row by row.
#pragma once

#include "operators/OperatorTestSupport.h"
#include "spatial/api/SpatialLoad.h"
#include "tree/units/TileRangeList.h"

#include <memory>
#include <vector>

namespace kel::test {

class GridTest : public OperatorTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        OperatorTest::SetUp();
    }

    /// An SPoint grid over [lower, upper), cut into tiles of at most tileRows by tileCols cells when given.
    Unit<SPoint>* Grid(const char* name, SPoint lower, SPoint upper, Int16 tileRows = 0, Int16 tileCols = 0) {
        auto* unit =
            static_cast<Unit<SPoint>*>(Unit<SPoint>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        unit->SetRange(Range<SPoint>(lower, upper));
        if (tileRows) {
            std::vector<Range<SPoint>> tiles;
            for (Int16 r = lower.first; r < upper.first; r = Int16(r + tileRows))
                for (Int16 c = lower.second; c < upper.second; c = Int16(c + tileCols))
                    tiles.emplace_back(SPoint(r, c), SPoint(std::min<Int16>(Int16(r + tileRows), upper.first),
                                                            std::min<Int16>(Int16(c + tileCols), upper.second)));
            unit->SetTiles(std::make_unique<TileRangeList<SPoint>>(std::move(tiles)));
        }
        return unit;
    }

    /// An attribute over a grid from its values in row-major order over the whole grid, whatever its tiles.
    template <typename T>
    AbstrDataItem* GridAttr(const char* name, const Unit<SPoint>* grid, const std::vector<T>& rowMajor,
                            const AbstrUnit* valuesUnit = nullptr) {
        return Attr<T>(name, grid, InTileOrder(grid, rowMajor), valuesUnit);
    }

    /// The values of a grid attribute, in row-major order over the whole grid.
    template <typename T>
    static std::vector<T> GridValues(const AbstrDataItem* item) {
        const auto* grid = static_cast<const Unit<SPoint>*>(item->GetAbstrDomainUnit());
        const std::vector<T> tiled = Values<T>(item);
        std::vector<T> result(tiled.size());
        const auto whole = grid->GetRange();
        const int cols = whole.second.second - whole.first.second;
        SizeT next = 0;
        for (tile_id t = 0; t < grid->GetNrTiles(); ++t) {
            const auto r = grid->GetRange(grid->GetNrTiles() == 1 ? c_AllTiles : t);
            for (int i = r.first.first; i < r.second.first; ++i)
                for (int j = r.first.second; j < r.second.second; ++j)
                    result[(i - whole.first.first) * cols + (j - whole.first.second)] = tiled[next++];
        }
        return result;
    }

private:
    template <typename T>
    static std::vector<T> InTileOrder(const Unit<SPoint>* grid, const std::vector<T>& rowMajor) {
        const auto whole = grid->GetRange();
        const int cols = whole.second.second - whole.first.second;
        std::vector<T> result;
        for (tile_id t = 0; t < grid->GetNrTiles(); ++t) {
            const auto r = grid->GetRange(grid->GetNrTiles() == 1 ? c_AllTiles : t);
            for (int i = r.first.first; i < r.second.first; ++i)
                for (int j = r.first.second; j < r.second.second; ++j)
                    result.push_back(rowMajor.at((i - whole.first.first) * cols + (j - whole.first.second)));
        }
        return result;
    }
};

} // namespace kel::test
