/*
 * Shows the library's item tree as a Qt model, with nodes made as the view asks for them. The
 * invisible node m_Top stands for the invalid index and holds the root as its child. A node starts
 * with a name and a flag for sub-items; fetchMore makes its children, and UpdateNode reads its
 * style and state later. Reveal, AddNewItems and ItemGoes keep the nodes in step with the library.
 * Model indexes carry plain node pointers, so rows may come and go only between the begin and end
 * calls of the base class.
 */
#include "client/tree/ItemTreeModel.h"

#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"

#include "viewer/api/ViewerApi.h"

#include <QIcon>

#include <algorithm>

// The icons lie in this library's resources, which a static library must register itself.
static void InitTreeResources() {
    // The macro must be used outside any namespace, which is why this function stands before
    // `kel`.
    Q_INIT_RESOURCE(tree);
}

namespace kel {

namespace {
// Also the place of item.svg in StyleIcons, so the order of that array matters.
constexpr unsigned NoStyle = 5;
constexpr int MaxLabel = 250;

const char* const StyleIcons[] = {":/client/tree/map.svg",        ":/client/tree/table.svg",
                                  ":/client/tree/calculated.svg", ":/client/tree/classification.svg",
                                  ":/client/tree/palette.svg",    ":/client/tree/item.svg",
                                  ":/client/tree/container.svg",  ":/client/tree/containertable.svg",
                                  ":/client/tree/histogram.svg"};

QIcon StyleIcon(unsigned style) {
    static QIcon icons[std::size(StyleIcons)];
    // A style beyond the array gets the icon of NoStyle instead of reading past the end.
    if (style >= std::size(StyleIcons))
        style = NoStyle;
    // An icon is made at its first use and then shared by all nodes of that style.
    if (icons[style].isNull())
        icons[style] = QIcon(QString::fromLatin1(StyleIcons[style]));
    return icons[style];
}

/// Turns 0xRRGGBB into 0xBBGGRR and back.
quint32 SwapRedBlue(quint32 color) {
    // The middle byte stays and the outer two change places: 0x112233 becomes 0x332211. A byte
    // above the three is dropped.
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

QColor FromRgb(quint32 rgb) {
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}
} // namespace

// Failure goes before progress, and a progress value not listed counts as failed. Unknown is never
// returned, so it marks a node that UpdateNode has not read yet.
ItemState StateOf(bool failed, unsigned progressState) {
    if (failed)
        return ItemState::Failed;
    switch (progressState) {
    case NoProgress:
    case MetaInfoState: return ItemState::Invalidated;
    case PrimaryDataState: return ItemState::Valid;
    case ValidatedState:
    case CommittedState: return ItemState::Exogenic;
    default: return ItemState::Failed;
    }
}

QColor StateColor(ItemState state, const StateColors& colors, bool activeError) {
    if (activeError) {
        // The mean of the two colour numbers as the settings hold them, blue in the high byte, rounded down: a
        // channel whose sum is odd hands its half to the channel below it.
        return FromRgb(SwapRedBlue((SwapRedBlue(colors.exogenic) + SwapRedBlue(colors.failed)) / 2));
    }
    switch (state) {
    case ItemState::Invalidated: return FromRgb(colors.invalidated);
    case ItemState::Valid: return FromRgb(colors.valid);
    case ItemState::Exogenic: return FromRgb(colors.exogenic);
    case ItemState::Failed: return FromRgb(colors.failed);
    case ItemState::Unknown: break;
    }
    // An invalid colour, meaning that the state has none of its own.
    return {};
}

QString NodeLabel(const QString& name) {
    // A cut label has 253 characters, the dots included. UpdateNode cuts in the same way before it
    // compares, so a long name does not look changed each time.
    return name.size() > MaxLabel ? name.left(MaxLabel) + QStringLiteral("...") : name;
}

// One item in the tree. A node is owned by its parent's `children`, so erasing it frees everything
// below it, and `parent` is a plain pointer back. Until `fetched` is set, `children` is empty and
// `hasSubItems` holds what is known of the sub-items; after that, `children` is what counts.
struct ItemTreeModel::Node {
    const KEL_TreeItem* item = nullptr;
    Node* parent = nullptr;
    QString name;
    unsigned style = NoStyle;
    ItemState state = ItemState::Unknown;
    bool hasSubItems = false;
    bool fetched = false;
    std::vector<std::unique_ptr<Node>> children;

    int Row() const {
        if (!parent)
            return 0;
        // The row is searched for at each call rather than stored, since insertions and removals
        // shift the siblings. The cost grows with the number of siblings.
        auto at = std::find_if(parent->children.begin(), parent->children.end(),
                               [this](const auto& child) { return child.get() == this; });
        return int(at - parent->children.begin());
    }
};

ItemTreeModel::ItemTreeModel(QObject* parent) : QAbstractItemModel(parent), m_Top(std::make_unique<Node>()) {
    // A static local is initialised once, so the resources are registered with the first model
    // only.
    static const bool resources = (InitTreeResources(), true);
    Q_UNUSED(resources);
    // The top node has no item to ask for sub-items; marked as fetched, it is left alone by
    // fetchMore, and SetRoot fills it.
    m_Top->fetched = true;
}

ItemTreeModel::~ItemTreeModel() = default;

// Makes a node without adding it to the parent: the caller does that, between the begin and end
// calls where rows are announced. Style and state stay at their defaults until UpdateNode.
std::unique_ptr<ItemTreeModel::Node> ItemTreeModel::MakeNode(const KEL_TreeItem* item, Node* parent) const {
    auto node = std::make_unique<Node>();
    node->item = item;
    node->parent = parent;
    node->name = NodeLabel(KelSession::Name(item));
    node->hasSubItems = KelSession::Call([&] { return KEL_TreeItem_HasSubItems(item); });
    return node;
}

void ItemTreeModel::SetRoot(const KEL_TreeItem* root, bool showHidden) {
    // The reset makes views drop their indexes, whose node pointers die with the old children.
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
    // An invalid index means the top node, so callers that must not touch it test the index first.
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

// Searches the existing nodes depth first and does not call the library, so an item without a node
// is not found. The top node itself is never an answer.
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

// Makes sure that the item has a node and returns its index. It climbs by recursion to the nearest
// ancestor that has one, then fetches level by level on the way back: with only the root known, an
// item at root/a/b first reveals a. An item outside the root's tree ends at a null parent and
// gives an invalid index.
QModelIndex ItemTreeModel::Reveal(const KEL_TreeItem* item) {
    if (!item || !Root())
        return {};
    if (QModelIndex known = IndexOf(item); known.isValid())
        return known;
    const KEL_TreeItem* parent = KelSession::Call([&] { return KEL_TreeItem_GetParent(item); });
    if (!parent)
        return {};
    // Outside administrator mode items inside hidden items get no node.
    if (!m_ShowHidden && KelSession::Call([&] { return KEL_TreeItem_InHidden(item); }))
        return {};
    QModelIndex parentIndex = Reveal(parent);
    if (!parentIndex.isValid())
        return {};
    Node* node = NodeOf(parentIndex);
    // The item may be newer than the parent's node: a node made without sub-items gets them now, and a node whose
    // children were fetched before the item was made gets its node at the end.
    node->hasSubItems = true;
    if (canFetchMore(parentIndex))
        fetchMore(parentIndex);
    // Usually the fetch has made the node; the lines below serve a parent whose children were
    // fetched earlier.
    for (const auto& child : node->children)
        if (child->item == item)
            return IndexOfNode(child.get());
    const int row = int(node->children.size());
    beginInsertRows(parentIndex, row, row);
    node->children.push_back(MakeNode(item, node));
    endInsertRows();
    return index(row, 0, parentIndex);
}

// Frees the nodes below the index and marks it as not fetched, so that the next fetchMore reads
// them anew. `hasSubItems` is kept, which leaves the node expandable. The top node is excluded, as
// its children come from SetRoot.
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

// Removes the node of an item that is about to disappear, with all nodes below it. An item that
// never got a node needs nothing.
void ItemTreeModel::ItemGoes(const KEL_TreeItem* item) {
    Node* node = item ? FindNode(m_Top.get(), item) : nullptr;
    if (!node)
        return;
    // Parent and row are taken while the node still exists; the erase below frees it.
    Node* parent = node->parent;
    int row = node->Row();
    // The pointer is cleared first: a view may repaint while the rows go.
    node->item = nullptr;
    beginRemoveRows(IndexOfNode(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    endRemoveRows();
}

void ItemTreeModel::AddNewItems() {
    for (const auto& child : m_Top->children)
        AddNewItems(child.get());
}

void ItemTreeModel::AddNewItems(Node* node) {
    const KEL_TreeItem* item = node->item;
    if (!item)
        return;
    // Children not fetched yet will be read in full later, so only the flag is brought up to date,
    // and the view is told when it changes.
    if (!node->fetched) {
        const bool has = KelSession::Call([&] { return KEL_TreeItem_HasSubItems(item); });
        if (has != node->hasSubItems) {
            node->hasSubItems = has;
            const QModelIndex at = IndexOfNode(node);
            emit dataChanged(at, at);
        }
        return;
    }
    // The nodes follow the library's order of sub-items, less those that were never shown; an item without a node
    // is new and gets one where it stands.
    size_t row = 0;
    // `row` is the place where the next sub-item's node is expected. With nodes A, C and sub-items
    // A, B, C: A matches and `row` becomes 1, B is inserted there and `row` becomes 2, where C now
    // stands.
    for (const KEL_TreeItem* sub = KelSession::Call([&] { return KEL_TreeItem_GetFirstSubItem(item); }); sub;
         sub = KelSession::Call([&] { return KEL_TreeItem_GetNextItem(sub); })) {
        if (!m_ShowHidden && KelSession::Call([&] { return KEL_TreeItem_InHidden(sub); }))
            continue;
        if (row < node->children.size() && node->children[row]->item == sub) {
            ++row;
            continue;
        }
        // A node may stand out of the library's order, such as one that Reveal put at the end. It
        // stays where it is, and the test prevents a second node for the same item.
        const bool known = std::any_of(node->children.begin(), node->children.end(),
                                       [sub](const auto& child) { return child->item == sub; });
        if (known)
            continue;
        beginInsertRows(IndexOfNode(node), int(row), int(row));
        node->children.insert(node->children.begin() + std::ptrdiff_t(row), MakeNode(sub, node));
        endInsertRows();
        ++row;
    }
    // New nodes are visited too; being unfetched, they only have their flag checked.
    for (const auto& child : node->children)
        AddNewItems(child.get());
}

QModelIndex ItemTreeModel::index(int row, int column, const QModelIndex& parent) const {
    Node* node = NodeOf(parent);
    // A row out of range gives an invalid index; the model has one column.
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
    // Before the fetch the flag answers, so a view can offer to expand without the children being
    // made. If all sub-items turn out to be hidden, the node stops being expandable after the
    // fetch.
    return node->fetched ? !node->children.empty() : node->hasSubItems;
}

bool ItemTreeModel::canFetchMore(const QModelIndex& parent) const {
    Node* node = NodeOf(parent);
    // A node whose item was cleared by ItemGoes must not be fetched, since fetchMore would ask the
    // library about a null item.
    return !node->fetched && node->hasSubItems && node->item;
}

void ItemTreeModel::fetchMore(const QModelIndex& parent) {
    Node* node = NodeOf(parent);
    if (node->fetched)
        return;
    node->fetched = true;
    // Gathered outside the node first, because beginInsertRows needs the final count before the
    // rows appear, and an empty range may not be announced.
    std::vector<std::unique_ptr<Node>> children;
    const KEL_TreeItem* item = node->item;
    for (const KEL_TreeItem* sub = KelSession::Call([&] { return KEL_TreeItem_GetFirstSubItem(item); }); sub;
         sub = KelSession::Call([&] { return KEL_TreeItem_GetNextItem(sub); }))
        // Outside administrator mode items inside hidden items get no node.
        if (m_ShowHidden || !KelSession::Call([&] { return KEL_TreeItem_InHidden(sub); }))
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
    // Answers from what the node holds and does not call the library, so painting does not depend
    // on it.
    switch (role) {
    case Qt::DisplayRole: return node->name;
    case Qt::DecorationRole: return StyleIcon(node->style);
    case Qt::ForegroundRole:
        // Without state colours the tree keeps its own colours, also while an error dialog is open.
        if (m_ShowStateColors && (m_ActiveError || node->state != ItemState::Unknown))
            return StateColor(node->state, Colors(), m_ActiveError);
        return {};
    case Qt::ToolTipRole: return node->name;
    default: return {};
    }
}

Qt::ItemFlags ItemTreeModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

const char* ItemTreeModel::ItemMimeType() {
    return "application/x-tarkel-item";
}

QStringList ItemTreeModel::mimeTypes() const {
    return {QString::fromLatin1(ItemMimeType())};
}

QMimeData* ItemTreeModel::mimeData(const QModelIndexList& indexes) const {
    // Only the first index is dragged, and nothing is offered if its item has gone.
    if (indexes.isEmpty() || !Item(indexes.front()))
        return nullptr;
    auto* data = new QMimeData;
    // The full name finds the item again in the tree where it is dropped.
    QString name = FullName(Item(indexes.front()));
    data->setData(QString::fromLatin1(ItemMimeType()), name.toUtf8());
    data->setText(name);
    return data;
}

const KEL_TreeItem* ItemTreeModel::DraggedItem(const QMimeData* data) const {
    // The name is looked up from this model's root, so without a root or without the item format
    // there is no answer.
    const KEL_TreeItem* root = Root();
    if (!root || !data || !data->hasFormat(QString::fromLatin1(ItemMimeType())))
        return nullptr;
    QByteArray name = data->data(QString::fromLatin1(ItemMimeType()));
    return KelSession::Call([&] { return KEL_TreeItem_GetItem(root, name.constData(), nullptr); });
}

// Reads name, style and state afresh and tells whether one of them changed. A node whose item has
// gone is left as it is.
bool ItemTreeModel::UpdateNode(const QModelIndex& index) {
    Node* node = index.isValid() ? NodeOf(index) : nullptr;
    if (!node || !node->item)
        return false;
    const KEL_TreeItem* item = node->item;
    QString name = NodeLabel(KelSession::Name(item));
    // The view style of an item that fails whatever is asked of it, such as an attribute whose unit cannot be
    // found, or of a container that holds one, cannot be told: its node shows no style and the state the item
    // has, as any other node. Raised, the error would come back at every idle pass, since the node would stay
    // unread, and no other node would be brought up to date.
    unsigned style = NoStyle;
    try {
        style = KelSession::Call([&] { return VWR_GetDefaultViewStyle(item); }) & KEL_VWR_STYLE_MASK;
    } catch (const LibraryError&) {
    }
    bool failed = KelSession::Call([&] { return KEL_TreeItem_IsFailed(item); });
    unsigned progress = KelSession::Call([&] { return KEL_TreeItem_GetProgressState(item); });
    ItemState state = StateOf(failed, progress);
    // Stopping here when nothing changed keeps repeated updates from repainting the view.
    if (name == node->name && style == node->style && state == node->state)
        return false;
    node->name = name;
    node->style = style;
    node->state = state;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::DecorationRole, Qt::ForegroundRole});
    return true;
}

unsigned ItemTreeModel::NodeStyle(const QModelIndex& index) const {
    return index.isValid() ? NodeOf(index)->style : NoStyle;
}

ItemState ItemTreeModel::NodeState(const QModelIndex& index) const {
    return index.isValid() ? NodeOf(index)->state : ItemState::Unknown;
}

StateColors& ItemTreeModel::Colors() {
    // One set of colours shared by all models. It is handed out by reference, so a change to it
    // sends no signal by itself.
    static StateColors colors;
    return colors;
}

void ItemTreeModel::SetShowStateColors(bool on) {
    if (m_ShowStateColors == on)
        return;
    m_ShowStateColors = on;
    // Without a root there is no row to name in the signal.
    if (rowCount())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::ForegroundRole});
}

void ItemTreeModel::SetActiveError(bool on) {
    if (m_ActiveError == on)
        return;
    // While this is set and state colours are shown, data() gives the mixed colour whatever the
    // node's state, Unknown included.
    m_ActiveError = on;
    if (rowCount())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::ForegroundRole});
}

} // namespace kel
