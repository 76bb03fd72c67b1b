// Graphic objects placed in device pixels, and the row or column layout of them.
#pragma once

#include "viewer/scene/GraphicObject.h"

#include <QImage>
#include <QSize>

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

    /// The object as it shows, drawn anew in one pass: calculations do not give way meanwhile, so the picture
    /// holds also what the view has yet to draw, and none of the view's overlays.
    QImage DrawInOnePass();
    /// Puts that picture on the clipboard.
    void CopyToClipboard();

private:
    QPoint m_RelPos;
    QSize m_Size;
};

/// The one layout: entries side by side (horizontal) or one below the other (vertical). Entries that ask for an
/// extent get it; the rest share what is left. Hidden entries take no space.
class LayoutContainer : public GraphicContainer<MovableObject> {
public:
    LayoutContainer(GraphicObject* owner, Qt::Orientation axis)
        : GraphicContainer<MovableObject>(owner), m_Axis(axis) {}

    void SetClientRect(const QRect& rect) override;
    /// Lays the entries out along the axis: fixed extents first, the rest shared by the flexible ones.
    virtual void Arrange();
    void OnEntriesChanged() override;
    int PreferredExtent(Qt::Orientation axis) const override;

private:
    Qt::Orientation m_Axis;
};

} // namespace kel
