// A window on a larger object: the part of its one entry that the scroll offset brings into sight. Tables scroll
// their body and header in such ports, and the map's legend scrolls in one beside the map.
#pragma once

#include "viewer/scene/MovableObject.h"

#include <QPointer>
#include <QScrollBar>

#include <functional>

namespace kel {

/// Shows a part of its one entry, shifted by the scroll offset. The entry keeps its own size, unless the port
/// fits it to its width: then the entry gets the port's width (less the bar while one shows) and at least its
/// height, and scrolls down; it scrolls across only where the entry needs more than that width to show all it
/// holds (`MovableObject::MinimumWidth`).
class ScrollPort : public GraphicContainer<MovableObject> {
public:
    explicit ScrollPort(GraphicObject* owner);
    ~ScrollPort() override;

    MovableObject* GetContent() const { return NrEntries() ? GetEntry(0) : nullptr; }
    void SetContent(std::unique_ptr<MovableObject> content);
    QPoint GetOffset() const { return m_Offset; }
    /// Scrolls to the offset, kept within the content; a vertical lock keeps y at 0.
    void ScrollTo(QPoint offset);
    /// Moves the view over the content by (dx, dy) pixels, clamped; whether it moved.
    bool ScrollBy(int dx, int dy);
    /// The content's top-left corner at the port's top-left.
    void ScrollHome() { ScrollTo(QPoint(0, 0)); }
    /// The content's left edge at the port's left and its bottom at the port's bottom: the last rows from their
    /// start, however far the view was scrolled across.
    void ScrollEnd();
    /// Scrolls as little as needed to bring the view rectangle into sight, with the margin (across, down) beside
    /// it where it sticks out. A rectangle larger than the port stays where it covers the port, and one that
    /// sticks out at one side only scrolls until its nearer edge is in sight: the left or top edge first.
    void MakeVisible(const QRect& rect, QPoint margin = {});
    void ScrollIntoView(const QRect& rect) { MakeVisible(rect); }
    void SetClientRect(const QRect& rect) override;
    /// The port less its bars.
    QRect GetEntriesArea() const override;
    void SetOnScroll(std::function<void()> onScroll) { m_OnScroll = std::move(onScroll); }
    void SetVerticalLock(bool on) { m_VerticalLock = on; }
    /// A port that follows another shows no bars of its own.
    void SetShowsBars(bool on) { m_ShowsBars = on; }
    /// The entry takes the port's width and the height it asks for; see the class comment.
    void SetFitsWidth(bool on) { m_FitsWidth = on; }
    /// Whether the content reaches beyond the port along the axis, so that a bar shows there.
    bool ShowsScrollBar(Qt::Orientation o = Qt::Vertical) const;
    /// A port that fits its content asks across for the content's extent and the bar while one shows.
    int PreferredExtent(Qt::Orientation axis) const override;
    void OnEntriesChanged() override;
    /// The bars show and hide with the port.
    void OnVisibilityChanged() override;

    /// A notch of the wheel forward shows what lies above.
    bool OnWheel(int notches) { return ScrollBy(0, -notches * c_WheelStep); }
    bool OnKeyDown(UInt32 key) override;
    bool UsesKey(UInt32 key) const override;

    static constexpr int c_BarExtent = 16;
    static constexpr int c_LineStep = 10;
    static constexpr int c_KeyStep = 100;
    static constexpr int c_WheelStep = 37;

    /// Shows, places and sets the scroll bars (children of the view's window) after a change of the sizes.
    void UpdateScrollBars();
    /// Places a content that fits the port's width again after its height changed, with the bars.
    void FitContent();
    QScrollBar* GetScrollBar(Qt::Orientation o) const { return o == Qt::Vertical ? m_VBar : m_HBar; }

private:
    void PlaceContent();
    /// The height that a fitted content asks for.
    int FittedHeight() const;
    /// The extent that the content may scroll beyond, along an axis, with the bars that cover the port.
    QSize ScrollRange() const;
    QScrollBar* MakeBar(Qt::Orientation o);
    QPoint m_Offset;
    QPointer<QScrollBar> m_HBar, m_VBar;
    bool m_VerticalLock = false;
    bool m_ShowsBars = true;
    bool m_FitsWidth = false;
    bool m_Fitting = false; ///< placing the content arranges it again, which must not come back here
    std::function<void()> m_OnScroll;
};

/// The part of the object's area that every scroll port around it shows.
QRect VisibleArea(const GraphicObject& object);

} // namespace kel
