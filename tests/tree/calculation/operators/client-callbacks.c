/* A C client whose callbacks call exported functions that fail: operators of its own, whose create and apply
   functions ask for the name of no item, and a supplier visitor that does the same. Each such call must answer its
   failure value and let the callback go on to its end, and what asked for the callback must fail with the reason:
   the operator's result item after its update, the visit by its answer. Prints what differs; exits with 1 then.
   Usage: client-callbacks <work folder, made when missing> */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "core/api/Environment.h"
#include "core/api/Errors.h"
#include "operators/api/OperatorsLoad.h"
#include "spatial/api/SpatialLoad.h"
#include "storage/api/StoreLoad.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"
#include "tree/api/OperatorSet.h"
#include "tree/api/Tree.h"
#include "tree/units/api/Units.h"

enum Mode { c_Works, c_FailInCreate, c_FailInApply };

/* One client operator: how it behaves and what its callbacks saw. */
struct Client {
    enum Mode mode;
    int creates, applies;
    int failedCalls;      /* failing calls that came back with their failure value */
    int callbacksDone;    /* callbacks that reached their end */
    KEL_TreeItem* holder; /* the tree that holds the results this client makes */
};

static int s_Failures = 0;
static int s_Translated = 0;
static char s_LastTranslated[4096];

static void Check(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "client-callbacks: %s\n", what);
        ++s_Failures;
    }
}

static void Translate(const char* message) {
    ++s_Translated;
    snprintf(s_LastTranslated, sizeof s_LastTranslated, "%s", message ? message : "");
}

/* A call with a bad argument: the name of no item. */
static void CallFailing(struct Client* client) {
    const char* name = KEL_TreeItem_GetName(NULL);
    if (name && !*name)
        ++client->failedCalls;
}

static KEL_TreeItem* Create(KEL_OperatorClientHandle handle, KEL_TreeItem* configRoot, uint32_t nrArgs,
                            const KEL_TreeItem* const* args) {
    struct Client* client = (struct Client*)handle;
    ++client->creates;
    (void)configRoot;
    if (client->mode == c_FailInCreate)
        CallFailing(client);
    const KEL_DataItem* arg = nrArgs == 1 ? KEL_TreeItem_AsAbstrDataItem(args[0]) : NULL;
    if (!client->holder)
        client->holder = KEL_CreateTree("ClientResults");
    KEL_DataItem* result = KEL_CreateDataItem(client->holder, "Result", KEL_DataItem_GetDomainUnit(arg),
                                              KEL_DataItem_GetValuesUnit(arg), 0);
    ++client->callbacksDone;
    return (KEL_TreeItem*)result;
}

static void Apply(KEL_OperatorClientHandle handle, KEL_TreeItem* result, uint32_t nrArgs,
                  const KEL_TreeItem* const* args) {
    struct Client* client = (struct Client*)handle;
    ++client->applies;
    if (client->mode == c_FailInApply)
        CallFailing(client);
    double values[3] = {0, 0, 0};
    if (nrArgs == 1)
        KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(args[0]), 0, 3, values);
    for (int i = 0; i != 3; ++i)
        values[i] *= 10;
    KEL_NumericAttr_SetValuesAsFloat64Array((KEL_DataItem*)KEL_TreeItem_AsAbstrDataItem(result), 0, 3, values);
    ++client->callbacksDone;
}

static int s_Visits = 0;
static int s_VisitsDone = 0;

static bool VisitFailing(KEL_ClientHandle clientData, const KEL_TreeItem* supplier) {
    (void)clientData;
    (void)supplier;
    ++s_Visits;
    KEL_TreeItem_GetName(NULL);
    ++s_VisitsDone;
    return true;
}

static const char* Reason(const KEL_TreeItem* item) {
    const char* reason = KEL_TreeItem_GetFailReason(item);
    return reason ? reason : "";
}

/* Updates the item and answers whether it failed with the text of a failed call to KEL_TreeItem_GetName. */
static int FailsWithTheCallsReason(const KEL_TreeItem* item) {
    KEL_TreeItem_IncInterestCount(item);
    KEL_TreeItem_Update(item);
    int failed = KEL_TreeItem_IsFailed(item) && strstr(Reason(item), "KEL_TreeItem_GetName") != NULL;
    if (!failed)
        fprintf(stderr, "client-callbacks: %s: failed %d, reason: %s\n", KEL_TreeItem_GetName(item),
                (int)KEL_TreeItem_IsFailed(item), Reason(item));
    KEL_TreeItem_DecInterestCount(item);
    return failed;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <work folder>\n", argv[0]);
        return 2;
    }
    mkdir(argv[1], 0777); /* it may be there from an earlier run */
    char script[1024];
    snprintf(script, sizeof script, "%s/client.kel", argv[1]);
    FILE* file = fopen(script, "w");
    if (!file)
        return 2;
    fputs("container Root {\n"
          "    unit<UInt32> D: nrofrows = 3;\n"
          "    attribute<Float64> A (D): [1, 2, 3];\n"
          "    attribute<Float64> Good (D): Expr = \"clientWorks(A)\";\n"
          "    attribute<Float64> BadCreate (D): Expr = \"clientFailsInCreate(A)\";\n"
          "    attribute<Float64> BadApply (D): Expr = \"clientFailsInApply(A)\";\n"
          "    attribute<Float64> AfterBadApply (D): Expr = \"BadApply + 1.0\";\n"
          "}\n",
          file);
    fclose(file);

    KEL_Appl_SetExeDir(KEL_BIN_DIR);
    KEL_Opr_Load();
    KEL_Sto_Load();
    KEL_Spa_Load();
    const KEL_Class* argClasses[] = {KEL_AbstrDataItem_GetStaticClass()};
    struct Client works = {c_Works, 0, 0, 0, 0, NULL};
    struct Client failsInCreate = {c_FailInCreate, 0, 0, 0, 0, NULL};
    struct Client failsInApply = {c_FailInApply, 0, 0, 0, 0, NULL};
    KEL_ClientDefinedOperator* ops[] = {
        KEL_ClientDefinedOperator_Create("clientWorks", KEL_AbstrDataItem_GetStaticClass(), 1, argClasses, Create,
                                         Apply, &works),
        KEL_ClientDefinedOperator_Create("clientFailsInCreate", KEL_AbstrDataItem_GetStaticClass(), 1, argClasses,
                                         Create, Apply, &failsInCreate),
        KEL_ClientDefinedOperator_Create("clientFailsInApply", KEL_AbstrDataItem_GetStaticClass(), 1, argClasses,
                                         Create, Apply, &failsInApply),
    };
    KEL_TreeItem* root = KEL_CreateTreeFromConfiguration(script);
    if (!root) {
        fprintf(stderr, "%s does not load: %s\n", script, KEL_GetLastErrorMsg());
        return 1;
    }

    /* Without a translator of the client's own. */
    const KEL_TreeItem* good = KEL_TreeItem_GetItem(root, "Good", NULL);
    KEL_TreeItem_IncInterestCount(good);
    KEL_TreeItem_Update(good);
    Check(!KEL_TreeItem_IsFailed(good), "the operator whose callbacks call nothing that fails fails");
    double values[3] = {0, 0, 0};
    KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(good), 0, 3, values);
    Check(values[0] == 10 && values[1] == 20 && values[2] == 30, "the working operator's values are wrong");
    KEL_TreeItem_DecInterestCount(good);

    Check(FailsWithTheCallsReason(KEL_TreeItem_GetItem(root, "BadApply", NULL)),
          "an apply function whose call failed left its result as done");
    Check(failsInApply.applies == 1 && failsInApply.failedCalls == 1 && failsInApply.callbacksDone == 2,
          "the failing call in the apply function did not return to it with its failure value");
    Check(FailsWithTheCallsReason(KEL_TreeItem_GetItem(root, "AfterBadApply", NULL)),
          "a consumer of the failed result does not fail with its reason");

    /* With a translator that returns, as a ctypes client has one. */
    KEL_SetGlobalCppExceptionTranslator(Translate);
    Check(FailsWithTheCallsReason(KEL_TreeItem_GetItem(root, "BadCreate", NULL)),
          "a create function whose call failed left its result as done");
    Check(failsInCreate.creates == 1 && failsInCreate.failedCalls == 1 && failsInCreate.callbacksDone >= 1,
          "the failing call in the create function did not return to it with its failure value");
    Check(s_Translated >= 1 && strstr(s_LastTranslated, "KEL_TreeItem_GetName") != NULL,
          "the failing call inside the create function was not reported to the translator");

    s_Translated = 0;
    bool visited = KEL_TreeItem_VisitSuppliers(good, 0, VisitFailing);
    Check(!visited, "a visit whose callback's call failed answers that it went through");
    Check(s_Visits >= 1 && s_Visits == s_VisitsDone, "the failing call in the visitor did not return to it");
    Check(strstr(KEL_GetLastErrorMsg(), "KEL_TreeItem_GetName") != NULL, "the visit's failure lost its reason");

    KEL_TreeItem_SetAutoDelete(root);
    KEL_TreeItem_SetAutoDelete(works.holder);
    KEL_TreeItem_SetAutoDelete(failsInCreate.holder);
    KEL_TreeItem_SetAutoDelete(failsInApply.holder);
    for (int i = 0; i != 3; ++i)
        KEL_ClientDefinedOperator_Release(ops[i]);
    if (s_Failures)
        return 1;
    printf("client-callbacks: all checks hold\n");
    return 0;
}
