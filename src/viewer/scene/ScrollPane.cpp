/*
 * Scrolls one content object vertically beside a bar that the pane paints and hit-tests itself.
 * Layout sizes the content from its preferred height and pulls the offset back into range; keys,
 * wheel and bar clicks go through ScrollBy, which moves the content without resizing it. Both
 * place the content at the negated offset, so m_Offset and the content's rectangle must change
 * together.
 */
#include "viewer/scene/ScrollPane.h"

#include "viewer/scene/EventInfo.h"
#include "viewer/scene/GraphDrawer.h"

#include <algorithm>

namespace kel {

ScrollPane::ScrollPane(GraphicObject* owner) : GraphicContainer<MovableObject>(owner) {
    Set(GraphicFlag::ShowsEntries);
    Set(GraphicFlag::ClipToArea);
}

void ScrollPane::SetContents(std::unique_ptr<MovableObject> contents) {
    while (NrEntries())
        RemoveEntry(NrEntries() - 1);
    InsertEntry(std::move(contents));
}

void ScrollPane::SetClientRect(const QRect& rect) {
    MovableObject::SetClientRect(rect);
    Layout();
}

int ScrollPane::PreferredExtent(Qt::Orientation axis) const {
    const MovableObject* contents = GetContents();
    if (axis != Qt::Horizontal || !contents || contents->PreferredExtent(axis) == 0)
        return 0;
    // The scroll bar comes beside the content, which keeps its own width.
    return contents->PreferredExtent(axis) + (ShowsScrollBar() ? c_BarThickness : 0);
}

int ScrollPane::ContentHeight() const {
    const MovableObject* contents = GetContents();
    return contents ? contents->PreferredExtent(Qt::Vertical) : 0;
}

bool ScrollPane::ShowsScrollBar() const {
    return ContentHeight() > GetSize().height();
}

void ScrollPane::Layout() {
    MovableObject* contents = GetContents();
    if (!contents)
        return;
    const QSize size = GetSize();
    const int width = std::max(0, size.width() - (ShowsScrollBar() ? c_BarThickness : 0));
    // A content shorter than the pane is stretched to fill it, which leaves 0 as the only offset.
    // With a pane 200 high and a content of 500, an offset of 350 comes back to 300 and the
    // content lands at y = -300.
    const int height = std::max(ContentHeight(), size.height());
    m_Offset.setX(0);
    m_Offset.setY(std::clamp(m_Offset.y(), 0, std::max(0, height - size.height())));
    contents->SetClientRect(QRect(-m_Offset, QSize(width, height)));
    InvalidateDraw();
}

bool ScrollPane::ScrollBy(int dx, int dy) {
    MovableObject* contents = GetContents();
    if (!contents)
        return false;
    // The room follows the content's current size, not its preferred height, so a content that has
    // grown needs a layout before it can scroll further.
    const int room = std::max(0, contents->GetSize().height() - GetSize().height());
    const QPoint offset(0, std::clamp(m_Offset.y() + dy, 0, room));
    (void)dx; // the content is never wider than the pane
    if (offset == m_Offset)
        return false;
    m_Offset = offset;
    contents->SetClientRect(QRect(-m_Offset, contents->GetSize()));
    InvalidateDraw();
    return true;
}

bool ScrollPane::OnKeyDown(UInt32 key) {
    switch (key) {
    case Qt::Key_Up: return ScrollBy(0, -c_LineStep);
    case Qt::Key_Down: return ScrollBy(0, c_LineStep);
    case Qt::Key_PageUp: return ScrollBy(0, -c_KeyStep);
    case Qt::Key_PageDown: return ScrollBy(0, c_KeyStep);
    case Qt::Key_Home: return ScrollBy(0, -m_Offset.y());
    // A step of the whole content height overshoots, and the clamp in ScrollBy stops it at the
    // bottom.
    case Qt::Key_End: return ScrollBy(0, ContentHeight());
    default: return false;
    }
}

QRect ScrollPane::BarRect() const {
    const QRect area = GetAbsDeviceRect();
    return QRect(area.right() + 1 - c_BarThickness, area.top(), c_BarThickness, area.height());
}

QRect ScrollPane::ThumbRect() const {
    const QRect bar = BarRect();
    const int content = std::max(1, ContentHeight());
    // The thumb takes the share of the bar that the pane has of the content, but at least 8
    // pixels. For a bar of 200 and a content of 500 it is 80 long; at the largest offset, 300, it
    // starts 120 down and ends flush with the bar.
    const int length = std::max(8, bar.height() * bar.height() / content);
    const int room = std::max(1, content - bar.height());
    const int top = bar.top() + (bar.height() - length) * m_Offset.y() / room;
    return QRect(bar.left() + 2, top, bar.width() - 4, length);
}

bool ScrollPane::MouseEvent(EventInfo& event) {
    if (!HasEvent(event.flags, EventID::LButtonDown) || !ShowsScrollBar() || !BarRect().contains(event.point))
        return false;
    // A click beside the thumb moves a pane's height at a time.
    const QRect thumb = ThumbRect();
    if (event.point.y() < thumb.top())
        ScrollBy(0, -GetSize().height());
    else if (event.point.y() > thumb.bottom())
        ScrollBy(0, GetSize().height());
    // A click on the thumb itself is consumed too, without scrolling.
    return true;
}

bool ScrollPane::Draw(GraphDrawer& drawer) {
    if (!ShowsScrollBar())
        return false;
    QPainter& p = drawer.Painter();
    p.fillRect(BarRect(), QColor(230, 230, 230));
    p.fillRect(ThumbRect(), QColor(160, 160, 160));
    return false;
}

} // namespace kel
