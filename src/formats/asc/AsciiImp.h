// ASCII grids: a header of labelled numbers (ncols, nrows, xllcorner or xllcenter, yllcorner or yllcenter,
// cellsize, an optional nodata_value) followed by nrows lines of ncols numbers, the top row first.
#pragma once

#include "core/text/SharedStr.h"
#include "core/values/ValueTraits.h"
#include "formats/common/FileData.h"
#include "formats/common/ViewPortInfo.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kel {

class SafeFileWriterArray;

class AsciiImp {
public:
    AsciiImp();
    ~AsciiImp();
    AsciiImp(const AsciiImp&) = delete;
    AsciiImp& operator=(const AsciiImp&) = delete;

    Int32 m_NrCols = 0;
    Int32 m_NrRows = 0;
    double m_XLLCorner = 0; ///< of the lower-left corner, also when the file gives the centre
    double m_YLLCorner = 0;
    double m_NoDataValue = -9999;

    void SetCellSize(double cellSize) { m_CellSize = cellSize; }
    double GetCellSize() const { return m_CellSize; }

    /// Opens the file and reads its header; a missing file answers false, a damaged header raises an error that
    /// names the file.
    bool OpenForRead(WeakStr fileName, SafeFileWriterArray* writers);
    void CopyHeaderInfoFrom(const AsciiImp& other);
    void Close();

    /// Fills the cells of the view port's grid range, row by row; cells outside the raster and cells that hold the
    /// NODATA number become `missing`. A file that ends early or holds what is no number raises an error that
    /// names the file. Refuses scaling.
    template <typename T>
    void ReadCells(T* cells, const ViewPortInfo& viewPort, T missing = UNDEFINED_VALUE<T>());

    /// Creates the file with the header and the first nrRows x nrCols of n cells, under the writers' working name.
    /// Missing cells are written as the NODATA number of the type: -9999, 65535 for UInt16, 4294967295 for UInt32
    /// and 18446744073709551615 for UInt64; 64-bit integers are written in full.
    template <typename T>
    void WriteCells(WeakStr fileName, SafeFileWriterArray* writers, const T* cells, std::uint32_t n) const;

private:
    void ReadHeader();
    /// The position of the first number of raster row r, found by parsing on from the furthest row known.
    const char* RowStart(Int32 row);
    [[noreturn]] void throwCellError(Int32 row) const;
    /// Whether a real of the cells is the NODATA number; a NODATA of "nan" marks the cells that are NaN.
    bool IsNoDataReal(double d) const { return d == m_NoDataValue || (std::isnan(d) && std::isnan(m_NoDataValue)); }
    void AppendHeader(std::string& out, const std::string& noData) const;

    FileData m_File;
    double m_CellSize = 1;
    std::vector<std::uint64_t> m_RowStarts; ///< offsets of the rows parsed so far
};

} // namespace kel
