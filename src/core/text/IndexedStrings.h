// A table of texts numbered in order of registration, found by a hash of their case-folded characters, and looked
// up without a lock.
#pragma once

#include "core/errors/KelException.h"
#include "core/text/SharedStr.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace kel {

/// Texts never move once registered: a range obtained from GetText stays valid for the life of the table, also
/// while other threads register new texts. Lookup, registration and GetText may run on several threads at once.
class IndexedStrings {
public:
    static constexpr std::uint32_t npos = 0xFFFFFFFF;

    IndexedStrings();
    ~IndexedStrings();
    IndexedStrings(const IndexedStrings&) = delete;
    IndexedStrings& operator=(const IndexedStrings&) = delete;

    /// The number of the text that matches [begin, end) without regard to case; when there is none, npos, or with
    /// create the number of the newly appended text.
    std::uint32_t GetOrCreateID(const char* begin, const char* end, bool create);
    /// Appends the text under the next number without a lookup; when a matching text is indexed already, the new
    /// number stays out of the index. Answers the new number.
    std::uint32_t Insert(const char* begin, const char* end);
    /// The matching text leaves the index and its number becomes undefined; the number is not given out again.
    void RemoveValue(const char* begin, const char* end);
    void RemoveID(std::uint32_t id);
    /// Room for n texts and 4 x n characters.
    void reserve(std::uint32_t n);

    /// The text of a number, zero-terminated at its end; a removed number gives a null range. Takes no lock.
    CharPtrRange GetText(std::uint32_t id) const;
    /// The count of numbers given out, removed ones included.
    std::uint32_t size() const { return m_Count.load(std::memory_order_acquire); }

private:
    /// Written under the lock; read without one by GetText and by lookups.
    struct Entry {
        std::atomic<const char*> text = nullptr;
        std::atomic<std::uint32_t> length = 0;
    };

    /// The index: open addressing with linear probing over words that pack a text's 32-bit tag (the high half of
    /// its case-folded hash, whose low bits also give the home slot) above its number plus one. A word is written
    /// once, under the lock, into an empty slot; a removal overwrites it with c_RemovedSlot and growth fills a new
    /// array, so that a lookup may read the slots without a lock and never misses a text that was indexed before
    /// it started. Arrays that growth replaced stay until the table goes, as a reader may still be in one.
    struct Slots {
        explicit Slots(std::size_t size);
        std::size_t mask;
        std::unique_ptr<std::atomic<std::uint64_t>[]> words;
    };
    /// A slot's word: the tag in the high half, the number plus one in the low half (zero in an empty slot).
    static constexpr unsigned c_TagShift = 32;
    static constexpr std::uint64_t c_RemovedSlot = std::uint64_t(1) << c_TagShift; ///< no number: it matches no text
    /// The slots of the first index.
    static constexpr std::size_t c_FirstIndexSize = 64;
    /// How full an index may get. The names of a large model are looked up at random slots, nearly every one a miss
    /// of the caches: a smaller array misses less often, and a probe past a slot of another tag reads no entry.
    static constexpr std::size_t c_MaxLoadPercent = 75;
    static bool IsPastLoadLimit(std::size_t entries, std::size_t slots) {
        return 100 * entries > c_MaxLoadPercent * slots;
    }

    static std::uint64_t HashOf(std::string_view text);
    static std::uint32_t TagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> c_TagShift); }
    static std::uint32_t TagIn(std::uint64_t word) { return static_cast<std::uint32_t>(word >> c_TagShift); }
    /// The number of the indexed text that matches, or npos; where is the slot it is in.
    std::uint32_t Find(std::string_view text, std::uint64_t hash, std::atomic<std::uint64_t>** where = nullptr) const;
    void Enter(std::uint32_t tag, std::uint32_t id);              // under the lock
    void GrowFor(std::size_t entries);                            // under the lock
    void Unindex(std::atomic<std::uint64_t>& slot, Entry& entry); // under the lock

    // Entries live in chunks of 4096, 8192, 16384, ... entries, so that no entry moves when the table grows.
    static constexpr std::uint32_t c_FirstChunk = 4096;
    static constexpr unsigned c_NrChunks = 21;
    static unsigned ChunkOf(std::uint32_t id, std::uint32_t& offset);

    std::uint32_t Append(std::string_view text); // under the lock
    const char* Store(std::string_view text);
    Entry* EntryAt(std::uint32_t id) const;

    std::mutex m_Lock; // taken by registration and removal only
    std::vector<std::unique_ptr<char[]>> m_Blocks;
    char* m_Next = nullptr;
    std::size_t m_Free = 0;
    std::size_t m_BlockSize = 16384;
    std::atomic<Entry*> m_Chunks[c_NrChunks] = {};
    std::atomic<std::uint32_t> m_Count = 0;
    std::atomic<const Slots*> m_Index = nullptr;
    std::vector<std::unique_ptr<Slots>> m_IndexArrays; ///< the current one last
    std::size_t m_FilledSlots = 0;                     ///< removed ones included
    std::size_t m_IndexedTexts = 0;
};

// Inline, as every name that is printed or compared by its text reads it.

inline unsigned IndexedStrings::ChunkOf(std::uint32_t id, std::uint32_t& offset) {
    std::uint64_t block = std::uint64_t(id) / c_FirstChunk + 1;
    unsigned chunk = std::bit_width(block) - 1;
    offset = static_cast<std::uint32_t>(id - c_FirstChunk * ((std::uint64_t(1) << chunk) - 1));
    return chunk;
}

inline IndexedStrings::Entry* IndexedStrings::EntryAt(std::uint32_t id) const {
    std::uint32_t offset;
    unsigned chunk = ChunkOf(id, offset);
    return m_Chunks[chunk].load(std::memory_order_acquire) + offset;
}

inline CharPtrRange IndexedStrings::GetText(std::uint32_t id) const {
    KEL_PRECONDITION(id < size());
    const Entry* entry = EntryAt(id);
    const char* text = entry->text.load(std::memory_order_relaxed);
    return {text, text + entry->length.load(std::memory_order_relaxed)};
}

} // namespace kel
