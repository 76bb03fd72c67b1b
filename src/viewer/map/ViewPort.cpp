#include "viewer/map/ViewPort.h"

#include "core/objects/ValueClass.h"
#include "core/text/NumberText.h"
#include "core/values/ValueTraits.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/ExportInfo.h"
#include "viewer/map/GridSelectionCache.h"
#include "viewer/map/ScaleBar.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/ViewAction.h"
#include "viewer/themes/DataFacts.h"
#include "viewer/tools/MapTools.h"
#include "viewer/tools/SelectTools.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace kel {
namespace {
/// The first value of the data item `name` below the unit, as a number; `fallback` without one.
double ExtentLimit(const AbstrUnit* unit, const char* name, double fallback) {
    const TreeItem* sub = unit ? unit->GetSubTreeItemByID(TokenID(name)) : nullptr;
    if (!sub || !sub->IsDataItem())
        return fallback;
    const auto* data = static_cast<const AbstrDataItem*>(sub);
    InterestPtr<const AbstrDataItem> interest(data);
    PreparedDataReadLock lock(data, true);
    if (data->GetAbstrDomainUnit()->GetCount() < 1)
        return fallback;
    const double value = data->GetRefObj()->GetValueAsFloat64(0);
    return std::isfinite(value) && value > 0 ? value : fallback;
}

/// Arrow keys move the map by this many pixels, or by the large step with Shift.
constexpr int c_KeyPanStep = 20, c_KeyPanLargeStep = 100;

constexpr UInt32 c_Ctrl = UInt32(KeyBit::Ctrl);
constexpr UInt32 c_CtrlAlt = c_Ctrl | UInt32(KeyBit::Alt) | UInt32(KeyBit::System);
constexpr UInt32 c_Keypad = UInt32(KeyBit::Keypad);
/// The keys that run a command of the port.
constexpr std::pair<UInt32, ToolButtonID> c_KeyCommands[] = {
    {c_Keypad | Qt::Key_Plus, ToolButtonID::ZoomIn1},    {c_Keypad | Qt::Key_Minus, ToolButtonID::ZoomOut1},
    {c_Ctrl | Qt::Key_F, ToolButtonID::ZoomSelected},    {c_Ctrl | Qt::Key_L, ToolButtonID::ZoomAllLayers},
    {c_Ctrl | Qt::Key_N, ToolButtonID::Export},          {c_Ctrl | Qt::Key_Y, ToolButtonID::ZoomActiveLayer},
    {c_CtrlAlt | Qt::Key_C, ToolButtonID::CopySelected}, {c_CtrlAlt | Qt::Key_D, ToolButtonID::DeleteSelected},
    {c_CtrlAlt | Qt::Key_P, ToolButtonID::PasteInPlace}, {c_CtrlAlt | Qt::Key_X, ToolButtonID::CutSelected}};

} // namespace

QString& CoordinateClipboardText() {
    static QString text;
    return text;
}

ViewPort::ViewPort(GraphicObject* owner)
    : MovableObject(owner), m_Layers(std::make_unique<LayerSet>(this)), m_ScaleBar(std::make_unique<ScaleBar>(this)) {
    Set(GraphicFlag::ClipToArea);
}

ViewPort::~ViewPort() = default;

GraphicObject* ViewPort::GetEntry(SizeT i) const {
    return i == 0 ? static_cast<GraphicObject*>(m_Layers.get()) : m_ScaleBar.get();
}

void ViewPort::SetClientRect(const QRect& rect) {
    MovableObject::SetClientRect(rect);
    if (UpdateTransformation())
        ClearGridSelectionCaches();
}

void ViewPort::SetROI(WorldRect roi) {
    if (!(roi.first.first < roi.second.first && roi.first.second < roi.second.second))
        return;
    if (m_HasROI && roi == m_ROI)
        return;
    // Keep each extent between the limits of the world unit, around its centre.
    const double least = ExtentLimit(m_WorldUnit, "ViewPortMinSize", c_DefaultMinSize);
    const double most = ExtentLimit(m_WorldUnit, "ViewPortMaxSize", c_DefaultMaxSize);
    for (double DPoint::*axis : {&DPoint::first, &DPoint::second}) {
        const double lo = roi.first.*axis, hi = roi.second.*axis;
        const double extent = std::clamp(hi - lo, least, std::max(least, most));
        if (extent != hi - lo) {
            const double mid = 0.5 * (lo + hi);
            roi.first.*axis = mid - 0.5 * extent;
            roi.second.*axis = mid + 0.5 * extent;
        }
    }
    m_ROI = roi;
    m_HasROI = true;
    if (UpdateTransformation())
        ClearGridSelectionCaches();
    InvalidateDraw();
    if (DataView* view = GetDataView())
        view->OnScrolled();
}

void ViewPort::WriteROI() {
    TreeItem* context = GetContext();
    if (!context || !m_HasROI)
        return;
    WriteParam<DPoint>(context, "RoiTopLeft", m_ROI.first);
    WriteParam<DPoint>(context, "RoiBottomRight", m_ROI.second);
    m_StoredROIStamps = StoredROIStamps();
}

std::pair<UInt64, UInt64> ViewPort::StoredROIStamps() const {
    const TreeItem* context = GetContext();
    auto stampOf = [context](const char* name) -> UInt64 {
        const TreeItem* sub = context ? context->GetConstSubTreeItemByID(TokenID(name)) : nullptr;
        return sub && sub->IsDataItem() ? ChangeStampOf(static_cast<const AbstrDataItem*>(sub)) : 0;
    };
    return {stampOf("RoiTopLeft"), stampOf("RoiBottomRight")};
}

void ViewPort::FollowStoredROI() {
    const auto stamps = StoredROIStamps();
    if (stamps == m_StoredROIStamps)
        return;
    m_StoredROIStamps = stamps;
    if (!stamps.first || !stamps.second)
        return;
    // The two corners in either order; SetROI passes over an empty or unchanged region.
    auto a = ReadParam<DPoint>(GetContext(), "RoiTopLeft");
    auto b = ReadParam<DPoint>(GetContext(), "RoiBottomRight");
    // Reading may have calculated them: what was read is what the port has seen.
    m_StoredROIStamps = StoredROIStamps();
    if (a && b)
        SetROI({{std::min(a->first, b->first), std::min(a->second, b->second)},
                {std::max(a->first, b->first), std::max(a->second, b->second)}});
}

void ViewPort::ZoomAll() {
    if (m_Layers->NrEntries() != 0)
        SetROI(CalcFullWorldRect());
}

WorldRect ViewPort::CalcLayerExtent(const GraphicLayer& layer, const WorldRect& world) const {
    if (IsEmptyRect(world))
        return world;
    const QMargins border = layer.GetBorderPixelExtents(1);
    const QSize device = GetAbsDeviceRect().size();
    const int width = device.width() - border.left() - border.right();
    const int height = device.height() - border.top() - border.bottom();
    if (width <= 0 || height <= 0)
        return world;
    // The scale at which the rectangle fills the device area less the border, as the transformation takes it: a
    // rectangle without extent either way is as large as the area.
    const double rows = world.second.first - world.first.first;
    const double cols = world.second.second - world.first.second;
    double scale = 1;
    if (cols > 0 && rows > 0)
        scale = std::min(width / cols, height / rows);
    else if (cols > 0)
        scale = width / cols;
    else if (rows > 0)
        scale = height / rows;
    // North up the top margin lies beyond the upper row; with rows running down beyond the lower one.
    const bool down = RowsRunDown();
    const int belowLower = down ? border.top() : border.bottom(), beyondUpper = down ? border.bottom() : border.top();
    return {{world.first.first - belowLower / scale, world.first.second - border.left() / scale},
            {world.second.first + beyondUpper / scale, world.second.second + border.right() / scale}};
}

namespace {
/// Whether the set or one of its groups shows a grid whose cells no projection places.
bool ShowsCellsWithoutPlace(const LayerSet& set) {
    for (SizeT i = 0; i < set.NrEntries(); ++i)
        if (auto* grid = dynamic_cast<const GridLayer*>(set.GetLayer(i))) {
            // The end of the projections of its cells is a unit of cells itself, whose rows count as the grid's
            // do. A grid placed on whole-number coordinates with its rows running north, as metres of a map are,
            // is drawn north up.
            const AbstrUnit* world = grid->GetWorldCrdUnit();
            const ValueClass* type = world ? world->GetValueType() : nullptr;
            if (type && VisitValueType(IntegerPoints{}, type->GetValueClassID(), [](auto) {}) &&
                ToWorldTransformation(grid->GetSourceAttr()->GetAbstrDomainUnit()).m_Factor.first > 0)
                return true;
        } else if (const LayerSet* group = set.GetGroup(i); group && ShowsCellsWithoutPlace(*group))
            return true;
    return false;
}
} // namespace

bool ViewPort::RowsRunDown() const {
    return ShowsCellsWithoutPlace(*m_Layers);
}

namespace {
/// The extents of all layers of a set and its groups, each widened by its borders. Hidden layers count too, so that
/// the map fitted to all layers has room for each of them when it is shown again.
WorldRect FullExtentOf(const ViewPort& port, const LayerSet& set) {
    WorldRect all;
    for (SizeT i = set.NrEntries(); i-- > 0;)
        if (GraphicLayer* layer = set.GetLayer(i))
            all = Union(all, port.CalcLayerExtent(*layer, layer->GetWorldExtent()));
        else if (LayerSet* group = set.GetGroup(i))
            all = Union(all, FullExtentOf(port, *group));
    return all;
}
} // namespace

WorldRect ViewPort::CalcFullWorldRect() const {
    const WorldRect all = FullExtentOf(*this, *m_Layers);
    if (!IsEmptyRect(all))
        return all;
    const QSize device = GetAbsDeviceRect().size();
    return {{0, 0}, {double(device.height()), double(device.width())}};
}

void ViewPort::InvalidateWorldRect(const WorldRect& world, const QMargins& margin) {
    DataView* view = GetDataView();
    const DPoint undefined(-9999, -9999);
    if (!view || IsEmptyRect(world) || (world.first == undefined && world.second == undefined))
        return;
    const DPoint a = m_WorldToDevice.Apply(world.first), b = m_WorldToDevice.Apply(world.second);
    // Enclosed in whole pixels, and cut to the port so that far features do not overflow.
    const QRectF area = QRectF(GetAbsDeviceRect());
    const QRectF box = QRectF(QPointF(std::min(a.second, b.second), std::min(a.first, b.first)),
                              QPointF(std::max(a.second, b.second), std::max(a.first, b.first)))
                           .marginsAdded(QMarginsF(margin))
                           .intersected(area);
    if (box.isEmpty())
        return;
    view->InvalidateRect(QRect(QPoint(int(std::floor(box.left())), int(std::floor(box.top()))),
                               QPoint(int(std::ceil(box.right())), int(std::ceil(box.bottom())))));
}

bool ViewPort::UpdateTransformation() {
    const QRect area = GetAbsDeviceRect();
    if (!m_HasROI || area.isEmpty())
        return false;
    const double rows = m_ROI.second.first - m_ROI.first.first;
    const double cols = m_ROI.second.second - m_ROI.first.second;
    const double scale = std::min(area.width() / cols, area.height() / rows);
    const double midRow = 0.5 * (m_ROI.first.first + m_ROI.second.first);
    const double midCol = 0.5 * (m_ROI.first.second + m_ROI.second.second);
    // North up device y grows as the world row coordinate falls; over cells that no projection places, as the row
    // number grows.
    const double rowFactor = RowsRunDown() ? scale : -scale;
    const Transformation<double> t(
        {area.top() + 0.5 * area.height() - rowFactor * midRow, area.left() + 0.5 * area.width() - scale * midCol},
        {rowFactor, scale});
    if (t == m_WorldToDevice)
        return false;
    m_WorldToDevice = t;
    if (m_ViewChanged)
        m_ViewChanged();
    return true;
}

std::shared_ptr<GridSelectionCache> ViewPort::GetGridSelectionCache(const AbstrDataItem* selection,
                                                                    std::shared_ptr<const IndexCollector> collector,
                                                                    const AbstrUnit* grid) {
    const auto key = std::pair(selection, collector.get());
    if (std::shared_ptr<GridSelectionCache> shared = m_GridSelectionCaches[key].lock())
        return shared;
    auto made = std::make_shared<GridSelectionCache>(*this, selection, std::move(collector), grid);
    m_GridSelectionCaches[key] = made;
    return made;
}

void ViewPort::ForgetGridSelectionCache(const AbstrDataItem* selection, const IndexCollector* collector) {
    const auto at = m_GridSelectionCaches.find(std::pair(selection, collector));
    if (at != m_GridSelectionCaches.end() && at->second.expired())
        m_GridSelectionCaches.erase(at);
}

void ViewPort::ClearGridSelectionCaches() {
    for (auto& [key, cache] : m_GridSelectionCaches)
        if (std::shared_ptr<GridSelectionCache> shared = cache.lock())
            shared->Clear();
}

DPoint ViewPort::DeviceToWorld(QPointF device) const {
    const auto& t = m_WorldToDevice;
    return {(device.y() - t.m_Offset.first) / t.m_Factor.first, (device.x() - t.m_Offset.second) / t.m_Factor.second};
}

void ViewPort::ZoomFactor(double factor) {
    if (m_HasROI)
        ZoomAround({0.5 * (m_ROI.first.first + m_ROI.second.first), 0.5 * (m_ROI.first.second + m_ROI.second.second)},
                   factor);
}

void ViewPort::ZoomAround(DPoint centre, double factor) {
    if (!m_HasROI || !(factor > 0))
        return;
    const DPoint half(0.5 * factor * (m_ROI.second.first - m_ROI.first.first),
                      0.5 * factor * (m_ROI.second.second - m_ROI.first.second));
    SetROI({{centre.first - half.first, centre.second - half.second},
            {centre.first + half.first, centre.second + half.second}});
}

void ViewPort::Pan(QPoint offset) {
    if (offset.isNull() || !m_HasROI)
        return;
    const double dRow = offset.y() / m_WorldToDevice.m_Factor.first;
    const double dCol = offset.x() / m_WorldToDevice.m_Factor.second;
    m_ROI.first = {m_ROI.first.first - dRow, m_ROI.first.second - dCol};
    m_ROI.second = {m_ROI.second.first - dRow, m_ROI.second.second - dCol};
    UpdateTransformation();
    if (DataView* view = GetDataView()) {
        // Where the scale bar's pixels were; the scroll moves a copy of them into the map.
        const QRect bar = m_ScaleBar->IsVisible() && m_ScaleBar->Has(GraphicFlag::Drawn)
                              ? m_ScaleBar->GetDrawnRect() | m_ScaleBar->GetAbsDeviceRect()
                              : QRect();
        view->Scroll(GetAbsDeviceRect(), offset.x(), offset.y());
        m_ScrollOffset += offset;
        // The selected cells move with the pixels; those of the uncovered strip are worked out anew.
        for (auto& [key, cache] : m_GridSelectionCaches)
            if (std::shared_ptr<GridSelectionCache> shared = cache.lock())
                shared->Scroll(offset.x(), offset.y());
        // The scale bar stays in its corner: draw it again on top, and the map where its copy landed.
        m_ScaleBar->InvalidateDraw();
        if (!bar.isEmpty())
            view->InvalidateRect(bar.translated(offset) & GetAbsDeviceRect());
        view->OnScrolled();
    }
}

void ViewPort::ZoomActiveLayer() {
    if (GraphicLayer* layer = m_Layers->GetActiveLayer())
        SetROI(CalcLayerExtent(*layer, layer->GetWorldExtent()));
}

void ViewPort::ZoomSelectedObjects() {
    if (GraphicLayer* layer = m_Layers->GetActiveLayer())
        SetROI(CalcLayerExtent(*layer, layer->GetSelectionExtent()));
}

void ViewPort::SetDetailsVisible(ToolButtonID which) {
    m_Layers->ShowDetails(which == ToolButtonID::DetailsAll,
                          which == ToolButtonID::DetailsActive ? m_Layers->GetActiveLayer() : nullptr);
}

void ViewPort::UpdateNeedle(QPoint device) {
    if (!m_ShowNeedle)
        return;
    DataView* view = GetDataView();
    const QRect area = GetAbsDeviceRect();
    const std::optional<QPoint> old = m_NeedlePoint;
    // A move without a position, as when the mouse leaves the window, takes the needle away.
    if (device == c_NoEventPoint)
        m_NeedlePoint.reset();
    else
        m_NeedlePoint = QPoint(std::clamp(device.x(), area.left(), area.right()),
                               std::clamp(device.y(), area.top(), area.bottom()));
    if (!view)
        return;
    // Only the two lines change: the rows and columns that they cross now and crossed before.
    for (const std::optional<QPoint>& p : {old, m_NeedlePoint})
        if (p) {
            view->UpdateOverlay(QRect(area.left(), p->y(), area.width(), 1), QRect());
            view->UpdateOverlay(QRect(p->x(), area.top(), 1, area.height()), QRect());
        }
}

void ViewPort::DrawOverlay(QPainter& painter) const {
    if (!m_ShowNeedle || !m_NeedlePoint)
        return;
    const QRect area = GetAbsDeviceRect();
    painter.setPen(Qt::white);
    painter.drawLine(area.left(), m_NeedlePoint->y(), area.right(), m_NeedlePoint->y());
    painter.drawLine(m_NeedlePoint->x(), area.top(), m_NeedlePoint->x(), area.bottom());
}

void ViewPort::ZoomOneCellToOnePixel(const GridLayer& layer) {
    const QRect area = GetAbsDeviceRect();
    if (!m_HasROI || area.isEmpty())
        return;
    const DPoint cell = layer.CellSize();
    // The centre of the region asked for stays: a device pixel's centre would move it by up to a pixel each time.
    const WorldRect roi = GetROI();
    const DPoint centre(0.5 * (roi.first.first + roi.second.first), 0.5 * (roi.first.second + roi.second.second));
    SetROI({{centre.first - 0.5 * area.height() * cell.first, centre.second - 0.5 * area.width() * cell.second},
            {centre.first + 0.5 * area.height() * cell.first, centre.second + 0.5 * area.width() * cell.second}});
}

void ViewPort::PrepareDrawer(GraphDrawer& drawer) {
    drawer.SetWorldToDevice(m_WorldToDevice);
    drawer.SetLayerArea(GetAbsDeviceRect());
    drawer.SetBrushOrigin(m_ScrollOffset);
}

void ViewPort::DrawWorldRect(QImage& image, const WorldRect& world, double subPixelFactor) {
    const double rowScale = image.height() / (world.second.first - world.first.first);
    const double colScale = image.width() / (world.second.second - world.first.second);
    GraphDrawer drawer(image, QRegion(image.rect()), nullptr);
    drawer.SetExport();
    drawer.SetSubPixelFactor(subPixelFactor);
    drawer.SetLayerArea(image.rect());
    drawer.SetWorldToDevice(
        RowsRunDown() ? Transformation<double>({-world.first.first * rowScale, -world.first.second * colScale},
                                               {rowScale, colScale})
                      : Transformation<double>({world.second.first * rowScale, -world.first.second * colScale},
                                               {-rowScale, colScale}));
    drawer.DrawObject(*m_Layers);
}

namespace {

/// A coordinate in the number form of every other text of the system: nine significant digits.
QString NumberText(double v) {
    char buffer[c_MaxNumberTextSize];
    return QString::fromLatin1(buffer, qsizetype(WriteNumberText(buffer, sizeof buffer, v)));
}

/// The world point under the mouse as the status line shows it, and as Ctrl-clicks gather it on the clipboard.
QString CoordinateText(const DPoint& w) {
    return QStringLiteral("[ X=%1; Y=%2]").arg(NumberText(w.second), NumberText(w.first));
}

/// A magnifier of the tool bar's as the pointer, its hot spot in the lens; a cross where the picture is missing.
QCursor MagnifierCursor(const char* picture) {
    constexpr int c_Side = 24, c_LensCentre = 10;
    const QPixmap pixmap = QIcon(QString::fromLatin1(picture)).pixmap(c_Side, c_Side);
    if (pixmap.isNull())
        return QCursor(Qt::CrossCursor);
    return QCursor(pixmap, c_LensCentre, c_LensCentre);
}

} // namespace

void ViewPort::SetOverridePointer(std::optional<QCursor> pointer, DataView& view) {
    m_OverridePointer = std::move(pointer);
    ShowToolPointer(view);
}

void ViewPort::ShowToolPointer(DataView& view) {
    QWidget* window = view.GetWindow();
    if (!window)
        return;
    if (m_OverridePointer) {
        window->setCursor(*m_OverridePointer);
        return;
    }
    if (!m_ToolPointer || m_ToolPointer->first != m_Tool) {
        QCursor pointer;
        switch (m_Tool) {
        case ToolButtonID::ZoomIn2: pointer = MagnifierCursor(":/views/zoom-in.svg"); break;
        case ToolButtonID::ZoomOut2: pointer = MagnifierCursor(":/views/zoom-out.svg"); break;
        case ToolButtonID::Pan: pointer = QCursor(Qt::OpenHandCursor); break;
        case ToolButtonID::Info: pointer = QCursor(Qt::WhatsThisCursor); break;
        case ToolButtonID::SelectObject:
        case ToolButtonID::SelectRect:
        case ToolButtonID::SelectCircle:
        case ToolButtonID::SelectPolygon:
        case ToolButtonID::SelectDistrict: pointer = QCursor(Qt::CrossCursor); break;
        default: pointer = QCursor(Qt::ArrowCursor); break;
        }
        m_ToolPointer.emplace(m_Tool, pointer);
    }
    window->setCursor(m_ToolPointer->second);
}

void ViewPort::FollowIdentification() {
    if (!m_Identified)
        return;
    GraphicLayer* active = m_Layers->GetActiveLayer();
    DataView* view = GetDataView();
    if (!active || !view || active->GetSerial() != m_Identified->layer) {
        m_Identified.reset();
        return;
    }
    const UInt64 stamp = active->GetDataChangeStamp();
    const bool failed = !active->FailReason().isEmpty();
    if (stamp == m_Identified->dataStamp && failed == m_Identified->failed)
        return;
    m_Identified->dataStamp = stamp;
    m_Identified->failed = failed;
    // The text told the values at the click: values that are gone would stand there as the values there now. Values
    // that cannot be had, or that a failed layer no longer draws, leave the line empty; the layer shows why.
    QString text;
    try {
        text = failed ? QString() : active->InfoAt(m_Identified->at, m_Identified->tolerance);
    } catch (const std::exception&) {
        text.clear();
    }
    view->SetStatusText(text);
}

bool ViewPort::MouseEvent(EventInfo& event) {
    DataView* view = GetDataView();
    if (!view)
        return false;
    // Every event that reaches the port moves the needle to its point and shows the world point in the status
    // line: moves, drags without a tool, presses, releases and clicks of either button.
    UpdateNeedle(event.point);
    // The point of the pixel under the mouse is its centre, by which a grid is drawn: its corner may lie in the
    // neighbouring cell, and the readout and the copied coordinates would name that cell.
    const QString text = CoordinateText(PixelToWorld(event.point));
    view->SetStatusText(text);
    m_Identified.reset();
    if (HasEvent(event.flags, EventID::LButtonDown)) {
        // Without a tool, Ctrl gathers the clicked coordinates on the clipboard; with Shift it starts anew.
        if (m_Tool == ToolButtonID::NoTool && HasEvent(event.flags, EventID::CtrlKey))
            event.flags |= EventID::CopyCoords;
        if (HasEvent(event.flags, EventID::CopyCoords)) {
            if (HasEvent(event.flags, EventID::ShiftKey))
                CoordinateClipboardText().clear();
            CoordinateClipboardText() += text + QStringLiteral("\n");
            QApplication::clipboard()->setText(CoordinateClipboardText());
        }
    }
    if (HasEvent(event.flags, EventID::MouseMove)) {
        ShowToolPointer(*view);
        return false;
    }
    if (!HasEvent(event.flags, EventID::LButtonDown))
        return false;
    return StartTool(*view, event);
}

bool ViewPort::StartTool(DataView& view, const EventInfo& event) {
    const QPoint press = event.point;
    const double tolerance = c_PickPixels / std::abs(Scale());
    // The point tools act on the layer that is active at each step.
    auto onActiveLayer = [this](auto act) {
        return [this, act](DPoint w, UInt32 flags) {
            if (GraphicLayer* layer = m_Layers->GetActiveLayer())
                act(*layer, w, flags);
        };
    };
    std::unique_ptr<AbstrController> tool;
    switch (m_Tool) {
    case ToolButtonID::ZoomIn2: tool = std::make_unique<ZoomInController>(&view, this, press); break;
    case ToolButtonID::ZoomOut2: tool = std::make_unique<ZoomOutController>(&view, this, press); break;
    case ToolButtonID::Pan: tool = std::make_unique<PanController>(&view, this, press); break;
    case ToolButtonID::Info:
        tool = std::make_unique<PointToolController>(&view, this, [this, &view, tolerance](DPoint w, UInt32) {
            FocusAt(*m_Layers, w, tolerance);
            if (GraphicLayer* active = m_Layers->GetActiveLayer()) {
                // A failed layer draws no values, and tells none either.
                const bool failed = !active->FailReason().isEmpty();
                view.SetStatusText(failed ? QString() : active->InfoAt(w, tolerance));
                m_Identified = Identification{w, tolerance, active->GetSerial(), active->GetDataChangeStamp(), failed};
            }
        });
        break;
    case ToolButtonID::SelectObject:
        tool = std::make_unique<PointToolController>(
            &view, this, onActiveLayer([tolerance](GraphicLayer& layer, DPoint w, UInt32 flags) {
                layer.SelectPoint(w, tolerance, flags);
            }));
        break;
    case ToolButtonID::SelectDistrict:
        tool = std::make_unique<PointToolController>(
            &view, this,
            onActiveLayer([](GraphicLayer& layer, DPoint w, UInt32 flags) { layer.SelectDistrict(w, flags); }));
        break;
    default: break;
    }
    // The figure tools need an active layer at the press, and keep the press's keys.
    const UInt32 flags = event.flags;
    if (!tool && m_Layers->GetActiveLayer()) {
        switch (m_Tool) {
        case ToolButtonID::SelectRect: tool = std::make_unique<SelectRectController>(&view, this, press, flags); break;
        case ToolButtonID::SelectCircle:
            tool = std::make_unique<SelectCircleController>(&view, this, press, flags);
            break;
        case ToolButtonID::SelectPolygon:
            tool = std::make_unique<DrawPolygonController>(&view, this, press, flags);
            break;
        default: break;
        }
    }
    if (!tool)
        return false;
    view.InsertController(std::move(tool));
    return true;
}

std::optional<ToolButtonID> ViewPort::KeyCommand(UInt32 key) {
    for (const auto& [code, id] : c_KeyCommands)
        if (key == code)
            return id;
    return std::nullopt;
}

std::optional<QPoint> ViewPort::KeyPan(UInt32 key) {
    const int d = (key & UInt32(KeyBit::Shift)) ? c_KeyPanLargeStep : c_KeyPanStep;
    switch (key & ~UInt32(KeyBit::Shift)) {
    case Qt::Key_Left: return QPoint(d, 0);
    case Qt::Key_Right: return QPoint(-d, 0);
    case Qt::Key_Up: return QPoint(0, d);
    case Qt::Key_Down: return QPoint(0, -d);
    default: return std::nullopt;
    }
}

bool ViewPort::UsesKey(UInt32 key) const {
    return KeyCommand(key) || KeyPan(key);
}

bool ViewPort::OnKeyDown(UInt32 key) {
    if (const std::optional<ToolButtonID> id = KeyCommand(key))
        return OnCommand(*id);
    if (const std::optional<QPoint> offset = KeyPan(key)) {
        Pan(*offset);
        return true;
    }
    return false;
}

bool ViewPort::OnCommand(ToolButtonID id) {
    switch (id) {
    case ToolButtonID::SelectAll:
    case ToolButtonID::SelectNone:
        if (GraphicLayer* layer = m_Layers->GetActiveLayer())
            return layer->OnCommand(id);
        return false;
    case ToolButtonID::CutSelected:
    case ToolButtonID::CopySelected:
    case ToolButtonID::PasteInPlace:
    case ToolButtonID::Paste:
    case ToolButtonID::DeleteSelected:
    case ToolButtonID::ShowSelectedOnlyOn:
    case ToolButtonID::ShowSelectedOnlyOff:
        if (GraphicLayer* layer = m_Layers->GetActiveLayer())
            return layer->OnCommand(id);
        throwErrorD("ViewPort", "No layer is activated");
    case ToolButtonID::ZoomAllLayers: ZoomAll(); return true;
    case ToolButtonID::ZoomActiveLayer: ZoomActiveLayer(); return true;
    case ToolButtonID::ZoomSelected: ZoomSelectedObjects(); return true;
    case ToolButtonID::NeedleOn:
    case ToolButtonID::NeedleOff:
        if (m_ShowNeedle != (id == ToolButtonID::NeedleOn)) {
            m_ShowNeedle = id == ToolButtonID::NeedleOn;
            if (DataView* view = GetDataView())
                view->UpdateOverlay(GetAbsDeviceRect(), GetAbsDeviceRect());
            if (!m_ShowNeedle)
                m_NeedlePoint.reset();
        }
        return true;
    case ToolButtonID::ScaleBarOn:
    case ToolButtonID::ScaleBarOff:
        m_ScaleBar->InvalidateDraw();
        m_ScaleBar->SetIsVisible(id == ToolButtonID::ScaleBarOn);
        m_ScaleBar->InvalidateDraw();
        return true;
    case ToolButtonID::Export: ExportFullContents(*this); return true;
    case ToolButtonID::ZoomIn1: ZoomFactor(0.5); return true;
    case ToolButtonID::ZoomOut1: ZoomFactor(2); return true;
    case ToolButtonID::ZoomIn2:
    case ToolButtonID::ZoomOut2:
    case ToolButtonID::Pan:
    case ToolButtonID::NoTool:
    case ToolButtonID::Info:
    case ToolButtonID::SelectObject:
    case ToolButtonID::SelectRect:
    case ToolButtonID::SelectCircle:
    case ToolButtonID::SelectPolygon:
    case ToolButtonID::SelectDistrict:
        // Leaving the identify tool, for no tool or any other, takes away the focus elements that it set.
        if (m_Tool == ToolButtonID::Info && id != ToolButtonID::Info)
            FocusAt(*m_Layers, std::nullopt, 0);
        m_Tool = id;
        return true;
    default: return false;
    }
}

CommandState ViewPort::GetCommandState(ToolButtonID id) const {
    switch (id) {
    case ToolButtonID::ZoomIn2:
    case ToolButtonID::ZoomOut2:
    case ToolButtonID::Pan:
    case ToolButtonID::NoTool:
    case ToolButtonID::Info:
    case ToolButtonID::SelectObject:
    case ToolButtonID::SelectRect:
    case ToolButtonID::SelectCircle:
    case ToolButtonID::SelectPolygon:
    case ToolButtonID::SelectDistrict: return m_Tool == id ? CommandState::Down : CommandState::Up;
    case ToolButtonID::NeedleOn:
    case ToolButtonID::NeedleOff:
        return m_ShowNeedle == (id == ToolButtonID::NeedleOn) ? CommandState::Down : CommandState::Up;
    case ToolButtonID::ScaleBarOn:
    case ToolButtonID::ScaleBarOff:
        return m_ScaleBar->IsVisible() == (id == ToolButtonID::ScaleBarOn) ? CommandState::Down : CommandState::Up;
    case ToolButtonID::ZoomActiveLayer:
        return m_Layers->GetActiveLayer() ? CommandState::Enabled : CommandState::Disabled;
    case ToolButtonID::ShowSelectedOnlyOn:
    case ToolButtonID::ShowSelectedOnlyOff:
        // The mode of the active layer.
        if (const GraphicLayer* layer = m_Layers->GetActiveLayer())
            return layer->GetCommandState(id);
        return MovableObject::GetCommandState(id);
    // Offered whenever the configured tool groups hold them; the active layer refuses what it cannot do.
    case ToolButtonID::SelectAll:
    case ToolButtonID::SelectNone:
    case ToolButtonID::CutSelected:
    case ToolButtonID::CopySelected:
    case ToolButtonID::PasteInPlace:
    case ToolButtonID::Paste:
    case ToolButtonID::DeleteSelected:
    case ToolButtonID::ZoomSelected:
    case ToolButtonID::DetailsAll:
    case ToolButtonID::DetailsActive:
    case ToolButtonID::DetailsNone:
    case ToolButtonID::ZoomAllLayers:
    case ToolButtonID::ZoomIn1:
    case ToolButtonID::Export:
    case ToolButtonID::ZoomOut1: return CommandState::Enabled;
    default: return MovableObject::GetCommandState(id);
    }
}

void ViewPort::Sync(TreeItem* context, ContextSyncMode mode) {
    MovableObject::Sync(context, mode);
    static const ItemName s_Contents(c_ContentsName);
    TreeItem* layers = context->GetSubTreeItemByID(s_Contents.GetID());
    if (!layers && mode == ContextSyncMode::Store)
        layers = context->CreateItem(s_Contents);
    if (layers)
        m_Layers->Sync(layers, mode);
    if (mode == ContextSyncMode::Store) {
        WriteROI();
        return;
    }
    m_StoredROIStamps = {0, 0};
    FollowStoredROI();
}

} // namespace kel
