// The grammar of configuration scripts: one statement, an item definition or an include directive, whose block
// holds everything else.
#pragma once

#include "syntax/Scanner.h"

namespace kel {

class ConfigActions;

/// Reads a script with comments skipped and hands its constructs to the actions.
class config_grammar {
public:
    explicit config_grammar(ConfigActions& actions) : m_Actions(actions) {}

    /// Reads the one statement at the begin of the text, after blanks and comments; text after it is not read.
    /// False when no statement begins there. Raises a ParserError on a syntax error or an error of an action.
    bool Parse(CharPtrRange text);

private:
    ConfigActions& m_Actions;
};

/// Where a parsed text comes from; it decides the form of the error text.
enum class ConfigOrigin : std::uint8_t { file, string };

/// Parses a script with the actions. A syntax error, or an error that an action raises, becomes the error of
/// category "ConfigParse" with the message, the file name (the path, or "FromString" for a string), line and
/// column, and the offending line with a caret under the place. False when the text holds no statement.
bool ParseConfigText(ConfigActions& actions, CharPtrRange text, ConfigOrigin origin, WeakStr fullPath);

} // namespace kel
