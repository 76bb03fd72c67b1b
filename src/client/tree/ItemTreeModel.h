// The item tree as a Qt model over nodes of our own. Children are fetched when a node is expanded and dropped
// when it collapses; data() answers only what the node has cached, since asking the library can start work. The
// idle loop brings the shown nodes up to date (UpdateNode): label, default view style and calculation state.
#pragma once

#include "tree/api/Tree.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QMimeData>
#include <QString>

#include <memory>
#include <vector>

namespace kel {

/// The colours of calculation states, as 0xRRGGBB.
struct StateColors {
    quint32 valid = 0x0000FF;
    quint32 exogenic = 0x008000;
    quint32 invalidated = 0xFF00FF;
    quint32 failed = 0xFF0000;
};

/// The calculation state of an item as the tree shows it.
enum class ItemState { Unknown, Invalidated, Valid, Exogenic, Failed };

/// The state of a progress state and failed flag.
ItemState StateOf(bool failed, unsigned progressState);
/// Its colour; while an error dialog is open every item takes the mean of exogenic and failed.
QColor StateColor(ItemState state, const StateColors& colors, bool activeError);
/// A node label is at most 250 characters, then "...".
QString NodeLabel(const QString& name);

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
    /// The index of the item, fetching the nodes of its ancestors on the way and adding the nodes of items made
    /// since; invalid when it is not shown.
    QModelIndex Reveal(const KEL_TreeItem* item);
    /// Drops the children of a collapsed node, so that the next expansion asks the library again.
    void DropChildren(const QModelIndex& index);
    /// The item goes away: its node and the nodes below it are removed.
    void ItemGoes(const KEL_TreeItem* item);
    /// Adds the nodes of the items made since their parents' nodes were fetched, in the library's order; a node
    /// not fetched yet learns whether it has sub-items now.
    void AddNewItems();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    /// Asks the library for the node's label, style and state; answers whether anything changed.
    bool UpdateNode(const QModelIndex& index);
    /// The style the node shows (5 until its first update).
    unsigned NodeStyle(const QModelIndex& index) const;
    ItemState NodeState(const QModelIndex& index) const;

    /// Process-wide colours; set by the configuration.
    static StateColors& Colors();
    /// Whether nodes take their state colour (settings bit 4); and whether an error dialog is open.
    void SetShowStateColors(bool on);
    void SetActiveError(bool on);

    /// The MIME type that carries an item's full name when it is dragged to a view.
    static const char* ItemMimeType();
    /// The item of this tree that a drag carries; null when the data hold none.
    const KEL_TreeItem* DraggedItem(const QMimeData* data) const;

private:
    struct Node;
    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOfNode(const Node* node) const;
    Node* FindNode(Node* from, const KEL_TreeItem* item) const;
    std::unique_ptr<Node> MakeNode(const KEL_TreeItem* item, Node* parent) const;
    void AddNewItems(Node* node);

    std::unique_ptr<Node> m_Top; // holds the root as its one child
    bool m_ShowHidden = false;
    bool m_ShowStateColors = true;
    bool m_ActiveError = false;
};

} // namespace kel
