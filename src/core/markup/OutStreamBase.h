// One element-and-attribute interface over three output syntaxes: XML, HTML and the configuration script.
#pragma once

#include "core/streams/FormattedStream.h"

#include <cstdint>
#include <exception>
#include <memory>

namespace kel {

class Class;
class PersistentObject;
class XML_OutElement;

namespace detail {
/// Runs a closing step of a destructor. Errors pass, except while another exception unwinds the stack: then the
/// second one is dropped, so that the first arrives.
template <typename Step>
void CloseFromDestructor(int uncaughtAtStart, Step step) {
    if (std::uncaught_exceptions() <= uncaughtAtStart) {
        step();
        return;
    }
    try {
        step();
    } catch (...) {
    }
}
} // namespace detail

/// The syntax that a writer emits; the numbers are those that callers of the exported functions pass.
enum class SyntaxType : int { XML = 0, KEL = 1, HTM = 2 };

/// A tree writer over a byte buffer that it does not own. At most one element has its start tag (the attribute
/// list) open at any moment; writing text, a sub-tag or a new element closes it. Every piece of output goes
/// straight to the buffer, and errors of the buffer pass through unchanged.
class OutStreamBase {
public:
    /// A null buffer is a precondition failure.
    OutStreamBase(OutStreamBuff* buffer, bool indent);
    virtual ~OutStreamBase() noexcept(false);
    OutStreamBase(const OutStreamBase&) = delete;
    OutStreamBase& operator=(const OutStreamBase&) = delete;

    virtual void WriteName(XML_OutElement& element, const char* name) = 0;
    virtual void BeginSubItems() {}
    virtual void ItemEnd() {}
    virtual void EndSubItems() {}
    virtual void DumpSubTagDelim() = 0;
    /// Text content, escaped as the syntax requires; a null text writes nothing but still closes the start tag.
    virtual void WriteValue(const char* text) = 0;
    /// At most n bytes of the text, then the suffix when the text was longer.
    virtual void WriteValueN(const char* text, unsigned int n, const char* suffix) = 0;
    /// 4294967295, the undefined value, is written as "null".
    virtual void WriteAttr(const char* name, unsigned int value) = 0;
    virtual void WriteAttr(const char* name, bool value) = 0;
    /// A null or empty text writes nothing.
    virtual void WriteAttr(const char* name, const char* value) = 0;
    virtual void WriteInclude(const char* file) = 0;
    virtual SyntaxType GetSyntaxType() const = 0;
    /// A property written as a sub-element; an empty value writes nothing.
    virtual void DumpSubTag(const char* name, const char* value) = 0;

    /// The object's properties as attributes: those of the base classes first, then the class's own in name order.
    void DumpPropList(const PersistentObject* obj, const Class* cls);
    void DumpPropList(const PersistentObject* obj);
    /// The object's properties as sub-tags, in the same order.
    void DumpSubTags(const PersistentObject* obj, const Class* cls);
    void DumpSubTags(const PersistentObject* obj);

    /// The element depth; 0 at the top level.
    unsigned int GetLevel() const { return m_Level; }
    OutStreamBuff& Buffer() const { return m_Out.Buffer(); }
    FormattedOutStream& FormattedStream() { return m_Out; }

protected:
    friend class XML_OutElement;

    virtual void OpenTag(const char* tag) = 0;
    virtual void CloseTag(const char* tag) = 0;
    virtual void AttrDelim() = 0;
    virtual void CloseAttrList() = 0;

    /// A line end followed, when indenting, by one tab per level; nothing while the buffer is still empty.
    void NewLine();
    void LevelUp() { ++m_Level; }
    void LevelDown() {
        if (m_Level)
            --m_Level;
    }
    XML_OutElement* OpenElement() const { return m_OpenElement; }
    void SetOpenElement(XML_OutElement* element) { m_OpenElement = element; }
    std::uint32_t NextSubTag() { return m_NrSubTags++; }
    void ResetSubTags() { m_NrSubTags = 0; }

    FormattedOutStream m_Out;

private:
    unsigned int m_Level = 0;
    std::uint32_t m_NrSubTags = 0;
    XML_OutElement* m_OpenElement = nullptr;
    bool m_Indent;
};

/// A scoped element: the constructor writes the start tag and the name, the destructor closes the element.
/// Elements nest and must be destroyed in reverse order of construction.
class XML_OutElement {
public:
    /// An empty or null name writes no name; with content the element gets an end tag and indents what it holds.
    XML_OutElement(OutStreamBase& out, const char* tag, const char* name = "", bool hasContent = true);
    ~XML_OutElement() noexcept(false);
    XML_OutElement(const XML_OutElement&) = delete;
    XML_OutElement& operator=(const XML_OutElement&) = delete;

    /// The caller wraps sub-items in BeginSubItems and EndSubItems, so closing writes no item end.
    void SetHasSubItems() { m_HasSubItems = true; }
    /// Closes the element now; the destructor then writes nothing more. Errors of the buffer pass through.
    void Close();

    OutStreamBase& GetStream() const { return m_Out; }
    bool HasContent() const { return m_HasContent; }
    bool HasSubItems() const { return m_HasSubItems; }
    std::uint32_t GetNrAttributes() const { return m_NrAttributes; }
    /// Counts one more attribute and answers how many came before it.
    std::uint32_t NextAttribute() { return m_NrAttributes++; }

private:
    OutStreamBase& m_Out;
    const char* m_Tag;
    bool m_HasContent;
    bool m_HasSubItems = false;
    bool m_Closed = false;
    std::uint32_t m_NrAttributes = 0;
    int m_UncaughtAtStart;
};

/// A link in HTML output: an element "A" with an "href" attribute.
class XML_hRef : public XML_OutElement {
public:
    XML_hRef(OutStreamBase& out, const char* url);
};

/// Brackets a block of data: "[" and "]" in script output, an element "DATA" otherwise.
class XML_DataBracket {
public:
    explicit XML_DataBracket(OutStreamBase& out);
    ~XML_DataBracket() noexcept(false);
    XML_DataBracket(const XML_DataBracket&) = delete;
    XML_DataBracket& operator=(const XML_DataBracket&) = delete;

private:
    std::unique_ptr<XML_OutElement> m_Element;
    OutStreamBase& m_Out;
    int m_UncaughtAtStart;
};

} // namespace kel
