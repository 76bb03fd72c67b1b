#include "formats/asc/AsciiImp.h"

#include "core/errors/KelException.h"
#include "core/text/Format.h"
#include "core/values/Convert.h"
#include "formats/common/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kel {

namespace {

/// Written text is handed to the file in pieces of about this size.
constexpr std::size_t c_WriteChunkBytes = std::size_t(1) << 16;

/// The six fields of a header, which an unknown label takes by its position, and the height of cells that are not
/// square, which some writers give beside their width.
enum HeaderField { HF_NrCols, HF_NrRows, HF_XLL, HF_YLL, HF_CellSize, HF_NoData, HF_Count, HF_CellHeight = HF_Count };

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool EqualNoCase(std::string_view a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // Only letters have a case: the underscore of NODATA_value is no capital.
    for (std::size_t i = 0; i != n; ++i)
        if ((a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] | 0x20) : a[i]) != b[i])
            return false;
    return true;
}

/// The field that a label names; -1 for an unknown label, which then counts by its position.
int FieldOfLabel(std::string_view label, bool& isCentre) {
    isCentre = false;
    if (EqualNoCase(label, "ncols"))
        return HF_NrCols;
    if (EqualNoCase(label, "nrows"))
        return HF_NrRows;
    if (EqualNoCase(label, "xllcorner"))
        return HF_XLL;
    if (EqualNoCase(label, "yllcorner"))
        return HF_YLL;
    if (EqualNoCase(label, "xllcenter") || EqualNoCase(label, "xllcentre")) {
        isCentre = true;
        return HF_XLL;
    }
    if (EqualNoCase(label, "yllcenter") || EqualNoCase(label, "yllcentre")) {
        isCentre = true;
        return HF_YLL;
    }
    if (EqualNoCase(label, "cellsize") || EqualNoCase(label, "dx"))
        return HF_CellSize;
    if (EqualNoCase(label, "dy"))
        return HF_CellHeight;
    if (EqualNoCase(label, "nodata_value"))
        return HF_NoData;
    return -1;
}

/// A header number as "%lf" writes it, six decimals, when that reads back to the same value; else the shortest
/// text that does, so that no corner or cell size is rounded away.
std::string HeaderNumber(double value) {
    std::string text = mySSPrintF("%lf", value).c_str();
    const char* stop = nullptr;
    if (ReadScanfDouble(text.data(), text.data() + text.size(), &stop) == value)
        return text;
    text.clear();
    AppendShortest(text, value);
    return text;
}

/// A real of the file as a cell of type T. A Float32 cell takes the float nearest to the number, as a text written
/// for a float reads back: the shortest text of the largest float, 3.4028235e+38, lies just beyond it as a double,
/// and taken as a double beyond the range it would be undefined. What rounds beyond the largest float stays so.
template <typename T>
T RealCell(double d) {
    if constexpr (std::is_same_v<T, Float32>) {
        constexpr double roundsToLargest = double(std::numeric_limits<Float32>::max()) + 0x1p103;
        if (std::fabs(d) < roundsToLargest)
            return static_cast<Float32>(d);
    }
    return convert<T>(d);
}

/// The number that marks missing cells in a file of cells of type T, as its text. Unsigned 64-bit cells take their
/// own undefined value, in full: every lower number, 4294967295 too, is a value that such a cell may hold.
template <typename T>
std::string NoDataTextOf() {
    std::string text;
    if constexpr (std::is_floating_point_v<T>)
        text = HeaderNumber(-9999.0);
    else if constexpr (std::is_same_v<T, UInt16>)
        AppendShortest(text, 65535.0);
    else if constexpr (std::is_same_v<T, UInt32>)
        AppendShortest(text, 4294967295.0);
    else if constexpr (std::is_same_v<T, UInt64>)
        AppendShortest(text, UNDEFINED_VALUE<UInt64>());
    else
        AppendShortest(text, -9999.0);
    return text;
}

/// Whether an integer of the cells is the header's NODATA number, compared exactly: the numbers of 64-bit cells
/// near their largest value round to the same double, and only the one that the header names is missing.
template <typename W>
bool IsNoDataNumber(W number, double noData) {
    // 2^63 or 2^64: the header's text of the largest value reads back so
    constexpr double beyond = double(std::numeric_limits<W>::max());
    if (noData >= beyond)
        return number == std::numeric_limits<W>::max();
    return double(number) == noData && W(noData) == number;
}

/// Whether the word at p is the text of an infinite or NaN cell rather than a header label: the first row may start
/// so.
bool StartsNonFinite(const char* p, const char* end) {
    const char* stop = p;
    ReadRealText(p, end, &stop);
    return stop != p && (stop == end || IsBlank(*stop) || *stop == '\0');
}

/// Reads a real of the header as scanf does, an infinity or a NaN too; stop is begin when no number starts there.
double ReadHeaderReal(const char* begin, const char* end, const char** stop) {
    const char* p = SkipBlanks(begin, end);
    if (p != end && *p == '+')
        ++p;
    const char* after = p;
    double value = ReadRealText(p, end, &after);
    *stop = after == p ? begin : after;
    return value;
}

template <typename T>
constexpr bool is_integer_cell = std::is_integral_v<T>;

} // namespace

AsciiImp::AsciiImp() = default;
AsciiImp::~AsciiImp() = default;

bool AsciiImp::OpenForRead(WeakStr fileName, SafeFileWriterArray* writers) {
    Close();
    if (!m_File.Open(fileName, writers))
        return false;
    ReadHeader();
    return true;
}

void AsciiImp::Close() {
    m_File.Close();
    m_RowStarts.clear();
}

void AsciiImp::CopyHeaderInfoFrom(const AsciiImp& other) {
    m_NrCols = other.m_NrCols;
    m_NrRows = other.m_NrRows;
    m_XLLCorner = other.m_XLLCorner;
    m_YLLCorner = other.m_YLLCorner;
    m_CellSize = other.m_CellSize;
    m_NoDataValue = other.m_NoDataValue;
}

void AsciiImp::ReadHeader() {
    const char* p = m_File.begin();
    const char* end = m_File.end();
    double values[HF_Count + 1] = {0, 0, 0, 0, 1, -9999, 1};
    bool seen[HF_Count + 1] = {};
    bool centre[HF_Count + 1] = {};
    for (int position = 0;; ++position) {
        p = SkipBlanks(p, end);
        if (p == end || !IsLetter(*p) || StartsNonFinite(p, end))
            break;
        const char* labelEnd = p;
        while (labelEnd != end && !IsBlank(*labelEnd))
            ++labelEnd;
        bool isCentre = false;
        int field = FieldOfLabel(std::string_view(p, labelEnd - p), isCentre);
        if (field < 0 && position >= HF_Count)
            m_File.throwError("the header holds more than six lines");
        if (field < 0)
            field = position;
        const char* valueBegin = SkipBlanks(labelEnd, end);
        const char* stop = nullptr;
        // The NODATA number of a grid of reals may be "nan", as the cells that it marks are written.
        double value =
            field == HF_NoData ? ReadHeaderReal(valueBegin, end, &stop) : ReadScanfDouble(valueBegin, end, &stop);
        if (stop == valueBegin || (stop != end && !IsBlank(*stop)))
            m_File.throwError("a header value is no number");
        values[field] = value;
        seen[field] = true;
        centre[field] = isCentre;
        p = stop;
    }
    if (!seen[HF_NrCols] || !seen[HF_NrRows])
        m_File.throwError("the header lacks ncols or nrows");
    double cols = values[HF_NrCols], rows = values[HF_NrRows];
    constexpr double maxCount = std::numeric_limits<Int32>::max();
    if (!(cols >= 1 && cols <= maxCount && cols == Int32(cols)) ||
        !(rows >= 1 && rows <= maxCount && rows == Int32(rows)))
        m_File.throwError("ncols and nrows must be positive integers");
    m_NrCols = Int32(cols);
    m_NrRows = Int32(rows);
    // Every cell takes at least one character and a separator: a larger grid cannot be in the file.
    std::uint64_t remaining = std::uint64_t(end - p);
    if (std::uint64_t(m_NrCols) * std::uint64_t(m_NrRows) > remaining / 2 + 1)
        m_File.throwError("the file is too short for the grid that its header declares");
    m_CellSize = values[HF_CellSize];
    if (!(m_CellSize > 0))
        m_File.throwError("cellsize must be positive");
    // A grid's cells are read as squares: cells of another height would be put in other places than the file's.
    if (seen[HF_CellHeight] && values[HF_CellHeight] != m_CellSize)
        m_File.throwError(mySSPrintF("the cells are %g wide and %g high; only square cells are read", m_CellSize,
                                     values[HF_CellHeight])
                              .c_str());
    m_XLLCorner = values[HF_XLL] - (centre[HF_XLL] ? m_CellSize / 2 : 0);
    m_YLLCorner = values[HF_YLL] - (centre[HF_YLL] ? m_CellSize / 2 : 0);
    m_NoDataValue = values[HF_NoData];
    m_RowStarts.assign(1, std::uint64_t(p - m_File.begin()));
}

void AsciiImp::throwCellError(Int32 row) const {
    m_File.throwError(mySSPrintF("row %d is cut short or holds what is no number", row).c_str());
}

const char* AsciiImp::RowStart(Int32 row) {
    const char* end = m_File.end();
    while (m_RowStarts.size() <= std::size_t(row)) {
        const char* p = m_File.begin() + m_RowStarts.back();
        for (Int32 c = 0; c != m_NrCols; ++c) {
            p = SkipBlanks(p, end);
            if (p == end)
                throwCellError(Int32(m_RowStarts.size() - 1));
            while (p != end && !IsBlank(*p))
                ++p;
        }
        m_RowStarts.push_back(std::uint64_t(p - m_File.begin()));
    }
    return m_File.begin() + m_RowStarts[row];
}

template <typename T>
void AsciiImp::ReadCells(T* cells, const ViewPortInfo& viewPort, T missing) {
    if (!m_File.IsOpen())
        throwKelErrD("AsciiImp::ReadCells: no file is open");
    if (viewPort.IsResizing())
        m_File.throwError("an ASCII grid cannot be read with another cell size");
    const Int32 nrRows = viewPort.NrRows(), nrCols = viewPort.NrCols();
    const char* end = m_File.end();
    std::vector<T> row(static_cast<std::size_t>(m_NrCols));
    for (Int32 r = 0; r != nrRows; ++r, cells += nrCols) {
        std::int64_t rasterRow = viewPort.RasterRow(r);
        if (rasterRow < 0 || rasterRow >= m_NrRows) {
            std::fill_n(cells, nrCols, missing);
            continue;
        }
        const char* p = RowStart(Int32(rasterRow));
        for (Int32 c = 0; c != m_NrCols; ++c) {
            p = SkipBlanks(p, end);
            if (p != end && *p == '+')
                ++p;
            const char* stop = p;
            T value;
            if constexpr (is_integer_cell<T>) {
                WideInteger<T> number = ReadWideInteger<T>(p, end, &stop);
                // A real, an infinity or a NaN among integers: what the type cannot hold is undefined.
                if (stop == p || (stop != end && (*stop == '.' || *stop == 'e' || *stop == 'E'))) {
                    double d = ReadRealText(p, end, &stop);
                    value = IsNoDataReal(d) ? missing : convert<T>(d);
                } else
                    value = IsNoDataNumber(number, m_NoDataValue) ? missing : convert<T>(number);
            } else {
                // The cells of an infinite or NaN value are written "inf", "-inf" or "nan", as scanf reads them.
                double d = ReadRealText(p, end, &stop);
                value = IsNoDataReal(d) ? missing : KeepNonFinite<T>(d, RealCell<T>(d));
            }
            if (stop == p || (stop != end && !IsBlank(*stop) && *stop != '\0'))
                throwCellError(Int32(rasterRow));
            row[c] = value;
            p = stop;
        }
        if (std::size_t(rasterRow + 1) == m_RowStarts.size())
            m_RowStarts.push_back(std::uint64_t(p - m_File.begin()));
        // Values after the last cell mean that the header's size is not the file's: every row would be read
        // shifted against the one before. Zero bytes or an end-of-file character may close the text.
        const char* rest = SkipBlanks(p, end);
        if (rasterRow + 1 == m_NrRows && rest != end && *rest != '\0' && *rest != '\x1a')
            m_File.throwError(mySSPrintF("the file holds more values than the %d columns and %d rows of its header",
                                         m_NrCols, m_NrRows)
                                  .c_str());
        for (Int32 c = 0; c != nrCols; ++c) {
            std::int64_t rasterCol = viewPort.RasterCol(c);
            cells[c] = rasterCol >= 0 && rasterCol < m_NrCols ? row[rasterCol] : missing;
        }
    }
}

void AsciiImp::AppendHeader(std::string& out, const std::string& noData) const {
    // The labels are padded as other readers of the format expect them.
    out += mySSPrintF("ncols        %d\n", m_NrCols).c_str();
    out += mySSPrintF("nrows        %d\n", m_NrRows).c_str();
    out += "xllcorner     " + HeaderNumber(m_XLLCorner) + "\n";
    out += "yllcorner     " + HeaderNumber(m_YLLCorner) + "\n";
    out += "cellsize      " + HeaderNumber(m_CellSize) + "\n";
    out += "NODATA_value  " + noData + "\n";
}

template <typename T>
void AsciiImp::WriteCells(WeakStr fileName, SafeFileWriterArray* writers, const T* cells, std::uint32_t n) const {
    FileOut out(fileName, writers);
    std::string text;
    AppendHeader(text, NoDataTextOf<T>());
    // Undefined cells as the integer of the header's number, reals as the shortest text that reads back to it.
    std::string noData;
    if constexpr (std::is_floating_point_v<T>)
        AppendShortest(noData, -9999.0);
    else
        noData = NoDataTextOf<T>();
    std::uint64_t total = std::min<std::uint64_t>(n, std::uint64_t(m_NrRows) * std::uint64_t(m_NrCols));
    for (std::uint64_t i = 0; i != total; ++i) {
        T v = cells[i];
        // 64-bit values are written in full: the text has room for every digit, and the reader takes them back.
        if (value_traits<T>::IsDefined(v))
            AppendShortest(text, v);
        else
            text += noData;
        // Every value is followed by a blank, the last of a row too, and a row by its line end.
        text += ' ';
        if ((i + 1) % std::uint64_t(m_NrCols) == 0)
            text += '\n';
        if (text.size() > c_WriteChunkBytes) {
            out.Write(text);
            text.clear();
        }
    }
    out.Write(text);
    out.Commit();
}

// NOLINTBEGIN(bugprone-macro-parentheses): a type in parentheses is no type here
#define KEL_ASCII_CELLS(T)                                                                                             \
    template void AsciiImp::ReadCells<T>(T*, const ViewPortInfo&, T);                                                  \
    template void AsciiImp::WriteCells<T>(WeakStr, SafeFileWriterArray*, const T*, std::uint32_t) const;
KEL_ASCII_CELLS(UInt8)
KEL_ASCII_CELLS(Int8)
KEL_ASCII_CELLS(UInt16)
KEL_ASCII_CELLS(Int16)
KEL_ASCII_CELLS(UInt32)
KEL_ASCII_CELLS(Int32)
KEL_ASCII_CELLS(UInt64)
KEL_ASCII_CELLS(Int64)
KEL_ASCII_CELLS(Float32)
KEL_ASCII_CELLS(Float64)
#undef KEL_ASCII_CELLS
// NOLINTEND(bugprone-macro-parentheses)

} // namespace kel
