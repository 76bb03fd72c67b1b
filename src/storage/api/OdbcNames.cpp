#include "storage/api/OdbcNames.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/ExportFrame.h"
#include "core/objects/CheckedHandle.h"
#include "core/text/SharedStr.h"
#include "formats/odbc/OdbcImp.h"
#include "storage/odbc/ODBCStorageManager.h"
#include "tree/items/TreeItem.h"

#include <string>

using namespace kel;

namespace {

/// The texts handed out as borrowed pointers live until the next call on the thread.
const char* Keep(std::string text) {
    thread_local std::string kept;
    kept = std::move(text);
    return kept.c_str();
}

/// The connection of the database that the item links; raises for an item without an "odbc" storage of its own.
TDatabase& DatabaseOf(const TreeItem* item) {
    auto* manager = dynamic_cast<ODBCStorageManager*>(item->GetStorageManager());
    if (!manager)
        item->throwItemError("has no odbc storage of its own");
    return manager->Database(item);
}

} // namespace

const char* STO_Odbc_QuoteTableName(const KEL_TreeItem* database, const char* table) {
    return ExportFrame(
        [&] {
            ObjectContextHandle context(database, "STO_Odbc_QuoteTableName");
            KEL_HANDLE(database);
            TDatabase& connection = DatabaseOf(database);
            return Keep(connection.Quote(connection.CatalogueName(table ? table : "")));
        },
        "");
}

const char* STO_Odbc_QuoteColumnName(const KEL_TreeItem* database, const char* column) {
    return ExportFrame(
        [&] {
            ObjectContextHandle context(database, "STO_Odbc_QuoteColumnName");
            KEL_HANDLE(database);
            return Keep(DatabaseOf(database).Quote(column ? column : ""));
        },
        "");
}
