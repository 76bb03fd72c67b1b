// A counted reference to a shared object: anything with IncRef and a Release that destroys it at the last one.
#pragma once

#include <utility>

namespace kel {

template <typename T>
class SharedPtr {
public:
    SharedPtr() = default;
    SharedPtr(T* object) : m_Ptr(object) {
        if (m_Ptr)
            m_Ptr->IncRef();
    }
    SharedPtr(const SharedPtr& other) : SharedPtr(other.m_Ptr) {}
    SharedPtr(SharedPtr&& other) noexcept : m_Ptr(std::exchange(other.m_Ptr, nullptr)) {}
    ~SharedPtr() { reset(); }

    /// The new object is taken before the old one is released, so assigning an object to itself keeps it.
    SharedPtr& operator=(SharedPtr other) noexcept {
        std::swap(m_Ptr, other.m_Ptr);
        return *this;
    }

    void reset() noexcept {
        if (T* object = std::exchange(m_Ptr, nullptr))
            object->Release();
    }

    T* get() const { return m_Ptr; }
    T* operator->() const { return m_Ptr; }
    T& operator*() const { return *m_Ptr; }
    explicit operator bool() const { return m_Ptr != nullptr; }
    bool has_ptr() const { return m_Ptr != nullptr; }

private:
    T* m_Ptr = nullptr;
};

} // namespace kel
