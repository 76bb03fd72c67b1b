// Storage of packed values: Bool, UInt2 and UInt4 keep 32, 16 or 8 values in one 32-bit block, the first value in
// the least significant bits. Their handle sequence_obj<bit_value<N>> records positions (block and index) instead
// of pointers, and capacities in values; the provider interface takes positions where the plain one takes
// pointers. Everything else is as for the plain element types (core/values/SequenceProvider.h): the handle holds
// one reference to its provider, storage is valid between Lock and UnLock, sizes come from the provider.
//
// What a caller may rely on:
// - Storage always starts at index 0 of its first block, so a tile's values are a bit_sequence (view()).
// - Values that growth adds are 0, never left over bits.
// - The bits of the last block beyond the end belong to nobody; no operation reads them as values.
#pragma once

#include "core/platform/Memory.h"
#include "core/values/BitSequence.h"
#include "core/values/HeapSequenceProvider.h"
#include "core/values/RangeAlgorithms.h"
#include "core/values/SequenceProvider.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kel {

template <int N>
class abstr_sequence_provider<bit_value<N>> {
public:
    using value_type = bit_value<N>;
    using seq_t = sequence_obj<value_type>;
    using iterator = bit_iterator<N, UInt32>;
    using const_iterator = bit_iterator<N, const UInt32>;

    abstr_sequence_provider() = default;
    abstr_sequence_provider(const abstr_sequence_provider&) = delete;
    abstr_sequence_provider& operator=(const abstr_sequence_provider&) = delete;
    virtual ~abstr_sequence_provider() = default;

    virtual void Release() = 0;
    virtual SizeT size(const seq_t& seq) const = 0;
    virtual SizeT capacity(const seq_t& seq) const = 0;
    virtual void reserve(seq_t& seq, SizeT n) = 0;
    virtual void resize(seq_t& seq, SizeT n) = 0;
    virtual void insert(seq_t& seq, iterator pos, const_iterator first, const_iterator last) = 0;
    virtual void insert(seq_t& seq, iterator pos, SizeT n, value_type value) = 0;
    virtual void erase(seq_t& seq, iterator first, iterator last) = 0;
    virtual void clear(seq_t& seq) = 0;
    virtual void Free(seq_t& seq) = 0;
    virtual bool CanWrite() const = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsHeapAllocated() const { return false; }
    virtual abstr_sequence_provider<IndexRange<UInt32>>* CreateIndexProvider() = 0;
    virtual void Open(seq_t&, SizeT, bool, bool, SafeFileWriterArray*) { detail::throwSequenceAbstract("Open"); }
    virtual void Close(seq_t&) { detail::throwSequenceAbstract("Close"); }
    virtual void Lock(seq_t&) {}
    /// Refuses storage whose values were lost while it was locked; storage in memory loses none.
    virtual void RefuseLostValues() const {}
    virtual void UnLock(seq_t&) {}
    virtual void Drop(seq_t&) { detail::throwSequenceAbstract("Drop"); }
    virtual WeakStr GetFileName() const { detail::throwSequenceAbstract("GetFileName"); }
};

/// The handle of packed storage: begin and end positions, the capacity in values and the provider.
template <int N>
struct sequence_obj<bit_value<N>> {
    using value_type = bit_value<N>;
    using provider_t = abstr_sequence_provider<value_type>;
    using iterator = bit_iterator<N, UInt32>;
    using const_iterator = bit_iterator<N, const UInt32>;
    using view_t = bit_sequence<N, UInt32>;
    using const_view_t = bit_sequence<N, const UInt32>;

    iterator m_Begin;
    iterator m_End;
    SizeT m_Capacity = 0;
    provider_t* m_Provider = nullptr;

    /// Without provider and storage.
    sequence_obj() = default;
    /// Takes over the caller's reference to provider.
    explicit sequence_obj(provider_t* provider) : m_Provider(provider) {}
    sequence_obj(const sequence_obj&) = delete;
    sequence_obj& operator=(const sequence_obj&) = delete;
    sequence_obj(sequence_obj&& other) noexcept { swap(other); }
    sequence_obj& operator=(sequence_obj&& other) noexcept {
        sequence_obj(std::move(other)).swap(*this);
        return *this;
    }
    ~sequence_obj() { ResetProvider(nullptr); }

    /// Frees the storage through the old provider and releases it; then holds the given one.
    void ResetProvider(provider_t* provider) noexcept {
        if (m_Provider) {
            try {
                m_Provider->Free(*this);
            } catch (...) {
            }
            m_Provider->Release();
        }
        SetEmpty();
        m_Provider = provider;
    }
    void SetEmpty() {
        m_Begin = m_End = iterator();
        m_Capacity = 0;
    }
    void swap(sequence_obj& other) noexcept {
        std::swap(m_Begin, other.m_Begin);
        std::swap(m_End, other.m_End);
        std::swap(m_Capacity, other.m_Capacity);
        std::swap(m_Provider, other.m_Provider);
    }

    iterator begin() const { return m_Begin; }
    iterator end() const { return m_End; }
    view_t view() const { return view_t(m_Begin.block(), SizeT(m_End - m_Begin)); }
    typename iterator::reference operator[](SizeT i) const { return m_Begin[i]; }

    SizeT size() const { return m_Provider ? m_Provider->size(*this) : 0; }
    SizeT capacity() const { return m_Provider ? m_Provider->capacity(*this) : 0; }
    bool empty() const { return !m_Provider || size() == 0; }
    bool has_provider() const { return m_Provider != nullptr; }
    provider_t* GetProvider() const { return m_Provider; }
    bool IsOpen() const { return m_Provider && m_Provider->IsOpen(); }
    bool CanWrite() const { return m_Provider && m_Provider->CanWrite(); }
    bool IsHeapAllocated() const { return m_Provider && m_Provider->IsHeapAllocated(); }

    void reserve(SizeT n) { m_Provider->reserve(*this, n); }
    void resize(SizeT n) { m_Provider->resize(*this, n); }
    void clear() { m_Provider->clear(*this); }
    void insert(iterator pos, const_iterator first, const_iterator last) {
        m_Provider->insert(*this, pos, first, last);
    }
    void insert(iterator pos, SizeT n, value_type value) { m_Provider->insert(*this, pos, n, value); }
    void push_back(value_type value) { m_Provider->insert(*this, m_End, 1, value); }
    void erase(iterator first, iterator last) { m_Provider->erase(*this, first, last); }
    void Open(SizeT n, bool keepContent, bool temporary, SafeFileWriterArray* writers) {
        m_Provider->Open(*this, n, keepContent, temporary, writers);
    }
    void Close() { m_Provider->Close(*this); }
    void Lock() { m_Provider->Lock(*this); }
    void RefuseLostValues() const { m_Provider->RefuseLostValues(); }
    void UnLock() { m_Provider->UnLock(*this); }
    void Drop() { m_Provider->Drop(*this); }
    WeakStr GetFileName() const { return m_Provider->GetFileName(); }
};

/// Packed values on the heap: one shared instance per width, for the whole process. Single blocks come from the pool of
/// 4-byte blocks; growth by insertion doubles, reserve and resize allocate exactly; storage used below a quarter
/// is cut to its size.
template <int N>
class heap_sequence_provider<bit_value<N>> final
    : public heap_provider_base<heap_sequence_provider<bit_value<N>>, bit_value<N>> {
    using base = heap_provider_base<heap_sequence_provider<bit_value<N>>, bit_value<N>>;
    friend base;

public:
    using value_type = bit_value<N>;
    using typename base::seq_t;
    using iterator = bit_iterator<N, UInt32>;
    using const_iterator = bit_iterator<N, const UInt32>;
    using base::size;

    void resize(seq_t& seq, SizeT n) override {
        bool zeroed = false;
        if (seq.m_Capacity < n) {
            Reallocate(seq, n);
            zeroed = IsLarge(n); // fresh pages of the system are zero already
        }
        SizeT count = size(seq);
        iterator newEnd = seq.m_Begin + n;
        if (n > count && !zeroed)
            range_zero(seq.m_End, newEnd);
        seq.m_End = newEnd;
        ShrinkCheck(seq);
    }
    void insert(seq_t& seq, iterator pos, const_iterator first, const_iterator last) override {
        SizeT k = Checked(seq, std::uint64_t(last - first));
        if (k == 0)
            return;
        if (Overlaps(seq, first)) {
            // A source inside the buffer would move with the tail; take it aside first.
            std::vector<UInt32> aside(bit_sequence<N, UInt32>::NrBlocks(k));
            auto to = iterator(aside.data(), 0);
            range_copy(first, last, to);
            insert(seq, pos, const_iterator(to), const_iterator(to + k));
            return;
        }
        SizeT count = size(seq);
        SizeT at = SizeT(pos - seq.m_Begin);
        if (count + k <= seq.m_Capacity) {
            range_move_backward(const_iterator(pos), const_iterator(seq.m_End), seq.m_End + k);
            range_copy(first, last, pos);
            seq.m_End += k;
            return;
        }
        SizeT cap = Grown(seq.m_Capacity, count + k);
        iterator fresh(Allocate(cap), 0);
        iterator to = range_copy(const_iterator(seq.m_Begin), const_iterator(pos), fresh);
        to = range_copy(first, last, to);
        range_copy(const_iterator(seq.m_Begin + at), const_iterator(seq.m_End), to);
        Install(seq, fresh, cap, count + k);
    }
    void insert(seq_t& seq, iterator pos, SizeT n, value_type value) override {
        SizeT k = Checked(seq, n);
        if (k == 0)
            return;
        SizeT count = size(seq);
        if (count + k <= seq.m_Capacity) {
            range_move_backward(const_iterator(pos), const_iterator(seq.m_End), seq.m_End + k);
            range_fill(pos, pos + k, value);
            seq.m_End += k;
            return;
        }
        SizeT cap = Grown(seq.m_Capacity, count + k);
        iterator fresh(Allocate(cap), 0);
        iterator to = range_copy(const_iterator(seq.m_Begin), const_iterator(pos), fresh);
        range_fill(to, to + k, value);
        range_copy(const_iterator(pos), const_iterator(seq.m_End), to + k);
        Install(seq, fresh, cap, count + k);
    }
    void erase(seq_t& seq, iterator first, iterator last) override {
        if (first != last)
            seq.m_End = range_move(const_iterator(last), const_iterator(seq.m_End), first);
        ShrinkCheck(seq);
    }
    void clear(seq_t& seq) override {
        iterator old = seq.m_Begin;
        SizeT cap = seq.m_Capacity;
        seq.SetEmpty();
        Deallocate(old.block(), cap);
    }

private:
    using base::Checked;
    using base::Grown;

    heap_sequence_provider() = default;

    static bool Overlaps(const seq_t& seq, const_iterator first) {
        const UInt32* begin = seq.m_Begin.block();
        const UInt32* end = begin + bit_sequence<N, UInt32>::NrBlocks(seq.m_Capacity);
        return begin && first.block() >= begin && first.block() < end;
    }
    /// Large buffers come zeroed from the system, with the advice to use huge pages.
    static bool IsLarge(SizeT capacity) {
        return std::uint64_t(bit_sequence<N, UInt32>::NrBlocks(capacity)) * 4 >= c_LargeBufferSize;
    }
    static UInt32* Allocate(SizeT capacity) {
        SizeT blocks = bit_sequence<N, UInt32>::NrBlocks(capacity);
        if (blocks == 0)
            return nullptr;
        if (IsLarge(capacity))
            return static_cast<UInt32*>(AllocateLargeBuffer(std::size_t(blocks) * 4));
        // Blocks go whole to streams and files, also the bits past the last value: none may hold what the memory
        // held before.
        UInt32* fresh = elem_allocator<UInt32>().allocate(blocks);
        std::fill_n(fresh, blocks, UInt32(0));
        return fresh;
    }
    static void Deallocate(UInt32* blocks, SizeT capacity) {
        if (!blocks)
            return;
        SizeT n = bit_sequence<N, UInt32>::NrBlocks(capacity);
        if (IsLarge(capacity))
            return FreeLargeBuffer(blocks, std::size_t(n) * 4);
        elem_allocator<UInt32>().deallocate(blocks, n);
    }
    static void Install(seq_t& seq, iterator fresh, SizeT capacity, SizeT count) {
        Deallocate(seq.m_Begin.block(), seq.m_Capacity);
        seq.m_Begin = fresh;
        seq.m_End = fresh + count;
        seq.m_Capacity = capacity;
    }
    /// Exactly capacity values; the old values that fit are kept.
    static void Reallocate(seq_t& seq, SizeT capacity) {
        SizeT count = std::min(SizeT(seq.m_End - seq.m_Begin), capacity);
        iterator fresh(Allocate(capacity), 0);
        range_copy(const_iterator(seq.m_Begin), const_iterator(seq.m_Begin + count), fresh);
        Install(seq, fresh, capacity, count);
    }
    /// A buffer used below a quarter is cut to its size, or given back when empty; so one of fewer than four
    /// values never shrinks.
    void ShrinkCheck(seq_t& seq) {
        SizeT count = size(seq);
        if (count >= seq.m_Capacity / 4)
            return;
        if (count == 0)
            this->clear(seq);
        else
            Reallocate(seq, count);
    }
};

} // namespace kel
