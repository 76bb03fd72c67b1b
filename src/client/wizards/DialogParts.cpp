/*
 * Gives the dialogs their common pieces: unit lookups, item lists in combo boxes, button rows and
 * the picking of one item. Combo entries and PickField hold plain item pointers that they do not
 * own, so the items must outlive them. PickField asks its offering for candidates, hands them to
 * PickItem and stores the answer through SetItem, while typing in its edit drops the stored item.
 */
#include "client/wizards/DialogParts.h"

#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "client/wizards/Questions.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

namespace kel {

namespace {

// AddItemEntry writes this role and ComboItem reads it. It lies one past Qt::UserRole, the role
// QComboBox uses by default for user data.
constexpr int ItemRole = Qt::UserRole + 1;

} // namespace

const KEL_ValueClass* ValueTypeOf(const KEL_Unit* unit) {
    return unit ? KelSession::Call([&] { return KEL_Unit_GetValueType(unit); }) : nullptr;
}

const KEL_Unit* DomainOf(const KEL_TreeItem* item) {
    const KEL_DataItem* data = item ? AsDataItem(item) : nullptr;
    return data ? KelSession::Call([&] { return KEL_DataItem_GetDomainUnit(data); }) : nullptr;
}

const KEL_Unit* ValuesOf(const KEL_TreeItem* item) {
    const KEL_DataItem* data = item ? AsDataItem(item) : nullptr;
    return data ? KelSession::Call([&] { return KEL_DataItem_GetValuesUnit(data); }) : nullptr;
}

// The state is the index into the colour table, so it must be 0, 1 or 2; it is not checked.
QIcon CheckStateGlyph(QChar letter, int state) {
    static const QColor colors[] = {QColor(0x90, 0x90, 0x90), QColor(0x2e, 0x8b, 0x3a), QColor(0xc8, 0x28, 0x28)};
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colors[state]);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 18, 18);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, QString(letter));
    return QIcon(pixmap);
}

void AddItemEntry(QComboBox* combo, const QString& text, const KEL_TreeItem* item) {
    combo->addItem(text);
    // The entry just added is the last one, hence count() - 1. ComboItem must read the pointer
    // back as the same const void* type that is stored here.
    combo->setItemData(combo->count() - 1, QVariant::fromValue(static_cast<const void*>(item)), ItemRole);
    if (item)
        combo->setItemData(combo->count() - 1, KelSession::FullName(item), Qt::ToolTipRole);
}

void FillItemCombo(QComboBox* combo, const std::vector<const KEL_TreeItem*>& items, bool byName) {
    // Refilling sends no signals, so a caller that depends on the choice has to refresh itself
    // afterwards.
    QSignalBlocker block(combo);
    combo->clear();
    for (const KEL_TreeItem* item : items)
        AddItemEntry(combo, byName ? KelSession::Name(item) : KelSession::FullName(item), item);
    // Qt makes the first entry added to an empty combo current by itself; this takes that choice
    // back.
    combo->setCurrentIndex(-1);
}

const KEL_TreeItem* ComboItem(const QComboBox* combo) {
    // An editable combo can keep its index after its text was cleared, so an empty text counts as
    // no choice.
    if (combo->currentIndex() < 0 || combo->currentText().isEmpty())
        return nullptr;
    return static_cast<const KEL_TreeItem*>(combo->currentData(ItemRole).value<const void*>());
}

QPushButton* BrowseButton(const QString& text) {
    constexpr int Width = 32;
    auto* button = new QPushButton(text);
    button->setFixedWidth(Width);
    return button;
}

void AddFileRow(QFormLayout* form, const QString& caption, QLineEdit* edit, QPushButton* browse) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browse);
    auto* label = new QLabel(caption);
    // The field here is a layout, for which QFormLayout sets no buddy of its own.
    label->setBuddy(edit);
    form->addRow(label, row);
}

QHBoxLayout* OkCancelHelpRow(QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral("&Ok"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("&Cancel"));
    auto* help = new QPushButton(QStringLiteral("&Help"));
    help->setEnabled(false);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : {ok, cancel, help})
        row->addWidget(b);
    return row;
}

PickField::PickField(QWidget* parent) : QWidget(parent) {
    m_Edit = new QLineEdit;
    m_Browse = BrowseButton();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_Edit, 1);
    row->addWidget(m_Browse);
    setFocusProxy(m_Edit);
    // textEdited reports the user's typing and not setText, so SetItem can fill the edit without
    // losing its item. Only the first keystroke after a pick emits changed, since the item is null
    // from then on.
    connect(m_Edit, &QLineEdit::textEdited, this, [this] {
        if (m_Item) {
            m_Item = nullptr;
            m_Edit->setToolTip({});
            emit changed();
        }
    });
    connect(m_Browse, &QPushButton::clicked, this, [this] { guarded([&] { Pick(); }); });
}

void PickField::SetItem(const KEL_TreeItem* item) {
    m_Item = item;
    m_Edit->setText(item ? KelSession::Name(item) : QString());
    m_Edit->setToolTip(item ? KelSession::FullName(item) : QString());
    // Sent for each call, also when the item is null or the same as before.
    emit changed();
}

void PickField::Pick() {
    if (!m_Offering)
        return;
    auto offering = m_Offering();
    if (const QString* reason = std::get_if<QString>(&offering)) {
        ShowNotice(this, *reason);
        return;
    }
    // A cancelled list answers null and leaves the present item in place.
    if (const KEL_TreeItem* chosen = PickItem(window(), std::move(std::get<Offer>(offering)), m_Item))
        SetItem(chosen);
}

const KEL_TreeItem* PickItem(QWidget* parent, PickOffer offer, const KEL_TreeItem* selected) {
    PickListDialog dialog(parent);
    if (!offer.caption.isEmpty())
        dialog.setWindowTitle(offer.caption);
    for (PickColumn& column : offer.columns)
        dialog.AddColumn(std::move(column));
    QList<QVariant> objects;
    for (const KEL_TreeItem* candidate : offer.candidates)
        objects << ItemObject(candidate);
    dialog.AddItems(objects, selected ? ItemObject(selected) : QVariant());
    // The handlers own copies of the offer's functions. An empty variant tells the list that no
    // new item was made.
    if (offer.make)
        dialog.SetNewItemHandler([make = offer.make]() -> QVariant {
            const KEL_TreeItem* made = make();
            return made ? ItemObject(made) : QVariant();
        });
    if (offer.accept)
        dialog.SetCheckItem([accept = offer.accept](const QVariant& object) { return accept(ObjectItem(object)); });
    return dialog.Execute() ? ObjectItem(dialog.SelectedItem()) : nullptr;
}

} // namespace kel
