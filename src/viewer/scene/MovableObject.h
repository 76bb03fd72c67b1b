// Graphic objects placed in device pixels, and the row or column layout of them.
#pragma once

#include "viewer/scene/GraphicObject.h"

#include <QImage>
#include <QPainter>
#include <QSize>

#include <vector>

namespace kel {

class MovableObject : public GraphicObject {
public:
    using GraphicObject::GraphicObject;

    QPoint GetRelPos() const { return m_RelPos; }
    QSize GetSize() const { return m_Size; }
    QRect GetAbsDeviceRect() const override;
    /// Places the object at a client rectangle relative to its owner; a change invalidates the old and new
    /// areas.
    virtual void SetClientRect(const QRect& rect);

    /// The extent this object asks for along a layout axis; 0 asks for what is left.
    virtual int PreferredExtent(Qt::Orientation) const { return 0; }
    /// The narrowest width at which the object shows all that it holds; 0 when any width does. A port that fits
    /// its content to its width gives it at least this width, and scrolls across where that is wider.
    virtual int MinimumWidth() const { return 0; }

    /// Gives the object a raised frame around its client area, once. The frame lies outside the client area, in
    /// its owner's; the layout of the owner makes room for it.
    void SetBorder() { m_Border = true; }
    bool HasBorder() const { return m_Border; }
    /// The pixels that the frame takes on each side: 2 with a frame, else 0.
    int BorderWidth() const { return m_Border ? c_BorderWidth : 0; }
    /// The client area in window coordinates, widened by the frame.
    QRect GetBorderAbsRect() const;
    static constexpr int c_BorderWidth = 2;

    /// Copies stay below this many pixels across and down; a larger one is refused, as the view suggests tiling.
    static constexpr int c_MaxCopyPixels = 0x8000;
    /// Raises the error that refuses a copy of the size, when it reaches the limit.
    static void CheckCopySize(QSize size);
    /// The object as it shows, drawn anew in one pass: calculations do not give way meanwhile, so the picture
    /// holds also what the view has yet to draw, and none of the view's overlays.
    QImage DrawInOnePass();
    /// Puts that picture on the clipboard.
    void CopyToClipboard();

private:
    /// The frame lies outside the area that the object's own invalidation covers.
    void InvalidateBorder();

    QPoint m_RelPos;
    QSize m_Size;
    bool m_Border = false;
};

/// Draws a raised frame of two pixels along the inside of the rectangle, as a button has: the outer ring light at
/// the top and left and in shadow at the bottom and right, the inner ring a step nearer to the face.
void DrawRaisedBorder(QPainter& p, const QRect& rect);
/// The same frame lowered, as a pressed button or a field being edited has: each ring's two colours exchanged.
void DrawSunkenBorder(QPainter& p, const QRect& rect);

/// The one layout: entries side by side (horizontal) or one below the other (vertical). Entries that ask for an
/// extent get it; the rest share what is left. Hidden entries take no space. A container with a separator keeps a
/// black strip of that many pixels before the first entry and after each one; an entry's frame takes room of its
/// own around the entry.
class LayoutContainer : public GraphicContainer<MovableObject> {
public:
    LayoutContainer(GraphicObject* owner, Qt::Orientation axis)
        : GraphicContainer<MovableObject>(owner), m_Axis(axis) {}

    void SetClientRect(const QRect& rect) override;
    /// Lays the entries out along the axis: fixed extents first, the rest shared by the flexible ones.
    virtual void Arrange();
    void OnEntriesChanged() override;
    int PreferredExtent(Qt::Orientation axis) const override;
    /// One below the other, the widest entry with its frame; side by side, 0.
    int MinimumWidth() const override;
    /// The background, then the frames of the entries that have one, then the separator strips.
    void DrawBackground(GraphDrawer& drawer) override;

    int GetSeparator() const { return m_Separator; }
    void SetSeparator(int pixels);
    /// The strips between the entries in window coordinates, in layout order: before the first visible entry and
    /// after each one.
    std::vector<QRect> SeparatorRects() const;

private:
    Qt::Orientation m_Axis;
    int m_Separator = 0;
};

} // namespace kel
