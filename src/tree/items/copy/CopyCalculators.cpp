#include "tree/items/copy/CopyCalculators.h"

#include "tree/calculation/AbstrCalculator.h"
#include "tree/items/TreeItem.h"

namespace kel {

SharedPtr<AbstrCalculator> MakeControllerCalculator(const TreeItem* holder, DataController* controller) {
    return AbstrCalculator::CreateCalculatorForDataController(holder, CalcRole::Calculator, controller);
}

SharedPtr<AbstrCalculator> TranslateCalculator(const TreeItem* holder, const TreeItem* source,
                                               const CopyTreeContext& context) {
    return AbstrCalculator::CreateCalculatorForTreeItem(holder, CalcRole::Calculator, source, context);
}

} // namespace kel
