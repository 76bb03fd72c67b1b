// Blocks of values that a rule given after them replaced, kept for when the rule is taken away again.
#pragma once

namespace kel {

class AbstrDataItem;

/// Keeps the item's block of values aside while a rule given after it calculates the item; the block turned the
/// item's storage off, which is the item's again for the rule's values. Nothing for an item without a block.
void SetAsideDataBlock(const AbstrDataItem* item);
/// Gives a block kept aside back to the item, with its storage turned off again, once the item's rule is taken
/// away; false when none was kept.
bool RestoreDataBlock(const AbstrDataItem* item);
/// Lets go of a block kept aside for an item that goes.
void ForgetAsideDataBlock(const AbstrDataItem* item) noexcept;

} // namespace kel
