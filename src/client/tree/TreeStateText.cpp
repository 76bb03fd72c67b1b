/*
 * Writes the expanded nodes and the focus path as names and finds them again level by level.
 * Expanding is left to the callback, which must run before a node's children are looked up, since
 * the lookup sees just the rows the model has by then.
 */
#include "client/tree/TreeStateText.h"

#include <QAbstractItemModel>

namespace kel {

namespace {

void AppendLevel(const QAbstractItemModel& model, const QModelIndex& parent, const IsExpandedFunc& isExpanded,
                 QString& text) {
    for (int row = 0, n = model.rowCount(parent); row != n; ++row) {
        QModelIndex child = model.index(row, 0, parent);
        if (!isExpanded(child))
            continue;
        // The empty name after the children closes their level: a root with expanded children A
        // and B gives "Root;A;;B;;;".
        text += child.data().toString() + QLatin1Char(';');
        AppendLevel(model, child, isExpanded, text);
        text += QLatin1Char(';');
    }
}

QModelIndex FindChild(const QAbstractItemModel& model, const QModelIndex& parent, const QString& name) {
    for (int row = 0, n = model.rowCount(parent); row != n; ++row) {
        QModelIndex child = model.index(row, 0, parent);
        if (child.data().toString().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return {};
}

/// Reads one level from `pos`: names each followed by their children's level; an empty name ends the level.
/// With an invalid parent nothing is expanded (a nested part being skipped).
void ReadLevel(const QAbstractItemModel& model, const QModelIndex& parent, bool skip, const QString& text,
               qsizetype& pos, const ExpandFunc& expand) {
    while (pos < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char(';'), pos);
        // Without a last separator the rest is the name, and pos then lies past the end, which
        // stops the outer levels too.
        if (end < 0)
            end = text.size();
        QString name = text.mid(pos, end - pos);
        pos = end + 1;
        if (name.isEmpty())
            return;
        // FindChild takes an invalid parent for the top level, so the flag keeps a skipped name
        // from matching a root.
        QModelIndex child = skip ? QModelIndex() : FindChild(model, parent, name);
        if (child.isValid())
            expand(child);
        // Runs for a missing node too, to move pos past its nested names, which would otherwise be
        // read as its siblings.
        ReadLevel(model, child, !child.isValid(), text, pos, expand);
    }
}

} // namespace

QString ExpandedStateText(const QAbstractItemModel& model, const IsExpandedFunc& isExpanded) {
    QString text;
    AppendLevel(model, {}, isExpanded, text);
    return text;
}

void RestoreExpandedState(const QAbstractItemModel& model, const QString& text, const ExpandFunc& expand) {
    qsizetype pos = 0;
    ReadLevel(model, {}, false, text, pos, expand);
}

QString FocusPathText(const QModelIndex& focused) {
    QString text;
    for (QModelIndex at = focused; at.isValid(); at = at.parent())
        text.prepend(at.data().toString() + QLatin1Char(';'));
    return text;
}

QModelIndex FindFocusPath(const QAbstractItemModel& model, const QString& text, const ExpandFunc& expand) {
    QModelIndex found;
    const QStringList names = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // A node is expanded only when a further name follows: "Root;A;" expands Root and leaves A as
    // it is.
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (found.isValid())
            expand(found);
        QModelIndex child = FindChild(model, found, names[i]);
        if (!child.isValid())
            break;
        found = child;
    }
    return found;
}

} // namespace kel
