/*
 * Turns clicks and keys on the item tree into signals and leaves what they start to the receiver.
 * The signals carry no index, so a receiver can learn the node only from the view's current index.
 * Collapsing goes straight to the model, and the delegate takes its colour from the row's
 * foreground role.
 */
#include "client/tree/ItemTreeView.h"

#include "client/app/KelSession.h"
#include "client/tree/ItemTreeModel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>

namespace kel {

namespace {

/// A selected node takes its state colour as background while the tree has the focus, and black without it.
class StateColorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->state & QStyle::State_Selected))
            return;
        // State_HasFocus marks just the current item, so the widget itself is asked as well.
        const bool focused = option->state & QStyle::State_HasFocus || (option->widget && option->widget->hasFocus());
        const QVariant color = index.data(Qt::ForegroundRole);
        if (focused && !color.isValid())
            return; // without state colours the system's highlight
        const QColor background = focused ? color.value<QColor>() : QColor(Qt::black);
        option->backgroundBrush = background;
        option->palette.setColor(QPalette::Highlight, background);
        option->palette.setColor(QPalette::Inactive, QPalette::Highlight, background);
        // Setting the active group's text colour for all groups keeps the text the same when the
        // window becomes inactive.
        option->palette.setColor(QPalette::HighlightedText,
                                 option->palette.color(QPalette::Active, QPalette::HighlightedText));
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Active, QPalette::HighlightedText));
    }
};

} // namespace

QStyledItemDelegate* NewStateColorDelegate(QObject* parent) {
    return new StateColorDelegate(parent);
}

ItemTreeView::ItemTreeView(ItemTreeModel* model, QWidget* parent) : QTreeView(parent), m_Model(model) {
    setModel(model);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // Lets the view measure one row for all, which holds only while the rows are equally high.
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setItemDelegate(NewStateColorDelegate(this));
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { guarded([&] { m_Model->DropChildren(index); }); });
}

// Walks down in display order, so nodes below a collapsed one are not met. A row cut off by the
// lower edge still counts: with rows of 20 pixels starting at 0 and a viewport of 90, the row at
// 80 is in and the one at 100 ends the walk. An empty tree gives an empty list.
QModelIndexList ItemTreeView::VisibleRows() const {
    QModelIndexList rows;
    const int bottom = viewport()->height();
    for (QModelIndex at = indexAt(QPoint(1, 1)); at.isValid(); at = indexBelow(at)) {
        if (visualRect(at).top() > bottom)
            break;
        rows << at;
    }
    return rows;
}

void ItemTreeView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        emit defaultViewRequested();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ItemTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (indexAt(event->position().toPoint()).isValid()) {
        emit defaultViewRequested();
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void ItemTreeView::contextMenuEvent(QContextMenuEvent* event) {
    QModelIndex at = indexAt(event->pos());
    // A click on empty space leaves the current node as it is and still asks for the popup.
    if (at.isValid())
        setCurrentIndex(at);
    emit popupRequested(event->globalPos());
    event->accept();
}

} // namespace kel
