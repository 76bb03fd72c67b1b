// Small parts that the editors, wizards and export dialogs share: the units of items and item lists in combo
// boxes.
#pragma once

#include "tree/api/DataItems.h"
#include "tree/api/Tree.h"
#include "tree/units/api/Units.h"

#include "client/dialogs/PickList.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <variant>
#include <vector>

class QComboBox;
class QIcon;
class QChar;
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

/// The glyph of a check's state, a round mark with the letter: 0 grey (not checked), 1 green (passed), 2 red
/// (failed).
QIcon CheckStateGlyph(QChar letter, int state);

/// Adds an entry that carries the item (null for an entry such as "<DON'T USE ...>").
void AddItemEntry(QComboBox* combo, const QString& text, const KEL_TreeItem* item);
/// Fills the combo with the items by name or full name, the full name as hint, and no entry chosen.
void FillItemCombo(QComboBox* combo, const std::vector<const KEL_TreeItem*>& items, bool byName);
/// The item of the chosen entry; null when none is chosen or it carries none.
const KEL_TreeItem* ComboItem(const QComboBox* combo);

/// A small button beside a field that opens a chooser: "..." for an item or a file to read, ".." for a file to
/// write.
QPushButton* BrowseButton(const QString& text = QStringLiteral("..."));
/// A form row of a file field with its browse button; the caption's mnemonic goes to the field.
void AddFileRow(QFormLayout* form, const QString& caption, QLineEdit* edit, QPushButton* browse);

/// The row of "&Ok" (the default), "&Cancel" and a "&Help" that stays disabled, right-aligned.
QHBoxLayout* OkCancelHelpRow(QPushButton*& ok, QPushButton*& cancel);

/// A page of a wizard: the first failing condition of its fields (empty when its button may be pressed) and what
/// that button does (true when the wizard may close).
struct WizardPage {
    QWidget* widget = nullptr;
    std::function<QString()> reason;
    std::function<bool()> commit;
};

struct PickOffer {
    QString caption;
    std::vector<PickColumn> columns;
    std::vector<const KEL_TreeItem*> candidates;
    /// Makes a new candidate ("New"); null when none was made. Without it the list has no "New".
    std::function<const KEL_TreeItem*()> make;
    /// Asked when a choice is confirmed; false keeps the list open.
    std::function<bool(const KEL_TreeItem*)> accept;
};
/// Offers the candidates in the modal pick list, the given item selected; answers the chosen item or null.
const KEL_TreeItem* PickItem(QWidget* parent, PickOffer offer, const KEL_TreeItem* selected);

/// A field that shows a picked item by name, with its full name as hint, and a "..." button that offers the
/// candidates in a pick list. Clearing or changing the text forgets the item.
class PickField : public QWidget {
    Q_OBJECT
public:
    using Offer = PickOffer;
    /// What the button offers; a reason instead of an offer is shown in a message box.
    using Offering = std::function<std::variant<QString, Offer>()>;

    explicit PickField(QWidget* parent = nullptr);
    void SetOffering(Offering offering) { m_Offering = std::move(offering); }
    const KEL_TreeItem* Item() const { return m_Item; }
    void SetItem(const KEL_TreeItem* item);
    QLineEdit* Edit() const { return m_Edit; }
    QPushButton* Browse() const { return m_Browse; }
    /// Opens the pick list as the button does.
    void Pick();

signals:
    void changed();

private:
    const KEL_TreeItem* m_Item = nullptr;
    Offering m_Offering;
    QLineEdit* m_Edit;
    QPushButton* m_Browse;
};

} // namespace kel
