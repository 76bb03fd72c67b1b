#include "formats/shp/ShpImp.h"

#include "core/errors/KelException.h"
#include "core/platform/PathNames.h"
#include "core/text/Format.h"
#include "core/values/ValueTraits.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace kel {

namespace {

constexpr std::uint32_t c_HeaderSize = 100;
constexpr std::int32_t c_FileCode = 9994;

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

/// A point as a shapefile keeps it, x first.
DPoint RowFirst(const char* p) {
    return DPoint(LittleF64(p + 8), LittleF64(p));
}

struct Box {
    double xmin = std::numeric_limits<double>::max(), ymin = xmin;
    double xmax = -std::numeric_limits<double>::max(), ymax = xmax;
    void Add(DPoint p) {
        xmin = std::min(xmin, p.second);
        xmax = std::max(xmax, p.second);
        ymin = std::min(ymin, p.first);
        ymax = std::max(ymax, p.first);
    }
    bool Empty() const { return xmin > xmax; }
    void Put(std::string& out) const {
        for (double v : {Empty() ? 0 : xmin, Empty() ? 0 : ymin, Empty() ? 0 : xmax, Empty() ? 0 : ymax})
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
    if (m_ShapeType != ST_None && m_ShapeType != ST_Point && m_ShapeType != ST_Polyline && m_ShapeType != ST_Polygon &&
        m_ShapeType != ST_MultiPoint)
        throwErrorF("Shp", "ShapeType %d in ShapeFile '%s' is not supported", int(m_ShapeType), fileName);
    m_BoxMin = DPoint(LittleF64(h + 44), LittleF64(h + 36));
    m_BoxMax = DPoint(LittleF64(h + 60), LittleF64(h + 52));
    std::uint64_t declared = std::uint64_t(std::uint32_t(BigI32(h + 24))) * 2;
    if (declared > m_File.size())
        m_File.throwError("the file is shorter than its header says");
    // Record by record, each stepped over by its content length.
    for (std::uint64_t at = c_HeaderSize; at < declared;) {
        if (at + 8 > declared)
            m_File.throwError("a record header leaves the file");
        std::int32_t words = BigI32(h + at + 4);
        if (words < 2 || at + 8 + std::uint64_t(words) * 2 > declared)
            m_File.throwError(mySSPrintF("record %d leaves the file", int(m_Records.size())).c_str());
        Record record{at + 8, std::uint32_t(words) * 2};
        std::int32_t type = LittleI32(h + record.m_Content);
        if (type != ST_None && type != m_ShapeType)
            m_File.throwError(mySSPrintF("record %d has shape type %d", int(m_Records.size()), type).c_str());
        std::uint32_t needed = m_ShapeType == ST_Point ? 20 : 40;
        if (type != ST_None && record.m_Length < needed)
            m_File.throwError(mySSPrintF("record %d is too short", int(m_Records.size())).c_str());
        m_Records.push_back(record);
        at = record.m_Content + record.m_Length;
    }
    for (const Record& record : m_Records)
        if (LittleI32(h + record.m_Content) != ST_None && m_ShapeType != ST_Point) {
            std::int32_t nrParts, nrPoints;
            const char *parts, *points;
            PartsOf(record, nrParts, nrPoints, parts, points);
        }
    FileData index;
    SharedStr indexName = replaceFileExtension(fileName.c_str(), "shx");
    if (index.Open(indexName, writers)) {
        std::uint64_t entries = index.size() < c_HeaderSize ? 0 : (index.size() - c_HeaderSize) / 8;
        if (index.size() < c_HeaderSize || entries != m_Records.size())
            index.throwError(
                mySSPrintF("the index holds %d entries for %d shapes", int(entries), int(m_Records.size())).c_str());
    }
    return true;
}

void ShpImp::Close() {
    m_File.Close();
    m_Records.clear();
}

void ShpImp::PartsOf(const Record& record, std::int32_t& nrParts, std::int32_t& nrPoints, const char*& parts,
                     const char*& points) const {
    const char* c = m_File.begin() + record.m_Content;
    const int record_no = int(&record - m_Records.data());
    if (m_ShapeType == ST_MultiPoint) {
        nrParts = 0;
        nrPoints = LittleI32(c + 36);
        parts = nullptr;
        points = c + 40;
    } else {
        if (record.m_Length < 44)
            m_File.throwError(mySSPrintF("record %d is too short", record_no).c_str());
        nrParts = LittleI32(c + 36);
        nrPoints = LittleI32(c + 40);
        parts = c + 44;
        points = nrParts >= 0 ? parts + 4 * std::uint64_t(nrParts) : parts;
    }
    std::uint64_t header = std::uint64_t(points - c);
    if (nrParts < 0 || nrPoints < 0 || header + 16 * std::uint64_t(nrPoints) > record.m_Length)
        m_File.throwError(mySSPrintF("the counts of record %d do not fit its length", record_no).c_str());
    for (std::int32_t p = 0; p != nrParts; ++p) {
        std::int32_t start = LittleI32(parts + 4 * std::size_t(p));
        std::int32_t previous = p ? LittleI32(parts + 4 * std::size_t(p - 1)) : 0;
        if ((p == 0 && start != 0) || start < previous || start >= nrPoints)
            m_File.throwError(mySSPrintF("a part of record %d starts outside its points", record_no).c_str());
    }
}

void ShpImp::CheckRange(std::uint32_t first, std::uint32_t n) const {
    if (std::uint64_t(first) + n > m_Records.size())
        m_File.throwError("fewer shapes than asked for");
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
        total += m_Records[first + i].m_Length / 16 + 1;
    shapes.data_reserve(SizeT(std::min<std::uint64_t>(total, std::numeric_limits<SizeT>::max() / 2)));
    for (std::uint32_t i = 0; i != n; ++i) {
        const Record& record = m_Records[first + i];
        const char* c = m_File.begin() + record.m_Content;
        SA_Reference<DPoint> shape = shapes[i];
        if (LittleI32(c) == ST_None) {
            shape.clear();
            continue;
        }
        std::int32_t nrParts, nrPoints;
        const char *parts, *points;
        PartsOf(record, nrParts, nrPoints, parts, points);
        const std::int32_t bridges = nrParts > 1 ? nrParts - 1 : 0;
        shape.resize(SizeT(nrPoints + bridges));
        DPoint* out = shape.begin();
        for (std::int32_t k = 0; k != nrPoints; ++k)
            out[k] = RowFirst(points + 16 * std::uint64_t(k));
        for (std::int32_t p = nrParts - 2, k = nrPoints; p >= 0; --p, ++k)
            out[k] = out[LittleI32(parts + 4 * std::size_t(p))];
    }
}

void ShpImp::WritePoints(WeakStr fileName, SafeFileWriterArray* writers, const DPoint* points, std::uint32_t n) {
    std::string records, index;
    records.reserve(std::size_t(n) * 28);
    Box box;
    for (std::uint32_t i = 0; i != n; ++i) {
        bool defined = value_traits<DPoint>::IsDefined(points[i]);
        PutBig(index, std::int32_t((c_HeaderSize + records.size()) / 2));
        PutBig(index, defined ? 10 : 2);
        PutBig(records, std::int32_t(i + 1));
        PutBig(records, defined ? 10 : 2);
        PutLittle(records, std::int32_t(defined ? ST_Point : ST_None));
        if (defined) {
            PutLittle(records, points[i].second);
            PutLittle(records, points[i].first);
            box.Add(points[i]);
        }
    }
    WriteFiles(fileName, writers, ST_Point, records, index, box);
}

void ShpImp::WriteSequences(WeakStr fileName, SafeFileWriterArray* writers, const sequence_array<DPoint>& shapes,
                            ShapeType type) {
    std::string records, index;
    Box box;
    for (SizeT i = 0, n = shapes.size(); i != n; ++i) {
        SA_ConstReference<DPoint> shape = shapes[i];
        const bool defined = shape.IsDefined() && !shape.empty();
        const std::int32_t words = defined ? std::int32_t((44 + 4 + 16 * std::uint64_t(shape.size())) / 2) : 2;
        PutBig(index, std::int32_t((c_HeaderSize + records.size()) / 2));
        PutBig(index, words);
        PutBig(records, std::int32_t(i + 1));
        PutBig(records, words);
        if (!defined) {
            PutLittle(records, std::int32_t(ST_None));
            continue;
        }
        Box own;
        for (DPoint p : shape)
            own.Add(p);
        box.Add(DPoint(own.ymin, own.xmin));
        box.Add(DPoint(own.ymax, own.xmax));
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
