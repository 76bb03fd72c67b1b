#include "client/app/MdiChild.h"

#include <QChildEvent>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace kel {

namespace {
constexpr int c_CaptionAbove = 23;
} // namespace

void ClampSpan(int& position, int& size, int low, int high) {
    if (high < low)
        high = low;
    if (size < 0)
        size = 0;
    if (low + size > high)
        size = high - low;
    if (position + size > high)
        position = high - size;
    if (position < low)
        position = low;
}

QRect ClampToArea(QRect rect, const QRect& area) {
    int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    ClampSpan(x, w, area.left(), area.left() + area.width());
    // Up to the height of a caption above the area: a window may be moved up until its caption is just hidden.
    ClampSpan(y, h, area.top() - c_CaptionAbove, area.top() + area.height());
    return QRect(x, y, w, h);
}

QToolBar* ChildToolBarOf(const QMdiSubWindow* window) {
    const auto* child = window ? dynamic_cast<const MdiChildTools*>(window->widget()) : nullptr;
    return child ? child->ChildToolBar() : nullptr;
}

MdiChildKeeper::MdiChildKeeper(QMdiArea* area) : QObject(area), m_Area(area), m_Viewport(area->viewport()) {
    // Sub-windows are children of the area's viewport.
    m_Viewport->installEventFilter(this);
    for (QMdiSubWindow* window : area->subWindowList())
        window->installEventFilter(this);
}

void MdiChildKeeper::Show(QMdiArea* area, QMdiSubWindow* window) {
    bool first = area->subWindowList().isEmpty() || area->subWindowList() == QList<QMdiSubWindow*>{window};
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->mdiArea())
        area->addSubWindow(window);
    if (first)
        window->showMaximized();
    else
        window->show();
}

bool MdiChildKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_Viewport && event->type() == QEvent::ChildAdded) {
        // The area makes its sub-windows with the viewport as parent, so that a new one is announced while it is
        // still being constructed and is no sub-window yet: every widget is watched, and the moves tell.
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
    } else if (event->type() == QEvent::Move) {
        if (auto* window = qobject_cast<QMdiSubWindow*>(watched))
            KeepInside(window);
    }
    return QObject::eventFilter(watched, event);
}

void MdiChildKeeper::KeepInside(QMdiSubWindow* window) {
    if (m_Clamping || window->isMaximized() || window->isMinimized())
        return;
    QRect area(QPoint(0, 0), m_Area->viewport()->size());
    QRect kept = ClampToArea(window->geometry(), area);
    if (kept == window->geometry())
        return;
    m_Clamping = true;
    window->setGeometry(kept);
    m_Clamping = false;
}

} // namespace kel
