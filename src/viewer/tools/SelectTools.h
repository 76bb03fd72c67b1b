// The selection tools of a view port: by rectangle, circle and polygon; they act on the active layer.
#pragma once

#include "viewer/tools/MapTools.h"

#include <QPolygon>

#include <functional>
#include <optional>

namespace kel {

class LayerSet;
class ViewPort;

/// Acts at the world point of every drag step and of the release: the identify, object and district tools.
class PointToolController : public AbstrController {
public:
    using Action = std::function<void(DPoint world, UInt32 eventFlags)>;
    PointToolController(DataView* view, ViewPort* port, Action act);

protected:
    void Move(const EventInfo& e) override { Act(e); }
    void Exec(const EventInfo& e) override { Act(e); }

private:
    void Act(const EventInfo& e);
    ViewPort* m_Port;
    Action m_Act;
};

/// The identify tool at a world point: the active layer and the grid layers of the sets that show their details
/// take the element there as their focus element; the active layer asks the host to show its value information.
/// Without a point they all lose their focus element.
void FocusAt(LayerSet& set, std::optional<DPoint> world, double tolerance);

/// A rubber band; the release selects what lies inside.
class SelectRectController : public RubberBandController {
public:
    SelectRectController(DataView* view, ViewPort* port, QPoint start, UInt32 startFlags);

protected:
    /// The keys held at the release decide: Shift adds, Ctrl removes.
    void Exec(const EventInfo& e) override {
        m_Flags = e.flags;
        RubberBandController::Exec(e);
    }
    void Act(const QRect& band, QPoint press, QPoint release) override;

private:
    UInt32 m_Flags;
};

/// A circle around the press point through the mouse.
class SelectCircleController : public AbstrController {
public:
    SelectCircleController(DataView* view, ViewPort* port, QPoint centre, UInt32 startFlags);
    void DrawOverlay(QPainter& p) const override;
    QRect OverlayRect() const override;

protected:
    void Move(const EventInfo& e) override { m_End = e.point; }
    void Exec(const EventInfo& e) override;

private:
    int Radius() const;
    ViewPort* m_Port;
    QPoint m_Centre, m_End;
    UInt32 m_Flags;
};

/// Each press and each release at another place than the last vertex adds a vertex; a double click closes the
/// polygon and selects what lies inside.
class DrawPolygonController : public AbstrController {
public:
    DrawPolygonController(DataView* view, ViewPort* port, QPoint first, UInt32 startFlags);
    void DrawOverlay(QPainter& p) const override;
    QRect OverlayRect() const override;

protected:
    void Move(const EventInfo& e) override;
    void Exec(const EventInfo& e) override;

private:
    ViewPort* m_Port;
    QPolygon m_Points;
    QPoint m_Mouse;
    UInt32 m_Flags;
};

class GridLayer;

/// Places cells from the clipboard: while it runs the grid shows them with their first cell at the cell under the
/// mouse, and the pointer is the open hand; a click pastes them there and ends the tool, a right click or a
/// scroll of the map ends it without pasting.
class PasteGridController : public AbstrController {
public:
    /// The layer carries the cells already (`GridLayer::StartPaste`).
    PasteGridController(DataView* view, ViewPort* port, GridLayer* layer);
    /// The layer lets the cells go and the tool's pointer comes back.
    ~PasteGridController() override;

protected:
    void Move(const EventInfo& e) override;
    void Exec(const EventInfo& e) override;

private:
    ViewPort* m_Port;
    GridLayer* m_Layer;
};

} // namespace kel
