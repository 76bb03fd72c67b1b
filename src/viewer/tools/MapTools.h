// The mouse tools of a view port: zoom in by rectangle or click, zoom out, pan.
#pragma once

#include "viewer/scene/Controller.h"

#include "core/values/Shapes.h"

#include <QPoint>

namespace kel {

class ViewPort;

/// Events that move the mouse tools of a map, and those that end them without their action. A move with no button
/// held, also out of the window, means that the release went elsewhere: the drag is over.
inline constexpr UInt32 c_MapToolDragMask = UInt32(EventID::MouseDrag);
inline constexpr UInt32 c_MapToolStopMask =
    EventID::MouseMove | EventID::RButtonDown | EventID::CaptureChanged | EventID::Close;

/// A rubber band from the press point as its top left corner, so that a drag to the left or upwards shows no band;
/// the release acts on the rectangle that press and release span, whichever way it was dragged.
class RubberBandController : public AbstrController {
public:
    RubberBandController(DataView* view, ViewPort* port, QPoint start, UInt32 stopMask);
    void DrawOverlay(QPainter& p) const override;
    QRect OverlayRect() const override { return Band(); }

protected:
    void Move(const EventInfo& e) override { m_End = e.point; }
    void Exec(const EventInfo& e) override;
    /// The action on the band at the release.
    virtual void Act(const QRect& band, QPoint press, QPoint release) = 0;
    QRect Band() const;
    QPoint Start() const { return m_Start; }
    QPoint End() const { return m_End; }
    ViewPort* Port() const { return m_Port; }

private:
    ViewPort* m_Port;
    QPoint m_Start, m_End;
};

/// A release zooms to the band, or a click to half the region centred on the clicked point. While dragging, the
/// caret shows what will come into view besides the band.
class ZoomInController : public RubberBandController {
public:
    ZoomInController(DataView* view, ViewPort* port, QPoint start)
        : RubberBandController(view, port, start, c_MapToolStopMask) {}
    void DrawOverlay(QPainter& p) const override;
    QRect OverlayRect() const override;

protected:
    void Act(const QRect& band, QPoint press, QPoint release) override;
};

/// A click zooms out to twice the region centred on the clicked point.
class ZoomOutController : public AbstrController {
public:
    ZoomOutController(DataView* view, ViewPort* port, QPoint press);

protected:
    void Exec(const EventInfo& e) override;

private:
    ViewPort* m_Port;
    QPoint m_Press;
};

/// Moves the map with the mouse at every drag step; it survives the scrolling that it causes.
class PanController : public AbstrController {
public:
    PanController(DataView* view, ViewPort* port, QPoint start);
    bool SurvivesScrolling() const override { return true; }

protected:
    void Move(const EventInfo& e) override;
    void Exec(const EventInfo& e) override { Move(e); }

private:
    ViewPort* m_Port;
    QPoint m_Last;
};

/// The corners of a rubber band in order, whichever way it was dragged.
QRect OrderedRect(QPoint a, QPoint b);
/// The world rectangle that the device pixels of `r` cover, corners in order.
DRect WorldOfDeviceRect(const ViewPort& port, const QRect& r);

} // namespace kel
