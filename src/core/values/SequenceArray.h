// sequence_array<T>: variable-length sequences (strings, point sequences, integer and token lists) in one shared
// element buffer, one index range per sequence. Elements are reached through SA_Reference / SA_ConstReference.
#pragma once

#include "core/values/SequenceProvider.h"

#include <iterator>

namespace kel {

template <typename T>
class sequence_array;
template <typename T>
class SA_ConstReference;
template <typename T>
class SA_Reference;

using SA_IndexRange = IndexRange<UInt32>;

/// Steps through the elements of one array by index range; R is SA_Reference<T> or SA_ConstReference<T>.
template <typename R>
class SA_IteratorBase {
public:
    using array_t = typename R::array_t;
    using range_t = typename R::range_t;
    using value_type = R;
    using reference = R;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::random_access_iterator_tag;

    SA_IteratorBase() = default;
    SA_IteratorBase(array_t* array, range_t* range) : m_Array(array), m_Range(range) {}
    /// A writable iterator converts to a read-only one.
    template <typename R2>
    requires(!std::is_same_v<R2, R> && std::is_convertible_v<typename R2::array_t*, array_t*>)
        SA_IteratorBase(const SA_IteratorBase<R2>& other)
        : m_Array(other.GetArray()), m_Range(other.GetRange()) {}

    R operator*() const { return R(m_Array, m_Range); }
    R operator[](difference_type i) const { return R(m_Array, m_Range + i); }
    SA_IteratorBase& operator++() { return ++m_Range, *this; }
    SA_IteratorBase operator++(int) { return SA_IteratorBase(m_Array, m_Range++); }
    SA_IteratorBase& operator--() { return --m_Range, *this; }
    SA_IteratorBase operator--(int) { return SA_IteratorBase(m_Array, m_Range--); }
    SA_IteratorBase& operator+=(difference_type n) { return m_Range += n, *this; }
    SA_IteratorBase& operator-=(difference_type n) { return m_Range -= n, *this; }
    friend SA_IteratorBase operator+(SA_IteratorBase it, difference_type n) { return it += n; }
    friend SA_IteratorBase operator-(SA_IteratorBase it, difference_type n) { return it -= n; }
    friend difference_type operator-(SA_IteratorBase a, SA_IteratorBase b) { return a.m_Range - b.m_Range; }
    friend bool operator==(SA_IteratorBase a, SA_IteratorBase b) { return a.m_Range == b.m_Range; }
    friend auto operator<=>(SA_IteratorBase a, SA_IteratorBase b) { return a.m_Range <=> b.m_Range; }

    array_t* GetArray() const { return m_Array; }
    range_t* GetRange() const { return m_Range; }

private:
    array_t* m_Array = nullptr;
    range_t* m_Range = nullptr;
};

template <typename T>
using SA_Iterator = SA_IteratorBase<SA_Reference<T>>;
template <typename T>
using SA_ConstIterator = SA_IteratorBase<SA_ConstReference<T>>;

/// Reads one element. Valid while the index is neither grown nor shrunk; pointers to values only until the next
/// change of any element.
template <typename T>
class SA_ConstReference {
public:
    using array_t = const sequence_array<T>;
    using range_t = const SA_IndexRange;
    using value_type = T;

    SA_ConstReference(const sequence_array<T>* array, const SA_IndexRange* range) : m_Array(array), m_Range(range) {}

    SizeT size() const { return m_Range->size(); }
    bool empty() const { return m_Range->empty(); }
    bool IsDefined() const { return m_Range->IsDefined(); }
    /// An undefined element has no values: begin equals end.
    const T* begin() const;
    const T* end() const { return begin() + size(); }
    const T& back() const { return end()[-1]; }
    const T& operator[](SizeT i) const { return begin()[i]; }

    /// The element as a string: undefined stays undefined, no values is the empty string.
    SharedStr AsSharedStr() const requires std::is_same_v<T, char>;
    /// The element's values; an undefined element gives no values.
    seq_vector<T> AsSeqVector() const { return seq_vector<T>(begin(), end()); }

    /// Undefined elements are equal to each other and unequal to every defined one. Strings compare without
    /// regard to case over their full length.
    bool operator==(SA_ConstReference other) const;
    /// An undefined element is less than every defined one; defined ones compare lexicographically.
    bool operator<(SA_ConstReference other) const;

    const sequence_array<T>* GetArray() const { return m_Array; }
    const SA_IndexRange* GetRange() const { return m_Range; }

protected:
    const sequence_array<T>* m_Array;
    const SA_IndexRange* m_Range;
};

/// Reads and changes one element; every change goes through the placement of the array.
/// Copying a reference copies the designation; assigning one assigns the element's values.
template <typename T>
class SA_Reference {
public:
    using array_t = sequence_array<T>;
    using range_t = SA_IndexRange;
    using value_type = T;

    SA_Reference() = default;
    SA_Reference(sequence_array<T>* array, SA_IndexRange* range) : m_Array(array), m_Range(range) {}
    SA_Reference(const SA_Reference&) = default;
    operator SA_ConstReference<T>() const { return SA_ConstReference<T>(m_Array, m_Range); }
    SA_ConstReference<T> AsConst() const { return *this; }

    SizeT size() const { return m_Range->size(); }
    bool empty() const { return m_Range->empty(); }
    bool IsDefined() const { return m_Range->IsDefined(); }
    T* begin() const { return const_cast<T*>(AsConst().begin()); }
    T* end() const { return begin() + size(); }
    T& back() const { return end()[-1]; }
    T& operator[](SizeT i) const { return begin()[i]; }
    SharedStr AsSharedStr() const requires std::is_same_v<T, char> { return AsConst().AsSharedStr(); }
    seq_vector<T> AsSeqVector() const { return AsConst().AsSeqVector(); }

    /// The element becomes undefined; its values stay behind as garbage.
    void assign(Undefined);
    /// The element becomes a copy of [first, last), which may lie in the same array.
    void assign(const T* first, const T* last);
    /// Removes [first, last), pointers inside the element.
    void erase(T* first, T* last);
    /// The element becomes empty (also an undefined one).
    void clear();
    /// n = 0xFFFFFFFF makes the element undefined; new values are copies of value.
    void resize(SizeT n, const T& value = T());
    void push_back(const T& value);

    /// The undefined string makes the element undefined, a null string empty; else a copy of every character.
    SA_Reference& operator=(const SharedStr& s) requires std::is_same_v<T, char>;
    SA_Reference& operator=(WeakStr s) requires std::is_same_v<T, char> { return *this = SharedStr(s); }
    /// A vector without values counts as undefined.
    SA_Reference& operator=(const seq_vector<T>& v) requires(!std::is_same_v<T, char>);
    SA_Reference& operator=(SA_ConstReference<T> source);
    // Assigning an element to itself moves its values onto themselves.
    SA_Reference& operator=(const SA_Reference& source) { // NOLINT(bugprone-unhandled-self-assignment)
        return *this = source.AsConst();
    }
    SA_Reference& operator=(Undefined) { return assign(Undefined()), *this; }

    /// Exchanges the contents of two elements, undefined ones included, also across arrays.
    void swap(SA_Reference other);
    friend void swap(SA_Reference a, SA_Reference b) { a.swap(b); }

    bool operator==(SA_ConstReference<T> other) const { return AsConst() == other; }
    bool operator<(SA_ConstReference<T> other) const { return AsConst() < other; }

    sequence_array<T>* GetArray() const { return m_Array; }
    SA_IndexRange* GetRange() const { return m_Range; }

private:
    sequence_array<T>* m_Array = nullptr;
    SA_IndexRange* m_Range = nullptr;
};

template <typename T>
class sequence_array {
public:
    using value_type = T;
    using index_t = sequence_obj<SA_IndexRange>;
    using data_t = sequence_obj<T>;
    using provider_t = abstr_sequence_provider<T>;
    using reference = SA_Reference<T>;
    using const_reference = SA_ConstReference<T>;
    using iterator = SA_Iterator<T>;
    using const_iterator = SA_ConstIterator<T>;

    /// Unbound: no providers, no elements.
    sequence_array() : m_Index(nullptr), m_Data(nullptr) {}
    /// Heap-bound with n empty elements.
    explicit sequence_array(SizeT n) : sequence_array() { Reset(n, 0); }
    /// Bound to provider (its reference passes to the array) and to the index provider it makes.
    explicit sequence_array(provider_t* provider)
        : m_Index(provider ? provider->CreateIndexProvider() : nullptr), m_Data(provider) {}
    /// A compact heap copy of other with room for extra more values.
    sequence_array(const sequence_array& other, SizeT extra = 0);
    sequence_array(sequence_array&& other) noexcept : sequence_array() { swap(other); }
    sequence_array& operator=(const sequence_array& other) {
        assign(other, 0);
        return *this;
    }
    sequence_array& operator=(sequence_array&& other) noexcept {
        sequence_array(std::move(other)).swap(*this);
        return *this;
    }
    ~sequence_array() = default; // the data handle goes first, then the index

    void assign(const sequence_array& other, SizeT extra);
    void swap(sequence_array& other) noexcept {
        m_Index.swap(other.m_Index);
        m_Data.swap(other.m_Data);
        std::swap(m_ActualDataSize, other.m_ActualDataSize);
    }

    /// Binds the heap when unbound; then n empty elements and room for capacity values.
    void Reset(SizeT n, SizeT capacity);
    /// As Reset(n, capacity) on a bound array, without binding and locking.
    void reset(SizeT n, SizeT capacity);
    void Resize(SizeT dataCapacity, SizeT indexCapacity, SizeT n);
    /// Rebinds: frees both handles' storage through their old providers; null leaves the array unbound.
    void Reset(provider_t* provider);
    /// With keepContent every defined, non-empty element must lie inside the values, else both storages are
    /// closed again and the open raises: an index file is outside input.
    void Open(SizeT n, bool keepContent, bool temporary, SafeFileWriterArray* writers);
    /// Raises when a defined, non-empty element does not lie inside the values; both must be locked.
    void CheckIndexRanges() const;
    void Lock();
    void RefuseLostValues() const {
        m_Index.RefuseLostValues();
        m_Data.RefuseLostValues();
    }
    void UnLock() {
        m_Index.UnLock();
        m_Data.UnLock();
    }
    void Close();
    void Drop();
    WeakStr GetFileName() const { return m_Data.GetFileName(); }
    bool IsAssigned() const { return m_Index.has_provider() && m_Data.has_provider(); }
    bool IsOpen() const { return IsAssigned() && m_Index.IsOpen() && m_Data.IsOpen(); }
    bool CanWrite() const { return IsAssigned() && m_Index.CanWrite() && m_Data.CanWrite(); }
    bool IsHeapAllocated() const { return IsAssigned() && m_Index.IsHeapAllocated() && m_Data.IsHeapAllocated(); }

    SizeT size() const { return m_Index.size(); }
    SizeT capacity() const { return m_Index.capacity(); }
    bool empty() const { return size() == 0; }
    /// Values in the buffer, garbage included.
    SizeT data_size() const { return m_Data.size(); }
    SizeT data_capacity() const { return m_Data.capacity(); }
    /// Values that belong to elements: the sum of their lengths.
    SizeT actual_data_size() const { return m_ActualDataSize; }
    bool has_garbage() const { return m_ActualDataSize != data_size(); }
    std::uint64_t storage_size() const {
        return std::uint64_t(size()) * sizeof(SA_IndexRange) + std::uint64_t(data_size()) * sizeof(T);
    }
    void reserve(SizeT n) { m_Index.reserve(n); }
    void data_reserve(SizeT n) { m_Data.reserve(n); }
    const T* data_begin() const { return m_Data.begin(); }

    reference operator[](SizeT i) { return reference(this, m_Index.begin() + i); }
    const_reference operator[](SizeT i) const { return const_reference(this, m_Index.begin() + i); }
    reference back() { return (*this)[size() - 1]; }
    const_reference back() const { return (*this)[size() - 1]; }
    iterator begin() { return iterator(this, m_Index.begin()); }
    iterator end() { return iterator(this, m_Index.end()); }
    const_iterator begin() const { return const_iterator(this, m_Index.begin()); }
    const_iterator end() const { return const_iterator(this, m_Index.end()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    /// Inserts n elements before pos, each a copy of [first, last); new elements are defined even when empty.
    void insert(iterator pos, SizeT n, const T* first, const T* last);
    void insert(iterator pos, SizeT n, const data_t& value) { insert(pos, n, value.begin(), value.end()); }
    void push_back(Undefined) { m_Index.push_back(SA_IndexRange::undefined()); }
    /// Removes elements; their values stay as garbage.
    void erase(iterator first, iterator last);
    void clear();
    void resize(SizeT n) {
        if (n < size())
            cut(n);
        else
            m_Index.resize(n);
    }
    /// Drops the elements from n on (n less than the element count), keeping the actual data size right.
    void cut(SizeT n);
    /// Compacts when there is garbage or less room than data_size() + extra.
    void allocate_data(SizeT extra);
    /// Compacts into a fresh buffer of actual_data_size() + extra; the old buffer ends up in the given empty heap
    /// handle.
    void allocate_data(data_t& old, SizeT extra);

    /// Writes the compact form without changing the array.
    void StreamOut(BinaryOutStream& out) const;
    /// Replaces index and buffer by those read; checks every range against the values read.
    void StreamIn(BinaryInpStream& inp);

    SizeT calcActualDataSize() const { return CalcActualDataSize(begin(), end()); }
    static SizeT CalcActualDataSize(const_iterator first, const_iterator last);

protected:
    friend class SA_Reference<T>;

    void allocateSequenceConst(SA_IndexRange& range, SizeT n, const T& value);
    void allocateSequenceRange(SA_IndexRange& range, const T* first, const T* last);
    void allocateSequenceSmaller(SA_IndexRange& range, SizeT n) { shrink(range, n); }
    void shrink(SA_IndexRange& range, SizeT n);
    void insertConst(SizeT n, const T& value);
    void insertRange(const T* first, const T* last);
    void abandon(SizeT first, SizeT second) { m_ActualDataSize -= second - first; }

private:
    bool IsLast(const SA_IndexRange& range) const { return range.IsDefined() && range.second == data_size(); }
    void resize_index_empty(SizeT n);
    void BindHeap();

    index_t m_Index;
    data_t m_Data;
    SizeT m_ActualDataSize = 0;
};

template <typename T>
const T* SA_ConstReference<T>::begin() const {
    return IsDefined() ? m_Array->data_begin() + m_Range->first : m_Array->data_begin();
}

template <typename T>
BinaryOutStream& operator<<(BinaryOutStream& out, const sequence_array<T>& array) {
    array.StreamOut(out);
    return out;
}
template <typename T>
BinaryInpStream& operator>>(BinaryInpStream& inp, sequence_array<T>& array) {
    array.StreamIn(inp);
    return inp;
}

extern template class sequence_array<char>;
extern template class sequence_array<int>;
extern template class sequence_array<Point<double>>;
extern template class sequence_array<Point<float>>;
extern template class sequence_array<TokenID>;
extern template class SA_ConstReference<char>;
extern template class SA_ConstReference<int>;
extern template class SA_ConstReference<Point<double>>;
extern template class SA_ConstReference<Point<float>>;
extern template class SA_ConstReference<TokenID>;
extern template class SA_Reference<char>;
extern template class SA_Reference<int>;
extern template class SA_Reference<Point<double>>;
extern template class SA_Reference<Point<float>>;
extern template class SA_Reference<TokenID>;

} // namespace kel
