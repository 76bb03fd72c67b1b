#include "formats/common/ViewPortInfo.h"

#include "core/errors/KelException.h"

#include <cmath>

namespace kel {

std::uint32_t ViewPortInfo::NrCells() const {
    std::uint64_t cells = std::uint64_t(std::uint32_t(NrRows())) * std::uint32_t(NrCols());
    if (cells > std::numeric_limits<std::uint32_t>::max())
        throwKelErrD("Overflow in multiplication");
    return std::uint32_t(cells);
}

// The centre of a cell is taken, so that a mirrored or scaled window picks the pixel under it.
std::int64_t ViewPortInfo::RasterPos(double offset, double factor, Int32 cell) {
    double pos = std::floor(offset + factor * (double(cell) + 0.5));
    if (!(pos >= 0) || pos > 4e9)
        return -1;
    return std::int64_t(pos);
}

} // namespace kel
