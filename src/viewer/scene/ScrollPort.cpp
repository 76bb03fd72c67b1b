#include "viewer/scene/ScrollPort.h"

#include "viewer/scene/DataView.h"
#include "viewer/scene/EventInfo.h"

#include <QWidget>

#include <algorithm>

namespace kel {

QRect VisibleArea(const GraphicObject& object) {
    QRect area = object.GetAbsDeviceRect();
    for (const GraphicObject* o = object.GetOwner(); o; o = o->GetOwner())
        if (dynamic_cast<const ScrollPort*>(o))
            area &= o->GetEntriesArea();
    return area;
}

ScrollPort::ScrollPort(GraphicObject* owner) : GraphicContainer<MovableObject>(owner) {
    Set(GraphicFlag::ClipToArea);
}

void ScrollPort::SetContent(std::unique_ptr<MovableObject> content) {
    while (NrEntries())
        RemoveEntry(NrEntries() - 1);
    m_Offset = {};
    if (content)
        InsertEntry(std::move(content));
    PlaceContent();
}

int ScrollPort::FittedHeight() const {
    const MovableObject* c = GetContent();
    return c ? c->PreferredExtent(Qt::Vertical) : 0;
}

void ScrollPort::PlaceContent() {
    MovableObject* c = GetContent();
    if (!c)
        return;
    if (!m_FitsWidth) {
        c->SetClientRect(QRect(-m_Offset, c->GetSize()));
        return;
    }
    // The content takes the port's width, or the width it needs to show all it holds, when that is more; each bar
    // that shows takes room from the other axis.
    const QSize port = GetSize();
    const int fitted = FittedHeight();
    const int needed = c->MinimumWidth();
    bool down = m_ShowsBars && fitted > port.height();
    const bool across = m_ShowsBars && needed > port.width() - (down ? c_BarExtent : 0);
    down = down || (across && m_ShowsBars && fitted > port.height() - c_BarExtent);
    const QSize page(std::max(0, port.width() - (down ? c_BarExtent : 0)),
                     std::max(0, port.height() - (across ? c_BarExtent : 0)));
    const QSize size(std::max(needed, page.width()), std::max(fitted, page.height()));
    m_Offset = QPoint(std::clamp(m_Offset.x(), 0, size.width() - page.width()),
                      std::clamp(m_Offset.y(), 0, size.height() - page.height()));
    c->SetClientRect(QRect(-m_Offset, size));
    InvalidateDraw();
}

void ScrollPort::FitContent() {
    if (m_Fitting || !m_FitsWidth)
        return;
    m_Fitting = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_Fitting};
    PlaceContent();
    UpdateScrollBars();
}

QRect ScrollPort::GetEntriesArea() const {
    // The bars cover the content along the right and bottom edges, and the square where they meet shows the
    // port's own background.
    const QRect r = GetAbsDeviceRect();
    if (!m_ShowsBars)
        return r;
    const QSize range = ScrollRange();
    return r.adjusted(0, 0, range.height() > 0 ? -c_BarExtent : 0, range.width() > 0 ? -c_BarExtent : 0);
}

bool ScrollPort::ShowsScrollBar(Qt::Orientation o) const {
    const QSize range = ScrollRange();
    return o == Qt::Vertical ? range.height() > 0 : range.width() > 0;
}

int ScrollPort::PreferredExtent(Qt::Orientation axis) const {
    const MovableObject* c = GetContent();
    if (!m_FitsWidth || axis != Qt::Horizontal || !c || c->PreferredExtent(axis) == 0)
        return 0;
    return c->PreferredExtent(axis) + (m_ShowsBars && FittedHeight() > GetSize().height() ? c_BarExtent : 0);
}

void ScrollPort::OnEntriesChanged() {
    PlaceContent();
    GraphicContainer<MovableObject>::OnEntriesChanged();
}

bool ScrollPort::ScrollBy(int dx, int dy) {
    const QPoint before = m_Offset;
    ScrollTo(m_Offset + QPoint(dx, dy));
    return m_Offset != before;
}

bool ScrollPort::UsesKey(UInt32 key) const {
    // Only Ctrl with a key scrolls: the plain keys belong to what the port shows. A table in a port takes its keys
    // first and leaves these to the port, which scrolls without moving the table's cursor.
    const UInt32 others = UInt32(KeyBit::Alt) | UInt32(KeyBit::Character);
    if (!(key & UInt32(KeyBit::Ctrl)) || (key & others))
        return false;
    switch (key & c_KeyMask) {
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: return true;
    default: return false;
    }
}

bool ScrollPort::OnKeyDown(UInt32 key) {
    if (!UsesKey(key))
        return false;
    switch (key & c_KeyMask) {
    case Qt::Key_Home: ScrollHome(); return true;
    case Qt::Key_End: ScrollEnd(); return true;
    case Qt::Key_Left: ScrollBy(-c_KeyStep, 0); return true;
    case Qt::Key_Right: ScrollBy(c_KeyStep, 0); return true;
    case Qt::Key_Up: ScrollBy(0, -c_KeyStep); return true;
    case Qt::Key_Down: ScrollBy(0, c_KeyStep); return true;
    default: return false;
    }
}

void ScrollPort::ScrollEnd() {
    ScrollTo(QPoint(0, ScrollRange().height()));
}

ScrollPort::~ScrollPort() {
    delete m_HBar.data();
    delete m_VBar.data();
}

QSize ScrollPort::ScrollRange() const {
    const MovableObject* c = GetContent();
    if (!c)
        return {};
    const QSize content = c->GetSize(), port = GetSize();
    // A bar takes room from the other axis: the vertical one can make the content too wide after all.
    bool h = m_ShowsBars && content.width() > port.width();
    const bool v = m_ShowsBars && !m_VerticalLock && content.height() > port.height() - (h ? c_BarExtent : 0);
    h = h || (v && content.width() > port.width() - c_BarExtent);
    return {std::max(0, content.width() - port.width() + (v ? c_BarExtent : 0)),
            m_VerticalLock ? 0 : std::max(0, content.height() - port.height() + (h ? c_BarExtent : 0))};
}

void ScrollPort::ScrollTo(QPoint offset) {
    if (!GetContent())
        return;
    const QSize range = ScrollRange();
    offset.setX(std::clamp(offset.x(), 0, range.width()));
    offset.setY(std::clamp(offset.y(), 0, range.height()));
    if (offset == m_Offset)
        return;
    m_Offset = offset;
    PlaceContent();
    InvalidateDraw();
    UpdateScrollBars();
    if (m_OnScroll)
        m_OnScroll();
}

QScrollBar* ScrollPort::MakeBar(Qt::Orientation o) {
    DataView* view = GetDataView();
    QWidget* window = view ? view->GetWindow() : nullptr;
    if (!window)
        return nullptr;
    auto* bar = new QScrollBar(o, window); // the window owns it; the port deletes it when it goes first
    QObject::connect(bar, &QScrollBar::valueChanged, [this, o](int value) noexcept {
        // Nothing may leave a Qt slot: a failure shows when the view draws next.
        try {
            ScrollTo(o == Qt::Vertical ? QPoint(m_Offset.x(), value) : QPoint(value, m_Offset.y()));
        } catch (...) {
        }
    });
    return bar;
}

void ScrollPort::UpdateScrollBars() {
    if (!m_ShowsBars)
        return;
    const QSize range = ScrollRange();
    const QRect r = GetAbsDeviceRect();
    const bool h = range.width() > 0, v = range.height() > 0;
    struct Axis {
        QPointer<QScrollBar>& bar;
        Qt::Orientation o;
        bool shown;
        int max, value, page;
        QRect place;
    };
    // A page is the part of the content in sight: the port less the bar across it. The bars take what the port
    // has beside and below that part, and no more: a port narrower or lower than a bar keeps its bars inside it.
    const int width = std::max(0, r.width() - (v ? c_BarExtent : 0));
    const int height = std::max(0, r.height() - (h ? c_BarExtent : 0));
    const QRect across(r.left(), r.top() + height, width, r.height() - height);
    const QRect down(r.left() + width, r.top(), r.width() - width, height);
    // A port that is not shown shows no bars either: they are windows of their own over the view.
    const bool shown = AllVisible();
    Axis axes[] = {
        {m_HBar, Qt::Horizontal, h && shown && !across.isEmpty(), range.width(), m_Offset.x(), width, across},
        {m_VBar, Qt::Vertical, v && shown && !down.isEmpty(), range.height(), m_Offset.y(), height, down}};
    for (Axis& a : axes) {
        if (!a.bar && a.shown)
            a.bar = MakeBar(a.o);
        if (!a.bar)
            continue;
        a.bar->setVisible(a.shown);
        if (!a.shown)
            continue;
        const QSignalBlocker quiet(a.bar.data());
        a.bar->setRange(0, a.max);
        a.bar->setPageStep(a.page);
        a.bar->setSingleStep(c_LineStep);
        a.bar->setValue(a.value);
        a.bar->setGeometry(a.place);
    }
}

namespace {

/// How far to move the view along one axis to bring the span [lo, hi) into the visible span [0, size).
int VisibleShift(int lo, int hi, int size, int margin) {
    if (lo < 0 && hi < size) // sticks out before: back to its start, but not so far that its end leaves
        return -std::min(-lo + margin, size - hi);
    if (lo > 0 && hi > size) // sticks out after: on to its end, but not so far that its start leaves
        return std::min(hi - size + margin, lo);
    return 0;
}

} // namespace

void ScrollPort::MakeVisible(const QRect& rect, QPoint margin) {
    // In the coordinates of the part in sight, right and bottom exclusive.
    const QRect port = GetEntriesArea();
    const QRect r = rect.normalized().translated(-port.topLeft());
    ScrollBy(VisibleShift(r.left(), r.left() + r.width(), port.width(), margin.x()),
             VisibleShift(r.top(), r.top() + r.height(), port.height(), margin.y()));
}

void ScrollPort::OnVisibilityChanged() {
    GraphicContainer<MovableObject>::OnVisibilityChanged();
    UpdateScrollBars();
}

void ScrollPort::SetClientRect(const QRect& rect) {
    MovableObject::SetClientRect(rect);
    PlaceContent();
    UpdateScrollBars();
}

} // namespace kel
