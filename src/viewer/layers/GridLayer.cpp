#include "viewer/layers/GridLayer.h"

#include "core/actors/SuspendTrigger.h"
#include "core/objects/ValueClass.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "viewer/layers/GridFill.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/DrawRegionStack.h"
#include "viewer/scene/GraphDrawer.h"

namespace kel {
namespace {

/// The device rows and columns of the grid, per axis: device = factor * cell + offset.
struct CellToDevice {
    GridAxis rows, cols;
};

CellToDevice GetCellToDevice(const AbstrUnit* grid, const Transformation<double>& worldToDevice) {
    const Transformation<double> t = ToWorldTransformation(grid).FollowedBy(worldToDevice);
    const IRect range = grid->GetRangeAsIRect();
    return {{t.m_Factor.first, t.m_Offset.first, range.first.first, range.second.first - range.first.first},
            {t.m_Factor.second, t.m_Offset.second, range.first.second, range.second.second - range.first.second}};
}

template <typename V>
bool DrawCells(const GridLayer& layer, const AbstrDataItem* attr, GraphDrawer& drawer) {
    DataReadLock lock(attr, true);
    const auto* array = debug_valcast<V>(attr->GetRefObj());
    if (!array)
        return false;
    const auto cells = array->GetDataRead();
    const CellToDevice map = GetCellToDevice(attr->GetAbstrDomainUnit(), drawer.WorldToDevice());
    if (map.rows.count <= 0 || map.cols.count <= 0 || SizeT(cells.size()) < SizeT(map.rows.count) * map.cols.count)
        return false;
    const CellColorFunc<V> colorOf(layer.GetActiveTheme());
    QImage& image = drawer.Image();
    const double ratio = image.devicePixelRatio();
    const QPoint origin = drawer.Origin();
    // Image pixels of the layer's area, cut in strips of fixed rows so that a resumed pass meets the same strips.
    const QRect devArea = drawer.LayerArea().translated(-origin);
    const QRect area = QRect(devArea.topLeft() * ratio, devArea.size() * ratio) & image.rect();
    const QRegion clip = QRegion(drawer.Region().translated(-origin));
    const int nrStrips = (area.height() + GridLayer::c_StripHeight - 1) / GridLayer::c_StripHeight;
    ResumableCounter strip(drawer.Stack());
    for (; strip.Value() < UInt32(nrStrips); ++strip) {
        if (strip.MustBreak())
            return true;
        const QRect stripRect(area.left(), area.top() + int(strip.Value()) * GridLayer::c_StripHeight, area.width(),
                              GridLayer::c_StripHeight);
        for (const QRect& logical : clip) {
            QRect r = QRect(logical.topLeft() * ratio, logical.size() * ratio) & stripRect;
            if (r.isEmpty())
                continue;
            auto rowMap = GridAxisMap(map.rows, r.top(), r.height(), ratio, origin.y());
            auto colMap = GridAxisMap(map.cols, r.left(), r.width(), ratio, origin.x());
            FillGridRect<V>(image, r, rowMap, colMap, cells.data(), SizeT(map.cols.count), colorOf);
        }
        SuspendTrigger::MarkProgress();
    }
    strip.Close();
    return false;
}

template <typename... V>
bool DrawCellsOf(ValueClassID id, const GridLayer& layer, const AbstrDataItem* attr, GraphDrawer& drawer) {
    bool suspended = false;
    bool done = ((id == value_traits<V>::id ? (suspended = DrawCells<V>(layer, attr, drawer), true) : false) || ...);
    if (!done)
        attr->throwItemError("Grid values of this type cannot be drawn");
    return suspended;
}

} // namespace

GridLayer::GridLayer(GraphicObject* owner, const AbstrDataItem* gridAttr) : GraphicLayer(owner, gridAttr) {
    Set(GraphicFlag::Exclusive);
}

const AbstrUnit* GridLayer::GridUnit() const {
    return m_ThemeAttr->GetAbstrDomainUnit();
}

const AbstrUnit* GridLayer::GetWorldCrdUnit() const {
    return WorldUnitOf(GridUnit());
}

std::optional<WorldRect> GridLayer::GetWorldExtent() const {
    const IRect range = GridUnit()->GetRangeAsIRect();
    if (range.first.first > range.second.first || range.first.second > range.second.second)
        return std::nullopt;
    const Transformation<double> t = ToWorldTransformation(GridUnit());
    DPoint a = t.Apply(DPoint(range.first.first, range.first.second));
    DPoint b = t.Apply(DPoint(range.second.first, range.second.second));
    return WorldRect{{std::min(a.first, b.first), std::min(a.second, b.second)},
                     {std::max(a.first, b.first), std::max(a.second, b.second)}};
}

DPoint GridLayer::CellSize() const {
    const Transformation<double> t = ToWorldTransformation(GridUnit());
    return {std::abs(t.m_Factor.first), std::abs(t.m_Factor.second)};
}

std::optional<IPoint> GridLayer::CellAt(DPoint world) const {
    const Transformation<double> t = ToWorldTransformation(GridUnit());
    const IRect range = GridUnit()->GetRangeAsIRect();
    double r = std::floor((world.first - t.m_Offset.first) / t.m_Factor.first);
    double c = std::floor((world.second - t.m_Offset.second) / t.m_Factor.second);
    if (r < range.first.first || r >= range.second.first || c < range.first.second || c >= range.second.second)
        return std::nullopt;
    return IPoint(Int32(r) - range.first.first, Int32(c) - range.first.second);
}

bool GridLayer::Draw(GraphDrawer& drawer) {
    if (GridUnit()->GetNrTiles() > 1)
        m_ThemeAttr->throwItemError("Operation does not support tiled data");
    const ValueClassID id = m_ThemeAttr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    bool suspended = DrawCellsOf<UInt8, Int8, UInt16, Int16, UInt32, Int32, UInt64, Int64, Float32, Float64>(
        id, *this, m_ThemeAttr, drawer);
    if (suspended)
        return true;
    // Cell borders, once cells are large enough to show them.
    const CellToDevice map = GetCellToDevice(GridUnit(), drawer.WorldToDevice());
    const double cellPix = std::min(std::abs(map.rows.factor), std::abs(map.cols.factor));
    if (cellPix > 25) {
        QPainter& p = drawer.Painter();
        p.save();
        p.setPen(QColor(128, 128, 128));
        auto edge = [](const GridAxis& a, Int32 i) { return a.factor * (i + a.lower) + a.offset; };
        const QRectF cellsArea = QRectF(QPointF(edge(map.cols, 0), edge(map.rows, 0)),
                                        QPointF(edge(map.cols, map.cols.count), edge(map.rows, map.rows.count)))
                                     .normalized() &
                                 QRectF(drawer.LayerArea());
        for (Int32 r = 0; r <= map.rows.count; ++r)
            if (double y = edge(map.rows, r); y >= cellsArea.top() && y <= cellsArea.bottom())
                p.drawLine(QPointF(cellsArea.left(), y), QPointF(cellsArea.right(), y));
        for (Int32 c = 0; c <= map.cols.count; ++c)
            if (double x = edge(map.cols, c); x >= cellsArea.left() && x <= cellsArea.right())
                p.drawLine(QPointF(x, cellsArea.top()), QPointF(x, cellsArea.bottom()));
        p.restore();
    }
    return false;
}

void GridLayer::FillMenu(MenuData& menu) {
    GraphicLayer::FillMenu(menu);
    auto* port = dynamic_cast<ViewPort*>(GetOwner() ? GetOwner()->GetOwner() : nullptr);
    menu.Add(QStringLiteral("Zoom &1 Grid to 1 Pixel"), [this, port] {
        if (port)
            port->ZoomOneCellToOnePixel(*this);
    });
}

} // namespace kel
