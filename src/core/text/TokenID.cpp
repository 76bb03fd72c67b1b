#include "core/text/TokenID.h"

#include "core/errors/KelException.h"
#include "core/text/IndexedStrings.h"

#include <atomic>
#include <cstring>

namespace kel {

namespace {

/// The token table once made, constant-initialised: every use of a name reads it, and once it is set no use passes
/// the guard of the table's construction.
constinit std::atomic<IndexedStrings*> s_Table = nullptr;

/// The process's token table. It is made on first use and deliberately never destroyed, so that names stay
/// valid during the static destruction of every library.
[[gnu::noinline]] IndexedStrings& MakeTable() {
    static IndexedStrings* table = [] {
        auto* t = new IndexedStrings;
        t->reserve(4096);
        t->Insert(nullptr, nullptr); // the empty text is number 0
        return t;
    }();
    s_Table.store(table, std::memory_order_release);
    return *table;
}

IndexedStrings& GetTable() {
    // Acquire: a thread that reads the table reads it made.
    if (IndexedStrings* table = s_Table.load(std::memory_order_acquire))
        return *table;
    return MakeTable();
}

std::uint32_t Lookup(const char* begin, const char* end, bool create) {
    return begin == end ? 0 : GetTable().GetOrCreateID(begin, end, create);
}

} // namespace

const char* const TokenID::s_EmptyStr = "";

TokenID::TokenID(const char* text) : TokenID(text, text + std::strlen(text)) {}

TokenID::TokenID(const char* begin, const char* end) : m_Nr(Lookup(begin, end, true)) {}

TokenID::TokenID(WeakStr text) : m_Nr(!text.IsDefined() ? undefined : Lookup(text.begin(), text.end(), true)) {}

TokenID::TokenID(const char* text, existing_tag* tag) : TokenID(text, text + std::strlen(text), tag) {}

TokenID::TokenID(const char* begin, const char* end, existing_tag*) : m_Nr(Lookup(begin, end, false)) {
    if (m_Nr == undefined)
        throwErrorF("TOKEN", "%s is not registered as token", std::string(begin, end));
}

TokenID TokenID::GetExisting(const char* text) {
    return GetExisting(text, text + std::strlen(text));
}

TokenID TokenID::GetExisting(const char* begin, const char* end) {
    return FromNumber(Lookup(begin, end, false));
}

const char* TokenID::GetStr() const {
    return IsDefined() ? GetTable().GetText(m_Nr).begin() : s_EmptyStr;
}

const char* TokenID::GetStrEnd() const {
    return IsDefined() ? GetTable().GetText(m_Nr).end() : s_EmptyStr;
}

std::uint32_t GetNrTokens() {
    return GetTable().size();
}

} // namespace kel
