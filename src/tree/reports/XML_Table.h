// Tables of the detail pages: scoped elements "TABLE", "TR" and "TD" on a tree writer, and the links between pages.
#pragma once

#include "core/markup/OutStreamBase.h"
#include "core/text/SharedStr.h"

namespace kel {

class TreeItem;

/// Link texts longer than this are cut and end in "...".
inline constexpr unsigned c_MaxLinkTextLength = 7997;
/// What a page shows in place of a password that is set.
inline constexpr const char c_PasswordMask[] = "********";

/// The link that opens the general page of the item: "kel:dp.general:" and its full name.
SharedStr MakeGeneralPageLink(const TreeItem* item);
/// The link that opens the explore page of the item: "kel:dp.explore:" and its full name.
SharedStr MakeExplorePageLink(const TreeItem* item);

/// A "TABLE" element for the scope's life.
class XML_Table {
public:
    explicit XML_Table(OutStreamBase& out) : m_Element(out, "TABLE") {}

    OutStreamBase& GetStream() const { return m_Element.GetStream(); }
    void Close() { m_Element.Close(); }

    /// A "TR" element; a background colour, when given, highlights it.
    class Row {
    public:
        explicit Row(XML_Table& table, const char* bgcolor = nullptr);
        explicit Row(OutStreamBase& out, const char* bgcolor = nullptr);

        OutStreamBase& GetStream() const { return m_Element.GetStream(); }

        /// A "TD" element for the scope's life.
        class Cell {
        public:
            explicit Cell(Row& row) : m_Element(row.GetStream(), "TD") {}
            OutStreamBase& GetStream() const { return m_Element.GetStream(); }

        private:
            XML_OutElement m_Element;
        };

        /// A "TD" with the text.
        void ValueCell(const char* text);
        /// A "TD" holding a link to the href, its text cut at the link length.
        void LinkCell(const char* text, const char* href);

    private:
        XML_OutElement m_Element;
    };

    /// A "TR" with two text cells.
    void NameValueRow(const char* name, const char* value);

private:
    XML_OutElement m_Element;
};

} // namespace kel
