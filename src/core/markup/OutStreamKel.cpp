/*
 * Turns the element hooks into script text. Attributes open their bracket lazily: the first writes
 * '(', later ones ',', and the list gets its ')' only when it held something. Text and sub-tags
 * finish that list before they write. WriteName restarts the count by which a sub-tag chooses
 * between ':' and ',', and the level kept by the base class sets the tabs of each new line.
 */
#include "core/markup/OutStreamKel.h"

#include "core/text/Quotes.h"

#include <cstring>

namespace kel {

namespace {

constexpr unsigned int c_Undefined = 0xFFFFFFFF;

bool IsEmpty(const char* text) {
    return !text || !*text;
}

/// Whether a script reads the file name between the brackets of an include as it stands: letters, digits, '_',
/// '/', '\', '.', ':', '%' and blanks, though not a blank at its start.
bool IsPlainFileName(const char* file) {
    if (IsEmpty(file) || *file == ' ')
        return false;
    for (const char* p = file; *p; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '/' || c == '\\' || c == '.' || c == ' ' || c == ':' || c == '%';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

OutStream_KEL::OutStream_KEL(OutStreamBuff* buffer) : OutStreamBase(buffer, true) {}

void OutStream_KEL::OpenTag(const char* tag) {
    NewLine();
    m_Out << tag;
}

// A script has no end tags: Close has by now had ItemEnd write the ';', unless the caller wraps
// sub-items.
void OutStream_KEL::CloseTag(const char*) {}

void OutStream_KEL::WriteName(XML_OutElement&, const char* name) {
    m_Out << ' ' << name;
    ResetSubTags();
}

// Uses the open element unchecked, so callers test OpenElement first. The text values a and b give
// "(a,b", and CloseAttrList adds the ')'.
void OutStream_KEL::AttrDelim() {
    m_Out << (OpenElement()->NextAttribute() == 0 ? '(' : ',');
}

void OutStream_KEL::CloseAttrList() {
    XML_OutElement* element = OpenElement();
    if (!element)
        return;
    SetOpenElement(nullptr);
    if (element->GetNrAttributes())
        m_Out << ')';
}

void OutStream_KEL::WriteAttr(const char* name, const char* value) {
    (void)name; // the script gives attributes by position
    if (IsEmpty(value) || !OpenElement())
        return;
    AttrDelim();
    m_Out << value;
}

void OutStream_KEL::WriteAttr(const char* name, bool value) {
    if (!OpenElement())
        return;
    AttrDelim();
    m_Out << ' ' << name << "=\"" << (value ? "TRUE" : "FALSE") << '"';
}

void OutStream_KEL::WriteAttr(const char* name, unsigned int value) {
    if (!OpenElement())
        return;
    AttrDelim();
    m_Out << ' ' << name << "=\"";
    if (value == c_Undefined)
        m_Out << "null";
    else
        m_Out << UInt32(value);
    m_Out << '"';
}

void OutStream_KEL::WriteValue(const char* text) {
    CloseAttrList();
    if (text)
        m_Out << text;
}

void OutStream_KEL::WriteValueN(const char* text, unsigned int n, const char* suffix) {
    CloseAttrList();
    if (!text)
        return;
    // Looks one byte past the limit to tell a text that fits from a longer one, without scanning
    // all of it. With n = 3, "abc" gives 3 and is written whole; "abcdef" gives 4, so "abc" and
    // the suffix are written.
    std::size_t length = strnlen(text, std::size_t(n) + 1);
    if (length <= n) {
        m_Out.WriteBytes(text, length);
        return;
    }
    m_Out.WriteBytes(text, n);
    if (suffix)
        m_Out << suffix;
}

void OutStream_KEL::DumpSubTagDelim() {
    WriteValue(NextSubTag() == 0 ? ":" : ",");
    NewLine();
}

void OutStream_KEL::DumpSubTag(const char* name, const char* value) {
    if (IsEmpty(value))
        return;
    // The delimiter goes out through WriteValue, so a pending ')' lands before the ':'.
    DumpSubTagDelim();
    WriteValue(name);
    WriteValue(" = ");
    DoubleQuote(m_Out, value);
}

void OutStream_KEL::WriteInclude(const char* file) {
    NewLine();
    m_Out << "#include <";
    // Any other name is written as a quoted text, the other form that an include takes, so that the saved script
    // loads again.
    if (IsPlainFileName(file))
        m_Out << file;
    else
        DoubleQuote(m_Out, file ? file : "");
    m_Out << '>';
}

void OutStream_KEL::WriteBrace(const char* brace) {
    // LevelDown stops at 0, so the level is raised again only if it was really lowered; otherwise
    // each brace at the top level would push later lines one tab further in. At level 2 the brace
    // gets one tab and the level returns to 2.
    bool wasIndented = GetLevel() != 0;
    LevelDown();
    NewLine();
    WriteValue(brace);
    if (wasIndented)
        LevelUp();
}

void OutStream_KEL::BeginSubItems() {
    WriteBrace("{");
}

void OutStream_KEL::EndSubItems() {
    WriteBrace("}");
}

void OutStream_KEL::ItemEnd() {
    m_Out << ';';
    NewLine();
}

} // namespace kel
