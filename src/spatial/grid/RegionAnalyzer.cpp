#include "spatial/grid/RegionAnalyzer.h"

#include "core/errors/KelException.h"
#include "core/values/ValueTraits.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace kel::grid {

std::uint32_t CheckedGridSize(std::int32_t rows, std::int32_t cols) {
    if (cols <= 0)
        throwCheckFailed("src/spatial/grid/RegionAnalyzer.cpp", __LINE__, "nrCols>0");
    const std::uint64_t size = std::uint64_t(std::uint32_t(cols)) * std::uint64_t(std::uint32_t(std::max(rows, 0)));
    if (size > std::numeric_limits<std::uint32_t>::max())
        throwKelErrD("Overflow in multiplication");
    if (size == 0)
        throwCheckFailed("src/spatial/grid/RegionAnalyzer.cpp", __LINE__, "m_Size>0");
    return std::uint32_t(size);
}

namespace {

/// A stretch of equal defined values in one row; parent links runs of one district, towards its first run.
struct Run {
    std::int32_t first, last; ///< columns [first, last)
    std::uint32_t parent;
};

std::uint32_t FindFirst(Run* runs, std::uint32_t i) {
    while (runs[i].parent != i) {
        runs[i].parent = runs[runs[i].parent].parent;
        i = runs[i].parent;
    }
    return i;
}

void Join(Run* runs, std::uint32_t a, std::uint32_t b) {
    a = FindFirst(runs, a);
    b = FindFirst(runs, b);
    // The earlier run stays the root, so that a district's root is its run with the first cell.
    if (a < b)
        runs[b].parent = a;
    else if (b < a)
        runs[a].parent = b;
}

} // namespace

namespace {

/// The fewest cells of a band of rows whose runs a thread collects.
constexpr std::uint32_t c_MinBandCells = 1 << 16;

/// Where the runs of a row lie in the array of runs: [begin, end).
struct RowRuns {
    std::uint32_t begin, end;
};

/// The runs of rows [rowBegin, rowEnd): stretches of equal defined values, as CollectRuns finds them.
template <typename T>
std::uint32_t CountRuns(MatrixView<const T> cells, std::int32_t rowBegin, std::int32_t rowEnd) {
    const T undefined = UNDEFINED_VALUE<T>();
    std::uint32_t count = 0;
    for (std::int32_t r = rowBegin; r < rowEnd; ++r) {
        const T* row = cells.row(r);
        count += row[0] != undefined;
        for (std::int32_t c = 1; c < cells.cols; ++c)
            count += row[c] != undefined && row[c] != row[c - 1];
    }
    return count;
}

/// Writes the runs of rows [rowBegin, rowEnd) from runs[at] on, one after another, and where each row's lie; runs
/// of one value that share a column with a run of the row above join it, within these rows only. Answers the end
/// of the runs written.
template <typename T>
std::uint32_t CollectRuns(MatrixView<const T> cells, std::int32_t rowBegin, std::int32_t rowEnd, Run* runs,
                          std::uint32_t at, RowRuns* rowRuns) {
    const T undefined = UNDEFINED_VALUE<T>();
    for (std::int32_t r = rowBegin; r < rowEnd; ++r) {
        const std::uint32_t begin = at;
        const T* row = cells.row(r);
        const T* above = r != rowBegin ? cells.row(r - 1) : nullptr;
        std::uint32_t p = r != rowBegin ? rowRuns[r - 1].begin : 0;
        const std::uint32_t pEnd = r != rowBegin ? rowRuns[r - 1].end : 0;
        for (std::int32_t c = 0; c < cells.cols;) {
            const T v = row[c];
            if (v == undefined) {
                ++c;
                continue;
            }
            const std::int32_t first = c;
            while (c < cells.cols && row[c] == v)
                ++c;
            const std::uint32_t self = at++;
            runs[self] = {first, c, self};
            // Runs of the row above that share a column with this one and hold the same value join it.
            while (p < pEnd && runs[p].last <= first)
                ++p;
            for (std::uint32_t q = p; q < pEnd && runs[q].first < c; ++q)
                if (above[runs[q].first] == v)
                    Join(runs, q, self);
        }
        rowRuns[r] = {begin, at};
    }
    return at;
}

/// Joins the runs of a row to the runs of the row above that share a column with them and hold the same value.
template <typename T>
void JoinToRowAbove(Run* runs, const T* row, const T* above, RowRuns aboveRuns, RowRuns rowRuns) {
    std::uint32_t p = aboveRuns.begin;
    for (std::uint32_t self = rowRuns.begin; self < rowRuns.end; ++self) {
        const Run run = runs[self];
        const T v = row[run.first];
        while (p < aboveRuns.end && runs[p].last <= run.first)
            ++p;
        for (std::uint32_t q = p; q < aboveRuns.end && runs[q].first < run.last; ++q)
            if (above[runs[q].first] == v)
                Join(runs, q, self);
    }
}

} // namespace

/// The runs of each band of rows are counted first, so that every band writes its runs from its own place in one
/// array of exactly as many runs as the grid holds. With threads, bands count and collect their runs at the same
/// time; then the rows on either side of each band's border are joined. Positions still follow the rows, so every
/// district's root is its run with the first cell and the numbers are those of one pass over the grid.
template <typename T>
std::uint32_t LabelDistricts(MatrixView<const T> cells, MatrixView<std::uint32_t> labels, std::uint32_t firstLabel) {
    const std::uint32_t size = CheckedGridSize(cells.rows, cells.cols);
    const tile_id nrBands = tile_id(std::clamp<std::uint32_t>(
        std::min<std::uint32_t>(std::uint32_t(cells.rows), size / c_MinBandCells), 1, ParallelBodyCount()));
    const auto bandRow = [&](tile_id b) { return std::int32_t(std::int64_t(cells.rows) * b / nrBands); };
    // bandFirst[b]: the first run of band b; bandFirst[nrBands]: the runs of the grid.
    std::vector<std::uint32_t> bandFirst(std::size_t(nrBands) + 1, 0);
    parallel_tileloop(nrBands, [&](tile_id b) { bandFirst[b + 1] = CountRuns(cells, bandRow(b), bandRow(b + 1)); });
    for (tile_id b = 0; b != nrBands; ++b)
        bandFirst[b + 1] += bandFirst[b];
    const std::uint32_t nrRuns = bandFirst[nrBands];
    const std::unique_ptr<Run[]> runs(new Run[std::max<std::uint32_t>(nrRuns, 1)]);
    std::vector<RowRuns> rowRuns(std::size_t(cells.rows));
    parallel_tileloop(nrBands, [&](tile_id b) {
        CollectRuns(cells, bandRow(b), bandRow(b + 1), runs.get(), bandFirst[b], rowRuns.data());
    });
    for (tile_id b = 1; b != nrBands; ++b) {
        const std::int32_t r = bandRow(b);
        if (r != bandRow(b - 1) && r != cells.rows)
            JoinToRowAbove(runs.get(), cells.row(r), cells.row(r - 1), rowRuns[r - 1], rowRuns[r]);
    }
    const std::unique_ptr<std::uint32_t[]> label(new std::uint32_t[std::max<std::uint32_t>(nrRuns, 1)]);
    std::uint32_t next = firstLabel;
    for (std::uint32_t i = 0; i != nrRuns; ++i) {
        const std::uint32_t root = FindFirst(runs.get(), i);
        label[i] = root == i ? next++ : label[root];
    }
    // Every cell is written once: its run's label, or undefined between the runs.
    parallel_tileloop(nrBands, [&](tile_id b) {
        for (std::int32_t r = bandRow(b); r != bandRow(b + 1); ++r) {
            std::uint32_t* out = labels.row(r);
            std::int32_t c = 0;
            for (std::uint32_t i = rowRuns[r].begin; i != rowRuns[r].end; ++i) {
                std::fill(out + c, out + runs[i].first, UNDEFINED_VALUE<std::uint32_t>());
                std::fill(out + runs[i].first, out + runs[i].last, label[i]);
                c = runs[i].last;
            }
            std::fill(out + c, out + labels.cols, UNDEFINED_VALUE<std::uint32_t>());
        }
    });
    return next;
}

template std::uint32_t LabelDistricts(MatrixView<const std::uint32_t>, MatrixView<std::uint32_t>, std::uint32_t);
template std::uint32_t LabelDistricts(MatrixView<const std::uint8_t>, MatrixView<std::uint32_t>, std::uint32_t);

IRect SelectDistrict(std::int32_t rows, std::int32_t cols, const CellReader& value, IPoint seed,
                     std::span<std::uint32_t> selection, std::uint64_t selectionBits) {
    const std::uint32_t size = CheckedGridSize(rows, cols);
    if (seed.first < 0 || seed.first >= rows || seed.second < 0 || seed.second >= cols)
        throwErrorF("District", "seed {%d, %d} lies outside the grid of %d rows and %d columns", seed.first,
                    seed.second, rows, cols);
    if (selectionBits < size || selection.size() < (std::size_t(size) + 31) / 32)
        throwErrorF("District", "the selection holds %u bits, fewer than the %u cells of the grid",
                    std::uint64_t(std::min<std::uint64_t>(selectionBits, std::uint64_t(selection.size()) * 32)), size);
    std::vector<std::uint32_t> visited((std::size_t(size) + 31) / 32, 0);
    auto mark = [&](std::uint32_t i) {
        visited[i / 32] |= 1u << (i % 32);
        selection[i / 32] |= 1u << (i % 32);
    };
    auto seen = [&](std::uint32_t i) { return (visited[i / 32] >> (i % 32)) & 1u; };
    IRect bounds(IPoint(std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()),
                 IPoint(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()));
    auto widen = [&](std::int32_t r, std::int32_t c) {
        bounds.first.first = std::min(bounds.first.first, r);
        bounds.first.second = std::min(bounds.first.second, c);
        bounds.second.first = std::max(bounds.second.first, r);
        bounds.second.second = std::max(bounds.second.second, c);
    };
    const std::uint32_t start = std::uint32_t(seed.first) * std::uint32_t(cols) + std::uint32_t(seed.second);
    const std::uint32_t s = value(start);
    std::vector<std::uint32_t> stack{start};
    mark(start);
    widen(seed.first, seed.second);
    while (!stack.empty()) {
        const std::uint32_t i = stack.back();
        stack.pop_back();
        const std::int32_t r = std::int32_t(i / std::uint32_t(cols)), c = std::int32_t(i % std::uint32_t(cols));
        auto visit = [&](std::int32_t nr, std::int32_t nc) {
            const std::uint32_t j = std::uint32_t(nr) * std::uint32_t(cols) + std::uint32_t(nc);
            if (seen(j) || value(j) != s)
                return;
            mark(j);
            widen(nr, nc);
            stack.push_back(j);
        };
        if (r > 0)
            visit(r - 1, c);
        if (r + 1 < rows)
            visit(r + 1, c);
        if (c > 0)
            visit(r, c - 1);
        if (c + 1 < cols)
            visit(r, c + 1);
    }
    return bounds;
}

namespace {

/// The counts of the classes in a moving window, and how many are present.
class WindowCounts {
public:
    explicit WindowCounts(std::uint32_t nrClasses) : m_Counts(nrClasses, 0) {}
    // Classes beyond the table (c_NotCounted among them) are not counted.
    void Add(std::uint32_t k) {
        if (k < m_Counts.size() && m_Counts[k]++ == 0)
            ++m_Present;
    }
    void Remove(std::uint32_t k) {
        if (k < m_Counts.size() && --m_Counts[k] == 0)
            --m_Present;
    }
    std::uint32_t Present() const { return m_Present; }

private:
    std::vector<std::uint32_t> m_Counts;
    std::uint32_t m_Present = 0;
};

/// The half-widths of the neighbourhood per row offset 0 .. r.
std::vector<std::int32_t> HalfWidths(std::uint16_t radius, bool circle) {
    std::vector<std::int32_t> w(std::size_t(radius) + 1, radius);
    if (circle)
        for (std::int32_t i = 0; i <= radius; ++i)
            w[i] = std::int32_t(std::sqrt(double(radius) * radius - double(i) * i));
    return w;
}

} // namespace

void Diversity(MatrixView<const std::uint32_t> classes, std::uint32_t nrClasses, std::uint16_t radius, bool circle,
               std::span<std::uint32_t> result) {
    CheckedGridSize(classes.rows, classes.cols);
    const std::vector<std::int32_t> w = HalfWidths(radius, circle);
    const std::int32_t rows = classes.rows, cols = classes.cols, r = radius;
    WindowCounts window(nrClasses);
    auto at = [&](std::int32_t y, std::int32_t x) {
        return y < 0 || y >= rows || x < 0 || x >= cols ? c_NotCounted : classes.row(y)[x];
    };
    // The edge of the window around (y, x) on one side: one cell per offset along it.
    auto rowEdge = [&](std::int32_t y, std::int32_t x, std::int32_t side, bool add) {
        for (std::int32_t dy = -r; dy <= r; ++dy) {
            const std::uint32_t k = at(y + dy, x + side * w[std::abs(dy)]);
            add ? window.Add(k) : window.Remove(k);
        }
    };
    auto colEdge = [&](std::int32_t y, std::int32_t x, std::int32_t side, bool add) {
        for (std::int32_t dx = -r; dx <= r; ++dx) {
            const std::uint32_t k = at(y + side * w[std::abs(dx)], x + dx);
            add ? window.Add(k) : window.Remove(k);
        }
    };
    for (std::int32_t dy = -r; dy <= r; ++dy)
        for (std::int32_t dx = -w[std::abs(dy)]; dx <= w[std::abs(dy)]; ++dx)
            window.Add(at(dy, dx));
    // A serpentine walk: each row starts where the previous one ended, so every step moves the window by one.
    for (std::int32_t y = 0; y < rows; ++y) {
        const bool forward = y % 2 == 0;
        const std::int32_t first = forward ? 0 : cols - 1, step = forward ? 1 : -1;
        if (y > 0) {
            colEdge(y - 1, first, -1, false);
            colEdge(y, first, 1, true);
        }
        for (std::int32_t x = first;; x += step) {
            result[std::size_t(y) * std::size_t(cols) + std::size_t(x)] = window.Present();
            const std::int32_t nextX = x + step;
            if (nextX < 0 || nextX >= cols)
                break;
            rowEdge(y, x, -step, false);
            rowEdge(y, nextX, step, true);
        }
    }
}

} // namespace kel::grid
