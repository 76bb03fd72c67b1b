// Mouse tools: a controller receives the view's mouse events before the scene graph does.
#pragma once

#include "viewer/scene/EventInfo.h"

#include <QPainter>
#include <QRect>

namespace kel {

class DataView;

/// Three event masks: events in the move mask track the mouse, those in the exec mask end the tool with its
/// action, those in the stop mask end it without.
class AbstrController {
public:
    AbstrController(DataView* view, UInt32 moveMask, UInt32 execMask, UInt32 stopMask)
        : m_View(view), m_MoveMask(moveMask), m_ExecMask(execMask), m_StopMask(stopMask) {}
    virtual ~AbstrController() = default;

    enum class Outcome { NotTaken, Taken, Finished };
    /// May change the event's point: the tools after this one in the view's list see the changed point.
    Outcome OnMouse(EventInfo& event);
    /// Whether the event ends the tool, with its action or without.
    bool EndsAt(UInt32 flags) const { return (flags & c_EventKindMask) & (m_ExecMask | m_StopMask); }
    /// Whether a press of the left button means something to the tool, as a vertex of a polygon does.
    bool TakesPresses() const { return (m_MoveMask | m_ExecMask | m_StopMask) & UInt32(EventID::LButtonDown); }

    /// Draws the tool's caret as an overlay; the view inverts what it draws.
    virtual void DrawOverlay(QPainter&) const {}
    /// The area that the overlay covers, to repaint when it moves.
    virtual QRect OverlayRect() const { return {}; }
    /// Whether scrolling of the view by something else ends the tool.
    virtual bool SurvivesScrolling() const { return false; }

protected:
    /// Changes the point of an event in the move mask before `Move` sees it.
    virtual void Tie(QPoint&) const {}
    virtual void Move(const EventInfo&) {}
    virtual void Exec(const EventInfo&) {}
    DataView* View() const { return m_View; }

private:
    DataView* m_View;
    UInt32 m_MoveMask, m_ExecMask, m_StopMask;
};

/// Keeps the point of a drag and of its release inside a rectangle for the tools inserted after it, such as the
/// sizer and the dragger of a table's column headers; it ends with the release. The pointer itself is left where
/// it is.
class TieCursorController : public AbstrController {
public:
    /// The rectangle's right and bottom edges lie outside it; an empty one ties to its left or top edge.
    TieCursorController(DataView* view, QRect rect, UInt32 stopMask);

protected:
    void Tie(QPoint& point) const override;

private:
    int m_Left, m_Top, m_Right, m_Bottom; ///< inclusive
};

} // namespace kel
