/*
 * Exposes district selection and transform status checks as C functions. Each MDL_District
 * function wraps its cell layout in a reader that maps a cell number to a 32-bit value, so one
 * template serves all three. That template checks the arguments inside an export frame, then calls
 * the six-argument overload, which runs the grid algorithm and copies the rectangle out.
 */
#include "spatial/api/SpatialLoad.h"

#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "core/objects/CheckedHandle.h"
#include "operators/api/OperatorsLoad.h"
#include "spatial/grid/RealTransform.h"
#include "spatial/grid/RegionAnalyzer.h"

// The load itself does the work; calling into the operator library ties it in as well.
void KEL_Spa_Load(void) {
    KEL_Opr_Load();
}

namespace {

void SelectDistrict(std::int32_t rows, std::int32_t cols, const kel::grid::CellReader& value,
                    KEL_DistrictSelection selection, const KEL_DistrictPoint* seed, KEL_DistrictRect* bounds) {
    // Rounds up to whole words: 32 bits take 1 word, 33 take 2. Widening first keeps the addition
    // from wrapping in 32 bits.
    const std::size_t words = (std::size_t(selection.nrBits) + 31) / 32;
    const kel::IRect found =
        kel::grid::SelectDistrict(rows, cols, value, kel::IPoint(seed->row, seed->col),
                                  std::span<std::uint32_t>(selection.words, words), selection.nrBits);
    *bounds = {{found.first.first, found.first.second}, {found.second.first, found.second.second}};
}

/// Selects the district in the exported-call frame: a grid without cells, a seed outside it or a selection too small
/// reaches the host's translator like any other failure, and `bounds` is then not written.
template <typename Grid, typename Cell>
void SelectDistrict(const Grid* input, KEL_DistrictSelection selection, const KEL_DistrictPoint* seed,
                    KEL_DistrictRect* bounds, Cell&& cell) {
    kel::ExportFrame([&] {
        KEL_HANDLE(input);
        KEL_HANDLE(seed);
        KEL_HANDLE(bounds);
        // The selection arrives by value, so the pointer inside it needs its own test.
        if (!selection.words)
            kel::throwKelErrD("District: a null argument");
        SelectDistrict(input->nrRows, input->nrCols, cell, selection, seed, bounds);
    });
}

} // namespace

void MDL_DistrictUI32(const KEL_DistrictGridUI32* input, KEL_DistrictSelection selection, const KEL_DistrictPoint* seed,
                      KEL_DistrictRect* bounds) {
    // The reader dereferences input only when a cell is asked for, which is after the handle
    // checks in the frame.
    SelectDistrict(input, selection, seed, bounds, [input](std::uint32_t i) { return input->cells[i]; });
}

void MDL_DistrictUI8(const KEL_DistrictGridUI8* input, KEL_DistrictSelection selection, const KEL_DistrictPoint* seed,
                     KEL_DistrictRect* bounds) {
    SelectDistrict(input, selection, seed, bounds, [input](std::uint32_t i) { return std::uint32_t(input->cells[i]); });
}

void MDL_DistrictBool(const KEL_DistrictGridBool* input, KEL_DistrictSelection selection, const KEL_DistrictPoint* seed,
                      KEL_DistrictRect* bounds) {
    SelectDistrict(input, selection, seed, bounds, [input](std::uint32_t i) {
        // The sum is made in 64 bits so that a high cell number plus the offset cannot wrap. Cell
        // 40 with offset 5 is bit 45, which is bit 13 of word 1.
        const std::uint64_t bit = std::uint64_t(i) + std::uint64_t(std::uint32_t(input->bitOffset));
        return (input->words[bit / 32] >> (bit % 32)) & 1u;
    });
}

void KelIppCheckResult(int status, const char* function, const char* file, int line) {
    kel::ExportFrame([&] { kel::grid::CheckTransformStatus(status, function, file, line); });
}
