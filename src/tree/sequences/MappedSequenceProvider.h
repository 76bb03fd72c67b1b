// Sequences whose elements live in a memory-mapped file: mappable_sequence<T> reads and writes the file and
// grows and shrinks it, mappable_const_sequence<T> maps an existing file read-only and refuses every change.
// The file holds the elements in their memory layout, without header (packed values in 32-bit little-endian
// blocks); the caller's handle points straight into the view.
//
// What a caller may rely on (beyond the provider interface):
// - Byte sizes are 64-bit; element counts stay 32-bit.
// - The count is the provider's own; the capacity is what the file's recorded size holds. Opening with
//   c_UndefinedCount counts what the file holds (whole blocks of packed values).
// - Insertion grows the file to max(2 x capacity, needed); resize and reserve size it exactly. Growth beyond the
//   32-bit count raises "cannot grow a FileMapping". After a failed growth the handle is empty; the file and the
//   count keep their old content, and the next Lock shows it again.
// - Elements that growth adds are zero.
// - UnLock empties the handle; the next Lock fills it again, usually from the view that was kept.
// - A read-only file that holds fewer elements than asked for raises when it is opened and when it is locked.
// - Close cuts a file that is still open or locked to the count's elements; an unlocked one keeps its length.
//   Free drops a writable file that is open or locked and closes a read-only one.
// - The index of a sequence_array on a file named x lies in the file "xseq.keldata", of the same kind.
#pragma once

#include "core/errors/KelException.h"
#include "core/values/RangeAlgorithms.h"
#include "core/values/SequenceProvider.h"
#include "tree/sequences/MappedSequenceFile.h"
#include "tree/sequences/PackedSequence.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace kel {

namespace detail {

[[noreturn]] void throwCannotGrowFileMapping();
[[noreturn]] void throwFileTooShort(WeakStr fileName, std::uint64_t nrBytes, SizeT needed, SizeT found);
/// The name of the index file of a sequence_array whose values lie in fileName.
SharedStr IndexFileName(WeakStr fileName);

/// Element arithmetic of mapped files: positions, byte sizes and capacities.
template <typename T>
struct mapped_layout {
    using iterator = T*;
    using const_iterator = const T*;
    using value_arg = const T&;

    static std::uint64_t Bytes(SizeT n) { return std::uint64_t(n) * sizeof(T); }
    static SizeT Capacity(std::uint64_t bytes) { return SizeT(std::min<std::uint64_t>(bytes / sizeof(T), 0xFFFFFFFF)); }
    static iterator At(char* view, SizeT i) { return view ? reinterpret_cast<T*>(view) + i : nullptr; }
    static bool Inside(const char* view, std::uint64_t bytes, const_iterator p) {
        auto at = reinterpret_cast<const char*>(p);
        return view && at >= view && at < view + bytes;
    }
    using aside_t = std::vector<T>;
    static const_iterator PutAside(aside_t& aside, const_iterator first, const_iterator last) {
        aside.assign(first, last);
        return aside.data();
    }
    static void SetEmpty(sequence_obj<T>& seq) {
        seq.m_Begin = seq.m_End = nullptr;
        seq.m_Capacity = 0;
    }
};

template <int N>
struct mapped_layout<bit_value<N>> {
    using iterator = bit_iterator<N, UInt32>;
    using const_iterator = bit_iterator<N, const UInt32>;
    using value_arg = bit_value<N>;
    static constexpr SizeT per_block = 32 / N;

    static std::uint64_t Bytes(SizeT n) { return std::uint64_t(bit_sequence<N, UInt32>::NrBlocks(n)) * 4; }
    static SizeT Capacity(std::uint64_t bytes) {
        return SizeT(std::min<std::uint64_t>(bytes / 4 * per_block, 0xFFFFFFFF));
    }
    static iterator At(char* view, SizeT i) { return view ? iterator(reinterpret_cast<UInt32*>(view), i) : iterator(); }
    static bool Inside(const char* view, std::uint64_t bytes, const_iterator p) {
        auto at = reinterpret_cast<const char*>(p.block());
        return view && at >= view && at < view + bytes;
    }
    using aside_t = std::vector<UInt32>;
    static const_iterator PutAside(aside_t& aside, const_iterator first, const_iterator last) {
        aside.assign(bit_sequence<N, UInt32>::NrBlocks(SizeT(last - first)), 0);
        range_copy(first, last, iterator(aside.data(), 0));
        return const_iterator(aside.data(), 0);
    }
    static void SetEmpty(sequence_obj<bit_value<N>>& seq) { seq.SetEmpty(); }
};

/// What the two mapped providers share: the file, the count and the handle's view.
template <typename T>
class mapped_sequence_base : public abstr_sequence_provider<T> {
public:
    using layout = mapped_layout<T>;
    using seq_t = sequence_obj<T>;

    void Release() override { delete this; }
    SizeT size(const seq_t&) const override { return m_Count; }
    SizeT capacity(const seq_t&) const override { return layout::Capacity(m_File.GetSize()); }
    bool IsOpen() const override { return m_File.IsOpen(); }
    void Lock(seq_t& seq) override {
        char* view = m_File.Lock();
        if (m_Count > layout::Capacity(m_File.GetSize())) {
            m_File.UnLock();
            layout::SetEmpty(seq);
            throwFileTooShort(m_File.GetFileName(), m_File.GetSize(), m_Count, layout::Capacity(m_File.GetSize()));
        }
        Fill(seq, view);
    }
    void UnLock(seq_t& seq) override {
        m_File.UnLock();
        layout::SetEmpty(seq);
    }
    void RefuseLostValues() const override { m_File.RefuseLostView(); }
    void Drop(seq_t& seq) override {
        layout::SetEmpty(seq);
        m_Count = 0;
        m_File.Drop();
    }
    WeakStr GetFileName() const override { return m_File.GetFileName(); }

protected:
    mapped_sequence_base(WeakStr fileName, bool writable) : m_File(fileName, writable) {}

    void Fill(seq_t& seq, char* view) const {
        seq.m_Begin = layout::At(view, 0);
        seq.m_End = layout::At(view, m_Count);
        seq.m_Capacity = layout::Capacity(m_File.GetSize());
    }

    MappedSequenceFile m_File;
    SizeT m_Count = 0;
};

} // namespace detail

template <typename T>
class mappable_sequence final : public detail::mapped_sequence_base<T> {
    using base = detail::mapped_sequence_base<T>;
    using layout = typename base::layout;
    using iterator = typename layout::iterator;
    using const_iterator = typename layout::const_iterator;
    using value_arg = typename layout::value_arg;
    using base::m_Count;
    using base::m_File;

public:
    using seq_t = sequence_obj<T>;

    /// Opens nothing; the count starts at 0.
    explicit mappable_sequence(WeakStr fileName) : base(fileName, true) {}

    void reserve(seq_t& seq, SizeT n) override {
        std::uint64_t bytes = layout::Bytes(std::max(n, m_Count));
        if (bytes != m_File.GetSize())
            Grow(seq, bytes);
    }
    void resize(seq_t& seq, SizeT n) override {
        // What the file gains in a growth reads zero already; only left-over values within the old length are cleared.
        SizeT oldCapacity = this->capacity(seq);
        if (oldCapacity < n)
            Grow(seq, layout::Bytes(n));
        Use use(m_File);
        if (n > m_Count)
            range_zero(layout::At(use.view, m_Count), layout::At(use.view, std::min(n, oldCapacity)));
        m_Count = n;
        this->Fill(seq, use.view);
    }
    void insert(seq_t& seq, iterator pos, const_iterator first, const_iterator last) override {
        SizeT m = CheckedGrowth(std::uint64_t(last - first));
        if (m == 0)
            return;
        if (layout::Inside(Current(), m_File.GetSize(), first)) {
            typename layout::aside_t aside;
            const_iterator from = layout::PutAside(aside, first, last);
            return insert(seq, pos, from, from + m);
        }
        SizeT at = Offset(seq, pos);
        char* view = MakeRoom(seq, at, m);
        range_copy(first, last, layout::At(view, at));
        Finish(seq, view, m);
    }
    void insert(seq_t& seq, iterator pos, SizeT n, value_arg value) override {
        SizeT m = CheckedGrowth(n);
        if (m == 0)
            return;
        T v = value; // value may lie in the view that moves
        SizeT at = Offset(seq, pos);
        char* view = MakeRoom(seq, at, m);
        range_fill(layout::At(view, at), layout::At(view, at + m), v);
        Finish(seq, view, m);
    }
    void erase(seq_t& seq, iterator first, iterator last) override {
        if (first == last)
            return;
        SizeT from = Offset(seq, first);
        SizeT to = Offset(seq, last);
        Use use(m_File);
        range_move(const_iterator(layout::At(use.view, to)), const_iterator(layout::At(use.view, m_Count)),
                   layout::At(use.view, from));
        m_Count -= to - from;
        this->Fill(seq, use.view);
    }
    void clear(seq_t& seq) override {
        m_Count = 0;
        if (m_File.IsLocked())
            this->Fill(seq, m_File.Lock());
        else
            layout::SetEmpty(seq);
    }
    void Free(seq_t& seq) override {
        if (m_File.IsOpen())
            this->Drop(seq);
        else {
            layout::SetEmpty(seq);
            m_File.ReleaseView();
        }
    }
    bool CanWrite() const override { return true; }
    abstr_sequence_provider<IndexRange<UInt32>>* CreateIndexProvider() override {
        return new mappable_sequence<IndexRange<UInt32>>(detail::IndexFileName(m_File.GetFileName()));
    }
    /// Creates the file unless keepContent finds one; n = c_UndefinedCount counts what the file holds.
    void Open(seq_t&, SizeT n, bool keepContent, bool temporary, SafeFileWriterArray* writers) override {
        m_Count = 0;
        m_File.OpenRw(n == c_UndefinedCount ? MappedSequenceFile::unknown_size : layout::Bytes(n), keepContent,
                      temporary, writers);
        m_Count = n == c_UndefinedCount ? layout::Capacity(m_File.GetSize()) : n;
    }
    void Close(seq_t& seq) override {
        layout::SetEmpty(seq);
        // A close that fails keeps the count with the values, for a later lock or close.
        m_File.Close(layout::Bytes(m_Count));
        m_Count = 0;
    }

private:
    /// The view for one change: the locked one, or one taken for the change and kept like an unlocked one.
    struct Use {
        explicit Use(MappedSequenceFile& file) : file(file), view(file.Use()) {}
        ~Use() { file.EndUse(); }
        MappedSequenceFile& file;
        char* view;
    };

    char* Current() { return m_File.IsLocked() ? m_File.Lock() : nullptr; }
    static SizeT Offset(const seq_t& seq, iterator pos) {
        return seq.m_Begin == iterator() ? 0 : SizeT(pos - seq.m_Begin);
    }
    SizeT CheckedGrowth(std::uint64_t m) const {
        if (m > 0xFFFFFFFFu - std::uint64_t(m_Count))
            detail::throwCannotGrowFileMapping();
        return SizeT(m);
    }
    void Grow(seq_t& seq, std::uint64_t bytes) {
        layout::SetEmpty(seq); // no pointer into a view that is about to go
        m_File.Resize(bytes);
        if (m_File.IsLocked())
            this->Fill(seq, m_File.Lock());
        else
            m_File.EndUse();
    }
    /// Makes the file hold m more values and moves those from at up by m.
    char* MakeRoom(seq_t& seq, SizeT at, SizeT m) {
        SizeT needed = m_Count + m;
        SizeT cap = this->capacity(seq);
        if (cap < needed)
            Grow(seq, layout::Bytes(SizeT(std::max<std::uint64_t>(
                          std::min<std::uint64_t>(2 * std::uint64_t(cap), 0xFFFFFFFF), needed))));
        char* view = m_File.Use();
        if (layout::Capacity(m_File.GetSize()) < needed) {
            m_File.EndUse();
            detail::throwCannotGrowFileMapping();
        }
        range_move_backward(const_iterator(layout::At(view, at)), const_iterator(layout::At(view, m_Count)),
                            layout::At(view, needed));
        return view;
    }
    void Finish(seq_t& seq, char* view, SizeT m) {
        m_Count += m;
        this->Fill(seq, view);
        m_File.EndUse();
    }
};

template <typename T>
class mappable_const_sequence final : public detail::mapped_sequence_base<T> {
    using base = detail::mapped_sequence_base<T>;
    using layout = typename base::layout;
    using iterator = typename layout::iterator;
    using const_iterator = typename layout::const_iterator;
    using value_arg = typename layout::value_arg;
    using base::m_Count;
    using base::m_File;

public:
    using seq_t = sequence_obj<T>;

    explicit mappable_const_sequence(WeakStr fileName) : base(fileName, false) {}

    void reserve(seq_t&, SizeT) override { Refuse("reserve"); }
    void resize(seq_t&, SizeT) override { Refuse("resize"); }
    void insert(seq_t&, iterator, SizeT, value_arg) override { Refuse("insert"); }
    void insert(seq_t&, iterator, const_iterator, const_iterator) override { Refuse("insert"); }
    void erase(seq_t&, iterator, iterator) override { Refuse("erase"); }
    void clear(seq_t&) override { Refuse("clear"); }
    void Free(seq_t& seq) override { Close(seq); }
    bool CanWrite() const override { return false; }
    abstr_sequence_provider<IndexRange<UInt32>>* CreateIndexProvider() override {
        return new mappable_const_sequence<IndexRange<UInt32>>(detail::IndexFileName(m_File.GetFileName()));
    }
    /// The file must exist and hold n values; n = c_UndefinedCount counts what it holds.
    void Open(seq_t&, SizeT n, bool, bool temporary, SafeFileWriterArray* writers) override {
        m_Count = 0;
        m_File.OpenRead(temporary, writers);
        SizeT found = layout::Capacity(m_File.GetSize());
        if (n != c_UndefinedCount && n > found) {
            std::uint64_t bytes = m_File.GetSize();
            m_File.Close(MappedSequenceFile::unknown_size);
            detail::throwFileTooShort(m_File.GetFileName(), bytes, n, found);
        }
        m_Count = n == c_UndefinedCount ? found : n;
    }
    void Close(seq_t& seq) override {
        layout::SetEmpty(seq);
        m_Count = 0;
        m_File.Close(MappedSequenceFile::unknown_size);
    }

private:
    [[noreturn]] static void Refuse(const char* method);
};

namespace detail {
[[noreturn]] void throwConstSequenceRefusal(const char* method);
} // namespace detail

template <typename T>
void mappable_const_sequence<T>::Refuse(const char* method) {
    detail::throwConstSequenceRefusal(method);
}

// Instantiated in KelTree for every element type of sequence storage.
extern template class mappable_sequence<UInt8>;
extern template class mappable_const_sequence<UInt8>;
extern template class mappable_sequence<UInt16>;
extern template class mappable_const_sequence<UInt16>;
extern template class mappable_sequence<UInt32>;
extern template class mappable_const_sequence<UInt32>;
extern template class mappable_sequence<UInt64>;
extern template class mappable_const_sequence<UInt64>;
extern template class mappable_sequence<Int8>;
extern template class mappable_const_sequence<Int8>;
extern template class mappable_sequence<Int16>;
extern template class mappable_const_sequence<Int16>;
extern template class mappable_sequence<Int32>;
extern template class mappable_const_sequence<Int32>;
extern template class mappable_sequence<Int64>;
extern template class mappable_const_sequence<Int64>;
extern template class mappable_sequence<Float32>;
extern template class mappable_const_sequence<Float32>;
extern template class mappable_sequence<Float64>;
extern template class mappable_const_sequence<Float64>;
extern template class mappable_sequence<Bool>;
extern template class mappable_const_sequence<Bool>;
extern template class mappable_sequence<UInt2>;
extern template class mappable_const_sequence<UInt2>;
extern template class mappable_sequence<UInt4>;
extern template class mappable_const_sequence<UInt4>;
extern template class mappable_sequence<char>;
extern template class mappable_const_sequence<char>;
extern template class mappable_sequence<SPoint>;
extern template class mappable_const_sequence<SPoint>;
extern template class mappable_sequence<WPoint>;
extern template class mappable_const_sequence<WPoint>;
extern template class mappable_sequence<IPoint>;
extern template class mappable_const_sequence<IPoint>;
extern template class mappable_sequence<UPoint>;
extern template class mappable_const_sequence<UPoint>;
extern template class mappable_sequence<FPoint>;
extern template class mappable_const_sequence<FPoint>;
extern template class mappable_sequence<DPoint>;
extern template class mappable_const_sequence<DPoint>;
extern template class mappable_sequence<IndexRange<UInt32>>;
extern template class mappable_const_sequence<IndexRange<UInt32>>;

} // namespace kel
