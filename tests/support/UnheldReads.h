// Reading the values of an attribute as a client that holds no interest in it does: through the exported functions,
// so that nothing the test keeps holds the item or its suppliers afterwards.
#pragma once

#include "support/ScriptModel.h"
#include "tree/api/DataValues.h"
#include "tree/api/Tree.h"

#include <cstdint>
#include <vector>

namespace kel::test {

/// The first `count` values of the attribute; empty when the read reports an error or the attribute fails.
inline std::vector<double> UnheldValues(ScriptModel& model, const KEL_TreeItem* item, std::uint32_t count) {
    model.TakeErrors();
    std::vector<double> values(count);
    KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(item), 0, count, values.data());
    if (!model.TakeErrors().empty() || KEL_TreeItem_IsFailed(item))
        values.clear();
    return values;
}

} // namespace kel::test
