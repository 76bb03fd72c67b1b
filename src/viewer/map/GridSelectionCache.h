// The device area of the selected cells of a grid in one view port, as it is shown inverted over the map.
#pragma once

#include "core/objects/SharedPtr.h"

#include <QRegion>

#include <memory>

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class DataView;
class IndexCollector;
class ViewPort;

/// Working out which pixels show selected cells takes a pass over the cells, so each view port keeps the result
/// per selection and index collector, and only the clip of a drawing pass is worked out again. The view shows the
/// symmetric difference of the areas of all caches inverted; a cache changes it by the pixels whose state changed.
/// The grid layers that show the selection share the cache, and the last one that lets it go ends it; it is
/// worked out only outside paint events, which must never read data.
class GridSelectionCache {
public:
    /// The selection over the cells of the grid, or over the entities of `collector`, which gives the entity of
    /// each cell.
    GridSelectionCache(ViewPort& port, const AbstrDataItem* selection, std::shared_ptr<const IndexCollector> collector,
                       const AbstrUnit* grid);
    /// Takes its area out of the view's inverted area.
    ~GridSelectionCache();
    GridSelectionCache(const GridSelectionCache&) = delete;
    GridSelectionCache& operator=(const GridSelectionCache&) = delete;

    bool Shows(const AbstrDataItem* selection, const IndexCollector* collector) const {
        return m_Selection.get() == selection && m_Collector.get() == collector;
    }
    /// Works the area out anew inside the clip, with the port's current tie of pixels to cells; outside it the
    /// area stays as it was. A clip beside the grid changes nothing.
    void Update(const QRegion& clip);
    /// The port's pixels moved by (dx, dy): the area moves along, and the strip that the move uncovered is worked
    /// out anew.
    void Scroll(int dx, int dy);
    /// The port's tie of pixels to cells changed: nothing is shown until the next drawing pass works it out.
    void Clear();
    const QRegion& GetRegion() const { return m_Region; }
    bool IsValid() const { return m_Valid; }

private:
    void SetRegion(QRegion region);

    ViewPort* m_Port;
    DataView* m_View;
    std::shared_ptr<const IndexCollector> m_Collector;
    SharedPtr<const AbstrDataItem> m_Selection;
    SharedPtr<const AbstrUnit> m_Grid;
    QRegion m_Region;
    bool m_Valid = false;
};

} // namespace kel
