#include "viewer/map/GridSelectionCache.h"

#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/layers/GridFill.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/RegionAccumulator.h"
#include "viewer/themes/IndexCollector.h"
#include "viewer/themes/Selection.h"
#include "viewer/themes/TileElements.h"

#include <QRectF>

#include <cmath>
#include <vector>

namespace kel {
namespace {

/// A run of pixels along one axis that show the same cell: [first, end) and the cell, -1 for none.
struct Run {
    int first, end;
    Int32 cell;
};

std::vector<Run> RunsOf(const std::vector<Int32>& map, int first) {
    std::vector<Run> runs;
    for (int k = 0; k < int(map.size());) {
        int end = k + 1;
        while (end < int(map.size()) && map[std::size_t(end)] == map[std::size_t(k)])
            ++end;
        if (map[std::size_t(k)] >= 0)
            runs.push_back({first + k, first + end, map[std::size_t(k)]});
        k = end;
    }
    return runs;
}

/// The pixels whose centres lie on the grid's cells, as far as the axes reach.
QRect GridDeviceRect(const CellToDevice& map) {
    auto edge = [](const GridAxis& a, Int32 i) { return a.factor * (i + a.lower) + a.offset; };
    return QRectF(QPointF(edge(map.cols, 0), edge(map.rows, 0)),
                  QPointF(edge(map.cols, map.cols.count), edge(map.rows, map.rows.count)))
        .normalized()
        .toAlignedRect();
}

/// The region of the selected cells inside one device rectangle. A run of rows that shows one grid row is one
/// band; in it the neighbouring selected runs of columns are one rectangle.
QRegion CellRegion(const QRect& rect, const CellToDevice& map, const std::vector<bool>& bits,
                   const IndexCollectorTileLock& entityOf, const TileElements& places) {
    const std::vector<Run> rows = RunsOf(GridAxisMap(map.rows, rect.top(), rect.height(), 1.0, 0.0), rect.top());
    const std::vector<Run> cols = RunsOf(GridAxisMap(map.cols, rect.left(), rect.width(), 1.0, 0.0), rect.left());
    const SizeT nrBits = SizeT(bits.size());
    RegionAccumulator area;
    std::vector<QRect> band;
    for (const Run& row : rows) {
        band.clear();
        const SizeT base = SizeT(row.cell) * SizeT(map.cols.count);
        for (const Run& col : cols) {
            SizeT element = base + SizeT(col.cell);
            // All bits set where a cell has no entity, or lies in no tile.
            if (!entityOf.IsEmpty()) {
                const std::optional<SizeT> place = places.DataPosition(element);
                element = place ? entityOf.GetEntityIndex(*place) : SizeT(-1);
            }
            if (element >= nrBits || !bits[std::size_t(element)])
                continue;
            if (!band.empty() && band.back().right() + 1 == col.first)
                band.back().setRight(col.end - 1);
            else
                band.emplace_back(QPoint(col.first, row.first), QPoint(col.end - 1, row.end - 1));
        }
        if (band.empty())
            continue;
        QRegion region;
        region.setRects(band.data(), int(band.size()));
        area.Add(std::move(region));
    }
    return area.Result();
}

} // namespace

GridSelectionCache::GridSelectionCache(ViewPort& port, const AbstrDataItem* selection,
                                       std::shared_ptr<const IndexCollector> collector, const AbstrUnit* grid)
    : m_Port(&port), m_View(port.GetDataView()), m_Collector(std::move(collector)), m_Selection(selection),
      m_Grid(grid) {}

GridSelectionCache::~GridSelectionCache() {
    if (m_View)
        m_View->ToggleSelectionOverlay(m_Region);
    m_Port->ForgetGridSelectionCache(m_Selection.get(), m_Collector.get());
}

void GridSelectionCache::Update(const QRegion& clip) {
    // Suspension is blocked while the bits are read: the area is worked out whole or not at all.
    const PreparedDataReadLock lock(m_Selection.get(), false);
    const CellToDevice map = GetCellToDevice(m_Grid.get(), m_Port->WorldToDevice());
    if (map.rows.count <= 0 || map.cols.count <= 0)
        return;
    const QRegion area = clip & (GridDeviceRect(map) & m_Port->GetAbsDeviceRect());
    if (area.isEmpty())
        return;
    if (!m_Selection->GetRefObj())
        return;
    // The selection of entities of a tiled domain is read tile by tile.
    const std::vector<bool> bits = ReadSelection(m_Selection.get(), m_Selection->GetAbstrDomainUnit()->GetCount());
    const IndexCollectorTileLock entityOf(m_Collector, IndexCollector::c_AllTiles);
    const TileElements places(m_Grid.get());
    RegionAccumulator fresh;
    for (const QRect& rect : area)
        fresh.Add(CellRegion(rect, map, bits, entityOf, places));
    // What lies outside the clip keeps its state.
    SetRegion(fresh.Result() | (m_Region - clip));
    m_Valid = true;
}

void GridSelectionCache::Scroll(int dx, int dy) {
    if (!m_Valid)
        return;
    // The view has moved its inverted area along with the pixels; the own area follows in the same way.
    const QRect port = m_Port->GetAbsDeviceRect();
    if (m_Region.intersects(port))
        m_Region = (m_Region - port) | ((m_Region & port).translated(dx, dy) & port);
    Update(QRegion(port) - QRegion(port.translated(dx, dy)));
}

void GridSelectionCache::Clear() {
    if (!m_Valid)
        return;
    SetRegion(QRegion());
    m_Valid = false;
}

void GridSelectionCache::SetRegion(QRegion region) {
    const QRegion changed = m_Region ^ region;
    if (changed.isEmpty())
        return;
    m_Region = std::move(region);
    if (m_View)
        m_View->ToggleSelectionOverlay(changed);
}

} // namespace kel
