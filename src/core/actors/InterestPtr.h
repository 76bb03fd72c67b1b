// A counted reference that also holds an interest in what it points to.
#pragma once

#include <utility>

namespace kel {

/// Takes a reference of the object, then an interest in it; when the interest cannot be taken the reference goes
/// again, and the failure passes on.
template <typename T>
void TakeReferenceAndInterest(T* object) {
    object->IncRef();
    try {
        object->IncInterestCount();
    } catch (...) {
        object->Release();
        throw;
    }
}

/// Holds one reference and one interest of an actor (or of anything with IncRef, Release,
/// IncInterestCount and DecInterestCount). While it holds the actor, the actor keeps its results.
template <typename T>
class InterestPtr {
public:
    InterestPtr() = default;
    InterestPtr(T* object) : m_Ptr(Take(object)) {}
    InterestPtr(const InterestPtr& other) : m_Ptr(Take(other.m_Ptr)) {}
    InterestPtr(InterestPtr&& other) noexcept : m_Ptr(std::exchange(other.m_Ptr, nullptr)) {}
    ~InterestPtr() { reset(); }

    /// The new object's interest is raised before the old one's is released, so an object held by both
    /// sides never loses its last interest on the way.
    InterestPtr& operator=(InterestPtr other) noexcept {
        std::swap(m_Ptr, other.m_Ptr);
        return *this;
    }

    /// Exchanges what the two hold; no interest changes.
    void swap(InterestPtr& other) noexcept { std::swap(m_Ptr, other.m_Ptr); }

    /// Releases the interest first, then the reference; never throws.
    void reset() noexcept {
        if (T* object = std::exchange(m_Ptr, nullptr)) {
            if constexpr (requires { object->DecInterestCountAndRelease(); })
                object->DecInterestCountAndRelease();
            else {
                object->DecInterestCount();
                object->Release();
            }
        }
    }

    /// Hands the reference and the interest to the caller, who gives both back; the pointer is left empty.
    [[nodiscard]] T* release() noexcept { return std::exchange(m_Ptr, nullptr); }

    T* get() const { return m_Ptr; }
    T* operator->() const { return m_Ptr; }
    T& operator*() const { return *m_Ptr; }
    explicit operator bool() const { return m_Ptr != nullptr; }
    bool has_ptr() const { return m_Ptr != nullptr; }

private:
    static T* Take(T* object) {
        if (object)
            TakeReferenceAndInterest(object);
        return object;
    }

    T* m_Ptr = nullptr;
};

} // namespace kel
