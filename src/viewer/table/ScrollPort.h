// A window on a larger object: the part of its one entry that the scroll offset brings into sight.
#pragma once

#include "viewer/scene/MovableObject.h"

#include <functional>

namespace kel {

/// Shows a part of its one entry, shifted by the scroll offset.
class ScrollPort : public GraphicContainer<MovableObject> {
public:
    explicit ScrollPort(GraphicObject* owner);

    MovableObject* GetContent() const { return NrEntries() ? GetEntry(0) : nullptr; }
    void SetContent(std::unique_ptr<MovableObject> content);
    QPoint GetOffset() const { return m_Offset; }
    /// Scrolls to the offset, kept within the content; a vertical lock keeps y at 0.
    void ScrollTo(QPoint offset);
    /// Scrolls as little as needed to bring the view rectangle into sight.
    void ScrollIntoView(const QRect& rect);
    void SetClientRect(const QRect& rect) override;
    void SetOnScroll(std::function<void()> onScroll) { m_OnScroll = std::move(onScroll); }
    void SetVerticalLock(bool on) { m_VerticalLock = on; }

private:
    void PlaceContent();
    QPoint m_Offset;
    bool m_VerticalLock = false;
    std::function<void()> m_OnScroll;
};

/// The part of the object's area that every scroll port around it shows.
QRect VisibleArea(const GraphicObject& object);

} // namespace kel
