#include "viewer/tools/SelectTools.h"

#include "tree/data/AbstrDataItem.h"
#include "viewer/layers/GridLayer.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/CaretShapes.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/ViewAction.h"
#include "viewer/themes/Selection.h"

#include <cmath>

namespace kel {
namespace {
/// The selection tools also end when the map scrolls under them.
constexpr UInt32 c_StopMask = c_MapToolStopMask | EventID::Scrolled;
constexpr UInt32 c_DragMask = c_MapToolDragMask;
/// The polygon and the carried cells follow the mouse between clicks, with no button held.
constexpr UInt32 c_FollowMask = EventID::MouseDrag | EventID::MouseMove;
constexpr UInt32 c_FollowStopMask = c_StopMask & ~UInt32(EventID::MouseMove);
constexpr int c_LineWidth = 2;
const QRgb c_VertexLineColour = qRgb(0, 0, 255);
const QRgb c_ClosingLineColour = qRgb(255, 0, 0);
QColor Complement(QRgb colour) {
    return QColor(255 - qRed(colour), 255 - qGreen(colour), 255 - qBlue(colour));
}
} // namespace

PointToolController::PointToolController(DataView* view, ViewPort* port, Action act)
    : AbstrController(view, UInt32(EventID::MouseDrag), UInt32(EventID::LButtonUp), c_StopMask), m_Port(port),
      m_Act(std::move(act)) {}

void PointToolController::Act(const EventInfo& e) {
    m_Act(m_Port->PixelToWorld(e.point), e.flags);
}

namespace {
/// The item whose elements the layer shows: the active theme's values, or else the geometry of a feature layer,
/// which stands for its feature theme and numbers the features as the focus does.
const AbstrDataItem* ActiveAttrOf(const GraphicLayer& layer) {
    if (const Theme* theme = layer.GetActiveTheme(); theme && theme->GetThemeAttr())
        return theme->GetThemeAttr();
    const TreeItem* geometry = layer.GetFeatureThemeItems().palette;
    return geometry && geometry->IsDataItem() ? static_cast<const AbstrDataItem*>(geometry) : nullptr;
}

/// Sets or clears the focus element of one layer; the active layer shows the information of a new one.
void FocusLayerAt(GraphicLayer& layer, std::optional<DPoint> world, double tolerance) {
    if (!world) {
        layer.ClearFocus();
        return;
    }
    if (!layer.SetFocusAt(*world, tolerance) || !layer.IsActive())
        return;
    // A click beside every element asks for the page of no element: the page of the element that had the focus
    // would otherwise stay, as if its value were the one at the click.
    if (const AbstrDataItem* attr = ActiveAttrOf(layer))
        ShowElementInfo(attr, layer.GetFocusElement().value_or(c_NoFocus));
}

/// The grid layers of a set that shows its details, and of the sets within it, from the top one down.
void FocusGridLayersAt(LayerSet& set, const GraphicLayer* except, std::optional<DPoint> world, double tolerance) {
    if (!set.DetailsVisible())
        return;
    for (SizeT i = set.NrEntries(); i-- > 0;) {
        if (LayerSet* nested = set.GetGroup(i))
            FocusGridLayersAt(*nested, except, world, tolerance);
        else if (GraphicLayer* layer = set.GetLayer(i); layer && layer != except && layer->GetKind() == LayerKind::Grid)
            FocusLayerAt(*layer, world, tolerance);
    }
}
} // namespace

void FocusAt(LayerSet& set, std::optional<DPoint> world, double tolerance) {
    GraphicLayer* active = set.GetActiveLayer();
    if (active)
        FocusLayerAt(*active, world, tolerance);
    FocusGridLayersAt(set, active, world, tolerance);
}

SelectRectController::SelectRectController(DataView* view, ViewPort* port, QPoint start, UInt32 startFlags)
    : RubberBandController(view, port, start, c_StopMask), m_Flags(startFlags) {}

void SelectRectController::Act(const QRect& band, QPoint, QPoint) {
    if (GraphicLayer* layer = Port()->GetLayerSet().GetActiveLayer())
        layer->SelectRect(WorldOfDeviceRect(*Port(), band), m_Flags);
}

SelectCircleController::SelectCircleController(DataView* view, ViewPort* port, QPoint centre, UInt32 startFlags)
    : AbstrController(view, c_DragMask, UInt32(EventID::LButtonUp), c_StopMask), m_Port(port), m_Centre(centre),
      m_End(centre), m_Flags(startFlags) {}

int SelectCircleController::Radius() const {
    return int(std::hypot(m_End.x() - m_Centre.x(), m_End.y() - m_Centre.y()));
}

QRect SelectCircleController::OverlayRect() const {
    const int r = Radius();
    return QRect(m_Centre - QPoint(r, r), m_Centre + QPoint(r, r));
}

void SelectCircleController::DrawOverlay(QPainter& p) const {
    InvertRegion(p, CircleCaretRegion(m_Centre, m_End));
}

void SelectCircleController::Exec(const EventInfo& e) {
    m_End = e.point;
    // The keys held at the release decide, as for the rectangle.
    m_Flags = e.flags;
    // The radius is the world distance of the release from the press, not the whole pixels of the caret.
    const DPoint centre = m_Port->DeviceToWorld(m_Centre), end = m_Port->DeviceToWorld(m_End);
    if (GraphicLayer* layer = m_Port->GetLayerSet().GetActiveLayer())
        layer->SelectCircle(centre, std::hypot(end.first - centre.first, end.second - centre.second), m_Flags);
}

namespace {
/// The button events that give the polygon a vertex where they happen.
constexpr UInt32 c_VertexMask = EventID::LButtonDown | EventID::LButtonUp | EventID::LButtonDblClk;
} // namespace

DrawPolygonController::DrawPolygonController(DataView* view, ViewPort* port, QPoint first, UInt32 startFlags)
    : AbstrController(view, c_FollowMask | c_VertexMask, UInt32(EventID::LButtonDblClk), c_FollowStopMask),
      m_Port(port), m_Mouse(first), m_Flags(startFlags) {
    m_Points << first;
}

void DrawPolygonController::Move(const EventInfo& e) {
    // The mouse outside the window leaves the side to it where the mouse was last.
    if (e.point == c_NoEventPoint)
        return;
    m_Mouse = e.point;
    // A press and a release at one place make one vertex; a drag between them makes two.
    if ((e.flags & c_VertexMask) && m_Points.back() != e.point)
        m_Points << e.point;
}

QRect DrawPolygonController::OverlayRect() const {
    QPolygon all = m_Points;
    all << m_Mouse;
    return all.boundingRect().adjusted(-c_LineWidth, -c_LineWidth, c_LineWidth, c_LineWidth);
}

void DrawPolygonController::DrawOverlay(QPainter& p) const {
    // The sides drawn so far and the one to the mouse in blue, the side that will close the polygon in red. The
    // view inverts what a caret draws, so each side is drawn in the complement of its colour: it shows in its
    // colour on white, and inverted on black.
    QPolygon all = m_Points;
    all << m_Mouse;
    p.setPen(QPen(Complement(c_VertexLineColour), c_LineWidth));
    p.drawPolyline(all);
    p.setPen(QPen(Complement(c_ClosingLineColour), c_LineWidth));
    p.drawLine(m_Mouse, m_Points.front());
}

void DrawPolygonController::Exec(const EventInfo& e) {
    // The keys held at the double click decide, as for the rectangle.
    m_Flags = e.flags;
    std::vector<DPoint> ring;
    for (const QPoint& d : m_Points)
        ring.push_back(m_Port->DeviceToWorld(d));
    // A polygon of fewer than three corners goes to the layer too: it holds nothing, so it replaces a selection
    // by none.
    if (GraphicLayer* layer = m_Port->GetLayerSet().GetActiveLayer())
        layer->SelectPolygon(ring, m_Flags);
}

PasteGridController::PasteGridController(DataView* view, ViewPort* port, GridLayer* layer)
    : AbstrController(view, c_FollowMask | UInt32(EventID::LButtonDown), UInt32(EventID::LButtonUp), c_FollowStopMask),
      m_Port(port), m_Layer(layer) {
    m_Port->SetOverridePointer(QCursor(Qt::OpenHandCursor), *view);
}

PasteGridController::~PasteGridController() {
    // A view ends its tools before its contents, and a right click ends this one before a menu can remove the
    // layer: port and layer are still there.
    m_Port->SetOverridePointer(std::nullopt, *View());
    m_Layer->EndPaste();
}

void PasteGridController::Move(const EventInfo& e) {
    // Outside the window the cells wait at no cell, drawn nowhere, until the mouse comes back. Inside it the cell
    // under the mouse counts also beside the grid, so that a block can hang over any of its edges and a click
    // writes the cells that land on the grid.
    m_Layer->MovePaste(e.point == c_NoEventPoint ? std::nullopt : m_Layer->CellUnder(m_Port->PixelToWorld(e.point)));
}

void PasteGridController::Exec(const EventInfo& e) {
    Move(e);
    m_Layer->PasteCarried();
}

} // namespace kel
