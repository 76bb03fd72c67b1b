// The full two-dimensional correlation of a grid with a kernel, free of items and locks. For a data grid D of tr by
// tc cells and a kernel K of kr by kc cells, the result O has (tr + kr - 1) by (tc + kc - 1) cells and
//     O(r, c) = sum over (m, n) of K(m, n) * D(r - kr + 1 + m, c - kc + 1 + n),
// where D is 0 outside its cells. All grids are row-major without gaps between rows.
//
// What a caller may rely on:
// - Sums are formed in the accumulation type A and handed, cell by cell, to `finish`, which makes the stored value.
// - CorrelateFull picks the cheaper of the direct loop and blocks of 2-D real transforms (overlap-save, the kernel
//   transformed once per call); both give the same sums up to rounding. CorrelateDirect always loops, visiting the
//   kernel rows and, within each, the kernel columns in ascending order, so sums in a narrow A round as they go.
// - With `zeroUndefined`, data cells that hold the undefined value count as 0; the data is never changed.
// - An infinity or NaN reaches only the cells that its kernel reaches, as in the direct loop: a transform would
//   spread it over its whole block. Such data cells count as 0 in the transforms, and their weighted values are
//   added to the cells they reach afterwards; a kernel that holds one, or data that holds many, is looped.
// - Blocks and rows run on several threads when multi-threading is on; the result does not depend on their number.
#pragma once

#include "core/values/ValueTraits.h"
#include "spatial/grid/MatrixView.h"
#include "spatial/grid/RealTransform.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace kel::grid {

/// How the direct loop combines the weighted values of one cell.
enum class DirectCombine { sum, maximum_from_zero };

namespace detail {

/// The value of a data cell in the correlation: undefined counts as 0 where asked.
template <typename A, typename T>
inline A CellValue(T v, bool zeroUndefined) {
    return zeroUndefined && !IsDefined(v) ? A(0) : A(v);
}

/// Rows of the output per task of the direct loop.
constexpr std::int32_t c_DirectRowsPerTask = 32;

/// The largest side and the most cells of one transform block; a block's buffers stay small enough for several
/// threads at once.
constexpr std::int64_t c_MaxBlockSide = 4096;
constexpr std::int64_t c_MaxBlockCells = std::int64_t(1) << 20;

/// How the transform route cuts the output: blocks of rows by cols transform cells, each giving outRows by
/// outCols output cells.
struct BlockLayout {
    std::int32_t rows = 0, cols = 0;
    std::int32_t outRows = 0, outCols = 0;
    std::int32_t blockRows = 0, blockCols = 0;
    double cost = 0;
    std::uint32_t Count() const { return std::uint32_t(blockRows) * std::uint32_t(blockCols); }
};

/// The cheapest layout for an output of outRows by outCols and a kernel of kr by kc cells, by a cost model of
/// the transforms; its cost is comparable with DirectCost.
BlockLayout ChooseBlocks(std::int32_t outRows, std::int32_t outCols, std::int32_t kr, std::int32_t kc);
double DirectCost(std::int32_t outRows, std::int32_t outCols, std::int32_t kr, std::int32_t kc);

/// The conjugate spectrum of the kernel in the top-left corner of a block, scaled by the transform's size, so
/// that the product with a block's spectrum transforms back to their correlation.
template <typename A, typename T>
std::vector<std::complex<A>> KernelSpectrum(const RealTransform<A>& transform, const BlockLayout& layout,
                                            MatrixView<const T> kernel) {
    SpectralBuffer<A> grid(std::size_t(layout.rows) * std::size_t(layout.cols));
    std::fill_n(grid.get(), std::size_t(layout.rows) * std::size_t(layout.cols), A(0));
    for (std::int32_t m = 0; m < kernel.rows; ++m)
        std::transform(kernel.row(m), kernel.row(m) + kernel.cols, grid.get() + std::size_t(m) * layout.cols,
                       [](T v) { return A(v); });
    const std::size_t n = std::size_t(layout.rows) * std::size_t(transform.SpectrumCols());
    SpectralBuffer<std::complex<A>> spectrum(n);
    transform.Forward(grid.get(), spectrum.get());
    const A scale = A(1) / (A(layout.rows) * A(layout.cols));
    std::vector<std::complex<A>> result(n);
    for (std::size_t i = 0; i != n; ++i)
        result[i] = std::conj(spectrum.get()[i]) * scale;
    return result;
}

/// Whether every value is a finite number; integers always are.
template <typename T>
bool AllFinite(MatrixView<const T> grid) {
    if constexpr (std::is_floating_point_v<T>)
        return std::all_of(grid.data, grid.data + grid.size(), [](T v) { return std::isfinite(v); });
    else
        return true;
}

/// The positions of the data cells that hold an infinity or NaN, in row-major order; none for integers.
template <typename T>
std::vector<std::size_t> NonFiniteCells(MatrixView<const T> grid) {
    std::vector<std::size_t> cells;
    if constexpr (std::is_floating_point_v<T>)
        for (std::size_t i = 0; i != grid.size(); ++i)
            if (!std::isfinite(grid.data[i]))
                cells.push_back(i);
    return cells;
}

/// The value of a data cell in the transforms: as CellValue, with an infinity or NaN left to NonFiniteTerms.
template <typename A, typename T>
inline A FiniteCellValue(T v, bool zeroUndefined) {
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v))
            return A(0);
    return CellValue<A>(v, zeroUndefined);
}

/// Per output cell the sum of the weighted infinities and NaNs that reach it (0 where none does), added in the
/// order of the data cells: the part of each sum that the transforms leave out.
template <typename A, typename T>
std::vector<A> NonFiniteTerms(MatrixView<const T> data, MatrixView<const T> kernel, std::int32_t outCols,
                              std::size_t outCells, const std::vector<std::size_t>& nonFinite) {
    std::vector<A> terms(outCells, A(0));
    const std::int32_t kr = kernel.rows, kc = kernel.cols;
    for (std::size_t cell : nonFinite) {
        const std::int32_t dr = std::int32_t(cell / std::size_t(data.cols)),
                           dc = std::int32_t(cell % std::size_t(data.cols));
        const A v = A(data.data[cell]);
        // O(r, c) takes D(dr, dc) with the kernel cell (m, n) where r = dr + kr - 1 - m and c = dc + kc - 1 - n.
        for (std::int32_t m = 0; m < kr; ++m) {
            A* target = terms.data() + std::size_t(dr + kr - 1 - m) * std::size_t(outCols) + std::size_t(dc + kc - 1);
            for (std::int32_t n = 0; n < kc; ++n)
                *(target - n) += A(A(kernel.row(m)[n]) * v);
        }
    }
    return terms;
}

} // namespace detail

/// The full correlation by the direct loop; A is the type in which products and sums (or maxima) are formed, O that
/// of the output cells that `finish` makes.
template <typename A, typename T, typename O, typename Finish>
void CorrelateDirect(MatrixView<const T> data, MatrixView<const T> kernel, bool zeroUndefined, DirectCombine combine,
                     MatrixView<O> out, Finish finish) {
    std::vector<A> cells(data.size());
    for (std::size_t i = 0; i != cells.size(); ++i)
        cells[i] = detail::CellValue<A>(data.data[i], zeroUndefined);
    const std::int32_t tr = data.rows, tc = data.cols, kr = kernel.rows, kc = kernel.cols;
    const std::int32_t tasks = (out.rows + detail::c_DirectRowsPerTask - 1) / detail::c_DirectRowsPerTask;
    parallel_tileloop(tile_id(tasks), [&](tile_id task) {
        std::vector<A> acc(std::size_t(out.cols));
        const std::int32_t first = std::int32_t(task) * detail::c_DirectRowsPerTask;
        const std::int32_t last = std::min(out.rows, first + detail::c_DirectRowsPerTask);
        for (std::int32_t r = first; r < last; ++r) {
            std::fill(acc.begin(), acc.end(), A(0));
            for (std::int32_t m = std::max(0, kr - 1 - r); m < kr && r - kr + 1 + m < tr; ++m) {
                const A* source = cells.data() + std::size_t(r - kr + 1 + m) * std::size_t(tc);
                for (std::int32_t n = 0; n < kc; ++n) {
                    const A w = A(kernel.row(m)[n]);
                    A* target = acc.data() + (kc - 1 - n);
                    if (combine == DirectCombine::sum)
                        for (std::int32_t j = 0; j < tc; ++j)
                            target[j] += A(w * source[j]);
                    else
                        for (std::int32_t j = 0; j < tc; ++j)
                            target[j] = std::max(target[j], A(w * source[j]));
                }
            }
            O* o = out.row(r);
            for (std::int32_t c = 0; c < out.cols; ++c)
                o[c] = finish(acc[std::size_t(c)]);
        }
    });
}

/// The full correlation by whichever way is cheaper; sums in A, double or float.
template <typename A, typename T, typename O, typename Finish>
void CorrelateFull(MatrixView<const T> data, MatrixView<const T> kernel, bool zeroUndefined, MatrixView<O> out,
                   Finish finish) {
    if (out.size() == 0)
        return;
    const std::int32_t kr = kernel.rows, kc = kernel.cols;
    const detail::BlockLayout layout = detail::ChooseBlocks(out.rows, out.cols, kr, kc);
    if (layout.Count() == 0 || detail::DirectCost(out.rows, out.cols, kr, kc) <= layout.cost ||
        !detail::AllFinite(kernel)) {
        CorrelateDirect<A>(data, kernel, zeroUndefined, DirectCombine::sum, out, finish);
        return;
    }
    // Infinities and NaNs are added to the cells they reach after the transforms; where so many hold one that
    // adding them costs more than half the direct loop, the direct loop does it all.
    const std::vector<std::size_t> nonFinite = detail::NonFiniteCells(data);
    if (double(nonFinite.size()) * 2 >= double(data.size())) {
        CorrelateDirect<A>(data, kernel, zeroUndefined, DirectCombine::sum, out, finish);
        return;
    }
    const std::vector<A> terms =
        nonFinite.empty() ? std::vector<A>() : detail::NonFiniteTerms<A>(data, kernel, out.cols, out.size(), nonFinite);
    const RealTransform<A> transform(layout.rows, layout.cols);
    const std::vector<std::complex<A>> kernelSpectrum = detail::KernelSpectrum<A>(transform, layout, kernel);
    const std::size_t cells = std::size_t(layout.rows) * std::size_t(layout.cols);
    parallel_tileloop(layout.Count(), [&](tile_id b) {
        // Overlap-save: the block holds the data that the output block reaches, so its circular correlation with
        // the kernel is exact in the first outRows by outCols cells.
        const std::int32_t r0 = std::int32_t(b / std::uint32_t(layout.blockCols)) * layout.outRows;
        const std::int32_t c0 = std::int32_t(b % std::uint32_t(layout.blockCols)) * layout.outCols;
        SpectralBuffer<A> grid(cells);
        std::fill_n(grid.get(), cells, A(0));
        const std::int32_t dc0 = c0 - kc + 1;
        const std::int32_t j0 = std::max(0, -dc0), j1 = std::min(layout.cols, data.cols - dc0);
        for (std::int32_t i = 0; i < layout.rows; ++i) {
            const std::int32_t dr = r0 - kr + 1 + i;
            if (dr < 0 || dr >= data.rows)
                continue;
            const T* source = data.row(dr) + dc0;
            A* target = grid.get() + std::size_t(i) * std::size_t(layout.cols);
            for (std::int32_t j = j0; j < j1; ++j)
                target[j] = detail::FiniteCellValue<A>(source[j], zeroUndefined);
        }
        const std::size_t n = kernelSpectrum.size();
        SpectralBuffer<std::complex<A>> spectrum(n);
        transform.Forward(grid.get(), spectrum.get());
        for (std::size_t i = 0; i != n; ++i)
            spectrum.get()[i] *= kernelSpectrum[i];
        transform.Backward(spectrum.get(), grid.get());
        const std::int32_t rows = std::min(layout.outRows, out.rows - r0);
        const std::int32_t cols = std::min(layout.outCols, out.cols - c0);
        for (std::int32_t i = 0; i < rows; ++i) {
            const A* source = grid.get() + std::size_t(i) * std::size_t(layout.cols);
            O* target = out.row(r0 + i) + c0;
            if (terms.empty())
                for (std::int32_t j = 0; j < cols; ++j)
                    target[j] = finish(source[j]);
            else {
                const A* added = terms.data() + std::size_t(r0 + i) * std::size_t(out.cols) + c0;
                for (std::int32_t j = 0; j < cols; ++j)
                    target[j] = finish(source[j] + added[j]);
            }
        }
    });
}

/// Sets every value whose magnitude is strictly below a billionth of the Euclidean norm of all values to 0. The
/// threshold is taken in T: truncated toward zero for integers.
template <typename T>
void FlushNoise(std::span<T> values) {
    double squares = 0;
    for (T v : values)
        squares += double(v) * double(v);
    const double threshold = std::is_integral_v<T> ? std::trunc(std::sqrt(squares) / 1e9) : std::sqrt(squares) / 1e9;
    const T limit = T(threshold);
    for (T& v : values)
        if (-limit < v && v < limit)
            v = T(0);
}

} // namespace kel::grid
