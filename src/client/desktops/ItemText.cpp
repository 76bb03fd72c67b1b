/*
 * Forwards to the client's item helpers and converts between QString and std::string on the way,
 * so callers handle plain texts only.
 */
#include "client/desktops/ItemText.h"

#include <strings.h>

namespace kel::item {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

std::string TakeIString(KEL_IString* s) {
    // The temporary owner lives until the end of this statement, so the text is copied out before
    // the string object goes.
    return OwnedIString(s).Text().toStdString();
}

std::string Property(const KEL_TreeItem* item, const char* name) {
    return PropertyText(item, name).toStdString();
}

void SetProperty(KEL_TreeItem* item, const char* name, const std::string& text) {
    SetPropertyText(item, name, Q(text));
}

std::string Name(const KEL_TreeItem* item) {
    return item ? KelSession::Name(item).toStdString() : std::string();
}

std::string FullName(const KEL_TreeItem* item) {
    // The kel:: is needed: unqualified, the name would find this function itself.
    return kel::FullName(item).toStdString();
}

std::string LabelOf(const KEL_TreeItem* item) {
    return kel::LabelOf(item).toStdString();
}

void SetLabel(KEL_TreeItem* item, const std::string& text) {
    if (item)
        kel::SetLabel(item, Q(text));
}

KEL_TreeItem* FindSubItem(const KEL_TreeItem* parent, const std::string& name) {
    // The desktops belong to the client's tree, which it may change.
    return const_cast<KEL_TreeItem*>(kel::FindSubItem(parent, Q(name)));
}

bool SameText(const std::string& a, const std::string& b) {
    // Comparing the sizes first keeps "Desk" from matching "Desktop", as strncasecmp looks at
    // a.size() characters only.
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

} // namespace kel::item
