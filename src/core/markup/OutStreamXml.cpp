/*
 * Writes elements as tags and passes text and attribute values through one escaping loop. A start
 * tag stays open after its name, so that attributes can still join it; CloseAttrList ends it as
 * soon as text, a further element or the closing of the element needs it. An attribute thus has to
 * come before any content. The optional document element is owned by the writer and closed in its
 * destructor, after the elements that callers nested in it.
 */
#include "core/markup/OutStreamXml.h"

#include "core/text/CodePage.h"

#include "core/markup/XmlEntities.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <fmt/format.h>

namespace kel {

namespace {

constexpr const char* c_Declaration = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n";
constexpr unsigned int c_Undefined = 0xFFFFFFFF;

bool IsEmpty(const char* text) {
    return !text || !*text;
}

} // namespace

OutStream_XmlBase::OutStream_XmlBase(OutStreamBuff* buffer, bool indent)
    : OutStreamBase(buffer, indent), m_UncaughtAtStart(std::uncaught_exceptions()) {}

OutStream_XmlBase::~OutStream_XmlBase() noexcept(false) {
    // Closed here and not left to the destruction of m_Root: unique_ptr's destructor is noexcept,
    // so a buffer error there would end the program.
    if (m_Root)
        detail::CloseFromDestructor(m_UncaughtAtStart, [this] { m_Root->Close(); });
}

void OutStream_XmlBase::OpenRoot(const char* tag, const char* name) {
    if (IsEmpty(tag))
        return;
    m_Root = std::make_unique<XML_OutElement>(*this, tag, name, true);
    // The start tag is finished at once, so attributes written later cannot land in the document
    // element. LevelDown then takes back the level that the element's constructor added, which
    // puts its children at level 0; the LevelDown at closing leaves 0 as it is.
    CloseAttrList();
    LevelDown();
}

void OutStream_XmlBase::OpenTag(const char* tag) {
    NewLine();
    m_Out << '<' << tag;
}

void OutStream_XmlBase::CloseTag(const char* tag) {
    NewLine();
    m_Out << "</" << tag << '>';
}

void OutStream_XmlBase::WriteName(XML_OutElement&, const char* name) {
    WriteAttr("name", name);
    ResetSubTags();
}

// The first attribute stays on the line of the tag and each later one starts a new line. Needs an
// open element, which BeginAttr checks.
void OutStream_XmlBase::AttrDelim() {
    if (OpenElement()->NextAttribute() != 0)
        NewLine();
}

void OutStream_XmlBase::CloseAttrList() {
    XML_OutElement* element = OpenElement();
    if (!element)
        return;
    SetOpenElement(nullptr);
    // An element without content ends here as "/>", and Close writes no end tag for it.
    if (!element->HasContent())
        m_Out << '/';
    m_Out << '>';
}

bool OutStream_XmlBase::BeginAttr(const char* name) {
    // An attribute after the start tag was closed has no place to go; it is left out.
    if (!OpenElement())
        return false;
    AttrDelim();
    m_Out << ' ' << name << "=\"";
    return true;
}

void OutStream_XmlBase::WriteAttr(const char* name, const char* value) {
    // The value is tested first, because BeginAttr already writes the name and the opening quote.
    if (IsEmpty(value) || !BeginAttr(name))
        return;
    WriteEscaped(value, value + std::strlen(value), EscapeMode::Attribute);
    m_Out << '"';
}

void OutStream_XmlBase::WriteAttr(const char* name, bool value) {
    if (BeginAttr(name))
        m_Out << (value ? "TRUE" : "FALSE") << '"';
}

void OutStream_XmlBase::WriteAttr(const char* name, unsigned int value) {
    if (!BeginAttr(name))
        return;
    if (value == c_Undefined)
        m_Out << "null";
    else
        m_Out << UInt32(value);
    m_Out << '"';
}

void OutStream_XmlBase::WriteValue(const char* text) {
    CloseAttrList();
    if (text)
        WriteEscaped(text, text + std::strlen(text), EscapeMode::Text);
}

void OutStream_XmlBase::WriteValueN(const char* text, unsigned int n, const char* suffix) {
    CloseAttrList();
    if (!text)
        return;
    // One byte beyond n is enough to see that the text was cut: with n = 3, "abcdef" gives 4, and
    // "abc" is written. The suffix goes through WriteValue, so it is escaped too and may be null.
    std::size_t length = strnlen(text, std::size_t(n) + 1);
    WriteEscaped(text, text + std::min<std::size_t>(length, n), EscapeMode::Text);
    if (length > n)
        WriteValue(suffix);
}

void OutStream_XmlBase::DumpSubTagDelim() {
    // Each sub-tag is an element of its own and needs no separator; only the count moves on.
    NextSubTag();
}

void OutStream_XmlBase::DumpSubTag(const char* name, const char* value) {
    if (IsEmpty(value))
        return;
    DumpSubTagDelim();
    XML_OutElement element(*this, name, "", true);
    WriteValue(value);
}

void OutStream_XmlBase::WriteInclude(const char* file) {
    NewLine();
    CloseAttrList();
    XML_OutElement element(*this, "xinclude:include", "", false);
    WriteAttr("href", file);
}

// Collects plain bytes in a run and flushes it before each replacement, after which the run
// restarts behind the replaced bytes. For "a<b" this writes "a", "&lt;" and, by the last flush,
// "b". The bytes C3 A9 decode to 233 and become "&#233;". A high byte for which Utf8SequenceLength
// gives 0 stays in the run and goes out unchanged.
void OutStream_XmlBase::WriteEscaped(const char* begin, const char* end, EscapeMode mode) {
    const char* run = begin; // the bytes since the last escape, written in one piece
    auto flush = [&](const char* upTo) {
        if (upTo != run)
            m_Out.WriteBytes(run, upTo - run);
    };
    for (const char* p = begin; p != end;) {
        char c = *p;
        if (const char* entity = xml_entities::NameOf(c)) {
            flush(p);
            m_Out << '&' << entity << ';';
            run = ++p;
        } else if (c == '\n') {
            flush(p);
            if (mode == EscapeMode::Attribute)
                m_Out << "&#10;";
            else {
                m_Out << "<BR/>";
                NewLine();
            }
            run = ++p;
        } else if (std::size_t length = static_cast<unsigned char>(c) >= 0x80 ? Utf8SequenceLength(p, end) : 0) {
            flush(p);
            // Sixteen bytes hold any 32-bit number: "&#4294967295;" takes 13. No terminating null
            // is written, so the length comes from the returned end.
            char reference[16];
            auto out = fmt::format_to_n(reference, sizeof(reference), "&#{};", std::uint32_t(DecodeUtf8(p, length)));
            m_Out.WriteBytes(reference, out.out - reference);
            p += length;
            run = p;
        } else
            ++p;
    }
    flush(end);
}

OutStream_XML::OutStream_XML(OutStreamBuff* buffer, const char* name) : OutStream_XmlBase(buffer, true) {
    // Comes before the document element, because an XML declaration must be the first thing in a
    // document.
    m_Out << c_Declaration;
    if (!IsEmpty(name))
        OpenRoot("DocType", name);
}

OutStream_HTM::OutStream_HTM(OutStreamBuff* buffer, const char* rootTag) : OutStream_XmlBase(buffer, false) {
    OpenRoot(rootTag, "");
}

} // namespace kel
