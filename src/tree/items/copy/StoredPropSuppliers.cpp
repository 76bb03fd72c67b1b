#include "tree/items/copy/StoredPropSuppliers.h"

#include "core/objects/PropDef.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/items/TreeItem.h"

#include <vector>

namespace kel {

ActorVisitState VisitStoredPropSuppliers(const TreeItem* item, ActorVisitor& visitor) {
    if (!item->GetTSF(TSF_HasStoredProps))
        return AVS_Ready;
    // A visit may change the item's values (an evaluation that sets a property), so the definitions come first.
    std::vector<const AbstrPropDef*> defs;
    item->GetStoredProps().ForEach([&](const AbstrPropDef* def, const StoredPropValue&) {
        if (def->IsSupplierProp())
            defs.push_back(def);
    });
    for (const AbstrPropDef* def : defs)
        if (AbstrCalculator::VisitImplSuppl(visitor, item, def->GetValueAsSharedStr(item)) == AVS_SuspendedOrFailed)
            return AVS_SuspendedOrFailed;
    return AVS_Ready;
}

} // namespace kel
