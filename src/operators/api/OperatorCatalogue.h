/* The operator set written as XML on a structured writer: one operator, one group, or all groups, each with the
   class schema of its result and argument types. Errors, also of the writer, reach the host's translator. */
#ifndef KEL_OPERATORS_API_OPERATORCATALOGUE_H
#define KEL_OPERATORS_API_OPERATORCATALOGUE_H

#include "core/api/ApiBase.h"

#ifdef __cplusplus
namespace kel {
class OutStreamBase;
class AbstrOperGroup;
class Operator;
} // namespace kel
typedef kel::OutStreamBase KEL_CatalogueWriter;
typedef kel::AbstrOperGroup KEL_CatalogueGroup;
typedef kel::Operator KEL_CatalogueOperator;
#else
typedef struct KEL_CatalogueWriter KEL_CatalogueWriter;
typedef struct KEL_CatalogueGroup KEL_CatalogueGroup;
typedef struct KEL_CatalogueOperator KEL_CatalogueOperator;
#endif

KEL_EXTERN_C_BEGIN

KEL_EXPORT void XML_ReportOperator(KEL_CatalogueWriter* writer, const KEL_CatalogueOperator* oper);
KEL_EXPORT void XML_ReportOperGroup(KEL_CatalogueWriter* writer, const KEL_CatalogueGroup* group);
KEL_EXPORT void XML_ReportAllOperGroups(KEL_CatalogueWriter* writer);

KEL_EXTERN_C_END

#endif
