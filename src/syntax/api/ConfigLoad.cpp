/*
 * Runs each exported call inside ExportFrame, so that an error raised while loading or processing
 * reaches the C caller as null or false rather than as an exception.
 */
#include "syntax/api/ConfigLoad.h"
#include "tree/items/TreeItem.h"

#include "core/objects/CheckedHandle.h"
#include "syntax/ActivePages.h"
#include "syntax/ConfigLoader.h"

#include "core/errors/ExportFrame.h"
#include "core/text/SharedStr.h"

using namespace kel;

KEL_TreeItem* KEL_CreateTreeFromConfiguration(const char* fileName) {
    return ExportFrame([&] { return CreateTreeFromConfiguration(fileName); });
}

KEL_TreeItem* KEL_CreateTreeFromString(const char* configText) {
    return ExportFrame([&] { return CreateTreeFromString(configText); });
}

KEL_IString* KEL_ProcessAKEL(const KEL_TreeItem* context, const char* fileName) {
    return ExportFrame([&]() -> KEL_IString* {
        KEL_HANDLE(context);
        // Checked here because the next line builds a SharedStr from it.
        KEL_HANDLE(fileName);
        return IString::Create(ProcessActivePage(context, SharedStr(fileName)));
    });
}

bool KEL_ProcessPostData(KEL_TreeItem* context, const char* postData, size_t dataLength) {
    return ExportFrame([&] {
        KEL_HANDLE(context);
        // Null data pass only with length 0: (null, 0) goes on, (null, 5) is refused.
        KEL_PRECONDITION(postData || !dataLength);
        return ProcessPostData(context, postData, dataLength);
    });
}
