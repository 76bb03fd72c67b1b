// The mouse tools of a view port: zoom in by rectangle or click, zoom out, pan.
#pragma once

#include "viewer/scene/Controller.h"

#include <QPoint>

namespace kel {

class ViewPort;

/// A rubber band from the press point; a release zooms to it, or in by two around a click.
class ZoomInController : public AbstrController {
public:
    ZoomInController(DataView* view, ViewPort* port, QPoint start);
    void DrawOverlay(QPainter& p) const override;
    QRect OverlayRect() const override;

protected:
    void Move(const EventInfo& e) override { m_End = e.point; }
    void Exec(const EventInfo& e) override;

private:
    ViewPort* m_Port;
    QPoint m_Start, m_End;
};

class ZoomOutController : public AbstrController {
public:
    ZoomOutController(DataView* view, ViewPort* port);

protected:
    void Exec(const EventInfo& e) override;

private:
    ViewPort* m_Port;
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

} // namespace kel
