/*
 * Feeds short documents from memory to the XML parser and checks the callbacks, the resulting
 * element tree, the line numbers and the error messages. The parser reads two syntaxes and tells
 * them apart by the header: one made of words separated by blanks, and plain XML. Recorder notes
 * what the callbacks report and copies the document element when it ends; Parse hands these
 * results out as values, and ParseError turns a failure into its message. One test also reads back
 * what the XML output stream wrote, which ties the two sides together.
 */
#include "core/markup/XmlParser.h"
#include "core/errors/KelException.h"
#include "core/markup/OutStreamXml.h"
#include "core/streams/MemoryBuffers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace kel;

namespace {

/// Records the callbacks and keeps a copy of the document element.
class Recorder : public XmlParser {
public:
    // The flag becomes the answer of OnEndElement, which decides whether a finished element stays
    // in its parent's m_SubElements.
    explicit Recorder(InpStreamBuff* in, bool keep = true) : XmlParser(in), m_Keep(keep) {}

    void OnStartElement(XmlElement& e) override {
        events.push_back(std::string("start ") + e.m_NameID.GetStr());
        // One entry per start callback and none for ends, so an index into lines does not match
        // the same index into events.
        lines.push_back(GetLineNr());
    }
    bool OnEndElement(XmlElement& e) override {
        events.push_back(std::string("end ") + e.m_NameID.GetStr());
        // Only the document element has no parent. It is copied at its end, when its kept children
        // are already in place.
        if (!e.m_Parent)
            document = e;
        return m_Keep;
    }
    const XmlElement& Header() const { return m_XmlVersionSpec; }

    std::vector<std::string> events;
    std::vector<unsigned> lines;
    std::optional<XmlElement> document;

private:
    bool m_Keep;
};

struct Parsed {
    std::vector<std::string> events;
    std::vector<unsigned> lines;
    XmlElement header;
    XmlElement document;
    bool plain;
};

// The results are copies, so they outlive the reader and the input buffer, which end with this
// function. An ASSERT cannot be used here because the function returns a value; if no document was
// seen, the test goes on with an empty element.
Parsed Parse(const std::string& text, bool keep = true) {
    MemoInpStreamBuff in(text.data(), text.data() + text.size());
    Recorder reader(&in, keep);
    reader.XmlRead();
    EXPECT_TRUE(reader.document.has_value());
    return {reader.events, reader.lines, reader.Header(), reader.document.value_or(XmlElement()), reader.IsPlainXml()};
}

std::string ParseError(const std::string& text) {
    MemoInpStreamBuff in(text.data(), text.data() + text.size());
    try {
        Recorder reader(&in);
        reader.XmlRead();
    } catch (const KelException& e) {
        return e.what();
    }
    // This text contains none of the expected messages, so input that is wrongly accepted fails
    // the comparison in the Errors tests.
    return "no error";
}

std::string Attr(const XmlElement& e, const char* name) {
    return std::string(e.GetAttrValue(TokenID(name)).view());
}

const std::string c_WordHeader = "< ? xml version = 1.0 ? >\n";
const std::string c_PlainHeader = "<?xml version=\"1.0\"?>\n";

} // namespace

TEST(XmlParserWords, ReadsBlankSeparatedDocument) {
    // A word ends at ';', so references in names and values are quoted.
    Parsed p = Parse(c_WordHeader + "< WordRoot name = a > some text < WordItem name = b / > < / WordRoot >");
    EXPECT_FALSE(p.plain);
    EXPECT_EQ(p.header.m_ElementType, ET_Header);
    EXPECT_EQ(Attr(p.header, "version"), "1.0");
    // An empty element gets a start and an end callback like an open one.
    EXPECT_EQ(p.events, (std::vector<std::string>{"start WordRoot", "start WordItem", "end WordItem", "end WordRoot"}));
    const XmlElement& root = p.document;
    EXPECT_EQ(root.m_ElementType, ET_Open);
    EXPECT_EQ(Attr(root, "name"), "a");
    // An absent attribute reads as an empty text, so the number of attributes is checked as well.
    EXPECT_EQ(Attr(root, "absent"), "");
    EXPECT_EQ(root.GetNrAttrValues(), 1u);
    // Text before the first child belongs to the enclosing element; text after a child's end is
    // the tail of that child.
    EXPECT_STREQ(root.GetEnclText(), "some text");
    ASSERT_EQ(root.m_SubElements.size(), 1u);
    const XmlElement& item = root.m_SubElements[0];
    EXPECT_EQ(item.m_ElementType, ET_Empty);
    EXPECT_EQ(Attr(item, "name"), "b");
    EXPECT_STREQ(item.GetTailText(), "");
    // The document was copied on its way out of the reader, so the parent pointer must lead to the
    // copy and not to the element the parser built.
    EXPECT_EQ(item.m_Parent, &root);
}

TEST(XmlParserWords, TextAttributesCaseAndRepeats) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Runs of blanks become one and the ends are trimmed. References are resolved once: "&amp;lt;"
    // stops at "&lt;". Number 233 becomes its two UTF-8 bytes, while the stray byte FF passes
    // through. The expected literal is split because the A would otherwise count as a further hex
    // digit of the escape.
    const Case texts[] = {
        {"  a   b  ", "a b"},
        {"&lt;x&gt;", "<x>"},
        {"&amp;lt;", "&lt;"},
        {"&nope; & ;", "&nope; & ;"}, // an unknown entity stays as written
        {"&#233;&#x41;", "\xC3\xA9"
                         "A"},
        {"\xFF y", "\xFF y"},
    };
    for (const Case& c : texts) {
        Parsed p = Parse(c_WordHeader + "< A > " + c.text + " < / A >");
        EXPECT_STREQ(p.document.GetEnclText(), c.expected) << c.text;
    }

    // In this syntax a quoted value keeps its references as written, while a quoted name has them
    // resolved, and twice: 'a&amp;lt;' becomes "a&lt;" and then "a<". A backslash lets a quote
    // stand inside a quoted value. The end tag "root" closes "Root", so case does not matter in
    // names.
    Parsed p = Parse(c_WordHeader +
                     "< Root v = \"&amp;\" \"a&amp;b\" = 1 'a&amp;lt;' = 2 q = \"x\\\"y\" x = 1 x = 2 > < / root >");
    EXPECT_EQ(Attr(p.document, "v"), "&amp;");
    EXPECT_EQ(Attr(p.document, "a&b"), "1");
    EXPECT_EQ(Attr(p.document, "a<"), "2");
    EXPECT_EQ(Attr(p.document, "q"), "x\"y");
    EXPECT_EQ(Attr(p.document, "x"), "2");
    // Six attributes are written, but the second x replaces the first.
    EXPECT_EQ(p.document.GetNrAttrValues(), 5u);

    // Attributes come in the order of their token numbers.
    std::vector<std::string> names;
    for (auto i = p.document.GetAttrValuesBegin(); i != p.document.GetAttrValuesEnd(); XmlElement::Inc(i))
        names.push_back(i->first.GetStr());
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(TokenID(names[i - 1].c_str()).GetNr(), TokenID(names[i].c_str()).GetNr());
}

TEST(XmlParserWords, Errors) {
    struct Case {
        // Owns its text, because most cases are joined from temporary strings that a const char*
        // would outlive.
        std::string text;
        const char* message;
    };
    // The first two cases show that a document must open with an element named xml that is a
    // header. In the third, "version=1.0" has no blanks and is read as one word, so the "=" is
    // still awaited when "?" arrives.
    const Case cases[] = {
        {"< Root / >", "m_XmlVersionSpec.m_NameID == xmlID"},
        {"< xml / >", "m_XmlVersionSpec.m_ElementType == ET_Header"},
        {"< ? xml version=1.0 ? >", "FormattedInpStream expected '=' but got '?'"},
        {"< ? xml ? x >", "nextToken == \">\""},
        {c_WordHeader + "< A / x >", "nextToken == \">\""},
        {c_WordHeader + "< A > < / B >", "subElement.m_NameID == element.m_NameID"},
        {c_WordHeader + "< A > < / A x = 1 >", "subElement.GetNrAttrValues() == 0"},
        {c_WordHeader + "< A > text", "expected '<' but got the end of the input"},
        {c_WordHeader + "< A name", "expected '=' but got the end of the input"},
        {"", "expected '<' but got the end of the input"},
    };
    for (const Case& c : cases)
        EXPECT_NE(ParseError(c.text).find(c.message), std::string::npos) << c.text << "\n" << ParseError(c.text);
    EXPECT_THROW(XmlParser(nullptr), KelException);
}

TEST(XmlParser, DroppedElementsStillGetTheirCallbacks) {
    Parsed p = Parse(c_WordHeader + "< DropA > < DropB > < DropC / > < / DropB > < DropD / > < / DropA >", false);
    EXPECT_EQ(p.events, (std::vector<std::string>{"start DropA", "start DropB", "start DropC", "end DropC", "end DropB",
                                                  "start DropD", "end DropD", "end DropA"}));
    // DropB and DropD left the root as soon as their end callbacks answered false.
    EXPECT_TRUE(p.document.m_SubElements.empty());
}

TEST(XmlParserPlain, ReadsWhatTheWriterWrites) {
    // Mixes markup characters, both quotes, a real line break next to a backslash followed by n, a
    // tab, and a letter once as UTF-8 and once as a single byte. All of it must come back
    // unchanged.
    const char* expr = "a < b && c \"q\"\nline2 \\n 'x' \xC3\xA9 \xE9\t";
    VectorOutStreamBuff buffer;
    {
        OutStream_XML out(&buffer, "dump");
        // Declared after the stream and so destroyed before it, which closes the item inside the
        // dump element.
        XML_OutElement item(out, "item", "first");
        out.WriteAttr("expr", expr);
        out.WriteAttr("n", 7u);
        out.WriteAttr("f", false);
        { XML_OutElement leaf(out, "leaf", "inner", false); }
        {
            XML_OutElement sub(out, "Expr", "");
            out.WriteValue("x\ny  z \xE2\x82\xAC\n");
        }
        // The Expr element has ended with its block, so this text becomes its tail and not part of
        // its content.
        out.WriteValue("tail text");
    }
    Parsed p = Parse(std::string(buffer.view()));
    EXPECT_TRUE(p.plain);
    EXPECT_EQ(Attr(p.header, "encoding"), "windows-1252");
    EXPECT_EQ(Attr(p.document, "name"), "dump");
    ASSERT_EQ(p.document.m_SubElements.size(), 1u);
    const XmlElement& item = p.document.m_SubElements[0];
    EXPECT_EQ(Attr(item, "name"), "first");
    EXPECT_EQ(Attr(item, "expr"), expr);
    EXPECT_EQ(Attr(item, "n"), "7");
    EXPECT_EQ(Attr(item, "f"), "FALSE");
    ASSERT_EQ(item.m_SubElements.size(), 2u);
    EXPECT_EQ(item.m_SubElements[0].m_ElementType, ET_Empty);
    EXPECT_EQ(Attr(item.m_SubElements[0], "name"), "inner");
    // The double blank and the final line break survive, although blanks typed directly into a
    // file are merged and trimmed, as the next test shows.
    EXPECT_STREQ(item.m_SubElements[1].GetEnclText(), "x\ny  z \xE2\x82\xAC\n");
    EXPECT_STREQ(item.m_SubElements[1].GetTailText(), "tail text");
}

TEST(XmlParserPlain, CommentsReferencesCdataAndLineBreaks) {
    Parsed p = Parse("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
                     "<!DOCTYPE root [ <!ENTITY x \"y\"> ]>\n<!-- before -->\n"
                     "<root a='single \"q\"' b=\"back\\slash &apos;&#x41;&#65;&bogus; &#0; &lt;&amp;lt;\">\n"
                     "  <!-- inner --> start <![CDATA[<raw> & ]]> end<BR/>   next<br />x\n"
                     "  <child/> tail &amp; more\n  <?pi ignored?>\n</ROOT>\n<!-- after -->\n");
    EXPECT_TRUE(p.plain);
    EXPECT_EQ(Attr(p.document, "a"), "single \"q\"");
    // Here a backslash is an ordinary character. The unknown "&bogus;" and the number 0 stay as
    // written, and "&amp;lt;" is resolved once.
    EXPECT_EQ(Attr(p.document, "b"), "back\\slash 'AA&bogus; &#0; <&lt;");
    // The blank inside the CDATA section and the one after it both remain, hence two before "end".
    // A br tag in either case becomes a line break, swallows the blanks after it and is no child
    // element.
    EXPECT_STREQ(p.document.GetEnclText(), "start <raw> &  end\nnext\nx");
    ASSERT_EQ(p.document.m_SubElements.size(), 1u);
    EXPECT_STREQ(p.document.m_SubElements[0].GetTailText(), "tail & more");
}

TEST(XmlParserPlain, Errors) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {c_PlainHeader + "<a><!-- x", "ends inside a comment"},
        {c_PlainHeader + "<a><![CDATA[x", "ends inside a CDATA section"},
        {c_PlainHeader + "<a b=1/>", "expected '\"' but got '1'"},
        {c_PlainHeader + "<a b=\"x></a>", "expected '\"' but got the end of the input"},
        {c_PlainHeader + "<a = \"x\"/>", "a name was expected at line 2, column 4"},
        {c_PlainHeader + "<a></b>", "subElement.m_NameID == element.m_NameID"},
        {c_PlainHeader + "<a>", "expected '<' but got the end of the input"},
        {c_PlainHeader + "<a/ >", "expected '>' but got ' '"},
        {"<?xml version=\"1.0\"", "a name was expected"},
    };
    for (const Case& c : cases)
        EXPECT_NE(ParseError(c.text).find(c.message), std::string::npos) << c.text << "\n" << ParseError(c.text);
}

TEST(XmlParserPlain, KeptTreeHasValidParentsAndLines) {
    std::string text = c_PlainHeader + "<root>\n";
    for (int i = 0; i != 50; ++i)
        text += "<a><b/><b/></a>\n";
    text += "</root>";
    Parsed p = Parse(text);
    ASSERT_EQ(p.document.m_SubElements.size(), 50u);
    for (const XmlElement& a : p.document.m_SubElements) {
        EXPECT_EQ(a.m_Parent, &p.document);
        ASSERT_EQ(a.m_SubElements.size(), 2u);
        for (const XmlElement& b : a.m_SubElements)
            EXPECT_EQ(b.m_Parent, &a);
    }
    EXPECT_EQ(p.lines[0], 2u); // root
    EXPECT_EQ(p.lines[1], 3u); // the first a
    EXPECT_EQ(p.lines.back(), 52u);
}

TEST(XmlParserPlain, DeepNestingNeedsNoStack) {
    constexpr int depth = 100000;
    std::string text = c_PlainHeader;
    for (int i = 0; i != depth; ++i)
        text += "<a>";
    for (int i = 0; i != depth; ++i)
        text += "</a>";
    // Dropping the elements leaves no deep tree that copying or destroying the document would have
    // to walk.
    Parsed p = Parse(text, false);
    EXPECT_EQ(p.events.size(), 2u * depth);
}

TEST(XmlParserPlain, LongInputAcrossLookAhead) {
    constexpr int n = 3000;
    std::string text = c_PlainHeader + "<a><!--" + std::string(9000, 'c') + "-->";
    std::string expected;
    for (int i = 0; i != n; ++i) {
        // Each unit is 11 characters, an odd length, so the references fall at shifting offsets
        // against any power of two. It yields 4 bytes, 12000 in all.
        text += "&lt;&#233;-";
        expected += "<\xC3\xA9-";
    }
    text += "</a>";
    Parsed p = Parse(text);
    EXPECT_EQ(p.document.GetEnclText(), expected);
}
