// The expanded and focused state of the item tree as texts that a desktop stores. Expanded state: for each
// expanded node among a level's siblings, in order, its name, ";", the expanded state of its children, ";"
// ("Root;A;;;" for an expanded root with one expanded child A). Focus path: the names from the root down to the
// focused node, each followed by ";". Names are found again without regard to case.
#pragma once

#include <QModelIndex>
#include <QString>

#include <functional>

class QAbstractItemModel;

namespace kel {

using IsExpandedFunc = std::function<bool(const QModelIndex&)>;
/// Expands the node, so that the model has its children afterwards.
using ExpandFunc = std::function<void(const QModelIndex&)>;

QString ExpandedStateText(const QAbstractItemModel& model, const IsExpandedFunc& isExpanded);
/// Expands the nodes that the text names; names no longer found are skipped with their nested part.
void RestoreExpandedState(const QAbstractItemModel& model, const QString& text, const ExpandFunc& expand);
QString FocusPathText(const QModelIndex& focused);
/// The deepest node of the path that is still found (expanding on the way); invalid when not even the first.
QModelIndex FindFocusPath(const QAbstractItemModel& model, const QString& text, const ExpandFunc& expand);

} // namespace kel
