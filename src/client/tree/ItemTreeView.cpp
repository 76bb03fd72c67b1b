#include "client/tree/ItemTreeView.h"

#include "client/app/KelSession.h"
#include "client/tree/ItemTreeModel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>

namespace kel {

ItemTreeView::ItemTreeView(ItemTreeModel* model, QWidget* parent) : QTreeView(parent), m_Model(model) {
    setModel(model);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { guarded([&] { m_Model->DropChildren(index); }); });
}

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
    if (at.isValid())
        setCurrentIndex(at);
    emit popupRequested(event->globalPos());
    event->accept();
}

} // namespace kel
