// A hash map of small keys and values in one array: open addressing with linear probing, at most half full, and
// removal by shifting the rest of a run back, so that no search ends early at an emptied slot. A lookup touches
// one slot, where a node-based map touches a bucket, a node and often a chain: with hundreds of thousands of
// entries each of those is a cache miss. Keys and values must be cheap to move. A slot is empty while its value
// tests false, so every value that is stored must test true (a pointer that is not null, a filled entry).
#pragma once

#include "core/errors/KelException.h"
#include "core/platform/Memory.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kel {

namespace open_addressing {

/// 2^64 divided by the golden ratio: multiplying by it spreads keys that differ in their low bits only over the
/// high bits.
inline constexpr std::uint64_t c_GoldenRatio64 = 0x9E3779B97F4A7C15ull;

/// The slot where the search for a hash starts, in a table of 2^(64 - shift) slots: the high bits of the hash times
/// 2^64 divided by the golden ratio, which spreads hashes that differ in their low bits only.
inline std::size_t Home(std::uint64_t hash, unsigned shift) {
    return std::size_t((hash * c_GoldenRatio64) >> shift);
}
/// The shift for a table of no slots (every hash's home would be 0).
inline constexpr unsigned c_NoSlotsShift = 64;
/// The size of a table's first array.
inline constexpr std::size_t c_FirstSize = 64;

/// The slots of a table; a large table lies on huge pages.
template <typename Slot>
using SlotArray = std::vector<Slot, large_array_allocator<Slot>>;

/// Where a probe stopped, and what it read there: the slot that it looked for, or else the empty slot that ends the
/// run, which is where an entry that the table lacks belongs.
template <typename Slot>
struct ProbeStop {
    std::size_t pos;
    Slot slot;
};

/// The probe that every search of the pointer tables makes: from the home slot, one slot on at a time and round
/// past the end of the array, up to the first slot that `isMatch` accepts or else the first empty one. The table
/// must have an empty slot (the load limit keeps one); `size` is a power of two. A slot is read once, and the stop
/// holds that reading, so that the caller's test of it needs no second one.
template <typename Slot, typename IsEmpty, typename IsMatch>
ProbeStop<Slot> Probe(const Slot* array, std::size_t size, std::size_t home, IsEmpty isEmpty, IsMatch isMatch) {
    static_assert(std::is_trivially_copyable_v<Slot>);
    const std::size_t mask = size - 1;
    for (std::size_t pos = home;; pos = (pos + 1) & mask) {
        const Slot slot = array[pos];
        if (isEmpty(slot))
            return {pos, Slot{}};
        if (isMatch(slot))
            return {pos, slot};
    }
}
/// An `isMatch` for Probe that accepts no slot: the search for the free slot where a new entry goes.
inline constexpr auto c_NoMatch = [](const auto&) { return false; };

/// Whether a table of `size` slots must grow before it takes `entries` entries. Runs grow long as a table fills,
/// and every search walks a run; growth keeps a table at most `maxLoadPercent` full.
inline bool IsPastLoadLimit(std::size_t entries, std::size_t size, unsigned maxLoadPercent) {
    return 100 * entries > std::size_t(maxLoadPercent) * size;
}

/// Doubles the slots (or makes the first array) and puts every entry back from its home; `homeOf(slot, shift)`
/// gives a filled slot's home.
template <typename Slot, typename HomeOf, typename IsEmpty>
void Grow(SlotArray<Slot>& table, unsigned& shift, HomeOf homeOf, IsEmpty isEmpty) {
    const std::size_t size = table.empty() ? c_FirstSize : 2 * table.size();
    SlotArray<Slot> grown(size);
    std::swap(grown, table);
    shift = 64 - unsigned(std::countr_zero(size));
    const std::size_t mask = size - 1;
    for (Slot& slot : grown)
        if (!isEmpty(slot)) {
            std::size_t pos = homeOf(slot, shift);
            while (!isEmpty(table[pos]))
                pos = (pos + 1) & mask;
            table[pos] = std::move(slot);
        }
}

/// Empties slot `hole` and shifts the rest of its run back, so that no search ends early at the emptied slot;
/// `homeOf(slot)` gives a filled slot's home.
template <typename Table, typename HomeOf, typename IsEmpty>
void CloseGap(Table& table, std::size_t hole, HomeOf homeOf, IsEmpty isEmpty) {
    const std::size_t mask = table.size() - 1;
    for (std::size_t next = (hole + 1) & mask; !isEmpty(table[next]); next = (next + 1) & mask) {
        const std::size_t home = homeOf(table[next]);
        const bool homeInGap = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (homeInGap)
            continue;
        table[hole] = std::move(table[next]);
        hole = next;
    }
    table[hole] = {};
}

/// Slots of the full hash of a key and a pointer to the object of the key. With many objects that lie elsewhere in
/// memory nearly every probe misses the processor's caches, so a lookup looks at an object only where the hash in
/// its slot matches, and growth and removal never look at one.
template <typename T>
struct FullHashSlots {
    using Object = T;
    /// Plain data, so that a new array is cleared in one sweep.
    struct Slot {
        std::uint64_t hash;
        T* object; ///< null in an empty slot
    };
    using Array = SlotArray<Slot>;

    static Slot Pack(std::uint64_t hash, T* object) { return Slot{hash, object}; }
    static T* ObjectIn(const Slot& slot) { return slot.object; }
    static bool IsEmpty(const Slot& slot) { return !slot.object; }
    static bool HashMatches(const Slot& slot, std::uint64_t hash) { return slot.hash == hash; }
    static std::uint64_t HashIn(const Slot& slot) { return slot.hash; }
};

/// An array of words that starts out zero, for slots where zero is empty. A large array comes from the system as
/// zero pages and is not cleared again; a small one from the heap. An array of exactly one pool buffer takes one
/// made ahead when there is one: a fresh mapping too, so zero, whose pages are mostly in place already.
class ZeroedWords {
public:
    ZeroedWords() = default;
    explicit ZeroedWords(std::size_t size) : m_Size(size) {
        const std::size_t bytes = size * sizeof(std::uintptr_t);
        if (IsLargeArray(bytes)) {
            if (bytes == c_LargeBufferSize)
                m_Words = static_cast<std::uintptr_t*>(TryTakeReadyPoolBuffer());
            if (!m_Words)
                m_Words = static_cast<std::uintptr_t*>(AllocateLargeBuffer(bytes));
        } else if (!(m_Words = static_cast<std::uintptr_t*>(std::calloc(size, sizeof(std::uintptr_t)))))
            throw std::bad_alloc();
        // A first read of a fresh page maps the shared zero page and the write after it faults a second time: one
        // write to each page first makes its first touch the only one.
        for (std::size_t at = 0; at < size; at += c_WordsPerPage)
            m_Words[at] = 0;
    }
    ZeroedWords(const ZeroedWords&) = delete;
    ZeroedWords& operator=(const ZeroedWords&) = delete;
    ~ZeroedWords() {
        if (!m_Words)
            return;
        const std::size_t bytes = m_Size * sizeof(std::uintptr_t);
        if (IsLargeArray(bytes))
            ReleaseLargeBuffer(m_Words, bytes);
        else
            std::free(m_Words);
    }
    void swap(ZeroedWords& other) noexcept {
        std::swap(m_Words, other.m_Words);
        std::swap(m_Size, other.m_Size);
    }

    std::size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    std::uintptr_t* data() { return m_Words; }
    const std::uintptr_t* data() const { return m_Words; }
    std::uintptr_t& operator[](std::size_t i) { return m_Words[i]; }
    std::uintptr_t operator[](std::size_t i) const { return m_Words[i]; }

private:
    static constexpr std::size_t c_WordsPerPage = 4096 / sizeof(std::uintptr_t);

    std::uintptr_t* m_Words = nullptr;
    std::size_t m_Size = 0;
};

/// Slots of one word each: the object's address in the low 48 bits and the top 16 bits of its key's hash above
/// them. A lookup looks at an object only where those 16 bits match; growth and removal ask `HashOf(object)` for the
/// full hash of the objects that they move. Half the bytes of a slot with the full hash let a table of hundreds of
/// thousands of entries touch half the memory, and grow into half as many fresh pages, for a read of each object it
/// moves.
template <typename T, typename HashOf>
struct TaggedSlots {
    using Object = T;
    using Slot = std::uintptr_t; ///< 0 in an empty slot
    using Array = ZeroedWords;
    static_assert(sizeof(Slot) == sizeof(std::uint64_t) && sizeof(T*) == sizeof(Slot));

    static Slot Pack(std::uint64_t hash, T* object) {
        const auto address = reinterpret_cast<Slot>(object);
        // User-space addresses on 64-bit Linux take at most 47 bits, unless a mapping asks for more explicitly.
        KEL_PRECONDITION(object && (address & ~c_AddressMask) == 0);
        return (hash & ~c_AddressMask) | address;
    }
    static T* ObjectIn(Slot slot) { return reinterpret_cast<T*>(slot & c_AddressMask); }
    static bool IsEmpty(Slot slot) { return slot == 0; }
    static bool HashMatches(Slot slot, std::uint64_t hash) { return ((slot ^ hash) & ~c_AddressMask) == 0; }
    static std::uint64_t HashIn(Slot slot) { return HashOf()(ObjectIn(slot)); }

private:
    static constexpr unsigned c_AddressBits = 48;
    static constexpr Slot c_AddressMask = (Slot(1) << c_AddressBits) - 1;
};

/// Pointers to objects that know their own keys, each under the hash of its key, in slots that `Layout` packs and
/// reads; filled up to `MaxLoadPercent`. The table gives its slots up when its last entry goes.
template <typename Layout, unsigned MaxLoadPercent>
class PointerTable {
    using T = typename Layout::Object;

public:
    std::size_t size() const { return m_Size; }
    bool allocated() const { return !m_Slots.empty(); }

    /// The object under `hash` for which `holds(object)` is true; null when there is none.
    template <typename Holds>
    T* Find(std::uint64_t hash, Holds&& holds) const {
        if (m_Slots.empty())
            return nullptr;
        return Layout::ObjectIn(Search(hash, Matching(hash, holds)).slot);
    }

    /// The object under `hash` for which `holds(object)` is true; when there is none, the one that `make()` gives,
    /// entered under the hash. One search serves both. `make` may throw; the table then holds what it held.
    template <typename Holds, typename Make>
    T* FindOrInsert(std::uint64_t hash, Holds&& holds, Make&& make) {
        Reserve(1);
        return FindOrInsertReserved(hash, holds, make);
    }

    /// Makes room for `count` more entries, so that as many insertions after it need no growth.
    void Reserve(std::size_t count) {
        if (IsPastLoadLimit(m_Size + count, m_Slots.size(), MaxLoadPercent))
            GrowFor(m_Size + count);
    }

    /// As FindOrInsert, where Reserve made room for the entry: a run of insertions checks for growth once.
    template <typename Holds, typename Make>
    T* FindOrInsertReserved(std::uint64_t hash, Holds&& holds, Make&& make) {
        const auto stop = Search(hash, Matching(hash, holds));
        if (!Layout::IsEmpty(stop.slot))
            return Layout::ObjectIn(stop.slot);
        T* object = make();
        m_Slots[stop.pos] = Layout::Pack(hash, object);
        ++m_Size;
        return object;
    }

    /// Enters an object that the table does not hold yet.
    void Insert(std::uint64_t hash, T* object) {
        Reserve(1);
        m_Slots[Search(hash, c_NoMatch).pos] = Layout::Pack(hash, object);
        ++m_Size;
    }

    /// Takes the object out; nothing when the table does not hold it.
    void Erase(std::uint64_t hash, const T* object) noexcept {
        if (m_Slots.empty())
            return;
        const auto stop = Search(hash, [object](const Slot& slot) { return Layout::ObjectIn(slot) == object; });
        if (Layout::IsEmpty(stop.slot))
            return;
        if (--m_Size == 0) {
            Array().swap(m_Slots);
            m_Shift = c_NoSlotsShift;
            return;
        }
        CloseGap(
            m_Slots, stop.pos, [this](const Slot& slot) { return HomeOf(Layout::HashIn(slot)); }, Layout::IsEmpty);
    }

private:
    using Slot = typename Layout::Slot;
    using Array = typename Layout::Array;

    std::size_t HomeOf(std::uint64_t hash) const { return Home(hash, m_Shift); }

    /// The probe from the home of `hash`.
    template <typename IsMatch>
    ProbeStop<Slot> Search(std::uint64_t hash, IsMatch isMatch) const {
        return Probe(m_Slots.data(), m_Slots.size(), HomeOf(hash), Layout::IsEmpty, isMatch);
    }
    /// The match test of a lookup: the object is asked only where the hash, or what the slot keeps of it, matches.
    template <typename Holds>
    static auto Matching(std::uint64_t hash, Holds& holds) {
        return [hash, &holds](const Slot& slot) {
            return Layout::HashMatches(slot, hash) && holds(Layout::ObjectIn(slot));
        };
    }

    /// Doubles the slots (or makes the first array) as often as `entries` need, and puts every entry back from its
    /// home.
    void GrowFor(std::size_t entries) {
        std::size_t size = m_Slots.empty() ? c_FirstSize : 2 * m_Slots.size();
        while (IsPastLoadLimit(entries, size, MaxLoadPercent))
            size *= 2;
        Array grown(size);
        grown.swap(m_Slots);
        m_Shift = 64 - unsigned(std::countr_zero(size));
        for (std::size_t i = 0; i != grown.size(); ++i)
            if (const Slot& slot = grown[i]; !Layout::IsEmpty(slot))
                m_Slots[Search(Layout::HashIn(slot), c_NoMatch).pos] = slot;
    }

    Array m_Slots; ///< a power of two long; empty while the table has no entries
    std::size_t m_Size = 0;
    unsigned m_Shift = c_NoSlotsShift;
};

/// Pointers under the full hash of their keys.
template <typename T, unsigned MaxLoadPercent>
using HashedPointerTable = PointerTable<FullHashSlots<T>, MaxLoadPercent>;

/// Pointers in one word a slot, with 16 bits of the hash of their keys; `HashOf(object)` gives the full hash.
template <typename T, unsigned MaxLoadPercent, typename HashOf>
using PackedPointerTable = PointerTable<TaggedSlots<T, HashOf>, MaxLoadPercent>;

} // namespace open_addressing

template <typename Key, typename Value, typename Hash = std::hash<Key>, typename Eq = std::equal_to<Key>>
class FlatHashMap {
public:
    std::size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    /// Whether the map holds its slot array; it gives the array up when its last entry goes.
    bool allocated() const { return !m_Slots.empty(); }

    /// The value of the key; null when absent. The pointer holds until the next insertion or removal.
    Value* find(const Key& key) {
        if (m_Slots.empty())
            return nullptr;
        for (std::size_t pos = Home(key); !IsEmpty(m_Slots[pos]); pos = Next(pos))
            if (Eq()(m_Slots[pos].first, key))
                return &m_Slots[pos].second;
        return nullptr;
    }
    const Value* find(const Key& key) const { return const_cast<FlatHashMap*>(this)->find(key); }

    /// Inserts the key with the value made by `make()` when the key is absent; answers the value in the map and
    /// whether it was inserted. `make` may throw; the map then holds no entry for the key.
    template <typename Make>
    std::pair<Value*, bool> find_or_make(const Key& key, Make&& make) {
        std::size_t pos = 0;
        if (!m_Slots.empty()) {
            for (pos = Home(key); !IsEmpty(m_Slots[pos]); pos = Next(pos))
                if (Eq()(m_Slots[pos].first, key))
                    return {&m_Slots[pos].second, false};
        }
        // Without growth the search ended at the free slot for the key.
        if (2 * (m_Size + 1) > m_Slots.size()) {
            Grow();
            pos = FreeSlotFor(key);
        }
        auto& slot = m_Slots[pos];
        slot.second = make();
        KEL_PRECONDITION(bool(slot.second));
        slot.first = key;
        ++m_Size;
        return {&slot.second, true};
    }
    std::pair<Value*, bool> insert(const Key& key, Value value) {
        return find_or_make(key, [&] { return std::move(value); });
    }

    /// Removes the key's entry; false when there is none.
    bool erase(const Key& key) {
        if (m_Slots.empty())
            return false;
        std::size_t hole = Home(key);
        for (; !IsEmpty(m_Slots[hole]); hole = Next(hole))
            if (Eq()(m_Slots[hole].first, key))
                break;
        if (IsEmpty(m_Slots[hole]))
            return false;
        if (--m_Size == 0) {
            clear();
            return true;
        }
        open_addressing::CloseGap(
            m_Slots, hole, [this](const Slot& slot) { return Home(slot.first); }, IsEmpty);
        return true;
    }

    void clear() {
        open_addressing::SlotArray<Slot> old;
        old.swap(m_Slots); // values are destroyed after the map is consistent again
        m_Size = 0;
        m_Shift = open_addressing::c_NoSlotsShift;
    }

    /// Calls f(key, value) for every entry, in no particular order.
    template <typename F>
    void for_each(F&& f) const {
        for (const Slot& slot : m_Slots)
            if (!IsEmpty(slot))
                f(slot.first, slot.second);
    }

private:
    using Slot = std::pair<Key, Value>;

    static bool IsEmpty(const Slot& slot) { return !slot.second; }
    std::size_t Home(const Key& key) const { return open_addressing::Home(std::uint64_t(Hash()(key)), m_Shift); }
    std::size_t Next(std::size_t pos) const { return (pos + 1) & (m_Slots.size() - 1); }
    std::size_t FreeSlotFor(const Key& key) const {
        std::size_t pos = Home(key);
        while (!IsEmpty(m_Slots[pos]))
            pos = Next(pos);
        return pos;
    }
    void Grow() {
        open_addressing::Grow(
            m_Slots, m_Shift,
            [](const Slot& slot, unsigned shift) {
                return open_addressing::Home(std::uint64_t(Hash()(slot.first)), shift);
            },
            IsEmpty);
    }

    open_addressing::SlotArray<Slot>
        m_Slots; ///< a power of two long, at most half full; empty while the map has no entries
    std::size_t m_Size = 0;
    unsigned m_Shift = open_addressing::c_NoSlotsShift;
};

} // namespace kel
