/* A client of the C functions as a program of a user's own would be: it loads a configuration, reads the values of
   the named numeric items and prints their sums, one line each, and prints what the libraries report of the files
   of the calculation cache on the standard error.
   Usage: cache-client <configuration.kel> <item path>... */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/api/Environment.h"
#include "core/api/Errors.h"
#include "operators/api/OperatorsLoad.h"
#include "spatial/api/SpatialLoad.h"
#include "storage/api/StoreLoad.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"
#include "tree/api/Tree.h"
#include "tree/units/api/Units.h"

static void PrintMessage(void* clientData, int severity, const char* text) {
    (void)clientData;
    (void)severity;
    if (getenv("CACHE_CLIENT_ALL") || strstr(text, " File ") || severity >= 2)
        fprintf(stderr, "%s\n", text);
}

static void PrintError(const char* message) {
    fprintf(stderr, "error: %s\n", message ? message : "");
}

/* The sum of the item's values, read a block at a time. */
static double Sum(const KEL_DataItem* data) {
    enum { c_Block = 65536 };
    static double values[c_Block];
    uint32_t count = KEL_Unit_GetCount(KEL_DataItem_GetDomainUnit(data));
    double sum = 0;
    for (uint32_t first = 0; first < count; first += c_Block) {
        uint32_t block = count - first < c_Block ? count - first : c_Block;
        KEL_NumericAttr_GetValuesAsFloat64Array(data, first, block, values);
        for (uint32_t i = 0; i != block; ++i)
            sum += values[i];
    }
    return sum;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s <configuration.kel> <item path>...\n", argv[0]);
        return 2;
    }
    KEL_Appl_SetExeDir(KEL_BIN_DIR);
    KEL_Opr_Load();
    KEL_Sto_Load();
    KEL_Spa_Load();
    KEL_SetGlobalCppExceptionTranslator(PrintError);
    KEL_RegisterMsgCallback(PrintMessage, NULL);
    KEL_TreeItem* root = KEL_CreateTreeFromConfiguration(argv[1]);
    if (!root) {
        fprintf(stderr, "%s does not load: %s\n", argv[1], KEL_GetLastErrorMsg());
        return 1;
    }
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const KEL_TreeItem* item = KEL_TreeItem_GetItem(root, argv[i], NULL);
        const KEL_DataItem* data = item ? KEL_TreeItem_AsAbstrDataItem(item) : NULL;
        if (!data) {
            fprintf(stderr, "%s: no data item\n", argv[i]);
            ++failures;
            continue;
        }
        KEL_TreeItem_IncInterestCount(item);
        KEL_TreeItem_Update(item);
        if (KEL_TreeItem_IsFailed(item)) {
            printf("%s: failed: %s\n", argv[i], KEL_TreeItem_GetFailReason(item));
            ++failures;
        } else
            printf("%s: %.17g\n", argv[i], Sum(data));
        KEL_TreeItem_DecInterestCount(item);
    }
    KEL_TreeItem_SetAutoDelete(root);
    KEL_ReleaseMsgCallback(PrintMessage, NULL);
    return failures ? 1 : 0;
}
