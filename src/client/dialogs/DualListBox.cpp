/*
 * Moves list items between two sorted lists: the constructor wires the four buttons to slots that
 * all end in one shared transfer routine. Entries start in the source and carry their attached
 * object with them, so reading the destination yields texts and objects without a separate lookup
 * table. The maximum is checked when entries are included, not when they go back. Each transfer
 * refreshes the buttons, then signals the change.
 */
#include "client/dialogs/DualListBox.h"

#include "client/app/UserMessage.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kel {

namespace {
constexpr int MaxOfMaxSelection = 32000;
}

DualListBox::DualListBox(QWidget* parent) : QWidget(parent) {
    setMinimumSize(229, 115);
    m_SourceLabel = new QLabel(tr("Source List:"));
    m_DestinationLabel = new QLabel(tr("Destination List:"));
    // Sorting places an entry by its text on insertion, so the destination's order does not tell
    // the order in which entries were moved.
    for (QListWidget** list : {&m_Source, &m_Destination}) {
        *list = new QListWidget;
        (*list)->setSortingEnabled(true);
        (*list)->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    m_SourceLabel->setBuddy(m_Source);
    m_DestinationLabel->setBuddy(m_Destination);
    m_IncludeAll = new QPushButton(QStringLiteral(">>"));
    m_Include = new QPushButton(QStringLiteral(">"));
    m_Exclude = new QPushButton(QStringLiteral("<"));
    m_ExcludeAll = new QPushButton(QStringLiteral("<<"));
    m_IncludeAll->setToolTip(tr("Move all entries to the destination"));
    m_Include->setToolTip(tr("Move the selected entries to the destination"));
    m_Exclude->setToolTip(tr("Move the selected entries back"));
    m_ExcludeAll->setToolTip(tr("Move all entries back"));
    connect(m_IncludeAll, &QPushButton::clicked, this, &DualListBox::IncludeAll);
    connect(m_Include, &QPushButton::clicked, this, &DualListBox::Include);
    connect(m_Exclude, &QPushButton::clicked, this, &DualListBox::Exclude);
    connect(m_ExcludeAll, &QPushButton::clicked, this, &DualListBox::ExcludeAll);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {m_IncludeAll, m_Include, m_Exclude, m_ExcludeAll}) {
        button->setFixedWidth(32);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    // The widgets were created without a parent; adding them and the button column to this grid
    // makes them children of this widget, which then deletes them.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_SourceLabel, 0, 0);
    grid->addWidget(m_DestinationLabel, 0, 2);
    grid->addWidget(m_Source, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(m_Destination, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    UpdateButtons();
}

void DualListBox::SetSourceCaption(const QString& caption) {
    m_SourceLabel->setText(caption);
}

void DualListBox::SetDestinationCaption(const QString& caption) {
    m_DestinationLabel->setText(caption);
}

void DualListBox::SetMaxSelection(int max) {
    // A value out of range is ignored and the earlier limit stays: 0 leaves the initial 100.
    // Entries already in the destination stay, even above a lowered limit.
    if (max >= 1 && max <= MaxOfMaxSelection)
        m_MaxSelection = max;
}

void DualListBox::AddSourceItem(const QString& text, const QVariant& object) {
    // Constructing the item with the list as parent inserts it at once and gives the list
    // ownership.
    auto* entry = new QListWidgetItem(text, m_Source);
    entry->setData(Qt::UserRole, object);
    UpdateButtons();
}

QStringList DualListBox::DestinationTexts() const {
    QStringList texts;
    for (int i = 0; i < m_Destination->count(); ++i)
        texts << m_Destination->item(i)->text();
    return texts;
}

// Walks the rows as DestinationTexts does, so index i in both results means the same entry while
// the list is unchanged.
QList<QVariant> DualListBox::DestinationObjects() const {
    QList<QVariant> objects;
    for (int i = 0; i < m_Destination->count(); ++i)
        objects << m_Destination->item(i)->data(Qt::UserRole);
    return objects;
}

void DualListBox::Move(QListWidget* from, QListWidget* to, bool all) {
    std::vector<int> rows;
    for (int i = 0; i < from->count(); ++i)
        if (all || from->item(i)->isSelected())
            rows.push_back(i);
    // With nothing selected no entry moves, but row 0 still becomes selected and the signal is
    // still sent.
    int first = rows.empty() ? 0 : rows.front();
    to->clearSelection();
    // From the last to the first, so that the rows still to take keep their numbers.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // takeItem hands over ownership, and addItem passes it to the other list; the item itself
        // moves, its user data included.
        QListWidgetItem* entry = from->takeItem(*row);
        to->addItem(entry);
        entry->setSelected(false);
    }
    from->clearSelection();
    // Taking rows 3 and 4 of five leaves three, so min(3, 2) selects row 2, the new last one.
    // Repeated clicks can thus walk through the list.
    if (from->count())
        from->item(std::min(first, from->count() - 1))->setSelected(true);
    // The buttons are updated first, so that receivers of the signal find them matching the lists.
    UpdateButtons();
    emit selectionChanged();
}

void DualListBox::Include() {
    if (m_Destination->count() >= m_MaxSelection) {
        ShowUserMessage(QStringLiteral("Maximum allowed: %1").arg(m_MaxSelection));
        return;
    }
    Move(m_Source, m_Destination, false);
}

void DualListBox::IncludeAll() {
    if (m_Source->count() + m_Destination->count() >= m_MaxSelection) {
        ShowUserMessage(QStringLiteral("Maximum allowed: %1").arg(m_MaxSelection));
        return;
    }
    Move(m_Source, m_Destination, true);
}

void DualListBox::Exclude() {
    Move(m_Destination, m_Source, false);
}

void DualListBox::ExcludeAll() {
    Move(m_Destination, m_Source, true);
}

// Goes by entry counts, not by selection.
void DualListBox::UpdateButtons() {
    m_IncludeAll->setEnabled(m_Source->count() > 0);
    m_Include->setEnabled(m_Source->count() > 0);
    m_Exclude->setEnabled(m_Destination->count() > 0);
    m_ExcludeAll->setEnabled(m_Destination->count() > 0);
}

} // namespace kel
