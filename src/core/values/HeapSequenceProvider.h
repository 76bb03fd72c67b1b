// The default sequence provider: elements on the heap. One shared instance per element type, for the whole process.
#pragma once

#include "core/platform/AllocationFaults.h"
#include "core/platform/Memory.h"
#include "core/values/SequenceProvider.h"
#include "core/values/WholeWriteScope.h"

#include "core/text/TokenID.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace kel {

namespace detail {
[[noreturn]] void throwHeapInsertFailure(SizeT k, SizeT present);
/// Room for one object that is built and destroyed in place while the room stays.
template <typename T>
union InstanceStorage {
    T provider;
    constexpr InstanceStorage() {}
    ~InstanceStorage() {}
};
} // namespace detail

template <typename T>
class heap_sequence_provider;

/// What the heap providers of whole and of packed values share: one shared instance per value type, the 32-bit
/// element counts, geometric growth, and cutting a buffer used below a quarter. Derived gives the layout:
/// Reallocate to exactly n values, clear and resize.
template <typename Derived, typename V>
class heap_provider_base : public abstr_sequence_provider<V> {
public:
    using seq_t = sequence_obj<V>;
    /// Element counts are 32-bit, and so is the byte size of what one insertion may add up to; buffers sized at
    /// once (reserve, resize, Open) are limited by the 32-bit count only.
    static constexpr SizeT max_count = sizeof(V) > 1 ? SizeT(0xFFFFFFFFu / sizeof(V)) : SizeT(0xFFFFFFFFu);

    /// The shared instance with one more reference; built in place when none was held.
    static Derived* CreateProvider() {
        UInt32 count = s_RefCount.load(std::memory_order_acquire);
        while (count != 0)
            if (s_RefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
                return &Storage().provider;
        std::lock_guard lock(s_Transition);
        if (s_RefCount.load(std::memory_order_acquire) == 0)
            ::new (static_cast<void*>(&Storage().provider)) Derived();
        s_RefCount.fetch_add(1, std::memory_order_acq_rel);
        return &Storage().provider;
    }
    /// The references held on the shared instance.
    static UInt32 GetRefCount() { return s_RefCount.load(std::memory_order_acquire); }

    /// The last reference destroys the shared instance in place; its storage stays for a later request.
    void Release() override {
        UInt32 count = s_RefCount.load(std::memory_order_acquire);
        while (count > 1)
            if (s_RefCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
                return;
        std::lock_guard lock(s_Transition);
        if (s_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Storage().provider.~Derived();
    }
    SizeT size(const seq_t& seq) const override { return SizeT(seq.m_End - seq.m_Begin); }
    SizeT capacity(const seq_t& seq) const override { return seq.m_Capacity; }
    void reserve(seq_t& seq, SizeT n) override {
        if (seq.m_Capacity < n)
            Derived::Reallocate(seq, n);
    }
    void Free(seq_t& seq) override { this->clear(seq); }
    bool CanWrite() const override { return true; }
    bool IsOpen() const override { return true; }
    bool IsHeapAllocated() const override { return true; }
    abstr_sequence_provider<IndexRange<UInt32>>* CreateIndexProvider() override;
    void Open(seq_t& seq, SizeT n, bool keepContent, bool, SafeFileWriterArray*) override {
        if (!keepContent)
            this->clear(seq);
        if (n != c_UndefinedCount)
            this->resize(seq, n);
    }

protected:
    static SizeT Checked(const seq_t& seq, std::uint64_t k) {
        SizeT count = SizeT(seq.m_End - seq.m_Begin);
        if (count > max_count || k > max_count - count)
            detail::throwHeapInsertFailure(SizeT(std::min<std::uint64_t>(k, 0xFFFFFFFFu)), count);
        return SizeT(k);
    }
    static SizeT Grown(SizeT capacity, SizeT needed) {
        return SizeT(std::max<std::uint64_t>(std::min<std::uint64_t>(2 * std::uint64_t(capacity), max_count), needed));
    }
    /// A buffer used below a quarter is cut to its exact size, or given back when empty; so one of fewer than four
    /// elements never shrinks, and alternating inserts and erases near one size do not reallocate each time.
    void ShrinkToFit(seq_t& seq) {
        SizeT count = size(seq);
        if (count >= seq.m_Capacity / 4)
            return;
        if (count == 0)
            this->clear(seq);
        else
            Derived::Reallocate(seq, count);
    }

private:
    /// Storage in which the shared instance is built and destroyed; it stays for the whole process, so that handles
    /// in static storage may release their reference at any time. Going from 0 to 1 reference and back is
    /// serialised, so a request that comes while the last reference goes finds the instance whole.
    static detail::InstanceStorage<Derived>& Storage() {
        static detail::InstanceStorage<Derived> s_Storage;
        return s_Storage;
    }
    static inline constinit std::atomic<UInt32> s_RefCount{0};
    static inline constinit std::mutex s_Transition;
};

template <typename T>
class heap_sequence_provider final : public heap_provider_base<heap_sequence_provider<T>, T> {
    using base = heap_provider_base<heap_sequence_provider<T>, T>;
    friend base;

public:
    using base::size;
    using typename base::seq_t;

    /// Storage opened afresh for a writer that declared that it writes every element holds numbers that are not
    /// cleared first: the writer finds no use for zeros.
    void Open(seq_t& seq, SizeT n, bool keepContent, bool temporary, SafeFileWriterArray* writers) override {
        if constexpr (std::is_arithmetic_v<T>) {
            if (!keepContent && n != c_UndefinedCount && WholeWriteScope::IsActive()) {
                if (n == 0 || seq.m_Capacity < n || n < seq.m_Capacity / 4) {
                    clear(seq);
                    Reallocate(seq, n);
                }
                seq.m_End = seq.m_Begin + n;
                return;
            }
        }
        base::Open(seq, n, keepContent, temporary, writers);
    }

    /// Allocates exactly n elements when it must grow: a tile sized once for its domain holds no spare room.
    /// Growth by insertion doubles instead.
    void resize(seq_t& seq, SizeT n) override {
        SizeT count = size(seq);
        bool zeroed = false;
        if (seq.m_Capacity < n) {
            Reallocate(seq, n);
            // Fresh pages of the system are zero already; a writer of every element finds no use for zeros.
            zeroed = IsLarge(seq.m_Capacity);
        }
        if (n > count && !zeroed)
            std::uninitialized_value_construct(seq.m_Begin + count, seq.m_Begin + n);
        seq.m_End = seq.m_Begin + n;
        ShrinkToFit(seq);
    }
    void insert(seq_t& seq, T* pos, const T* first, const T* last) override {
        SizeT k = Checked(seq, std::uint64_t(last - first));
        if (k == 0)
            return;
        SizeT count = size(seq);
        SizeT at = SizeT(pos - seq.m_Begin);
        if (count + k <= seq.m_Capacity) {
            // A source inside the buffer would move with the tail; take it aside first.
            if (at != count && first < seq.m_End && last > seq.m_Begin) {
                std::vector<T> copy(first, last);
                OpenGap(seq, at, k);
                std::memcpy(seq.m_Begin + at, copy.data(), std::size_t(k) * sizeof(T));
                return;
            }
            OpenGap(seq, at, k);
            std::memmove(seq.m_Begin + at, first, std::size_t(k) * sizeof(T));
            return;
        }
        T* fresh = Allocate(Grown(seq.m_Capacity, count + k), Room::ToGrow);
        Copy(fresh, seq.m_Begin, at);
        Copy(fresh + at, first, k);
        Copy(fresh + at + k, seq.m_Begin + at, count - at);
        Install(seq, fresh, Grown(seq.m_Capacity, count + k), count + k);
    }
    void insert(seq_t& seq, T* pos, SizeT n, const T& value) override {
        SizeT k = Checked(seq, n);
        if (k == 0)
            return;
        T v = value; // value may lie in the buffer that moves
        SizeT count = size(seq);
        SizeT at = SizeT(pos - seq.m_Begin);
        if (count + k <= seq.m_Capacity) {
            OpenGap(seq, at, k);
            std::fill_n(seq.m_Begin + at, k, v);
            return;
        }
        SizeT cap = Grown(seq.m_Capacity, count + k);
        T* fresh = Allocate(cap, Room::ToGrow);
        Copy(fresh, seq.m_Begin, at);
        std::fill_n(fresh + at, k, v);
        Copy(fresh + at + k, seq.m_Begin + at, count - at);
        Install(seq, fresh, cap, count + k);
    }
    void erase(seq_t& seq, T* first, T* last) override {
        if (first == last)
            return;
        std::memmove(first, last, std::size_t(seq.m_End - last) * sizeof(T));
        seq.m_End -= last - first;
        ShrinkToFit(seq);
    }
    void clear(seq_t& seq) override {
        Deallocate(seq.m_Begin, seq.m_Capacity);
        seq.m_Begin = seq.m_End = nullptr;
        seq.m_Capacity = 0;
    }

private:
    using base::Checked;
    using base::Grown;
    using base::ShrinkToFit;

    heap_sequence_provider() = default;

    /// What a new buffer is for: exactly the elements it holds, or room that a growing sequence fills later.
    enum class Room { Exact, ToGrow };

    /// Large buffers come zeroed from the system, with the advice to use huge pages, and with their pages in place
    /// unless they are room to grow into; for a writer that declared that it writes every element, one given back
    /// lately may come instead, holding what it held.
    static bool IsLarge(SizeT n) { return std::uint64_t(n) * sizeof(T) >= c_LargeBufferSize; }
    static T* Allocate(SizeT n, Room room = Room::Exact) {
        if (n == 0)
            return nullptr;
        if (IsLarge(n)) {
            const std::size_t bytes = std::size_t(n) * sizeof(T);
            if (room == Room::ToGrow)
                return static_cast<T*>(AllocateLargeBufferToGrow(bytes));
            return static_cast<T*>(WholeWriteScope::IsActive() ? AllocateLargeBufferForOverwrite(bytes)
                                                               : AllocateLargeBuffer(bytes));
        }
        // A refusal goes through the allocation-failure handler, as one of operator new does.
        while (AllocationFails(AllocationPoint::SmallBuffer))
            MustCoalesceHeap(std::size_t(n) * sizeof(T));
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return static_cast<T*>(AllocateSmallBuffer(std::size_t(n) * sizeof(T)));
    }
    static void Deallocate(T* p, SizeT n) {
        if (!p)
            return;
        if (IsLarge(n))
            return FreeLargeBuffer(p, std::size_t(n) * sizeof(T));
        FreeSmallBuffer(p, std::size_t(n) * sizeof(T));
    }
    static void Copy(T* dst, const T* src, SizeT n) {
        if (n)
            std::memcpy(dst, src, std::size_t(n) * sizeof(T));
    }
    static void OpenGap(seq_t& seq, SizeT at, SizeT k) {
        SizeT count = SizeT(seq.m_End - seq.m_Begin);
        if (at != count)
            std::memmove(seq.m_Begin + at + k, seq.m_Begin + at, std::size_t(count - at) * sizeof(T));
        seq.m_End += k;
    }
    static void Install(seq_t& seq, T* fresh, SizeT capacity, SizeT count) {
        Deallocate(seq.m_Begin, seq.m_Capacity);
        seq.m_Begin = fresh;
        seq.m_End = fresh + count;
        seq.m_Capacity = capacity;
    }
    /// Exactly n elements; the old elements that fit are kept.
    static void Reallocate(seq_t& seq, SizeT n) {
        SizeT count = std::min(SizeT(seq.m_End - seq.m_Begin), n);
        T* fresh = Allocate(n);
        Copy(fresh, seq.m_Begin, count);
        Install(seq, fresh, n, count);
    }
};

template <typename Derived, typename V>
abstr_sequence_provider<IndexRange<UInt32>>* heap_provider_base<Derived, V>::CreateIndexProvider() {
    return heap_sequence_provider<IndexRange<UInt32>>::CreateProvider();
}

/// The packed heap provider; defined with the packed handle.
template <int N>
class heap_sequence_provider<bit_value<N>>;

template <typename T>
sequence_obj<T>::sequence_obj() : m_Provider(heap_sequence_provider<T>::CreateProvider()) {
    try {
        Lock();
    } catch (...) {
        m_Provider->Release();
        throw;
    }
}

extern template class heap_sequence_provider<char>;
extern template class heap_sequence_provider<int>;
extern template class heap_sequence_provider<Point<double>>;
extern template class heap_sequence_provider<Point<float>>;
extern template class heap_sequence_provider<TokenID>;
extern template class heap_sequence_provider<IndexRange<UInt32>>;

} // namespace kel
