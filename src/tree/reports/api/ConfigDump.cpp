/*
 * Runs the dump and the unloaded-file test inside ExportFrame, so that an error in either gives
 * the caller false.
 */
#include "tree/reports/api/ConfigDump.h"

#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "core/objects/CheckedHandle.h"
#include "tree/items/TreeItem.h"
#include "tree/reports/ConfigSave.h"

using namespace kel;

bool KEL_TreeItem_Dump(const KEL_TreeItem* item, const char* fileName) {
    return ExportFrame(
        [&] {
            KEL_HANDLE(item);
            KEL_HANDLE(fileName);
            ConfigSave(item, SharedStr(fileName));
            // Reached only when both handles passed and ConfigSave did not throw.
            return true;
        },
        false);
}

bool KEL_TreeItem_IsUnloadedConfigFile(const KEL_TreeItem* item) {
    return ExportFrame([&] { return StandsForKeptConfigFile(KEL_HANDLE(item)); }, false);
}
