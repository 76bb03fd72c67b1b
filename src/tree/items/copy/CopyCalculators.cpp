#include "tree/items/copy/CopyCalculators.h"

#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"

namespace kel {

SharedPtr<AbstrCalculator> MakeControllerCalculator(const TreeItem* holder, DataController* controller) {
    return AbstrCalculator::CreateCalculatorForDataController(holder, CalcRole::Calculator, controller);
}

SharedPtr<AbstrCalculator> CopyDataBlockCalculator(AbstrDataItem* target, const AbstrCalculator* source) {
    if (!source->IsDataBlockTask())
        source->GetHolder()->throwItemError("Cannot copy a calculation rule as a data block: it is not one");
    AcConstructor* constructor = AbstrCalculator::GetConstructor();
    if (!constructor)
        source->GetHolder()->throwItemError("Cannot copy a data block: no calculation rules are available");
    return constructor->CopyDataBlockTask(target, source);
}

SharedPtr<AbstrCalculator> TranslateCalculator(const TreeItem* holder, const TreeItem* source,
                                               const CopyTreeContext& context) {
    return AbstrCalculator::CreateCalculatorForTreeItem(holder, CalcRole::Calculator, source, context);
}

} // namespace kel
