#include "core/text/IndexedStrings.h"

#include "core/errors/KelException.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

namespace kel {

inline IndexedStrings::HashedText IndexedStrings::Hashed(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        h = (h ^ c) * 1099511628211ull;
    }
    // No indexed text is 4 GB long or longer: a longer probe gets a length that matches none.
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), npos));
    return {text.data(), length, static_cast<std::uint32_t>(h ^ (h >> 32))};
}

inline bool IndexedStrings::FoldedEqual::operator()(const HashedText& a, const HashedText& b) const noexcept {
    // Most texts are looked up in the spelling they were registered in.
    return a.hash == b.hash && a.length == b.length &&
           (std::memcmp(a.text, b.text, a.length) == 0 ||
            CompareCaseInsensitive(a.text, a.length, b.text, b.length) == 0);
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
    entry.text = copy;
    entry.length = static_cast<std::uint32_t>(text.size());
    m_Count.store(id + 1, std::memory_order_release);
    return id;
}

std::uint32_t IndexedStrings::GetOrCreateID(const char* begin, const char* end, bool create) {
    const std::string_view text(begin, end - begin);
    const HashedText probe = Hashed(text);
    {
        std::shared_lock lock(m_Lock);
        if (const IndexedNr* hit = m_Index.find(probe))
            return hit->plusOne - 1;
    }
    if (!create)
        return npos;
    std::unique_lock lock(m_Lock);
    if (const IndexedNr* hit = m_Index.find(probe)) // another thread may have registered it meanwhile
        return hit->plusOne - 1;
    std::uint32_t id = Append(text);
    const Entry* entry = EntryAt(id);
    m_Index.insert(HashedText{entry->text, entry->length, probe.hash}, IndexedNr{id + 1});
    return id;
}

std::uint32_t IndexedStrings::Insert(const char* begin, const char* end) {
    std::unique_lock lock(m_Lock);
    std::uint32_t id = Append(std::string_view(begin, end - begin));
    const Entry* entry = EntryAt(id);
    m_Index.insert(Hashed(std::string_view(entry->text, entry->length)), IndexedNr{id + 1}); // keeps an existing entry
    return id;
}

void IndexedStrings::RemoveValue(const char* begin, const char* end) {
    std::unique_lock lock(m_Lock);
    const HashedText text = Hashed(std::string_view(begin, end - begin));
    const IndexedNr* hit = m_Index.find(text);
    if (!hit)
        return;
    *EntryAt(hit->plusOne - 1) = Entry{};
    m_Index.erase(text);
}

void IndexedStrings::RemoveID(std::uint32_t id) {
    std::unique_lock lock(m_Lock);
    KEL_PRECONDITION(id < size());
    Entry* entry = EntryAt(id);
    if (!entry->text)
        return;
    const HashedText text = Hashed(std::string_view(entry->text, entry->length));
    if (const IndexedNr* hit = m_Index.find(text); hit && hit->plusOne == id + 1)
        m_Index.erase(text);
    *entry = Entry{};
}

void IndexedStrings::reserve(std::uint32_t n) {
    std::unique_lock lock(m_Lock);
    m_BlockSize = std::max<std::size_t>(m_BlockSize, std::size_t(4) * n);
}

} // namespace kel
