// The window through which a grid reader or writer sees a stored raster: grid cell (row, col) lies at raster
// position offset + factor * (row, col), per axis. The readers fill the cells of the grid range row by row.
#pragma once

#include "core/values/Shapes.h"
#include "core/values/ValueTraits.h"

#include <cstdint>
#include <limits>

namespace kel {

struct ViewPortInfo {
    DPoint m_Offset{0, 0};
    DPoint m_Factor{1, 1};
    IPoint m_GridBegin{std::numeric_limits<Int32>::max(), std::numeric_limits<Int32>::max()};
    IPoint m_GridEnd{std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::min()};
    /// The pixel value that a counting read tallies per cell; -1 for a plain read.
    Int32 m_CountColor = -1;

    bool IsScaling() const { return m_Factor.first != 1.0 || m_Factor.second != 1.0; }
    /// Whether grid cells and raster pixels differ in size; a mirror alone keeps them alike.
    bool IsResizing() const {
        return (m_Factor.first != 1.0 && m_Factor.first != -1.0) || (m_Factor.second != 1.0 && m_Factor.second != -1.0);
    }
    bool IsCounting() const { return m_CountColor != -1; }
    Int32 NrRows() const { return m_GridEnd.first > m_GridBegin.first ? m_GridEnd.first - m_GridBegin.first : 0; }
    Int32 NrCols() const { return m_GridEnd.second > m_GridBegin.second ? m_GridEnd.second - m_GridBegin.second : 0; }
    /// The cells of the grid range; "Overflow in multiplication" when they do not fit 32 bits.
    std::uint32_t NrCells() const;

    /// The raster row of the centre of grid row r (relative to the grid range), or -1 when it lies before 0.
    std::int64_t RasterRow(Int32 r) const { return RasterPos(m_Offset.first, m_Factor.first, m_GridBegin.first + r); }
    std::int64_t RasterCol(Int32 c) const {
        return RasterPos(m_Offset.second, m_Factor.second, m_GridBegin.second + c);
    }

protected:
    ViewPortInfo() = default;

private:
    static std::int64_t RasterPos(double offset, double factor, Int32 cell);
};

} // namespace kel
