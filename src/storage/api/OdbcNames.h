/* Table and column names of a database that an item links as an "odbc" storage, written as that database's
   driver quotes identifiers (inner quote characters doubled), so that a name such as Order or Group stays a name
   inside a statement. A table name takes the catalogue's spelling. The text is valid until the next call on the
   thread; an item without such a storage, or a database that cannot be reached, raises and gives "". */
#ifndef KEL_STORAGE_API_ODBCNAMES_H
#define KEL_STORAGE_API_ODBCNAMES_H

#include "core/api/ApiBase.h"

#ifdef __cplusplus
namespace kel {
class TreeItem;
}
typedef kel::TreeItem KEL_TreeItem;
#else
typedef struct KEL_TreeItem KEL_TreeItem;
#endif

KEL_EXTERN_C_BEGIN

KEL_EXPORT const char* STO_Odbc_QuoteTableName(const KEL_TreeItem* database, const char* table);
KEL_EXPORT const char* STO_Odbc_QuoteColumnName(const KEL_TreeItem* database, const char* column);

KEL_EXTERN_C_END

#endif
