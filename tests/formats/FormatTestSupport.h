// What the format tests share: a view port over a whole raster or a window of it, and file helpers.
#pragma once

#include "formats/common/ViewPortInfo.h"
#include "formats/odbc/OdbcImp.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <fstream>
#include <iterator>
#include <string>

namespace kel::test {

/// A view port with a public constructor: rows x cols cells of the grid, the first at raster (row0, col0).
struct Window : ViewPortInfo {
    Window(Int32 rows, Int32 cols, double row0 = 0, double col0 = 0, double rowFactor = 1, double colFactor = 1) {
        m_GridBegin = IPoint(0, 0);
        m_GridEnd = IPoint(rows, cols);
        m_Offset = DPoint(row0, col0);
        m_Factor = DPoint(rowFactor, colFactor);
    }
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// The connection string of an SQLite database file, which the driver makes when it is missing.
inline std::string SqliteConnection(const std::string& file) {
    return "Driver=SQLite3;Database=" + file;
}

/// Runs statements without result on the database.
inline void ExecuteSql(TDatabase& database, std::initializer_list<const char*> statements) {
    for (const char* sql : statements) {
        TRecordSet statement(&database);
        statement.CreateExecSQL(sql);
        statement.OpenLocked();
    }
}

inline void ExecuteSql(const std::string& file, std::initializer_list<const char*> statements) {
    TDatabase database("");
    database.SetDatasourceName(SqliteConnection(file).c_str());
    ExecuteSql(database, statements);
}

} // namespace kel::test
