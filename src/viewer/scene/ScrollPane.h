// A pane that shows one movable object larger than itself and scrolls it: the map's legend lives in one.
#pragma once

#include "viewer/scene/MovableObject.h"

namespace kel {

/// The content keeps the pane's width (less the scroll bar while one shows) and at least its height; (-x, -y) of
/// its position is the scroll offset, kept between 0 and what the content has beyond the pane.
class ScrollPane : public GraphicContainer<MovableObject> {
public:
    explicit ScrollPane(GraphicObject* owner);

    void SetContents(std::unique_ptr<MovableObject> contents);
    MovableObject* GetContents() const { return NrEntries() ? GetEntry(0) : nullptr; }

    /// Lays the content out again, also when the rectangle stays: its own extent may have changed.
    void SetClientRect(const QRect& rect) override;
    /// Across: what the content asks for and the scroll bar while one shows; down: whatever is left.
    int PreferredExtent(Qt::Orientation axis) const override;
    void OnEntriesChanged() override { Layout(); }

    QPoint ScrollOffset() const { return m_Offset; }
    /// Moves the view over the content by (dx, dy) pixels, clamped; whether it moved.
    bool ScrollBy(int dx, int dy);
    /// A notch of the wheel forward shows what lies above.
    bool OnWheel(int notches) { return ScrollBy(0, -notches * c_WheelStep); }
    bool OnKeyDown(UInt32 key) override;
    bool MouseEvent(EventInfo& event) override;
    bool Draw(GraphDrawer& drawer) override;
    bool ShowsScrollBar() const;

    static constexpr int c_BarThickness = 16;
    static constexpr int c_LineStep = 10;
    static constexpr int c_KeyStep = 100;
    static constexpr int c_WheelStep = 37;

private:
    void Layout();
    int ContentHeight() const;
    QRect BarRect() const;
    QRect ThumbRect() const;

    QPoint m_Offset;
};

} // namespace kel
