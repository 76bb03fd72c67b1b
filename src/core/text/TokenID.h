// Interned names: a 32-bit number per text, matched without regard to case, spelled as first registered.
#pragma once

#include "core/text/SharedStr.h"

#include <cstdint>
#include <functional>

namespace kel {

struct existing_tag {};

class TokenID {
public:
    static constexpr std::uint32_t undefined = 0xFFFFFFFF;

    constexpr TokenID() = default;
    TokenID(const char* text);
    TokenID(const char* begin, const char* end);
    explicit TokenID(CharPtrRange text) : TokenID(text.begin(), text.end()) {}
    explicit TokenID(WeakStr text);
    /// The token of a text that must be known already; raises the "TOKEN" error otherwise.
    TokenID(const char* text, existing_tag*);
    TokenID(const char* begin, const char* end, existing_tag*);

    /// The token of a known text, or the undefined token; registers nothing.
    static TokenID GetExisting(const char* text);
    static TokenID GetExisting(const char* begin, const char* end);
    static constexpr TokenID FromNumber(std::uint32_t number) { return TokenID(number, 0); }
    static constexpr TokenID GetUndefinedID() { return FromNumber(undefined); }
    static constexpr TokenID GetEmptyID() { return FromNumber(0); }

    /// The text, zero-terminated; it never moves while the process lives.
    const char* GetStr() const;
    const char* GetStrEnd() const;
    CharPtrRange AsRange() const { return {GetStr(), GetStrEnd()}; }
    SharedStr AsSharedStr() const { return SharedStr(GetStr(), GetStrEnd()); }

    constexpr std::uint32_t GetNr() const { return m_Nr; }
    constexpr bool empty() const { return m_Nr == 0; }
    constexpr bool IsDefined() const { return m_Nr != undefined; }

    friend constexpr bool operator==(TokenID a, TokenID b) { return a.m_Nr == b.m_Nr; }
    friend constexpr auto operator<=>(TokenID a, TokenID b) { return a.m_Nr <=> b.m_Nr; }

    static const char* const s_EmptyStr;

private:
    constexpr TokenID(std::uint32_t number, int) : m_Nr(number) {}
    std::uint32_t m_Nr = 0;
};

/// The number of texts registered so far.
std::uint32_t GetNrTokens();

} // namespace kel

template <>
struct std::hash<kel::TokenID> {
    std::size_t operator()(kel::TokenID t) const noexcept { return t.GetNr(); }
};
