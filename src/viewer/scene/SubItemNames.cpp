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

} // namespace

TokenID UniqueSubItemName(const TreeItem* container, const char* prefix) {
    for (unsigned n = 0;; ++n) {
        const std::string candidate = prefix + std::to_string(n);
        if (!IsTaken(container, candidate))
            return TokenID(candidate.c_str());
    }
}

TokenID UniqueSubItemNameFor(const TreeItem* container, const TreeItem* item) {
    return UniqueSubItemName(container, item->GetID().GetStr());
}

TokenID CopyName(const TreeItem* container, TokenID name) {
    if (!container->GetConstSubTreeItemByID(name))
        return name;
    std::string base = name.GetStr();
    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back())))
        base.pop_back();
    if (base.size() > c_CopySuffix.size() && base.ends_with(c_CopySuffix))
        base.resize(base.size() - c_CopySuffix.size());
    return UniqueSubItemName(container, (base + std::string(c_CopySuffix)).c_str());
}

} // namespace kel
