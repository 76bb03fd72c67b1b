#include "client/desktops/ItemText.h"

#include "client/app/KelSession.h"

#include <strings.h>

namespace kel::item {

std::string TakeIString(KEL_IString* s) {
    return OwnedIString(s).Text().toStdString();
}

std::string Property(const KEL_TreeItem* item, const char* name) {
    if (!item)
        return {};
    const KEL_PropDef* def = KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(item), name);
    if (!def)
        return {};
    return TakeIString(KEL_TreeItem_PropertyValue(item, def));
}

void SetProperty(KEL_TreeItem* item, const char* name, const std::string& text) {
    if (!item)
        return;
    const KEL_PropDef* def = KEL_Class_FindPropDef(KEL_TreeItem_GetDynamicClass(item), name);
    if (def)
        KEL_PropDef_SetValueAsCharArray(def, reinterpret_cast<KEL_Object*>(item), text.c_str());
}

std::string Name(const KEL_TreeItem* item) {
    return item ? std::string(KEL_TreeItem_GetName(item)) : std::string();
}

std::string FullName(const KEL_TreeItem* item) {
    return item ? TakeIString(KEL_TreeItem_GetFullNameAsIString(item)) : std::string("@");
}

std::string LabelOf(const KEL_TreeItem* item) {
    std::string label = Property(item, "Label");
    return label.empty() ? Name(item) : label;
}

void SetLabel(KEL_TreeItem* item, const std::string& text) {
    if (item && text != LabelOf(item))
        SetProperty(item, "Label", text);
}

KEL_TreeItem* FindSubItem(const KEL_TreeItem* parent, const std::string& name) {
    if (!parent)
        return nullptr;
    for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(parent); sub; sub = KEL_TreeItem_GetNextItem(sub))
        if (SameText(KEL_TreeItem_GetName(sub), name))
            return const_cast<KEL_TreeItem*>(sub);
    return nullptr;
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

} // namespace kel::item
