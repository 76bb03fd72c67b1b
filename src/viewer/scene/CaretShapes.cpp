#include "viewer/scene/CaretShapes.h"

#include "viewer/scene/PainterState.h"

#include <algorithm>
#include <cmath>

namespace kel {
namespace {
/// Regions stay within the pixels a window can have, whatever the mouse did.
const QRect c_DeviceLimits(QPoint(-0x8000, -0x8000), QPoint(0x7FFF, 0x7FFF));
constexpr int c_FrameWidth = 2;
} // namespace

QRegion RectCaretRegion(QPoint start, QPoint end) {
    // The start is the top left corner: a band dragged to the left or upwards covers nothing.
    if (!(start.x() < end.x() && start.y() < end.y()))
        return {};
    return QRegion(QRect(start, QPoint(end.x() - 1, end.y() - 1)) & c_DeviceLimits);
}

QRegion RoiCaretRegion(QPoint start, QPoint end, const QRect& window) {
    QRegion caret = RectCaretRegion(start, end);
    if (start == end || window.isEmpty())
        return caret;
    // The zoom fits the drag, corners in order, into the window and keeps its centre: one side of the drag fills
    // the window, the other grows to the window's proportions.
    const QRectF drag = QRectF(QPointF(start), QPointF(end)).normalized();
    const double scale = std::max(drag.width() / window.width(), drag.height() / window.height());
    const double w = window.width() * scale, h = window.height() * scale;
    const QPointF centre = drag.center();
    const QRect view = QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h).toAlignedRect().adjusted(-1, -1, 1, 1);
    return caret ^ QRegion(view & c_DeviceLimits);
}

QRegion FrameCaretRegion(const QRect& object, QPoint start, QPoint end) {
    if (start == end || object.isEmpty())
        return {};
    const QRect moved = object.translated(end - start) & c_DeviceLimits;
    const QRect inner = moved.adjusted(c_FrameWidth, c_FrameWidth, -c_FrameWidth, -c_FrameWidth);
    if (object.width() <= 2 * c_FrameWidth || object.height() <= 2 * c_FrameWidth || inner.isEmpty())
        return QRegion(moved);
    return QRegion(moved) ^ QRegion(inner);
}

QRegion CircleCaretRegion(QPoint centre, QPoint through) {
    const int r = int(std::hypot(double(through.x() - centre.x()), double(through.y() - centre.y())));
    if (r == 0)
        return {};
    return QRegion(QRect(centre - QPoint(r, r), centre + QPoint(r, r)), QRegion::Ellipse) & c_DeviceLimits;
}

void InvertRegion(QPainter& painter, const QRegion& region) {
    if (region.isEmpty())
        return;
    const PainterState state(painter);
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.setClipRegion(region, Qt::IntersectClip);
    painter.fillRect(region.boundingRect(), Qt::white);
}

} // namespace kel
