#include "viewer/layers/GridLayer.h"
#include "viewer/themes/AllTilesReadLock.h"

#include "core/actors/SuspendTrigger.h"
#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/objects/ValueWrap.h"
#include "operators/lookup/IndexPositions.h"
#include "spatial/geometry/RingFunctions.h"
#include "tree/api/ValueDisplay.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "viewer/layers/GridFill.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/GridSelectionCache.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/DrawRegionStack.h"
#include "viewer/scene/EditedData.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/PainterState.h"
#include "viewer/themes/Selection.h"
#include "viewer/themes/TileElements.h"
#include "viewer/tools/SelectTools.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <cstring>
#include <limits>

namespace kel {
namespace {

/// The cell value that stands for none: unselected cells of a clipboard block, and no paint value.
constexpr UInt8 c_NoCell = 255;

/// The cell ranges of the grid's tiles, counted from the grid's first cell.
std::vector<std::pair<std::pair<Int32, Int32>, std::pair<Int32, Int32>>> TileCellRanges(const AbstrUnit* grid) {
    const IRect range = grid->GetRangeAsIRect();
    std::vector<std::pair<std::pair<Int32, Int32>, std::pair<Int32, Int32>>> tiles;
    const UInt32 n = grid->GetNrTiles();
    for (UInt32 t = 0; t < n; ++t) {
        // The one tile of a grid may cover only part of its range: its data hold the cells of that tile only.
        const IRect r = n > 1 || grid->IsTiled() ? grid->GetTileSizeAsIRect(t) : range;
        tiles.push_back({{r.first.first - range.first.first, r.second.first - range.first.first},
                         {r.first.second - range.first.second, r.second.second - range.first.second}});
    }
    return tiles;
}

/// The least and greatest cell of a pixel map, or (0, -1) when no pixel shows a cell.
std::pair<Int32, Int32> MappedCells(std::span<const Int32> map) {
    Int32 lo = std::numeric_limits<Int32>::max(), hi = -1;
    for (Int32 c : map)
        if (c >= 0) {
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
    return hi < 0 ? std::pair<Int32, Int32>(0, -1) : std::pair<Int32, Int32>(lo, hi);
}

/// The device pixel at or after a device position by the rule of the cell fill: the first pixel whose centre
/// lies there or beyond.
int FirstPixelFrom(double position) {
    return int(std::ceil(position - 0.5));
}

/// The first device pixel of cell i of an axis, counted from the grid's first cell, in device order.
int CellStart(const GridAxis& axis, Int32 i) {
    const Int32 nearEdge = axis.factor > 0 ? i : i + 1;
    return FirstPixelFrom(axis.factor * (nearEdge + axis.lower) + axis.offset);
}

/// The cell borders of the drawing: an axis shows them once one of its cells covers more than 25 pixels at the
/// drawing's pixel factor, on the first `width` pixels of each of its cells.
struct CellBorders {
    bool rows, cols;
    int width;
};

CellBorders CellBordersOf(const CellToDevice& map, const GraphDrawer& drawer) {
    const double factor = std::max(drawer.SubPixelFactor(), 1.0);
    return {std::abs(map.rows.factor) > 25 * factor, std::abs(map.cols.factor) > 25 * factor, std::max(1, int(factor))};
}

/// Takes the border pixels out of a map of image pixels to cells, so that the fill leaves what lies below them.
void LeaveBorderPixels(std::vector<Int32>& cells, const GridAxis& axis, int first, double ratio, double origin,
                       int width) {
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (cells[k] < 0)
            continue;
        const int device = int(std::floor((first + int(k) + 0.5) / ratio + origin));
        const int start = CellStart(axis, cells[k]);
        if (device >= start && device < start + width)
            cells[k] = -1;
    }
}

bool Overlaps(std::pair<Int32, Int32> cells, std::pair<Int32, Int32> tile) {
    return cells.first <= cells.second && cells.first < tile.second && tile.first <= cells.second;
}

/// With `leaveBorders` the pixels of the cell borders are left as they are: the borders are white, which shows
/// what lies below.
template <typename V, typename ColorFunc>
bool DrawCells(const AbstrDataItem* attr, GraphDrawer& drawer, const ColorFunc& colorOf, bool leaveBorders) {
    // Calculated first when needed; tiles are locked one at a time, and the pass gives way between strips.
    const DataReadLock lock = PreparedReadLockMayGiveWay(attr, false);
    const auto* array = debug_valcast<V>(attr->GetRefObj());
    if (!array)
        return false;
    const AbstrUnit* grid = attr->GetAbstrDomainUnit();
    const CellToDevice map = GetCellToDevice(grid, drawer.WorldToDevice());
    if (map.rows.count <= 0 || map.cols.count <= 0)
        return false;
    const auto tiles = TileCellRanges(grid);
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
            if (leaveBorders) {
                const CellBorders borders = CellBordersOf(map, drawer);
                if (borders.rows)
                    LeaveBorderPixels(rowMap, map.rows, r.top(), ratio, origin.y(), borders.width);
                if (borders.cols)
                    LeaveBorderPixels(colMap, map.cols, r.left(), ratio, origin.x(), borders.width);
            }
            const auto rowsShown = MappedCells(rowMap), colsShown = MappedCells(colMap);
            for (tile_id t = 0; t < tile_id(tiles.size()); ++t) {
                const auto& [rows, cols] = tiles[t];
                if (!Overlaps(rowsShown, rows) || !Overlaps(colsShown, cols))
                    continue;
                const TileLock tileLock(array, t);
                const auto cells = array->GetDataRead(tiles.size() > 1 ? t : c_AllTiles);
                if (SizeT(cells.size()) < SizeT(rows.second - rows.first) * SizeT(cols.second - cols.first))
                    continue;
                FillGridRect<V>(image, r, rowMap, colMap,
                                GridTileCells<V, decltype(cells.begin())>{cells.begin(), rows, cols}, colorOf);
            }
        }
        SuspendTrigger::MarkProgress();
    }
    strip.Close();
    return false;
}

/// Whether the layer's cell borders are white, which leaves what lies below.
bool HasWhiteBorders(const GridLayer& layer) {
    return NoClassColorOf(layer.GetActiveTheme()) == c_LeaveBelow;
}

template <typename... V>
bool DrawCellsOf(ValueClassID id, const GridLayer& layer, const AbstrDataItem* attr, GraphDrawer& drawer) {
    bool suspended = false;
    bool done =
        ((id == value_traits<V>::id ? (suspended = DrawCells<V>(attr, drawer, CellColorFunc<V>(layer.GetActiveTheme()),
                                                                HasWhiteBorders(layer)),
                                       true)
                                    : false) ||
         ...);
    // Values of other types are classified first; a type that no kernel takes is the visit that is missing.
    if (!done)
        throwIllegalAbstract(__FILE__, __LINE__, attr->GetAbstrValuesUnit(), "Visit");
    return suspended;
}

/// The colour of an entity index of an indirect grid: that of the entity's value. A cell without an entity, whose
/// index is undefined or names none of the entities, shows the colour of no data, as a cell without a value does in
/// a grid of values. The cells are drawn in colours, not in class numbers, so also where the entities' values or
/// classes are packed below a byte there is room for it: the first value's colour would pass for that value.
template <typename I>
class EntityColorFunc {
public:
    EntityColorFunc(const Theme* theme, const AbstrUnit* entities)
        : m_Positions(DataPositionsOf(static_cast<const Unit<I>&>(*entities))),
          m_NoEntity(ToArgb(GetDefaultColor(c_NoClassColorIndex))) {
        if (theme)
            for (StoredColor c : theme->GetEntityColors())
                m_Colors.push_back(ToArgb(c));
    }
    UInt32 operator()(I v) const {
        const UInt32 p = m_Positions(v);
        return p < m_Colors.size() ? m_Colors[p] : m_NoEntity;
    }

private:
    IndexPositions<I> m_Positions;
    UInt32 m_NoEntity;
    std::vector<UInt32> m_Colors;
};

template <typename... I>
bool DrawIndexCellsOf(const GridLayer& layer, const AbstrDataItem* indexGrid, GraphDrawer& drawer) {
    const AbstrUnit* entities = indexGrid->GetAbstrValuesUnit();
    const ValueClassID id = entities->GetValueType()->GetValueClassID();
    bool suspended = false;
    bool done =
        ((id == value_traits<I>::id
              ? (suspended = DrawCells<I>(indexGrid, drawer, EntityColorFunc<I>(layer.GetActiveTheme(), entities),
                                          HasWhiteBorders(layer)),
                 true)
              : false) ||
         ...);
    if (!done)
        throwIllegalAbstract(__FILE__, __LINE__, entities, "Visit");
    return suspended;
}

} // namespace

GridLayer::GridLayer(GraphicObject* owner, const AbstrDataItem* themeAttr, const AbstrDataItem* indexGrid)
    : GraphicLayer(owner, themeAttr), m_IndexGrid(indexGrid) {
    Set(GraphicFlag::Exclusive);
}

std::shared_ptr<const IndexCollector> GridLayer::EntityIndex() const {
    return m_IndexGrid ? GetIndexCollector(m_IndexGrid, nullptr) : nullptr;
}

const AbstrUnit* GridLayer::GridUnit() const {
    return (m_IndexGrid ? m_IndexGrid : m_ThemeAttr)->GetAbstrDomainUnit();
}

const AbstrUnit* GridLayer::GetWorldCrdUnit() const {
    return WorldUnitOf(GridUnit());
}

WorldRect GridLayer::GetWorldExtent() const {
    const IRect range = GridUnit()->GetRangeAsIRect();
    if (range.first.first > range.second.first || range.first.second > range.second.second)
        return {};
    const Transformation<double> t = ToWorldTransformation(GridUnit());
    DPoint a = t.Apply(DPoint(range.first.first, range.first.second));
    DPoint b = t.Apply(DPoint(range.second.first, range.second.second));
    return WorldRect{{std::min(a.first, b.first), std::min(a.second, b.second)},
                     {std::max(a.first, b.first), std::max(a.second, b.second)}};
}

void GridLayer::InvalidateFeature(SizeT element) {
    ViewPort* port = FindViewPort();
    const IRect range = GridUnit()->GetRangeAsIRect();
    const Int64 cols = Int64(range.second.second) - range.first.second;
    if (m_IndexGrid || cols <= 0) {
        InvalidateDraw();
        return;
    }
    if (!port)
        return;
    // The cell's row and column as whole numbers, then as world positions.
    const Int64 cellRow = Int64(element) / cols, cellCol = Int64(element) % cols;
    const double row = double(range.first.first + cellRow);
    const double col = double(range.first.second + cellCol);
    const Transformation<double> t = ToWorldTransformation(GridUnit());
    const DPoint a = t.Apply(DPoint(row, col)), b = t.Apply(DPoint(row + 1, col + 1));
    const int m = c_CellInvalidationMargin;
    port->InvalidateWorldRect({{std::min(a.first, b.first), std::min(a.second, b.second)},
                               {std::max(a.first, b.first), std::max(a.second, b.second)}},
                              QMargins(m, m, m, m));
}

QMargins GridLayer::GetBorderPixelExtents(double magnification) const {
    const int m = int(std::ceil(c_FocusMargin * magnification));
    return QMargins(m, m, m, m);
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

std::optional<IPoint> GridLayer::CellUnder(DPoint world) const {
    const Transformation<double> t = ToWorldTransformation(GridUnit());
    const IRect range = GridUnit()->GetRangeAsIRect();
    const double r = std::floor((world.first - t.m_Offset.first) / t.m_Factor.first) - range.first.first;
    const double c = std::floor((world.second - t.m_Offset.second) / t.m_Factor.second) - range.first.second;
    constexpr double lowest = std::numeric_limits<Int32>::min(), highest = std::numeric_limits<Int32>::max();
    if (!(r >= lowest && r <= highest && c >= lowest && c <= highest))
        return std::nullopt;
    return IPoint(Int32(r), Int32(c));
}

namespace {
/// The device pixels at which the cells of an axis begin, in device order: the first pixel of each cell. The far
/// edge of the grid begins no cell, so it has no border.
std::vector<int> CellStarts(const GridAxis& axis) {
    std::vector<int> starts;
    starts.reserve(std::size_t(std::max(axis.count, 0)));
    for (Int32 i = 0; i < axis.count; ++i)
        starts.push_back(CellStart(axis, i));
    return starts;
}
} // namespace

void GridLayer::DrawCellBorders(GraphDrawer& drawer) const {
    // The first pixels of each cell then take the colour of cells without a class. A white border leaves what lies
    // below, as white cells do: the cells were drawn without it, and the layers beneath keep their own borders.
    const CellToDevice map = GetCellToDevice(GridUnit(), drawer.WorldToDevice());
    const CellBorders borders = CellBordersOf(map, drawer);
    if ((!borders.rows && !borders.cols) || HasWhiteBorders(*this))
        return;
    auto edge = [](const GridAxis& a, Int32 i) { return a.factor * (i + a.lower) + a.offset; };
    const QRectF extent = QRectF(QPointF(edge(map.cols, 0), edge(map.rows, 0)),
                                 QPointF(edge(map.cols, map.cols.count), edge(map.rows, map.rows.count)))
                              .normalized();
    // The pixels of the grid: those whose centre lies inside it.
    const QRect cells = QRect(QPoint(FirstPixelFrom(extent.left()), FirstPixelFrom(extent.top())),
                              QPoint(FirstPixelFrom(extent.right()) - 1, FirstPixelFrom(extent.bottom()) - 1)) &
                        drawer.LayerArea();
    if (cells.isEmpty())
        return;
    const QColor color = QColor::fromRgb(NoClassColorOf(GetActiveTheme()));
    QPainter& p = drawer.Painter();
    if (borders.rows)
        for (int y : CellStarts(map.rows))
            p.fillRect(QRect(cells.left(), y, cells.width(), borders.width) & cells, color);
    if (borders.cols)
        for (int x : CellStarts(map.cols))
            p.fillRect(QRect(x, cells.top(), borders.width, cells.height()) & cells, color);
}

bool GridLayer::Draw(GraphDrawer& drawer) {
    if (FailOnFailedData())
        return false;
    if (!IsVisibleAtScale(drawer)) {
        if (DataView* view = GetDataView(); view && drawer.Stack() == &view->GetRegionStack())
            FollowSelection(false);
        return false;
    }
    const ValueClassID id = m_ThemeAttr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    bool suspended = m_IndexGrid ? DrawIndexCellsOf<UInt8, UInt16, UInt32>(*this, m_IndexGrid, drawer)
                                 : DrawCellsOf<Bool, UInt2, UInt4, UInt8, Int8, UInt16, Int16, UInt32, Int32, UInt64,
                                               Int64, Float32, Float64>(id, *this, m_ThemeAttr, drawer);
    if (suspended)
        return true;
    // The selected cells of the area drawn on screen are worked out here, never in the paint event.
    if (DataView* view = GetDataView(); view && drawer.Stack() == &view->GetRegionStack()) {
        FollowSelection(true);
        if (m_SelectionCache)
            m_SelectionCache->Update(drawer.Region() & drawer.LayerArea());
    }
    DrawCellBorders(drawer);
    DrawCarried(drawer);
    DrawFocus(drawer);
    return false;
}

namespace {
/// A tile of the hatch that runs up to the right, its lines in the colour and white between them: white leaves the
/// pixels under it as they are in an inverting fill, so that only the lines show.
QImage HatchBetweenWhite(const QColor& line) {
    constexpr int size = 8;
    QImage tile(size, size, QImage::Format_RGB32);
    tile.fill(Qt::white);
    for (int y = 0; y < size; ++y)
        tile.setPixelColor(size - 1 - y, y, line);
    return tile;
}

/// The part of the region within `width` pixels of its border.
QRegion RegionFrame(const QRegion& region, int width) {
    const QRegion inside = region & region.translated(width, 0) & region.translated(-width, 0) &
                           region.translated(0, width) & region.translated(0, -width);
    return region - inside;
}
} // namespace

void GridLayer::DrawFocus(GraphDrawer& drawer) const {
    const std::optional<UInt32> focus = GetFocusElement();
    const IRect range = GridUnit()->GetRangeAsIRect();
    const Int32 cols = range.second.second - range.first.second;
    if (!focus || !IsActive() || cols <= 0)
        return;
    std::vector<SizeT> cells;
    if (const std::shared_ptr<const IndexCollector> entityOf = EntityIndex()) {
        SizeT cell = 0;
        for (UInt32 t = 0; t < entityOf->GetNrTiles(); ++t) {
            const IndexCollectorTileLock tile(entityOf, t);
            for (UInt32 entity : tile.Data()) {
                if (entity == *focus)
                    cells.push_back(cell);
                ++cell;
            }
        }
    } else if (*focus < GridUnit()->GetCount(false))
        cells.push_back(*focus);

    // The cells as device rectangles, a run of neighbours in a row as one; only those near the area drawn.
    const CellToDevice map = GetCellToDevice(GridUnit(), drawer.WorldToDevice());
    auto edge = [](const GridAxis& a, Int32 i) { return a.factor * (i + a.lower) + a.offset; };
    const QRect clip = drawer.Region().boundingRect();
    // The outline grows with the pixels of a drawing: an export of several pixels a screen pixel draws it as wide
    // as the room that it keeps for it.
    const double factor = drawer.SubPixelFactor();
    const int margin = int(std::ceil(c_FocusMargin * factor));
    QRegion inner, outer;
    for (std::size_t k = 0; k < cells.size();) {
        const SizeT first = cells[k];
        SizeT last = first;
        while (++k < cells.size() && cells[k] == last + 1 && cells[k] / SizeT(cols) == first / SizeT(cols))
            last = cells[k];
        const Int32 row = Int32(first / SizeT(cols));
        const QRect rect = QRectF(QPointF(edge(map.cols, Int32(first % SizeT(cols))), edge(map.rows, row)),
                                  QPointF(edge(map.cols, Int32(last % SizeT(cols)) + 1), edge(map.rows, row + 1)))
                               .normalized()
                               .toAlignedRect();
        const QRect grown = rect.adjusted(-margin, -margin, margin, margin);
        if (!grown.intersects(clip))
            continue;
        inner += rect;
        outer += grown;
    }
    if (inner.isEmpty())
        return;
    // Drawn by inverting, so that the highlight shows on every colour of cell.
    QPainter& p = drawer.Painter();
    auto invert = [&](const QRegion& area, const QBrush& brush) {
        const PainterState state(p);
        p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        p.setClipRegion(drawer.Region() & area, Qt::IntersectClip);
        p.fillRect(outer.boundingRect(), brush);
    };
    invert(RegionFrame(inner, int(factor)) + RegionFrame(outer, int(2 * factor)),
           QApplication::palette().color(QPalette::Highlight));
    invert(outer - inner, QBrush(HatchBetweenWhite(QColor(Qt::red))));
}

void GridLayer::FillMenu(MenuData& menu) {
    GraphicLayer::FillMenu(menu);
    FillEditMenu(menu, dynamic_cast<ViewPort*>(GetOwner() ? GetOwner()->GetOwner() : nullptr));
}

void GridLayer::FillLayerMenu(MenuData& menu) {
    GraphicLayer::FillLayerMenu(menu);
    auto* port = dynamic_cast<ViewPort*>(GetOwner() ? GetOwner()->GetOwner() : nullptr);
    menu.Add(
        QStringLiteral("Zoom &1 Grid to 1 Pixel"),
        [this, port] {
            if (port)
                port->ZoomOneCellToOnePixel(*this);
        },
        IsVisible() ? 0 : c_MenuGrayed | c_MenuDisabled);
}

void GridLayer::FillEditMenu(MenuData& menu, ViewPort* port) {
    // Only an active grid of UInt8 values is edited.
    const Theme* theme = GetActiveTheme();
    const AbstrDataItem* attr = theme ? theme->GetThemeAttr() : nullptr;
    if (!IsActive() || !attr || attr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() != ValueClassID::VT_UInt8)
        return;
    const bool editable = IsEditable();
    const bool selection = GetSelectionAttr(false) != nullptr;
    const std::optional<UInt8> paintValue = GetPaintValue();
    const QString paint = PaintValueText();
    // The district lies at the point where the menu was asked for on the map.
    if (port && port->GetAbsDeviceRect().contains(menu.point)) {
        const DPoint world = port->PixelToWorld(menu.point);
        const bool fills = editable && paintValue && *paintValue != c_NoCell;
        menu.Add(fills ? QStringLiteral("Fill District with ") + paint : QStringLiteral("Select District"),
                 [this, world] { SelectDistrict(world, 0); });
    }
    if (editable && selection)
        menu.Add(QStringLiteral("Fill Selected Cells with ") + paint,
                 [this] { OnCommand(ToolButtonID::DeleteSelected); });
    if (selection)
        menu.Add(QStringLiteral("Copy Selected Cells to Clipboard"), [this] { OnCommand(ToolButtonID::CopySelected); });
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    if (editable && clipboard && clipboard->hasFormat(QString::fromLatin1(c_CellsMimeType)))
        menu.Add(QStringLiteral("Paste Selected Cells from Clipboard"), [this] { OnCommand(ToolButtonID::Paste); });
}

} // namespace kel

namespace kel {
namespace {

constexpr SizeT c_BlockHeader = 20;

std::uint32_t ReadWord(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

void AppendWord(QByteArray& b, std::uint32_t v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
}

/// Whether the values of the item come from a rule: its source has one, or is the result of a calculation.
bool IsCalculated(const AbstrDataItem* attr) {
    const TreeItem* source = attr->GetUltimateItem();
    return source->HasCalculator() || source->IsCacheItem();
}

/// Whether the values of the item may be changed: values read from a storage that cannot be written may not, as
/// the change could not be kept.
bool MayChange(const AbstrDataItem* attr) {
    return attr->IsEditable() && attr->GetUltimateItem()->IsEditable();
}
} // namespace

bool GridLayer::IsEditable() const {
    return !m_IndexGrid && GridUnit()->GetNrTiles() <= 1 &&
           m_ThemeAttr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() == ValueClassID::VT_UInt8 &&
           !IsCalculated(m_ThemeAttr) && MayChange(m_ThemeAttr);
}

bool GridLayer::Paints() const {
    return IsEditable() && GetPaintValue();
}

const AbstrUnit* GridLayer::EntityUnit() const {
    return m_IndexGrid ? m_ThemeAttr->GetAbstrDomainUnit() : GridUnit();
}

AbstrDataItem* GridLayer::GetSelectionAttr(bool create) const {
    DataView* view = GetDataView();
    return view ? kel::GetSelectionAttr(view->GetContext(), EntityUnit(), create) : nullptr;
}

namespace {
/// The unit whose focus element is the paint value: that of the active theme's values, else of its classes, else
/// the domain of its palette; none for a default unit, which has no focus element of its own.
const AbstrUnit* PaintUnitOf(const Theme* theme) {
    const AbstrUnit* unit = nullptr;
    if (!theme)
        return nullptr;
    if (const AbstrDataItem* attr = theme->GetThemeAttr())
        unit = attr->GetAbstrValuesUnit();
    else if (const AbstrDataItem* breaks = theme->GetClassificationItems().breaks)
        unit = breaks->GetAbstrValuesUnit();
    else if (const AbstrDataItem* palette = theme->GetPaletteAttr())
        unit = palette->GetAbstrDomainUnit();
    return unit && !unit->IsDefaultUnit() ? unit : nullptr;
}
} // namespace

std::optional<UInt8> GridLayer::GetPaintValue() const {
    const DataView* view = GetDataView();
    const AbstrUnit* unit = PaintUnitOf(GetActiveTheme());
    if (!view || !unit)
        return std::nullopt;
    const UInt32 focus = ReadFocus(kel::GetFocusItem(view->GetContext(), unit, false));
    return focus < c_NoCell ? std::optional<UInt8>(UInt8(focus)) : std::nullopt;
}

QString GridLayer::PaintValueText() const {
    const AbstrUnit* unit = PaintUnitOf(GetActiveTheme());
    if (!unit)
        return QString();
    DisplayHolder labels;
    const SharedStr text = DisplayValue(unit, ValueWrap<UInt8>(GetPaintValue().value_or(c_NoCell)), false, labels);
    return text.IsDefined() ? QString::fromUtf8(text.c_str()) : QString();
}

void GridLayer::SetPaintValue(std::optional<UInt8> value) {
    const DataView* view = GetDataView();
    if (const AbstrUnit* unit = PaintUnitOf(GetActiveTheme()); view && unit)
        WriteFocus(kel::GetFocusItem(view->GetContext(), unit, true), value ? UInt32(*value) : c_NoFocus);
}

AbstrDataItem* GridLayer::GetFocusItem(bool create) const {
    DataView* view = GetDataView();
    return view ? kel::GetFocusItem(view->GetContext(), EntityUnit(), create) : nullptr;
}

std::optional<SizeT> GridLayer::CellIndexAt(DPoint world) const {
    const auto cell = CellAt(world);
    if (!cell)
        return std::nullopt;
    const IRect range = GridUnit()->GetRangeAsIRect();
    return SizeT(cell->first) * SizeT(range.second.second - range.first.second) + SizeT(cell->second);
}

std::optional<UInt32> GridLayer::EntityAt(DPoint world) const {
    const std::optional<SizeT> cell = CellIndexAt(world);
    if (!cell)
        return std::nullopt;
    if (!m_IndexGrid)
        return UInt32(*cell);
    const std::optional<SizeT> place = TileElements(GridUnit()).DataPosition(*cell);
    if (!place)
        return std::nullopt;
    const UInt32 entity = IndexCollectorTileLock(EntityIndex(), IndexCollector::c_AllTiles).GetEntityIndex(*place);
    if (entity == c_NoPosition)
        return std::nullopt;
    return entity;
}

std::optional<UInt32> GridLayer::GetFocusElement() const {
    const UInt32 focus = ReadFocus(GetFocusItem(false));
    return focus == c_NoFocus ? std::nullopt : std::optional<UInt32>(focus);
}

bool GridLayer::ClearFocus() {
    const UInt32 before = ReadFocus(GetFocusItem(false));
    if (!WriteFocus(GetFocusItem(false), c_NoFocus))
        return false;
    FocusChanged(before, c_NoFocus);
    return true;
}

bool GridLayer::SetFocusAt(DPoint world, double) {
    const UInt32 before = ReadFocus(GetFocusItem(false));
    const UInt32 after = EntityAt(world).value_or(c_NoFocus);
    if (!WriteFocus(GetFocusItem(true), after))
        return false;
    FocusChanged(before, after);
    return true;
}

QString GridLayer::InfoAt(DPoint world, double) {
    const std::optional<SizeT> cell = CellIndexAt(world);
    if (!cell)
        return {};
    const std::optional<UInt32> entity = EntityAt(world);
    QString text = QStringLiteral("%1[%2]").arg(QString::fromUtf8(GridUnit()->GetName())).arg(*cell);
    if (m_IndexGrid) {
        if (!entity)
            return text;
        text += QStringLiteral(" %1[%2]").arg(QString::fromUtf8(EntityUnit()->GetName())).arg(*entity);
    }
    if (const Theme* theme = GetActiveTheme(); theme && theme->CarriesEntities() && theme->GetThemeAttr() && entity) {
        const AbstrDataItem* attr = theme->GetThemeAttr();
        if (*entity < attr->GetAbstrDomainUnit()->GetCount(false)) {
            const AllTilesReadLock lock(attr); // the cell's entity may lie in any tile
            text += QStringLiteral(": ") + QString::fromUtf8(attr->GetRefObj()->GetValueAsSharedStr(*entity).c_str());
        }
    }
    return text;
}

std::vector<SizeT> GridLayer::SelectionElements(const std::vector<SizeT>& cells) const {
    if (!m_IndexGrid)
        return cells;
    const IndexCollectorTileLock entityOf(EntityIndex(), IndexCollector::c_AllTiles);
    const TileElements places(GridUnit());
    std::vector<SizeT> entities;
    for (SizeT cell : cells)
        if (const std::optional<SizeT> place = places.DataPosition(cell))
            if (const UInt32 entity = entityOf.GetEntityIndex(*place); entity != c_NoPosition)
                entities.push_back(entity);
    std::sort(entities.begin(), entities.end());
    entities.erase(std::unique(entities.begin(), entities.end()), entities.end());
    return entities;
}

WorldRect GridLayer::GetSelectionExtent() const {
    if (!GetSelectionAttr(false) || GridUnit()->GetNrTiles() > 1)
        return {};
    const IRect range = GridUnit()->GetRangeAsIRect();
    const Int32 cols = range.second.second - range.first.second;
    const std::vector<bool> flags = SelectedCells();
    Int32 r0 = std::numeric_limits<Int32>::max(), c0 = r0, r1 = -1, c1 = -1;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) {
            const Int32 r = Int32(i / std::size_t(cols)), c = Int32(i % std::size_t(cols));
            r0 = std::min(r0, r), c0 = std::min(c0, c), r1 = std::max(r1, r), c1 = std::max(c1, c);
        }
    if (r1 < 0)
        return {};
    const Transformation<double> t = ToWorldTransformation(GridUnit());
    const DPoint a = t.Apply(DPoint(range.first.first + r0, range.first.second + c0));
    const DPoint b = t.Apply(DPoint(range.first.first + r1 + 1, range.first.second + c1 + 1));
    return {{std::min(a.first, b.first), std::min(a.second, b.second)},
            {std::max(a.first, b.first), std::max(a.second, b.second)}};
}

std::vector<bool> GridLayer::SelectedCells() const {
    const IRect range = GridUnit()->GetRangeAsIRect();
    const SizeT n = SizeT(range.second.first - range.first.first) * SizeT(range.second.second - range.first.second);
    AbstrDataItem* selected = GetSelectionAttr(false);
    if (!m_IndexGrid)
        return ReadSelection(selected, n);
    const std::vector<bool> entities = ReadSelection(selected, m_ThemeAttr->GetAbstrDomainUnit()->GetCount());
    const IndexCollectorTileLock entityOf(EntityIndex(), IndexCollector::c_AllTiles);
    const TileElements places(GridUnit());
    std::vector<bool> cells(n, false);
    for (SizeT i = 0; i < n; ++i) {
        const std::optional<SizeT> place = places.DataPosition(i);
        const UInt32 entity = place ? entityOf.GetEntityIndex(*place) : c_NoPosition;
        cells[i] = entity < entities.size() && entities[entity];
    }
    return cells;
}

std::vector<SizeT> GridLayer::CellsWhere(const IRect& covered, const std::function<bool(DPoint)>& inside) const {
    const Transformation<double> t = ToWorldTransformation(GridUnit());
    const IRect range = GridUnit()->GetRangeAsIRect();
    const Int32 cols = range.second.second - range.first.second;
    std::vector<SizeT> cells;
    for (Int32 r = covered.first.first; r < covered.second.first; ++r)
        for (Int32 c = covered.first.second; c < covered.second.second; ++c)
            if (inside(t.Apply(DPoint(range.first.first + r + 0.5, range.first.second + c + 0.5))))
                cells.push_back(SizeT(r) * SizeT(cols) + SizeT(c));
    return cells;
}

void GridLayer::PaintCells(const std::vector<SizeT>& cells, UInt8 value) {
    const TileElements places(GridUnit());
    std::vector<std::pair<SizeT, UInt8>> writes;
    writes.reserve(cells.size());
    for (SizeT cell : cells)
        if (const std::optional<SizeT> i = places.DataPosition(cell))
            writes.emplace_back(*i, value);
    WriteCells(std::move(writes));
}

void GridLayer::WriteCells(std::vector<std::pair<SizeT, UInt8>> writes) {
    auto* attr = const_cast<AbstrDataItem*>(m_ThemeAttr);
    // Each write swaps the value in, so that the list holds the values from before; swapping back in the reverse
    // order takes them back.
    auto swapIn = [attr](auto begin, auto end) {
        DataWriteLock lock(attr, DwlType::UpdatePrimaryData);
        auto data = debug_valcast<UInt8>(lock.operator->())->GetDataWrite();
        for (auto w = begin; w != end; ++w)
            if (w->first < SizeT(data.size()))
                std::swap(data[w->first], w->second);
        lock.Commit();
    };
    swapIn(writes.begin(), writes.end());
    InvalidateDraw();
    try {
        StoreEditedData(attr);
    } catch (...) {
        attr->ClearFail();
        swapIn(writes.rbegin(), writes.rend());
        InvalidateDraw();
        throw;
    }
}

bool GridLayer::SelectOrPaint(const std::vector<SizeT>& cells, UInt32 eventFlags) {
    if (Paints()) {
        if (cells.empty())
            return false;
        PaintCells(cells, GetPaintValue().value_or(c_NoCell)); // painting means it is set
        return true;
    }
    // Cells are numbered row by row over the whole grid here, which tiles do not follow; refused before any lock.
    if (GridUnit()->GetNrTiles() > 1)
        m_ThemeAttr->throwItemError("Operation does not support tiled data");
    const SelectMode mode = SelectModeOf(eventFlags);
    const std::vector<SizeT> elements = SelectionElements(cells);
    AbstrDataItem* selected = GetSelectionAttr(true);
    if (!ApplySelection(selected, elements, mode))
        return false;
    ShowSelectionChange();
    return true;
}

bool GridLayer::SelectPoint(DPoint world, double tolerance, UInt32 eventFlags) {
    const std::optional<SizeT> cell = CellIndexAt(world);
    // A click beside the grid clears the focus element, whatever the tool.
    if (!cell)
        return GetFocusItem(false) && SetFocusAt(world, tolerance);
    return SelectOrPaint({*cell}, eventFlags);
}

IRect GridLayer::CoveredCells(const WorldRect& bounds) const {
    const Transformation<double> t = ToWorldTransformation(GridUnit());
    const IRect range = GridUnit()->GetRangeAsIRect();
    // The rectangle in grid coordinates, each edge rounded half up to a cell boundary: the first cell is the one the
    // lower edge rounds to, the end the one the upper edge rounds to. A cell counts when its centre lies above the
    // lower edge and not above the upper one.
    auto span = [](double a, double b, Int32 first, Int32 end) -> std::pair<Int32, Int32> {
        const double lo = std::max(std::floor(std::min(a, b) + 0.5), double(first));
        const double hi = std::min(std::floor(std::max(a, b) + 0.5), double(end));
        if (!(lo < hi))
            return {0, 0};
        return {Int32(lo) - first, Int32(hi) - first};
    };
    const auto rows =
        span((bounds.first.first - t.m_Offset.first) / t.m_Factor.first,
             (bounds.second.first - t.m_Offset.first) / t.m_Factor.first, range.first.first, range.second.first);
    const auto cols =
        span((bounds.first.second - t.m_Offset.second) / t.m_Factor.second,
             (bounds.second.second - t.m_Offset.second) / t.m_Factor.second, range.first.second, range.second.second);
    return {{rows.first, cols.first}, {rows.second, cols.second}};
}

bool GridLayer::SelectRect(const WorldRect& rect, UInt32 eventFlags) {
    const IRect covered = CoveredCells(rect);
    if (IsEmptyCells(covered))
        return false;
    return SelectOrPaint(CellsWhere(covered, [](DPoint) { return true; }), eventFlags);
}

bool GridLayer::SelectCircle(DPoint centre, double radius, UInt32 eventFlags) {
    const IRect covered = CoveredCells(
        {{centre.first - radius, centre.second - radius}, {centre.first + radius, centre.second + radius}});
    if (IsEmptyCells(covered))
        return false;
    // Strictly inside: a cell whose centre lies on the circle is left out.
    return SelectOrPaint(CellsWhere(covered,
                                    [&](DPoint p) {
                                        const double dr = p.first - centre.first, dc = p.second - centre.second;
                                        return dr * dr + dc * dc < radius * radius;
                                    }),
                         eventFlags);
}

bool GridLayer::SelectPolygon(const std::vector<DPoint>& ringPoints, UInt32 eventFlags) {
    if (ringPoints.empty())
        return false;
    const ring::Box<double> box = ring::RingBox<double>(std::span<const DPoint>(ringPoints));
    const IRect covered = CoveredCells({box.lower, box.upper});
    if (IsEmptyCells(covered))
        return false;
    // Fewer than three corners hold no cell, so the shape then only clears a selection it replaces.
    constexpr SizeT c_MinCorners = 3;
    if (SizeT(ringPoints.size()) < c_MinCorners)
        return SelectOrPaint({}, eventFlags);
    return SelectOrPaint(CellsWhere(covered,
                                    [&](DPoint p) {
                                        return ring::IsInsideRing(p.first, p.second,
                                                                  std::span<const DPoint>(ringPoints));
                                    }),
                         eventFlags);
}

bool GridLayer::SelectAll(bool all) {
    AbstrDataItem* selected = GetSelectionAttr(all);
    if (!selected || !SelectAllOrNone(selected, all))
        return false;
    ShowSelectionChange();
    return true;
}

namespace {

/// The cells reachable from the seed by steps to the four edge neighbours through cells of the seed's value.
template <typename V>
std::vector<SizeT> District(const AbstrDataItem* attr, Int32 rows, Int32 cols, IPoint seed) {
    PreparedDataReadLock lock(attr, true);
    const auto data = debug_valcast<V>(attr->GetRefObj())->GetDataRead();
    // Cells are numbered over the grid's whole range; a cell that no tile holds has no value and joins no district.
    const TileElements places(attr->GetAbstrDomainUnit());
    using Shown = std::conditional_t<std::is_same_v<V, Bool>, UInt8, V>;
    // Bits are compared by their value; other types as they are.
    auto valueAt = [&](std::size_t cell) -> std::optional<Shown> {
        const std::optional<SizeT> i = places.DataPosition(cell);
        if (!i || *i >= SizeT(data.size()))
            return std::nullopt;
        if constexpr (std::is_same_v<V, Bool>)
            return UInt8(data[*i].value());
        else
            return V(data[*i]);
    };
    std::vector<bool> seen(std::size_t(rows) * cols, false);
    const auto value = valueAt(std::size_t(seed.first) * cols + seed.second);
    if (!value)
        return {};
    std::vector<SizeT> district;
    std::vector<IPoint> todo{seed};
    seen[std::size_t(seed.first) * cols + seed.second] = true;
    while (!todo.empty()) {
        const IPoint p = todo.back();
        todo.pop_back();
        district.push_back(SizeT(p.first) * SizeT(cols) + SizeT(p.second));
        for (IPoint d : {IPoint(-1, 0), IPoint(1, 0), IPoint(0, -1), IPoint(0, 1)}) {
            const IPoint q(p.first + d.first, p.second + d.second);
            if (q.first < 0 || q.first >= rows || q.second < 0 || q.second >= cols)
                continue;
            const std::size_t i = std::size_t(q.first) * cols + q.second;
            if (!seen[i] && valueAt(i) == value) {
                seen[i] = true;
                todo.push_back(q);
            }
        }
    }
    return district;
}

} // namespace

bool GridLayer::SelectDistrict(DPoint world, UInt32 eventFlags) {
    // Districts follow cell values; the cells of an indirect grid hold entity indices, not the shown values.
    if (m_IndexGrid)
        throwErrorD("SelectRegion", "Cannot make a region selection on an indirect grid");
    // The value type is checked before anything is locked or written.
    const ValueClassID id = m_ThemeAttr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID();
    if (id != ValueClassID::VT_UInt8 && id != ValueClassID::VT_Int8 && id != ValueClassID::VT_UInt32 &&
        id != ValueClassID::VT_Int32 && id != ValueClassID::VT_Bool)
        m_ThemeAttr->throwItemError("Districting operation is not implemented for values of this type");
    if (GridUnit()->GetNrTiles() > 1)
        m_ThemeAttr->throwItemError("Operation does not support tiled data");
    const auto seed = CellAt(world);
    if (!seed)
        return false;
    const IRect range = GridUnit()->GetRangeAsIRect();
    const Int32 rows = range.second.first - range.first.first, cols = range.second.second - range.first.second;
    std::vector<SizeT> cells;
    switch (id) {
    case ValueClassID::VT_UInt8: cells = District<UInt8>(m_ThemeAttr, rows, cols, *seed); break;
    case ValueClassID::VT_Int8: cells = District<Int8>(m_ThemeAttr, rows, cols, *seed); break;
    case ValueClassID::VT_UInt32: cells = District<UInt32>(m_ThemeAttr, rows, cols, *seed); break;
    case ValueClassID::VT_Bool: cells = District<Bool>(m_ThemeAttr, rows, cols, *seed); break;
    default: cells = District<Int32>(m_ThemeAttr, rows, cols, *seed);
    }
    // Ctrl adds here as Shift does: a district never clears.
    const UInt32 flags = HasEvent(eventFlags, EventID::CtrlKey)
                             ? (eventFlags & ~UInt32(EventID::CtrlKey)) | UInt32(EventID::ShiftKey)
                             : eventFlags;
    return SelectOrPaint(cells, flags);
}

bool GridLayer::CopySelectedCells() const {
    if (m_IndexGrid)
        throwErrorD("CopySelValues", "Cannot copy from Indirect Grid");
    if (GridUnit()->GetNrTiles() > 1)
        m_ThemeAttr->throwItemError("Operation does not support tiled data");
    const IRect range = GridUnit()->GetRangeAsIRect();
    const Int32 rows = range.second.first - range.first.first, cols = range.second.second - range.first.second;
    const std::vector<bool> flags = SelectedCells();
    Int32 r0 = rows, c0 = cols, r1 = -1, c1 = -1;
    for (Int32 r = 0; r < rows; ++r)
        for (Int32 c = 0; c < cols; ++c)
            if (flags[std::size_t(r) * cols + c]) {
                r0 = std::min(r0, r), c0 = std::min(c0, c), r1 = std::max(r1, r), c1 = std::max(c1, c);
            }
    if (r1 < 0)
        return false;
    PreparedDataReadLock lock(m_ThemeAttr, true);
    const auto values = debug_valcast<UInt8>(m_ThemeAttr->GetRefObj())->GetDataRead();
    const TileElements places(GridUnit());
    const Int32 h = r1 - r0 + 1, w = c1 - c0 + 1;
    QByteArray block;
    AppendWord(block, std::uint32_t(c_BlockHeader + SizeT(h) * SizeT(w)));
    // The rectangle in the cell coordinates of the grid's domain, so that a block lands where it came from in
    // any grid of the same domain, whatever its first cell.
    const IPoint first = range.first;
    for (Int32 v : {first.first + r0, first.second + c0, first.first + r1 + 1, first.second + c1 + 1})
        AppendWord(block, std::uint32_t(v));
    for (Int32 r = r0; r <= r1; ++r)
        for (Int32 c = c0; c <= c1; ++c) {
            const std::size_t i = std::size_t(r) * cols + c;
            const std::optional<SizeT> at = flags[i] ? places.DataPosition(i) : std::nullopt;
            block.append(char(at && *at < SizeT(values.size()) ? UInt8(values[*at]) : c_NoCell));
        }
    auto* mime = new QMimeData;
    mime->setData(c_CellsMimeType, block);
    QApplication::clipboard()->setMimeData(mime);
    return true;
}

std::optional<std::pair<QByteArray, IRect>> GridLayer::ClipboardBlock() const {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(c_CellsMimeType))
        return std::nullopt;
    QByteArray block = mime->data(c_CellsMimeType);
    // The block comes from outside: its length and rectangle are checked before any cell is read.
    if (block.size() < int(c_BlockHeader))
        m_ThemeAttr->throwItemError("The grid cells on the clipboard are cut short");
    const std::uint32_t length = ReadWord(block, 0);
    const Int32 r0 = Int32(ReadWord(block, 4)), c0 = Int32(ReadWord(block, 8));
    const Int64 h = Int64(Int32(ReadWord(block, 12))) - r0, w = Int64(Int32(ReadWord(block, 16))) - c0;
    if (h <= 0 || w <= 0 || std::uint64_t(length) != c_BlockHeader + std::uint64_t(h) * std::uint64_t(w) ||
        std::uint64_t(block.size()) < length)
        m_ThemeAttr->throwItemError("The grid cells on the clipboard do not fit their length");
    block = block.mid(int(c_BlockHeader), int(length - c_BlockHeader));
    return std::pair{std::move(block), IRect{{r0, c0}, {Int32(r0 + h), Int32(c0 + w)}}};
}

bool GridLayer::PasteCells(std::optional<IPoint> at) {
    if (m_IndexGrid)
        throwErrorD("PasteNow", "Cannot paste to Indirect Grid");
    const auto found = ClipboardBlock();
    if (!found)
        return false;
    const auto& [block, where] = *found;
    const Int32 h = where.second.first - where.first.first, w = where.second.second - where.first.second;
    if (GridUnit()->GetNrTiles() > 1)
        m_ThemeAttr->throwItemError("Operation does not support tiled data");
    const IRect range = GridUnit()->GetRangeAsIRect();
    const Int32 rows = range.second.first - range.first.first, cols = range.second.second - range.first.second;
    // In place, the block's rectangle holds domain coordinates; placed, its first cell goes to the cell given,
    // counted from the grid's first cell.
    const Int64 originRow = at ? at->first : Int64(where.first.first) - range.first.first;
    const Int64 originCol = at ? at->second : Int64(where.first.second) - range.first.second;
    const TileElements places(GridUnit());
    const auto* cells = reinterpret_cast<const UInt8*>(block.constData());
    std::vector<std::pair<SizeT, UInt8>> writes;
    for (Int32 r = 0; r < h; ++r)
        for (Int32 c = 0; c < w; ++c) {
            const Int64 gr = originRow + r, gc = originCol + c;
            const UInt8 v = cells[std::size_t(r) * w + c];
            if (v == c_NoCell || gr < 0 || gr >= rows || gc < 0 || gc >= cols)
                continue;
            if (const std::optional<SizeT> i = places.DataPosition(SizeT(gr) * SizeT(cols) + SizeT(gc)))
                writes.emplace_back(*i, v);
        }
    WriteCells(std::move(writes));
    return true;
}

bool GridLayer::StartPaste() {
    EndPaste();
    auto found = ClipboardBlock();
    if (!found)
        return false;
    m_Carried = std::make_unique<CarriedCells>();
    m_Carried->rows = found->second.second.first - found->second.first.first;
    m_Carried->cols = found->second.second.second - found->second.first.second;
    m_Carried->block = std::move(found->first);
    return true;
}

void GridLayer::MovePaste(std::optional<IPoint> at) {
    if (!m_Carried || m_Carried->at == at)
        return;
    InvalidateCarried();
    m_Carried->at = at;
    InvalidateCarried();
}

bool GridLayer::PasteCarried() {
    if (!m_Carried || !m_Carried->at)
        return false;
    return PasteCells(m_Carried->at);
}

void GridLayer::EndPaste() {
    if (!m_Carried)
        return;
    InvalidateCarried();
    m_Carried.reset();
}

void GridLayer::InvalidateCarried() {
    ViewPort* port = FindViewPort();
    if (!port || !m_Carried || !m_Carried->at)
        return;
    const IRect range = GridUnit()->GetRangeAsIRect();
    const double row = double(range.first.first) + m_Carried->at->first;
    const double col = double(range.first.second) + m_Carried->at->second;
    const Transformation<double> t = ToWorldTransformation(GridUnit());
    const DPoint a = t.Apply(DPoint(row, col)), b = t.Apply(DPoint(row + m_Carried->rows, col + m_Carried->cols));
    const int m = c_CellInvalidationMargin;
    port->InvalidateWorldRect({{std::min(a.first, b.first), std::min(a.second, b.second)},
                               {std::max(a.first, b.first), std::max(a.second, b.second)}},
                              QMargins(m, m, m, m));
}

void GridLayer::DrawCarried(GraphDrawer& drawer) const {
    if (!m_Carried || !m_Carried->at)
        return;
    const IRect range = GridUnit()->GetRangeAsIRect();
    const Int64 gridRows = Int64(range.second.first) - range.first.first;
    const Int64 gridCols = Int64(range.second.second) - range.first.second;
    const CellToDevice map = GetCellToDevice(GridUnit(), drawer.WorldToDevice());
    auto edge = [](const GridAxis& a, Int64 i) { return a.factor * (double(i) + a.lower) + a.offset; };
    // The cells in the colours that the active theme gives their values, as the grid's own would be.
    const CellColorFunc<UInt8> colorOf(GetActiveTheme());
    const auto* cells = reinterpret_cast<const UInt8*>(m_Carried->block.constData());
    QPainter& p = drawer.Painter();
    const PainterState state(p);
    p.setClipRegion(drawer.Region(), Qt::IntersectClip);
    for (Int32 r = 0; r < m_Carried->rows; ++r)
        for (Int32 c = 0; c < m_Carried->cols; ++c) {
            const UInt8 v = cells[std::size_t(r) * std::size_t(m_Carried->cols) + std::size_t(c)];
            const Int64 gr = Int64(m_Carried->at->first) + r, gc = Int64(m_Carried->at->second) + c;
            if (v == c_NoCell || gr < 0 || gr >= gridRows || gc < 0 || gc >= gridCols)
                continue;
            const QRectF cell = QRectF(QPointF(edge(map.cols, gc), edge(map.rows, gr)),
                                       QPointF(edge(map.cols, gc + 1), edge(map.rows, gr + 1)))
                                    .normalized();
            p.fillRect(cell.toAlignedRect(), QColor::fromRgba(colorOf(v)));
        }
}

bool GridLayer::FillSelectedCells() {
    // Without a paint value the selected cells become undefined.
    const UInt8 paintValue = GetPaintValue().value_or(c_NoCell);
    const IRect range = GridUnit()->GetRangeAsIRect();
    const SizeT n = SizeT(range.second.first - range.first.first) * SizeT(range.second.second - range.first.second);
    const std::vector<bool> flags = SelectedCells();
    std::vector<SizeT> cells;
    for (SizeT i = 0; i < n; ++i)
        if (flags[i])
            cells.push_back(i);
    if (cells.empty())
        return false;
    if (!IsEditable())
        m_ThemeAttr->throwItemError("Editing needs a grid of UInt8 values in one tile");
    PaintCells(cells, paintValue);
    return true;
}

void GridLayer::CheckEditCommand(ToolButtonID id) const {
    const Theme* theme = GetActiveTheme();
    const AbstrDataItem* attr = theme ? theme->GetThemeAttr() : nullptr;
    if (!attr || attr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID() != ValueClassID::VT_UInt8)
        m_ThemeAttr->throwItemError("LayerDAta aren't UInt8 values and therefore cannot be edited");
    // Copying only reads; the others write, which a calculated grid does not allow: one whose source has a rule,
    // or is the result of a calculation.
    if (id != ToolButtonID::CopySelected && IsCalculated(attr))
        m_ThemeAttr->throwItemError("LayerData is not editable");
}

bool GridLayer::OnCommand(ToolButtonID id) {
    switch (id) {
    case ToolButtonID::CutSelected:
    case ToolButtonID::CopySelected:
    case ToolButtonID::PasteInPlace:
    case ToolButtonID::Paste:
    case ToolButtonID::DeleteSelected: CheckEditCommand(id); break;
    default: break;
    }
    switch (id) {
    case ToolButtonID::SelectAll: SelectAll(true); return true;
    case ToolButtonID::SelectNone: SelectAll(false); return true;
    case ToolButtonID::CopySelected: CopySelectedCells(); return true;
    case ToolButtonID::CutSelected:
        // Only cells that reached the clipboard are overwritten.
        if (CopySelectedCells())
            FillSelectedCells();
        return true;
    case ToolButtonID::PasteInPlace: PasteCells(); return true;
    case ToolButtonID::Paste:
        if (auto* port = dynamic_cast<ViewPort*>(GetOwner() ? GetOwner()->GetOwner() : nullptr))
            if (DataView* view = GetDataView()) {
                // A tool that runs already takes up the clipboard's cells anew.
                const bool running = m_Carried != nullptr;
                if (StartPaste() && !running)
                    view->InsertController(std::make_unique<PasteGridController>(view, port, this));
            }
        return true;
    case ToolButtonID::DeleteSelected: FillSelectedCells(); return true;
    default: return GraphicLayer::OnCommand(id);
    }
}

void GridLayer::OnVisibilityChanged() {
    GraphicLayer::OnVisibilityChanged();
    if (!AllVisible())
        m_SelectionCache.reset();
}

void GridLayer::FollowSelection(bool visible) {
    const AbstrDataItem* selection = visible ? GetSelectionAttr(false) : nullptr;
    ViewPort* port = selection ? FindViewPort() : nullptr;
    if (!port || GridUnit()->GetNrTiles() > 1) {
        m_SelectionCache.reset();
        return;
    }
    std::shared_ptr<const IndexCollector> collector = EntityIndex();
    if (!m_SelectionCache || !m_SelectionCache->Shows(selection, collector.get()))
        m_SelectionCache = port->GetGridSelectionCache(selection, std::move(collector), GridUnit());
}

void GridLayer::ShowSelectionChange() {
    // What is shown now need not be worked out again before the next drawing pass.
    KeepSelectionStamp();
    ViewPort* port = FindViewPort();
    if (m_SelectionCache && port && m_SelectionCache->IsValid()) {
        FollowSelection(true);
        if (m_SelectionCache) {
            m_SelectionCache->Update(QRegion(port->GetAbsDeviceRect()));
            return;
        }
    }
    InvalidateDraw();
}

} // namespace kel
