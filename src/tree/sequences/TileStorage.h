// The storage of the tiles of one typed data array: one slot per tile of its domain, in tile order, each holding
// the tile's elements through a sequence provider (the shared heap provider, or a memory-mapped file) and the
// number of tile locks held on it. Three shapes of slot, chosen by the value type:
// - plain (numbers and points): a sequence_obj of the values; views are spans;
// - packed (Bool, UInt2, UInt4): a packed sequence_obj; views are bit_sequences;
// - sequences (String, FPolygon, DPolygon): a sequence_array of characters or points; views are the array.
//
// What a caller may rely on:
// - Tile ids are 0 .. NrTiles() - 1, and c_WholeArray, which means slot 0 and is refused with "Operation does
//   not support tiled data" when there are several slots (and when there are none). Every tile id is checked;
//   a tile beyond the slots raises "Index %d out of array-range (array.size = %d )". Errors are item errors of
//   the owner passed in (the data object), plain errors without one.
// - Views (GetDataRead, GetDataWrite) take no lock: the caller holds the tile locked. AddTileLock and RelTileLock
//   count the locks of a tile in one atomic word per tile, lock the storage (map a file) at the first and unlock
//   it after the last, so different threads may lock tiles of one array at once. The view of a file-backed tile
//   is valid only while a lock is held.
// - OpenTile gives a slot storage for count elements (heap, or the slot's file when the data lie in a file);
//   SyncTileCount replaces all slots, with their storage, when the number of tiles changes. The slot of an
//   array of one tile lies in the storage itself, so that the many small results of a model cost no allocation
//   of slots; swap exchanges the slots of two storages, with all they hold, for slots that no lock holds.
// - A heap tile of several that is opened afresh for a writer of every element (WholeWriteScope) gets its buffer
//   at its first lock, on the thread that takes it, under the same declaration: a buffer given up meanwhile, by a
//   tile read before, can serve again. Until that lock the tile is empty.
#pragma once

#include "core/objects/PersistentObject.h"
#include "core/values/HeapSequenceProvider.h"
#include "core/values/SequenceArray.h"
#include "core/values/WholeWriteScope.h"
#include "tree/sequences/MappedSequenceProvider.h"
#include "tree/sequences/PackedSequence.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <numeric>
#include <span>
#include <thread>

namespace kel {

/// The tile id that stands for the whole array (and for the one tile of an untiled one).
inline constexpr tile_id c_WholeArray = 0xFFFFFFFF;
using tile_lock_count = std::int32_t;

/// The storage and the views of one value type's tiles.
template <typename V>
struct tile_traits {
    static constexpr bool is_sequence = false;
    using elem_t = V;
    using storage_t = sequence_obj<V>;
    using read_view = std::span<const V>;
    using write_view = std::span<V>;
    static read_view Read(const storage_t& s) { return read_view(s.begin(), s.end()); }
    static write_view Write(storage_t& s) { return write_view(s.begin(), s.end()); }
};

template <int N>
struct tile_traits<bit_value<N>> {
    static constexpr bool is_sequence = false;
    using elem_t = bit_value<N>;
    using storage_t = sequence_obj<bit_value<N>>;
    using read_view = bit_sequence<N, const UInt32>;
    using write_view = bit_sequence<N, UInt32>;
    static read_view Read(const storage_t& s) { return s.view(); }
    static write_view Write(storage_t& s) { return s.view(); }
};

template <typename E>
struct sequence_tile_traits {
    static constexpr bool is_sequence = true;
    using elem_t = E;
    using storage_t = sequence_array<E>;
    using read_view = const sequence_array<E>&;
    using write_view = sequence_array<E>&;
    static read_view Read(const storage_t& s) { return s; }
    static write_view Write(storage_t& s) { return s; }
};
template <>
struct tile_traits<SharedStr> : sequence_tile_traits<char> {};
template <typename P>
struct tile_traits<seq_vector<P>> : sequence_tile_traits<P> {};

/// The lock count of one tile in one atomic word: the count in the low bits and, in the top bit, a busy mark that
/// the thread taking the first lock or giving back the last one holds while it locks or unlocks the storage (and
/// that ReleaseTile holds while it gives the storage up). A lock that is not the first and an unlock that is not
/// the last are one compare-exchange; the first lock and the last unlock take the mark with one compare-exchange and
/// let it go with a plain store of the new count, since the mark excludes every other writer of the word.
/// A thread that finds the mark waits until it goes: briefly, since the holder at most makes a buffer or maps a
/// file view. It spins and then yields rather than sleeping on the word, so that letting the mark go needs no
/// atomic operation to learn of sleepers.
class tile_lock_word {
public:
    tile_lock_count Count() const { return tile_lock_count(m_Word.load(std::memory_order_acquire) & c_CountMask); }

    /// Counts a lock; onFirst() runs under the mark when the count was 0. A failure there leaves the count at 0.
    template <typename OnFirst>
    void Add(OnFirst&& onFirst) {
        // Acquire: the storage that the first lock made ready is seen by this holder too.
        const std::uint32_t before =
            Change([](std::uint32_t word) { return word != 0 ? word + 1 : c_Busy; }, std::memory_order_acquire);
        if (before == 0)
            UnderMark(onFirst, 1, 0);
    }
    /// Gives back a lock; onLast() runs under the mark when it was the last one. A failure there leaves the count
    /// at 0, as the storage's unlock has nothing to give back twice.
    template <typename OnLast>
    void Rel(OnLast&& onLast) {
        // Release: this holder's reads and writes of the tile come before the last unlock of another one, which
        // acquires them.
        const std::uint32_t before = Change(
            [](std::uint32_t word) {
                KEL_CHECK(word > 0);
                return word > 1 ? word - 1 : c_Busy;
            },
            std::memory_order_acq_rel);
        if (before == 1)
            UnderMark(onLast, 0, 0);
    }
    /// Runs work() under the mark, whatever the count; the count is kept.
    template <typename Work>
    void Exclusive(Work&& work) {
        const std::uint32_t count = Change([](std::uint32_t word) { return word | c_Busy; }, std::memory_order_acquire);
        UnderMark(work, count, count);
    }
    /// Sets the count of a slot that no other thread can reach (a fresh or a cleared one, a swap).
    void Reset(tile_lock_count count) { m_Word.store(std::uint32_t(count), std::memory_order_relaxed); }

private:
    static constexpr std::uint32_t c_Busy = 0x80000000u;
    static constexpr std::uint32_t c_CountMask = ~c_Busy;
    /// How often a thread that finds the mark looks again at once before it yields between looks.
    static constexpr int c_SpinsBeforeYield = 64;

    /// Replaces the word, once it bears no mark, by next(word) in one compare-exchange; answers the word replaced.
    template <typename Next>
    std::uint32_t Change(Next&& next, std::memory_order order) {
        std::uint32_t word = m_Word.load(std::memory_order_relaxed);
        for (;;) {
            if (word & c_Busy) {
                word = WaitWhileBusy();
                continue;
            }
            if (m_Word.compare_exchange_weak(word, next(word), order, std::memory_order_relaxed))
                return word;
        }
    }
    /// Runs work() while this thread holds the mark, then lets it go with a plain store of `after`, or of
    /// `afterFailure` when work() raised: the mark excludes every other writer of the word.
    template <typename Work>
    void UnderMark(Work&& work, std::uint32_t after, std::uint32_t afterFailure) {
        try {
            work();
        } catch (...) {
            m_Word.store(afterFailure, std::memory_order_release);
            throw;
        }
        m_Word.store(after, std::memory_order_release);
    }
    /// The word once it bears no mark.
    [[gnu::noinline]] std::uint32_t WaitWhileBusy() const {
        for (int spin = 0;; ++spin) {
            std::uint32_t word = m_Word.load(std::memory_order_relaxed);
            if (!(word & c_Busy))
                return word;
            if (spin < c_SpinsBeforeYield) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            } else
                std::this_thread::yield();
        }
    }

    std::atomic<std::uint32_t> m_Word = 0;
};

/// One tile: its storage, then its lock count, then the size of a buffer that is made at the first lock.
template <typename V>
struct tile_slot {
    /// The deferred count of a slot whose buffer is not to be made: no count of elements, since a domain whose
    /// count cannot be derived is refused before its tiles are opened.
    static constexpr SizeT c_NoneDeferred = 0xFFFFFFFF;

    bool IsDeferred() const { return m_DeferredCount != c_NoneDeferred; }

    typename tile_traits<V>::storage_t m_Seq{nullptr};
    tile_lock_word m_LockCount; ///< the tile's lock count, whose mark serialises its first lock and last unlock
    /// The elements of the heap buffer that is still to be made, or c_NoneDeferred. No flag of its own, so that the
    /// storage of an array of one tile, its slot included, takes 56 bytes.
    SizeT m_DeferredCount = c_NoneDeferred;
};

/// A tile's view together with the tile lock that keeps it.
template <typename S, typename L>
struct locked_seq {
    L m_Lock;
    S m_View;
};

/// The view of a tile under a lock of its own: takes a local lock, reads the view, gives the result a copy of the
/// lock and ends the local one, so that the result holds exactly one lock and a failure holds none.
template <typename L, typename Owner, typename GetView>
auto MakeLockedSeq(Owner* owner, tile_id t, GetView&& getView) {
    using S = std::invoke_result_t<GetView&>;
    L local(owner, t);
    return locked_seq<S, L>{local, getView()};
}

/// The name of the file of tile t of an array whose base file is baseName: for a tiled domain the base name
/// without its extension, "/t", t in lower-case hexadecimal, "." and the extension; otherwise the base name.
SharedStr TileFileName(WeakStr baseName, tile_id t, bool tiled);

/// Whether a tile of n elements of elemSize bytes each (a size of 0 or less counts as 32) goes to a file: never
/// when it has no bytes; otherwise when the item's data lie in a file, when it takes swapFileMinSize bytes or
/// more, or when the domain is tiled. Byte sizes are 64-bit.
bool TileGoesToFile(SizeT n, std::int64_t elemSize, bool itemInFile, std::uint64_t swapFileMinSize, bool tiled);

namespace detail {
[[noreturn]] void throwTiledDataRefused(const PersistentObject* owner);
[[noreturn]] void throwTileOutOfRange(const PersistentObject* owner, tile_id t, tile_id nrTiles);
} // namespace detail

template <typename V>
class TileStorage {
public:
    using traits = tile_traits<V>;
    using elem_t = typename traits::elem_t;
    using storage_t = typename traits::storage_t;
    using slot_t = tile_slot<V>;
    using read_view = typename traits::read_view;
    using write_view = typename traits::write_view;

    TileStorage() = default;
    TileStorage(const TileStorage&) = delete;
    TileStorage& operator=(const TileStorage&) = delete;

    tile_id NrTiles() const { return m_NrTiles; }

    /// The slot of tile t (c_WholeArray: slot 0 of an untiled array), checked as the header says.
    slot_t& Slot(tile_id t, const PersistentObject* owner = nullptr) const {
        // A tile id in range is the usual case, inlined; c_WholeArray lies beyond every count of tiles.
        if (t < m_NrTiles) [[likely]]
            return Slots()[t];
        return WholeArrayOrRefused(t, owner);
    }

    read_view GetDataRead(tile_id t, const PersistentObject* owner = nullptr) const {
        return traits::Read(Slot(t, owner).m_Seq);
    }
    write_view GetDataWrite(tile_id t, const PersistentObject* owner = nullptr) {
        return traits::Write(Slot(t, owner).m_Seq);
    }
    tile_lock_count GetTileLockCount(tile_id t, const PersistentObject* owner = nullptr) const {
        return Slot(t, owner).m_LockCount.Count();
    }

    /// The first lock makes a deferred buffer and locks the storage (maps a file); a failure there leaves the
    /// count as it was.
    void AddTileLock(tile_id t, const PersistentObject* owner = nullptr) const {
        slot_t& slot = Slot(t, owner);
        slot.m_LockCount.Add([&] {
            if (slot.IsDeferred()) {
                WholeWriteScope wholeWrite;
                slot.m_Seq.Open(slot.m_DeferredCount, false, true, nullptr);
                slot.m_DeferredCount = slot_t::c_NoneDeferred;
            }
            LockStorage(slot.m_Seq);
        });
        // A lock taken while the tile is locked already reads the view as it is: one that lost its pages to a
        // file cut short holds zeros there, which would pass for values.
        if (HasProvider(slot.m_Seq)) {
            try {
                slot.m_Seq.RefuseLostValues();
            } catch (...) {
                RelTileLock(t, owner);
                throw;
            }
        }
    }
    /// The last unlock unlocks the storage; the file's view is kept until the storage is closed or dropped.
    void RelTileLock(tile_id t, const PersistentObject* owner = nullptr) const {
        slot_t& slot = Slot(t, owner);
        slot.m_LockCount.Rel([&] { UnLockStorage(slot.m_Seq); });
    }
    void LockTileData(tile_id t, const PersistentObject* owner = nullptr) const { LockStorage(Slot(t, owner).m_Seq); }
    void UnLockTileData(tile_id t, const PersistentObject* owner = nullptr) const {
        UnLockStorage(Slot(t, owner).m_Seq);
    }

    /// Closes the storage of every tile, keeping what it holds; every tile must be file-backed.
    void CloseTiles() {
        for (tile_id t = 0; t < m_NrTiles; ++t)
            Slots()[t].m_Seq.Close();
    }
    /// Drops the storage of every tile, deleting what it holds; every tile must be file-backed.
    void DropTiles() {
        for (tile_id t = 0; t < m_NrTiles; ++t)
            Slots()[t].m_Seq.Drop();
    }

    /// Makes nrTiles empty slots, giving up all storage, unless there are that many already. Answers nrTiles.
    tile_id SyncTileCount(tile_id nrTiles) {
        if (nrTiles != m_NrTiles) {
            // Storage without slots, as a fresh one, has none to give up.
            if (m_NrTiles != 0) {
                ClearSlot(m_Single);
                m_Slots.reset();
            }
            if (nrTiles > 1)
                m_Slots = std::make_unique<slot_t[]>(nrTiles);
            m_NrTiles = nrTiles;
        }
        return nrTiles;
    }

    /// Exchanges all slots with those of other; no tile of either may be locked.
    void swap(TileStorage& other) noexcept {
        m_Slots.swap(other.m_Slots);
        std::swap(m_NrTiles, other.m_NrTiles);
        slot_t& mine = m_Single;
        slot_t& theirs = other.m_Single;
        mine.m_Seq.swap(theirs.m_Seq);
        // No lock holds either slot, so both counts are 0 and no other thread touches them.
        tile_lock_count myCount = mine.m_LockCount.Count();
        mine.m_LockCount.Reset(theirs.m_LockCount.Count());
        theirs.m_LockCount.Reset(myCount);
        std::swap(mine.m_DeferredCount, theirs.m_DeferredCount);
    }

    /// Puts tile t into the named file, read-write or read-only; the old storage and provider are given up.
    void MakeTileMapped(tile_id t, WeakStr fileName, bool writable, const PersistentObject* owner = nullptr) {
        SharedStr name(fileName); // the old provider may own the text
        Slot(t, owner).m_DeferredCount = slot_t::c_NoneDeferred;
        if (writable)
            Install(Slot(t, owner).m_Seq, new mappable_sequence<elem_t>(name));
        else
            Install(Slot(t, owner).m_Seq, new mappable_const_sequence<elem_t>(name));
    }

    /// Prepares tile t to hold count elements. Storage that may be written, is open and holds count elements
    /// already is kept as it is when keepContent is set. When the data lie in a file (inFile), the tile's file
    /// provider is closed (keepContent) or dropped and made anew on its file; otherwise a slot without a provider
    /// of the heap gets one. Then the storage is opened; persistent storage is opened through writers.
    void OpenTile(tile_id t, bool keepContent, SizeT count, bool inFile, bool persistent, SafeFileWriterArray* writers,
                  const PersistentObject* owner = nullptr) {
        slot_t& slot = Slot(t, owner);
        storage_t& seq = slot.m_Seq;
        slot.m_DeferredCount = slot_t::c_NoneDeferred;
        if (keepContent && HasProvider(seq) && seq.CanWrite() && seq.IsOpen() && seq.size() == count)
            return;
        if (inFile) {
            KEL_CHECK(HasProvider(seq));
            if (seq.IsOpen()) {
                if (keepContent)
                    seq.Close();
                else
                    seq.Drop();
            }
            MakeTileMapped(t, seq.GetFileName(), true, owner);
        } else {
            // Fresh values that are to be in memory take the heap also where the tile kept the provider of a file:
            // one of the calculation cache goes with the result it held (values made anew, now too few for a file),
            // and one that may not be written is not to be opened for the write.
            if (!HasProvider(seq) || (!keepContent && !seq.IsHeapAllocated()))
                Install(seq, heap_sequence_provider<elem_t>::CreateProvider());
            if constexpr (!traits::is_sequence) {
                if (!keepContent && m_NrTiles > 1 && count != slot_t::c_NoneDeferred && WholeWriteScope::IsActive()) {
                    seq.Open(0, false, !persistent, writers); // gives up the old buffer now
                    slot.m_DeferredCount = count;
                    return;
                }
            }
        }
        seq.Open(count, keepContent, !persistent, writers);
    }

    /// Gives up the storage of tile t, and a buffer still to be made; reset(seq) does what the storage needs.
    template <typename Reset>
    void ReleaseTile(tile_id t, Reset&& reset, const PersistentObject* owner = nullptr) const {
        slot_t& slot = Slot(t, owner);
        slot.m_LockCount.Exclusive([&] {
            slot.m_DeferredCount = slot_t::c_NoneDeferred;
            reset(slot.m_Seq);
        });
    }

    /// Opens every tile with counts[t] elements. For plain and packed values a failure gives up the tiles opened
    /// before it, in reverse order (closed when keepContent, else dropped), before the error passes on.
    void OpenTiles(std::span<const SizeT> counts, bool keepContent, bool temporary, SafeFileWriterArray* writers) {
        KEL_CHECK(counts.size() == m_NrTiles);
        for (tile_id t = 0; t < m_NrTiles; ++t) {
            Slots()[t].m_DeferredCount = slot_t::c_NoneDeferred;
            try {
                Slots()[t].m_Seq.Open(counts[t], keepContent, temporary, writers);
            } catch (...) {
                if constexpr (!traits::is_sequence)
                    GiveUp(t, keepContent);
                throw;
            }
        }
    }

private:
    /// The slot of c_WholeArray in an untiled array; any other tile id out of range is refused.
    [[gnu::noinline]] slot_t& WholeArrayOrRefused(tile_id t, const PersistentObject* owner) const {
        if (t != c_WholeArray)
            detail::throwTileOutOfRange(owner, t, m_NrTiles);
        if (m_NrTiles != 1)
            detail::throwTiledDataRefused(owner);
        return m_Single;
    }
    /// The slots in tile order: the one in the storage itself, or the allocated ones of several tiles.
    slot_t* Slots() const { return m_NrTiles == 1 ? &m_Single : m_Slots.get(); }
    /// An empty slot again, as a new one is: its storage and a buffer still to be made are given up.
    static void ClearSlot(slot_t& slot) {
        slot.m_Seq = storage_t(nullptr);
        slot.m_LockCount.Reset(0);
        slot.m_DeferredCount = slot_t::c_NoneDeferred;
    }
    static bool HasProvider(const storage_t& seq) {
        if constexpr (traits::is_sequence)
            return seq.IsAssigned();
        else
            return seq.has_provider();
    }
    static void Install(storage_t& seq, abstr_sequence_provider<elem_t>* provider) {
        if constexpr (traits::is_sequence)
            seq.Reset(provider);
        else
            seq.ResetProvider(provider);
    }
    static void LockStorage(storage_t& seq) {
        if (HasProvider(seq))
            seq.Lock();
    }
    static void UnLockStorage(storage_t& seq) {
        if (HasProvider(seq))
            seq.UnLock();
    }
    void GiveUp(tile_id opened, bool keepContent) noexcept {
        while (opened-- > 0) {
            try {
                if (keepContent)
                    Slots()[opened].m_Seq.Close();
                else
                    Slots()[opened].m_Seq.Drop();
            } catch (...) {
                // The first error is the one to report.
            }
        }
    }

    std::unique_ptr<slot_t[]> m_Slots; ///< the slots of several tiles
    /// The slot of one tile; the count of tiles takes the room that its alignment leaves at its end.
    [[no_unique_address]] mutable slot_t m_Single;
    tile_id m_NrTiles = 0;
};

/// The number of values equal to v over all tiles of a Bool array; each tile is held by the lock that
/// lockTile(t) returns while it is counted. Several tiles are counted by parallel_tileloop.
template <typename LockTile>
UInt32 CountValues(const TileStorage<Bool>& tiles, Bool v, LockTile&& lockTile) {
    auto countTile = [&](tile_id t) -> UInt32 {
        [[maybe_unused]] auto lock = lockTile(t);
        auto view = tiles.GetDataRead(t);
        return CountBits(view.begin(), view.end(), v);
    };
    tile_id n = tiles.NrTiles();
    if (n <= 1)
        return n ? countTile(0) : 0;
    auto counts = CollectPerTile(n, countTile);
    return std::accumulate(counts.begin(), counts.end(), UInt32(0));
}

} // namespace kel
