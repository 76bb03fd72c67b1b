// The events of the configuration grammar, which the builder of the item tree implements.
#pragma once

#include "syntax/AbstrDataBlockProd.h"
#include "syntax/TextPosition.h"

#include "core/text/TokenID.h"
#include "tree/items/ItemName.h"

#include <cstdint>

namespace kel {

/// The kind of item that a heading's keyword declares.
enum class SignatureType : std::uint8_t { container = 0, unit = 1, attribute = 2, parameter = 3 };

/// The value composition named by a heading argument; `none` while no argument named one.
enum class HeadingComposition : std::uint8_t { single = 0, polygon = 1, arc = 2, none = 3 };

/// Everything a heading says about the item it declares.
struct ItemHeading {
    SignatureType kind = SignatureType::container;
    /// Declared with the keyword entity: a unit of UInt32.
    bool entity = false;
    /// The name as the heading spells it; it borrows the configuration text.
    ItemName name;
    /// The value type name of a unit heading.
    TokenID valueType;
    /// The values unit path of an attribute or parameter heading.
    TokenID valuesUnit;
    /// The domain unit path given as argument; the empty token when none was given.
    TokenID domainUnit;
    HeadingComposition composition = HeadingComposition::none;
    /// Where the heading's keyword begins, and the heading's text.
    text_position where;
    CharPtrRange text;
};

/// The receiver of a script's events, in the order of the text. The grammar calls each event when its construct
/// has been read; a KelException that an event raises becomes a syntax error at that place, with file, line and
/// column. As a value holder it counts the values of each data block.
class ConfigActions : public AbstrDataBlockProd {
public:
    /// The value type name of a unit heading, read before the heading is complete; may refuse an unknown type.
    virtual void ValueType(TokenID name) = 0;
    /// A heading is complete: the item begins. Its properties, its block and its end follow.
    virtual void ItemBegin(const ItemHeading& heading) = 0;
    /// name = 'text': a property of the current item.
    virtual void Property(TokenID name, WeakStr text) = 0;
    /// storage = type(fileName).
    virtual void Storage(TokenID type, TokenID fileName) = 0;
    /// using = path.
    virtual void Using(TokenID path) = 0;
    /// nrofrows = n: the holder's range is 0 to n, of the kind of n.
    virtual void UnitRange() = 0;
    /// A data block of the current item: its text from "[" to "]", comments included, and its number of values.
    virtual void DataBlock(CharPtrRange text, std::uint32_t valueCount) = 0;
    /// "{": the current item opens its block of sub-items.
    virtual void BlockStart() = 0;
    /// "}": the block closes; its item is current again.
    virtual void BlockEnd() = 0;
    /// The item's definition ended, with ";" or after its block.
    virtual void ItemEnd() = 0;
    /// #include <fileName>.
    virtual void Include(TokenID fileName) = 0;

    /// Counts the values of a block; they are read again when the block's data are needed.
    void DoValue() final { ++m_ValueCount; }
};

} // namespace kel
