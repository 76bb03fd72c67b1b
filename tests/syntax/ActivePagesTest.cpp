/*
 * Checks the way from a web form's text into a tree and from a tree into a page: escapes are
 * decoded, posted name=value fields set parameters, and expressions between <% and %> are replaced
 * by their results. The fixture builds the same small tree from a script for each of its tests.
 * These post through Post and read back through Value, so they compare what was stored and not the
 * posted spelling; refusals are told by the message of the raised error.
 */
#include "syntax/ActivePages.h"
#include "syntax/ConfigLoader.h"
#include "syntax/api/ConfigLoad.h"

#include "ConfigLoadTestSupport.h"

#include "core/api/Errors.h"
#include "tree/data/DataLocks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace kel;
using namespace kel::test;
using testing::HasSubstr;

namespace {

// The services, rules and folder are members, so they exist before SetUp creates the tree and last
// until TearDown is done.
class ActivePagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Root = CreateTreeFromString("container apForm {\n"
                                      "  parameter<UInt32> apYear;\n"
                                      "  parameter<String> apName;\n"
                                      "  parameter<Float64> apShare;\n"
                                      "  parameter<UInt8> apLevel;\n"
                                      "  parameter<Bool> apFlag;\n"
                                      "  unit<UInt32> apDomain: nrofrows = 2;\n"
                                      "  attribute<UInt32> apAttr (apDomain);\n"
                                      "  container apBox { parameter<UInt32> apInner; }\n"
                                      "}");
        ASSERT_TRUE(m_Root);
    }
    void TearDown() override {
        // gtest runs TearDown also after the assertion in SetUp has failed, and then there is no
        // root.
        if (m_Root)
            m_Root->EnableAutoDelete();
        SessionData::Release();
    }
    // Gives the first element as text, which for a parameter is its whole value; an undefined
    // value reads as "null". The path must name a data item, as the cast does not check it, and
    // the lock is held while the data object is read.
    std::string Value(const char* path) const {
        auto* item = static_cast<AbstrDataItem*>(m_Root->GetItem(TokenID(path)));
        DataReadLock lock(item, true);
        return std::string(item->GetDataObj()->GetValueAsSharedStr(0).view());
    }
    bool Post(const char* data) { return ProcessPostData(m_Root, data, std::strlen(data)); }

    LoadServices services;
    PageRules rules;
    ScriptFolder folder;
    TreeItem* m_Root = nullptr;
};

TEST(UrlDecode, DecodesEscapesAndPlusAndRefusesTheRest) {
    struct Case {
        const char* text;
        const char* decoded; // null: the error
        const char* error;
    };
    // Each row sets either decoded or error. Hexadecimal digits must be capitals: %2F gives '/',
    // while %2f is refused. The refused character is quoted whole: the bytes C3 A9 as one letter,
    // and a lone E9, which is not valid UTF-8, as the four characters \xE9.
    const Case cases[] = {
        {"plain-text_1.!~*'()", "plain-text_1.!~*'()", nullptr},
        {"Big+City%21", "Big City!", nullptr},
        {"a%2Fb%2F", "a/b/", nullptr},
        {"", "", nullptr},
        {"a%2fb", nullptr, "UrlDecode Error: invalid escape code"},
        {"a%2", nullptr, "UrlDecode Error: invalid escape code"},
        {"a%", nullptr, "UrlDecode Error: invalid escape code"},
        {"1=2", nullptr, "UrlDecode Error: invalid character '='"},
        {"a b", nullptr, "UrlDecode Error: invalid character ' '"},
        {"a/b", nullptr, "UrlDecode Error: invalid character '/'"},
        {"caf\xC3\xA9", nullptr, "UrlDecode Error: invalid character '\xC3\xA9'"},
        {"caf\xE9", nullptr, "UrlDecode Error: invalid character '\\xE9'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error = ErrorOf([&] {
            SharedStr decoded = UrlDecode(SharedStr(c.text));
            if (c.decoded) {
                EXPECT_EQ(std::string(decoded.view()), c.decoded);
            }
        });
        if (c.error)
            EXPECT_THAT(error, HasSubstr(c.error));
        else
            EXPECT_EQ(error, "");
    }
    // A text without escapes is handed back as it is.
    SharedStr plain("unchanged");
    // Two char pointers are compared by address here, so this asks for the same buffer and not
    // just for equal text.
    EXPECT_EQ(UrlDecode(plain).c_str(), plain.c_str());
}

TEST_F(ActivePagesTest, PostedFieldsSetTheParametersTheyName) {
    // The marker is taken in lower case too. The %2F in a name becomes a path separator, so that
    // field reaches apInner inside apBox; the unknown name is passed over and the call still
    // returns true.
    EXPECT_TRUE(Post("kelpost=&apYear=2030&apName=Big+City%21&apBox%2FapInner=7&apUnknown=3"));
    EXPECT_EQ(Value("apYear"), "2030");
    EXPECT_EQ(Value("apName"), "Big City!");
    EXPECT_EQ(Value("apBox/apInner"), "7");

    // Without the marker nothing changes; a text shorter than the marker is no marker.
    EXPECT_FALSE(Post("apYear=1999"));
    // The length of 7 ends the text after KELPOST, before its '=', although the literal goes on:
    // the given length counts, not the closing null.
    EXPECT_FALSE(ProcessPostData(m_Root, "KELPOST=&apYear=1", 7));
    EXPECT_EQ(Value("apYear"), "2030");

    // A value is decoded only when its name designates a parameter.
    EXPECT_TRUE(Post("KELPOST=a=b&apUnknown=1=2"));
}

TEST_F(ActivePagesTest, RefusesMalformedFieldsAndItemsThatAreNoParameters) {
    struct Case {
        const char* data;
        const char* error;
    };
    // Only a data item without a domain can be set, so the container and the attribute are
    // refused. A wrong escape in a name is an error even if no item could match it, because the
    // name must be decoded before it can be looked up.
    const Case cases[] = {
        {"KELPOST=&apYear=1=2", "invalid character '='"},
        {"KELPOST=&apName", "Unexpected token:apName"},
        {"KELPOST=&apBox=1", "Can only set values to parameters"},
        {"KELPOST=&apAttr=1", "Can only set values to parameters"},
        {"KELPOST=&ap%2fYear=1", "invalid escape code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_THAT(ErrorOf([&] { Post(c.data); }), HasSubstr(c.error));
    }
    // Fields before the failing one keep their values.
    ErrorOf([&] { Post("KELPOST=&apYear=5&apBox=1"); });
    EXPECT_EQ(Value("apYear"), "5");
    // The export answers false only when a host translator took the error; without one it raises.
    EXPECT_THROW(KEL_ProcessPostData(m_Root, "KELPOST=&apBox=1", 16), KelException);
    // A text without the marker gives false without raising anything.
    EXPECT_FALSE(KEL_ProcessPostData(m_Root, "nothing", 7));
}

// A posted text that the parameter's type cannot hold is refused with the text and the type, and the parameter keeps
// its value; blanks around a value, and an empty field, which clears it, are taken.
TEST_F(ActivePagesTest, ATextThatIsNoValueOfTheParameterIsRefusedAndChangesNothing) {
    ASSERT_TRUE(Post("KELPOST=&apYear=7&apShare=0.5&apLevel=3&apFlag=True"));
    struct Case {
        const char* field;
        const char* error;
    };
    // The message quotes the text after decoding, so 1.5%2C2 appears as 1.5,2. The 300 is a sound
    // number but exceeds 255, the largest UInt8.
    const Case refused[] = {
        {"apYear=abc", "'abc' cannot be read as a value of type UInt32"},
        {"apYear=12x", "'12x' cannot be read as a value of type UInt32"},
        {"apYear=-1", "'-1' cannot be read as a value of type UInt32"},
        {"apShare=1.5%2C2", "'1.5,2' cannot be read as a value of type Float64"},
        {"apLevel=300", "'300' cannot be read as a value of type UInt8"},
        {"apFlag=yes", "'yes' cannot be read as a value of type Bool"},
        // A form of a page in Windows-1252 posts an e with an accent as one byte: it is quoted as that letter, and
        // the message stays valid UTF-8.
        {"apYear=%E9", "'\xC3\xA9' cannot be read as a value of type UInt32"},
        {"apShare=1%E9%FF", "'1\xC3\xA9\xC3\xBF' cannot be read as a value of type Float64"},
        {"apYear=%C3%A9", "'\xC3\xA9' cannot be read as a value of type UInt32"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.field);
        EXPECT_THAT(ErrorOf([&] { Post(("KELPOST=&" + std::string(c.field)).c_str()); }), HasSubstr(c.error));
    }
    // Read after all the refusals, so these are still the values posted at the start of the test.
    EXPECT_EQ(Value("apYear"), "7");
    EXPECT_EQ(Value("apShare"), "0.5");
    EXPECT_EQ(Value("apLevel"), "3");
    EXPECT_EQ(Value("apFlag"), "True");

    // Each '+' decodes to a blank, so apYear receives " 12 ". The flag is accepted in lower case
    // and reads back as "False".
    EXPECT_TRUE(Post("KELPOST=&apYear=+12+&apShare=&apFlag=false"));
    EXPECT_EQ(Value("apYear"), "12");
    EXPECT_EQ(Value("apShare"), "null");
    // The undefined value is posted by its own word too.
    EXPECT_TRUE(Post("KELPOST=&apYear=null"));
    EXPECT_EQ(Value("apYear"), "null");
    EXPECT_EQ(Value("apFlag"), "False");
}

TEST_F(ActivePagesTest, ReplacesTheExpressionsOfAPage) {
    struct Case {
        const char* page;
        const char* result; // null: the error
    };
    // The expression 1+1 comes out as {1+1} and not as 2, so the result shows exactly which text
    // was taken from between the markers. In the last row a complete pair does not save the page:
    // the later <% without an end fails it.
    const Case cases[] = {
        {"<html>no markers</html>", "<html>no markers</html>"},
        {"a<%1+1%>b", "a{1+1}b"},
        {"<%x%><%y%>", "{x}{y}"},
        {"", ""},
        {"a<%x", nullptr},
        {"a<%x%>b<%", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        std::string file = folder.Write("page.html", c.page);
        std::string error = ErrorOf([&] {
            SharedStr result = ProcessActivePage(m_Root, SharedStr(file.c_str()));
            // If a page that should fail gives a result after all, the comparison with "(an
            // error)" reports it.
            EXPECT_EQ(std::string(result.view()), c.result ? c.result : "(an error)");
        });
        if (c.result)
            EXPECT_EQ(error, "");
        else
            EXPECT_THAT(error, HasSubstr("KEL_ProcessAKEL Error: unbalanced script markers"));
    }
    EXPECT_THAT(ErrorOf([&] { ProcessActivePage(m_Root, SharedStr(folder.Write("f.html", "<%fail%>").c_str())); }),
                HasSubstr("expression failed"));

    std::string file = folder.Write("page.html", "x=<%x%>");
    // The caller owns the returned string and hands it back with KEL_IString_Release once its text
    // has been compared.
    KEL_IString* result = KEL_ProcessAKEL(m_Root, file.c_str());
    ASSERT_TRUE(result);
    EXPECT_STREQ(IString::AsCharPtr(result), "x={x}");
    KEL_IString_Release(result);
}

} // namespace
