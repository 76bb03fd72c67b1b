/*
 * Keeps variable-length elements as index ranges into one shared value buffer. A change to an
 * element writes in place, appends at the buffer's end or, when room runs out, compacts the buffer
 * into a fresh one. Element references pass their changes to the array's placement methods, which
 * pick the route and rewrite the range. Values no longer covered by a range stay as garbage until
 * a compaction, so the count of values in use is kept apart from the buffer size and must change
 * together with the ranges. Streaming writes a gap-free form and checks the ranges it reads back.
 */
#include "core/values/SequenceArray.h"

#include "core/text/SharedStr.h"
#include "core/text/TextOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kel {

namespace {

/// A fresh heap handle that is unlocked, freed and released when it goes, also when an error passes.
template <typename T>
struct TempHeapSeq {
    // Receives the old buffer during a compaction. An error from unlocking is swallowed in the
    // destructor, because an exception leaving a destructor ends the program.
    sequence_obj<T> seq;
    TempHeapSeq() = default;
    ~TempHeapSeq() {
        try {
            seq.UnLock();
        } catch (...) {
        }
    }
};

/// Unlocks the index, then the data, at the end of a scope.
template <typename T>
struct ArrayLock {
    // The two references must stay declared before the locks, since members are initialised in
    // declaration order and the locks are built from them. The index is locked first, then the
    // data.
    sequence_obj<SA_IndexRange>& index;
    sequence_obj<T>& data;
    SequenceLock<SA_IndexRange> indexLock{index};
    SequenceLock<T> dataLock{data};
};

// Texts as their comparison operators take them: A-Z as a-z, and no byte counted after the first position where
// both hold a zero byte; so an index sorts them, and a lookup or unique matches them, as `lt` and `eq` do.
template <typename T>
bool ElementsEqual(const T* a, const T* b, SizeT n) {
    // Both sides must hold at least n elements: no length of b is passed, so the caller compares
    // the sizes first.
    if constexpr (std::is_same_v<T, char>)
        return CompareTextOrder<true>(std::string_view(a, n), std::string_view(b, n)) == 0;
    else
        return std::equal(a, a + n, b);
}

template <typename T>
bool ElementsLess(const T* a, SizeT na, const T* b, SizeT nb) {
    // For other types a proper prefix is the lesser one: {1, 2} comes before {1, 2, 0}.
    if constexpr (std::is_same_v<T, char>)
        return CompareTextOrder<true>(std::string_view(a, na), std::string_view(b, nb)) < 0;
    else
        return std::lexicographical_compare(a, a + na, b, b + nb);
}

/// Room reserved beyond the other elements when an element of old length s must grow to n:
/// max(L + 2 s, n), held within the 32-bit count as long as n itself fits.
SizeT GrowthRoom(SizeT others, SizeT s, SizeT n) {
    // The sums are taken in 64 bits so that they cannot wrap. With 100 other values and an element
    // growing from 10 to 11 this asks for max(100 + 20, 11) = 120, so the compacted buffer gets
    // room for 220 values and repeated push_back calls seldom compact. If even n does not fit
    // beside the others, n is returned and the CheckedCount in allocate_data judges the sum.
    std::uint64_t want = std::max<std::uint64_t>(std::uint64_t(others) + 2 * std::uint64_t(s), n);
    std::uint64_t limit = std::uint64_t(c_UndefinedCount - 1) - others;
    return SizeT(std::max<std::uint64_t>(std::min(want, limit), n));
}

[[noreturn]] void throwBadRange(SizeT i, const SA_IndexRange& r, SizeT m, WeakStr file) {
    throwErrorF("Serialization", "sequence %u read from %s has the range [%u, %u) outside its %u values", i, file,
                r.first, r.second, m);
}

} // namespace

// ---- element references ----

template <typename T>
SharedStr SA_ConstReference<T>::AsSharedStr() const requires std::is_same_v<T, char> {
    if (!IsDefined())
        return SharedStr::Undefined();
    return SharedStr(begin(), end());
}

template <typename T>
bool SA_ConstReference<T>::operator==(SA_ConstReference other) const {
    if (!IsDefined() || !other.IsDefined())
        return IsDefined() == other.IsDefined();
    // The sizes are compared first, which also keeps ElementsEqual within both elements.
    return size() == other.size() && ElementsEqual(begin(), other.begin(), size());
}

template <typename T>
bool SA_ConstReference<T>::operator<(SA_ConstReference other) const {
    // Testing other first makes two undefined elements compare as not less either way, which
    // sorting needs.
    if (!other.IsDefined())
        return false;
    if (!IsDefined())
        return true;
    return ElementsLess(begin(), size(), other.begin(), other.size());
}

template <typename T>
void SA_Reference<T>::assign(Undefined) {
    // The length is taken from the range, so this must come before the range is overwritten. An
    // already undefined element has length 0 and leaves the count as it is.
    m_Array->abandon(m_Range->first, m_Range->second);
    *m_Range = SA_IndexRange::undefined();
}

template <typename T>
void SA_Reference<T>::assign(const T* first, const T* last) {
    m_Array->allocateSequenceRange(*m_Range, first, last);
}

template <typename T>
void SA_Reference<T>::erase(T* first, T* last) {
    SizeT removed = SizeT(last - first);
    if (removed == 0)
        return;
    // The tail is closed up before shrink, while end() still gives the old end. Erasing 3 values
    // at offset 12 from the element [10, 20) moves the 5 values at 15 down to 12 and leaves [10,
    // 17).
    std::memmove(first, last, std::size_t(end() - last) * sizeof(T));
    m_Array->shrink(*m_Range, size() - removed);
}

template <typename T>
void SA_Reference<T>::clear() {
    if (size() > 0) {
        // Values at the buffer's end are cut off, so buffer size and count fall together and no
        // garbage arises. Elsewhere only the count falls.
        if (m_Array->IsLast(*m_Range))
            m_Array->m_Data.erase(m_Array->m_Data.begin() + m_Range->first, m_Array->m_Data.end());
        m_Array->abandon(m_Range->first, m_Range->second);
    }
    *m_Range = SA_IndexRange();
}

template <typename T>
void SA_Reference<T>::resize(SizeT n, const T& value) {
    // An equal size needs no work, with one exception: an undefined element also has size 0, and
    // resizing it to 0 must make it defined and empty.
    if (n == c_UndefinedCount)
        assign(Undefined());
    else if (n != size() || (n == 0 && !IsDefined()))
        m_Array->allocateSequenceConst(*m_Range, n, value);
}

template <typename T>
void SA_Reference<T>::push_back(const T& value) {
    // An undefined element counts as size 0 and so becomes an element of one value. An element
    // that is not last moves to the buffer's end on its first growth, after which further values
    // can be appended in place.
    m_Array->allocateSequenceConst(*m_Range, CheckedCount(size(), 1), value);
}

template <typename T>
SA_Reference<T>& SA_Reference<T>::operator=(const SharedStr& s) requires std::is_same_v<T, char> {
    if (!s.IsDefined())
        assign(Undefined());
    else
        assign(s.begin(), s.end()); // every character, zero bytes included
    return *this;
}

template <typename T>
SA_Reference<T>& SA_Reference<T>::operator=(const seq_vector<T>& v) requires(!std::is_same_v<T, char>) {
    if (v.empty())
        assign(Undefined());
    else
        assign(v.data(), v.data() + v.size());
    return *this;
}

template <typename T>
SA_Reference<T>& SA_Reference<T>::operator=(SA_ConstReference<T> source) {
    if (!source.IsDefined())
        assign(Undefined());
    else
        assign(source.begin(), source.end());
    return *this;
}

template <typename T>
void SA_Reference<T>::swap(SA_Reference other) {
    // Within one array the ranges change places and no value moves; the sum of the lengths stays
    // the same.
    if (m_Array == other.m_Array) {
        std::swap(*m_Range, *other.m_Range);
        return;
    }
    // Read before any values move, because resize and shrink below turn an undefined element into
    // a defined one.
    bool wasDefined = IsDefined(), otherWasDefined = other.IsDefined();
    // References assign values, so the two roles are picked by pointer, not by swapping references.
    bool thisIsShorter = size() <= other.size();
    SA_Reference shorter = thisIsShorter ? *this : other;
    SA_Reference longer = thisIsShorter ? other : *this;
    // With sizes 3 and 8, the first 3 values are exchanged, the shorter element grows to 8, the
    // other 5 values are copied over, and the longer one shrinks to 3.
    SizeT k = shorter.size(), rest = longer.size() - k;
    std::swap_ranges(shorter.begin(), shorter.begin() + k, longer.begin());
    if (rest) {
        // The two arrays differ, so growing the shorter element leaves the longer one's values in place.
        shorter.resize(k + rest, T());
        // begin() is asked for again here, since the resize may have moved the shorter element to
        // another place or buffer.
        std::memcpy(shorter.begin() + k, longer.begin() + k, std::size_t(rest) * sizeof(T));
        longer.m_Array->shrink(*longer.m_Range, k);
    }
    // Each side takes the other's definedness exactly.
    auto adopt = [](SA_Reference r, bool defined) {
        if (!defined)
            r.assign(Undefined());
        else if (!r.IsDefined())
            r.clear();
    };
    adopt(*this, otherWasDefined);
    adopt(other, wasDefined);
}

// ---- the array ----

template <typename T>
sequence_array<T>::sequence_array(const sequence_array& other, SizeT extra) : sequence_array() {
    // The delegated constructor has already finished, so if assign throws, the destructor still
    // runs and releases the handles.
    BindHeap();
    assign(other, extra);
}

template <typename T>
void sequence_array<T>::BindHeap() {
    Reset(heap_sequence_provider<T>::CreateProvider());
}

template <typename T>
void sequence_array<T>::assign(const sequence_array& other, SizeT extra) {
    // Clearing the buffer would destroy the source, so assigning an array to itself only makes
    // room and drops garbage.
    if (&other == this) {
        allocate_data(extra);
        return;
    }
    if (!IsAssigned())
        BindHeap();
    m_Data.clear();
    // Room for the whole sum is reserved up front, so each element in the loop below is appended
    // without a compaction. Clearing first means that no old values are carried into the new
    // storage.
    m_Data.reserve(CheckedCount(other.actual_data_size(), extra));
    resize_index_empty(other.size());
    m_ActualDataSize = 0;
    SA_IndexRange* target = m_Index.begin();
    for (auto source : other) {
        if (!source.IsDefined())
            *target = SA_IndexRange::undefined();
        else
            allocateSequenceRange(*target, source.begin(), source.end());
        ++target;
    }
}

template <typename T>
void sequence_array<T>::Reset(SizeT n, SizeT capacity) {
    if (!m_Index.has_provider())
        BindHeap();
    ArrayLock<T> lock{m_Index, m_Data};
    reset(n, capacity);
}

template <typename T>
void sequence_array<T>::reset(SizeT n, SizeT capacity) {
    m_Data.clear();
    m_Data.reserve(capacity);
    resize_index_empty(n);
    m_ActualDataSize = 0;
}

template <typename T>
void sequence_array<T>::Resize(SizeT dataCapacity, SizeT indexCapacity, SizeT n) {
    if (!m_Index.has_provider())
        BindHeap();
    ArrayLock<T> lock{m_Index, m_Data};
    m_Data.reserve(dataCapacity);
    m_Index.reserve(indexCapacity);
    resize(n); // fewer elements: the dropped lengths leave the actual data size
}

template <typename T>
void sequence_array<T>::Reset(provider_t* provider) {
    // The new index handle is made before anything is given up: if the provider throws here, both
    // handles still hold their old storage.
    index_t index(provider ? provider->CreateIndexProvider() : nullptr);
    m_Index.ResetProvider(nullptr);
    m_Data.ResetProvider(provider);
    m_Index.swap(index);
    m_ActualDataSize = 0; // both buffers are gone with their old providers
}

template <typename T>
void sequence_array<T>::Open(SizeT n, bool keepContent, bool temporary, SafeFileWriterArray* writers) {
    m_Index.Open(n, keepContent, temporary, writers);
    try {
        m_Data.Open(c_UndefinedCount, keepContent, temporary, writers);
    } catch (...) {
        // An error from closing is swallowed, so that the rethrow below passes on the error that
        // made the open fail.
        try {
            m_Index.Close();
        } catch (...) {
        }
        throw;
    }
    m_ActualDataSize = 0;
    if (!keepContent)
        return;
    try {
        ArrayLock<T> lock{m_Index, m_Data};
        // The check comes before the sum, because the length of a range whose start lies after its
        // end would be meaningless.
        CheckIndexRanges();
        m_ActualDataSize = calcActualDataSize();
    } catch (...) {
        try {
            m_Index.Close();
            m_Data.Close();
        } catch (...) {
        }
        throw;
    }
}

template <typename T>
void sequence_array<T>::CheckIndexRanges() const {
    const SizeT nrValues = data_size();
    SizeT i = 0;
    for (const SA_IndexRange* r = m_Index.begin(); r != m_Index.end(); ++r, ++i) {
        // An empty element's offset carries no meaning and is never read through.
        if (!r->IsDefined() || r->empty())
            continue;
        if (r->first > r->second || r->second > nrValues)
            throwErrorF("sequence_array", "element %u (%u, %u) lies outside the %u values of %s", i, r->first,
                        r->second, nrValues, m_Data.IsHeapAllocated() ? SharedStr("memory") : SharedStr(GetFileName()));
    }
}

template <typename T>
void sequence_array<T>::Lock() {
    // Both handles end up locked or neither: when the data cannot be locked, the index lock is
    // given back.
    m_Index.Lock();
    try {
        m_Data.Lock();
    } catch (...) {
        m_Index.UnLock();
        throw;
    }
}

template <typename T>
void sequence_array<T>::Close() {
    m_Index.Close();
    m_Data.Close();
    m_ActualDataSize = 0;
}

template <typename T>
void sequence_array<T>::Drop() {
    m_Index.Drop();
    m_Data.Drop();
    m_ActualDataSize = 0;
}

template <typename T>
void sequence_array<T>::insert(iterator pos, SizeT n, const T* first, const T* last) {
    if (n == 0)
        return;
    SizeT len = SizeT(last - first);
    // The position is kept as a number, because inserting into the index may move its ranges.
    SizeT at = SizeT(pos.GetRange() - m_Index.begin());
    std::vector<T> value(first, last); // the value may lie in this array's buffer
    // Room for all copies is made before the index changes, so a failure here adds no elements.
    // The product is taken in 64 bits.
    m_Data.reserve(CheckedCount(data_size(), std::uint64_t(n) * len));
    // New ranges start undefined, with length 0, so placement treats them as growing from nothing.
    // With 10 values in the buffer, two copies of a 3-value element get [10, 13) and [13, 16). A
    // copy without values becomes defined and empty in shrink.
    m_Index.insert(m_Index.begin() + at, n, SA_IndexRange::undefined());
    for (SizeT i = 0; i != n; ++i)
        allocateSequenceRange(m_Index[at + i], value.data(), value.data() + len);
}

template <typename T>
void sequence_array<T>::erase(iterator first, iterator last) {
    // The lengths must be summed while the ranges are still in the index.
    m_ActualDataSize -= CalcActualDataSize(first, last);
    m_Index.erase(first.GetRange(), last.GetRange());
}

template <typename T>
void sequence_array<T>::clear() {
    m_ActualDataSize -= calcActualDataSize();
    m_Index.clear();
    m_Data.clear();
}

template <typename T>
void sequence_array<T>::cut(SizeT n) {
    // The shorter part is summed. Cutting 10 elements to 8 subtracts the 2 dropped lengths, before
    // the resize removes them; cutting to 3 recounts the 3 that stay.
    if (n > size() / 2) {
        m_ActualDataSize -= CalcActualDataSize(begin() + n, end());
        m_Index.resize(n);
    } else {
        m_Index.resize(n);
        m_ActualDataSize = calcActualDataSize();
    }
}

template <typename T>
SizeT sequence_array<T>::CalcActualDataSize(const_iterator first, const_iterator last) {
    // Undefined and empty ranges add 0.
    std::uint64_t sum = 0;
    for (const SA_IndexRange* r = first.GetRange(); r != last.GetRange(); ++r)
        sum += r->size();
    return SizeT(sum);
}

template <typename T>
void sequence_array<T>::allocate_data(SizeT extra) {
    if (!has_garbage() && std::uint64_t(data_capacity()) >= std::uint64_t(data_size()) + extra)
        return;
    TempHeapSeq<T> old;
    allocate_data(old.seq, extra);
}

template <typename T>
void sequence_array<T>::allocate_data(data_t& old, SizeT extra) {
    // A total too large for the count is met here, before any storage has changed.
    SizeT room = CheckedCount(m_ActualDataSize, extra);
    // A heap buffer is handed over whole, without copying. Other storage has to stay with its
    // handle, so its values are copied out first. Either way old keeps the former layout, and the
    // offsets in the index, or saved by a caller, still hold in it.
    if (m_Data.IsHeapAllocated())
        m_Data.swap(old);
    else {
        old.insert(old.end(), m_Data.begin(), m_Data.end());
        m_Data.clear();
    }
    m_Data.reserve(room);
    // Elements are packed in index order and garbage is left behind: [5, 8) and [0, 2) become [0,
    // 3) and [3, 5). The count is not touched, so it must be right beforehand. Empty and undefined
    // ranges are skipped unchanged.
    for (SA_IndexRange& r : m_Index) {
        SizeT len = r.size();
        if (len == 0)
            continue;
        SizeT start = data_size();
        m_Data.insert(m_Data.end(), old.begin() + r.first, old.begin() + r.second);
        r = SA_IndexRange(start, start + len);
    }
}

template <typename T>
void sequence_array<T>::resize_index_empty(SizeT n) {
    SizeT cap = m_Index.capacity();
    // With a capacity of 100, 40 or 120 elements start from a cleared index, while 80 reuse the
    // storage as it is.
    if (n > cap || n <= cap / 2) {
        m_Index.clear();
        m_Index.insert(m_Index.end(), n, SA_IndexRange());
        return;
    }
    if (size() > n)
        m_Index.erase(m_Index.begin() + n, m_Index.end());
    std::fill(m_Index.begin(), m_Index.end(), SA_IndexRange());
    // The index holds at most n ranges by now, so the subtraction cannot wrap.
    m_Index.insert(m_Index.end(), n - size(), SA_IndexRange());
}

template <typename T>
void sequence_array<T>::insertConst(SizeT n, const T& value) {
    // Appended values count as in use at once. A caller that replaces existing values must take
    // the old ones off the count itself.
    m_Data.insert(m_Data.end(), n, value);
    m_ActualDataSize += n;
}

template <typename T>
void sequence_array<T>::insertRange(const T* first, const T* last) {
    m_Data.insert(m_Data.end(), first, last);
    m_ActualDataSize += SizeT(last - first);
}

template <typename T>
void sequence_array<T>::shrink(SA_IndexRange& range, SizeT n) {
    SizeT len = range.size();
    if (n < len) {
        // Tested before the range changes. In a buffer of 10 values, shrinking [4, 10) to 2 cuts
        // the buffer to 6; were other values to follow, the 4 dropped ones would stay as garbage.
        // The count falls by 4 in both cases.
        if (IsLast(range))
            m_Data.erase(m_Data.begin() + range.first + n, m_Data.end());
        m_ActualDataSize -= len - n;
    }
    // With n = 0 the range is replaced by the empty one, which also makes an undefined element
    // defined.
    if (n > 0)
        range.second = range.first + n;
    else
        range = SA_IndexRange();
}

template <typename T>
void sequence_array<T>::allocateSequenceConst(SA_IndexRange& range, SizeT n, const T& value_) {
    const T value = value_; // may lie in the buffer that moves
    SizeT s = range.size();
    if (n <= s) {
        shrink(range, n);
        return;
    }
    SizeT a = n - s;
    bool last = IsLast(range);
    // The last element grows in place and needs room for the added values alone; another one is
    // rewritten at the end and needs room for all n.
    SizeT needed = last ? a : n;
    if (needed <= data_capacity() - data_size()) {
        // The old values are copied to the end without being counted again, since they replace the
        // originals, which become garbage. In a buffer of 10, growing [2, 5) to 5 values gives
        // [10, 15), 3 more garbage values and a count 2 higher.
        if (s > 0 && !last)
            m_Data.insert(m_Data.end(), m_Data.begin() + range.first, m_Data.begin() + range.second);
        insertConst(a, value);
    } else {
        TempHeapSeq<T> old;
        SA_IndexRange was = range;
        // The element is taken out of the count and its range emptied, so that the compaction
        // skips it. Its values are then appended from the old buffer, which puts it last, with the
        // spare room behind it.
        m_ActualDataSize -= s;
        range = SA_IndexRange();
        SizeT extra = GrowthRoom(m_ActualDataSize, s, n);
        allocate_data(old.seq, extra);
        if (s > 0)
            insertRange(old.seq.begin() + was.first, old.seq.begin() + was.second);
        insertConst(a, value);
    }
    // On both routes the element now forms the last n values of the buffer.
    range = SA_IndexRange(data_size() - n, data_size());
}

template <typename T>
void sequence_array<T>::allocateSequenceRange(SA_IndexRange& range, const T* first, const T* last) {
    SizeT n = SizeT(last - first);
    SizeT s = range.size();
    if (n <= s) {
        // The values are moved before shrink, which may cut off the buffer's tail where the source
        // can lie. memmove allows the overlap when an element is assigned a part of itself.
        if (n)
            std::memmove(m_Data.begin() + range.first, first, std::size_t(n) * sizeof(T));
        shrink(range, n);
        return;
    }
    SizeT a = n - s;
    bool last_ = IsLast(range);
    SizeT needed = last_ ? a : n;
    if (needed <= data_capacity() - data_size()) {
        if (last_) {
            if (s)
                std::memmove(m_Data.begin() + range.first, first, std::size_t(s) * sizeof(T));
            insertRange(first + s, last);
        } else {
            // Appending within the capacity does not move the buffer, so a source inside it stays
            // readable. The old s values become garbage, hence the count rises by n - s only.
            m_Data.insert(m_Data.end(), first, last);
            m_ActualDataSize += a;
        }
    } else {
        // A source inside this buffer is found again at its offset in the old buffer.
        bool inside = m_Data.begin() && first >= m_Data.begin() && first < m_Data.end();
        SizeT offset = inside ? SizeT(first - m_Data.begin()) : 0;
        TempHeapSeq<T> old;
        m_ActualDataSize -= s;
        range = SA_IndexRange();
        SizeT extra = GrowthRoom(m_ActualDataSize, s, n);
        allocate_data(old.seq, extra);
        // The compaction has reordered this buffer, so the source is read from the old one, which
        // lives until the end of this block.
        if (inside)
            first = old.seq.begin() + offset;
        insertRange(first, first + n);
    }
    range = SA_IndexRange(data_size() - n, data_size());
}

template <typename T>
void sequence_array<T>::StreamOut(BinaryOutStream& out) const {
    // The ranges of the compact form, computed without moving any value.
    SizeT n = size();
    out.Write<UInt32>(n);
    constexpr SizeT c_Chunk = 4096;
    SA_IndexRange chunk[c_Chunk];
    SizeT offset = 0, filled = 0;
    // Being free of garbage is not enough for writing the buffer as one block: the elements must
    // also lie in index order, which the loop checks range by range.
    bool compact = !has_garbage();
    for (const SA_IndexRange& r : m_Index) {
        SA_IndexRange written = r; // undefined stays (0xFFFFFFFF, 0xFFFFFFFF)
        if (r.IsDefined() && r.empty())
            written = SA_IndexRange();
        else if (r.IsDefined()) {
            compact = compact && r.first == offset;
            // Ranges [5, 8), undefined and [0, 2) are written as (0, 3), undefined and (3, 5),
            // followed by the value count 5.
            written = SA_IndexRange(offset, offset + r.size());
            offset += r.size();
        }
        chunk[filled++] = written;
        if (filled == c_Chunk) {
            out.WriteBytes(reinterpret_cast<const char*>(chunk), sizeof(chunk));
            filled = 0;
        }
    }
    out.WriteBytes(reinterpret_cast<const char*>(chunk), std::uint64_t(filled) * sizeof(SA_IndexRange));
    out.Write<UInt32>(offset);
    if (compact) {
        out.WriteBytes(reinterpret_cast<const char*>(m_Data.begin()), std::uint64_t(offset) * sizeof(T));
        return;
    }
    // Values go out in index order, matching the offsets written above; an undefined element adds
    // no bytes.
    for (auto e : *this)
        out.WriteBytes(reinterpret_cast<const char*>(e.begin()), std::uint64_t(e.size()) * sizeof(T));
}

template <typename T>
void sequence_array<T>::StreamIn(BinaryInpStream& inp) {
    if (!IsAssigned())
        BindHeap();
    // Stays 0 until the ranges have passed the checks, also when reading throws.
    m_ActualDataSize = 0;
    inp >> m_Index;
    inp >> m_Data;
    // Stored ranges are not trusted: each must lie within the values read, and no two may overlap.
    SizeT m = data_size();
    std::vector<SA_IndexRange> defined;
    for (SizeT i = 0; i != size(); ++i) {
        const SA_IndexRange& r = m_Index[i];
        // An empty range may start anywhere up to m. With 5 values, (7, 7) is not skipped here and
        // is refused below.
        if (!r.IsDefined() || (r.empty() && r.first <= m))
            continue;
        if (r.first > r.second || r.second > m)
            throwBadRange(i, r, m, inp.Buffer().FileName());
        defined.push_back(r);
    }
    // Once sorted by start, comparing neighbours is enough. [0, 4), [6, 9) and [3, 5) put [3, 5)
    // right after [0, 4), and 3 < 4 reveals the overlap; ranges that merely touch pass.
    std::sort(defined.begin(), defined.end(), [](auto a, auto b) { return a.first < b.first; });
    for (std::size_t i = 1; i < defined.size(); ++i)
        if (defined[i].first < defined[i - 1].second)
            throwErrorF("Serialization", "sequences read from %s overlap at value %u", inp.Buffer().FileName(),
                        defined[i].first);
    // Ranges without overlap inside m values have lengths that sum to at most m, so the count
    // fits.
    m_ActualDataSize = calcActualDataSize();
}

// The member templates are defined in this source, and the header declares these instantiations
// extern. A further element type needs its three lines both here and there.
template class SA_ConstReference<char>;
template class SA_ConstReference<int>;
template class SA_ConstReference<Point<double>>;
template class SA_ConstReference<Point<float>>;
template class SA_ConstReference<TokenID>;
template class SA_Reference<char>;
template class SA_Reference<int>;
template class SA_Reference<Point<double>>;
template class SA_Reference<Point<float>>;
template class SA_Reference<TokenID>;
template class sequence_array<char>;
template class sequence_array<int>;
template class sequence_array<Point<double>>;
template class sequence_array<Point<float>>;
template class sequence_array<TokenID>;

} // namespace kel
