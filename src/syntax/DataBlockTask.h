// Data blocks in the item tree: the calculator of an item whose values the script gives, the values of a block
// written into a data item, and the operator group "DataArray" that makes and fills the result of a block from its
// domain unit, its values unit and its text.
#pragma once

#include "core/text/SharedStr.h"
#include "symbols/LispRef.h"
#include "tree/calculation/AbstrCalculator.h"

#include <cstdint>

namespace kel {

class AbstrDataItem;

/// The calculator of a data block. The script's text of the block is kept, not its values: the block is parsed
/// again when the item's data are calculated, by the call (DataArray domain values text). A data-block item never
/// reads from or writes to a storage.
class DataBlockTask final : public AbstrCalculator {
public:
    /// The block text from "[" to "]", comments included, and the number of values counted in the script.
    DataBlockTask(AbstrDataItem* item, const char* textBegin, const char* textEnd, std::uint32_t valueCount);
    /// The copy for another item, sharing the text.
    DataBlockTask(AbstrDataItem* item, const DataBlockTask& source);

    SharedStr GetExprText() const override;
    LispRef GetLispExpr() const override;
    bool IsDataBlockTask() const override { return true; }
    bool HasFixedController() const override { return false; }
    std::uint32_t GetValueCount() const { return m_ValueCount; }

    const Class* GetDynamicClass() const override;
    static const Class* GetStaticClass();

private:
    LispRef m_BlockText;
    std::uint32_t m_ValueCount;
};

/// Writes the values of the block text (from "[" to "]") into the item's elements under a write lock of a
/// calculation result, value by value, each under the lock of its tile, and commits. Elements after the last
/// value keep what a fresh result holds. A failure is an error of the item ("%s at\n%s%s": the error's body, the
/// offending line with a caret, the error's context), and the item keeps no partial values.
void FillDataBlockItem(AbstrDataItem* item, CharPtrRange blockText);

} // namespace kel
