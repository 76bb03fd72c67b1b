// Reference counts and flag words shared by every library.
#pragma once

#include <atomic>
#include <cstdint>

namespace kel {

/// Atomic exchange; answers the previous value.
inline unsigned InterlockedSwap(std::atomic<unsigned>& target, unsigned value) {
    return target.exchange(value);
}
/// Atomic increment; answers the new value.
inline unsigned InterlockedInc(std::atomic<unsigned>& target) {
    return target.fetch_add(1) + 1;
}
/// Atomic decrement; answers the new value.
inline unsigned InterlockedDec(std::atomic<unsigned>& target) {
    return target.fetch_sub(1) - 1;
}

/// Reference count for objects that only one thread touches.
class SharedObjBaseST {
public:
    void IncRef() const { ++m_RefCount; }
    /// True while references remain; false when the count reached 0 and the caller must destroy the object.
    bool DecRef() const { return --m_RefCount != 0; }
    unsigned GetRefCount() const { return m_RefCount; }

protected:
    SharedObjBaseST() = default;
    SharedObjBaseST(const SharedObjBaseST&) {}
    SharedObjBaseST& operator=(const SharedObjBaseST&) { return *this; }
    ~SharedObjBaseST() = default;

private:
    mutable std::uint32_t m_RefCount = 0;
};

/// Reference count changed atomically, for objects shared between threads.
class SharedObjBase {
public:
    void IncRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// True while references remain; false when the count reached 0 and the caller must destroy the object.
    bool DecRef() const { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1; }
    unsigned GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

protected:
    SharedObjBase() = default;
    SharedObjBase(const SharedObjBase&) {}
    SharedObjBase& operator=(const SharedObjBase&) { return *this; }
    ~SharedObjBase() = default;

private:
    mutable std::atomic<std::uint32_t> m_RefCount = 0;
};

/// A word of flags and small bit fields. Each operation is one atomic read or read-modify-write,
/// so no process-wide lock is needed and it may be used from any thread.
class flag_set {
public:
    constexpr flag_set() = default;
    constexpr explicit flag_set(std::uint32_t bits) : m_Bits(bits) {}
    flag_set(const flag_set& other) : m_Bits(other.m_Bits.load(std::memory_order_relaxed)) {}
    flag_set& operator=(const flag_set& other) {
        m_Bits.store(other.m_Bits.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    std::uint32_t GetBits(std::uint32_t mask) const { return m_Bits.load(std::memory_order_acquire) & mask; }
    bool Get(std::uint32_t mask) const { return GetBits(mask) != 0; }
    void Set(std::uint32_t mask) { m_Bits.fetch_or(mask, std::memory_order_acq_rel); }
    void Set(std::uint32_t mask, bool on) { on ? Set(mask) : Clear(mask); }
    void Clear(std::uint32_t mask) { m_Bits.fetch_and(~mask, std::memory_order_acq_rel); }
    void Toggle(std::uint32_t mask) { m_Bits.fetch_xor(mask, std::memory_order_acq_rel); }
    /// word = (word & ~mask) | values; values are not masked.
    void SetBits(std::uint32_t mask, std::uint32_t values) {
        std::uint32_t old = m_Bits.load(std::memory_order_relaxed);
        while (!m_Bits.compare_exchange_weak(old, (old & ~mask) | values, std::memory_order_acq_rel)) {
        }
    }

private:
    std::atomic<std::uint32_t> m_Bits = 0;
};

} // namespace kel
