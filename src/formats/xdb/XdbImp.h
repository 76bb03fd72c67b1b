// Tables of fixed-width text records: a header file that gives the number of rows, the number of header lines
// and per column its name, width and value type, and a data file of records at fixed offsets. Without a header
// file the caller sets the layout (the xyz point files). Columns are read whole; a column can be appended.
#pragma once

#include "core/text/SharedStr.h"
#include "core/values/ValueTraits.h"
#include "formats/common/FileData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kel {

class SafeFileWriterArray;

struct XdbColumnInfo {
    std::string m_Name;
    std::uint32_t m_Offset = 0;
    std::uint32_t m_Width = 0;
    ValueClassID m_Type = ValueClassID(51);
};

class XdbImp {
public:
    std::vector<XdbColumnInfo> m_Columns;
    std::int32_t m_NrRows = -1; ///< -1: from the data file's size
    std::uint32_t m_NrHeaderLines = 0;
    std::uint32_t m_EolLength = 2;
    std::uint32_t m_RecordWidth = 0;

    /// Opens the table; with a header file its layout replaces the fields above. False for a missing table (its
    /// header file, or without one its data file), an error that names the file for a damaged one (a record
    /// without its line end included) and for a header whose data file is missing.
    bool OpenForRead(WeakStr fileName, SafeFileWriterArray* writers, const char* dataExtension, bool hasHeader);
    std::int32_t NrOfRows() const { return m_NrRows; }
    int ColIndex(std::string_view name) const;

    /// Reads n values of a column of type UInt32, Int32, Float32 or Float64 into T; a field that holds no number
    /// is undefined.
    template <typename T>
    void ReadColumn(T* values, std::uint32_t n, int column) const;

    /// Adds a column of zeros (the table is made when missing); false when it exists already.
    static bool AppendColumn(WeakStr fileName, SafeFileWriterArray* writers, const char* dataExtension,
                             std::string_view name, std::uint32_t width, ValueClassID type, std::uint32_t rowCount,
                             bool hasHeader);
    /// Writing the values of a column is not available; raises an error.
    [[noreturn]] static void WriteColumn();

    static SharedStr DataFileName(WeakStr fileName, const char* dataExtension);

private:
    void ReadHeader(const FileData& header);
    std::string HeaderText() const;

    FileData m_Data;
    std::uint64_t m_HeaderBytes = 0;
};

} // namespace kel
