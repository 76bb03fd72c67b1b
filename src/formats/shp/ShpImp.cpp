#include "formats/shp/ShpImp.h"

#include "core/errors/KelException.h"
#include "core/platform/PathNames.h"
#include "core/text/Format.h"
#include "core/values/ValueTraits.h"
#include "core/values/WholeWriteScope.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace kel {

namespace {

constexpr std::uint32_t c_HeaderSize = 100;
constexpr std::int32_t c_FileCode = 9994;
/// A point of a record: two little-endian doubles, X then Y.
constexpr std::uint64_t c_PointBytes = 16;

std::int32_t BigI32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return std::int32_t(__builtin_bswap32(v));
}
std::int32_t LittleI32(const char* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
double LittleF64(const char* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
void PutBig(std::string& out, std::int32_t v) {
    std::uint32_t b = __builtin_bswap32(std::uint32_t(v));
    out.append(reinterpret_cast<const char*>(&b), 4);
}
void PutLittle(std::string& out, std::int32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}
void PutLittle(std::string& out, double v) {
    out.append(reinterpret_cast<const char*>(&v), 8);
}

/// The rings of a polygon are joined by walking back over the starts of the rings before the last, so that the
/// holes close onto the outer ring: one point more for each ring after the first. The parts of an arc follow each
/// other and no more: a walk back would draw a line that the file does not hold. A shape without points is empty,
/// whatever parts it gives.
std::int32_t Bridges(std::int32_t shapeType, std::int32_t nrParts, std::int32_t nrPoints) {
    return shapeType == ST_Polygon && nrParts > 1 && nrPoints > 0 ? nrParts - 1 : 0;
}

/// A point as a shapefile keeps it, x first.
DPoint RowFirst(const char* p) {
    return DPoint(LittleF64(p + 8), LittleF64(p));
}

struct Box {
    double xmin = std::numeric_limits<double>::max(), ymin = xmin;
    double xmax = -std::numeric_limits<double>::max(), ymax = xmax;
    /// An undefined coordinate is no place: it widens neither side of the box, so that a point with one
    /// undefined coordinate still counts with the other.
    void Add(DPoint p) {
        if (value_traits<Float64>::IsDefined(p.second)) {
            xmin = std::min(xmin, p.second);
            xmax = std::max(xmax, p.second);
        }
        if (value_traits<Float64>::IsDefined(p.first)) {
            ymin = std::min(ymin, p.first);
            ymax = std::max(ymax, p.first);
        }
    }
    void Add(const Box& other) {
        xmin = std::min(xmin, other.xmin);
        xmax = std::max(xmax, other.xmax);
        ymin = std::min(ymin, other.ymin);
        ymax = std::max(ymax, other.ymax);
    }
    /// An empty box is written as it starts: the largest minimum and the smallest maximum.
    void Put(std::string& out) const {
        for (double v : {xmin, ymin, xmax, ymax})
            PutLittle(out, v);
    }
};

std::string FileHeader(ShapeType type, std::uint64_t bytes, const Box& box) {
    std::string h;
    PutBig(h, c_FileCode);
    for (int i = 0; i != 5; ++i)
        PutBig(h, 0);
    PutBig(h, std::int32_t(bytes / 2));
    PutLittle(h, 1000);
    PutLittle(h, std::int32_t(type));
    box.Put(h);
    for (int i = 0; i != 4; ++i)
        PutLittle(h, 0.0);
    return h;
}

/// Writes both files, the index after the main file; either failing drops both.
void WriteFiles(WeakStr fileName, SafeFileWriterArray* writers, ShapeType type, const std::string& records,
                const std::string& index, const Box& box) {
    SharedStr indexName = replaceFileExtension(fileName.c_str(), "shx");
    if (c_HeaderSize + records.size() > std::uint64_t(std::numeric_limits<std::int32_t>::max()) * 2)
        throwErrorF("ShpImp", "%s: the shapes exceed the 4 GB that a shapefile can hold", fileName);
    FileOut main(fileName, writers);
    FileOut shx(indexName, writers);
    main.Write(FileHeader(type, c_HeaderSize + records.size(), box));
    main.Write(records);
    shx.Write(FileHeader(type, c_HeaderSize + index.size(), box));
    shx.Write(index);
    FileOut::CommitTogether({&main, &shx});
}

} // namespace

bool ShpImp::Open(WeakStr fileName, SafeFileWriterArray* writers) {
    Close();
    if (!m_File.Open(fileName, writers))
        return false;
    if (m_File.size() < c_HeaderSize || BigI32(m_File.begin()) != c_FileCode)
        m_File.throwError("this is no shapefile");
    const char* h = m_File.begin();
    m_ShapeType = ShapeType(LittleI32(h + 32));
    // A file of null shapes only has no shape type to read its records by.
    if (m_ShapeType != ST_Point && m_ShapeType != ST_Polyline && m_ShapeType != ST_Polygon &&
        m_ShapeType != ST_MultiPoint)
        throwErrorF("Shp", "ShapeType %d in ShapeFile '%s' is not supported", int(m_ShapeType), fileName);
    m_BoxMin = DPoint(LittleF64(h + 44), LittleF64(h + 36));
    m_BoxMax = DPoint(LittleF64(h + 60), LittleF64(h + 52));
    std::uint64_t declared = std::uint64_t(std::uint32_t(BigI32(h + 24))) * 2;
    if (declared > m_File.size())
        m_File.throwError("the file is shorter than its header says");
    // Record by record, each numbered from 1 and stepped over by its content length.
    for (std::uint64_t at = c_HeaderSize; at < declared;) {
        const std::uint32_t number = std::uint32_t(m_Records.size()) + 1;
        if (at + 8 > declared)
            RecordError(number, "has a header that leaves the file");
        if (std::int32_t numbered = BigI32(h + at); numbered != std::int32_t(number))
            RecordError(number, mySSPrintF("is numbered %d (%s)", numbered,
                                           m_ShapeType == ST_Point ? "rhead.RecordNumber == m_Points.size()"
                                                                   : "rhead.RecordNumber == m_Polygons.size()")
                                    .c_str());
        std::int32_t words = BigI32(h + at + 4);
        if (words < 2 || at + 8 + std::uint64_t(words) * 2 > declared)
            RecordError(number, mySSPrintF("has a content length of %d words that leaves the file", words).c_str());
        m_Records.push_back(Record{at + 8, std::uint32_t(words) * 2, 0});
        m_Records.back().m_Points = CheckRecord(m_Records.back());
        at = m_Records.back().m_Content + m_Records.back().m_Length;
    }
    m_NrRecords = std::uint32_t(m_Records.size());
    ReadIndex(IndexFileName(fileName), writers);
    return true;
}

SharedStr ShpImp::IndexFileName(WeakStr fileName) {
    return replaceFileExtension(fileName.c_str(), "shx");
}

void ShpImp::ReadIndex(WeakStr indexName, SafeFileWriterArray* writers) {
    FileData index;
    if (!index.Open(indexName, writers))
        return;
    if (index.size() < c_HeaderSize)
        index.throwError("this is no shapefile index");
    // The header's count wins over the records read; it must fit the index file itself, 8 bytes an entry.
    const std::uint32_t words = std::uint32_t(BigI32(index.begin() + 24));
    if (words < c_HeaderSize / 2 || (words - c_HeaderSize / 2) % 4 != 0 || std::uint64_t(words) * 2 > index.size())
        index.throwError(mySSPrintF("the header gives a length of %u words to an index of %u bytes", words,
                                    std::uint64_t(index.size()))
                             .c_str());
    if (const std::uint32_t entries = (words - c_HeaderSize / 2) / 4; entries != 0)
        m_NrRecords = entries;
}

void ShpImp::Close() {
    m_File.Close();
    m_Records.clear();
    m_NrRecords = 0;
}

void ShpImp::RecordError(std::uint32_t number, const char* reason) const {
    m_File.throwError(mySSPrintF("record %u %s", number, reason).c_str());
}

std::uint32_t ShpImp::NumberOf(const Record& record) const {
    return std::uint32_t(&record - m_Records.data()) + 1;
}

std::uint32_t ShpImp::CheckRecord(const Record& record) const {
    const std::int32_t type = LittleI32(m_File.begin() + record.m_Content);
    // Every record of a file of points is a point; in other files a record's own type gives its layout, which
    // need not be the file's, and a null shape has no content beyond its type.
    if (m_ShapeType == ST_Point) {
        // A point that is not there is a null shape, of its type alone.
        if (type == ST_None && record.m_Length == 4)
            return 0;
        if (record.m_Length != 20)
            RecordError(
                NumberOf(record),
                mySSPrintF("is a point of %u bytes (rhead.ContentLength *2 == 4+2*8)", record.m_Length).c_str());
        if (type != ST_Point)
            RecordError(NumberOf(record), mySSPrintF("has shape type %d (IsPoint(shapeType))", type).c_str());
        return 0;
    }
    if (type == ST_None)
        return 0;
    if (type != ST_Polyline && type != ST_Polygon && type != ST_MultiPoint)
        RecordError(NumberOf(record),
                    mySSPrintF("has shape type %d, which is no arc, polygon or multi-point", type).c_str());
    std::int32_t nrParts, nrPoints;
    const char *parts, *points;
    PartsOf(record, nrParts, nrPoints, parts, points);
    return std::uint32_t(nrPoints + Bridges(type, nrParts, nrPoints));
}

void ShpImp::PartsOf(const Record& record, std::int32_t& nrParts, std::int32_t& nrPoints, const char*& parts,
                     const char*& points) const {
    const char* c = m_File.begin() + record.m_Content;
    const std::uint32_t number = NumberOf(record);
    const bool multiPoint = LittleI32(c) == ST_MultiPoint;
    const std::uint32_t header = multiPoint ? 40 : 44;
    if (record.m_Length < header)
        RecordError(number,
                    mySSPrintF("has a content length of %u bytes, too short for its counts", record.m_Length).c_str());
    nrParts = multiPoint ? 1 : LittleI32(c + 36);
    nrPoints = LittleI32(c + header - 4);
    parts = multiPoint ? nullptr : c + 44;
    // The counts must account for the content length exactly.
    const std::uint64_t partBytes = multiPoint ? 0 : 4 * std::uint64_t(std::max(nrParts, 0));
    points = c + header + partBytes;
    if (nrParts < 0 || nrPoints < 0 || header + partBytes + c_PointBytes * std::uint64_t(nrPoints) != record.m_Length)
        RecordError(number, mySSPrintF("gives %d parts and %d points, which do not fill its %u bytes", nrParts,
                                       nrPoints, record.m_Length)
                                .c_str());
    if (nrParts == 0 && nrPoints != 0)
        RecordError(number, mySSPrintF("has %d points but no parts", nrPoints).c_str());
    for (std::int32_t p = 0; parts && p != nrParts; ++p) {
        std::int32_t start = LittleI32(parts + 4 * std::size_t(p));
        std::int32_t previous = p ? LittleI32(parts + 4 * std::size_t(p - 1)) : 0;
        // Other programs write an empty shape as one part that starts at point 0, of no points.
        const bool outside = nrPoints == 0 ? start != 0 : start >= nrPoints;
        if ((p == 0 && start != 0) || start < previous || outside)
            RecordError(number, "has a part that starts outside its points");
    }
}

void ShpImp::CheckRange(std::uint32_t first, std::uint32_t n) const {
    if (std::uint64_t(first) + n > m_Records.size())
        m_File.throwError(mySSPrintF("holds %u shapes, fewer than the %u that its index counts or were asked for",
                                     std::uint32_t(m_Records.size()), std::uint32_t(std::uint64_t(first) + n))
                              .c_str());
}

void ShpImp::ReadPoints(DPoint* out, std::uint32_t first, std::uint32_t n) const {
    CheckRange(first, n);
    if (m_ShapeType != ST_Point)
        m_File.throwError("holds no points");
    for (std::uint32_t i = 0; i != n; ++i) {
        const char* c = m_File.begin() + m_Records[first + i].m_Content;
        out[i] = LittleI32(c) == ST_None ? UNDEFINED_VALUE<DPoint>() : RowFirst(c + 4);
    }
}

void ShpImp::ReadSequences(sequence_array<DPoint>& shapes, std::uint32_t first, std::uint32_t n) const {
    CheckRange(first, n);
    if (m_ShapeType == ST_Point)
        m_File.throwError("holds points, not shapes of parts");
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i != n; ++i)
        total += m_Records[first + i].m_Points;
    {
        // Exactly the points that follow, each written once: the buffer needs no clearing.
        WholeWriteScope wholeWrite;
        shapes.data_reserve(SizeT(std::min<std::uint64_t>(total, std::numeric_limits<SizeT>::max() / 2)));
    }
    std::vector<DPoint> shape; // one record's points, row first, in the buffer's place
    for (std::uint32_t i = 0; i != n; ++i) {
        const Record& record = m_Records[first + i];
        const char* c = m_File.begin() + record.m_Content;
        if (LittleI32(c) == ST_None) {
            shapes[i].clear();
            continue;
        }
        std::int32_t nrParts, nrPoints;
        const char *parts, *points;
        PartsOf(record, nrParts, nrPoints, parts, points);
        // Counted from the record as read, not as checked: a file changed meanwhile must not write out of bounds.
        const std::int32_t bridges = Bridges(LittleI32(c), nrParts, nrPoints);
        shape.resize(std::size_t(nrPoints) + std::size_t(bridges));
        for (std::int32_t k = 0; k != nrPoints; ++k)
            shape[k] = RowFirst(points + c_PointBytes * std::uint64_t(k));
        for (std::int32_t p = bridges - 1, k = nrPoints; p >= 0; --p, ++k)
            shape[k] = shape[LittleI32(parts + 4 * std::size_t(p))];
        shapes[i].assign(shape.data(), shape.data() + shape.size());
    }
}

void ShpImp::WritePoints(WeakStr fileName, SafeFileWriterArray* writers, const DPoint* points, std::uint32_t n) {
    std::string records, index;
    records.reserve(std::size_t(n) * 28);
    Box box;
    for (std::uint32_t i = 0; i != n; ++i) {
        // An undefined point is a null shape, which other programs take for a feature without a place rather
        // than for a point at -9999; it is left out of the box.
        if (!IsDefined(points[i])) {
            PutBig(index, std::int32_t((c_HeaderSize + records.size()) / 2));
            PutBig(index, 2);
            PutBig(records, std::int32_t(i + 1));
            PutBig(records, 2);
            PutLittle(records, std::int32_t(ST_None));
            continue;
        }
        PutBig(index, std::int32_t((c_HeaderSize + records.size()) / 2));
        PutBig(index, 10);
        PutBig(records, std::int32_t(i + 1));
        PutBig(records, 10);
        PutLittle(records, std::int32_t(ST_Point));
        PutLittle(records, points[i].second);
        PutLittle(records, points[i].first);
        box.Add(points[i]);
    }
    WriteFiles(fileName, writers, ST_Point, records, index, box);
}

void ShpImp::CheckSequences(WeakStr fileName, const sequence_array<DPoint>& shapes, ShapeType type) {
    // A shape that other readers would take for no arc or ring at all.
    for (SizeT i = 0, n = shapes.size(); i != n; ++i) {
        SA_ConstReference<DPoint> shape = shapes[i];
        if (!shape.IsDefined() || shape.empty())
            continue;
        if (type == ST_Polyline && shape.size() < 2)
            throwErrorF("ShpImp", "%s: element %u is an arc of one point, and an arc in a shapefile needs two",
                        fileName, std::uint64_t(i));
        if (type == ST_Polygon && shape.size() < 4)
            throwErrorF("ShpImp",
                        "%s: element %u is a polygon of %u points, and a ring in a shapefile needs four, the last "
                        "one the first",
                        fileName, std::uint64_t(i), std::uint64_t(shape.size()));
        if (type == ST_Polygon && shape[0] != shape[shape.size() - 1])
            throwErrorF("ShpImp",
                        "%s: element %u is a polygon that does not end at its first point, and a ring in a "
                        "shapefile must be closed",
                        fileName, std::uint64_t(i));
    }
}

void ShpImp::WriteSequences(WeakStr fileName, SafeFileWriterArray* writers, const sequence_array<DPoint>& shapes,
                            ShapeType type) {
    CheckSequences(fileName, shapes, type); // before anything is written
    std::string records, index;
    Box box;
    for (SizeT i = 0, n = shapes.size(); i != n; ++i) {
        SA_ConstReference<DPoint> shape = shapes[i];
        const bool defined = shape.IsDefined() && !shape.empty();
        const std::int32_t words =
            defined ? std::int32_t((44 + 4 + c_PointBytes * std::uint64_t(shape.size())) / 2) : (44 + 4) / 2;
        PutBig(index, std::int32_t((c_HeaderSize + records.size()) / 2));
        PutBig(index, words);
        PutBig(records, std::int32_t(i + 1));
        PutBig(records, words);
        if (!defined) {
            // A shape without points keeps the file's type, with a box of zeros and one part that starts at the
            // first point and holds none, which other readers take for an empty shape where a record of no parts
            // reads as no shape at all; it leaves the set's box as it is.
            PutLittle(records, std::int32_t(type));
            for (int k = 0; k != 4; ++k)
                PutLittle(records, 0.0);
            PutLittle(records, std::int32_t(1));
            PutLittle(records, std::int32_t(0));
            PutLittle(records, std::int32_t(0));
            continue;
        }
        Box own;
        for (DPoint p : shape)
            own.Add(p);
        box.Add(own);
        PutLittle(records, std::int32_t(type));
        own.Put(records);
        PutLittle(records, std::int32_t(1));
        PutLittle(records, std::int32_t(shape.size()));
        PutLittle(records, std::int32_t(0));
        for (DPoint p : shape) {
            PutLittle(records, p.second);
            PutLittle(records, p.first);
        }
    }
    WriteFiles(fileName, writers, type, records, index, box);
}

} // namespace kel
