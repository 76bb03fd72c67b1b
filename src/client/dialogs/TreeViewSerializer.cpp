/*
 * Turns the expanded branches and the current item of a tree view into text, and back. An expanded
 * item is written as its name, its expanded children and an empty name that closes it; the focus
 * is a plain path of names from the root. Restoring walks the text with one shared position,
 * fetches rows that the model loads on demand, and passes over names it cannot find.
 */
#include "client/dialogs/TreeViewSerializer.h"

#include <QStringList>
#include <QTreeView>

namespace kel {

namespace {

QString NameOf(const QModelIndex& index) {
    return index.data(Qt::DisplayRole).toString();
}

QString ReadName(const QString& state, qsizetype& at) {
    qsizetype end = state.indexOf(QLatin1Char(';'), at);
    if (end < 0)
        end = state.size();
    QString name = state.mid(at, end - at);
    // Steps past the separator. Without a final one this ends beyond the text, so callers test
    // with less-than.
    at = end + 1;
    return name;
}

} // namespace

void TreeViewSerializer::FetchAll(const QModelIndex& parent) const {
    QAbstractItemModel* model = m_View.model();
    while (model->canFetchMore(parent))
        model->fetchMore(parent);
}

QString TreeViewSerializer::ExpandedState(const QModelIndex& parent) const {
    QString state;
    QAbstractItemModel* model = m_View.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        QModelIndex child = model->index(row, 0, parent);
        // A expanded with B expanded inside it, followed by C, gives "A;B;;;C;;".
        if (m_View.isExpanded(child))
            state += NameOf(child) + QLatin1Char(';') + ExpandedState(child) + QLatin1Char(';');
    }
    return state;
}

QString TreeViewSerializer::GetExpandedState() const {
    return ExpandedState(QModelIndex());
}

QModelIndex TreeViewSerializer::Child(const QModelIndex& parent, const QString& name) const {
    QAbstractItemModel* model = m_View.model();
    FetchAll(parent);
    for (int row = 0; row < model->rowCount(parent); ++row) {
        QModelIndex child = model->index(row, 0, parent);
        // Case is ignored, and the first of several equal names wins.
        if (NameOf(child).compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return {};
}

void TreeViewSerializer::ReadLevel(const QString& state, qsizetype& at, const QModelIndex& parent, bool apply) {
    while (at < state.size()) {
        QString name = ReadName(state, at);
        if (name.isEmpty())
            return;
        QModelIndex child = apply ? Child(parent, name) : QModelIndex();
        if (child.isValid()) {
            FetchAll(child);
            m_View.expand(child);
        }
        // Recurses even when the item is missing, to consume its nested names. If A is gone from
        // "A;B;;;C;;", B is read without effect and C is still restored at the top level.
        ReadLevel(state, at, child, child.isValid());
    }
}

void TreeViewSerializer::SetExpandedState(const QString& state) {
    m_View.collapseAll();
    qsizetype at = 0;
    ReadLevel(state, at, QModelIndex(), true);
}

QString TreeViewSerializer::GetFocusPath() const {
    QStringList names;
    for (QModelIndex index = m_View.currentIndex(); index.isValid(); index = index.parent())
        names.prepend(NameOf(index));
    QString path;
    for (const QString& name : names)
        path += name + QLatin1Char(';');
    return path;
}

void TreeViewSerializer::SetFocusPath(const QString& path) {
    QModelIndex found;
    qsizetype at = 0;
    for (QModelIndex parent; at < path.size();) {
        QString name = ReadName(path, at);
        QModelIndex child = Child(parent, name);
        if (name.isEmpty() || !child.isValid())
            break;
        found = parent = child;
    }
    // The deepest item found is used: if X is missing from "A;B;X;", B becomes current.
    if (found.isValid())
        m_View.setCurrentIndex(found);
}

} // namespace kel
