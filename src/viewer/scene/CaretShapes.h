// The pictures of the carets: the feedback of a drag that is drawn over a view by inverting the pixels below it,
// so that it shows on any colour. Each shape is a region of device pixels; the view paints the carets of its
// tools with InvertRegion, and moving one repaints the old and the new area.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRegion>

namespace kel {

/// The rectangle from `start` as its top left corner to `end`, which lies outside it; empty unless `end` lies to
/// the right of and below `start`, so a band dragged to the left or upwards shows nothing.
QRegion RectCaretRegion(QPoint start, QPoint end);
/// The feedback of a zoom to the dragged rectangle: the band between it and the area that will fill `window`
/// (the drag, corners in order, grown around its centre to the window's proportions), with a one-pixel line
/// along the sides where the two meet. As the band of a drag to the left or upwards is empty, such a drag shows
/// the whole area that will come into view.
QRegion RoiCaretRegion(QPoint start, QPoint end, const QRect& window);
/// An object's rectangle moved by the drag from `start` to `end`: a frame of two pixels, or the whole rectangle
/// for an object of at most 4 pixels across; nothing before the mouse has moved.
QRegion FrameCaretRegion(const QRect& object, QPoint start, QPoint end);
/// The disc around `centre` through `through`.
QRegion CircleCaretRegion(QPoint centre, QPoint through);

/// Inverts the pixels of the region on a painter in difference mode, as the view draws its carets.
void InvertRegion(QPainter& painter, const QRegion& region);

} // namespace kel
