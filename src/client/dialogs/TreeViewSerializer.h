// The expanded nodes and the selected node of a tree view as texts, as desktops keep them: names followed by ";".
// An expanded root "Root" with an expanded child "A" reads "Root;A;;;"; the focus path of B under A "Root;A;B;".
#pragma once

#include <QString>

class QModelIndex;
class QTreeView;

namespace kel {

class TreeViewSerializer {
public:
    explicit TreeViewSerializer(QTreeView& view) : m_View(view) {}

    QString GetExpandedState() const;
    /// Collapses every root, then expands the nodes the text names, ignoring case; a name not found skips its
    /// whole nested part.
    void SetExpandedState(const QString& state);
    QString GetFocusPath() const;
    /// Selects the deepest node of the path that is found.
    void SetFocusPath(const QString& path);

private:
    QString ExpandedState(const QModelIndex& parent) const;
    void ReadLevel(const QString& state, qsizetype& at, const QModelIndex& parent, bool apply);
    QModelIndex Child(const QModelIndex& parent, const QString& name) const;
    void FetchAll(const QModelIndex& parent) const;

    QTreeView& m_View;
};

} // namespace kel
