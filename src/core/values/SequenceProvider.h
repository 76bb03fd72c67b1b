// The handle of one element buffer, sequence_obj<T>, and the provider interface that manages the buffer behind it.
// A provider keeps no state of any buffer: begin, end and capacity live in the handle and are passed to each call,
// so one provider may serve any number of handles. The heap provider is the default; memory-mapped file providers
// implement the same interface elsewhere and keep their elements addressable only between Lock and UnLock.
#pragma once

#include "core/errors/KelException.h"
#include "core/streams/BinaryStream.h"
#include "core/values/Shapes.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace kel {

class SafeFileWriterArray;

template <typename T>
struct sequence_obj;

/// Sums two element counts; raises when the result does not fit the 32-bit count.
SizeT CheckedCount(std::uint64_t a, std::uint64_t b);

template <typename T>
class abstr_sequence_provider {
public:
    using seq_t = sequence_obj<T>;

    abstr_sequence_provider() = default;
    abstr_sequence_provider(const abstr_sequence_provider&) = delete;
    abstr_sequence_provider& operator=(const abstr_sequence_provider&) = delete;
    virtual ~abstr_sequence_provider() = default;

    /// Gives up one reference held by the caller.
    virtual void Release() = 0;
    virtual SizeT size(const seq_t& seq) const = 0;
    virtual SizeT capacity(const seq_t& seq) const = 0;
    /// Makes the capacity at least n, keeping the elements; never shrinks.
    virtual void reserve(seq_t& seq, SizeT n) = 0;
    /// New elements are zero; surplus elements are dropped.
    virtual void resize(seq_t& seq, SizeT n) = 0;
    /// Inserts [first, last) before pos. At the end of the buffer every earlier element keeps its offset.
    virtual void insert(seq_t& seq, T* pos, const T* first, const T* last) = 0;
    virtual void insert(seq_t& seq, T* pos, SizeT n, const T& value) = 0;
    virtual void erase(seq_t& seq, T* first, T* last) = 0;
    virtual void clear(seq_t& seq) = 0;
    /// Gives up the storage of the handle before the provider is detached from it.
    virtual void Free(seq_t& seq) = 0;
    virtual bool CanWrite() const = 0;
    virtual bool IsOpen() const = 0;
    /// Whether whole buffers may be handed between handles of this provider by exchanging the handles.
    virtual bool IsHeapAllocated() const { return false; }
    /// A new reference to the provider of the same kind for the index of a sequence_array whose data this holds.
    virtual abstr_sequence_provider<IndexRange<UInt32>>* CreateIndexProvider() = 0;
    /// Opens the storage; n = c_UndefinedCount keeps the present count. Temporary storage is not registered
    /// with the writers.
    virtual void Open(seq_t& seq, SizeT n, bool keepContent, bool temporary, SafeFileWriterArray* writers);
    virtual void Close(seq_t& seq);
    virtual void Lock(seq_t&) {}
    /// Refuses storage whose values were lost while it was locked; storage in memory loses none.
    virtual void RefuseLostValues() const {}
    virtual void UnLock(seq_t&) {}
    virtual void Drop(seq_t& seq);
    virtual WeakStr GetFileName() const;
};

/// The location of a provider's buffer: begin, end, capacity (in elements) and the provider that owns it.
/// The handle holds one reference to its provider. Handles are exchanged, never duplicated.
template <typename T>
struct sequence_obj {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");
    using value_type = T;
    using provider_t = abstr_sequence_provider<T>;

    T* m_Begin = nullptr;
    T* m_End = nullptr;
    SizeT m_Capacity = 0;
    provider_t* m_Provider = nullptr;

    /// A locked handle with the shared heap provider of T.
    sequence_obj();
    /// Takes over the caller's reference to provider; a null provider gives a handle without storage.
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
            // A destructor must not throw: a provider that cannot free its storage only loses it.
            try {
                m_Provider->Free(*this);
            } catch (...) {
            }
            m_Provider->Release();
        }
        m_Begin = m_End = nullptr;
        m_Capacity = 0;
        m_Provider = provider;
    }
    void swap(sequence_obj& other) noexcept {
        std::swap(m_Begin, other.m_Begin);
        std::swap(m_End, other.m_End);
        std::swap(m_Capacity, other.m_Capacity);
        std::swap(m_Provider, other.m_Provider);
    }

    T* begin() const { return m_Begin; }
    T* end() const { return m_End; }
    T* data() const { return m_Begin; }
    T& operator[](SizeT i) const { return m_Begin[i]; }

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
    void insert(T* pos, const T* first, const T* last) { m_Provider->insert(*this, pos, first, last); }
    void insert(T* pos, SizeT n, const T& value) { m_Provider->insert(*this, pos, n, value); }
    void insert(T* pos, const T& value) { m_Provider->insert(*this, pos, 1, value); }
    void push_back(const T& value) { m_Provider->insert(*this, m_End, 1, value); }
    void erase(T* first, T* last) { m_Provider->erase(*this, first, last); }
    void Open(SizeT n, bool keepContent, bool temporary, SafeFileWriterArray* writers) {
        m_Provider->Open(*this, n, keepContent, temporary, writers);
    }
    void Close() { m_Provider->Close(*this); }
    void Lock() { m_Provider->Lock(*this); }
    void RefuseLostValues() const { m_Provider->RefuseLostValues(); }
    void UnLock() { m_Provider->UnLock(*this); }
    void Drop() { m_Provider->Drop(*this); }
    WeakStr GetFileName() const { return m_Provider->GetFileName(); }

    /// A handle has no undefined state: always fails.
    [[noreturn]] void MakeUndefined();
};

// Packed values (Bool, UInt2, UInt4) are addressed by block and index, not by pointer: their handle and provider
// interface are the specialisations of tree/sequences/PackedSequence.h. Declared here so that using them without
// that header fails to compile instead of silently storing one value per byte.
template <int N>
class abstr_sequence_provider<bit_value<N>>;
template <int N>
struct sequence_obj<bit_value<N>>;

/// Keeps a handle locked for a scope; Release() ends the duty early.
template <typename T>
class SequenceLock {
public:
    explicit SequenceLock(sequence_obj<T>& seq) : m_Seq(&seq) { seq.Lock(); }
    SequenceLock(const SequenceLock&) = delete;
    SequenceLock& operator=(const SequenceLock&) = delete;
    ~SequenceLock() {
        if (m_Seq)
            m_Seq->UnLock();
    }
    void Release() { m_Seq = nullptr; }

private:
    sequence_obj<T>* m_Seq;
};

/// Binary form: the element count as UInt32, then the elements in their memory layout.
template <typename T>
void WriteSequence(BinaryOutStream& out, const T* first, const T* last) {
    out.Write<UInt32>(SizeT(last - first));
    out.WriteBytes(reinterpret_cast<const char*>(first), std::uint64_t(last - first) * sizeof(T));
}
template <typename T>
BinaryOutStream& operator<<(BinaryOutStream& out, const sequence_obj<T>& seq) {
    WriteSequence(out, seq.begin(), seq.end());
    return out;
}
/// Replaces the elements by those read. The buffer grows with the bytes actually read, so a damaged count
/// fails at the end of the data instead of allocating what it announces.
template <typename T>
BinaryInpStream& operator>>(BinaryInpStream& inp, sequence_obj<T>& seq) {
    auto n = inp.Read<UInt32>();
    if (n == c_UndefinedCount)
        seq.MakeUndefined();
    constexpr SizeT c_Chunk = std::max<SizeT>(1, (1u << 20) / sizeof(T));
    seq.resize(0);
    for (SizeT done = 0; done < n;) {
        SizeT step = std::min(n - done, c_Chunk);
        seq.resize(done + step);
        inp.ReadBytes(reinterpret_cast<char*>(seq.begin() + done), std::uint64_t(step) * sizeof(T));
        done += step;
    }
    return inp;
}

namespace detail {
[[noreturn]] void throwSequenceAbstract(const char* method);
[[noreturn]] void throwMakeUndefined();
} // namespace detail

template <typename T>
void abstr_sequence_provider<T>::Open(seq_t&, SizeT, bool, bool, SafeFileWriterArray*) {
    detail::throwSequenceAbstract("Open");
}
template <typename T>
void abstr_sequence_provider<T>::Close(seq_t&) {
    detail::throwSequenceAbstract("Close");
}
template <typename T>
void abstr_sequence_provider<T>::Drop(seq_t&) {
    detail::throwSequenceAbstract("Drop");
}
template <typename T>
WeakStr abstr_sequence_provider<T>::GetFileName() const {
    detail::throwSequenceAbstract("GetFileName");
}
template <typename T>
void sequence_obj<T>::MakeUndefined() {
    detail::throwMakeUndefined();
}

} // namespace kel

// A default handle is heap-bound, so the heap provider comes with the interface.
#include "core/values/HeapSequenceProvider.h"
