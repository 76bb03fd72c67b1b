// The calculators that a copy gives its items. The calculation layer makes them; these are the copy's only
// entries into it.
#pragma once

#include "core/objects/SharedPtr.h"

namespace kel {

class AbstrCalculator;
class AbstrDataItem;
class CopyTreeContext;
class DataController;
class TreeItem;

/// A calculator of `holder` that stands for the given controller (an argument of a template call).
SharedPtr<AbstrCalculator> MakeControllerCalculator(const TreeItem* holder, DataController* controller);
/// The data block `source` made again for `target`.
SharedPtr<AbstrCalculator> CopyDataBlockCalculator(AbstrDataItem* target, const AbstrCalculator* source);
/// A data block for `target` that gives the values `source` holds now, written as a script writes them.
SharedPtr<AbstrCalculator> ValuesAsDataBlockCalculator(AbstrDataItem* target, const AbstrDataItem* source);
/// The rule of `source` translated into the context of `holder`, its copy; null when the source has none.
SharedPtr<AbstrCalculator> TranslateCalculator(const TreeItem* holder, const TreeItem* source,
                                               const CopyTreeContext& context);

} // namespace kel
