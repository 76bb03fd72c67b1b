/* A host that loads the libraries at run time, as a scripting language or a plug-in host does, and calculates one
 * item through the exported functions, found by name. Such a host gets only what is left of the process's static
 * thread-local storage, which is little.
 * Usage: run-time-host <library folder> <script> <item path> <library name>... */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "core/api/Environment.h"
#include "core/api/Errors.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/api/Tree.h"

static void* Find(const char* name) {
    void* function = dlsym(RTLD_DEFAULT, name);
    if (!function) {
        fprintf(stderr, "not exported: %s\n", name);
        exit(1);
    }
    return function;
}
/* The exported function of that name, with the type that its header declares. */
#define CALL(name) ((__typeof__(&name))Find(#name))

static void PrintError(const char* message) {
    fprintf(stderr, "error: %s\n", message ? message : "");
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s <library folder> <script> <item path> <library name>...\n", argv[0]);
        return 2;
    }
    char file[4096];
    for (int i = 4; i < argc; ++i) {
        snprintf(file, sizeof file, "%s/libKel%s.so", argv[1], argv[i]);
        if (!dlopen(file, RTLD_NOW | RTLD_GLOBAL)) {
            fprintf(stderr, "cannot load: %s\n", dlerror());
            return 1;
        }
    }
    CALL(KEL_SetGlobalCppExceptionTranslator)(PrintError);
    CALL(KEL_Appl_SetExeDir)(argv[1]);
    KEL_TreeItem* root = CALL(KEL_CreateTreeFromConfiguration)(argv[2]);
    if (!root) {
        fprintf(stderr, "the script gave no tree\n");
        return 1;
    }
    const KEL_TreeItem* item = CALL(KEL_TreeItem_GetItem)(root, argv[3], NULL);
    if (!item) {
        fprintf(stderr, "no item %s\n", argv[3]);
        return 1;
    }
    CALL(KEL_TreeItem_IncInterestCount)(item);
    CALL(KEL_TreeItem_Update)(item);
    if (CALL(KEL_TreeItem_IsFailed)(item)) {
        fprintf(stderr, "%s failed: %s\n", argv[3], CALL(KEL_TreeItem_GetFailReason)(item));
        return 1;
    }
    CALL(KEL_TreeItem_DecInterestCount)(item);
    printf("%s: done\n", argv[3]);
    return 0;
}
