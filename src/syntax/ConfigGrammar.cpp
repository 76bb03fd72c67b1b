#include "syntax/ConfigGrammar.h"

#include "syntax/ConfigActions.h"
#include "syntax/DataBlockGrammar.h"

#include "core/errors/KelException.h"
#include "core/values/TextValueError.h"

#include <string_view>

namespace kel {

namespace {

/// Where the value of a property goes wrong, `offset` characters into it: in the script itself where the literal
/// holds the value as it stands (one quoted piece without escapes), else at the literal's opening quote.
text_position PlaceInLiteral(text_position literal, const char* literalEnd, WeakStr value, std::size_t offset) {
    const char* body = literal.where + 1;
    const std::string_view written(body, literalEnd > body ? std::size_t(literalEnd - 1 - body) : 0);
    if (written == value.view() && offset <= written.size())
        literal.AdvanceTo(body + offset, literalEnd);
    return literal;
}

/// The rules of the script grammar over one scanner.
class ConfigRules {
public:
    ConfigRules(Scanner& scanner, ConfigActions& actions) : m_Scanner(scanner), m_Actions(actions) {}

    bool Statement();
    /// The one statement of a script; where none begins, says why at the first word that does not fit.
    void RootStatement();

private:
    bool ItemDefinition();
    bool ItemHeading();
    bool Signature();
    bool KindWithUnit(const char* keyword, SignatureType kind);
    bool HeadingArguments();
    bool HeadingArgument();
    void Property();
    bool NamedProperty();
    bool StorageProperty();
    bool UsingProperty();
    bool NrOfRowsProperty();
    bool DataBlockProperty();
    bool Block();
    bool IncludeDirective();
    bool FileName(TokenID& name);

    Scanner& m_Scanner;
    ConfigActions& m_Actions;
    kel::ItemHeading m_Heading;
};

bool ConfigRules::Statement() {
    CheckStackSpace();
    if (ItemDefinition()) {
        if (!m_Scanner.Literal(';'))
            m_Scanner.Expect(Block(), "item terminator ';' expected after item definition");
        m_Actions.ItemEnd();
        return true;
    }
    if (!m_Scanner.Literal('#'))
        return false;
    m_Scanner.Expect(IncludeDirective(), "preprocessor directive expected");
    return true;
}

void ConfigRules::RootStatement() {
    if (Statement()) {
        // A configuration is one statement. Text after it would be dropped unseen, such as the items after a '}'
        // that closes the root too early, so only blanks and comments may follow.
        m_Scanner.Skip();
        if (!m_Scanner.AtEnd())
            m_Scanner.Fail("end of the configuration expected: it holds one item definition, and the text after "
                           "its end would not be read");
        return;
    }
    m_Scanner.Skip();
    if (m_Scanner.AtEnd())
        m_Scanner.Fail("item definition expected, but the text holds none");
    // A known kind word whose name does not follow is located at the name.
    if (Signature())
        m_Scanner.Fail("item name expected: a letter or '_', then letters, digits or '_'");
    m_Scanner.Fail("item definition expected: container, attribute, parameter, unit, entity or #include");
}

bool ConfigRules::ItemDefinition() {
    if (!ItemHeading())
        return false;
    if (m_Scanner.Literal(':')) {
        Property();
        while (m_Scanner.Literal(','))
            Property();
    }
    return true;
}

bool ConfigRules::ItemHeading() {
    text_position start = m_Scanner.Pos();
    m_Scanner.Skip();
    m_Heading = kel::ItemHeading();
    m_Heading.where = m_Scanner.Pos();
    CharPtrRange name;
    if (!Signature() || !m_Scanner.SimpleName(name)) {
        m_Scanner.Restore(start);
        return false;
    }
    m_Heading.name = ItemName(name);
    HeadingArguments();
    m_Heading.text = {m_Heading.where.where, m_Scanner.Pos().where};
    m_Actions.ItemBegin(m_Heading);
    m_Actions.m_ValueCount = 0;
    return true;
}

bool ConfigRules::Signature() {
    if (m_Scanner.KeywordNoCase("container")) {
        m_Heading.kind = SignatureType::container;
        return true;
    }
    if (KindWithUnit("attribute", SignatureType::attribute) || KindWithUnit("parameter", SignatureType::parameter))
        return true;
    text_position start = m_Scanner.Pos();
    CharPtrRange type;
    if (m_Scanner.KeywordNoCase("unit") && m_Scanner.Literal('<') && m_Scanner.SimpleName(type)) {
        m_Heading.kind = SignatureType::unit;
        m_Heading.valueType = TokenID(type);
        m_Actions.ValueType(m_Heading.valueType);
        if (m_Scanner.Literal('>'))
            return true;
    }
    m_Scanner.Restore(start);
    if (m_Scanner.KeywordNoCase("entity")) {
        m_Heading.kind = SignatureType::unit;
        m_Heading.entity = true;
        m_Heading.valueType = TokenID("UInt32");
        return true;
    }
    return false;
}

bool ConfigRules::KindWithUnit(const char* keyword, SignatureType kind) {
    text_position start = m_Scanner.Pos();
    CharPtrRange unit;
    if (m_Scanner.KeywordNoCase(keyword) && m_Scanner.Literal('<') && m_Scanner.ItemPath(unit) &&
        m_Scanner.Literal('>')) {
        m_Heading.kind = kind;
        m_Heading.valuesUnit = TokenID(unit);
        return true;
    }
    m_Scanner.Restore(start);
    return false;
}

bool ConfigRules::HeadingArguments() {
    text_position start = m_Scanner.Pos();
    if (m_Scanner.Literal('(') && HeadingArgument()) {
        for (;;) {
            text_position beforeComma = m_Scanner.Pos();
            if (!m_Scanner.Literal(','))
                break;
            if (!HeadingArgument()) {
                m_Scanner.Restore(beforeComma);
                break;
            }
        }
        if (m_Scanner.Literal(')'))
            return true;
    }
    // A malformed list is no list: the item terminator is then missing at the opening parenthesis.
    m_Scanner.Restore(start);
    return false;
}

bool ConfigRules::HeadingArgument() {
    // The words are case-sensitive and match as prefixes: (arcs) is the word arc followed by text that does
    // not fit, while (Poly) names a domain unit.
    if (m_Scanner.Literal("arc"))
        m_Heading.composition = HeadingComposition::arc;
    else if (m_Scanner.Literal("polygon") || m_Scanner.Literal("poly"))
        m_Heading.composition = HeadingComposition::polygon;
    else {
        CharPtrRange path;
        if (!m_Scanner.ItemPath(path))
            return false;
        m_Heading.domainUnit = TokenID(path);
    }
    return true;
}

void ConfigRules::Property() {
    m_Scanner.Expect(NamedProperty() || StorageProperty() || UsingProperty() || NrOfRowsProperty() ||
                         DataBlockProperty(),
                     "property definition expected");
}

bool ConfigRules::NamedProperty() {
    text_position start = m_Scanner.Pos();
    CharPtrRange name;
    if (m_Scanner.SimpleName(name) && m_Scanner.Literal('=')) {
        m_Scanner.Skip();
        const text_position literal = m_Scanner.Pos();
        if (m_Scanner.StringLiteral(m_Actions.m_StringProd)) {
            try {
                m_Actions.Property(TokenID(name), m_Actions.StringValue());
            } catch (const TextValueError& error) {
                throw ParserError(ErrorBodyOf(error), PlaceInLiteral(literal, m_Scanner.Pos().where,
                                                                     m_Actions.StringValue(), error.Offset()));
            }
            return true;
        }
    }
    m_Scanner.Restore(start);
    return false;
}

bool ConfigRules::StorageProperty() {
    text_position start = m_Scanner.Pos();
    CharPtrRange type;
    if (!m_Scanner.Literal("storage") || !m_Scanner.Literal('=') || !m_Scanner.SimpleName(type)) {
        m_Scanner.Restore(start);
        return false;
    }
    constexpr const char* expected = "property format 'storage = FILETYPE ( FILENAME )'  expected";
    TokenID fileName;
    m_Scanner.Expect(m_Scanner.Literal('('), expected);
    m_Scanner.Expect(FileName(fileName), expected);
    m_Scanner.Expect(m_Scanner.Literal(')'), expected);
    m_Actions.Storage(TokenID(type), fileName);
    return true;
}

bool ConfigRules::UsingProperty() {
    text_position start = m_Scanner.Pos();
    CharPtrRange path;
    if (m_Scanner.KeywordNoCase("using") && m_Scanner.Literal('=') && m_Scanner.ItemPath(path)) {
        m_Actions.Using(TokenID(path));
        return true;
    }
    m_Scanner.Restore(start);
    return false;
}

bool ConfigRules::NrOfRowsProperty() {
    text_position start = m_Scanner.Pos();
    if (m_Scanner.KeywordNoCase("nrofrows") && m_Scanner.Literal('=')) {
        m_Actions.SetSign(true);
        std::uint32_t n = 0;
        if (m_Scanner.UnsignedNumber(n)) {
            m_Actions.SetUnsigned(n);
            m_Actions.m_RangeLower = 0;
            // A count is the number as written: 4294967295, which a data block reads as the undefined UInt32,
            // counts that many rows, so that a type that cannot count them refuses it.
            m_Actions.m_RangeUpper = double(n);
            m_Actions.m_RangeKind = m_Actions.m_ValueKind;
            m_Actions.UnitRange();
            return true;
        }
    }
    m_Scanner.Restore(start);
    return false;
}

bool ConfigRules::DataBlockProperty() {
    m_Scanner.Skip();
    const char* first = m_Scanner.Pos().where;
    if (!data_value_rules(m_Scanner, m_Actions).DataBlock())
        return false;
    m_Actions.DataBlock({first, m_Scanner.Pos().where}, std::uint32_t(m_Actions.m_ValueCount));
    return true;
}

bool ConfigRules::Block() {
    if (!m_Scanner.Literal('{'))
        return false;
    m_Actions.BlockStart();
    while (Statement()) {
    }
    m_Scanner.Expect(m_Scanner.Literal('}'), "item definition or block terminator '}' expected");
    m_Actions.BlockEnd();
    return true;
}

bool ConfigRules::IncludeDirective() {
    if (!m_Scanner.Literal("include"))
        return false;
    constexpr const char* expected = "'<' relative filename '>' expected after include directive";
    TokenID fileName;
    m_Scanner.Expect(m_Scanner.Literal('<'), expected);
    m_Scanner.Expect(FileName(fileName), expected);
    m_Scanner.Expect(m_Scanner.Literal('>'), expected);
    m_Actions.Include(fileName);
    return true;
}

bool ConfigRules::FileName(TokenID& name) {
    CharPtrRange text;
    if (m_Scanner.PlainFileName(text)) {
        name = TokenID(text);
        return true;
    }
    if (!m_Scanner.StringLiteral(m_Actions.m_StringProd))
        return false;
    WeakStr value = m_Actions.StringValue();
    name = value.empty() ? TokenID() : TokenID(value);
    return true;
}

} // namespace

bool config_grammar::Parse(CharPtrRange text) {
    Scanner scanner(text, SkipRule::comment_skipper);
    ConfigRules rules(scanner, m_Actions);
    return kel_fallback_parser(scanner, [&] {
        scanner.Skip();
        rules.RootStatement();
        return true;
    });
}

bool ParseConfigText(ConfigActions& actions, CharPtrRange text, ConfigOrigin origin, WeakStr fullPath) {
    // The byte-order mark that some editors write before a UTF-8 text is no part of the script, and places on its
    // first line are counted after it, as the editor shows them.
    constexpr std::string_view c_Utf8ByteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(text.begin(), text.size()).starts_with(c_Utf8ByteOrderMark))
        text = CharPtrRange(text.begin() + c_Utf8ByteOrderMark.size(), text.end());
    try {
        return config_grammar(actions).Parse(text);
    } catch (const ParserError& error) {
        const text_position& where = error.Where();
        SharedStr line = problemlocAsString(text.begin(), text.end(), where.where);
        if (origin == ConfigOrigin::string)
            throwErrorF("ConfigParse", "%s\n%s(%d,%d) at\n%s", error.Message(), "FromString", where.line, where.column,
                        line);
        throwErrorF("ConfigParse", "%s\n\n%s(%d,%d) at\n%s", error.Message(), fullPath, where.line, where.column, line);
    }
}

} // namespace kel
