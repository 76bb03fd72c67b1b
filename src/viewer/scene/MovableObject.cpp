/*
 * Turns owner-relative rectangles into window ones, and lays entries out in a row or column. A
 * placement goes through `SetClientRect`, which invalidates the old and the new place; a layout
 * container then arranges its own entries, so a new size runs down through nested containers.
 * Wanted sizes run the other way, as a container adds up what its entries ask for. The separator
 * strips are worked out from where the entries were placed.
 */
#include "viewer/scene/MovableObject.h"

#include "core/actors/SuspendTrigger.h"
#include "core/errors/KelException.h"
#include "core/values/Shapes.h"
#include "viewer/scene/DataView.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/PainterState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace kel {

// Adds up the relative positions along the chain of owners: an entry at (10, 5) in a container at
// (100, 50) lies at (110, 55). Owners that are not movable add nothing.
QRect MovableObject::GetAbsDeviceRect() const {
    QPoint origin = m_RelPos;
    for (const GraphicObject* o = GetOwner(); o; o = o->GetOwner())
        if (auto* m = dynamic_cast<const MovableObject*>(o))
            origin += m->m_RelPos;
    return QRect(origin, m_Size);
}

QRect MovableObject::GetBorderAbsRect() const {
    const int b = BorderWidth();
    return GetAbsDeviceRect().adjusted(-b, -b, b, b);
}

namespace {
/// Two one-pixel rings along the inside of the rectangle, outer first, each with its colour of the top and left
/// sides and that of the bottom and right ones.
void DrawTwoRings(QPainter& p, const QRect& rect, const std::pair<QColor, QColor> (&rings)[2]) {
    const PainterState state(p);
    QRect ring = rect;
    for (const auto& [topLeft, bottomRight] : rings) {
        if (ring.isEmpty())
            return;
        // The bottom row and the right column first; the top row and the left column leave out the corners that
        // those took.
        p.fillRect(QRect(ring.right(), ring.top(), 1, ring.height()), bottomRight);
        p.fillRect(QRect(ring.left(), ring.bottom(), ring.width() - 1, 1), bottomRight);
        // In a ring one pixel wide or high, the right column and the bottom row have already
        // covered everything; the light sides would paint over them.
        if (ring.width() > 1 && ring.height() > 1) {
            p.fillRect(QRect(ring.left(), ring.top(), ring.width() - 1, 1), topLeft);
            p.fillRect(QRect(ring.left(), ring.top() + 1, 1, ring.height() - 2), topLeft);
        }
        ring.adjust(1, 1, -1, -1);
    }
}
} // namespace

void DrawRaisedBorder(QPainter& p, const QRect& rect) {
    const QPalette& pal = QGuiApplication::palette();
    DrawTwoRings(p, rect,
                 {{pal.color(QPalette::Midlight), pal.color(QPalette::Shadow)},
                  {pal.color(QPalette::Light), pal.color(QPalette::Dark)}});
}

void DrawSunkenBorder(QPainter& p, const QRect& rect) {
    const QPalette& pal = QGuiApplication::palette();
    DrawTwoRings(p, rect,
                 {{pal.color(QPalette::Shadow), pal.color(QPalette::Midlight)},
                  {pal.color(QPalette::Dark), pal.color(QPalette::Light)}});
}

void MovableObject::SetClientRect(const QRect& rect) {
    if (rect.topLeft() == m_RelPos && rect.size() == m_Size)
        return;
    // Both invalidations work from the current position and size, so they must run once before the
    // change, for the area left behind, and once after it.
    InvalidateDraw();
    InvalidateBorder();
    m_RelPos = rect.topLeft();
    m_Size = rect.size();
    InvalidateDraw();
    InvalidateBorder();
}

void MovableObject::InvalidateBorder() {
    if (!m_Border || !AllVisible())
        return;
    if (DataView* view = GetDataView())
        view->InvalidateRect(GetBorderAbsRect());
}

// Reaching the limit in one direction is enough: 32767 by 32767 passes, 32768 by 1 raises the
// error.
void MovableObject::CheckCopySize(QSize size) {
    if (size.width() < c_MaxCopyPixels && size.height() < c_MaxCopyPixels)
        return;
    // The size as a point: the row first, unless the configuration writes points column first.
    const int first = g_cfgColFirst ? size.width() : size.height();
    const int second = g_cfgColFirst ? size.height() : size.width();
    throwErrorF("GDI",
                "FullExtents {%d, %d} of this Graphic are above the Tarkel limit of 0x8000 rows and 0x8000 colums; "
                "consider tiling",
                first, second);
}

QImage MovableObject::DrawInOnePass() {
    // The update comes before the area is read, so that the image is sized for the state that gets
    // drawn.
    DoUpdateView();
    const QRect area = GetAbsDeviceRect();
    CheckCopySize(area.size());
    QImage image(area.size(), QImage::Format_RGB32);
    // An image is null for an empty area or when its memory could not be had; the caller gets it
    // as it is.
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    // Must live until the drawing is done: a drawing that gave way would leave the image
    // incomplete, and nothing here resumes it.
    const SuspendTrigger::ConditionalBlocker noSuspension(true);
    GraphDrawer drawer(image, QRegion(area), nullptr, area.topLeft());
    drawer.DrawObject(*this);
    return image;
}

void MovableObject::CopyToClipboard() {
    QGuiApplication::clipboard()->setImage(DrawInOnePass());
}

void LayoutContainer::SetClientRect(const QRect& rect) {
    MovableObject::SetClientRect(rect);
    // Runs for an unchanged rectangle too, since the entries may ask for other extents than at the
    // last layout.
    Arrange();
}

void LayoutContainer::OnEntriesChanged() {
    Arrange();
    // The base invalidates the whole container. Moved entries invalidate only their own places,
    // which leaves out the strips and the place of a removed entry.
    GraphicContainer<MovableObject>::OnEntriesChanged();
}

void LayoutContainer::SetSeparator(int pixels) {
    if (pixels == m_Separator)
        return;
    m_Separator = pixels;
    OnEntriesChanged();
}

// One visible flexible entry makes the whole container flexible. Otherwise, with a separator of 3,
// a framed entry of 20 and a plain one of 30, the sum is 3 + (20 + 4 + 3) + (30 + 3) = 63.
int LayoutContainer::PreferredExtent(Qt::Orientation axis) const {
    if (axis != m_Axis)
        return 0;
    int sum = m_Separator;
    for (const auto& e : m_Entries) {
        if (!e->IsVisible())
            continue;
        int extent = e->PreferredExtent(axis);
        if (extent == 0)
            return 0;
        sum += extent + 2 * e->BorderWidth() + m_Separator;
    }
    return sum;
}

int LayoutContainer::MinimumWidth() const {
    if (m_Axis != Qt::Vertical)
        return 0;
    int widest = 0;
    for (const auto& e : m_Entries)
        if (e->IsVisible())
            if (const int width = e->MinimumWidth())
                widest = std::max(widest, width + 2 * e->BorderWidth());
    return widest;
}

// Two passes: the first adds up the fixed extents, frames and separators, the second places the
// entries. With a total of 101, a separator of 2 and unframed entries asking for 20, 0 and 0, the
// fixed part is 28 and the rest 73; the flexible entries get 36 and 37, and the last strip ends at
// 101.
void LayoutContainer::Arrange() {
    const bool horizontal = m_Axis == Qt::Horizontal;
    const QSize size = GetSize();
    const int total = horizontal ? size.width() : size.height();
    const int across = horizontal ? size.height() : size.width();
    int fixed = m_Separator;
    int flexible = 0;
    for (const auto& e : m_Entries) {
        if (!e->IsVisible())
            continue;
        int extent = e->PreferredExtent(m_Axis);
        fixed += extent + 2 * e->BorderWidth() + m_Separator;
        flexible += extent == 0;
    }
    const int rest = std::max(0, total - fixed);
    int pos = m_Separator;
    int flexIndex = 0;
    for (const auto& e : m_Entries) {
        if (!e->IsVisible())
            continue;
        const int border = e->BorderWidth();
        int extent = e->PreferredExtent(m_Axis);
        if (extent == 0) {
            // The last flexible entry takes the pixels that the division leaves over.
            extent = rest / flexible + (++flexIndex == flexible ? rest % flexible : 0);
        }
        // Entries that do not fit are cut at the end of the container: of two plain entries asking
        // for 40 in a total of 50, without separators, the second gets 10. Later ones get an
        // extent of 0.
        extent = std::min(extent, std::max(0, total - pos - 2 * border));
        const int start = pos + border;
        const int width = std::max(0, across - 2 * border);
        e->SetClientRect(horizontal ? QRect(start, border, extent, width) : QRect(border, start, width, extent));
        pos += extent + 2 * border + m_Separator;
    }
}

std::vector<QRect> LayoutContainer::SeparatorRects() const {
    std::vector<QRect> strips;
    if (m_Separator <= 0)
        return strips;
    const bool horizontal = m_Axis == Qt::Horizontal;
    const QRect area = GetAbsDeviceRect();
    auto strip = [&](int at) {
        return horizontal ? QRect(at, area.top(), m_Separator, area.height())
                          : QRect(area.left(), at, area.width(), m_Separator);
    };
    // Without a visible entry the closing strip stays at the start of the area, so there is always
    // one strip more than there are visible entries.
    int end = horizontal ? area.left() : area.top();
    for (const auto& e : m_Entries) {
        if (!e->IsVisible())
            continue;
        const QRect r = e->GetBorderAbsRect();
        strips.push_back(strip((horizontal ? r.left() : r.top()) - m_Separator));
        // `QRect` counts its right and bottom edges as inside, so the first free pixel is one
        // further: an entry at 2 with a width of 20 ends at 21, and its strip starts at 22.
        end = horizontal ? r.right() + 1 : r.bottom() + 1;
    }
    strips.push_back(strip(end));
    return strips;
}

void LayoutContainer::DrawBackground(GraphDrawer& drawer) {
    GraphicContainer<MovableObject>::DrawBackground(drawer);
    QPainter& p = drawer.Painter();
    const QRect clip = drawer.Region().boundingRect();
    // The frames lie in this container's area, outside the entries' client areas, so they are
    // drawn here and not by the entries.
    for (const auto& e : m_Entries)
        if (e->IsVisible() && e->HasBorder() && clip.intersects(e->GetBorderAbsRect()))
            DrawRaisedBorder(p, e->GetBorderAbsRect());
    for (const QRect& strip : SeparatorRects())
        if (clip.intersects(strip))
            p.fillRect(strip, Qt::black);
}

} // namespace kel
