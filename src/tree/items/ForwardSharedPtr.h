// A counted reference to an object whose class is only declared where the reference is held.
#pragma once

#include <cstddef>
#include <utility>

namespace kel {

/// Holds one reference, like SharedPtr, but can be declared, moved and released where T is incomplete: the
/// release function is taken when an object is stored, at a place where T is complete.
template <typename T>
class ForwardSharedPtr {
public:
    ForwardSharedPtr() = default;
    ForwardSharedPtr(const ForwardSharedPtr&) = delete;
    ForwardSharedPtr& operator=(const ForwardSharedPtr&) = delete;
    ~ForwardSharedPtr() { reset(); }

    /// Takes a reference to the new object before the old one is released. Needs T complete.
    template <typename U = T>
    void reset(U* object) {
        if (object)
            object->IncRef();
        Releaser release = &ReleaseObject<U>;
        T* old = std::exchange(m_Ptr, object);
        Releaser oldRelease = std::exchange(m_Release, release);
        if (old)
            oldRelease(old);
    }
    void reset(std::nullptr_t) noexcept { reset(); }
    void reset() noexcept {
        if (T* old = std::exchange(m_Ptr, nullptr))
            m_Release(old);
    }

    T* get() const { return m_Ptr; }
    T* operator->() const { return m_Ptr; }
    explicit operator bool() const { return m_Ptr != nullptr; }
    bool has_ptr() const { return m_Ptr != nullptr; }

private:
    using Releaser = void (*)(T*);
    template <typename U>
    static void ReleaseObject(T* object) {
        static_cast<U*>(object)->Release();
    }

    T* m_Ptr = nullptr;
    Releaser m_Release = nullptr;
};

} // namespace kel
