#include "core/text/ConnectionText.h"

namespace kel {

namespace {

bool IsPasswordKeyAt(std::string_view text, std::size_t i) {
    if (i + 4 > text.size() || (i > 0 && text[i - 1] != ';' && text[i - 1] != ' ' && text[i - 1] != '!'))
        return false;
    return (text[i] | 0x20) == 'p' && (text[i + 1] | 0x20) == 'w' && (text[i + 2] | 0x20) == 'd' && text[i + 3] == '=';
}

} // namespace

std::string MaskPassword(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        if (!IsPasswordKeyAt(text, i)) {
            result += text[i++];
            continue;
        }
        result.append(text.substr(i, 4));
        i += 4;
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
