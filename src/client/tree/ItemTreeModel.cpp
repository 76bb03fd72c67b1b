#include "client/tree/ItemTreeModel.h"

#include "client/app/KelSession.h"

#include <algorithm>

namespace kel {

struct ItemTreeModel::Node {
    const KEL_TreeItem* item = nullptr;
    Node* parent = nullptr;
    QString name;
    bool hasSubItems = false;
    bool fetched = false;
    std::vector<std::unique_ptr<Node>> children;

    int Row() const {
        if (!parent)
            return 0;
        auto at = std::find_if(parent->children.begin(), parent->children.end(),
                               [this](const auto& child) { return child.get() == this; });
        return int(at - parent->children.begin());
    }
};

ItemTreeModel::ItemTreeModel(QObject* parent) : QAbstractItemModel(parent), m_Top(std::make_unique<Node>()) {
    m_Top->fetched = true;
}

ItemTreeModel::~ItemTreeModel() = default;

std::unique_ptr<ItemTreeModel::Node> ItemTreeModel::MakeNode(const KEL_TreeItem* item, Node* parent) const {
    auto node = std::make_unique<Node>();
    node->item = item;
    node->parent = parent;
    node->name = KelSession::Name(item);
    node->hasSubItems = KelSession::Call([&] {
        return m_ShowHidden ? KEL_TreeItem_HasSubItems(item) : KEL_TreeItem_GetFirstVisibleSubItem(item) != nullptr;
    });
    return node;
}

void ItemTreeModel::SetRoot(const KEL_TreeItem* root, bool showHidden) {
    beginResetModel();
    m_Top->children.clear();
    m_ShowHidden = showHidden;
    if (root)
        m_Top->children.push_back(MakeNode(root, m_Top.get()));
    endResetModel();
}

const KEL_TreeItem* ItemTreeModel::Root() const {
    return m_Top->children.empty() ? nullptr : m_Top->children.front()->item;
}

ItemTreeModel::Node* ItemTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_Top.get();
}

QModelIndex ItemTreeModel::IndexOfNode(const Node* node) const {
    if (!node || node == m_Top.get())
        return {};
    return createIndex(node->Row(), 0, const_cast<Node*>(node));
}

const KEL_TreeItem* ItemTreeModel::Item(const QModelIndex& index) const {
    return index.isValid() ? NodeOf(index)->item : nullptr;
}

ItemTreeModel::Node* ItemTreeModel::FindNode(Node* from, const KEL_TreeItem* item) const {
    if (from->item == item && from != m_Top.get())
        return from;
    for (const auto& child : from->children)
        if (Node* found = FindNode(child.get(), item))
            return found;
    return nullptr;
}

QModelIndex ItemTreeModel::IndexOf(const KEL_TreeItem* item) const {
    Node* node = item ? FindNode(m_Top.get(), item) : nullptr;
    return IndexOfNode(node);
}

QModelIndex ItemTreeModel::Reveal(const KEL_TreeItem* item) {
    if (!item || !Root())
        return {};
    if (QModelIndex known = IndexOf(item); known.isValid())
        return known;
    const KEL_TreeItem* parent = KelSession::Call([&] { return KEL_TreeItem_GetParent(item); });
    if (!parent)
        return {};
    QModelIndex parentIndex = Reveal(parent);
    if (!parentIndex.isValid())
        return {};
    if (canFetchMore(parentIndex))
        fetchMore(parentIndex);
    return IndexOf(item);
}

void ItemTreeModel::DropChildren(const QModelIndex& index) {
    Node* node = NodeOf(index);
    if (!index.isValid() || !node->fetched)
        return;
    if (!node->children.empty()) {
        beginRemoveRows(index, 0, int(node->children.size()) - 1);
        node->children.clear();
        endRemoveRows();
    }
    node->fetched = false;
}

void ItemTreeModel::ItemGoes(const KEL_TreeItem* item) {
    Node* node = item ? FindNode(m_Top.get(), item) : nullptr;
    if (!node)
        return;
    Node* parent = node->parent;
    int row = node->Row();
    // The pointer is cleared first: a view may repaint while the rows go.
    node->item = nullptr;
    beginRemoveRows(IndexOfNode(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    endRemoveRows();
}

QModelIndex ItemTreeModel::index(int row, int column, const QModelIndex& parent) const {
    Node* node = NodeOf(parent);
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex ItemTreeModel::parent(const QModelIndex& child) const {
    return child.isValid() ? IndexOfNode(NodeOf(child)->parent) : QModelIndex();
}

int ItemTreeModel::rowCount(const QModelIndex& parent) const {
    return int(NodeOf(parent)->children.size());
}

int ItemTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool ItemTreeModel::hasChildren(const QModelIndex& parent) const {
    Node* node = NodeOf(parent);
    return node->fetched ? !node->children.empty() : node->hasSubItems;
}

bool ItemTreeModel::canFetchMore(const QModelIndex& parent) const {
    Node* node = NodeOf(parent);
    return !node->fetched && node->hasSubItems && node->item;
}

void ItemTreeModel::fetchMore(const QModelIndex& parent) {
    Node* node = NodeOf(parent);
    if (node->fetched)
        return;
    node->fetched = true;
    std::vector<std::unique_ptr<Node>> children;
    const KEL_TreeItem* item = node->item;
    for (const KEL_TreeItem* sub = KelSession::Call([&] {
             return m_ShowHidden ? KEL_TreeItem_GetFirstSubItem(item) : KEL_TreeItem_GetFirstVisibleSubItem(item);
         });
         sub; sub = KelSession::Call(
                  [&] { return m_ShowHidden ? KEL_TreeItem_GetNextItem(sub) : KEL_TreeItem_GetNextVisibleItem(sub); }))
        children.push_back(MakeNode(sub, node));
    if (children.empty())
        return;
    beginInsertRows(parent, 0, int(children.size()) - 1);
    node->children = std::move(children);
    endInsertRows();
}

QVariant ItemTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Node* node = NodeOf(index);
    if (role == Qt::DisplayRole)
        return node->name;
    return {};
}

} // namespace kel
