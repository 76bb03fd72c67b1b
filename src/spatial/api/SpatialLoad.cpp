#include "spatial/api/SpatialLoad.h"

#include "core/errors/KelException.h"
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
    if (!seed || !bounds || !selection.words)
        kel::throwKelErrD("District: a null argument");
    const std::size_t words = (std::size_t(selection.nrBits) + 31) / 32;
    const kel::IRect found =
        kel::grid::SelectDistrict(rows, cols, value, kel::IPoint(seed->row, seed->col),
                                  std::span<std::uint32_t>(selection.words, words), selection.nrBits);
    *bounds = {{found.first.first, found.first.second}, {found.second.first, found.second.second}};
}

} // namespace

void MDL_DistrictUI32(const KEL_DistrictGridUI32* input, KEL_DistrictSelection selection, const KEL_DistrictPoint* seed,
                      KEL_DistrictRect* bounds) {
    if (!input)
        kel::throwKelErrD("District: a null argument");
    SelectDistrict(
        input->nrRows, input->nrCols, [input](std::uint32_t i) { return input->cells[i]; }, selection, seed, bounds);
}

void MDL_DistrictUI8(const KEL_DistrictGridUI8* input, KEL_DistrictSelection selection, const KEL_DistrictPoint* seed,
                     KEL_DistrictRect* bounds) {
    if (!input)
        kel::throwKelErrD("District: a null argument");
    SelectDistrict(
        input->nrRows, input->nrCols, [input](std::uint32_t i) { return std::uint32_t(input->cells[i]); }, selection,
        seed, bounds);
}

void MDL_DistrictBool(const KEL_DistrictGridBool* input, KEL_DistrictSelection selection, const KEL_DistrictPoint* seed,
                      KEL_DistrictRect* bounds) {
    if (!input)
        kel::throwKelErrD("District: a null argument");
    SelectDistrict(
        input->nrRows, input->nrCols,
        [input](std::uint32_t i) {
            const std::uint64_t bit = std::uint64_t(i) + std::uint64_t(std::uint32_t(input->bitOffset));
            return (input->words[bit / 32] >> (bit % 32)) & 1u;
        },
        selection, seed, bounds);
}

void KelIppCheckResult(int status, const char* function, const char* file, int line) {
    kel::grid::CheckTransformStatus(status, function, file, line);
}
