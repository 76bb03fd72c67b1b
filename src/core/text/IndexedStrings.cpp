#include "core/text/IndexedStrings.h"

#include "core/errors/KelException.h"

#include <algorithm>
#include <cstring>

namespace kel {

namespace {

std::uint64_t Load64(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

std::uint64_t Load32(const char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

/// The last 1 to 8 characters of a text in one word, each of them in it at least once: what follows the whole
/// words of a text, read without a byte beyond its end.
std::uint64_t TailWord(const char* at, std::size_t n) {
    if (n >= 4)
        return Load32(at) | Load32(at + n - 4) << 32;
    if (n == 0)
        return 0;
    return std::uint64_t(static_cast<unsigned char>(at[0])) |
           std::uint64_t(static_cast<unsigned char>(at[n / 2])) << 8 |
           std::uint64_t(static_cast<unsigned char>(at[n - 1])) << 16;
}

/// The eight characters of a word with 'a' to 'z' made upper case, as Fold does one character: the other
/// characters, those of 128 and up included, stay as they are.
std::uint64_t FoldWord(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highBits = 0x80 * ones;
    const std::uint64_t low7 = word & ~highBits; // no sum below carries into the next character
    const std::uint64_t fromA = low7 + (0x80 - 'a') * ones;
    const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * ones;
    const std::uint64_t lower = fromA & ~pastZ & ~word & highBits;
    return word ^ (lower >> 2); // 0x80 >> 2 is the bit that tells 'a' from 'A'
}

std::uint64_t MixWord(std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

/// Whether two words of characters match without regard to case. Most texts are looked up in the spelling they
/// were registered in, so the words are folded only where they differ.
bool WordsMatch(std::uint64_t a, std::uint64_t b) {
    return a == b || FoldWord(a) == FoldWord(b);
}

/// Whether two texts of n characters match without regard to case.
inline bool FoldedEqual(const char* a, const char* b, std::size_t n) {
    for (; n > 8; n -= 8, a += 8, b += 8)
        if (!WordsMatch(Load64(a), Load64(b)))
            return false;
    return WordsMatch(TailWord(a, n), TailWord(b, n));
}

} // namespace

inline std::uint64_t IndexedStrings::HashOf(std::string_view text) {
    const char* at = text.data();
    std::size_t n = text.size();
    std::uint64_t hash = 0xCBF29CE484222325ull ^ n;
    for (; n > 8; n -= 8, at += 8)
        hash = MixWord(hash, FoldWord(Load64(at)));
    hash = MixWord(hash, FoldWord(TailWord(at, n)));
    // The tag, which also gives the home slot, is the high half: fold every bit into it.
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    return hash ^ (hash >> 33);
}

IndexedStrings::Slots::Slots(std::size_t size) : mask(size - 1), words(new std::atomic<std::uint64_t>[size]()) {}

inline std::uint32_t IndexedStrings::Find(std::string_view text, std::uint64_t hash,
                                          std::atomic<std::uint64_t>** where) const {
    const Slots* index = m_Index.load(std::memory_order_acquire);
    if (!index)
        return npos;
    const std::uint32_t tag = TagOf(hash);
    for (std::size_t pos = tag & index->mask;; pos = (pos + 1) & index->mask) {
        // Acquire: the entry of the number was written before the slot was.
        const std::uint64_t word = index->words[pos].load(std::memory_order_acquire);
        if (word == 0)
            return npos;
        if (TagIn(word) != tag || word == c_RemovedSlot)
            continue;
        const std::uint32_t id = static_cast<std::uint32_t>(word) - 1;
        const Entry* entry = EntryAt(id);
        const char* stored = entry->text.load(std::memory_order_relaxed);
        if (stored && entry->length.load(std::memory_order_relaxed) == text.size() &&
            FoldedEqual(stored, text.data(), text.size())) {
            if (where)
                *where = &index->words[pos];
            return id;
        }
    }
}

void IndexedStrings::GrowFor(std::size_t entries) {
    std::size_t size = c_FirstIndexSize;
    while (IsPastLoadLimit(entries, size))
        size *= 2;
    auto grown = std::make_unique<Slots>(size);
    if (const Slots* index = m_Index.load(std::memory_order_relaxed))
        for (std::size_t i = 0; i <= index->mask; ++i) {
            const std::uint64_t word = index->words[i].load(std::memory_order_relaxed);
            if (word == 0 || word == c_RemovedSlot)
                continue;
            std::size_t pos = TagIn(word) & grown->mask;
            while (grown->words[pos].load(std::memory_order_relaxed) != 0)
                pos = (pos + 1) & grown->mask;
            grown->words[pos].store(word, std::memory_order_relaxed);
        }
    m_FilledSlots = m_IndexedTexts;
    // Release: a reader that finds the new array finds it filled.
    m_Index.store(grown.get(), std::memory_order_release);
    m_IndexArrays.push_back(std::move(grown));
}

void IndexedStrings::Enter(std::uint32_t tag, std::uint32_t id) {
    const Slots* index = m_Index.load(std::memory_order_relaxed);
    if (!index || IsPastLoadLimit(m_FilledSlots + 1, index->mask + 1)) {
        GrowFor(m_IndexedTexts + 1);
        index = m_Index.load(std::memory_order_relaxed);
    }
    std::size_t pos = tag & index->mask;
    while (index->words[pos].load(std::memory_order_relaxed) != 0)
        pos = (pos + 1) & index->mask;
    index->words[pos].store(std::uint64_t(tag) << c_TagShift | (std::uint64_t(id) + 1), std::memory_order_release);
    ++m_FilledSlots;
    ++m_IndexedTexts;
}

void IndexedStrings::Unindex(std::atomic<std::uint64_t>& slot, Entry& entry) {
    slot.store(c_RemovedSlot, std::memory_order_release);
    --m_IndexedTexts;
    entry.text.store(nullptr, std::memory_order_relaxed);
    entry.length.store(0, std::memory_order_relaxed);
}

IndexedStrings::IndexedStrings() = default;

IndexedStrings::~IndexedStrings() {
    for (auto& chunk : m_Chunks)
        delete[] chunk.load();
}

const char* IndexedStrings::Store(std::string_view text) {
    std::size_t need = text.size() + 1;
    if (need > m_Free) {
        std::size_t size = std::max(need, m_BlockSize);
        m_Blocks.push_back(std::make_unique<char[]>(size));
        m_Next = m_Blocks.back().get();
        m_Free = size;
        m_BlockSize = std::min<std::size_t>(m_BlockSize * 2, 1 << 20);
    }
    char* copy = m_Next;
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    m_Next += need;
    m_Free -= need;
    return copy;
}

std::uint32_t IndexedStrings::Append(std::string_view text) {
    std::uint32_t id = m_Count.load(std::memory_order_relaxed);
    if (id == npos)
        throwErrorD("TOKEN", "the token table is full");
    if (text.size() >= npos)
        throwErrorD("TOKEN", "a token text cannot exceed 4 GB");
    std::uint32_t offset;
    unsigned chunk = ChunkOf(id, offset);
    if (!m_Chunks[chunk].load(std::memory_order_relaxed))
        m_Chunks[chunk].store(new Entry[std::size_t(c_FirstChunk) << chunk], std::memory_order_release);
    const char* copy = Store(text);
    Entry& entry = m_Chunks[chunk].load(std::memory_order_relaxed)[offset];
    entry.text.store(copy, std::memory_order_relaxed);
    entry.length.store(static_cast<std::uint32_t>(text.size()), std::memory_order_relaxed);
    m_Count.store(id + 1, std::memory_order_release);
    return id;
}

std::uint32_t IndexedStrings::GetOrCreateID(const char* begin, const char* end, bool create) {
    const std::string_view text(begin, end - begin);
    const std::uint64_t hash = HashOf(text);
    // Names are looked up far more often than made: the lookup of a known one takes no lock.
    if (const std::uint32_t id = Find(text, hash); id != npos || !create)
        return id;
    std::lock_guard lock(m_Lock);
    if (const std::uint32_t id = Find(text, hash); id != npos) // another thread may have registered it meanwhile
        return id;
    const std::uint32_t id = Append(text);
    Enter(TagOf(hash), id);
    return id;
}

std::uint32_t IndexedStrings::Insert(const char* begin, const char* end) {
    const std::string_view text(begin, end - begin);
    const std::uint64_t hash = HashOf(text);
    std::lock_guard lock(m_Lock);
    const std::uint32_t id = Append(text);
    if (Find(text, hash) == npos) // an existing entry keeps the index
        Enter(TagOf(hash), id);
    return id;
}

void IndexedStrings::RemoveValue(const char* begin, const char* end) {
    const std::string_view text(begin, end - begin);
    std::lock_guard lock(m_Lock);
    std::atomic<std::uint64_t>* slot = nullptr;
    const std::uint32_t id = Find(text, HashOf(text), &slot);
    if (id != npos)
        Unindex(*slot, *EntryAt(id));
}

void IndexedStrings::RemoveID(std::uint32_t id) {
    std::lock_guard lock(m_Lock);
    KEL_PRECONDITION(id < size());
    Entry* entry = EntryAt(id);
    const char* stored = entry->text.load(std::memory_order_relaxed);
    if (!stored)
        return;
    const std::string_view text(stored, entry->length.load(std::memory_order_relaxed));
    std::atomic<std::uint64_t>* slot = nullptr;
    if (Find(text, HashOf(text), &slot) == id)
        Unindex(*slot, *entry);
    else { // a number that Insert kept out of the index
        entry->text.store(nullptr, std::memory_order_relaxed);
        entry->length.store(0, std::memory_order_relaxed);
    }
}

void IndexedStrings::reserve(std::uint32_t n) {
    std::lock_guard lock(m_Lock);
    m_BlockSize = std::max<std::size_t>(m_BlockSize, std::size_t(4) * n);
    if (const Slots* index = m_Index.load(std::memory_order_relaxed); !index || IsPastLoadLimit(n, index->mask + 1))
        GrowFor(n);
}

} // namespace kel
