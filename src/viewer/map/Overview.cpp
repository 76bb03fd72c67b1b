/*
 * Links two maps: a tinted rectangle in the overview shows what the main map displays, and
 * dragging it pans the main map. VisibleWorldRect turns the main port's device area into world
 * coordinates, DeviceRect carries that through the overview's transformation into pixels, and both
 * drawing and hit testing use the result. UpdateRoi goes the other way, fitting the overview's
 * region around the main map's area. A press inside the rectangle inserts a drag controller, whose
 * Exec converts the pixel offset to a world offset and hands it to PanBy. World points hold the
 * vertical coordinate first, Qt points the horizontal one.
 */
#include "viewer/map/Overview.h"

#include "viewer/map/ScaleBar.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/EventInfo.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/PainterState.h"

#include <algorithm>
#include <cmath>

namespace kel {
namespace {

constexpr double c_NearlyEqual = 1.00001;
constexpr int c_LeastTintedPixels = 3;

/// Whether two intervals have extents within the factor of each other, measured on their intersection and union.
bool NearlyEqual(double lo1, double hi1, double lo2, double hi2) {
    // A shift counts as well as a resize: 0..100 against 1..101 gives inner 99 and outer 101, so
    // they differ. Intervals that merely touch or lie apart have no positive inner extent and are
    // never equal.
    const double inner = std::min(hi1, hi2) - std::max(lo1, lo2);
    const double outer = std::max(hi1, hi2) - std::min(lo1, lo2);
    return inner > 0 && outer <= inner * c_NearlyEqual;
}

// Disjoint rectangles give a lower corner beyond the upper one, so the result needs an emptiness
// test before use, as in UpdateRoi.
WorldRect Intersect(const WorldRect& a, const WorldRect& b) {
    return {{std::max(a.first.first, b.first.first), std::max(a.first.second, b.first.second)},
            {std::min(a.second.first, b.second.first), std::min(a.second.second, b.second.second)}};
}

} // namespace

WorldRect VisibleWorldRect(const ViewPort& port) {
    const QRect area = port.GetAbsDeviceRect();
    if (!port.HasROI() || area.isEmpty())
        return {};
    const DPoint a = port.DeviceToWorld(QPointF(area.topLeft()));
    // Left plus width is the far edge of the last pixel; QRect::right() would lose one pixel,
    // being left + width - 1.
    const DPoint b = port.DeviceToWorld(QPointF(area.left() + area.width(), area.top() + area.height()));
    // Sorting the corners keeps the result ordered when an axis runs opposite to the device's.
    return {{std::min(a.first, b.first), std::min(a.second, b.second)},
            {std::max(a.first, b.first), std::max(a.second, b.second)}};
}

OverviewPort::OverviewPort(GraphicObject* owner) : ViewPort(owner) {
    GetScaleBar().SetIsVisible(false);
}

// Both ports are held by reference and must outlive the rectangle.
GraphicRect::GraphicRect(GraphicObject* owner, ViewPort& main, ViewPort& overview)
    : ScalableObject(owner), m_Main(main), m_Overview(overview) {
    Set(GraphicFlag::ClipToArea);
}

QRectF GraphicRect::DeviceRect() const {
    const WorldRect v = VisibleWorldRect(m_Main);
    if (IsEmptyRect(v) || !m_Overview.HasROI())
        return {};
    const Transformation<double>& t = m_Overview.WorldToDevice();
    const DPoint a = t.Apply(v.first), b = t.Apply(v.second);
    // The swap puts the horizontal coordinate first for Qt; normalizing keeps width and height
    // positive when the vertical axis is flipped.
    return QRectF(QPointF(a.second, a.first), QPointF(b.second, b.first)).normalized();
}

namespace {

/// Outlines a device rectangle and tints what lies inside the outline; whether that inside was reached.
bool DrawArea(QPainter& p, const QRect& whole, const QRect& shown) {
    if (whole.width() < 1 || whole.height() < 1)
        return false;
    const QRect inside = whole.adjusted(1, 1, -1, -1);
    // A tiny area that lies wholly in view shows as outline only.
    const bool tiny = inside.width() < c_LeastTintedPixels || inside.height() < c_LeastTintedPixels;
    // A 4 by 4 area has a 2 by 2 inside and gets no tint if wholly in view, while 5 by 5 leaves 3
    // by 3 and is tinted.
    if (!inside.isEmpty() && !(tiny && shown.contains(whole)))
        p.fillRect(inside, QColor::fromRgba(GraphicRect::c_Tint));
    p.setPen(QColor::fromRgba(GraphicRect::c_Outline));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the
    // reduction.
    p.drawRect(whole.adjusted(0, 0, -1, -1));
    return !inside.isEmpty();
}

} // namespace

bool GraphicRect::Draw(GraphDrawer& drawer) {
    const QRectF r = DeviceRect();
    if (r.width() < 1 || r.height() < 1)
        return false;
    QPainter& p = drawer.Painter();
    const PainterState state(p);
    // Rounds outwards to every pixel touched: 10.2 to 20.5 becomes pixels 10 to 20.
    const QRect whole(QPoint(int(std::floor(r.left())), int(std::floor(r.top()))),
                      QPoint(int(std::ceil(r.right())) - 1, int(std::ceil(r.bottom())) - 1));
    // An area at most two pixels wide or high has no inside, and the second outline is then left
    // out.
    if (!DrawArea(p, whole, GetAbsDeviceRect()) || !m_Main.HasROI())
        return false;
    // Within the visible area, the region the main map was asked to show, one pixel wider on every side: the
    // two differ where the map's window has another shape than that region.
    const WorldRect roi = m_Main.GetROI();
    const Transformation<double>& t = m_Overview.WorldToDevice();
    const DPoint a = t.Apply(roi.first), b = t.Apply(roi.second);
    const QRect asked = QRect(QPoint(int(std::min(a.second, b.second)), int(std::min(a.first, b.first))),
                              QPoint(int(std::max(a.second, b.second)) - 1, int(std::max(a.first, b.first)) - 1))
                            .adjusted(-1, -1, 1, 1);
    DrawArea(p, asked, GetAbsDeviceRect());
    return false;
}

bool GraphicRect::MouseEvent(EventInfo& event) {
    if (!HasEvent(event.flags, EventID::LButtonDown) || !DeviceRect().contains(QPointF(event.point)))
        return false;
    if (DataView* view = GetDataView())
        view->InsertController(std::make_unique<OverviewDragController>(view, *this, event.point));
    return true;
}

void GraphicRect::UpdateRoi() {
    const WorldRect v = VisibleWorldRect(m_Main);
    if (IsEmptyRect(v))
        return;
    const DPoint c(0.5 * (v.first.first + v.second.first), 0.5 * (v.first.second + v.second.second));
    const DPoint s(v.second.first - v.first.first, v.second.second - v.first.second);
    const WorldRect o = m_Overview.GetROI();
    DPoint m = c;
    // The old centre is kept as far as possible, so that small pans leave the overview still. With
    // a visible 0..100 and an old centre of 400, the centre is clamped to 250 and the candidate
    // becomes -150..650, which still contains the visible area.
    if (m_Overview.HasROI())
        m = DPoint(
            std::clamp(0.5 * (o.first.first + o.second.first), c.first - 2 * s.first, c.first + 2 * s.first),
            std::clamp(0.5 * (o.first.second + o.second.second), c.second - 2 * s.second, c.second + 2 * s.second));
    WorldRect candidate{{m.first - 4 * s.first, m.second - 4 * s.second},
                        {m.first + 4 * s.first, m.second + 4 * s.second}};
    // Including the visible area in the union keeps it in the region even where the main map looks
    // beyond the overview's layers.
    candidate = Intersect(candidate, Union(v, m_Overview.GetLayerSet().GetWorldExtent()));
    if (IsEmptyRect(candidate))
        return;
    if (m_Overview.HasROI() &&
        NearlyEqual(candidate.first.first, candidate.second.first, o.first.first, o.second.first) &&
        NearlyEqual(candidate.first.second, candidate.second.second, o.first.second, o.second.second))
        return;
    m_Overview.SetROI(candidate);
}

void GraphicRect::PanBy(DPoint worldOffset) {
    if (!m_Main.HasROI())
        return;
    const WorldRect roi = m_Main.GetROI();
    // Both corners move by the same offset, so the region keeps its extent.
    m_Main.SetROI({{roi.first.first + worldOffset.first, roi.first.second + worldOffset.second},
                   {roi.second.first + worldOffset.first, roi.second.second + worldOffset.second}});
    InvalidateDraw();
}

namespace {
// The moves of the drag belong to it, though it acts only at the release.
constexpr UInt32 c_DragMask = UInt32(EventID::MouseDrag) | UInt32(EventID::MouseMove);
constexpr UInt32 c_ReleaseMask = UInt32(EventID::LButtonUp);
constexpr UInt32 c_StopMask = UInt32(EventID::RButtonDown) | UInt32(EventID::CaptureChanged) | UInt32(EventID::Close);
} // namespace

OverviewDragController::OverviewDragController(DataView* view, GraphicRect& rect, QPoint start)
    : AbstrController(view, c_DragMask, c_ReleaseMask, c_StopMask), m_Rect(rect), m_Start(start) {}

void OverviewDragController::Exec(const EventInfo& e) {
    const QPoint offset = e.point - m_Start;
    // A click without movement leaves the main map's region untouched.
    if (offset.isNull())
        return;
    const Transformation<double>& t = m_Rect.Overview().WorldToDevice();
    // Dividing by the signed factors gives world distances in the right direction: at -0.5 pixels
    // per unit, 10 pixels down is -20 units.
    m_Rect.PanBy(DPoint(offset.y() / t.m_Factor.first, offset.x() / t.m_Factor.second));
}

} // namespace kel
