/*
 * Runs 2-D real FFTs through FFTW and keeps its plan types behind void pointers, so the header
 * needs no FFTW include. Constructing a RealTransform looks up its size in the cache of its
 * precision, which plans under a shared mutex when the size is new. Forward and Backward then run
 * the stored plans on the caller's buffers without a lock. The cache owns the plans and the
 * transforms merely borrow them.
 */
#include "spatial/grid/RealTransform.h"

#include "core/errors/KelException.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace kel::grid {

namespace detail {

// Asking for at least one byte makes a null pointer mean failure only, even for an empty buffer.
void* AllocateSpectral(std::size_t bytes) {
    void* p = fftw_malloc(bytes ? bytes : 1);
    if (!p)
        throw MemoryAllocFailure();
    return p;
}

void FreeSpectral(void* p) {
    fftw_free(p);
}

} // namespace detail

namespace {

/// Plans live as long as the process: a size once planned is planned for good.
struct PlanPair {
    // The pointers do not record their precision: they must be cast back with the same A that
    // MakePlans used.
    void* forward;
    void* backward;
};

std::mutex& PlanMutex() {
    static std::mutex mutex;
    return mutex;
}

template <typename A>
PlanPair MakePlans(std::int32_t rows, std::int32_t cols) {
    // Widening before multiplying matters: 50000 by 50000 cells exceeds Int32. A 4 by 6 grid gives
    // 24 cells and 4 * (6 / 2 + 1) = 16 coefficients.
    const std::size_t cells = std::size_t(rows) * std::size_t(cols);
    const std::size_t spectrum = std::size_t(rows) * std::size_t(cols / 2 + 1);
    // Scratch arrays that only show the planner the alignment and that input and output are
    // separate; they are freed on return, and later runs pass their own.
    SpectralBuffer<A> grid(cells);
    SpectralBuffer<std::complex<A>> half(spectrum);
    // FFTW_ESTIMATE plans without timing trial runs. FFTW_DESTROY_INPUT lets either direction
    // overwrite its input, so callers must not count on the grid after Forward.
    const unsigned flags = FFTW_ESTIMATE | FFTW_DESTROY_INPUT;
    if constexpr (std::is_same_v<A, double>) {
        auto* c = reinterpret_cast<fftw_complex*>(half.get());
        return {fftw_plan_dft_r2c_2d(rows, cols, grid.get(), c, flags),
                fftw_plan_dft_c2r_2d(rows, cols, c, grid.get(), flags)};
    } else {
        auto* c = reinterpret_cast<fftwf_complex*>(half.get());
        return {fftwf_plan_dft_r2c_2d(rows, cols, grid.get(), c, flags),
                fftwf_plan_dft_c2r_2d(rows, cols, c, grid.get(), flags)};
    }
}

template <typename A>
void DestroyPlans(const PlanPair& plans) {
    if constexpr (std::is_same_v<A, double>) {
        fftw_destroy_plan(static_cast<fftw_plan>(plans.forward));
        fftw_destroy_plan(static_cast<fftw_plan>(plans.backward));
    } else {
        fftwf_destroy_plan(static_cast<fftwf_plan>(plans.forward));
        fftwf_destroy_plan(static_cast<fftwf_plan>(plans.backward));
    }
}

/// The plans of one precision by size, made on first use and destroyed with the process.
template <typename A>
class PlanCache {
public:
    ~PlanCache() {
        for (const auto& entry : m_Plans)
            DestroyPlans<A>(entry.second);
    }
    PlanPair Find(std::int32_t rows, std::int32_t cols) {
        // Held through lookup and planning, so two threads asking for the same new size get one
        // pair. Both precisions share this mutex.
        std::lock_guard lock(PlanMutex());
        auto found = m_Plans.find({rows, cols});
        if (found == m_Plans.end()) {
            const PlanPair made = MakePlans<A>(rows, cols);
            // Thrown before anything is stored, so a later request for this size plans again.
            if (!made.forward || !made.backward)
                throwErrorF("Potential", "no transform plan for %d by %d cells", rows, cols);
            found = m_Plans.emplace(std::make_pair(rows, cols), made).first;
        }
        return found->second;
    }

private:
    std::map<std::pair<std::int32_t, std::int32_t>, PlanPair> m_Plans;
};

template <typename A>
PlanPair FindPlans(std::int32_t rows, std::int32_t cols) {
    static PlanCache<A> cache;
    return cache.Find(rows, cols);
}

} // namespace

template <typename A>
RealTransform<A>::RealTransform(std::int32_t rows, std::int32_t cols) : m_Rows(rows), m_Cols(cols) {
    const PlanPair plans = FindPlans<A>(rows, cols);
    m_Forward = plans.forward;
    m_Backward = plans.backward;
}

template <typename A>
void RealTransform<A>::Forward(A* grid, std::complex<A>* spectrum) const {
    if constexpr (std::is_same_v<A, double>)
        fftw_execute_dft_r2c(static_cast<fftw_plan>(m_Forward), grid, reinterpret_cast<fftw_complex*>(spectrum));
    else
        fftwf_execute_dft_r2c(static_cast<fftwf_plan>(m_Forward), grid, reinterpret_cast<fftwf_complex*>(spectrum));
}

template <typename A>
void RealTransform<A>::Backward(std::complex<A>* spectrum, A* grid) const {
    if constexpr (std::is_same_v<A, double>)
        fftw_execute_dft_c2r(static_cast<fftw_plan>(m_Backward), reinterpret_cast<fftw_complex*>(spectrum), grid);
    else
        fftwf_execute_dft_c2r(static_cast<fftwf_plan>(m_Backward), reinterpret_cast<fftwf_complex*>(spectrum), grid);
}

// The member templates are defined in this source file, so only the precisions instantiated here
// can be linked.
template class RealTransform<double>;
template class RealTransform<float>;

const char* TransformLibraryVersion() {
    return fftw_version;
}

void CheckTransformStatus(int status, const char* function, const char* file, int line) {
    if (status == 0)
        return;
    // The sign picks the wording: -5 becomes "error status -5" and 3 becomes "warning status 3",
    // yet both raise.
    const std::string text = (status < 0 ? "error status " : "warning status ") + std::to_string(status);
    throwErrorF("IPP Library returned error status", "%s(%s,%d)\nLib: %s IPP Version: %s CpuTypeID: %d\nfunction: %s\n",
                text, file ? file : "", line, "FFTW", TransformLibraryVersion(), 0, function ? function : "<unknown>");
}

} // namespace kel::grid
