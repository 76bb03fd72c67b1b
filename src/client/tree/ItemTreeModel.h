// The item tree as a Qt model over nodes of our own. Children are fetched when a node is expanded and dropped
// when it collapses; data() answers only what the node has cached, since asking the library can start work.
#pragma once

#include "tree/api/Tree.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QString>

#include <memory>
#include <vector>

namespace kel {

class ItemTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ItemTreeModel(QObject* parent = nullptr);
    ~ItemTreeModel() override;

    /// Shows the tree below `root` (null: nothing). With `showHidden`, hidden items are shown too.
    void SetRoot(const KEL_TreeItem* root, bool showHidden);
    const KEL_TreeItem* Root() const;

    const KEL_TreeItem* Item(const QModelIndex& index) const;
    /// The index of the item when its node has been fetched; invalid otherwise.
    QModelIndex IndexOf(const KEL_TreeItem* item) const;
    /// The index of the item, fetching the nodes of its ancestors on the way; invalid when it is not shown.
    QModelIndex Reveal(const KEL_TreeItem* item);
    /// Drops the children of a collapsed node, so that the next expansion asks the library again.
    void DropChildren(const QModelIndex& index);
    /// The item goes away: its node and the nodes below it are removed.
    void ItemGoes(const KEL_TreeItem* item);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Node;
    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOfNode(const Node* node) const;
    Node* FindNode(Node* from, const KEL_TreeItem* item) const;
    std::unique_ptr<Node> MakeNode(const KEL_TreeItem* item, Node* parent) const;

    std::unique_ptr<Node> m_Top; // holds the root as its one child
    bool m_ShowHidden = false;
};

} // namespace kel
