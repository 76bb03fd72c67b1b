// Our layer over FFTW: forward and backward 2-D real transforms of one size, in double or float. Plans are made
// once per size and precision, under one mutex (planning is not thread-safe), and may then run on any thread
// with buffers from SpectralBuffer, whose alignment the plans assume.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kel::grid {

namespace detail {
void* AllocateSpectral(std::size_t bytes);
void FreeSpectral(void* p);
struct SpectralDeleter {
    void operator()(void* p) const { FreeSpectral(p); }
};
} // namespace detail

/// An aligned, uninitialised array of n elements of E; raises the memory error when none is to be had.
template <typename E>
class SpectralBuffer {
public:
    explicit SpectralBuffer(std::size_t n) : m_Data(static_cast<E*>(detail::AllocateSpectral(n * sizeof(E)))) {}
    E* get() const { return m_Data.get(); }

private:
    std::unique_ptr<E, detail::SpectralDeleter> m_Data;
};

/// The transforms of a rows by cols real grid and its rows by (cols / 2 + 1) half spectrum; A is double or float.
/// Backward gives the grid times rows * cols and overwrites the spectrum.
template <typename A>
class RealTransform {
public:
    RealTransform(std::int32_t rows, std::int32_t cols);
    std::int32_t SpectrumCols() const { return m_Cols / 2 + 1; }
    void Forward(A* grid, std::complex<A>* spectrum) const;
    void Backward(std::complex<A>* spectrum, A* grid) const;

private:
    std::int32_t m_Rows, m_Cols;
    void* m_Forward;
    void* m_Backward;
};

/// The name and version of the transform library, such as "fftw-3.3.10-sse2-avx".
const char* TransformLibraryVersion();

/// Returns for status 0; raises "IPP Library returned error status" for any other, naming the status, the file and
/// line, the library, processor type 0 (none is told apart) and the function, "<unknown>" when null.
void CheckTransformStatus(int status, const char* function, const char* file, int line);

} // namespace kel::grid
