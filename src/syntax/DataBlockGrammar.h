// The grammar of data values, shared by scripts (where a block is checked and counted) and by the data-block
// calculator (where the values are written into an item).
#pragma once

#include "syntax/Scanner.h"

namespace kel {

class AbstrDataBlockProd;

/// The data-value rules over a scanner, acting on a value holder.
class data_value_rules {
public:
    data_value_rules(Scanner& scanner, AbstrDataBlockProd& prod) : m_Scanner(scanner), m_Prod(prod) {}

    /// "[" values "]", calling DoValue after each value; false when no "[" begins here.
    bool DataBlock();
    /// An optional sign and a real or unsigned number, or the word "inf" or "nan" (in any case) that a saved
    /// Float64 is written as when it is infinite or not a number.
    bool SignedNumber();

private:
    bool CountedValue();
    bool DataValue();
    bool RgbValue();
    bool PointValue(char open, char close, const char* closeMessage);
    /// "{" count ":" points "}", a point sequence as a save writes it: "{2: {1, 2} {3, 4}}", "{0:}".
    bool SequenceValue();
    bool BoolValue();
    /// "inf" or "nan" as one word, any case; the value is infinity or a NaN.
    bool NonFiniteWord(double& value);

    Scanner& m_Scanner;
    AbstrDataBlockProd& m_Prod;
};

/// The start rule of a data block text, with comments skipped: the block "[" ... "]" at its begin. Text after
/// the closing bracket is not examined. Raises a ParserError on a syntax error or an error of a value action.
class datablock_grammar {
public:
    /// False when the text does not begin with a block.
    static bool Parse(AbstrDataBlockProd& prod, CharPtrRange text);
    /// The same for a text that holds the block alone: anything after it but blanks and comments is a syntax error
    /// there, since it would not be read.
    static bool ParseWhole(AbstrDataBlockProd& prod, CharPtrRange text);
    /// The text of a failed parse, "%s at\n%s%s": the error's body, the offending line with a caret, and the
    /// error's context.
    static SharedStr ErrorText(const ParserError& error, CharPtrRange text);
};

} // namespace kel
