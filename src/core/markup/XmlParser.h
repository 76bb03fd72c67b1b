// Reads a markup document element by element and hands each one to a derived reader.
#pragma once

#include "core/markup/XmlScanner.h"
#include "core/text/TokenID.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kel {

class PersistentObject;

enum ElementType : std::int32_t {
    ET_Open = 0,   ///< a start tag; content and an end tag follow
    ET_Empty = 1,  ///< closed by "/" before ">"
    ET_Header = 2, ///< the "?" header
    ET_Close = 3,  ///< an end tag
};

/// One element as the parser read it. Sub-elements are held by value, so adding one may move its earlier
/// siblings: a reader keeps no pointers to sub-elements across callbacks. Copying or moving an element points
/// the parent links of its sub-elements at the new place.
class XmlElement {
public:
    using AttrValues = std::map<TokenID, SharedStr>;
    using AttrIterator = AttrValues::const_iterator;

    explicit XmlElement(XmlElement* parent = nullptr) : m_Parent(parent) {}
    XmlElement(const XmlElement& other);
    XmlElement(XmlElement&& other) noexcept;
    XmlElement& operator=(const XmlElement& other);
    XmlElement& operator=(XmlElement&& other) noexcept;
    ~XmlElement() = default;

    /// The value's text, or "" when the element has no such attribute; no entry is made.
    WeakStr GetAttrValue(TokenID name) const;
    /// The value, made empty when the attribute is absent.
    SharedStr& GetAttrValueRef(TokenID name) { return m_AttrValues[name]; }
    std::uint32_t GetNrAttrValues() const { return static_cast<std::uint32_t>(m_AttrValues.size()); }
    /// The (name, value) pairs in the order of the token numbers.
    AttrIterator GetAttrValuesBegin() const { return m_AttrValues.begin(); }
    AttrIterator GetAttrValuesEnd() const { return m_AttrValues.end(); }
    static void Inc(AttrIterator& i) { ++i; }

    /// The text between the start tag and the first sub-element or the end tag.
    const char* GetEnclText() const { return m_EnclText.c_str(); }
    /// The text after the element up to the next tag.
    const char* GetTailText() const { return m_TailText.c_str(); }

    TokenID m_NameID;     ///< the tag name; token 0 for an empty name
    XmlElement* m_Parent; ///< null for the header and the document element
    std::string m_EnclText;
    std::string m_TailText;
    std::vector<XmlElement> m_SubElements; ///< those that the reader kept
    ElementType m_ElementType = ET_Open;
    PersistentObject* m_Object = nullptr; ///< for the reader's use: the object made for the element
    AttrValues m_AttrValues;

private:
    void AdoptSubElements();
};

/// Reads a document from a byte buffer. A document that starts with "<?xml" is read as ordinary XML: quoted
/// attribute values, comments, CDATA sections, entity and numeric character references in text and attribute
/// values (the latter as UTF-8), "<BR/>" in text as a line end, and white space at the ends of a text and after a
/// "<BR/>" dropped. Any other document is read in the older form whose pieces ("<", "?", "/", ">", "=", names and
/// values) are blank-separated words; there, text has its blanks collapsed and attribute values are taken as they
/// stand. In both forms a reference to an unknown entity stays as written.
class XmlParser {
public:
    /// Reads and checks the header; raises when it is missing.
    explicit XmlParser(InpStreamBuff* buffer);
    virtual ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    /// Reads the document element, calling the two callbacks for it and every element in it. The element and what
    /// was kept of it live only during the call.
    void XmlRead();

    /// An element's tag and attributes were read: its parent and the parent's earlier kept sub-elements are
    /// complete, its texts and sub-elements still empty. Not called for end tags.
    virtual void OnStartElement(XmlElement& element);
    /// The element is complete; true keeps it in its parent's sub-elements.
    virtual bool OnEndElement(XmlElement& element);

    bool IsPlainXml() const { return m_PlainXml; }
    unsigned GetLineNr() const { return m_In.GetLineNr(); }
    streamsize_t GetLineStart() const { return m_In.GetLineStart(); }
    streamsize_t GetPos() const { return m_In.GetPos(); }
    bool AtEnd() { return m_In.AtEnd(); }

protected:
    XmlScanner m_In;
    bool m_PlainXml;
    XmlElement m_XmlVersionSpec; ///< the header

private:
    bool ReadElement(XmlElement& element);
    void ReadTag(XmlElement& element);
    void ReadText(std::string& text);

    void ReadWordTag(XmlElement& element);
    void ReadWordText(std::string& text);

    void ReadPlainTag(XmlElement& element);
    void ReadPlainText(std::string& text);
    TokenID ReadPlainName();
    SharedStr ReadPlainAttrValue();
    /// At a '&': appends the decoded reference, or the '&' itself when no known reference follows.
    void ReadPlainReference(std::string& text);
    bool AtLineBreakTag();
    void SkipPast(const char* terminator, const char* what);
    void SkipDeclaration();
};

} // namespace kel
