#include "core/text/TokenID.h"

#include "core/errors/KelException.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kel {

namespace {

/// ASCII case folding for hashing and comparing token texts.
struct FoldedHash {
    std::size_t operator()(std::string_view s) const noexcept {
        std::size_t h = 14695981039346656037ull;
        for (unsigned char c : s) {
            if (c >= 'a' && c <= 'z')
                c -= 'a' - 'A';
            h = (h ^ c) * 1099511628211ull;
        }
        return h;
    }
};
struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return CompareCaseInsensitive(a.data(), a.size(), b.data(), b.size()) == 0;
    }
};

/// Texts live in fixed blocks that are never moved, so handed-out pointers stay valid for life.
class TokenTable {
public:
    TokenTable() { Register(std::string_view()); }

    std::uint32_t Find(std::string_view text) {
        std::lock_guard guard(m_Lock);
        auto hit = m_Index.find(text);
        return hit == m_Index.end() ? TokenID::undefined : hit->second;
    }

    std::uint32_t FindOrRegister(std::string_view text) {
        std::lock_guard guard(m_Lock);
        auto hit = m_Index.find(text);
        if (hit != m_Index.end())
            return hit->second;
        return Register(text);
    }

    std::string_view Text(std::uint32_t number) {
        std::lock_guard guard(m_Lock);
        return m_Texts[number];
    }

    std::uint32_t Count() {
        std::lock_guard guard(m_Lock);
        return static_cast<std::uint32_t>(m_Texts.size());
    }

private:
    static constexpr std::size_t c_BlockSize = 64 * 1024;

    std::uint32_t Register(std::string_view text) {
        char* copy = Store(text);
        std::uint32_t number = static_cast<std::uint32_t>(m_Texts.size());
        if (number == TokenID::undefined)
            throwErrorD("TOKEN", "too many tokens");
        m_Texts.emplace_back(copy, text.size());
        m_Index.emplace(m_Texts.back(), number);
        return number;
    }

    char* Store(std::string_view text) {
        std::size_t need = text.size() + 1;
        if (need > m_Free) {
            std::size_t size = std::max(need, c_BlockSize);
            m_Blocks.push_back(std::make_unique<char[]>(size));
            m_Next = m_Blocks.back().get();
            m_Free = size;
        }
        char* copy = m_Next;
        if (!text.empty())
            std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = 0;
        m_Next += need;
        m_Free -= need;
        return copy;
    }

    std::mutex m_Lock;
    std::vector<std::unique_ptr<char[]>> m_Blocks;
    char* m_Next = nullptr;
    std::size_t m_Free = 0;
    std::vector<std::string_view> m_Texts;
    std::unordered_map<std::string_view, std::uint32_t, FoldedHash, FoldedEqual> m_Index;
};

TokenTable& GetTable() {
    static TokenTable table;
    return table;
}

std::string_view View(const char* begin, const char* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}

} // namespace

const char* const TokenID::s_EmptyStr = "";

TokenID::TokenID(const char* text) : TokenID(text, text + std::strlen(text)) {}

TokenID::TokenID(const char* begin, const char* end)
    : m_Nr(begin == end ? 0 : GetTable().FindOrRegister(View(begin, end))) {}

TokenID::TokenID(WeakStr text)
    : m_Nr(!text.IsDefined() ? undefined : (text.empty() ? 0 : GetTable().FindOrRegister(text.view()))) {}

TokenID::TokenID(const char* text, existing_tag* tag) : TokenID(text, text + std::strlen(text), tag) {}

TokenID::TokenID(const char* begin, const char* end, existing_tag*) : m_Nr(GetExisting(begin, end).m_Nr) {
    if (m_Nr == undefined)
        throwErrorF("TOKEN", "%s is not registered as token", std::string(begin, end));
}

TokenID TokenID::GetExisting(const char* text) {
    return GetExisting(text, text + std::strlen(text));
}

TokenID TokenID::GetExisting(const char* begin, const char* end) {
    return FromNumber(begin == end ? 0 : GetTable().Find(View(begin, end)));
}

const char* TokenID::GetStr() const {
    return IsDefined() ? GetTable().Text(m_Nr).data() : s_EmptyStr;
}

const char* TokenID::GetStrEnd() const {
    if (!IsDefined())
        return s_EmptyStr;
    auto text = GetTable().Text(m_Nr);
    return text.data() + text.size();
}

std::uint32_t GetNrTokens() {
    return GetTable().Count();
}

} // namespace kel
