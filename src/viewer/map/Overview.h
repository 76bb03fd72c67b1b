// The overview map beside the main map: a second view port over its own layers, and the rectangle in it that
// shows which part of the world the main map shows.
#pragma once

#include "viewer/map/ViewPort.h"
#include "viewer/scene/Controller.h"
#include "viewer/scene/ScalableObject.h"

namespace kel {

/// The overview's pane: the top of the column beside the map, above the legend; its scale bar stays hidden.
class OverviewPort : public ViewPort {
public:
    explicit OverviewPort(GraphicObject* owner);

    /// It takes a third of the window's height, but no more than this.
    static constexpr int c_MaxHeight = 250;
};

/// The main map's visible area in the overview: outlined and tinted. It keeps the overview's region around that
/// area, and dragging it pans the main map once, when the button is released.
class GraphicRect : public ScalableObject {
public:
    GraphicRect(GraphicObject* owner, ViewPort& main, ViewPort& overview);

    bool Draw(GraphDrawer& drawer) override;
    bool MouseEvent(EventInfo& event) override;

    /// The main map's visible area in the overview's device pixels.
    QRectF DeviceRect() const;
    /// Places the overview's region around the main map's area: its centre kept within twice that area's extent,
    /// eight times the extent, cut to what that area and the overview's layers cover; a change smaller than a
    /// factor 1.00001 in both coordinates is left out.
    void UpdateRoi();
    /// Moves the main map by a world offset.
    void PanBy(DPoint worldOffset);

    ViewPort& Overview() const { return m_Overview; }

    /// Outline colour (blue) and the tint (red 255, green 0, blue 128) at an opacity of 32 out of 255.
    static constexpr QRgb c_Outline = 0xFF0000FF;
    static constexpr QRgb c_Tint = 0x20FF0080;

private:
    ViewPort& m_Main;
    ViewPort& m_Overview;
};

/// Drags the overview rectangle: at the release the main map moves by the world distance from the press, so that
/// the map is drawn once for the whole drag and not at every step. A right click or a lost capture ends the drag
/// without moving the map.
class OverviewDragController : public AbstrController {
public:
    OverviewDragController(DataView* view, GraphicRect& rect, QPoint start);

protected:
    void Exec(const EventInfo& e) override;

private:
    GraphicRect& m_Rect;
    QPoint m_Start;
};

/// The world area that a port's device rectangle shows; empty before it has a region.
WorldRect VisibleWorldRect(const ViewPort& port);

} // namespace kel
