/*
 * Finds free sub-item names by probing the container with a prefix and a rising number. Nothing is
 * reserved: until an item with the returned name exists, the same call gives the same name again.
 */
#include "viewer/scene/SubItemNames.h"

#include "tree/items/TreeItem.h"

#include <cctype>
#include <string>

namespace kel {
namespace {

constexpr std::string_view c_CopySuffix = "Copy";

bool IsTaken(const TreeItem* container, const std::string& name) {
    return container->GetConstSubTreeItemByID(TokenID(name.c_str())) != nullptr;
}

std::string FreeName(const TreeItem* container, const std::string& prefix) {
    // Counting starts at 0 each time, so gaps are filled: with a0 and a2 taken, the result is a1.
    for (unsigned n = 0;; ++n) {
        std::string candidate = prefix + std::to_string(n);
        if (!IsTaken(container, candidate))
            return candidate;
    }
}

} // namespace

TokenID UniqueSubItemName(const TreeItem* container, const char* prefix) {
    return TokenID(FreeName(container, prefix).c_str());
}

TokenID UniqueSubItemNameFor(const TreeItem* container, const TreeItem* item) {
    return UniqueSubItemName(container, item->GetName());
}

SharedStr CopyName(const TreeItem* container, const char* name) {
    if (!IsTaken(container, name))
        return SharedStr(name);
    std::string base = name;
    // Digits go even without a "Copy" before them: a taken Layer7 gives LayerCopy0, and a taken
    // 2020 gives Copy0.
    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back())))
        base.pop_back();
    if (base.size() > c_CopySuffix.size() && base.ends_with(c_CopySuffix))
        base.resize(base.size() - c_CopySuffix.size());
    return SharedStr(FreeName(container, base + std::string(c_CopySuffix)).c_str());
}

} // namespace kel
