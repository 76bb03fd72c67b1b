// The view of one grid on a buffer that its caller owns: rows of cells one after the other, without gaps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel::grid {

/// A row-major grid view; rows and columns are counted in 32 bits, the cells in 64.
template <typename T>
struct MatrixView {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    T* data = nullptr;

    std::size_t size() const { return std::size_t(rows) * std::size_t(cols); }
    T* row(std::int32_t r) const { return data + std::size_t(r) * std::size_t(cols); }
};

} // namespace kel::grid
