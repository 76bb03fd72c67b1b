// Small parts that the editors, wizards and export dialogs share: the units of items and item lists in combo
// boxes.
#pragma once

#include "tree/api/DataItems.h"
#include "tree/api/Tree.h"
#include "tree/units/api/Units.h"

#include <QString>

#include <vector>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QHBoxLayout;
class QPushButton;

namespace kel {

/// The value type of a unit; null without a unit.
const KEL_ValueClass* ValueTypeOf(const KEL_Unit* unit);
/// The domain and values units of a data item; null for other items.
const KEL_Unit* DomainOf(const KEL_TreeItem* item);
const KEL_Unit* ValuesOf(const KEL_TreeItem* item);

/// Adds an entry that carries the item (null for an entry such as "<DON'T USE ...>").
void AddItemEntry(QComboBox* combo, const QString& text, const KEL_TreeItem* item);
/// Fills the combo with the items by name or full name, the full name as hint, and no entry chosen.
void FillItemCombo(QComboBox* combo, const std::vector<const KEL_TreeItem*>& items, bool byName);
/// The item of the chosen entry; null when none is chosen or it carries none.
const KEL_TreeItem* ComboItem(const QComboBox* combo);

/// A form row of a file field with its browse button; the caption's mnemonic goes to the field.
void AddFileRow(QFormLayout* form, const QString& caption, QLineEdit* edit, QPushButton* browse);

/// The row of "&Ok" (the default), "&Cancel" and a "&Help" that stays disabled, right-aligned.
QHBoxLayout* OkCancelHelpRow(QPushButton*& ok, QPushButton*& cancel);

} // namespace kel
