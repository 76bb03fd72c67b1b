/* Parse results: calculators that a client makes from an expression text in the context of an item, to check
   the expression, see its symbolic form and make or calculate its result item. */
#ifndef KEL_API_PARSE_RESULT_H
#define KEL_API_PARSE_RESULT_H

#include "core/api/ApiBase.h"
#include "core/api/Objects.h"

#ifdef __cplusplus
namespace kel {
class AbstrCalculator;
class LispObj;
class TreeItem;
} // namespace kel
typedef kel::TreeItem KEL_TreeItem;
typedef kel::AbstrCalculator KEL_ParseResult;
typedef kel::LispObj KEL_LispObj;
#else
typedef struct KEL_TreeItem KEL_TreeItem;
typedef struct KEL_ParseResult KEL_ParseResult;
typedef struct KEL_LispObj KEL_LispObj;
#endif

KEL_EXTERN_C_BEGIN

/* The property's text of the item (or of the items it refers to), with a text that begins with "=" evaluated in
   the item's context; a new string that the caller releases, null on failure. */
KEL_EXPORT KEL_IString* KEL_TreeItem_PropertyValue(const KEL_TreeItem* item, const KEL_PropDef* def);

/* A new parse result of the expression in the context of the item, released with KEL_ParseResult_Release; with
   contextIsTarget the expression is the item's own rule, which a compound expression fills. Null on failure. */
KEL_EXPORT KEL_ParseResult* KEL_TreeItem_CreateParseResult(const KEL_TreeItem* context, const char* expr,
                                                           bool contextIsTarget);
/* The item's own calculator, which the caller does not own; null when it has none. */
KEL_EXPORT KEL_ParseResult* KEL_TreeItem_GetParseResult(const KEL_TreeItem* item);

/* Gives up the caller's count; the parse result goes when nobody else holds it. Only a count that
   KEL_TreeItem_CreateParseResult gave is the caller's: an item's own calculator, or a parse result given back
   already, is refused. */
KEL_EXPORT void KEL_ParseResult_Release(KEL_ParseResult* self);
KEL_EXPORT bool KEL_ParseResult_CheckSyntax(const KEL_ParseResult* self);
/* True also after a failure of the call itself. */
KEL_EXPORT bool KEL_ParseResult_HasFailed(const KEL_ParseResult* self);
/* Valid while the parse result keeps its failure; the last error text when the call fails. */
KEL_EXPORT const char* KEL_ParseResult_GetFailReason(const KEL_ParseResult* self);
/* The expression in function-call form, rewritten or as parsed; valid until the next call. */
KEL_EXPORT const char* KEL_ParseResult_GetAsSLispExpr(const KEL_ParseResult* self, bool rewritten);
/* The expression object, not counted for the caller. */
KEL_EXPORT const KEL_LispObj* KEL_ParseResult_GetAsLispObj(const KEL_ParseResult* self, bool rewritten);
/* The result item without its data; null on failure. */
KEL_EXPORT const KEL_TreeItem* KEL_ParseResult_CreateResultingTreeItem(const KEL_ParseResult* self);
/* Checks the result against the target's class (any class without target) and unifies the target with it. */
KEL_EXPORT bool KEL_ParseResult_CheckResultingTreeItem(const KEL_ParseResult* self, const KEL_TreeItem* target);
/* The result item with its data; null on failure or while the work is suspended. */
KEL_EXPORT const KEL_TreeItem* KEL_ParseResult_CalculateResultingData(const KEL_ParseResult* self);

KEL_EXTERN_C_END

#endif
