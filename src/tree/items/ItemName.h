// The name with which an item is made: the token that finds it and the spelling it shows.
#pragma once

#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"

#include <cstring>

namespace kel {

/// Items are found by their name token, so "Value" and "VALUE" name one item; the token's text is the spelling
/// that the process met first, which may come from another model. An item shows the spelling it was made with,
/// which the functions that make items take from here. The spelling is borrowed for the call.
class ItemName {
public:
    ItemName() = default;
    /// A name known only as a token: the item shows the token's text.
    ItemName(TokenID id) : m_ID(id), m_Spelling(id.AsRange()) {}
    ItemName(const char* text) : ItemName(CharPtrRange(text, text + std::strlen(text))) {}
    explicit ItemName(CharPtrRange text) : m_ID(text), m_Spelling(text) {}

    TokenID GetID() const { return m_ID; }
    CharPtrRange Spelling() const { return m_Spelling; }

private:
    TokenID m_ID;
    CharPtrRange m_Spelling;
};

} // namespace kel
