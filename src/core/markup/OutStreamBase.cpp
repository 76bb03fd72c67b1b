/*
 * Runs the life of an element over the hooks that each syntax overrides. The constructor finishes
 * the start tag still pending in the writer, registers the new element as the open one and only
 * then writes tag and name, since a name may itself be an attribute. Close ends the element,
 * called directly or from the destructor. Both work on the writer's level and open-element
 * pointer.
 */
#include "core/markup/OutStreamBase.h"

#include "core/errors/KelException.h"

namespace kel {

namespace {

// Runs within the initialiser list, so a null buffer fails before a stream is built on it.
FormattedOutStream CheckedStream(OutStreamBuff* out) {
    KEL_PRECONDITION(out);
    return FormattedOutStream(out);
}

} // namespace

OutStreamBase::OutStreamBase(OutStreamBuff* buffer, bool indent) : m_Out(CheckedStream(buffer)), m_Indent(indent) {}

OutStreamBase::~OutStreamBase() noexcept(false) = default;

void OutStreamBase::NewLine() {
    if (Buffer().CurrPos() == 0)
        return;
    m_Out << '\n';
    if (m_Indent)
        for (unsigned int i = 0; i != m_Level; ++i)
            m_Out << '\t';
}

XML_OutElement::XML_OutElement(OutStreamBase& out, const char* tag, const char* name, bool hasContent)
    : m_Out(out), m_Tag(tag), m_HasContent(hasContent), m_UncaughtAtStart(std::uncaught_exceptions()) {
    m_Out.CloseAttrList();
    m_Out.SetOpenElement(this);
    m_Out.OpenTag(tag);
    m_Out.WriteName(*this, name ? name : "");
    if (m_HasContent)
        m_Out.LevelUp();
}

XML_OutElement::~XML_OutElement() noexcept(false) {
    if (m_Closed)
        return;
    detail::CloseFromDestructor(m_UncaughtAtStart, [this] { Close(); });
}

void XML_OutElement::Close() {
    if (m_Closed)
        return;
    // Set before any output: if the buffer throws below, the destructor does not write the end
    // again.
    m_Closed = true;
    m_Out.CloseAttrList();
    if (!m_HasSubItems)
        m_Out.ItemEnd();
    if (m_HasContent) {
        m_Out.LevelDown();
        m_Out.CloseTag(m_Tag);
    }
}

XML_hRef::XML_hRef(OutStreamBase& out, const char* url) : XML_OutElement(out, "A", "", true) {
    out.WriteAttr("href", url);
}

XML_DataBracket::XML_DataBracket(OutStreamBase& out) : m_Out(out), m_UncaughtAtStart(std::uncaught_exceptions()) {
    if (out.GetSyntaxType() == SyntaxType::KEL)
        out.WriteValue("[");
    else
        m_Element = std::make_unique<XML_OutElement>(out, "DATA", "", true);
}

XML_DataBracket::~XML_DataBracket() noexcept(false) {
    // Closing the element here lets a buffer error out; unique_ptr's own destructor is noexcept,
    // so an error there would end the program.
    detail::CloseFromDestructor(m_UncaughtAtStart, [this] {
        if (m_Element)
            m_Element->Close();
        else
            m_Out.WriteValue("]");
    });
}

} // namespace kel
