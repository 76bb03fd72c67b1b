// Filling image pixels from grid cells through maps of device rows and columns to grid rows and columns.
#pragma once

#include "core/errors/KelException.h"
#include "core/values/ValueTraits.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/themes/ClassBreakIndex.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Theme.h"
#include "viewer/themes/ValueGetter.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kel {

/// One axis of the tie between image pixels and grid cells: device = factor * cell + offset (logical pixels),
/// image pixel p lies at device (p + 0.5) / ratio + origin.
struct GridAxis {
    double factor;
    double offset;
    Int32 lower; ///< first cell coordinate of the grid
    Int32 count; ///< cells along the axis
};

/// The device rows and columns of the grid, per axis: device = factor * cell + offset.
struct CellToDevice {
    GridAxis rows, cols;
};

inline CellToDevice GetCellToDevice(const AbstrUnit* grid, const Transformation<double>& worldToDevice) {
    const Transformation<double> t = ToWorldTransformation(grid).FollowedBy(worldToDevice);
    const IRect range = grid->GetRangeAsIRect();
    return {{t.m_Factor.first, t.m_Offset.first, range.first.first, range.second.first - range.first.first},
            {t.m_Factor.second, t.m_Offset.second, range.first.second, range.second.second - range.first.second}};
}

/// The cell along the axis for each of `n` image pixels from `first`; -1 outside the grid.
inline std::vector<Int32> GridAxisMap(const GridAxis& axis, int first, int n, double ratio, double origin) {
    std::vector<Int32> map(std::size_t(std::max(n, 0)), -1);
    for (int k = 0; k < n; ++k) {
        double device = (first + k + 0.5) / ratio + origin;
        double cell = std::floor((device - axis.offset) / axis.factor) - axis.lower;
        if (cell >= 0 && cell < axis.count)
            map[std::size_t(k)] = Int32(cell);
    }
    return map;
}

/// Whether V is one of the packed values of 1, 2 or 4 bits.
template <typename V>
inline constexpr bool is_bit_value_v = false;
template <int N>
inline constexpr bool is_bit_value_v<bit_value<N>> = true;

inline constexpr UInt32 c_BitsPerByte = 8;

/// Whether the classes of a theme are packed below a byte: those of a classification whose class unit is packed,
/// or the values themselves of a palette per value over values that are packed.
inline bool HasPackedClasses(const Theme& theme) {
    const Classification& c = theme.GetClassification();
    if (!c.size())
        return false;
    if (const AbstrDataItem* attr = theme.GetThemeAttr(); attr && theme.HasClassPerValue()) {
        const ValueClassID id = attr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
        return id == ValueClassID::VT_Bool || id == ValueClassID::VT_UInt2 || id == ValueClassID::VT_UInt4;
    }
    const AbstrDataItem* classUnitBreaks = theme.GetClassificationItems().breaks;
    return classUnitBreaks && ClassIndexBits(classUnitBreaks, c.size()) < c_BitsPerByte;
}

/// The colour of the borders between cells, as 0xAARRGGBB: the colour of no data, except for classes packed below
/// a byte, which have no room for it: they show the first class.
inline UInt32 NoClassColorOf(const Theme* theme) {
    if (theme && !theme->IsDirectColor() && HasPackedClasses(*theme))
        return ToArgb(theme->GetClassification().ColorOf(0));
    return ToArgb(GetDefaultColor(c_NoClassColorIndex));
}

/// The colour of a value in no class, as 0xAARRGGBB: the colour of no data, except for classes packed below a byte,
/// which store no class as their largest code (1 for truth values, 3 for two bits, 15 for four bits): such a value
/// shows the class of that code, and the colour of no data where there is no such class.
inline UInt32 NoClassValueColorOf(const Theme* theme) {
    if (theme && !theme->IsDirectColor()) {
        const Classification& c = theme->GetClassification();
        const AbstrDataItem* classUnitBreaks = theme->GetClassificationItems().breaks;
        if (classUnitBreaks && c.size())
            if (const UInt32 bits = ClassIndexBits(classUnitBreaks, c.size()); bits < c_BitsPerByte)
                if (const SizeT code = (SizeT(1) << bits) - 1; code < c.size())
                    return ToArgb(c.ColorOf(code));
    }
    return ToArgb(GetDefaultColor(c_NoClassColorIndex));
}

/// The colour of a cell value, as 0xAARRGGBB; for no class that of NoClassValueColorOf.
template <typename V>
class CellColorFunc {
    /// Packed values are classified as the bytes they are held in.
    using K = std::conditional_t<is_bit_value_v<V>, UInt8, V>;
    static constexpr bool c_ByTable = sizeof(K) == 1 && std::is_integral_v<K>;

public:
    /// A palette item holds at most this many colours; the next index is the colour of no class.
    static constexpr SizeT c_MaxPaletteSize = 255;

    CellColorFunc(const Theme* theme) : m_Direct(!theme || theme->IsDirectColor()) {
        if (m_Direct)
            return;
        if (const AbstrDataItem* palette = theme->GetPaletteAttr();
            palette && palette->GetAbstrDomainUnit()->GetCount() > c_MaxPaletteSize)
            throwErrorD("GridDraw", "Palette too large to represent in an indirect bitmap");
        const Classification& c = theme->GetClassification();
        // Breaks compare in the cells' own type (packed cells as their bytes). The cells may not be calculated
        // yet, so whether they hold undefined values is not asked: an undefined cell has no class.
        m_Index = std::make_unique<ClassBreakIndex<K>>(
            BreaksAs<K>(theme->GetClassificationItems().breaks, std::span<const Float64>(c.breaks)));
        m_Colors.reserve(c.size());
        for (SizeT i = 0; i < c.size(); ++i)
            m_Colors.push_back(ToArgb(c.ColorOf(i)));
        m_NoClass = NoClassValueColorOf(theme);
        // Values that index a palette of their own unit have one class each: a value beyond the unit's range has
        // none, where class breaks would put it in the last class.
        if (theme->HasClassPerValue() && !c.breaks.empty())
            m_LastValue = c.breaks.back();
        if constexpr (c_ByTable) {
            m_Table.resize(256);
            for (int v = 0; v < 256; ++v)
                m_Table[std::size_t(v)] = Classify(K(v));
        }
    }

    UInt32 operator()(V v) const {
        if constexpr (c_ByTable)
            if (!m_Direct)
                return m_Table[UInt8(v)];
        if (m_Direct) {
            if constexpr (std::is_same_v<V, UInt32>)
                return value_traits<V>::IsDefined(v) ? ToArgb(v) : 0xFFFFFFFF;
            else
                return 0xFFFFFFFF;
        }
        return Classify(K(v));
    }

private:
    UInt32 Classify(K v) const {
        if (m_LastValue && !(Float64(v) <= *m_LastValue))
            return m_NoClass;
        const UInt32 cls = m_Index->FindClass(v);
        return cls < m_Colors.size() ? m_Colors[cls] : m_NoClass;
    }

    bool m_Direct;
    std::unique_ptr<ClassBreakIndex<K>> m_Index;
    std::vector<UInt32> m_Colors;
    UInt32 m_NoClass = 0xFFFFFFFF;
    std::optional<Float64> m_LastValue;
    std::vector<UInt32> m_Table;
};

/// The cells of one tile of a grid: rows [rows.first, rows.second) and columns [cols.first, cols.second),
/// counted from the grid's first cell, stored row by row; packed values are reached through a bit position.
template <typename V, typename CellIter = const V*>
struct GridTileCells {
    CellIter cells;
    std::pair<Int32, Int32> rows, cols;
};

/// The colour of a cell that shows what lies below it: opaque white.
inline constexpr UInt32 c_LeaveBelow = 0xFFFFFFFF;

/// Paints the colours of the tile's cells on the image pixels of `rect` that show them. A coloured cell covers what
/// lies below, so that a grid on top of other layers shows its own colours; white cells, and pixels of other
/// tiles, leave what lies below. Runs of equal columns take one colour, and a row that maps to the same grid row as
/// the row above reuses its colours.
template <typename V, typename CellIter, typename ColorFunc>
void FillGridRect(QImage& image, const QRect& rect, std::span<const Int32> rowMap, std::span<const Int32> colMap,
                  const GridTileCells<V, CellIter>& tile, const ColorFunc& colorOf) {
    const SizeT nrCols = SizeT(tile.cols.second - tile.cols.first);
    std::vector<UInt32> row(std::size_t(rect.width()));
    Int32 rowInBuffer = -1;
    for (int y = 0; y < rect.height(); ++y) {
        const Int32 r = rowMap[std::size_t(y)];
        if (r < tile.rows.first || r >= tile.rows.second)
            continue;
        if (r != rowInBuffer) {
            const CellIter cellRow = tile.cells + std::ptrdiff_t(r - tile.rows.first) * std::ptrdiff_t(nrCols);
            for (int x = 0; x < rect.width();) {
                const Int32 c = colMap[std::size_t(x)];
                const UInt32 color = c < tile.cols.first || c >= tile.cols.second
                                         ? c_LeaveBelow
                                         : colorOf(V(cellRow[c - tile.cols.first]));
                do
                    row[std::size_t(x++)] = color;
                while (x < rect.width() && colMap[std::size_t(x)] == c);
            }
            rowInBuffer = r;
        }
        auto* line = reinterpret_cast<UInt32*>(image.scanLine(rect.top() + y)) + rect.left();
        for (int x = 0; x < rect.width(); ++x)
            if (const UInt32 color = row[std::size_t(x)]; color != c_LeaveBelow)
                line[x] = color;
    }
}

} // namespace kel
