// The analysis of the regions of one grid held in memory, free of items and locks: numbering the districts (the
// maximal 4-connected regions of equal defined values), selecting the district of a seed cell, and counting the
// distinct values around every cell. A multi-tile grid is the caller's concern: each call sees one grid.
//
// What a caller may rely on:
// - Every operation first checks the grid: fewer than one column fails the check "nrCols>0", a cell count beyond
//   32 bits fails with "Overflow in multiplication", no cells fails the check "m_Size>0".
// - Districts are numbered in the row-major order of their first cells, from the label passed in; diagonal
//   neighbours never join. Undefined cells keep the undefined label.
// - Selection sets the bits of the seed's district (whatever its value, the undefined value included) and leaves
//   every other bit as it was; it raises an error for a seed outside the grid or a bit array shorter than the
//   grid, before anything is written.
#pragma once

#include "core/values/Shapes.h"
#include "spatial/grid/MatrixView.h"

#include <cstdint>
#include <functional>
#include <span>

namespace kel::grid {

/// Checks the grid as above and answers its number of cells.
std::uint32_t CheckedGridSize(std::int32_t rows, std::int32_t cols);

/// Writes each cell's district number (0xFFFFFFFF for undefined cells) and answers one past the last label used.
/// T is UInt32 or UInt8; their undefined values are skipped.
template <typename T>
std::uint32_t LabelDistricts(MatrixView<const T> cells, MatrixView<std::uint32_t> labels, std::uint32_t firstLabel);

/// A cell's value as the selection compares them.
using CellReader = std::function<std::uint32_t(std::uint32_t cell)>;

/// Sets, in `selection` (cell i is bit i % 32 of word i / 32), the bits of the district of the seed (row, column)
/// and answers its bounding rectangle, the upper corner inclusive.
IRect SelectDistrict(std::int32_t rows, std::int32_t cols, const CellReader& value, IPoint seed,
                     std::span<std::uint32_t> selection, std::uint64_t selectionBits);

/// The class position of every cell, or c_NotCounted, and the number of positions; see Diversity.
constexpr std::uint32_t c_NotCounted = 0xFFFFFFFF;

/// For every cell, the number of distinct counted classes among the grid cells within `radius`: a square, or a
/// circle (|dx| <= floor(sqrt(r^2 - dy^2))). `classes` holds each cell's class position below nrClasses, or
/// c_NotCounted.
void Diversity(MatrixView<const std::uint32_t> classes, std::uint32_t nrClasses, std::uint16_t radius, bool circle,
               std::span<std::uint32_t> result);

} // namespace kel::grid
