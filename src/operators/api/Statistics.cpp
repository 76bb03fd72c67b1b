/*
 * Returns the text that GetStatisticsReport gives, or the fixed error text handed to ExportFrame
 * when the lambda throws.
 */
#include "operators/api/Statistics.h"
#include "tree/items/TreeItem.h"

#include "core/errors/ExportFrame.h"
#include "core/objects/CheckedHandle.h"
#include "operators/system/StatisticsReport.h"
#include "tree/items/TreeItemContextHandle.h"

const char* KEL_NumericDataItem_GetStatistics(const KEL_TreeItem* item, bool* done) {
    return kel::ExportFrame(
        [&]() -> const char* {
            kel::TreeItemContextHandle context(item, "KEL_NumericDataItem_GetStatistics");
            // The result is dropped: the handle is checked within the context, before the report
            // uses the item.
            KEL_HANDLE(item);
            return kel::GetStatisticsReport(item, done);
        },
        "Error during the derivation of statistics");
}
