/*
 * Shows part of a larger object by placing it at the negated scroll offset, so a larger offset
 * moves the content up and left. ScrollIntoView works out an offset and leaves limits, redraw and
 * callback to ScrollTo.
 */
#include "viewer/table/ScrollPort.h"

#include <algorithm>

namespace kel {

QRect VisibleArea(const GraphicObject& object) {
    QRect area = object.GetAbsDeviceRect();
    // Both rectangles are in absolute device coordinates, so nested ports intersect directly; the
    // result may be empty.
    for (const GraphicObject* o = object.GetOwner(); o; o = o->GetOwner())
        if (dynamic_cast<const ScrollPort*>(o))
            area &= o->GetAbsDeviceRect();
    return area;
}

ScrollPort::ScrollPort(GraphicObject* owner) : GraphicContainer<MovableObject>(owner) {
    Set(GraphicFlag::ClipToArea);
}

void ScrollPort::SetContent(std::unique_ptr<MovableObject> content) {
    while (NrEntries())
        RemoveEntry(NrEntries() - 1);
    // Set directly, so new content starts at its top left without a call of the scroll callback.
    m_Offset = {};
    if (content)
        InsertEntry(std::move(content));
    PlaceContent();
}

void ScrollPort::PlaceContent() {
    if (MovableObject* c = GetContent())
        c->SetClientRect(QRect(-m_Offset, c->GetSize()));
}

void ScrollPort::ScrollTo(QPoint offset) {
    const MovableObject* c = GetContent();
    if (!c)
        return;
    // Content 500 wide in a port 200 wide allows x from 0 to 300; the inner max keeps narrower
    // content at 0.
    offset.setX(std::clamp(offset.x(), 0, std::max(0, c->GetSize().width() - GetSize().width())));
    offset.setY(m_VerticalLock ? 0
                               : std::clamp(offset.y(), 0, std::max(0, c->GetSize().height() - GetSize().height())));
    if (offset == m_Offset)
        return;
    m_Offset = offset;
    PlaceContent();
    InvalidateDraw();
    if (m_OnScroll)
        m_OnScroll();
}

void ScrollPort::ScrollIntoView(const QRect& rect) {
    const QRect port = GetAbsDeviceRect();
    QPoint offset = m_Offset;
    // With the port's bottom at 99 and the rectangle's at 120, y grows by 21.
    if (rect.bottom() > port.bottom())
        offset.ry() += rect.bottom() - port.bottom();
    if (rect.top() < port.top())
        offset.ry() -= port.top() - rect.top();
    if (rect.right() > port.right())
        offset.rx() += rect.right() - port.right();
    if (rect.left() < port.left())
        offset.rx() -= port.left() - rect.left();
    ScrollTo(offset);
}

void ScrollPort::SetClientRect(const QRect& rect) {
    MovableObject::SetClientRect(rect);
    PlaceContent();
}

} // namespace kel
