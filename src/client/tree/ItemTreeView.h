// The item tree's widget: right click selects before the popup opens, Enter and double click run the default
// view, collapsing drops the children, and items can be dragged to a view.
#pragma once

#include <QTreeView>

class QStyledItemDelegate;

namespace kel {

class ItemTreeModel;

/// Draws a selected node in the state colour of its item (the row's foreground colour) while the tree has the
/// focus, and black without it; other nodes as usual. For every tree of items.
QStyledItemDelegate* NewStateColorDelegate(QObject* parent);

class ItemTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit ItemTreeView(ItemTreeModel* model, QWidget* parent = nullptr);

    ItemTreeModel* Model() const { return m_Model; }
    /// The rows that are on screen now, top first.
    QModelIndexList VisibleRows() const;

signals:
    /// Enter or a double click on a node.
    void defaultViewRequested();
    /// The popup menu is asked for at a global position (after the node under it became current).
    void popupRequested(const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ItemTreeModel* m_Model;
};

} // namespace kel
