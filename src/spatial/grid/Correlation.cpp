#include "spatial/grid/Correlation.h"

#include <cmath>

namespace kel::grid::detail {

namespace {

/// Block sides that the transforms handle fast: even products of 2, 3 and 5, in ascending order.
const std::vector<std::int32_t>& BlockSides() {
    static const std::vector<std::int32_t> sides = [] {
        std::vector<std::int32_t> result;
        for (std::int64_t a = 2; a <= c_MaxBlockSide; a *= 2)
            for (std::int64_t b = a; b <= c_MaxBlockSide; b *= 3)
                for (std::int64_t c = b; c <= c_MaxBlockSide; c *= 5)
                    result.push_back(std::int32_t(c));
        std::sort(result.begin(), result.end());
        return result;
    }();
    return sides;
}

/// The sides worth trying on one axis: from the kernel's extent up to the first that holds the whole output.
std::vector<std::int32_t> Candidates(std::int32_t out, std::int32_t k) {
    std::vector<std::int32_t> result;
    for (std::int32_t side : BlockSides()) {
        if (side < k || side - k + 1 < std::min(out, 8))
            continue;
        result.push_back(side);
        if (side - k + 1 >= out)
            break;
    }
    return result;
}

} // namespace

BlockLayout ChooseBlocks(std::int32_t outRows, std::int32_t outCols, std::int32_t kr, std::int32_t kc) {
    BlockLayout best;
    // A large kernel gets blocks that are larger than usual rather than the direct loop.
    const double maxCells = std::max(double(c_MaxBlockCells), 4.0 * double(kr) * double(kc));
    for (std::int32_t rows : Candidates(outRows, kr))
        for (std::int32_t cols : Candidates(outCols, kc)) {
            const double cells = double(rows) * double(cols);
            if (cells > maxCells)
                continue;
            BlockLayout layout;
            layout.rows = rows;
            layout.cols = cols;
            layout.outRows = rows - kr + 1;
            layout.outCols = cols - kc + 1;
            layout.blockRows = (outRows + layout.outRows - 1) / layout.outRows;
            layout.blockCols = (outCols + layout.outCols - 1) / layout.outCols;
            // Two transforms and a product per block, and the kernel's transform once.
            layout.cost = (double(layout.Count()) + 0.5) * cells * (2.5 * std::log2(cells) + 6.0);
            if (best.Count() == 0 || layout.cost < best.cost)
                best = layout;
        }
    return best;
}

double DirectCost(std::int32_t outRows, std::int32_t outCols, std::int32_t kr, std::int32_t kc) {
    // The direct loop runs over rows of data with a fixed weight, which vectorises well.
    return double(outRows) * double(outCols) * double(kr) * double(kc) / 4.0;
}

} // namespace kel::grid::detail
