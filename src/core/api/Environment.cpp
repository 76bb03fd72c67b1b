/*
 * Hands the C calls for program folder, folder creation and settings to the platform functions.
 * Most run inside ExportFrame; the two folder queries and the status-flags setter call straight
 * through.
 */
#include "core/api/Environment.h"

#include "core/errors/ExportFrame.h"
#include "core/objects/CheckedHandle.h"
#include "core/platform/Environment.h"
#include "core/platform/FileSystem.h"
#include "core/platform/PathNames.h"
#include "core/platform/Settings.h"

using namespace kel;

void KEL_Appl_SetExeDir(const char* folder) {
    ExportFrame([&] { SetExeDir(folder); });
}

bool KEL_Appl_LocalDataDirWasUsed() {
    return LocalDataDirWasUsed();
}

bool KEL_Appl_SourceDataDirWasUsed() {
    return SourceDataDirWasUsed();
}

void KEL_MakeDirsForFile(const char* path) {
    ExportFrame([&] { MakeDirsForFile(ConvertDosFileName(SharedStr(KEL_HANDLE(path)))); });
}

void KEL_Appl_SetRegStatusFlags(uint32_t flags) {
    ProcessSettings().SetStatusFlags(flags);
}

uint32_t COR_GetRegDWord(uint32_t index) {
    // A failed read answers 0, so a caller cannot tell it from a stored 0.
    return ExportFrame([&] { return ProcessSettings().GetDWord(index); }, uint32_t(0));
}

void COR_SetRegDWord(uint32_t index, uint32_t value) {
    ExportFrame([&] { ProcessSettings().SetDWord(index, value); });
}
