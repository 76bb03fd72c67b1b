// A window on a larger object: the part of its one entry that the scroll offset brings into sight.
#pragma once

#include "viewer/scene/MovableObject.h"

#include <QPointer>
#include <QScrollBar>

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
    /// A port that follows another shows no bars of its own.
    void SetShowsBars(bool on) { m_ShowsBars = on; }
    static constexpr int c_BarExtent = 14;
    /// Shows, places and sets the scroll bars (children of the view's window) after a change of the sizes.
    void UpdateScrollBars();
    QScrollBar* GetScrollBar(Qt::Orientation o) const { return o == Qt::Vertical ? m_VBar : m_HBar; }
    ~ScrollPort() override;

private:
    void PlaceContent();
    /// The extent that the content may scroll beyond, along an axis, with the bars that cover the port.
    QSize ScrollRange() const;
    QScrollBar* MakeBar(Qt::Orientation o);
    QPoint m_Offset;
    QPointer<QScrollBar> m_HBar, m_VBar;
    bool m_VerticalLock = false;
    bool m_ShowsBars = true;
    std::function<void()> m_OnScroll;
};

/// The part of the object's area that every scroll port around it shows.
QRect VisibleArea(const GraphicObject& object);

} // namespace kel
