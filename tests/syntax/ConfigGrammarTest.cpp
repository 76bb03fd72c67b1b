/*
 * Checks the configuration parser by itself, without building a tree: ParseConfigText calls an
 * actions object for what it recognises, and the one used here writes each call as a line of text.
 * Tests of valid scripts compare that list, which fixes both the content and the order of the
 * calls. Tests of faulty scripts compare the error message with its line and column, both counted
 * from 1. The last tests cover an error raised while an include is handled and nesting too deep
 * for the stack.
 */
#include "syntax/ConfigGrammar.h"
#include "syntax/ConfigActions.h"

#include "symbols/LispTestSupport.h"

#include "core/errors/KelException.h"
#include "core/text/Format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StrCaseEq;

namespace {

// The switch has no default, so a compiler can warn when a kind is added; "?" is reached only for
// a value outside the four.
const char* KindName(SignatureType kind) {
    switch (kind) {
    case SignatureType::container: return "container";
    case SignatureType::unit: return "unit";
    case SignatureType::attribute: return "attribute";
    case SignatureType::parameter: return "parameter";
    }
    return "?";
}

std::string Text(TokenID token) {
    return token.GetStr();
}

/// Writes every event as one line; refuses the value type "Nonsense" and raises value errors as semantic errors.
class RecordingActions : public ConfigActions {
public:
    std::vector<std::string> events;

    // An accepted type leaves no line of its own; it shows up in the line of the item that
    // follows.
    void ValueType(TokenID name) override {
        if (std::string_view(name.GetStr()) == "Nonsense")
            throwErrorD("Unknown ValueType", name.GetStr());
    }
    // A part that the heading lacks keeps its empty token and is left out of the line, so an
    // expected line also states what was not set. For example, "attribute CgB values=Float32
    // domain=Poly composition=2 @8:3" has no type. The place is that of the item's keyword.
    void ItemBegin(const ItemHeading& h) override {
        std::string e = std::string(KindName(h.kind)) + (h.entity ? " entity " : " ") + Text(h.name.GetID());
        if (h.valueType != TokenID())
            e += " type=" + Text(h.valueType);
        if (h.valuesUnit != TokenID())
            e += " values=" + Text(h.valuesUnit);
        if (h.domainUnit != TokenID())
            e += " domain=" + Text(h.domainUnit);
        if (h.composition != HeadingComposition::none)
            e += " composition=" + std::to_string(int(h.composition));
        e += " @" + std::to_string(h.where.line) + ":" + std::to_string(h.where.column);
        events.push_back(e);
    }
    void Property(TokenID name, WeakStr text) override {
        events.push_back("property " + Text(name) + "=" + std::string(text.view()));
    }
    void Storage(TokenID type, TokenID fileName) override {
        events.push_back("storage " + Text(type) + "(" + Text(fileName) + ")");
    }
    void Using(TokenID path) override { events.push_back("using " + Text(path)); }
    // The range is not passed as an argument: it is read from members of the base class, which
    // must be set before this call. %g keeps six significant digits, so 4294967295 is written as
    // 4.29497e+09.
    void UnitRange() override {
        events.push_back(mySSPrintF("range %g..%g kind %d", m_RangeLower, m_RangeUpper, int(m_RangeKind)).c_str());
    }
    void DataBlock(CharPtrRange text, std::uint32_t count) override {
        events.push_back("data " + std::string(text.begin(), text.end()) + " count " + std::to_string(count));
    }
    void BlockStart() override { events.push_back("{"); }
    void BlockEnd() override { events.push_back("}"); }
    void ItemEnd() override { events.push_back("end"); }
    void Include(TokenID fileName) override { events.push_back("include <" + Text(fileName) + ">"); }
    // Must not return, as the declaration promises. The format puts a line feed after the message,
    // which is why the row for rgb(256, 0, 0) expects "Value Red out of range" with a line feed at
    // its end.
    [[noreturn]] void ThrowError(WeakStr message) override { throwErrorF("Semantic", "%s\n%s", message, ""); }
};

// For scripts that must parse: an error leaves this function as an exception and fails the test.
// The text is passed as a begin and an end, so it needs no closing null.
std::vector<std::string> Events(std::string_view script) {
    RecordingActions actions;
    ParseConfigText(actions, {script.data(), script.data() + script.size()}, ConfigOrigin::string, SharedStr());
    return actions.events;
}

// The file name is always passed but appears only for ConfigOrigin::file; a string is reported as
// FromString. The inner call is qualified because this function hides the helper of the same name.
std::string ErrorOf(std::string_view script, ConfigOrigin origin = ConfigOrigin::string) {
    RecordingActions actions;
    return kel::test::ErrorOf([&] {
        ParseConfigText(actions, {script.data(), script.data() + script.size()}, origin, SharedStr("/m/Land.kel"));
    });
}

} // namespace

TEST(ConfigGrammar, ReportsItemsPropertiesAndBlocksInTextOrder) {
    const char* script = "container Land {\n"
                         "  unit<UInt32> Regions: nrofrows = 3 {\n"
                         "    attribute<String> CgName: ['a', 'b', 'c'];\n"
                         "  }\n"
                         "  parameter<Float32> CgRate: Descr = 'growth', Expr = \"a\" 'b';\n"
                         "  entity CgE: storage = fss('d a/x.fss'), using = ../Units;\n"
                         "  attribute<Float32> CgA (Regions, polygon): Descr = 'x' ;\n"
                         "  attribute<Float32> CgB (arc, Poly);\n"
                         "  #include <sub/part.kel >\n"
                         "  #include <'sub/part.kel'>\n"
                         "}";
    // A count of 3 gives the range 0..3, whose upper end is not included, and the range is
    // reported before the unit's block opens. An entity arrives as a unit of UInt32. In "(arc,
    // Poly)" the composition is already given by arc, so Poly is taken as the name of the domain.
    // Adjacent strings are joined: "a" 'b' gives ab. Without quotes, the blank before '>' stays
    // part of the include's name.
    EXPECT_THAT(Events(script),
                ElementsAre("container Land @1:1", "{", "unit Regions type=UInt32 @2:3", "range 0..3 kind 0", "{",
                            "attribute CgName values=String @3:5", "data ['a', 'b', 'c'] count 3", "end", "}", "end",
                            "parameter CgRate values=Float32 @5:3", "property Descr=growth", "property Expr=ab", "end",
                            "unit entity CgE type=UInt32 @6:3", "storage fss(d a/x.fss)", "using ../Units", "end",
                            "attribute CgA values=Float32 domain=Regions composition=1 @7:3", "property Descr=x", "end",
                            "attribute CgB values=Float32 domain=Poly composition=2 @8:3", "end",
                            "include <sub/part.kel >", "include <sub/part.kel>", "}", "end"));
}

TEST(ConfigGrammar, KeywordsMatchAsPrefixesAndAnyCase) {
    // No blank is needed after a keyword: what follows its last letter starts the name.
    EXPECT_THAT(Events("containerCgA;"), ElementsAre("container CgA @1:1", "end"));
    EXPECT_THAT(Events("ENTITYCgE;"), ElementsAre("unit entity CgE type=UInt32 @1:1", "end"));
    EXPECT_THAT(Events("Container CgC: USING = kwUsed, NrOfRows = 4294967295;"),
                ElementsAre("container CgC @1:1", "using kwUsed", "range 0..4.29497e+09 kind 0", "end"));
    // "storage" is case-sensitive: Storage = ... is a named property, which needs a string
    EXPECT_THAT(ErrorOf("container C: Storage = fss(x);"), HasSubstr("property definition expected"));
    // A property's name is a token, compared without regard to case: its text is the spelling met first, which may
    // be the keyword's.
    EXPECT_THAT(Events("container CgC: Storage = 'x';"),
                ElementsAre("container CgC @1:1", StrCaseEq("property Storage=x"), "end"));
}

TEST(ConfigGrammar, ReadsOneStatementFollowedByNothingButBlanksAndComments) {
    EXPECT_THAT(Events("// lead\n/* block /* still */ container CgA; /* tail */ // end\n\n"),
                ElementsAre("container CgA @2:22", "end"));
    EXPECT_THAT(Events("container CgA; // no line feed"), ElementsAre("container CgA @1:1", "end"));
    EXPECT_THAT(Events("#include <x.kel>"), ElementsAre("include <x.kel>"));
}

// A comment may follow a path without a blank, as it may follow any other token: the path ends where it begins.
TEST(ConfigGrammar, ACommentRightAfterAPathIsNoPartOfIt) {
    EXPECT_THAT(Events("container C: using = ../Units// the units\n{\n"
                       "  attribute<UInt32/* counts */> A (Regions/**/, polygon);\n"
                       "  attribute<Zones/Code//codes\n> B (/Zones/Row/* rows */);\n"
                       "}"),
                ElementsAre("container C @1:1", "using ../Units", "{",
                            "attribute A values=UInt32 domain=Regions composition=1 @3:3", "end",
                            "attribute B values=Zones/Code domain=/Zones/Row @4:3", "end", "}", "end"));
}

constexpr const char* c_AfterTheEnd =
    "end of the configuration expected: it holds one item definition, and the text after its end would not be read";

TEST(ConfigGrammar, SyntaxErrorsNameTheProblemAndItsPlace) {
    struct Case {
        const char* script;
        const char* message;
        const char* where;
    };
    // A missing token is reported where it was sought: "container A" has 11 characters, so its ';'
    // is missed in column 12. For (arcs) and (polyline) the place is the opening parenthesis in
    // column 22. An error raised by the actions stands just after the text read so far: Nonsense
    // fills columns 6 to 13 and is reported at 14. The number 4294967296 is one more than the
    // largest UInt32. A number out of range is quoted and placed without its sign, so -1e-400 is
    // reported at its first digit, column 23.
    const Case cases[] = {
        {"container A", "item terminator ';' expected after item definition", "(1,12)"},
        {"attribute<Float32> A (arcs);", "item terminator ';' expected after item definition", "(1,22)"},
        {"attribute<Float32> A (polyline);", "item terminator ';' expected after item definition", "(1,22)"},
        {"container A { container B; x }", "item definition or block terminator '}' expected", "(1,28)"},
        {"# inclde <x>", "preprocessor directive expected", "(1,3)"},
        {"#include x.kel", "'<' relative filename '>' expected after include directive", "(1,10)"},
        {"#include 'x.kel'", "'<' relative filename '>' expected after include directive", "(1,10)"},
        {"container A: ;", "property definition expected", "(1,14)"},
        {"container A: Descr = 'x', ;", "property definition expected", "(1,27)"},
        {"container A: storage = fss x;", "property format 'storage = FILETYPE ( FILENAME )'  expected", "(1,28)"},
        {"attribute<X> A: [x];", "data values expected", "(1,18)"},
        {"attribute<X> A: [1,];", "']' after data value assignments expected", "(1,19)"},
        {"attribute<X> A: [rgb(1,2)];", "rgb(RedValue, GreenValue, BlueValue) expected", "(1,25)"},
        {"attribute<X> A: [rgb(1,2,3];", "')' after rgb(RedValue, GreenValue, BlueValue) expected", "(1,27)"},
        {"attribute<X> A: [{1 2}];", "point value expected", "(1,21)"},
        {"attribute<X> A: [(1, 2];", "')' after point value expected", "(1,23)"},
        {"container A { /* open", "item definition or block terminator '}' expected", "(1,15)"},
        {"attribute<X> A: [4294967296];", "data values expected", "(1,18)"},
        {"attribute<X> A: [2, 1e400];", "the number 1e400 is out of range for Float64", "(1,21)"},
        {"attribute<X> A: [{1, -1e-400}];", "the number 1e-400 is out of range for Float64", "(1,23)"},
        // A string without its end is reported where it starts, however far the text goes on.
        {"container A: Descr = 'x", "single quoted string terminator expected", "(1,22)"},
        {"container A: Descr = \"x;\ncontainer B;\ncontainer C;", "double quoted string terminator expected", "(1,22)"},
        {"attribute<X> A: ['a', 'b];\ncontainer B;", "single quoted string terminator expected", "(1,23)"},
        {"unit<Nonsense> U;", "Unknown ValueType Error: Nonsense", "(1,14)"},
        {"attribute<X> A: [rgb(256, 0, 0)];", "Value Red out of range\n", "(1,25)"},
        // A script that fails at its first word, or holds no statement at all, says where and why.
        {"contaner Root { container A; }",
         "item definition expected: container, attribute, parameter, unit, entity or #include", "(1,1)"},
        {"\n  container 9oot {", "item name expected: a letter or '_', then letters, digits or '_'", "(2,13)"},
        {"unit<UInt32> ;", "item name expected: a letter or '_', then letters, digits or '_'", "(1,14)"},
        {"garbage", "item definition expected: container, attribute, parameter, unit, entity or #include", "(1,1)"},
        {"", "item definition expected, but the text holds none", "(1,1)"},
        {"// only a comment\n", "item definition expected, but the text holds none", "(2,1)"},
        // What follows the one statement is refused where it begins, rather than left unread.
        {"container A; container B;", c_AfterTheEnd, "(1,14)"},
        {"container A { container B; }\n}\ncontainer C;", c_AfterTheEnd, "(2,1)"},
        {"container A; // done\ngarbage", c_AfterTheEnd, "(2,1)"},
    };
    for (const Case& c : cases) {
        std::string message = ErrorOf(c.script);
        EXPECT_THAT(message, HasSubstr("ConfigParse Error: ")) << c.script;
        // Message and place are matched as one piece, so text added to the end of a message or a
        // shifted column fails the row.
        EXPECT_THAT(message, HasSubstr(std::string(c.message) + "\nFromString" + c.where + " at\n")) << c.script;
    }
    EXPECT_EQ(ErrorOf("container A {\n\tcontainer B\n}"),
              "ConfigParse Error: item terminator ';' expected after item definition\nFromString(3,1) at\n}\n^");
    // For a file, a blank line comes before the path, where FromString follows directly on the
    // message. Eleven blanks put the caret under column 12.
    EXPECT_EQ(ErrorOf("container A", ConfigOrigin::file),
              "ConfigParse Error: item terminator ';' expected after item definition\n\n/m/Land.kel(1,12) at\n"
              "container A\n           ^");
}

TEST(ConfigGrammar, AnErrorOfAnIncludedFileNamesBothPlaces) {
    // Answers the include by parsing a fixed text, so no file is read. The inner error is raised
    // while the outer ParseConfigText is still running, which lets the outer one add its own
    // place, just after the '>' in column 21.
    class Including : public RecordingActions {
        void Include(TokenID) override {
            RecordingActions inner;
            std::string_view text = "container Sub {\n  oops\n}";
            ParseConfigText(inner, {text.data(), text.data() + text.size()}, ConfigOrigin::file,
                            SharedStr("/m/sub.kel"));
        }
    } actions;
    std::string_view text = "container Land {\n\n  #include <sub.kel>\n}";
    std::string message = kel::test::ErrorOf([&] {
        ParseConfigText(actions, {text.data(), text.data() + text.size()}, ConfigOrigin::file,
                        SharedStr("/m/Land.kel"));
    });
    std::size_t inner = message.find("/m/sub.kel(2,3)");
    std::size_t outer = message.find("/m/Land.kel(3,21)");
    // Both places must be found before they are compared: npos is the largest value, so a missing
    // outer place would pass the test for order.
    EXPECT_NE(inner, std::string::npos) << message;
    EXPECT_NE(outer, std::string::npos) << message;
    EXPECT_LT(inner, outer);
}

TEST(ConfigGrammar, DeepNestingRaisesStackOverflow) {
    std::string script;
    // No block is closed, so the parser has to go 100000 levels deep before it could report a
    // missing '}'.
    for (int i = 0; i != 100000; ++i)
        script += "container a{";
    std::string message;
    // A stack of 1 << 20, or 1048576, bytes leaves about ten bytes for each level, so the limit is
    // met whatever stack the test program itself has. The error is caught inside the call and only
    // its text is carried out.
    kel::test::RunWithStack(1 << 20, [&] { message = ErrorOf(script); });
    EXPECT_THAT(message, HasSubstr("Stack Overflow"));
}
