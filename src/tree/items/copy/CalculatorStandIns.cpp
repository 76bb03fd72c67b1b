// Stand-ins for the calculation layer's factory functions that a copy calls, for builds without that layer. They
// are weak: the calculation layer's own definitions take their place, and this file goes once they are all there.
// Without them, a copy that needs a calculator fails with an error of the item.
#include "tree/calculation/AbstrCalculator.h"
#include "tree/items/TreeItem.h"
#include "tree/items/copy/CopyCalculators.h"

namespace kel {

namespace {
[[noreturn]] void NoCalculators(const TreeItem* item) {
    item->throwItemError("Cannot copy a calculation rule: no calculation rules are available");
}
} // namespace

[[gnu::weak]] SharedPtr<AbstrCalculator> AbstrCalculator::CreateCalculatorForTreeItem(const TreeItem* holder, CalcRole,
                                                                                      const TreeItem*,
                                                                                      const CopyTreeContext&) {
    NoCalculators(holder);
}

/// Belongs with the data-block calculator, whose class the factory's copy operation takes.
[[gnu::weak]] SharedPtr<AbstrCalculator> CopyDataBlockCalculator(AbstrDataItem*, const AbstrCalculator* source) {
    NoCalculators(source->GetHolder());
}

} // namespace kel
