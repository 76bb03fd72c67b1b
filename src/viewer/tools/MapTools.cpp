#include "viewer/tools/MapTools.h"

#include "viewer/map/ViewPort.h"
#include "viewer/scene/DataView.h"

namespace kel {
namespace {
constexpr UInt32 c_DragMask = UInt32(EventID::MouseDrag) | UInt32(EventID::MouseMove);
constexpr UInt32 c_ReleaseMask = UInt32(EventID::LButtonUp);
constexpr UInt32 c_StopMask = UInt32(EventID::RButtonDown) | UInt32(EventID::CaptureChanged) | UInt32(EventID::Close);
} // namespace

QRect OrderedRect(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

ZoomInController::ZoomInController(DataView* view, ViewPort* port, QPoint start)
    : AbstrController(view, c_DragMask, c_ReleaseMask, c_StopMask), m_Port(port), m_Start(start), m_End(start) {}

QRect ZoomInController::OverlayRect() const {
    return OrderedRect(m_Start, m_End);
}

void ZoomInController::DrawOverlay(QPainter& p) const {
    p.setPen(Qt::white);
    p.drawRect(OverlayRect());
}

void ZoomInController::Exec(const EventInfo& e) {
    m_End = e.point;
    const QRect r = OrderedRect(m_Start, m_End);
    if (r.width() < 3 || r.height() < 3) {
        m_Port->ZoomAt(e.point, 2);
        return;
    }
    DPoint a = m_Port->DeviceToWorld(r.topLeft());
    DPoint b = m_Port->DeviceToWorld(r.bottomRight() + QPoint(1, 1));
    m_Port->SetROI({{std::min(a.first, b.first), std::min(a.second, b.second)},
                    {std::max(a.first, b.first), std::max(a.second, b.second)}});
}

ZoomOutController::ZoomOutController(DataView* view, ViewPort* port)
    : AbstrController(view, 0, c_ReleaseMask, c_StopMask), m_Port(port) {}

void ZoomOutController::Exec(const EventInfo& e) {
    m_Port->ZoomAt(e.point, 0.5);
}

PanController::PanController(DataView* view, ViewPort* port, QPoint start)
    : AbstrController(view, c_DragMask, c_ReleaseMask, c_StopMask), m_Port(port), m_Last(start) {}

void PanController::Move(const EventInfo& e) {
    const QPoint offset = e.point - m_Last;
    m_Last = e.point;
    m_Port->Pan(offset);
}

} // namespace kel
