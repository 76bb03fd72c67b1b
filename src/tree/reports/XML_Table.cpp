/*
 * Builds page links and writes table rows through scoped elements on one shared stream, so nesting
 * follows declaration order.
 */
#include "tree/reports/XML_Table.h"

#include "tree/items/TreeItem.h"

namespace kel {

SharedStr MakeGeneralPageLink(const TreeItem* item) {
    return SharedStr("kel:dp.general:") + SharedStr(item->GetFullName().GetStr());
}

SharedStr MakeExplorePageLink(const TreeItem* item) {
    return SharedStr("kel:dp.explore:") + SharedStr(item->GetFullName().GetStr());
}

// The attribute goes out before any cell, since it belongs to the start tag; null leaves it out.
XML_Table::Row::Row(OutStreamBase& out, const char* bgcolor) : m_Element(out, "TR") {
    if (bgcolor)
        out.WriteAttr("bgcolor", bgcolor);
}

XML_Table::Row::Row(XML_Table& table, const char* bgcolor) : Row(table.GetStream(), bgcolor) {}

void XML_Table::Row::ValueCell(const char* text) {
    Cell cell(*this);
    GetStream().WriteValue(text);
}

// The link is declared after the cell, so it is destroyed first and its element closes inside the
// "TD".
void XML_Table::Row::LinkCell(const char* text, const char* href) {
    Cell cell(*this);
    XML_hRef link(GetStream(), href);
    GetStream().WriteValueN(text, c_MaxLinkTextLength, "...");
}

void XML_Table::NameValueRow(const char* name, const char* value) {
    Row row(*this);
    row.ValueCell(name);
    row.ValueCell(value);
}

} // namespace kel
