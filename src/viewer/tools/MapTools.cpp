/*
 * Turns mouse drags and clicks into changes of a view port's region. The rubber band base keeps
 * press and latest point in device pixels, and its release hands both to the Act of the derived
 * tool. Conversion to world coordinates waits until that action, while panning passes pixel
 * offsets on at each step.
 */
#include "viewer/tools/MapTools.h"

#include "viewer/map/ViewPort.h"
#include "viewer/scene/CaretShapes.h"
#include "viewer/scene/DataView.h"

#include <algorithm>
#include <cstdlib>

namespace kel {
QRect OrderedRect(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// A QRect built from two points includes both corner pixels, so the far corner is taken one pixel
// further: pixels 10 to 14 cover the world from the edge of 10 to the edge of 15. The corners are
// ordered again after conversion, as a world axis may run against its device axis.
DRect WorldOfDeviceRect(const ViewPort& port, const QRect& r) {
    const DPoint a = port.DeviceToWorld(r.topLeft());
    const DPoint b = port.DeviceToWorld(r.bottomRight() + QPoint(1, 1));
    return {{std::min(a.first, b.first), std::min(a.second, b.second)},
            {std::max(a.first, b.first), std::max(a.second, b.second)}};
}

// The end starts at the press, so before any move the band is one pixel.
RubberBandController::RubberBandController(DataView* view, ViewPort* port, QPoint start, UInt32 stopMask)
    : AbstrController(view, c_MapToolDragMask, UInt32(EventID::LButtonUp), stopMask), m_Port(port), m_Start(start),
      m_End(start) {}

QRect RubberBandController::Band() const {
    return OrderedRect(m_Start, m_End);
}

void RubberBandController::DrawOverlay(QPainter& p) const {
    InvertRegion(p, RectCaretRegion(m_Start, m_End));
}

void RubberBandController::Exec(const EventInfo& e) {
    // Band() reads m_End, so the release point must be stored first.
    m_End = e.point;
    Act(Band(), m_Start, e.point);
}

namespace {
/// A release this near to its press, in pixels in both directions, is a click.
constexpr int c_ClickPixels = 5;
// Both limits are strict: 4 pixels off in each direction is still a click, 5 in either one is a
// drag.
bool IsClick(QPoint press, QPoint release) {
    return std::abs(release.x() - press.x()) < c_ClickPixels && std::abs(release.y() - press.y()) < c_ClickPixels;
}
} // namespace

void ZoomInController::DrawOverlay(QPainter& p) const {
    InvertRegion(p, RoiCaretRegion(Start(), End(), Port()->GetAbsDeviceRect()));
}

QRect ZoomInController::OverlayRect() const {
    // The union keeps the band inside the reported rectangle whatever shape the caret region has.
    return RoiCaretRegion(Start(), End(), Port()->GetAbsDeviceRect()).boundingRect() | Band();
}

void ZoomInController::Act(const QRect&, QPoint press, QPoint release) {
    if (IsClick(press, release)) {
        Port()->ZoomAround(Port()->DeviceToWorld(release), 0.5);
        return;
    }
    // The region between the two points, as the caret showed it while dragging: the band's pixels end before the
    // release point, so the release point is the far corner and not the pixel beyond it.
    const DPoint a = Port()->DeviceToWorld(QPointF(press));
    const DPoint b = Port()->DeviceToWorld(QPointF(release));
    Port()->SetROI({{std::min(a.first, b.first), std::min(a.second, b.second)},
                    {std::max(a.first, b.first), std::max(a.second, b.second)}});
}

// The zero mask asks for no drag steps; the press is kept only to compare it with the release.
ZoomOutController::ZoomOutController(DataView* view, ViewPort* port, QPoint press)
    : AbstrController(view, 0, UInt32(EventID::LButtonUp), c_MapToolStopMask), m_Port(port), m_Press(press) {}

void ZoomOutController::Exec(const EventInfo& e) {
    // A drag zooms nothing.
    if (IsClick(m_Press, e.point))
        m_Port->ZoomAround(m_Port->DeviceToWorld(e.point), 2);
}

PanController::PanController(DataView* view, ViewPort* port, QPoint start)
    : AbstrController(view, c_MapToolDragMask, UInt32(EventID::LButtonUp), c_MapToolStopMask), m_Port(port),
      m_Last(start) {}

void PanController::Move(const EventInfo& e) {
    // The offset counts from the previous step, not the press: x going 10, 14, 20 pans by 4, then
    // 6.
    const QPoint offset = e.point - m_Last;
    m_Last = e.point;
    m_Port->Pan(offset);
}

} // namespace kel
