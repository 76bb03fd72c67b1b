/*
 * Converts panel states, window placements and view kinds to short separated texts and back, and
 * makes numbered names and trimmed texts. The panel and placement parsers cut the text with Split,
 * read numbers with ParseInt and give nothing as soon as one part does not fit, so no half-filled
 * value comes out. ParseViewKind is more lenient and falls back to c_NoViewStyle.
 */
#include "client/desktops/DesktopTexts.h"

#include "client/desktops/ItemText.h"

#include <charconv>
#include <vector>

namespace kel {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        // At the last part end is npos; the huge count is cut to the rest of the text. Empty parts
        // are kept, so "Y;" gives two parts and "" gives one.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(text.data(), last, value);
    // The end check refuses trailing characters such as "12px"; a number too large for int sets
    // error.
    if (error != std::errc() || end != last || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::string FormatPanelData(PanelData panel) {
    return std::string(panel.shown ? "Y" : "N") + ";" + std::to_string(panel.size);
}

std::optional<PanelData> ParsePanelData(const std::string& text) {
    std::vector<std::string> parts = Split(text, ';');
    if (parts.size() != 2)
        return std::nullopt;
    std::optional<int> size = ParseInt(parts[1]);
    if (!size)
        return std::nullopt;
    // Any first part other than exactly "Y" counts as hidden.
    return PanelData{parts[0] == "Y", *size};
}

std::string FormatWindowPlacement(const WindowPlacement& p) {
    return std::to_string(p.state) + "," + std::to_string(p.left) + "," + std::to_string(p.top) + "," +
           std::to_string(p.width) + "," + std::to_string(p.height);
}

std::optional<WindowPlacement> ParseWindowPlacement(const std::string& text) {
    std::vector<std::string> parts = Split(text, ',');
    if (parts.size() != 5)
        return std::nullopt;
    int fields[5];
    for (std::size_t i = 0; i < 5; ++i) {
        std::optional<int> v = ParseInt(parts[i]);
        if (!v)
            return std::nullopt;
        fields[i] = *v;
    }
    return WindowPlacement{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

std::string FormatViewKind(const ViewKind& kind) {
    return kind.frameClass + "." + std::to_string(kind.style);
}

ViewKind ParseViewKind(const std::string& text) {
    std::size_t point = text.find('.');
    if (point == std::string::npos)
        return {text, ViewKind::c_NoViewStyle};
    std::optional<int> style = ParseInt(text.substr(point + 1));
    // "Abc.3" gives "Abc" and 3; "Abc.x" keeps "Abc" with c_NoViewStyle.
    return {text.substr(0, point), style ? *style : ViewKind::c_NoViewStyle};
}

std::string UniqueName(const KEL_TreeItem* parent, const std::string& prefix) {
    // Gaps are filled: beside View_0 and View_2 the next name is View_1.
    for (unsigned n = 0;; ++n) {
        std::string name = prefix + std::to_string(n);
        if (!item::FindSubItem(parent, name))
            return name;
    }
}

std::string Trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace kel
