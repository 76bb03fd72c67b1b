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
    /// A header shape type other than 1, 3, 5 or 8 is refused. A record numbered out of turn, one that leaves the
    /// file, a record of a file of points that is no point, counts that do not fill its content length or a part
    /// start outside its points raise an error that names the file and the record; an index header whose length
    /// does not fit the index raises one that names the index. In files of other shapes each record is read by
    /// its own shape type.
    bool Open(WeakStr fileName, SafeFileWriterArray* writers);
    void Close();

    ShapeType GetShapeType() const { return m_ShapeType; }
    /// The count of the index header when there is an index and it counts any, else the number of records read.
    /// Reading more shapes than the main file holds fails.
    std::uint32_t NrRecords() const { return m_NrRecords; }
    /// The header's box as (min row, min col) and (max row, max col).
    DPoint BoxMin() const { return m_BoxMin; }
    DPoint BoxMax() const { return m_BoxMax; }

    /// The point of each record of [first, first + n) of a file of points.
    void ReadPoints(DPoint* points, std::uint32_t first, std::uint32_t n) const;
    /// The points of each record of a file of shapes other than points as one sequence: the parts one after
    /// another; for a polygon then back over the starts of the rings before the last, so that the rings are
    /// joined. A null shape gives an empty sequence.
    void ReadSequences(sequence_array<DPoint>& shapes, std::uint32_t first, std::uint32_t n) const;

    /// Writes the main and the index file of points, each record one point, an undefined coordinate as it is;
    /// undefined coordinates widen no box.
    static void WritePoints(WeakStr fileName, SafeFileWriterArray* writers, const DPoint* points, std::uint32_t n);
    /// The same for sequences, each record one part, of arcs or polygons. An arc of one point, a polygon of fewer
    /// than four points or one that does not end at its first point is refused before any file is written.
    static void WriteSequences(WeakStr fileName, SafeFileWriterArray* writers, const sequence_array<DPoint>& shapes,
                               ShapeType type);
    /// The refusals of WriteSequences alone, so that a caller can tell shapes a file cannot hold from a file that
    /// cannot be written.
    static void CheckSequences(WeakStr fileName, const sequence_array<DPoint>& shapes, ShapeType type);
    /// The index file beside a main file: its header gives the number of shapes that are read.
    static SharedStr IndexFileName(WeakStr fileName);

private:
    struct Record {
        std::uint64_t m_Content; ///< offset of the shape type
        std::uint32_t m_Length;  ///< content bytes
        std::uint32_t m_Points;  ///< the points of its sequence, the joins of the rings included
    };
    /// Takes the record count from the index header.
    void ReadIndex(WeakStr indexName, SafeFileWriterArray* writers);
    /// Fails when [first, first + n) reaches beyond the records.
    void CheckRange(std::uint32_t first, std::uint32_t n) const;
    [[noreturn]] void RecordError(std::uint32_t number, const char* reason) const;
    /// The record's number in the file, from 1.
    std::uint32_t NumberOf(const Record& record) const;
    /// The record's shape type and its counts against its content length; gives the points of its sequence.
    std::uint32_t CheckRecord(const Record& record) const;
    /// Parts and points of a record, checked; a multi-point is one part without part starts.
    void PartsOf(const Record& record, std::int32_t& nrParts, std::int32_t& nrPoints, const char*& parts,
                 const char*& points) const;

    FileData m_File;
    std::vector<Record> m_Records;
    std::uint32_t m_NrRecords = 0;
    ShapeType m_ShapeType = ST_None;
    DPoint m_BoxMin{0, 0}, m_BoxMax{0, 0};
};

} // namespace kel
