// Shapefiles: a main file of records (points, multi-points, arcs or polygons of parts) and an index file of
// record offsets. Coordinates are kept row first, as points are everywhere else.
#pragma once

#include "core/text/SharedStr.h"
#include "core/values/SequenceArray.h"
#include "core/values/Shapes.h"
#include "formats/common/FileData.h"

#include <cstdint>
#include <vector>

namespace kel {

class SafeFileWriterArray;

enum ShapeType : std::int32_t {
    ST_None = 0,
    ST_Point = 1,
    ST_Polyline = 3,
    ST_Polygon = 5,
    ST_MultiPoint = 8,
};

class ShpImp {
public:
    /// Reads and checks the main file and, when there is one, the index; false when the main file is missing.
    /// A record that leaves the file, a count or part start that does not fit the record, or an index whose
    /// count differs from the records raises an error that names the file.
    bool Open(WeakStr fileName, SafeFileWriterArray* writers);
    void Close();

    ShapeType GetShapeType() const { return m_ShapeType; }
    std::uint32_t NrRecords() const { return std::uint32_t(m_Records.size()); }
    /// The header's box as (min row, min col) and (max row, max col).
    DPoint BoxMin() const { return m_BoxMin; }
    DPoint BoxMax() const { return m_BoxMax; }

    /// The point of each record of [first, first + n) of a file of points; a null shape gives the undefined point.
    void ReadPoints(DPoint* points, std::uint32_t first, std::uint32_t n) const;
    /// The points of each record of a file of shapes other than points as one sequence: the parts one after
    /// another, then back over the starts of the parts before the last, so that the rings are joined. A null shape
    /// gives an empty sequence.
    void ReadSequences(sequence_array<DPoint>& shapes, std::uint32_t first, std::uint32_t n) const;

    /// Writes the main and the index file of points, each record one point; undefined points become null shapes.
    static void WritePoints(WeakStr fileName, SafeFileWriterArray* writers, const DPoint* points, std::uint32_t n);
    /// The same for sequences, each record one part, of arcs or polygons.
    static void WriteSequences(WeakStr fileName, SafeFileWriterArray* writers, const sequence_array<DPoint>& shapes,
                               ShapeType type);

private:
    struct Record {
        std::uint64_t m_Content; ///< offset of the shape type
        std::uint32_t m_Length;  ///< content bytes
    };
    /// Fails when [first, first + n) reaches beyond the records.
    void CheckRange(std::uint32_t first, std::uint32_t n) const;
    /// Parts and points of a record, checked.
    void PartsOf(const Record& record, std::int32_t& nrParts, std::int32_t& nrPoints, const char*& parts,
                 const char*& points) const;

    FileData m_File;
    std::vector<Record> m_Records;
    ShapeType m_ShapeType = ST_None;
    DPoint m_BoxMin{0, 0}, m_BoxMax{0, 0};
};

} // namespace kel
