#include "core/text/ConnectionText.h"

namespace kel {

namespace {

// The length of the password key ("PWD=" or "PASSWORD=", in any case) that starts at i, or 0. Drivers take either
// spelling, so both values are secrets.
std::size_t PasswordKeyAt(std::string_view text, std::size_t i) {
    if (i > 0 && text[i - 1] != ';' && text[i - 1] != ' ' && text[i - 1] != '!')
        return 0;
    for (std::string_view key : {std::string_view("pwd="), std::string_view("password=")}) {
        if (i + key.size() > text.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < key.size() && same; ++k)
            same = (key[k] == '=' ? text[i + k] : char(text[i + k] | 0x20)) == key[k];
        if (same)
            return key.size();
    }
    return 0;
}

} // namespace

std::string MaskPassword(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t key = PasswordKeyAt(text, i);
        if (key == 0) {
            result += text[i++];
            continue;
        }
        result.append(text.substr(i, key));
        i += key;
        if (i < text.size() && text[i] == '{') {
            // Up to the closing brace; a doubled one stands for a brace inside the value.
            for (++i; i < text.size() && !(text[i] == '}' && (i + 1 >= text.size() || text[i + 1] != '}'));)
                i += text[i] == '}' ? 2 : 1;
            ++i;
        } else
            while (i < text.size() && text[i] != ';')
                ++i;
        result += "***";
    }
    return result;
}

} // namespace kel
