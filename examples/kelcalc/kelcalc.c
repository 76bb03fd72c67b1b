/* kelcalc: calculates items of a model without a window.

   Usage: kelcalc <configuration.kel> [item path]...

   Loads the configuration through the libraries' C functions, updates each named item and everything below it in
   turn (without names, the whole configuration; the items of an item that it refers to count as below it) (results go
   to their storages, where they have one; attributes read from a storage are read, so that one that cannot be read
   fails), prints the libraries' progress and warnings on the standard error and a line per item, with the reason of a
   failure, on the standard output, and exits with 1 when an item failed, an item named is missing or lies in a
   template, the configuration did not load, closing it at the end failed (the cache's bookkeeping could not be written,
   say), or its lines could not be written to the standard output, and with 2 on a wrong command line: an option other
   than --help, or no configuration. */
/* readlink and PATH_MAX are POSIX: ask for them, so that the program builds in strict C modes too. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "core/api/Environment.h"
#include "core/api/Errors.h"
#include "core/api/Objects.h"
#include "operators/api/OperatorsLoad.h"
#include "spatial/api/SpatialLoad.h"
#include "storage/api/StoreLoad.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/api/DataItems.h"
#include "tree/api/Tree.h"
#ifdef KELCALC_WITH_VIEWER
#include "viewer/api/ViewerApi.h"
#endif

/* What GetInterestCount answers after a failure. */
static const uint32_t c_NoCount = 0xFFFFFFFFu;

enum Severity { SeverityTrace = 0, SeverityProgress = 1, SeverityWarning = 2 };

/* A message begins with the number of the thread that wrote it, at least three characters wide, and the
   indentation of its depth; at no depth the text would follow the number at once ("  1Removed ..."), as if the
   number were part of it. The number stands apart, followed by a space. */
static void PrintLine(const char* label, const char* text) {
    size_t end = strspn(text, " ");
    size_t digits = strspn(text + end, "0123456789");
    end += digits;
    if (digits != 0 && end >= 3)
        fprintf(stderr, "%.*s %s%s\n", (int)end, text, label, text + end);
    else
        fprintf(stderr, "%s%s\n", label, text);
}

/* The libraries report an error that leaves one of their calls once more, as progress: the call's frame gives its
   text again after this mark, following the thread's number. */
static const char c_CallErrorMark[] = "\n*****     Exception:";

static int IsCallError(const char* text) {
    text += strspn(text, " ");
    text += strspn(text, "0123456789");
    text += strspn(text, " ");
    return strncmp(text, c_CallErrorMark, sizeof c_CallErrorMark - 1) == 0;
}

static void PrintMessage(void* clientData, int severity, const char* text) {
    (void)clientData;
    /* Errors are left out: each failed item prints its reason once, and so does a configuration that does not load
       or close; an error that leaves a call reaches the program through KeepError as well, and is printed there. */
    if (IsCallError(text))
        return;
    if (severity == SeverityProgress)
        PrintLine("", text);
    else if (severity == SeverityWarning)
        PrintLine("warning: ", text);
}

/* Errors are reported through the message callback as well; the translator keeps them from being thrown and
   remembers the first one since the last call of TakeError. A failed item answers its own reason; the error kept
   here reports a call that was refused without any item failing. */
static pthread_mutex_t s_ErrorLock = PTHREAD_MUTEX_INITIALIZER;
static char* s_FirstError = NULL;

static void KeepError(const char* message) {
    pthread_mutex_lock(&s_ErrorLock);
    if (!s_FirstError)
        s_FirstError = strdup(message ? message : "");
    pthread_mutex_unlock(&s_ErrorLock);
}

/* The first error since the last call, for the caller to free; NULL when there was none. */
static char* TakeError(void) {
    pthread_mutex_lock(&s_ErrorLock);
    char* error = s_FirstError;
    s_FirstError = NULL;
    pthread_mutex_unlock(&s_ErrorLock);
    return error;
}

/* The libraries find their run-time files, such as the rewrite rules, in the program's folder. */
static void SetProgramFolder(void) {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    char* slash = strrchr(path, '/');
    if (slash)
        *slash = '\0';
    KEL_Appl_SetExeDir(path);
}

/* Updates one item, which the caller holds, and reports it under the name given, or its full name when that is null;
   answers 1 when it failed. The interest keeps its results in memory while it is updated; an item that fails refuses
   the interest, which is then not given back. */
static int UpdateOne(const KEL_TreeItem* item, const char* asked) {
    free(TakeError());
    uint32_t before = KEL_TreeItem_GetInterestCount(item);
    KEL_TreeItem_IncInterestCount(item);
    uint32_t after = KEL_TreeItem_GetInterestCount(item);
    int interested = before != c_NoCount && after != c_NoCount && after > before;
    KEL_TreeItem_Update(item);
    int failed = KEL_TreeItem_IsFailed(item);
    char* raised = TakeError();
    KEL_IString* fullName = KEL_TreeItem_GetFullNameAsIString(item);
    /* The root's full name is empty: its line names it by the path that reaches it. */
    const char* name = asked ? asked : KEL_IString_AsCharPtr(fullName);
    if (!name || !*name)
        name = "/";
    if (failed)
        printf("%s: failed: %s\n", name, KEL_TreeItem_GetFailReason(item));
    else if (raised)
        printf("%s: failed: %s\n", name, raised);
    else if (KEL_TreeItem_HasCalculator(item) || KEL_TreeItem_AsAbstrDataItem(item) || KEL_TreeItem_AsAbstrUnit(item))
        printf("%s: done\n", name);
    KEL_IString_Release(fullName);
    if (interested)
        KEL_TreeItem_DecInterestCount(item);
    failed = failed || raised;
    free(raised);
    return failed;
}

/* The items that a walk is inside of, innermost first: an item that is reached again below itself, through an
   item that refers to one around it, is not walked again. */
struct Walk {
    const KEL_TreeItem* item;
    const struct Walk* outer;
};

static int IsBeingWalked(const struct Walk* walk, const KEL_TreeItem* item) {
    for (; walk; walk = walk->outer)
        if (walk->item == item)
            return 1;
    return 0;
}

/* Whether the item lies in the sub-tree of the item that the walk started from, where the walk reaches it under its
   own name. */
static int IsInWalkedTree(const struct Walk* walk, const KEL_TreeItem* item) {
    while (walk->outer)
        walk = walk->outer;
    for (; item; item = KEL_TreeItem_GetParent(item))
        if (item == walk->item)
            return 1;
    return 0;
}

/* The name under which a sub-item of an item reported as `name` is reported, for the caller to free; NULL where
   that is the sub-item's full name (no name given) or where there is no memory for it. */
static char* SubItemName(const char* name, const KEL_TreeItem* sub) {
    if (!name)
        return NULL;
    const char* subName = KEL_TreeItem_GetName(sub);
    char* joined = malloc(strlen(name) + strlen(subName) + 2);
    if (joined)
        sprintf(joined, "%s/%s", strcmp(name, "/") == 0 ? "" : name, subName);
    return joined;
}

/* The walks hold each sub-item while they work below it, since an update may take calculated sub-items out of the
   tree: the first sub-item held, and the next one held in place of the current one, which is let go. */
static const KEL_TreeItem* HeldFirstSubItem(const KEL_TreeItem* item) {
    const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(item);
    if (sub)
        KEL_TreeItem_AddRef(sub);
    return sub;
}

static const KEL_TreeItem* HeldNextItem(const KEL_TreeItem* sub) {
    const KEL_TreeItem* next = KEL_TreeItem_GetNextItem(sub);
    if (next)
        KEL_TreeItem_AddRef(next);
    KEL_TreeItem_Release(sub);
    return next;
}

static int UpdateTree(const KEL_TreeItem* item, const char* asked, const struct Walk* outer);

/* Updates the sub-items of `source` that the walked item shows as its own: those that the lookup of their name
   below the item reaches, as an own sub-item of that name hides one of the item referred to. */
static int UpdateShownSubItems(const struct Walk* walk, const KEL_TreeItem* source, const char* name) {
    int failures = 0;
    const KEL_TreeItem* sub = HeldFirstSubItem(source);
    while (sub) {
        const char* subName = KEL_TreeItem_GetName(sub);
        char* path = malloc(strlen(subName) + 3);
        const KEL_TreeItem* shown = NULL;
        if (path) {
            /* "./" keeps the lookup below the item, where a bare name would also be sought around it. */
            sprintf(path, "./%s", subName);
            shown = KEL_TreeItem_GetItem(walk->item, path, NULL);
            free(path);
        }
        free(TakeError());
        if (shown == sub && !IsBeingWalked(walk, sub)) {
            char* subAsked = SubItemName(name, sub);
            failures += UpdateTree(sub, subAsked, walk);
            free(subAsked);
        }
        sub = HeldNextItem(sub);
    }
    return failures;
}

/* Updates an item and everything below it, parents first; templates and their items are left alone. Answers the
   failures. An item that refers to another (container Alias: Expr = "Source") shows the sub-items of that one as
   its own, as Alias/name reaches them: where the walk does not reach them under their own names, they are updated
   and reported under that path, or an alias of a container whose items fail would be reported done. An update may
   take calculated sub-items out of the tree, so each item is held until its sub-items and its next sibling are
   found. */
static int UpdateTree(const KEL_TreeItem* item, const char* asked, const struct Walk* outer) {
    if (KEL_TreeItem_IsTemplate(item) || KEL_TreeItem_InTemplate(item))
        return 0;
    KEL_TreeItem_AddRef(item);
    struct Walk walk = {item, outer};
    int failures = UpdateOne(item, asked);
    const KEL_TreeItem* sub = HeldFirstSubItem(item);
    while (sub) {
        char* subAsked = SubItemName(asked, sub);
        failures += UpdateTree(sub, subAsked, &walk);
        free(subAsked);
        sub = HeldNextItem(sub);
    }
    KEL_IString* fullName = asked ? NULL : KEL_TreeItem_GetFullNameAsIString(item);
    const char* name = asked ? asked : KEL_IString_AsCharPtr(fullName);
    if (!name || !*name)
        name = "/";
    /* A failed item gives no source. One that is walked already, around this one, is not walked again, and one in
       the tree that is walked is reached there, as the last iteration of a loop that lastIter refers to is. */
    for (const KEL_TreeItem* source = KEL_TreeItem_GetSourceObject(item);
         source && !IsBeingWalked(&walk, source) && !IsInWalkedTree(&walk, source);
         source = KEL_TreeItem_GetSourceObject(source))
        failures += UpdateShownSubItems(&walk, source, name);
    free(TakeError());
    if (fullName)
        KEL_IString_Release(fullName);
    KEL_TreeItem_Release(item);
    return failures;
}

/* The nearest item above a path that is not there, when it failed: a container whose rule failed has not made the
   items that it would hold, so the path names what that failure keeps from being made. Null when the nearest item
   that is there did not fail. */
static const KEL_TreeItem* FailedItemAbove(const KEL_TreeItem* root, const char* path) {
    char* prefix = strdup(path);
    const KEL_TreeItem* failed = NULL;
    for (char* slash = prefix ? strrchr(prefix, '/') : NULL; slash; slash = strrchr(prefix, '/')) {
        *slash = '\0';
        if (slash == prefix)
            break;
        const KEL_TreeItem* above = KEL_TreeItem_GetItem(root, prefix, NULL);
        if (above) {
            if (KEL_TreeItem_IsFailed(above))
                failed = above;
            break;
        }
    }
    free(prefix);
    free(TakeError());
    return failed;
}

static int UpdatePath(const KEL_TreeItem* root, const char* path) {
    free(TakeError());
    const KEL_TreeItem* item = KEL_TreeItem_GetItem(root, path, NULL);
    if (!item) {
        /* A path through an item that failed reports that item's failure. */
        char* raised = TakeError();
        const KEL_TreeItem* failed = raised ? NULL : FailedItemAbove(root, path);
        if (raised)
            printf("%s: failed: %s\n", path, raised);
        else if (failed)
            printf("%s: failed: %s\n", path, KEL_TreeItem_GetFailReason(failed));
        else
            printf("%s: no such item\n", path);
        free(raised);
        return 1;
    }
    /* A template and its items are calculated only in the instances that rules make of it: asked for, they are
       refused, not reported done. */
    if (KEL_TreeItem_IsTemplate(item) || KEL_TreeItem_InTemplate(item)) {
        KEL_IString* name = KEL_TreeItem_GetFullNameAsIString(item);
        printf("%s: not calculated: it is %s, which is calculated only in its instances\n", KEL_IString_AsCharPtr(name),
               KEL_TreeItem_IsTemplate(item) ? "a template" : "in a template");
        KEL_IString_Release(name);
        return 1;
    }
    /* A path through an item that refers to another reaches an item of that other one: its line names the path
       asked for, not the item that happens to give its values. Names match in any letter case: a path that names
       the item itself gives its full name. */
    KEL_IString* fullName = KEL_TreeItem_GetFullNameAsIString(item);
    const char* full = KEL_IString_AsCharPtr(fullName);
    char* asked = NULL;
    if (full && *full && strcasecmp(full, path) != 0 && (path[0] == '/' || strcasecmp(full + 1, path) != 0)) {
        asked = malloc(strlen(path) + 2);
        if (asked)
            sprintf(asked, "%s%s", path[0] == '/' ? "" : "/", path);
    }
    KEL_IString_Release(fullName);
    int failures = UpdateTree(item, asked, NULL);
    free(asked);
    return failures;
}

/* Rules are worked out recursively, one level per rule along a chain or a cycle of rules, and a rule that the
   stack cannot take fails with "Stack Overflow". The calculation runs on a thread whose stack holds chains of some
   ten thousand rules; its pages are taken only as the recursion reaches them. */
static const size_t c_StackSize = (size_t)256 << 20;

struct Run {
    int argc;
    char** argv;
    int result;
};

static int Calculate(int argc, char** argv) {
    SetProgramFolder();
    KEL_Opr_Load();
    KEL_Sto_Load();
    KEL_Spa_Load();
#ifdef KELCALC_WITH_VIEWER
    /* The viewer library offers poly2grid, which draws polygons into a grid without a window. */
    KEL_Vwr_Load();
#endif
    KEL_SetGlobalCppExceptionTranslator(KeepError);
    KEL_RegisterMsgCallback(PrintMessage, NULL);

    KEL_TreeItem* root = KEL_CreateTreeFromConfiguration(argv[1]);
    if (!root) {
        printf("%s: does not load: %s\n", argv[1], KEL_GetLastErrorMsg());
        return 1;
    }
    int failures = argc == 2 ? UpdateTree(root, NULL, NULL) : 0;
    for (int i = 2; i < argc; ++i)
        failures += UpdatePath(root, argv[i]);
    /* Closing the tree commits what the run wrote and the calculation cache's bookkeeping; a close that cannot
       write them fails the run, so that a later run does not silently find less than this one left. */
    free(TakeError());
    KEL_TreeItem_SetAutoDelete(root);
    char* closing = TakeError();
    if (closing) {
        printf("%s: closing failed: %s\n", argv[1], closing);
        free(closing);
        ++failures;
    }
    KEL_ReleaseMsgCallback(PrintMessage, NULL);
    return failures ? 1 : 0;
}

static void* CalculateOnThread(void* data) {
    struct Run* run = data;
    run->result = Calculate(run->argc, run->argv);
    return NULL;
}

static void PrintUsage(FILE* to, const char* program) {
    fprintf(to, "Usage: %s <configuration.kel> [item path]...\n", program);
}

static void PrintHelp(const char* program) {
    PrintUsage(stdout, program);
    printf("\n"
           "Calculates the items named, each with everything below it, or the whole configuration when none is\n"
           "named; results with a storage name are written to their files. Prints a line per item on the standard\n"
           "output, and progress and warnings on the standard error.\n"
           "\n"
           "Options:\n"
           "  -h, --help  show this text and exit\n"
           "\n"
           "A configuration file whose name begins with '-' is named with its folder, as in ./-model.kel.\n"
           "\n"
           "Exit codes: 0 when everything asked for was calculated; 1 when an item failed, an item named is missing\n"
           "or lies in a template, the configuration did not load, closing it failed, or this report could not be\n"
           "written; 2 on a wrong command line.\n");
}

/* Item names do not begin with '-', and a configuration so named is reached through its folder: an argument that
   begins with it is an option. Answers -1 to go on, else the exit code. */
static int ReadOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            PrintHelp(argv[0]);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            fprintf(stderr, "%s: unknown option: %s\n", argv[0], argv[i]);
            PrintUsage(stderr, argv[0]);
            return 2;
        }
    }
    if (argc < 2) {
        PrintUsage(stderr, argv[0]);
        return 2;
    }
    return -1;
}

/* The lines on the standard output are the run's report: one that could not be written all (a full disk, a closed
   pipe that does not end the process) fails the run, or a caller would take items for done whose lines it lacks. */
static int FinishReport(const char* program, int result) {
    errno = 0;
    int flushed = fflush(stdout);
    int error = errno;
    if (flushed == 0 && !ferror(stdout))
        return result;
    fprintf(stderr, "%s: the report could not be written to the standard output: %s\n", program,
            error ? strerror(error) : "write error");
    return result ? result : 1;
}

static int Run(int argc, char** argv) {
    int options = ReadOptions(argc, argv);
    if (options >= 0)
        return options;
    struct Run run = {argc, argv, 1};
    pthread_attr_t attributes;
    pthread_t thread;
    if (pthread_attr_init(&attributes) != 0)
        return Calculate(argc, argv);
    int started = pthread_attr_setstacksize(&attributes, c_StackSize) == 0 &&
                  pthread_create(&thread, &attributes, CalculateOnThread, &run) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        return Calculate(argc, argv); /* with the stack of the process */
    pthread_join(thread, NULL);
    return run.result;
}

int main(int argc, char** argv) {
    int result = Run(argc, argv);
    return FinishReport(argv[0], result);
}
