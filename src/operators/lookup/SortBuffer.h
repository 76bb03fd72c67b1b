// The scratch memory of the sorts by radix.
#pragma once

#include "core/platform/Memory.h"

#include <cstddef>
#include <new>

namespace kel {

/// Room for values of a trivial type, left uninitialised. Large buffers are the system's, advised to use huge pages,
/// and one of the same size given back lately is taken again, its pages in place.
template <typename T>
class SortBuffer {
public:
    SortBuffer() = default;
    SortBuffer(const SortBuffer&) = delete;
    SortBuffer& operator=(const SortBuffer&) = delete;
    ~SortBuffer() { Free(); }

    void Reset(std::size_t n) {
        Free();
        const std::size_t bytes = n * sizeof(T);
        m_Data = static_cast<T*>(bytes >= c_LargeBufferSize ? AllocateLargeBufferForOverwrite(bytes)
                                                            : ::operator new(bytes));
        m_Size = n;
    }
    T* Data() const { return m_Data; }
    std::size_t Size() const { return m_Size; }

private:
    void Free() noexcept {
        const std::size_t bytes = m_Size * sizeof(T);
        if (bytes >= c_LargeBufferSize)
            FreeLargeBuffer(m_Data, bytes);
        else
            ::operator delete(m_Data);
        m_Data = nullptr;
        m_Size = 0;
    }

    T* m_Data = nullptr;
    std::size_t m_Size = 0;
};

} // namespace kel
