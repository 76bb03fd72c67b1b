// A table of texts numbered in order of registration, found by a hash of their case-folded characters.
#pragma once

#include "core/errors/KelException.h"
#include "core/objects/FlatHashMap.h"

#include "core/text/SharedStr.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <shared_mutex>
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
    struct Entry {
        const char* text = nullptr;
        std::uint32_t length = 0;
    };
    /// An indexed text and its case-folded hash. The index compares the hashes first, so that a lookup reads the
    /// characters of a text only when its hash matches.
    struct HashedText {
        const char* text;
        std::uint32_t length;
        std::uint32_t hash;
    };
    static HashedText Hashed(std::string_view text);
    struct StoredHash {
        std::size_t operator()(const HashedText& key) const noexcept { return key.hash; }
    };
    struct FoldedEqual {
        bool operator()(const HashedText& a, const HashedText& b) const noexcept;
    };

    // Entries live in chunks of 4096, 8192, 16384, ... entries, so that no entry moves when the table grows.
    static constexpr std::uint32_t c_FirstChunk = 4096;
    static constexpr unsigned c_NrChunks = 21;
    static unsigned ChunkOf(std::uint32_t id, std::uint32_t& offset);

    std::uint32_t Append(std::string_view text); // under the exclusive lock
    const char* Store(std::string_view text);
    Entry* EntryAt(std::uint32_t id) const;

    mutable std::shared_mutex m_Lock;
    std::vector<std::unique_ptr<char[]>> m_Blocks;
    char* m_Next = nullptr;
    std::size_t m_Free = 0;
    std::size_t m_BlockSize = 16384;
    std::atomic<Entry*> m_Chunks[c_NrChunks] = {};
    std::atomic<std::uint32_t> m_Count = 0;
    /// The number of each indexed text, plus one, so that an empty slot holds 0.
    struct IndexedNr {
        std::uint32_t plusOne = 0;
        explicit operator bool() const { return plusOne != 0; }
    };
    FlatHashMap<HashedText, IndexedNr, StoredHash, FoldedEqual> m_Index;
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
    return {entry->text, entry->text + entry->length};
}

} // namespace kel
