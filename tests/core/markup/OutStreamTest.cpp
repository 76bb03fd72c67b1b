/*
 * Drives the XML, HTM and KEL writers over memory buffers and compares the exact bytes. Elements
 * work by scope: the constructor begins the start tag, attributes can be added until the first
 * content closes it, and the destructor writes the end. That is why most results are read only
 * after an inner block has ended. The last tests go through the exported create, write and destroy
 * functions and through a buffer that fails when full.
 */
#include "core/api/Xml.h"
#include "core/errors/KelException.h"
#include "core/markup/OutStreamKel.h"
#include "core/markup/OutStreamXml.h"
#include "core/streams/MemoryBuffers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace kel;

namespace {

std::string Text(const VectorOutStreamBuff& buffer) {
    return std::string(buffer.view());
}

// Ends in one line end; the document element brings another of its own, hence the blank line in
// the expected texts.
const std::string c_Declaration = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n";

/// Accepts a fixed number of bytes and then fails, as a full memory buffer does.
class LimitedOutStreamBuff : public OutStreamBuff {
public:
    explicit LimitedOutStreamBuff(streamsize_t limit) : m_Limit(limit) {}
    // A write is taken whole or not at all: one that would pass the limit throws before the
    // position moves, while one that ends exactly at the limit still fits.
    void WriteBytes(const char*, streamsize_t n) override {
        if (m_Pos + n > m_Limit)
            throwKelErrD("buffer full");
        m_Pos += n;
    }
    streamsize_t CurrPos() const override { return m_Pos; }

private:
    streamsize_t m_Limit;
    streamsize_t m_Pos = 0;
};

} // namespace

TEST(OutStreamXml, DocumentElementOpensAndCloses) {
    VectorOutStreamBuff named;
    {
        // The document element's start tag is complete as soon as the writer exists, and it does
        // not count as a level.
        OutStream_XML out(&named, "a");
        EXPECT_EQ(Text(named), c_Declaration + "\n<DocType name=\"a\">");
        EXPECT_EQ(out.GetLevel(), 0u);
    }
    EXPECT_EQ(Text(named), c_Declaration + "\n<DocType name=\"a\">\n</DocType>");

    VectorOutStreamBuff unnamed;
    { OutStream_XML out(&unnamed, ""); }
    // An empty name gives no document element, so nothing is left to close either.
    EXPECT_EQ(Text(unnamed), c_Declaration);
}

TEST(OutStreamXml, LayoutOfElementsAttributesAndText) {
    VectorOutStreamBuff buffer;
    {
        OutStream_XML out(&buffer, "doc");
        XML_OutElement item(out, "item", "x");
        out.WriteAttr("count", 3u);
        out.WriteAttr("flag", true);
        out.WriteAttr("empty", "");
        out.WriteAttr("missing", static_cast<const char*>(nullptr));
        // The largest 32-bit unsigned value stands for undefined and is written as null. The empty
        // and the null string before it leave no attribute at all.
        out.WriteAttr("undef", 4294967295u);
        { XML_OutElement leaf(out, "leaf", "y", false); }
        // This text closes the start tag of the item if nothing has yet. Its line end becomes a BR
        // tag followed by a real line end and the indentation of the level.
        out.WriteValue("a<b\nc");
        out.WriteAttr("late", "dropped: the start tag is closed");
    }
    EXPECT_EQ(Text(buffer), c_Declaration + "\n<DocType name=\"doc\">"
                                            "\n<item name=\"x\"\n\t count=\"3\"\n\t flag=\"TRUE\"\n\t undef=\"null\">"
                                            "\n\t<leaf name=\"y\"/>a&lt;b<BR/>\n\tc"
                                            "\n</item>"
                                            "\n</DocType>");
}

// Valid UTF-8 becomes a decimal character reference: C3 A9 gives 3 * 64 + 41 = 233. Bytes that do
// not form a valid sequence pass unchanged, which keeps text that is already windows-1252 intact.
TEST(OutStreamXml, EscapesEntitiesAndUtf8AndKeepsOtherBytes) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"<&>\"'", "&lt;&amp;&gt;&quot;'"},
        {"caf\xC3\xA9", "caf&#233;"},      // two bytes
        {"\xE2\x82\xAC 5", "&#8364; 5"},   // three bytes
        {"\xF0\x9F\x98\x80", "&#128512;"}, // four bytes
        {"caf\xE9", "caf\xE9"},            // a windows-1252 byte
        {"\xC0\xAF", "\xC0\xAF"},          // overlong form
        {"\xED\xA0\x80", "\xED\xA0\x80"},  // surrogate
        {"\xC3", "\xC3"},                  // cut short
        {"\xE2\x82x", "\xE2\x82x"},        // a broken sequence
    };
    for (const Case& c : cases) {
        VectorOutStreamBuff buffer;
        // With an empty root name this writer adds nothing of its own, so the buffer can be
        // compared while the writer is still alive.
        OutStream_HTM out(&buffer, "");
        out.WriteValue(c.text);
        EXPECT_EQ(Text(buffer), c.expected) << c.text;
    }
}

TEST(OutStreamXml, AttributeLineEndIsCharacterReference) {
    VectorOutStreamBuff buffer;
    {
        OutStream_HTM out(&buffer, "");
        XML_OutElement element(out, "e", "", false);
        // An XML parser turns a raw line end in an attribute into a space, and a BR tag cannot
        // stand there, so a reference is needed. The last byte, E9, starts no valid sequence and
        // stays as it is.
        out.WriteAttr("v", "one\ntwo \"q\" \xC3\xA9\xE9");
    }
    EXPECT_EQ(Text(buffer), "<e v=\"one&#10;two &quot;q&quot; &#233;\xE9\"/>");
}

TEST(OutStreamHtm, NoIndentationAndRootTag) {
    VectorOutStreamBuff buffer;
    {
        OutStream_HTM out(&buffer, "html");
        EXPECT_EQ(out.GetSyntaxType(), SyntaxType::HTM);
        XML_OutElement body(out, "body", "");
        {
            XML_OutElement para(out, "p", "");
            out.WriteValue("a\nb");
        }
        // Declared after the body element and therefore destroyed before it, so the link's end tag
        // comes first.
        XML_hRef link(out, "x?a&b");
        out.WriteValue("link");
    }
    EXPECT_EQ(Text(buffer), "<html>\n<body>\n<p>a<BR/>\nb\n</p>\n<A href=\"x?a&amp;b\">link\n</A>\n</body>\n</html>");
}

TEST(OutStreamXml, ValueNSubTagIncludeAndDataBracket) {
    VectorOutStreamBuff buffer;
    {
        OutStream_HTM out(&buffer, "");
        XML_OutElement item(out, "item", "i");
        // An empty value writes no tag, and the item's start tag stays open for the next call.
        out.DumpSubTag("Skipped", "");
        out.DumpSubTag("Expr", "a&b");
        out.WriteInclude("sub.xml");
        {
            XML_DataBracket data(out);
            // The limit counts characters before escaping: three of "a<cdef" are "a<c", written
            // with the entity and followed by the suffix. "ab" is within the limit and gets no
            // suffix.
            out.WriteValueN("a<cdef", 3, "...");
            out.WriteValueN("ab", 3, "...");
        }
    }
    EXPECT_EQ(Text(buffer), "<item name=\"i\">\n<Expr>a&amp;b\n</Expr>\n\n<xinclude:include href=\"sub.xml\"/>"
                            "\n<DATA>a&lt;c...ab\n</DATA>\n</item>");
}

TEST(OutStreamXml, IncludeClosesAnOpenStartTagOnItsOwnLine) {
    VectorOutStreamBuff buffer;
    {
        OutStream_HTM out(&buffer, "");
        XML_OutElement item(out, "item", "i");
        out.WriteInclude("sub.xml");
    }
    // The include begins with a line end, and only then is the open start tag closed. In the test
    // above the tag was already closed, which leaves an empty line instead.
    EXPECT_EQ(Text(buffer), "<item name=\"i\"\n>\n<xinclude:include href=\"sub.xml\"/>\n</item>");
}

TEST(OutStreamKel, ElementAttributesAndSubTag) {
    VectorOutStreamBuff buffer;
    {
        OutStream_KEL out(&buffer);
        EXPECT_EQ(out.GetSyntaxType(), SyntaxType::KEL);
        XML_OutElement container(out, "container", "X");
        out.WriteAttr("a", "first");
        out.WriteAttr("b", "second");
        // Quote, tab, backslash and line end are each written as a backslash escape. The first sub
        // tag follows a colon, later ones a comma, and the end of the element adds the semicolon.
        out.DumpSubTag("Expr", "value \"q\"\t\\\n");
        out.DumpSubTag("Label", "L");
    }
    EXPECT_EQ(Text(buffer),
              "container X(first,second):\n\tExpr = \"value \\\"q\\\"\\t\\\\\\n\",\n\tLabel = \"L\";\n\t");
}

TEST(OutStreamKel, SubItemsNumbersIncludesAndData) {
    VectorOutStreamBuff buffer;
    {
        OutStream_KEL out(&buffer);
        XML_OutElement container(out, "container", "Root");
        // The container ends with the brace from EndSubItems, without the semicolon that closes
        // the parameter inside it.
        container.SetHasSubItems();
        out.BeginSubItems();
        {
            XML_OutElement parameter(out, "parameter<UInt32>", "P");
            out.WriteAttr("x", 5u);
            out.WriteAttr("u", 4294967295u);
            out.WriteAttr("b", false);
        }
        out.WriteInclude("sub.kel");
        {
            XML_DataBracket data(out);
            out.WriteValueN("123456", 4, "..");
        }
        out.EndSubItems();
    }
    EXPECT_EQ(Text(buffer), "container Root\n{\n\tparameter<UInt32> P( x=\"5\", u=\"null\", b=\"FALSE\");\n\t\t"
                            "\n\t#include <sub.kel>[1234..]\n}");
}

TEST(OutStreamBase, NullBufferAndUnknownKind) {
    EXPECT_THROW(OutStream_XML(nullptr, "a"), KelException);
    EXPECT_THROW(XML_OutStream_Create(nullptr, KEL_XmlKind_XML, "a"), KelException);
    VectorOutStreamBuff buffer;
    // An unknown kind answers null instead of raising, and leaves the buffer untouched.
    EXPECT_EQ(XML_OutStream_Create(&buffer, 3, "a"), nullptr);
    EXPECT_EQ(XML_OutStream_Create(&buffer, -1, "a"), nullptr);
    EXPECT_EQ(buffer.GetDataSize(), 0u);
    XML_OutStream_Destroy(nullptr);
}

TEST(OutStreamBase, ExportedWritersOfEachKind) {
    struct Case {
        int kind;
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {KEL_XmlKind_XML, "d", c_Declaration + "\n<DocType name=\"d\">a&lt;b\n</DocType>"},
        {KEL_XmlKind_Script, "ignored", "a<b"},
        {KEL_XmlKind_HTML, "html", "<html>a&lt;b\n</html>"},
    };
    for (const Case& c : cases) {
        VectorOutStreamBuff buffer;
        KEL_XmlOutStream* writer = XML_OutStream_Create(&buffer, c.kind, c.text);
        ASSERT_NE(writer, nullptr);
        XML_OutStream_WriteText(writer, "a<b");
        // Destroying the writer writes the closing tag, so the buffer is compared only afterwards.
        XML_OutStream_Destroy(writer);
        EXPECT_EQ(Text(buffer), c.expected) << c.kind;
    }
}

TEST(OutStreamBase, BufferErrorsPassThroughAlsoWhenClosing) {
    // The closing tag does not fit: the error comes out of the element's end.
    LimitedOutStreamBuff small(9);
    OutStream_HTM out(&small, "");
    // The start tag and the text take 3 + 3 = 6 of the 9 bytes; the line end and the end tag need
    // 5 more.
    auto writeAndClose = [&] {
        XML_OutElement element(out, "e", "");
        out.WriteValue("abc");
    };
    EXPECT_THROW(writeAndClose(), KelException);

    // While another error unwinds, the failing close does not end the program and the first error arrives.
    LimitedOutStreamBuff tiny(2);
    OutStream_HTM out2(&tiny, "");
    // The 2 bytes hold just the opening "<e", so whatever the element's end writes fails. An
    // exception leaving a destructor during unwinding would call std::terminate.
    auto failInside = [&] {
        XML_OutElement element(out2, "e", "");
        throw std::runtime_error("first");
    };
    EXPECT_THROW(failInside(), std::runtime_error);
}
