// A popup table: a container with the attributes "code", "label" and "action" over one domain; the entries whose
// code equals the asked number make a menu, and choosing one runs its action text.
#pragma once

#include "tree/api/Tree.h"

#include <QList>
#include <QString>

namespace kel {

struct PopupTableEntry {
    QString label;
    /// The view action that choosing the entry dispatches.
    QString action;
};

struct PopupTable {
    QList<PopupTableEntry> entries;
    /// The "action" attribute: the context of the entries' actions.
    const KEL_TreeItem* actionItem = nullptr;
};

/// Reads the entries of the table whose code is `code`, in element order, under read locks of the three
/// attributes. A missing attribute raises LibraryError.
PopupTable ReadPopupTable(const KEL_TreeItem* table, int code);

} // namespace kel
