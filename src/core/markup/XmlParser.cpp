/*
 * Turns a byte stream into a tree of elements and reports each one through two callbacks. The
 * constructor picks one of two readers from the first bytes and reads the header; XmlRead then
 * walks the document element, with ReadTag and ReadText passing each step to the chosen reader.
 * Both readers pull from one scanner, so each must stop exactly where the other continues: a tag
 * reader just behind '>', a text reader at the next tag or the end. Sub-elements are built inside
 * their parent and removed again when OnEndElement answers false.
 */
#include "core/markup/XmlParser.h"

#include "core/errors/KelException.h"
#include "core/markup/XmlEntities.h"

#include <cstring>

namespace kel {

namespace {

/// A reference name longer than this is no reference; the '&' then stands for itself.
constexpr unsigned c_MaxReferenceName = 32;

// strchr also finds the null that ends its list, so a zero byte is no name byte either. Bytes
// above 127 pass, which lets UTF-8 names through undecoded.
bool IsPlainNameByte(char c) {
    return !XmlScanner::IsBlank(c) && !std::strchr("/>=<?!\"'&", c);
}

/// Skips a UTF-8 byte-order mark and blanks, then tells whether the document starts with "<?xml".
bool StartsAsPlainXml(XmlScanner& in) {
    if (in.LooksAt("\xEF\xBB\xBF"))
        in.Advance(3);
    in.SkipBlanks();
    // From here on the bytes are only peeked at, because the constructor reads the header as an
    // element afterwards.
    if (!in.LooksAt("<?"))
        return false;
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "<?XML" passes as well:
    // 'X' is 0x58 and becomes 0x78, 'x'.
    for (unsigned k = 0; k != 3; ++k)
        if ((in.Peek(2 + k) | 0x20) != "xml"[k])
            return false;
    // The name must end here: "<?xml?>" and "<?xml version" pass, "<?xmlfoo" does not.
    char next = in.Peek(5);
    return next == '?' || XmlScanner::IsBlank(next);
}

/// Replaces the first reference to a name of the entity table, again and again, so that "&amp;lt;" gives "<".
void DecodeEntitiesRepeatedly(std::string& word) {
    for (std::size_t from = 0; (from = word.find('&', from)) != std::string::npos;) {
        std::size_t semicolon = word.find(';', from + 1);
        // Without a ';' behind this '&' there is none behind a later one either, so the whole word
        // is done.
        if (semicolon == std::string::npos)
            return;
        const char* name = word.data() + from + 1;
        char byte = xml_entities::ByteOf({name, word.data() + semicolon});
        // An unknown name keeps its '&' and the search moves on by one byte. In "&x&lt;" the first
        // name is "x&lt", which is unknown; the next '&' then gives "&x<".
        if (!byte) {
            ++from;
            continue;
        }
        word.replace(from, semicolon + 1 - from, 1, byte);
        // The byte just written may be an '&' that opens another reference, so it must be scanned
        // again. Each replacement shortens the word, which ends the loop.
        from = 0;
    }
}

} // namespace

// ---- elements

XmlElement::XmlElement(const XmlElement& other)
    : m_NameID(other.m_NameID), m_Parent(other.m_Parent), m_EnclText(other.m_EnclText), m_TailText(other.m_TailText),
      m_SubElements(other.m_SubElements), m_ElementType(other.m_ElementType), m_Object(other.m_Object),
      m_AttrValues(other.m_AttrValues) {
    // Each copied sub-element has already repaired the level below itself, but its own link still
    // names the parent in the source.
    AdoptSubElements();
}

// Being noexcept matters: a growing std::vector moves its elements only if that cannot throw, and
// would otherwise copy whole subtrees. The moved vector keeps its storage, so just the links to
// this element need repair.
XmlElement::XmlElement(XmlElement&& other) noexcept
    : m_NameID(other.m_NameID), m_Parent(other.m_Parent), m_EnclText(std::move(other.m_EnclText)),
      m_TailText(std::move(other.m_TailText)), m_SubElements(std::move(other.m_SubElements)),
      m_ElementType(other.m_ElementType), m_Object(other.m_Object), m_AttrValues(std::move(other.m_AttrValues)) {
    AdoptSubElements();
}

XmlElement& XmlElement::operator=(const XmlElement& other) {
    // The copy is finished before anything here changes, so a failed allocation leaves this
    // element as it was.
    if (this != &other)
        *this = XmlElement(other);
    return *this;
}

XmlElement& XmlElement::operator=(XmlElement&& other) noexcept {
    if (this == &other)
        return *this;
    m_NameID = other.m_NameID;
    // The parent link is taken over as it stands; AdoptSubElements repairs the links below this
    // element, not the one above it.
    m_Parent = other.m_Parent;
    m_EnclText = std::move(other.m_EnclText);
    m_TailText = std::move(other.m_TailText);
    m_SubElements = std::move(other.m_SubElements);
    m_ElementType = other.m_ElementType;
    m_Object = other.m_Object;
    m_AttrValues = std::move(other.m_AttrValues);
    AdoptSubElements();
    return *this;
}

void XmlElement::AdoptSubElements() {
    for (XmlElement& sub : m_SubElements)
        sub.m_Parent = this;
}

WeakStr XmlElement::GetAttrValue(TokenID name) const {
    auto hit = m_AttrValues.find(name);
    return hit == m_AttrValues.end() ? WeakStr() : WeakStr(hit->second);
}

// ---- the parser

XmlParser::XmlParser(InpStreamBuff* buffer) : m_In(buffer), m_PlainXml(StartsAsPlainXml(m_In)) {
    // Relies on the member order in the class: m_In exists before the form is detected, and
    // m_PlainXml is set before a reader is chosen. The callbacks made here reach the base
    // versions, since a derived reader is not constructed yet, so it gets no call for the header.
    // The text up to the document element is consumed too, as the header's tail.
    ReadElement(m_XmlVersionSpec);
    static const TokenID xmlID("xml");
    if (!(m_XmlVersionSpec.m_NameID == xmlID))
        throwCheckFailed(__FILE__, __LINE__, "m_XmlVersionSpec.m_NameID == xmlID");
    if (m_XmlVersionSpec.m_ElementType != ET_Header)
        throwCheckFailed(__FILE__, __LINE__, "m_XmlVersionSpec.m_ElementType == ET_Header");
}

XmlParser::~XmlParser() = default;

void XmlParser::OnStartElement(XmlElement&) {}

// Without an override every element is kept, so the whole document stays in memory until XmlRead
// returns.
bool XmlParser::OnEndElement(XmlElement&) {
    return true;
}

void XmlParser::XmlRead() {
    // The document element has no parent to be dropped from, so the answer of ReadElement is not
    // needed.
    XmlElement document(nullptr);
    ReadElement(document);
}

// The elements being read form a path from `element` down; each is the last sub-element of the one above it,
// and only the deepest one grows, so the pointers on the path stay valid. Reading without recursion keeps a
// deeply nested document from exhausting the stack.
bool XmlParser::ReadElement(XmlElement& element) {
    ReadTag(element);
    if (element.m_ElementType == ET_Close)
        return false;
    OnStartElement(element);
    if (element.m_ElementType != ET_Open) {
        // Such an element has no content, so the text that follows is already its tail.
        ReadText(element.m_TailText);
        return OnEndElement(element);
    }
    ReadText(element.m_EnclText);
    std::vector<XmlElement*> path{&element};
    // Needs no test for the end of the input: both tag readers begin with Expect, which raises
    // there, so an unclosed element ends in an error.
    for (;;) {
        XmlElement& parent = *path.back();
        // Whether a start or an end tag comes next is known only after reading it, so an end tag
        // is also read into a fresh sub-element, which is popped below.
        XmlElement& sub = parent.m_SubElements.emplace_back(&parent);
        ReadTag(sub);
        if (sub.m_ElementType == ET_Close) {
            if (!(sub.m_NameID == parent.m_NameID))
                throwCheckFailed(__FILE__, __LINE__, "subElement.m_NameID == element.m_NameID");
            if (sub.GetNrAttrValues() != 0)
                throwCheckFailed(__FILE__, __LINE__, "subElement.GetNrAttrValues() == 0");
            parent.m_SubElements.pop_back();
            path.pop_back();
            // `parent` refers to the element, not to its slot in the path, so it outlives the pop.
            // The tail is read before the callback because OnEndElement is promised a complete
            // element.
            ReadText(parent.m_TailText);
            bool keep = OnEndElement(parent);
            if (path.empty())
                return keep;
            // The back of the path is now the parent of the closed element, whose last sub-element
            // is that closed one.
            if (!keep)
                path.back()->m_SubElements.pop_back();
            continue;
        }
        OnStartElement(sub);
        if (sub.m_ElementType == ET_Open) {
            ReadText(sub.m_EnclText);
            path.push_back(&sub);
            continue;
        }
        ReadText(sub.m_TailText);
        if (!OnEndElement(sub))
            parent.m_SubElements.pop_back();
    }
}

void XmlParser::ReadTag(XmlElement& element) {
    if (m_PlainXml)
        ReadPlainTag(element);
    else
        ReadWordTag(element);
}

void XmlParser::ReadText(std::string& text) {
    // Both readers append, and ReadPlainText cuts to a length counted from zero, so the text must
    // start empty.
    text.clear();
    if (m_PlainXml)
        ReadPlainText(text);
    else
        ReadWordText(text);
}

// ---- the older form of blank-separated words

void XmlParser::ReadWordTag(XmlElement& element) {
    // For the input < a x = "1" / > the name is a, the loop stores x as 1, and the "/" makes the
    // element ET_Empty before ">" is required.
    m_In.Expect("<");
    std::string word = m_In.NextWord();
    if (word == "?" || word == "/") {
        element.m_ElementType = word == "?" ? ET_Header : ET_Close;
        word = m_In.NextWord();
    }
    element.m_NameID = TokenID(word.data(), word.data() + word.size());
    for (;;) {
        word = m_In.NextWord();
        // A "?" closes the header alone; in another tag it is read as an attribute name.
        bool endsHeader = element.m_ElementType == ET_Header && word == "?";
        if (word == "/" || endsHeader) {
            if (!endsHeader)
                element.m_ElementType = ET_Empty;
            if (m_In.NextWord() != ">")
                throwCheckFailed(__FILE__, __LINE__, "nextToken == \">\"");
            return;
        }
        if (word == ">")
            return;
        DecodeEntitiesRepeatedly(word);
        TokenID name(word.data(), word.data() + word.size());
        // At the end of the input NextWord gives an empty word, which arrives here and raises, so
        // the loop cannot spin.
        m_In.Expect("=");
        std::string value = m_In.NextWord();
        // A repeated attribute overwrites the earlier value. NextWord has already resolved the
        // escapes and doubled quotes of a quoted value.
        element.GetAttrValueRef(name) = SharedStr(std::string_view(value));
    }
}

void XmlParser::ReadWordText(std::string& text) {
    // Blanks at the ends are dropped and every run of blanks inside becomes one space.
    std::string collapsed;
    bool pendingBlank = false;
    for (; !m_In.AtEnd() && m_In.Current() != '<'; m_In.Advance()) {
        char c = m_In.Current();
        if (XmlScanner::IsBlank(c)) {
            // The space is owed, not written, until another byte follows, so blanks at the end
            // vanish; those at the start find `collapsed` empty. "  a \n b " becomes "a b".
            pendingBlank = !collapsed.empty();
            continue;
        }
        if (pendingBlank)
            collapsed.push_back(' ');
        pendingBlank = false;
        collapsed.push_back(c);
    }
    // References are decoded after collapsing, so a blank written as "&#32;" survives. Decoded
    // bytes are not scanned again: "&amp;lt;" gives "&lt;", unlike in attribute names.
    for (std::size_t i = 0; i != collapsed.size();) {
        if (collapsed[i] == '&') {
            std::size_t semicolon = collapsed.find(';', i + 1);
            if (semicolon != std::string::npos && semicolon - i - 1 <= c_MaxReferenceName &&
                AppendReference(text, {collapsed.data() + i + 1, collapsed.data() + semicolon}, false)) {
                i = semicolon + 1;
                continue;
            }
        }
        text.push_back(collapsed[i++]);
    }
}

// ---- ordinary XML

TokenID XmlParser::ReadPlainName() {
    std::string name;
    while (!m_In.AtEnd() && IsPlainNameByte(m_In.Current())) {
        name.push_back(m_In.Current());
        m_In.Advance();
    }
    // Also stops a tag at a byte that cannot start a name, such as '<'. The first byte of a line
    // has GetPos() equal to GetLineStart() and is reported as column 1.
    if (name.empty())
        KelException::throwMsgF("XmlParser: a name was expected at line %d, column %d", m_In.GetLineNr(),
                                unsigned(m_In.GetPos() - m_In.GetLineStart() + 1));
    return TokenID(name.data(), name.data() + name.size());
}

SharedStr XmlParser::ReadPlainAttrValue() {
    char quote = m_In.Current();
    if (quote != '"' && quote != '\'')
        m_In.ThrowExpected('"');
    m_In.Advance();
    std::string value;
    // Only the opening kind of quote ends the value, so "it's" needs no escape. Blanks and line
    // ends inside are kept as read.
    while (!m_In.AtEnd() && m_In.Current() != quote) {
        if (m_In.Current() == '&')
            ReadPlainReference(value);
        else {
            value.push_back(m_In.Current());
            m_In.Advance();
        }
    }
    if (m_In.AtEnd())
        m_In.ThrowExpected(quote);
    m_In.Advance();
    return SharedStr(std::string_view(value));
}

void XmlParser::ReadPlainTag(XmlElement& element) {
    m_In.Expect("<");
    if (m_In.Current() == '/') {
        m_In.Advance();
        element.m_ElementType = ET_Close;
        element.m_NameID = ReadPlainName();
        // Expect skips blanks first, so "</a >" is accepted, while an attribute in an end tag
        // raises here.
        m_In.Expect(">");
        return;
    }
    if (m_In.Current() == '?') {
        m_In.Advance();
        element.m_ElementType = ET_Header;
    }
    element.m_NameID = ReadPlainName();
    for (;;) {
        m_In.SkipBlanks();
        char c = m_In.Current();
        if (c == '/' || (c == '?' && element.m_ElementType == ET_Header)) {
            if (c == '/')
                element.m_ElementType = ET_Empty;
            m_In.Advance();
            // Tested by hand because Expect would skip blanks: "/ >" must raise.
            if (m_In.Current() != '>')
                m_In.ThrowExpected('>');
            m_In.Advance();
            return;
        }
        if (c == '>') {
            m_In.Advance();
            return;
        }
        TokenID name = ReadPlainName();
        m_In.Expect("=");
        // Expect skips blanks before the "=", not after it, and ReadPlainAttrValue needs the quote
        // as the current byte.
        m_In.SkipBlanks();
        element.GetAttrValueRef(name) = ReadPlainAttrValue();
    }
}

void XmlParser::ReadPlainReference(std::string& text) {
    // k is the distance from the '&', and nothing is consumed while looking. For "&lt;" it stops
    // at 3, so the name has k - 1 = 2 bytes and k + 1 = 4 bytes are skipped.
    unsigned k = 1;
    for (; k <= c_MaxReferenceName + 1; ++k) {
        char c = m_In.Peek(k);
        if (c == ';' || !c || XmlScanner::IsBlank(c) || c == '&' || c == '<' || c == '"' || c == '\'')
            break;
    }
    if (m_In.Peek(k) == ';' && k > 1) {
        char name[c_MaxReferenceName + 1];
        for (unsigned i = 1; i != k; ++i)
            name[i - 1] = m_In.Peek(i);
        if (AppendReference(text, {name, name + k - 1}, true)) {
            m_In.Advance(k + 1);
            return;
        }
    }
    // Just the '&' is consumed; the bytes behind it are then read as ordinary text.
    text.push_back('&');
    m_In.Advance();
}

bool XmlParser::AtLineBreakTag() {
    // The caller has seen the '<'. "<br />" and "<BR/>" match; "<br>" or a break with attributes
    // does not and is read as an element. Peek gives 0 past the end, which is no blank, so the
    // loop below stops there.
    if ((m_In.Peek(1) | 0x20) != 'b' || (m_In.Peek(2) | 0x20) != 'r')
        return false;
    unsigned k = 3;
    while (XmlScanner::IsBlank(m_In.Peek(k)))
        ++k;
    return m_In.Peek(k) == '/' && m_In.Peek(k + 1) == '>';
}

void XmlParser::SkipPast(const char* terminator, const char* what) {
    while (!m_In.LooksAt(terminator)) {
        // LooksAt is false at the end as well, so without this test the loop would not finish.
        if (m_In.AtEnd())
            KelException::throwMsgF("XmlParser: the input ends inside %s", what);
        m_In.Advance();
    }
    m_In.Advance(unsigned(std::strlen(terminator)));
}

void XmlParser::SkipDeclaration() {
    // "<!DOCTYPE ...>" and its kin, with an internal subset between brackets.
    unsigned depth = 0;
    // In "<!DOCTYPE a [<!ELEMENT a ANY>]>" the '[' raises the depth to 1, so the first '>' is
    // passed over; the ']' brings it back to 0 and the last '>' ends the declaration.
    for (m_In.Advance(2);; m_In.Advance()) {
        if (m_In.AtEnd())
            KelException::throwMsgF("XmlParser: the input ends inside %s", "a declaration");
        char c = m_In.Current();
        if (c == '[')
            ++depth;
        else if (c == ']' && depth)
            --depth;
        else if (c == '>' && !depth) {
            m_In.Advance();
            return;
        }
    }
}

void XmlParser::ReadPlainText(std::string& text) {
    std::size_t kept = 0;   // the length without the blanks at its end
    bool skipBlanks = true; // at the start and after a line break tag
    while (!m_In.AtEnd()) {
        char c = m_In.Current();
        if (c == '<') {
            // Comments and CDATA sections must be tested before "<!", which is a prefix of both. A
            // comment leaves no trace: "a<!--x-->b" gives "ab".
            if (m_In.LooksAt("<!--"))
                SkipPast("-->", "a comment");
            else if (m_In.LooksAt("<![CDATA[")) {
                m_In.Advance(9);
                while (!m_In.LooksAt("]]>")) {
                    if (m_In.AtEnd())
                        KelException::throwMsgF("XmlParser: the input ends inside %s", "a CDATA section");
                    text.push_back(m_In.Current());
                    m_In.Advance();
                }
                m_In.Advance(3);
                // Blanks inside the section count as text, even at its end, and blanks after it
                // are inner ones if more text follows.
                kept = text.size();
                skipBlanks = false;
            } else if (m_In.LooksAt("<!"))
                SkipDeclaration();
            else if (m_In.LooksAt("<?"))
                SkipPast("?>", "a processing instruction");
            else if (AtLineBreakTag()) {
                SkipPast(">", "a line break");
                text.push_back('\n');
                // Blanks before the break are kept, those after it dropped: "a <BR/>  b" gives "a
                // ", a line end and "b".
                kept = text.size();
                skipBlanks = true;
            } else
                break;
            continue;
        }
        if (XmlScanner::IsBlank(c)) {
            // Stored on trial: `kept` does not move, so the blanks stay only if something follows
            // them.
            if (!skipBlanks)
                text.push_back(c);
            m_In.Advance();
            continue;
        }
        skipBlanks = false;
        if (c == '&')
            ReadPlainReference(text);
        else {
            text.push_back(c);
            m_In.Advance();
        }
        // A decoded reference counts as text even when it yields a blank, so a final "&#32;" is
        // not trimmed.
        kept = text.size();
    }
    text.resize(kept);
}

} // namespace kel
