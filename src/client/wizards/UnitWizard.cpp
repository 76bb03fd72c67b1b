/*
 * Lets the modeller create a unit in the target container, through a selection page and one page
 * for each unit type. Each page is an entry of m_Pages at the number of its UnitType, with a check
 * that says why it is incomplete and a commit that acts on its fields. A change in a field that
 * matters leads to Validate, which asks the current page and sets the OK button; Commit validates
 * again and runs the page's commit. The type pages create their unit with MakeUnit, add range,
 * rule or format through Completed, and close the dialog through Finish. SetTargetContainer must
 * come before the wizard starts, since no name is accepted without a target, and a wizard can be
 * started only once.
 */
#include "client/wizards/UnitWizard.h"

#include "client/app/ClientState.h"
#include "client/app/Configuration.h"
#include "client/app/ItemHelpers.h"
#include "client/dialogs/DualListBox.h"
#include "client/views/ItemKinds.h"
#include "client/wizards/DialogParts.h"
#include "client/wizards/ItemComposers.h"
#include "client/wizards/ParseResultContext.h"
#include "client/wizards/Questions.h"
#include "client/wizards/RuleTexts.h"
#include "core/api/Objects.h"
#include "tree/api/DataItems.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <optional>

namespace kel {

namespace {

constexpr int ItemRole = Qt::UserRole + 1;

// Indexed by the UnitType number, which is also the id of the type's radio button; entry 0 shows
// when no button is checked. A new type needs its entry at the same place here and in
// TypeCaptions.
const char* const Descriptions[] = {
    "No type selected",
    "Conceptual an entity, in database terms a table,\r\nindicating the domain for which data items are\r\nconfigured "
    "and determining the number of elements.\r\nA domain unit is e.g. countries in Europe.",
    "Conceptual an entity, in data terms a grid or matrix,\r\nindicating the domain for which data items are\r\n"
    "configured that refer to an X and Y coordinate.\r\nThe number of rows and columns is obligatory.",
    "A unit describing a numeric data item that indicates\r\na quantitative characteristic, e.g. distance in "
    "meters\r\nor output in Euro's.",
    "A unit describing a data item that contains a set of\r\ncoordinates (X and Y), e.g. point locations of "
    "dwellings.",
    "A unit describing a data item that contains collections\r\nof points, such as arcs and polygons, e.g. a "
    "road\r\nnetwork or regional boundary layer.",
    "A unit describing a data item that contains some external\r\ncode, e.g. city code.",
    "A unit describing a data item that contains text values,\r\ne.g. labels used in a map.",
    "A unit describing a data item that contains Yes/No\r\nvalues, e.g. a selection attribute.",
    "A specific unit that results in a focal point matrix \r\n (1/(d^2 + 2)) for potential calculations.",
};

// Entry 0 is a filler for the selection page, which has no button: the loop that makes the buttons
// starts at 1.
const char* const TypeCaptions[] = {
    "",           "&Table unit",  "&Grid unit",    "&Quantity unit",     "&Point unit", "&Shape unit",
    "&Code unit", "St&ring unit", "&Boolean unit", "&Focal point matrix"};

// The lower-case name is more than a caption: the quantity, gridset and focal point matrix pages
// pass it on to the functions that compose their rules.
QString TypeName(const KEL_ValueClass* type) {
    return QString::fromUtf8(KelSession::Call([&] { return KEL_ValueType_GetName(type); })).toLower();
}

/// A combo of value types by their lower-case names, each carrying its type.
QComboBox* TypeCombo(std::initializer_list<const KEL_ValueClass*> types, const char* objectName) {
    auto* combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(objectName));
    // The type is stored as a const void pointer. ComboType reads it back in that form and the
    // preset of the table page searches for it in that form, so all three must agree.
    for (const KEL_ValueClass* type : types)
        combo->addItem(TypeName(type), QVariant::fromValue(static_cast<const void*>(type)));
    return combo;
}

// Null while nothing is chosen. Pages that start their combo at index -1 rely on this to stay
// incomplete until the modeller picks a type.
const KEL_ValueClass* ComboType(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? nullptr
                                     : static_cast<const KEL_ValueClass*>(combo->currentData().value<const void*>());
}

QLineEdit* Edit(const char* objectName) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(objectName));
    return edit;
}

// Empty when the text is no whole number or lies outside low to high, both included. With the
// limits -32768 and 32767, "40000" is refused and "-5" gives -5. A number beyond 32 bits already
// fails in the conversion.
std::optional<qint64> Integer(const QLineEdit* edit, qint64 low, qint64 high) {
    bool ok = false;
    // Integers are read as 32-bit signed numbers.
    const qint64 value = edit->text().trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// Empty when the text is no number or lies beyond the bound on either side. The test for a finite
// value is needed because the conversion also accepts "nan", which would slip through both
// comparisons.
std::optional<double> Real(const QLineEdit* edit, double bound = std::numeric_limits<double>::max()) {
    bool ok = false;
    const double value = edit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < -bound || value > bound)
        return std::nullopt;
    return value;
}

/// A unit lists the data items over it or in its values once they have met it: the lists of candidates let every
/// data item of the configuration meet its units first, also those that nothing has used yet.
void MeetAllUnits(const KEL_TreeItem* any) {
    // Starts at the root, so any item of the configuration will do as the argument and one call
    // serves all units.
    KelSession::Call([&] { item::MeetUnits(KEL_TreeItem_GetRoot(any)); });
}

/// The outgoing data items of the unit that pass the test; removed items, which come as null, are skipped.
std::vector<const KEL_TreeItem*> DataItemsOut(const KEL_Unit* unit,
                                              const std::function<bool(const KEL_Unit*)>& values) {
    std::vector<const KEL_TreeItem*> items;
    // Without a unit there is nothing to list. This is the normal state of a filter field whose
    // source has not been picked yet.
    if (!unit)
        return items;
    // Comes before the count is read, or data items that have not met their units would be missing
    // from it.
    MeetAllUnits(AsItem(unit));
    const uint32_t n = KelSession::Call([&] { return KEL_Unit_GetNrDataItemsOut(unit); });
    for (uint32_t i = 0; i != n; ++i) {
        const KEL_TreeItem* item = KelSession::Call([&] { return KEL_Unit_GetDataItemOut(unit, i); });
        if (!item || KelSession::Call([&] { return KEL_TreeItem_InTemplate(item); }))
            continue;
        const KEL_DataItem* data = AsDataItem(item);
        if (data && values(KelSession::Call([&] { return KEL_DataItem_GetValuesUnit(data); })))
            items.push_back(item);
    }
    return items;
}

// The most units that a combination takes, and the most data items offered to a union.
constexpr int CombineMaximum = 8;
constexpr int UnionMaximum = 5;

DualListBox* ItemDualList(const char* objectName, int maximum, const QString& available, const QString& selected) {
    auto* list = new DualListBox;
    list->setObjectName(QString::fromLatin1(objectName));
    list->SetSourceCaption(available);
    list->SetDestinationCaption(selected);
    list->SetMaxSelection(maximum);
    list->setMaximumHeight(150);
    return list;
}

PickField* PickFieldNamed(const char* objectName) {
    auto* field = new PickField;
    field->setObjectName(QString::fromLatin1(objectName));
    return field;
}

/// A horizontal pair of edits for x and y.
QWidget* Pair(QLineEdit* x, QLineEdit* y) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("x")));
    row->addWidget(x);
    row->addWidget(new QLabel(QStringLiteral("y")));
    row->addWidget(y);
    return box;
}

} // namespace

// Builds all pages at once, whichever types are allowed later. The buttons are created before the
// pages, because building the selection page already calls Validate, which sets the OK button.
UnitWizard::UnitWizard(Configuration& config, ClientState& state, QWidget* owner)
    : QDialog(owner), m_Config(config), m_State(state) {
    setWindowTitle(QStringLiteral("Insert Entity/Unit"));
    m_Name = Edit("name");
    m_Label = Edit("label");
    m_Description = Edit("description");
    auto* names = new QFormLayout;
    names->addRow(QStringLiteral("&Name:"), m_Name);
    names->addRow(QStringLiteral("&Label:"), m_Label);
    names->addRow(QStringLiteral("&Description:"), m_Description);
    m_Stack = new QStackedWidget;
    m_Back = new QPushButton(QStringLiteral("< &Back"));
    m_Cancel = new QPushButton(QStringLiteral("Cancel"));
    // One button serves as "Next" on the selection page and as "OK" on the others; ShowPage
    // changes its text.
    m_Ok = new QPushButton(QStringLiteral("&Next >"));
    m_Ok->setDefault(true);
    auto* help = new QPushButton(QStringLiteral("&Help"));
    help->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_Back, m_Ok, m_Cancel, help})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Stack, 1);
    layout->addLayout(names);
    layout->addLayout(buttons);
    resize(560, 520);

    // Sized before the builders run, since each of them writes its page at the number of its type.
    // The extra entry is the selection page at 0.
    m_Pages.resize(TypeCount + 1);
    BuildSelectionPage();
    BuildTablePage();
    BuildGridPage();
    BuildQuantityPage();
    BuildPointPage(UnitType::Point);
    BuildPointPage(UnitType::Shape);
    BuildCodePage();
    BuildPlainPage(UnitType::String, KelSession::Call([] { return KEL_String_GetValueType(); }));
    BuildPlainPage(UnitType::Boolean, KelSession::Call([] { return KEL_Bool_GetValueType(); }));
    BuildFocalPointMatrixPage();
    // Added in the order of m_Pages, so that a page's index in the stack equals its UnitType
    // number. ShowPage counts on that.
    for (const WizardPage& page : m_Pages)
        m_Stack->addWidget(page.widget);

    // Of the three shared fields only the name can make a page incomplete; label and description
    // are read at the commit and need no validation.
    connect(m_Name, &QLineEdit::textChanged, this, [this] { guarded([&] { Validate(); }); });
    connect(m_Back, &QPushButton::clicked, this, [this] { guarded([&] { ShowPage(UnitType::None); }); });
    connect(m_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_Ok, &QPushButton::clicked, this, [this] { guarded([&] { Commit(); }); });
}

UnitWizard::~UnitWizard() = default;

// Sets where the unit is created and where an expression is test-parsed. The second is the last
// subitem of the container, or the container itself when it has none.
void UnitWizard::SetTargetContainer(const KEL_TreeItem* container) {
    m_Target = ItemRef(container);
    const KEL_TreeItem* last =
        container ? KelSession::Call([&] { return KEL_TreeItem_GetLastSubItem(container); }) : nullptr;
    m_Context = ItemRef(last ? last : container);
}

QAbstractButton* UnitWizard::TypeButton(UnitType type) const {
    return m_Types->button(int(type));
}

QString UnitWizard::Description() const {
    return m_TypeDescription->toPlainText();
}

bool UnitWizard::Execute() {
    Start();
    // The target and the candidates are items of the loaded configuration: a reopen closes the wizard first.
    ModalFormScope registered(&m_State, this);
    return exec() == QDialog::Accepted;
}

void UnitWizard::Start() {
    // The fields and pages are filled for one run only, so a second start throws instead of
    // showing what the first one left behind.
    if (m_Executed)
        throw SecondExecute();
    m_Executed = true;
    m_Name->clear();
    m_Label->clear();
    m_Description->clear();
    // A mask of 0 allows all types. Otherwise bit t allows type t: 6, with the bits 1 and 2,
    // leaves just the table and grid buttons enabled.
    for (int t = 1; t <= TypeCount; ++t)
        m_Types->button(t)->setEnabled(m_AllowedTypes == 0 || (m_AllowedTypes & (1u << t)));
    // A start type other than None opens its page at once. The Back button still leads to the
    // selection page, where the mask applies.
    ShowPage(m_StartType);
    m_Back->show();
}

// Without a target container no name is good, and CheckItemName is not asked.
bool UnitWizard::NameOk() const {
    return m_Target.Item() && CheckItemName(m_Target.Item(), m_Name->text()).isEmpty();
}

// Tells the gridset and focal point matrix rules which coordinate comes first in a point. When the
// setting is missing the row comes first.
bool UnitWizard::ColFirst() const {
    return m_Config.ConfigIni().Integer(QStringLiteral("general"), QStringLiteral("ConfigPointColRow"), 0) != 0;
}

void UnitWizard::ShowPage(UnitType type) {
    // Set before anything else, because Validate and the reason of each page read it to know which
    // page is current.
    m_Page = type;
    if (type == UnitType::None) {
        // The button checked earlier may be of a type that the mask forbids; Quantity is checked
        // from the start, for instance. The first allowed type then takes its place, so that
        // "Next" cannot lead to a forbidden page.
        QAbstractButton* checked = m_Types->checkedButton();
        if (!checked || !checked->isEnabled())
            for (int t = 1; t <= TypeCount; ++t)
                if (m_Types->button(t)->isEnabled()) {
                    m_Types->button(t)->setChecked(true);
                    break;
                }
    }
    m_Stack->setCurrentIndex(int(type));
    m_Ok->setText(type == UnitType::None ? QStringLiteral("&Next >") : QStringLiteral("OK"));
    m_Back->setEnabled(type != UnitType::None);
    m_Name->setEnabled(type != UnitType::None);
    m_Label->setEnabled(type != UnitType::None);
    m_Description->setEnabled(type != UnitType::None);
    if (type != UnitType::None)
        m_Name->setFocus();
    // Last, since the same name can be a fault on one page and of no interest on another: the
    // selection page needs none.
    Validate();
}

// Turns a page's yes-or-no check into the reason text that Validate works with. The check runs
// first and in full, because on some pages it also fills the lists when it is first called.
WizardPage UnitWizard::Paged(QWidget* page, std::function<bool()> complete, std::function<bool()> commit) {
    // The page tells why it is not complete where it can: the name's fault, else that a field is missing.
    auto reason = [this, complete = std::move(complete)]() -> QString {
        if (complete())
            return {};
        // The selection page leaves the name out, as its name field is disabled and the modeller
        // could not act on that reason.
        const QString nameFault = m_Page == UnitType::None ? QString() : CheckItemName(m_Target.Item(), m_Name->text());
        return nameFault.isEmpty() ? QStringLiteral("incomplete") : nameFault;
    };
    return {page, std::move(reason), std::move(commit)};
}

void UnitWizard::Validate() {
    const WizardPage& page = m_Pages[size_t(m_Page)];
    // A page without a check counts as incomplete. This happens during construction, when the
    // selection page calls Validate before its own entry is assigned.
    const QString reason = page.reason ? page.reason() : QStringLiteral("incomplete");
    m_Ok->setEnabled(reason.isEmpty());
    m_Ok->setToolTip(reason);
}

void UnitWizard::Commit() {
    // Validates once more, because items may have changed since the last edit. The commits depend
    // on it: they read optional numbers and list entries without testing them again.
    Validate();
    if (!m_Ok->isEnabled())
        return;
    // The answer is not used here. A commit that made nothing simply leaves the dialog open, since
    // only Finish closes it.
    m_Pages[size_t(m_Page)].commit();
}

// Creates the unit in the target container under the typed name, with the label and description.
// Null when there is no value type, no unit class for it, or the creation is refused; an error
// that the library gave is then shown.
KEL_Unit* UnitWizard::MakeUnit(const KEL_ValueClass* valueType) {
    ErrorWatch watch;
    const KEL_UnitClass* cls = valueType ? watch.Try([&] { return KEL_UnitClass_Find(valueType); }) : nullptr;
    const QByteArray name = m_Name->text().toUtf8();
    KEL_Unit* unit = cls ? watch.Try([&] {
        return KEL_CreateUnit(const_cast<KEL_TreeItem*>(m_Target.Item()), name.constData(), cls);
    })
                         : nullptr;
    if (!unit) {
        if (watch.HasNew())
            m_State.DispError(watch.Text());
        return nullptr;
    }
    const KEL_TreeItem* item = AsItem(unit);
    // An empty label is not written, and neither is one that the item already shows.
    const QString label = m_Label->text();
    if (!label.isEmpty() && label != LabelOf(item))
        SetLabel(item, label);
    const QByteArray description = m_Description->text().toUtf8();
    watch.Try([&] { KEL_TreeItem_SetDescr(const_cast<KEL_TreeItem*>(item), description.constData()); });
    return unit;
}

// Runs the remaining steps on a fresh unit and answers the unit only when they gave no error. A
// null unit passes straight through, so the call can wrap MakeUnit, MakeDerivedUnit or another
// Completed, and a failure travels on to Finish.
KEL_Unit* UnitWizard::Completed(KEL_Unit* unit, const std::function<void(KEL_Unit*, ErrorWatch&)>& steps) {
    if (!unit)
        return nullptr;
    ErrorWatch watch;
    steps(unit, watch);
    if (!watch.HasNew())
        return unit;
    // A unit without the range, rule or format that was asked for is not what the modeller made: the wizard says
    // why and stays open, and the unit goes again so that its name is free for the next try.
    m_State.DispError(watch.Text());
    // Has a watch of its own, since the reason for the failure has been shown by now and errors of
    // the removal are a separate matter.
    ErrorWatch().Try([&] { KEL_TreeItem_SetAutoDelete(const_cast<KEL_TreeItem*>(AsItem(unit))); });
    return nullptr;
}

// Parses the expression at the context item and answers the value type of the unit that it results
// in, or null when there is no such unit. Creates nothing in the target container. The metric is
// written only when the result is a unit, so the caller should start with an empty text.
const KEL_ValueClass* UnitWizard::TestParse(const QString& expression, QString* metric, bool* notAUnit) {
    ParseResultContext context(m_Context.Item(), ParseResultContext::Role::Expression, expression);
    const KEL_TreeItem* result = nullptr;
    const KEL_ValueClass* type = nullptr;
    if (context.IsParsed() && context.Check(result) && result)
        type = ValueTypeOf(AsUnit(result));
    // The result belongs to the parse context: what is wanted of it is taken while the context lives.
    if (metric && result && AsUnit(result))
        *metric = PropertyText(result, "Metric");
    // Tells a rule that gave an item of another kind, such as a data item, from one that gave
    // nothing. In the first case the caller has to supply the message.
    if (notAUnit)
        *notAUnit = result && !AsUnit(result);
    context.ShowErrors(m_State);
    return type;
}

void UnitWizard::SetRule(const KEL_TreeItem* item, const QString& rule, ErrorWatch& watch) {
    const QByteArray text = rule.toUtf8();
    watch.Try([&] { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(item), text.constData()); });
}

// The parse comes first for two reasons: a unit can only be created with a known value type, and a
// faulty expression then leaves no unit behind. If the rule is refused after all, Completed
// removes the unit again.
KEL_Unit* UnitWizard::MakeDerivedUnit(const QString& expression) {
    const KEL_ValueClass* type = TestParse(expression);
    if (!type)
        return nullptr;
    return Completed(MakeUnit(type),
                     [&](KEL_Unit* unit, ErrorWatch& watch) { SetRule(AsItem(unit), expression, watch); });
}

// Creates the item under its own domain unit and gives it the rule. Unlike Completed it keeps the
// item when the rule is refused: the error shows and the item is still returned. Null only when
// the creation failed.
KEL_DataItem* UnitWizard::MakeDataItem(KEL_Unit* domain, const char* name, const KEL_Unit* values,
                                       const QString& rule) {
    ErrorWatch watch;
    KEL_DataItem* item = watch.Try(
        [&] { return KEL_CreateDataItem(const_cast<KEL_TreeItem*>(AsItem(domain)), name, domain, values, 0); });
    if (item)
        SetRule(AsItem(item), rule, watch);
    if (watch.HasNew())
        m_State.DispError(watch.Text());
    return item;
}

// The only way to close the wizard with a result. A null unit is ignored, so commits can pass on
// whatever Completed or MakeDerivedUnit answered, and after a failure the dialog stays open with
// its fields as they were.
void UnitWizard::Finish(const KEL_Unit* unit) {
    if (!unit)
        return;
    m_Result = AsItem(unit);
    m_ResultRef = ItemRef(m_Result);
    accept();
}

// Searches the unit containers, or just the geography container when asked. An empty list of types
// lets units of every value type through, which the union page uses.
std::vector<const KEL_TreeItem*> UnitWizard::UnitsOfTypes(const std::vector<const KEL_ValueClass*>& types,
                                                          bool geography) const {
    std::vector<const KEL_TreeItem*> containers =
        geography ? std::vector<const KEL_TreeItem*>{m_Config.GeographyContainer()} : m_Config.UnitContainers();
    return CollectUnits(containers, [&](const KEL_TreeItem* item) {
        const KEL_ValueClass* type = ValueTypeOf(AsUnit(item));
        return types.empty() || std::find(types.begin(), types.end(), type) != types.end();
    });
}

void UnitWizard::BuildSelectionPage() {
    auto* page = new QWidget;
    m_Types = new QButtonGroup(this);
    auto* domain = new QGroupBox(QStringLiteral("Domain"));
    auto* values = new QGroupBox(QStringLiteral("Values"));
    auto* domainLayout = new QVBoxLayout(domain);
    auto* valuesLayout = new QVBoxLayout(values);
    // The button's id is the number of its UnitType; TypeButton, the mask in Start and the commit
    // of this page all convert between the two. Types up to Grid go in the domain group, the later
    // ones in the values group.
    for (int t = 1; t <= TypeCount; ++t) {
        auto* radio = new QRadioButton(QString::fromLatin1(TypeCaptions[t]));
        m_Types->addButton(radio, t);
        (t <= int(UnitType::Grid) ? domainLayout : valuesLayout)->addWidget(radio);
    }
    domainLayout->addStretch();
    m_Types->button(int(UnitType::Quantity))->setChecked(true);
    m_TypeDescription = new QTextEdit;
    m_TypeDescription->setReadOnly(true);
    auto* groups = new QVBoxLayout;
    groups->addWidget(domain);
    groups->addWidget(values);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(groups);
    layout->addWidget(m_TypeDescription, 1);
    auto describe = [this] {
        // The id is -1 when no button is checked, which would fall outside the array, so entry 0
        // stands in.
        const int checked = m_Types->checkedId();
        m_TypeDescription->setPlainText(QString::fromLatin1(Descriptions[checked < 0 ? 0 : checked]));
        Validate();
    };
    connect(m_Types, &QButtonGroup::idToggled, this, describe);
    describe();
    // Makes no unit: its commit opens the page of the checked type, and the wizard goes on from
    // there.
    m_Pages[0] = Paged(
        page, [this] { return m_Types->checkedButton() != nullptr; },
        [this] {
            ShowPage(static_cast<UnitType>(m_Types->checkedId()));
            return true;
        });
}

// Offers five ways to make a table unit and lets one of them at a time be edited. The lambdas
// outlive this method, so they hold the widget pointers by value; the widgets themselves belong to
// the page and live as long as the dialog.
void UnitWizard::BuildTablePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* styles = new QButtonGroup(page);
    // These numbers are the button ids, the places in the captions and the places in the boxes.
    enum Style { Base, Subset, Unique, Combine, Union };
    const char* captions[] = {"B&ase unit", "&Subset", "&Unique", "Co&mbine", "U&nion"};
    std::vector<QWidget*> boxes;
    // Adds a radio button with an indented form below it. Must be called in the order of Style,
    // because the boxes are found by their position: a call out of order would enable the wrong
    // form.
    auto addStyle = [&](int style) {
        auto* radio = new QRadioButton(QString::fromLatin1(captions[style]));
        radio->setObjectName(QStringLiteral("tableStyle%1").arg(style));
        styles->addButton(radio, style);
        layout->addWidget(radio);
        auto* box = new QWidget;
        auto* form = new QFormLayout(box);
        form->setContentsMargins(24, 0, 0, 4);
        layout->addWidget(box);
        boxes.push_back(box);
        return form;
    };
    const KEL_ValueClass* u32 = KelSession::Call([] { return KEL_UInt32_GetValueType(); });
    const KEL_ValueClass* u16 = KelSession::Call([] { return KEL_UInt16_GetValueType(); });
    const KEL_ValueClass* u8 = KelSession::Call([] { return KEL_UInt8_GetValueType(); });

    QFormLayout* base = addStyle(Base);
    QComboBox* baseType = TypeCombo({u32, u16, u8}, "tableType");
    // No type is chosen at first, so the page stays incomplete until the modeller or a preset
    // picks one.
    baseType->setCurrentIndex(-1);
    QLineEdit* count = Edit("tableCount");
    base->addRow(QStringLiteral("&Type:"), baseType);
    base->addRow(QStringLiteral("&Count:"), count);

    QFormLayout* subset = addStyle(Subset);
    auto* subsetSource = PickFieldNamed("subsetSource");
    auto* subsetFilter = PickFieldNamed("subsetFilter");
    subset->addRow(QStringLiteral("S&ource TU:"), subsetSource);
    subset->addRow(QStringLiteral("&Filter:"), subsetFilter);

    QFormLayout* unique = addStyle(Unique);
    auto* uniqueSource = PickFieldNamed("uniqueSource");
    auto* uniqueAttribute = PickFieldNamed("uniqueAttribute");
    auto* countItem = new QCheckBox(QStringLiteral("Cr&eate countitem"));
    countItem->setObjectName(QStringLiteral("uniqueCount"));
    unique->addRow(QStringLiteral("Sou&rce TU:"), uniqueSource);
    unique->addRow(QStringLiteral("F&ilter:"), uniqueAttribute);
    unique->addRow(QString(), countItem);

    QFormLayout* combine = addStyle(Combine);
    auto* combineList =
        ItemDualList("combineList", CombineMaximum, QStringLiteral("A&vailable"), QStringLiteral("Se&lected"));
    combine->addRow(combineList);

    QFormLayout* unionForm = addStyle(Union);
    auto* unionTarget = PickFieldNamed("unionTarget");
    // The combination's lists hold the page's access keys; the union's go without.
    auto* unionList = ItemDualList("unionList", UnionMaximum, QStringLiteral("Available"), QStringLiteral("Selected"));
    unionForm->addRow(QStringLiteral("Tar&get VU:"), unionTarget);
    unionForm->addRow(unionList);
    layout->addStretch();

    // Calls the library directly, without the session wrapper; the callers put it around the whole
    // test.
    auto smallInt = [](const KEL_Unit* unit) {
        const KEL_ValueClass* t = ValueTypeOf(unit);
        for (auto* candidate : {KEL_UInt32_GetValueType(), KEL_Int32_GetValueType(), KEL_UInt16_GetValueType(),
                                KEL_Int16_GetValueType(), KEL_UInt8_GetValueType(), KEL_Int8_GetValueType()})
            if (t == candidate)
                return true;
        return false;
    };
    // Only uint32 units can be combined. The search through the configuration is left until the
    // page is first validated.
    auto fill = [=, this] {
        for (const KEL_TreeItem* unit : UnitsOfTypes({u32}))
            combineList->AddSourceItem(KelSession::Name(unit), ItemObject(unit));
    };
    // Gives every offering the same return type, a variant that can also hold a text; these pages
    // always answer a list.
    auto offer = [](std::vector<PickColumn> columns, std::vector<const KEL_TreeItem*> candidates) {
        PickOffer offer;
        offer.columns = std::move(columns);
        offer.candidates = std::move(candidates);
        return std::variant<QString, PickOffer>(std::move(offer));
    };
    subsetSource->SetOffering([=, this] {
        return offer({FullNameColumn(), NrElementsColumn(), ProjectionColumn()}, UnitsOfTypes({u32, u16, u8}));
    });
    // Offers the yes/no attributes over the chosen source. The list is made when the field asks
    // for it, so it follows the source picked last, and it is empty while there is none.
    subsetFilter->SetOffering([=] {
        const KEL_ValueClass* boolType = KelSession::Call([] { return KEL_Bool_GetValueType(); });
        return offer({FullNameColumn(), ValuesUnitColumn()},
                     DataItemsOut(AsUnit(subsetSource->Item()),
                                  [&](const KEL_Unit* values) { return ValueTypeOf(values) == boolType; }));
    });
    uniqueSource->SetOffering([=, this] {
        return offer({FullNameColumn(), NrElementsColumn(), ProjectionColumn()}, UnitsOfTypes({u32}));
    });
    // Takes attributes with integer or text values, whose distinct values become the elements of
    // the new unit.
    uniqueAttribute->SetOffering([=] {
        const KEL_ValueClass* stringType = KelSession::Call([] { return KEL_String_GetValueType(); });
        return offer({FullNameColumn(), ValuesUnitColumn()},
                     DataItemsOut(AsUnit(uniqueSource->Item()), [&](const KEL_Unit* values) {
                         return KelSession::Call([&] { return smallInt(values); }) || ValueTypeOf(values) == stringType;
                     }));
    });
    unionTarget->SetOffering([=, this] {
        // Values units of at least two data items outside templates over small integer domains.
        std::vector<const KEL_TreeItem*> targets;
        const std::vector<const KEL_TreeItem*> units = UnitsOfTypes({});
        // One call meets the units of the whole configuration, so the first unit found is enough
        // to start it. It has to come before the incoming items are counted.
        if (!units.empty())
            MeetAllUnits(units.front());
        for (const KEL_TreeItem* unit : units) {
            const KEL_Unit* u = AsUnit(unit);
            const uint32_t n = KelSession::Call([&] { return KEL_Unit_GetNrDataItemsIn(u); });
            int found = 0;
            // Stops at the second match, since two are all that a union needs.
            for (uint32_t i = 0; i != n && found < 2; ++i) {
                const KEL_TreeItem* item = KelSession::Call([&] { return KEL_Unit_GetDataItemIn(u, i); });
                if (!item || KelSession::Call([&] { return KEL_TreeItem_InTemplate(item); }) || !AsDataItem(item))
                    continue;
                if (KelSession::Call([&] { return smallInt(KEL_DataItem_GetDomainUnit(AsDataItem(item))); }))
                    ++found;
            }
            if (found == 2)
                targets.push_back(unit);
        }
        return offer({FullNameColumn(), RangeColumn(), ValueTypeColumn(), MetricColumn()}, targets);
    });
    // Picking a source forgets the attribute chosen over the one before.
    connect(subsetSource, &PickField::changed, subsetFilter, [=] { subsetFilter->SetItem(nullptr); });
    connect(uniqueSource, &PickField::changed, uniqueAttribute, [=] { uniqueAttribute->SetItem(nullptr); });
    connect(unionTarget, &PickField::changed, this, [=, this] {
        guarded([&] {
            // Both sides are emptied, or items chosen for the previous target would remain
            // selected and end up in the rule.
            unionList->SourceList()->clear();
            unionList->DestinationList()->clear();
            const KEL_Unit* u = AsUnit(unionTarget->Item());
            // With no target picked the count is 0, so both lists stay empty and the page is
            // incomplete.
            if (u)
                MeetAllUnits(AsItem(u));
            const uint32_t n = u ? KelSession::Call([&] { return KEL_Unit_GetNrDataItemsIn(u); }) : 0;
            for (uint32_t i = 0; i != n; ++i) {
                const KEL_TreeItem* item = KelSession::Call([&] { return KEL_Unit_GetDataItemIn(u, i); });
                if (!item || KelSession::Call([&] { return KEL_TreeItem_InTemplate(item); }) || !AsDataItem(item))
                    continue;
                // The domain goes behind the name, as in "name [regions]", because data items over
                // different domains often share a name.
                const KEL_Unit* domain = KelSession::Call([&] { return KEL_DataItem_GetDomainUnit(AsDataItem(item)); });
                unionList->AddSourceItem(KelSession::Name(item) + QStringLiteral(" [") +
                                             KelSession::Name(AsItem(domain)) + QStringLiteral("]"),
                                         ItemObject(item));
            }
            Validate();
        });
    });
    auto validate = [this] { guarded([&] { Validate(); }); };
    connect(baseType, &QComboBox::currentIndexChanged, this, validate);
    for (PickField* field : {subsetSource, subsetFilter, uniqueSource, uniqueAttribute})
        connect(field, &PickField::changed, this, validate);
    connect(count, &QLineEdit::textChanged, this, validate);
    connect(combineList, &DualListBox::selectionChanged, this, validate);
    connect(unionList, &DualListBox::selectionChanged, this, validate);
    // Enables the form of the chosen style and disables the other four; their contents are kept,
    // so switching back loses nothing.
    auto enable = [=] {
        for (size_t i = 0; i != boxes.size(); ++i)
            boxes[i]->setEnabled(styles->checkedId() == int(i));
    };
    connect(styles, &QButtonGroup::idToggled, this, [=, this] {
        enable();
        Validate();
    });
    styles->button(Base)->setChecked(true);
    enable();

    // The check below copies this flag and keeps its own from then on. It lasts between calls
    // because the check is called where it lies in m_Pages; a copy of the page would carry a
    // separate flag and fill the lists again.
    bool filled = false;
    // The chosen items in the order of the selected side, which keeps its entries sorted.
    auto selectedItems = [](const DualListBox* list) {
        QStringList names;
        for (const QVariant& object : list->DestinationObjects())
            names << KelSession::FullName(ObjectItem(object));
        return names;
    };
    m_Pages[size_t(UnitType::Table)] = Paged(
        page,
        [=, this]() mutable {
            if (!filled) {
                // Filled once, when the page is first shown; the presets then choose their entries.
                filled = true;
                // The flag is set before this, because filling the fields sends change signals
                // that lead back to Validate and into this same check.
                fill();
                // A preset type that the combo does not hold is found at index -1, which leaves
                // the type unchosen.
                if (m_PresetBaseType)
                    baseType->setCurrentIndex(
                        baseType->findData(QVariant::fromValue(static_cast<const void*>(m_PresetBaseType))));
                // A count of 0 means that none was preset.
                if (m_PresetCount)
                    count->setText(QString::number(m_PresetCount));
            }
            if (!NameOk())
                return false;
            switch (styles->checkedId()) {
            case Base: {
                const KEL_ValueClass* t = ComboType(baseType);
                // A uint32 table holds one entity fewer than the type's largest number: that number is the
                // undefined count, and the unit would come out without one.
                constexpr qint64 MaxUInt32Count = qint64(std::numeric_limits<uint32_t>::max()) - 1;
                // The limits are 4294967294 for uint32, 65535 for uint16 and 255 for uint8.
                // Without a type the last one applies, but the page is refused below anyway.
                const qint64 max = t == u32   ? MaxUInt32Count
                                   : t == u16 ? std::numeric_limits<uint16_t>::max()
                                              : std::numeric_limits<uint8_t>::max();
                // Read in 64 bits, so that every count of the type's range can be given: a uint32 table may hold
                // more than 2^31 entities.
                bool ok = false;
                const qint64 n = count->text().trimmed().toLongLong(&ok);
                return t && ok && n >= 1 && n <= max;
            }
            case Subset: return subsetSource->Item() && subsetFilter->Item();
            case Unique: return uniqueSource->Item() && uniqueAttribute->Item();
            // A combination needs at least two units, and the list itself limits how many can be
            // selected.
            case Combine: return selectedItems(combineList).size() >= 2;
            case Union: return selectedItems(unionList).size() >= 2;
            }
            return false;
        },
        [=, this] {
            switch (styles->checkedId()) {
            case Base: {
                // A double holds every whole number up to 2^53 exactly, so no count of a uint32
                // table is rounded on its way to the range.
                const double n = count->text().trimmed().toDouble();
                // A count of 12 gives the range 0 to 12. If the range is refused, the unit is
                // removed and Finish receives null.
                Finish(Completed(MakeUnit(ComboType(baseType)), [&](KEL_Unit* unit, ErrorWatch& watch) {
                    watch.Try([&] { KEL_NumericUnit_SetRangeAsFloat64(unit, 0, n); });
                }));
                return true;
            }
            // The rule names only the filter. The source field serves to narrow down the filters
            // on offer and does not enter the rule itself.
            case Subset: Finish(MakeDerivedUnit(SubsetRule(KelSession::FullName(subsetFilter->Item())))); return true;
            case Unique: {
                const QString attribute = KelSession::FullName(uniqueAttribute->Item());
                KEL_Unit* unit = MakeDerivedUnit(UniqueRule(attribute));
                // The count item needs the finished unit, which is both its parent and its domain.
                // When it cannot be made its error shows, but the unit stays and the wizard still
                // finishes.
                if (unit && countItem->isChecked()) {
                    const KEL_UnitClass* cls = KelSession::Call([] { return KEL_UInt32Unit_GetStaticClass(); });
                    const KEL_Unit* values = KelSession::Call([&] { return KEL_GetDefaultUnit(cls); });
                    MakeDataItem(unit, "Count", values, UniqueCountRule(attribute));
                }
                Finish(unit);
                return true;
            }
            case Combine: Finish(MakeDerivedUnit(CombineRule(selectedItems(combineList)))); return true;
            case Union: {
                const QStringList items = selectedItems(unionList);
                // The check asks for at least two items and the list lets more be selected, while
                // UnionRule takes exactly two. With three the notice appears, nothing is made and
                // the dialog stays open for a correction.
                if (items.size() > 2) {
                    const QString text =
                        QStringLiteral("At this time it is not possible to do a union of more than 2 dataitems.");
                    ShowNotice(this, text);
                    return false;
                }
                // Both entries exist, because the page's check has just required two. They come in
                // the sorted order of the list, whatever the order of choosing.
                Finish(MakeDerivedUnit(UnionRule(items[0], items[1])));
                return true;
            }
            }
            return false;
        });
}

// Makes a grid either from its own corner coordinates or as a gridset, a rule that scales and
// shifts an existing reference unit. The corners are whole numbers in both cases.
void UnitWizard::BuildGridPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* base = new QRadioButton(QStringLiteral("&Base unit"));
    base->setObjectName(QStringLiteral("gridBase"));
    auto* gridset = new QRadioButton(QStringLiteral("&Gridset unit"));
    gridset->setObjectName(QStringLiteral("gridSet"));
    base->setChecked(true);
    QLineEdit *tlx = Edit("gridTopLeftX"), *tly = Edit("gridTopLeftY"), *brx = Edit("gridBottomRightX"),
              *bry = Edit("gridBottomRightY");
    auto* baseBox = new QWidget;
    auto* baseForm = new QFormLayout(baseBox);
    baseForm->addRow(QStringLiteral("&Top-Left:"), Pair(tlx, tly));
    baseForm->addRow(QStringLiteral("B&ottom-Right:"), Pair(brx, bry));
    auto* reference = new QComboBox;
    reference->setObjectName(QStringLiteral("gridReference"));
    QLineEdit *sx = Edit("gridScaleX"), *sy = Edit("gridScaleY"), *ox = Edit("gridOriginX"), *oy = Edit("gridOriginY"),
              *gtlx = Edit("gridSetTopLeftX"), *gtly = Edit("gridSetTopLeftY"), *gbrx = Edit("gridSetBottomRightX"),
              *gbry = Edit("gridSetBottomRightY");
    auto* setBox = new QWidget;
    auto* setForm = new QFormLayout(setBox);
    setForm->addRow(QStringLiteral("&Reference unit:"), reference);
    setForm->addRow(QStringLiteral("&Scale factor:"), Pair(sx, sy));
    setForm->addRow(QStringLiteral("(0,0) &Coordinate:"), Pair(ox, oy));
    setForm->addRow(QStringLiteral("To&p-Left:"), Pair(gtlx, gtly));
    setForm->addRow(QStringLiteral("Botto&m-Right:"), Pair(gbrx, gbry));
    layout->addWidget(base);
    layout->addWidget(baseBox);
    layout->addWidget(gridset);
    layout->addWidget(setBox);
    layout->addStretch();
    auto enable = [=] {
        baseBox->setEnabled(base->isChecked());
        setBox->setEnabled(gridset->isChecked());
    };
    enable();
    connect(base, &QRadioButton::toggled, this, [=, this] {
        enable();
        guarded([&] { Validate(); });
    });
    for (QLineEdit* e : {tlx, tly, brx, bry, sx, sy, ox, oy, gtlx, gtly, gbrx, gbry})
        connect(e, &QLineEdit::textChanged, this, [this] { guarded([&] { Validate(); }); });
    connect(reference, &QComboBox::currentIndexChanged, this, [this] { guarded([&] { Validate(); }); });
    // Corners may use the full range of 32-bit signed numbers; whether 16 bits are enough is
    // decided at the commit.
    constexpr qint64 IntMin = std::numeric_limits<int32_t>::min(), IntMax = std::numeric_limits<int32_t>::max();
    auto corners = [=](QLineEdit* a, QLineEdit* b, QLineEdit* c, QLineEdit* d) {
        return Integer(a, IntMin, IntMax) && Integer(b, IntMin, IntMax) && Integer(c, IntMin, IntMax) &&
               Integer(d, IntMin, IntMax);
    };
    bool filled = false;
    m_Pages[size_t(UnitType::Grid)] = Paged(
        page,
        [=, this]() mutable {
            if (!filled) {
                // Set before the combo is filled, as the change of its index validates the page
                // again and would otherwise start a second fill.
                filled = true;
                // Only point units from the geography container can serve as reference.
                std::vector<const KEL_TreeItem*> refs =
                    UnitsOfTypes({KEL_SPoint_GetValueType(), KEL_IPoint_GetValueType(), KEL_FPoint_GetValueType(),
                                  KEL_DPoint_GetValueType()},
                                 true);
                std::sort(refs.begin(), refs.end(), [](auto* a, auto* b) {
                    return KelSession::Name(a).compare(KelSession::Name(b), Qt::CaseInsensitive) < 0;
                });
                FillItemCombo(reference, refs, true);
            }
            if (!NameOk())
                return false;
            if (base->isChecked())
                return bool(corners(tlx, tly, brx, bry));
            // A gridset needs all of its fields. The scale and the offset may be fractions, the
            // corners may not.
            return ComboItem(reference) && Real(sx) && Real(sy) && Real(ox) && Real(oy) &&
                   corners(gtlx, gtly, gbrx, gbry);
        },
        [=, this] {
            if (base->isChecked()) {
                const int x0 = tlx->text().toInt(), y0 = tly->text().toInt(), x1 = brx->text().toInt(),
                          y1 = bry->text().toInt();
                // The 16-bit point type is used only when all four numbers fit in it. Corners 0, 0
                // and 300, 40000 therefore give a 32-bit unit.
                auto small = [](int v) { return v >= -32768 && v <= 32767; };
                const bool shortCorners = small(x0) && small(y0) && small(x1) && small(y1);
                KEL_Unit* made = MakeUnit(shortCorners ? KEL_SPoint_GetValueType() : KEL_IPoint_GetValueType());
                Finish(Completed(made, [&](KEL_Unit* unit, ErrorWatch& watch) {
                    // The library takes the row before the column, so y goes ahead of x in both
                    // corners. In the order of the edits the grid would come out transposed.
                    watch.Try([&] { KEL_GeometricUnit_SetRangeAsIPoint(unit, y0, x0, y1, x1); });
                }));
                return true;
            }
            const KEL_TreeItem* ref = ComboItem(reference);
            // The numbers are read without a test here, because Commit has just run the check that
            // requires each of them.
            GridsetSpec spec{KelSession::FullName(ref),
                             TypeName(ValueTypeOf(AsUnit(ref))),
                             *Real(sx),
                             *Real(sy),
                             *Real(ox),
                             *Real(oy),
                             gtlx->text().toInt(),
                             gtly->text().toInt(),
                             gbrx->text().toInt(),
                             gbry->text().toInt()};
            Finish(MakeDerivedUnit(GridsetRule(spec, ColFirst())));
            return true;
        });
}

// Makes a quantity either as a base unit of a chosen type or from an expression. An expression
// must pass the Check button before OK is enabled, and any later edit takes that approval back.
void UnitWizard::BuildQuantityPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* base = new QRadioButton(QStringLiteral("&Base unit"));
    base->setObjectName(QStringLiteral("quantityBase"));
    auto* derived = new QRadioButton(QStringLiteral("D&erived unit"));
    derived->setObjectName(QStringLiteral("quantityDerived"));
    base->setChecked(true);
    QComboBox* type = TypeCombo({KEL_Float32_GetValueType(), KEL_Float64_GetValueType()}, "quantityType");
    type->setCurrentIndex(-1);
    auto* baseBox = new QWidget;
    auto* baseForm = new QFormLayout(baseBox);
    baseForm->addRow(QStringLiteral("&Type:"), type);
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(QStringLiteral("quantityExpression"));
    memo->setMaximumHeight(80);
    auto* check = new QPushButton(CheckStateGlyph(QLatin1Char('S'), 0), QStringLiteral("Check"));
    check->setObjectName(QStringLiteral("quantityCheck"));
    auto* metric = new QLabel(QStringLiteral("Metric"));
    metric->setObjectName(QStringLiteral("quantityMetric"));
    auto* derivedBox = new QWidget;
    auto* derivedForm = new QFormLayout(derivedBox);
    derivedForm->addRow(QStringLiteral("E&xpression"), memo);
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(check);
    checkRow->addWidget(metric, 1);
    derivedForm->addRow(QString(), checkRow);
    layout->addWidget(base);
    layout->addWidget(baseBox);
    layout->addWidget(derived);
    layout->addWidget(derivedBox);
    layout->addStretch();
    // Shared, because the edit handler, the Check button and the page's check must all see the
    // same flag. A plain bool captured by value would give each of them a copy.
    auto checked = std::make_shared<bool>(false);
    auto enable = [=] {
        baseBox->setEnabled(base->isChecked());
        derivedBox->setEnabled(derived->isChecked());
    };
    enable();
    connect(base, &QRadioButton::toggled, this, [=, this] {
        enable();
        guarded([&] { Validate(); });
    });
    connect(type, &QComboBox::currentIndexChanged, this, [this] { guarded([&] { Validate(); }); });
    // The result of a check holds only for the text that was checked, so one changed character
    // makes it void and sets the icon back.
    connect(memo, &QPlainTextEdit::textChanged, this, [=, this] {
        *checked = false;
        check->setIcon(CheckStateGlyph(QLatin1Char('S'), 0));
        guarded([&] { Validate(); });
    });
    connect(check, &QPushButton::clicked, this, [=, this] {
        guarded([&] {
            *checked = false;
            // An empty expression is refused here with its own message and never reaches the
            // parser.
            const QString text = memo->toPlainText();
            if (text.isEmpty()) {
                m_State.DispError(QStringLiteral("CalculationRule cannot be empty."));
            } else {
                QString metricText;
                bool notAUnit = false;
                // Only an expression that results in a unit counts as checked. A parse error has
                // already been shown by TestParse, so a message is added just for a result that is
                // no unit.
                if (TestParse(text, &metricText, &notAUnit)) {
                    *checked = true;
                    metric->setText(metricText);
                } else if (notAUnit) {
                    m_State.DispError(QStringLiteral("CalculationRule should result in a unit."));
                }
            }
            // The icon has three states: 0 for not checked, 1 for passed and 2 for failed.
            check->setIcon(CheckStateGlyph(QLatin1Char('S'), *checked ? 1 : 2));
            Validate();
        });
    });
    m_Pages[size_t(UnitType::Quantity)] = Paged(
        page, [=, this] { return NameOk() && (base->isChecked() ? ComboType(type) != nullptr : *checked); },
        [=, this] {
            KEL_Unit* unit = nullptr;
            if (base->isChecked()) {
                // A base quantity also gets a rule, made from its own name and the name of the
                // chosen value type.
                const QString rule = QuantityBaseRule(m_Name->text(), type->currentText());
                unit = Completed(MakeUnit(ComboType(type)),
                                 [&](KEL_Unit* made, ErrorWatch& watch) { SetRule(AsItem(made), rule, watch); });
            } else {
                // The expression is parsed a second time, now to learn the value type with which
                // the unit must be created.
                unit = MakeDerivedUnit(memo->toPlainText());
            }
            // Applies to both kinds of quantity. When the unit was already removed by an earlier
            // step, null passes through and the format is not touched.
            Finish(Completed(
                unit, [](KEL_Unit* made, ErrorWatch& watch) { watch.Try([&] { KEL_Unit_SetFormat(made, ""); }); }));
            return true;
        });
}

// Serves both the point and the shape page. A shape takes only the two floating-point types and
// adds a format; the prefix keeps the object names of the two pages apart.
void UnitWizard::BuildPointPage(UnitType kind) {
    const bool shape = kind == UnitType::Shape;
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    const char* prefix = shape ? "shape" : "point";
    QComboBox* type = shape ? TypeCombo({KEL_FPoint_GetValueType(), KEL_DPoint_GetValueType()}, "shapeType")
                            : TypeCombo({KEL_SPoint_GetValueType(), KEL_IPoint_GetValueType(),
                                         KEL_FPoint_GetValueType(), KEL_DPoint_GetValueType()},
                                        "pointType");
    // A point starts without a type, whereas a shape keeps the combo's first entry and is complete
    // as soon as its name is good.
    if (!shape)
        type->setCurrentIndex(-1);
    QLineEdit* tlx = Edit((QByteArray(prefix) + "TopLeftX").constData());
    QLineEdit* tly = Edit((QByteArray(prefix) + "TopLeftY").constData());
    QLineEdit* brx = Edit((QByteArray(prefix) + "BottomRightX").constData());
    QLineEdit* bry = Edit((QByteArray(prefix) + "BottomRightY").constData());
    form->addRow(QStringLiteral("&Type:"), type);
    form->addRow(QStringLiteral("T&op-Left:"), Pair(tlx, tly));
    form->addRow(QStringLiteral("Botto&m-Right:"), Pair(brx, bry));
    QComboBox* format = nullptr;
    if (shape) {
        format = new QComboBox;
        format->setObjectName(QStringLiteral("shapeFormat"));
        format->addItems({QString(), QStringLiteral("arc"), QStringLiteral("polygon")});
        form->addRow(QStringLiteral("&Format:"), format);
    }
    for (QLineEdit* e : {tlx, tly, brx, bry})
        connect(e, &QLineEdit::textChanged, this, [this] { guarded([&] { Validate(); }); });
    connect(type, &QComboBox::currentIndexChanged, this, [this] { guarded([&] { Validate(); }); });
    // Four empty edits mean that no range is wanted, which is allowed. As soon as one is filled
    // all four are required, because an empty text does not convert to a number.
    auto allEmpty = [=] {
        return tlx->text().isEmpty() && tly->text().isEmpty() && brx->text().isEmpty() && bry->text().isEmpty();
    };
    m_Pages[size_t(kind)] = Paged(
        page,
        [=, this] {
            const KEL_ValueClass* t = ComboType(type);
            if (!NameOk() || !t)
                return false;
            if (allEmpty())
                return true;
            // The limits follow the chosen type: whole numbers of 16 or 32 bits for the integer
            // points, finite numbers for the others. So "1.5" is refused for an integer point and
            // accepted for a floating-point one.
            auto fits = [&](QLineEdit* e) -> bool {
                if (t == KEL_SPoint_GetValueType())
                    return bool(Integer(e, -32768, 32767));
                if (t == KEL_IPoint_GetValueType())
                    return bool(Integer(e, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
                return bool(Real(e, t == KEL_FPoint_GetValueType() ? 3.4e38 : 1.7e308));
            };
            return fits(tlx) && fits(tly) && fits(brx) && fits(bry);
        },
        [=, this] {
            // Empty on the point page, which has no format combo and skips the format step below.
            const QByteArray text = format ? format->currentText().toUtf8() : QByteArray();
            Finish(Completed(MakeUnit(ComboType(type)), [&](KEL_Unit* unit, ErrorWatch& watch) {
                if (!allEmpty())
                    watch.Try([&] {
                        // As on the grid page, y goes before x in each corner.
                        KEL_GeometricUnit_SetRangeAsDPoint(unit, tly->text().toDouble(), tlx->text().toDouble(),
                                                           bry->text().toDouble(), brx->text().toDouble());
                    });
                // Skipped once the range has failed, since the unit is then going to be removed
                // anyway and only the first reason matters. An empty choice is written as an empty
                // format.
                if (format && !watch.HasNew())
                    watch.Try([&] { KEL_Unit_SetFormat(unit, text.constData()); });
            }));
            return true;
        });
}

// Makes a unit for codes of an integer type, with an optional range, or of the string type, which
// has none.
void UnitWizard::BuildCodePage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    QComboBox* type = TypeCombo({KEL_UInt32_GetValueType(), KEL_Int32_GetValueType(), KEL_UInt16_GetValueType(),
                                 KEL_Int16_GetValueType(), KEL_UInt8_GetValueType(), KEL_Int8_GetValueType(),
                                 KEL_String_GetValueType()},
                                "codeType");
    type->setCurrentIndex(-1);
    QLineEdit* from = Edit("codeFrom");
    QLineEdit* to = Edit("codeTo");
    auto* range = new QHBoxLayout;
    range->addWidget(from);
    auto* toLabel = new QLabel(QStringLiteral("t&o"));
    toLabel->setBuddy(to);
    range->addWidget(toLabel);
    range->addWidget(to);
    form->addRow(QStringLiteral("&Type:"), type);
    auto* rangeLabel = new QLabel(QStringLiteral("&Range:"));
    rangeLabel->setBuddy(from);
    form->addRow(rangeLabel, range);
    // Asked afresh on each call, so that the handlers and the commit follow the type chosen last.
    auto isString = [=] { return ComboType(type) == KEL_String_GetValueType(); };
    connect(type, &QComboBox::currentIndexChanged, this, [=, this] {
        from->setEnabled(!isString());
        to->setEnabled(!isString());
        guarded([&] { Validate(); });
    });
    for (QLineEdit* e : {from, to})
        connect(e, &QLineEdit::textChanged, this, [this] { guarded([&] { Validate(); }); });
    // The smallest and largest number of each integer type, both included. The last line is for
    // int8; a string or a missing type does not get here, as the page's check rules them out
    // first.
    auto bounds = [](const KEL_ValueClass* t) -> std::pair<qint64, qint64> {
        if (t == KEL_UInt32_GetValueType())
            return {0, 4294967295LL};
        if (t == KEL_Int32_GetValueType())
            return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
        if (t == KEL_UInt16_GetValueType())
            return {0, 65535};
        if (t == KEL_Int16_GetValueType())
            return {-32768, 32767};
        if (t == KEL_UInt8_GetValueType())
            return {0, 255};
        return {-128, 127};
    };
    // One filled end is enough to make it a range, and the check then asks for the other as well:
    // "1" with an empty upper end leaves the page incomplete. Text left in the edits is ignored
    // once the type is string.
    auto hasRange = [=] { return !isString() && (!from->text().isEmpty() || !to->text().isEmpty()); };
    auto bound = [=](QLineEdit* e) -> std::optional<qint64> {
        auto [low, high] = bounds(ComboType(type));
        bool ok = false;
        // Read in 64 bits, because a uint32 code goes up to 4294967295, which a 32-bit signed
        // number cannot hold.
        const qint64 v = e->text().trimmed().toLongLong(&ok);
        return ok && v >= low && v <= high ? std::optional<qint64>(v) : std::nullopt;
    };
    m_Pages[size_t(UnitType::Code)] = Paged(
        page, [=, this] { return NameOk() && ComboType(type) && (!hasRange() || (bound(from) && bound(to))); },
        [=, this] {
            Finish(Completed(MakeUnit(ComboType(type)), [&](KEL_Unit* unit, ErrorWatch& watch) {
                // Both ends have passed the check by now, so they are read without a test. A
                // double represents every one of these 32-bit numbers exactly.
                if (hasRange())
                    watch.Try(
                        [&] { KEL_NumericUnit_SetRangeAsFloat64(unit, double(*bound(from)), double(*bound(to))); });
            }));
            return true;
        });
}

// For types that need nothing beyond a name, a label and a description. With no range, rule or
// format to add there is nothing to complete, so the new unit goes straight to Finish.
void UnitWizard::BuildPlainPage(UnitType kind, const KEL_ValueClass* valueType) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QString::fromLatin1(Descriptions[int(kind)]).replace(QLatin1String("\r\n"), " ")));
    layout->addStretch();
    m_Pages[size_t(kind)] = Paged(
        page, [this] { return NameOk(); },
        [=, this] {
            Finish(MakeUnit(valueType));
            return true;
        });
}

// Makes a square grid of offsets around a centre point, with three data items over it: the
// distance matrix, the absolute weight and the relative weight.
void UnitWizard::BuildFocalPointMatrixPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* heading = new QLabel(QStringLiteral("Focal point matrix (1/(d^2 + 2))"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    QLineEdit* distance = Edit("fpmDistance");
    QComboBox* type = TypeCombo({KEL_Float32_GetValueType(), KEL_Float64_GetValueType()}, "fpmType");
    type->setCurrentIndex(-1);
    form->addRow(QStringLiteral("D&istance:"), distance);
    form->addRow(QStringLiteral("&Subitems type:"), type);
    layout->addLayout(form);
    layout->addStretch();
    connect(distance, &QLineEdit::textChanged, this, [this] { guarded([&] { Validate(); }); });
    connect(type, &QComboBox::currentIndexChanged, this, [this] { guarded([&] { Validate(); }); });
    // The distance stops at 32766 because the upper end of the range is one more, 32767, the
    // largest number that a 16-bit coordinate can hold.
    m_Pages[size_t(UnitType::FocalPointMatrix)] = Paged(
        page, [=, this] { return NameOk() && Integer(distance, 0, 32766) && ComboType(type); },
        [=, this] {
            const int d = int(*Integer(distance, 0, 32766));
            const KEL_ValueClass* weightType = ComboType(type);
            // The conversion to the weight type as the rules need it, with its parenthesis already
            // open.
            const QString f =
                weightType == KEL_Float32_GetValueType() ? QStringLiteral("Float32(") : QStringLiteral("Float64(");
            KEL_Unit* unit = Completed(MakeUnit(KEL_SPoint_GetValueType()), [&](KEL_Unit* made, ErrorWatch& watch) {
                // A distance of 2 gives the range -2 to 3 on both axes: the offsets run from -2 to
                // 2 and the upper end lies one past the last. As both axes are equal, the order of
                // x and y does not matter here.
                watch.Try([&] { KEL_GeometricUnit_SetRangeAsDPoint(made, -d, -d, d + 1, d + 1); });
            });
            // The reason has been shown by then. The items below need the unit as parent and
            // domain, so nothing more can be made and the dialog stays open.
            if (!unit)
                return false;
            // The distances are whole numbers and use the library's default uint32 unit; the
            // weights use the default unit of the chosen type. No units of their own are added to
            // the configuration.
            const KEL_Unit* distUnit =
                KelSession::Call([] { return KEL_GetDefaultUnit(KEL_UInt32Unit_GetStaticClass()); });
            const KEL_Unit* weightUnit =
                KelSession::Call([&] { return KEL_GetDefaultUnit(KEL_UnitClass_Find(weightType)); });
            // Each item is attempted even when an earlier one could not be made.
            MakeDataItem(unit, "DistMatrX", distUnit,
                         DistMatrRule(KelSession::FullName(AsItem(unit)), TypeName(ValueTypeOf(distUnit)), ColFirst()));
            MakeDataItem(unit, "AbsWeight", weightUnit, AbsWeightRule(d, f));
            MakeDataItem(unit, "RelWeight", weightUnit, RelWeightRule(f));
            // The wizard closes with the unit even when one of the items was refused; that error
            // has been shown and the other items remain.
            Finish(unit);
            return true;
        });
}

} // namespace kel
