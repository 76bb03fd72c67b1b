#include "viewer/scene/MovableObject.h"

#include "core/actors/SuspendTrigger.h"
#include "viewer/scene/GraphDrawer.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kel {

QRect MovableObject::GetAbsDeviceRect() const {
    QPoint origin = m_RelPos;
    for (const GraphicObject* o = GetOwner(); o; o = o->GetOwner())
        if (auto* m = dynamic_cast<const MovableObject*>(o))
            origin += m->m_RelPos;
    return QRect(origin, m_Size);
}

void MovableObject::SetClientRect(const QRect& rect) {
    if (rect.topLeft() == m_RelPos && rect.size() == m_Size)
        return;
    InvalidateDraw();
    m_RelPos = rect.topLeft();
    m_Size = rect.size();
    InvalidateDraw();
}

QImage MovableObject::DrawInOnePass() {
    DoUpdateView();
    const QRect area = GetAbsDeviceRect();
    QImage image(area.size(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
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
    Arrange();
}

void LayoutContainer::OnEntriesChanged() {
    Arrange();
    GraphicContainer<MovableObject>::OnEntriesChanged();
}

int LayoutContainer::PreferredExtent(Qt::Orientation axis) const {
    if (axis != m_Axis)
        return 0;
    int sum = 0;
    for (const auto& e : m_Entries) {
        if (!e->IsVisible())
            continue;
        int extent = e->PreferredExtent(axis);
        if (extent == 0)
            return 0;
        sum += extent;
    }
    return sum;
}

void LayoutContainer::Arrange() {
    const bool horizontal = m_Axis == Qt::Horizontal;
    const QSize size = GetSize();
    const int total = horizontal ? size.width() : size.height();
    int fixed = 0;
    int flexible = 0;
    for (const auto& e : m_Entries) {
        if (!e->IsVisible())
            continue;
        int extent = e->PreferredExtent(m_Axis);
        fixed += extent;
        flexible += extent == 0;
    }
    const int rest = std::max(0, total - fixed);
    int pos = 0;
    int flexIndex = 0;
    for (const auto& e : m_Entries) {
        if (!e->IsVisible())
            continue;
        int extent = e->PreferredExtent(m_Axis);
        if (extent == 0) {
            // The last flexible entry takes the pixels that the division leaves over.
            extent = rest / flexible + (++flexIndex == flexible ? rest % flexible : 0);
        }
        extent = std::min(extent, std::max(0, total - pos));
        e->SetClientRect(horizontal ? QRect(pos, 0, extent, size.height()) : QRect(0, pos, size.width(), extent));
        pos += extent;
    }
}

} // namespace kel
