/*
 * Builds two dialogs that add a container or a data item under a given parent, and collects the
 * units that the second one offers as domain and values unit. Changes to the required fields run a
 * check that keeps Create disabled until the input is complete. Create then calls the library
 * under an ErrorWatch, writes label and description, and makes the new item current in
 * ClientState. The dialogs stay open afterwards, so that several items can be made in a row, and
 * m_LastCreated keeps the latest. The unit lists are filled when the dialog is built, and one of
 * them again after a new unit was made.
 */
#include "client/wizards/ItemComposers.h"

#include "client/app/ClientState.h"
#include "client/app/Configuration.h"
#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "client/app/UserMessage.h"
#include "client/dialogs/PickList.h"
#include "client/views/ItemKinds.h"
#include "client/wizards/ParseResultContext.h"
#include "client/wizards/RuleTexts.h"
#include "tree/api/DataItems.h"
#include "tree/units/api/Units.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace kel {

namespace {

// Walks the tree depth first and appends each unit before the units below it. The container itself
// is not tested, only what lies under it.
void CollectUnder(const KEL_TreeItem* container, const std::function<bool(const KEL_TreeItem*)>& accept,
                  std::vector<const KEL_TreeItem*>& units) {
    for (const KEL_TreeItem* sub = KelSession::Call([&] { return KEL_TreeItem_GetFirstSubItem(container); }); sub;
         sub = KelSession::Call([&] { return KEL_TreeItem_GetNextItem(sub); })) {
        // Skips the whole subtree too, since the descent below is not reached.
        if (KelSession::Call([&] { return KEL_TreeItem_InTemplate(sub); }))
            continue;
        // The test for duplicates comes before accept, so a unit already collected is not put to
        // the caller's filter again. An empty accept lets every unit through.
        if (IsUnit(sub) && std::find(units.begin(), units.end(), sub) == units.end() && (!accept || accept(sub)))
            units.push_back(sub);
        // Descends whether or not the item itself was taken, so units below a plain container or
        // below a rejected unit are still found.
        CollectUnder(sub, accept, units);
    }
}

// Draws a green plus on a transparent ground, its two strokes crossing at (8, 8) in the 16 by 16
// pixmap.
QIcon NewUnitGlyph() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(0x2e, 0x8b, 0x3a), 3));
    painter.drawLine(8, 2, 8, 14);
    painter.drawLine(2, 8, 14, 8);
    return QIcon(pixmap);
}

/// Refills the list with the items, the given one selected.
void Fill(TreeItemPickList* list, const std::vector<const KEL_TreeItem*>& items, const KEL_TreeItem* selected) {
    list->Clear();
    QList<QVariant> objects;
    for (const KEL_TreeItem* item : items)
        objects << ItemObject(item);
    // An invalid QVariant stands for no selection.
    list->AddItems(objects, selected ? ItemObject(selected) : QVariant());
}

// Empty texts write nothing, so an item whose fields were left blank keeps what the library gave
// it.
void Describe(const KEL_TreeItem* item, const QString& label, const QString& description) {
    if (!description.isEmpty()) {
        // The bytes need a named variable, because constData points into them and must stay valid
        // during the library call.
        const QByteArray utf8 = description.toUtf8();
        KelSession::Call([&] { KEL_TreeItem_SetDescr(const_cast<KEL_TreeItem*>(item), utf8.constData()); });
    }
    if (!label.isEmpty())
        SetLabel(item, label);
}

} // namespace

// Units come in the order of the containers, then in tree order. All walks share one vector, so
// overlapping containers give no duplicates: with {A, B} and B lying under A, the units of B are
// found in the walk of A and passed over in the second. Null containers are skipped, so callers
// may pass one that the configuration lacks.
std::vector<const KEL_TreeItem*> CollectUnits(const std::vector<const KEL_TreeItem*>& containers,
                                              const std::function<bool(const KEL_TreeItem*)>& accept) {
    std::vector<const KEL_TreeItem*> units;
    for (const KEL_TreeItem* container : containers)
        if (container)
            CollectUnder(container, accept, units);
    return units;
}

// The fields and buttons are made without a parent; they become children of the dialog when their
// layouts are added to the one installed on it. Create and Help start disabled: the first waits
// for a change of the name, the second for SetHelpUrl.
ContainerComposer::ContainerComposer(const KEL_TreeItem* parent, ClientState& state, QWidget* owner)
    : QDialog(owner), m_Parent(parent), m_State(state) {
    setWindowTitle(QStringLiteral("Insert Container"));
    m_Name = new QLineEdit;
    m_Label = new QLineEdit;
    m_Description = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Name:"), m_Name);
    form->addRow(QStringLiteral("&Label:"), m_Label);
    form->addRow(QStringLiteral("&Description:"), m_Description);
    m_Create = new QPushButton(QStringLiteral("&Create"));
    m_Create->setDefault(true);
    m_Create->setEnabled(false);
    m_Close = new QPushButton(QStringLiteral("C&lose"));
    m_Help = new QPushButton(QStringLiteral("&Help"));
    m_Help->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_Create);
    buttons->addWidget(m_Close);
    buttons->addWidget(m_Help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(m_Name, &QLineEdit::textChanged, this, [this] { guarded([&] { CheckName(); }); });
    connect(m_Create, &QPushButton::clicked, this, [this] { guarded([&] { CreateContainer(); }); });
    // Closing ends the dialog as accepted whether or not anything was created, so the result code
    // does not tell; m_LastCreated does.
    connect(m_Close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_Help, &QPushButton::clicked, this, [this] { ShellOpen(m_HelpUrl); });
}

// May be called at any time before the click, since the button's handler reads m_HelpUrl only
// then. An empty address disables the button again.
void ContainerComposer::SetHelpUrl(const QString& url) {
    m_HelpUrl = url;
    m_Help->setEnabled(!url.isEmpty());
}

// CheckItemName answers an empty string for a name that will do under this parent.
void ContainerComposer::CheckName() {
    m_Create->setEnabled(CheckItemName(m_Parent, m_Name->text()).isEmpty());
}

void ContainerComposer::CreateContainer() {
    const QByteArray name = m_Name->text().toUtf8();
    ErrorWatch watch;
    const KEL_TreeItem* container =
        watch.Try([&] { return KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(m_Parent), name.constData()); });
    // A refusal of the library is in the event log, where the library sent it; the dialog stays as it was.
    if (container) {
        m_LastCreated = container;
        // Label and description are written before the item becomes current, so whoever reacts to
        // the change of the current item finds them in place.
        Describe(container, m_Label->text(), m_Description->text());
        m_State.SetCurrentItem(container, this);
    }
    // The name field keeps its text, so no textChanged comes; the check is repeated by hand
    // because the parent may now have a new child.
    CheckName();
}

// The order matters here: the widgets come first, then the lists and the kind, then the signals.
// SetKind ends in Validate, which reads both lists and the name and sets m_Create, so all of these
// must exist by then.
DataItemComposer::DataItemComposer(const KEL_TreeItem* parent, const Configuration& config, ClientState& state,
                                   QWidget* owner)
    : QDialog(owner), m_Parent(parent), m_Config(config), m_State(state) {
    setWindowTitle(QStringLiteral("Insert Data item"));
    m_Name = new QLineEdit;
    m_Label = new QLineEdit;
    m_Description = new QLineEdit;
    m_Data = new QLineEdit;
    m_Attribute = new QRadioButton(QStringLiteral("A&ttribute"));
    m_Parameter = new QRadioButton(QStringLiteral("&Parameter"));
    m_Attribute->setChecked(true);
    m_Domains = new TreeItemPickList;
    for (PickColumn column : {FullNameColumn(), ValueTypeColumn(), NrElementsColumn(), ProjectionColumn()})
        m_Domains->AddColumn(std::move(column));
    m_Values = new TreeItemPickList;
    for (PickColumn column : {FullNameColumn(), ValueTypeColumn(), MetricColumn()})
        m_Values->AddColumn(std::move(column));
    m_NewDomain = new QToolButton;
    m_NewValues = new QToolButton;
    for (QToolButton* button : {m_NewDomain, m_NewValues}) {
        button->setIcon(NewUnitGlyph());
        button->setAutoRaise(true);
    }
    m_NewDomain->setToolTip(QStringLiteral("New domain unit"));
    m_NewValues->setToolTip(QStringLiteral("New values unit"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("N&ame:"), m_Name);
    form->addRow(QStringLiteral("&Label:"), m_Label);
    form->addRow(QStringLiteral("&Description:"), m_Description);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(m_Attribute);
    kinds->addWidget(m_Parameter);
    kinds->addStretch();
    form->addRow(QStringLiteral("Type:"), kinds);
    auto listRow = [&](const QString& caption, TreeItemPickList* list, QToolButton* button) {
        auto* row = new QHBoxLayout;
        row->addWidget(list, 1);
        row->addWidget(button, 0, Qt::AlignTop);
        auto* label = new QLabel(caption);
        // A row that holds a layout gets no buddy from the form, so it is set here; without it the
        // caption's shortcut would not lead to the list.
        label->setBuddy(list);
        form->addRow(label, row);
    };
    listRow(QStringLiteral("&Domain unit:"), m_Domains, m_NewDomain);
    listRow(QStringLiteral("&Values unit:"), m_Values, m_NewValues);
    form->addRow(QStringLiteral("&Datavalue:"), m_Data);
    m_Create = new QPushButton(QStringLiteral("&Create"));
    m_Create->setDefault(true);
    m_Create->setEnabled(false);
    m_Close = new QPushButton(QStringLiteral("C&lose"));
    auto* help = new QPushButton(QStringLiteral("&Help"));
    help->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_Create);
    buttons->addWidget(m_Close);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Wide enough for the full names and the columns beside them.
    resize(820, 620);

    FillDomains(nullptr);
    FillValues(nullptr);
    SetKind(Kind::Attribute);

    // One check serves all four inputs. It looks at the whole state of the dialog, so it does not
    // matter which of them changed.
    auto validate = [this] { guarded([&] { Validate(); }); };
    connect(m_Name, &QLineEdit::textChanged, this, validate);
    connect(m_Data, &QLineEdit::textChanged, this, validate);
    connect(m_Domains, &TreeItemPickList::selectionChanged, this, validate);
    connect(m_Values, &TreeItemPickList::selectionChanged, this, validate);
    // Listening to one radio button is enough: the two exclude each other, so choosing Parameter
    // switches Attribute off, and that arrives here with on false.
    connect(m_Attribute, &QRadioButton::toggled, this,
            [this](bool on) { guarded([&] { SetKind(on ? Kind::Attribute : Kind::Parameter); }); });
    connect(m_Create, &QPushButton::clicked, this, [this] { guarded([&] { CreateItem(); }); });
    connect(m_Close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_NewDomain, &QToolButton::clicked, this, [this] { guarded([&] { MakeNewUnit(true); }); });
    connect(m_NewValues, &QToolButton::clicked, this, [this] { guarded([&] { MakeNewUnit(false); }); });
}

// Null when no item is selected, which Validate takes as a missing choice.
const KEL_TreeItem* DataItemComposer::Selected(const TreeItemPickList* list) {
    return ObjectItem(list->FirstSelected());
}

// The unit to select must lie under one of the containers, or it is not collected; being selected
// only spares it the test for a domain. With null the test alone decides, since the walk never
// yields a null item.
void DataItemComposer::FillDomains(const KEL_TreeItem* selected) {
    std::vector<const KEL_TreeItem*> containers = m_Config.UnitContainers();
    containers.push_back(m_Config.GeographyContainer());
    containers.push_back(m_Config.ClassificationsContainer());
    // A unit is the domain of every data item over it, also of those that nothing has used yet.
    KelSession::Call([&] { item::MeetUnits(m_Config.Root()); });
    // A unit just made by the new-unit button is offered too: nothing has calculated it yet, so its count is not
    // known, but it was made to be a domain.
    Fill(m_Domains,
         CollectUnits(containers,
                      [selected](const KEL_TreeItem* item) {
                          return item == selected || KelSession::Call([&] { return item::CanBeDomain(AsUnit(item)); });
                      }),
         selected);
}

// The empty filter admits every unit, as a values unit needs no known count of elements.
void DataItemComposer::FillValues(const KEL_TreeItem* selected) {
    std::vector<const KEL_TreeItem*> containers = m_Config.UnitContainers();
    containers.push_back(m_Config.GeographyContainer());
    containers.push_back(m_Config.ClassificationsContainer());
    Fill(m_Values, CollectUnits(containers, {}), selected);
}

// Switches the dialog between attribute and parameter and starts the choice of units and the data
// value afresh. Both kinds need a values unit and its selection is cleared, so Create is disabled
// until one is chosen again.
void DataItemComposer::SetKind(Kind kind) {
    // Set first, because clearing m_Data below can already run Validate, which reads the kind.
    m_Kind = kind;
    {
        // Keeps the toggled signal from calling SetKind again from within itself. The block ends
        // with the braces, so later clicks are heard.
        QSignalBlocker block(m_Attribute);
        m_Attribute->setChecked(kind == Kind::Attribute);
        m_Parameter->setChecked(kind == Kind::Parameter);
    }
    const bool attribute = kind == Kind::Attribute;
    m_Domains->View()->clearSelection();
    m_Values->View()->clearSelection();
    m_Domains->setEnabled(attribute);
    m_NewDomain->setEnabled(attribute);
    m_Values->setEnabled(true);
    m_Data->clear();
    m_Data->setEnabled(!attribute);
    // Called outright, since clearing a field that is already empty sends no signal.
    Validate();
}

// Both kinds need an acceptable name and a values unit. An attribute also needs a domain, a
// parameter a non-empty data value: a parameter with name and values unit but an empty Datavalue
// leaves Create disabled.
void DataItemComposer::Validate() {
    bool ok = CheckItemName(m_Parent, m_Name->text()).isEmpty() && Selected(m_Values);
    if (m_Kind == Kind::Attribute)
        ok = ok && Selected(m_Domains);
    else
        ok = ok && !m_Data->text().isEmpty();
    m_Create->setEnabled(ok);
}

// Relies on Validate for the selections: Create can be clicked only while the units that the kind
// needs are chosen.
void DataItemComposer::CreateItem() {
    const QByteArray name = m_Name->text().toUtf8();
    const KEL_Unit* values = AsUnit(Selected(m_Values));
    ErrorWatch watch;
    const KEL_DataItem* created = nullptr;
    if (m_Kind == Kind::Attribute) {
        const KEL_Unit* domain = AsUnit(Selected(m_Domains));
        created = watch.Try([&] {
            return KEL_CreateDataItem(const_cast<KEL_TreeItem*>(m_Parent), name.constData(), domain, values, 0);
        });
    } else {
        created = watch.Try(
            [&] { return KEL_CreateParam(const_cast<KEL_TreeItem*>(m_Parent), name.constData(), values, 0); });
        if (created) {
            // A parameter takes its value as a calculation rule, composed from the typed text and
            // the full name of the values unit. It is set on the item just made, so creation has
            // to succeed first.
            const QByteArray rule = ParameterRule(m_Data->text(), KelSession::FullName(AsItem(values))).toUtf8();
            watch.Try([&] { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(AsItem(created)), rule.constData()); });
        }
    }
    // A refusal of the library is in the event log, where the library sent it; the dialog stays, its fields emptied.
    if (created) {
        m_LastCreated = AsItem(created);
        Describe(m_LastCreated, m_Label->text(), m_Description->text());
        m_State.SetCurrentItem(m_LastCreated, this);
    }
    // Kind, units and data value stay, so the next item over the same units needs only a new name.
    m_Name->clear();
    m_Label->clear();
    m_Description->clear();
    Validate();
}

// The callback m_NewUnit makes the unit; when none is set, or it answers null, lists and
// selections stay as they were. Otherwise only the list beside the pressed button is refilled,
// with the new unit selected, and the choice in the other list is kept.
void DataItemComposer::MakeNewUnit(bool domain) {
    if (!m_NewUnit)
        return;
    const KEL_TreeItem* unit = m_NewUnit(domain);
    if (!unit)
        return;
    if (domain)
        FillDomains(unit);
    else
        FillValues(unit);
    Validate();
}

} // namespace kel
