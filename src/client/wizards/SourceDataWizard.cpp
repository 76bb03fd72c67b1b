/*
 * Runs the dialog that creates tree items for an external source: an ascii grid, a shapefile, a
 * dBASE file, an ODBC database or a table of one. The constructor builds the page of one Kind,
 * whose reason and commit functions stand behind the OK button. A changed file or database goes
 * through OnStorageChanged to a probe, a temporary item bound to the source, and what it tells
 * limits the choices offered. Commit makes the container and its data items, and Settle keeps them
 * as the result or marks them for deletion. For a table, Start must run first, because it lists
 * the tables.
 */
#include "client/wizards/SourceDataWizard.h"

#include "client/app/ClientState.h"
#include "client/app/Configuration.h"
#include "client/app/ItemHelpers.h"
#include "client/views/ItemKinds.h"
#include "client/wizards/ItemComposers.h"
#include "client/wizards/ParseResultContext.h"
#include "client/wizards/Questions.h"
#include "client/wizards/UnitWizard.h"
#include "core/api/Objects.h"
#include "storage/api/OdbcNames.h"
#include "tree/api/DataItems.h"
#include "tree/api/StorageManager.h"
#include "tree/units/api/Units.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace kel {

namespace {

using T = UnitWizard::UnitType;
constexpr auto Bit = UnitWizard::Bit;
constexpr int UnitRole = Qt::UserRole + 1;
constexpr uint32_t UndefinedCount = 0xFFFFFFFFu;
constexpr const char* ProbeUnitName = "SDC_TempDomainUnit";
constexpr const char* ProbeItemName = "SDC_TempItem";
// The columns of the configured list: name, type, values unit, then the key or the sort order.
constexpr int UnitNameColumn = 2;
constexpr int MarkColumn = 3;

using Types = std::vector<const KEL_ValueClass*>;

const KEL_ValueClass* ValueType(const KEL_TreeItem* item) {
    return ValueTypeOf(AsUnit(item));
}

// A null type matches nothing, so an item without a value type drops out of a choice.
bool OneOf(const KEL_ValueClass* type, const Types& types) {
    return type && std::find(types.begin(), types.end(), type) != types.end();
}

Types TableUnitTypes() {
    return KelSession::Call([] {
        return Types{KEL_UInt32_GetValueType(), KEL_UInt16_GetValueType(), KEL_UInt8_GetValueType()};
    });
}

Types NumberTypes() {
    return KelSession::Call([] {
        return Types{KEL_UInt32_GetValueType(),  KEL_Int32_GetValueType(),  KEL_UInt16_GetValueType(),
                     KEL_Int16_GetValueType(),   KEL_UInt8_GetValueType(),  KEL_Int8_GetValueType(),
                     KEL_Float32_GetValueType(), KEL_Float64_GetValueType()};
    });
}

Types PointTypes(bool integral) {
    return KelSession::Call([&] {
        Types types{KEL_FPoint_GetValueType(), KEL_DPoint_GetValueType()};
        if (integral)
            types.insert(types.begin(), {KEL_SPoint_GetValueType(), KEL_IPoint_GetValueType()});
        return types;
    });
}

QString LowerTypeName(const KEL_ValueClass* type) {
    return type ? QString::fromUtf8(KelSession::Call([&] { return KEL_ValueType_GetName(type); })).toLower()
                : QString();
}

/// The rows and columns that a grid unit spans; a unit without a range spans from the lowest to the highest
/// number, which takes 64 bits.
std::pair<int64_t, int64_t> GridSize(const KEL_Unit* unit) {
    // The first operand is widened before the subtraction: a range from -2147483648 to 2147483647
    // gives 4294967295, which would overflow an int. The position is lost on purpose of the
    // comparison: rows 10 to 110 and rows 0 to 100 both span 100.
    int32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    KelSession::Call([&] { KEL_GeometricUnit_GetRangeAsIPoint(unit, &r0, &c0, &r1, &c1); });
    return {std::abs(int64_t(r1) - r0), std::abs(int64_t(c1) - c0)};
}

/// The element count of a unit; -1 when it is not known. The count of a unit that fails is an error.
int64_t CountOf(const KEL_Unit* unit) {
    if (!unit)
        return -1;
    // The count that marks "undefined" becomes -1; other counts are widened, so 3,000,000,000
    // stays positive. Callers can therefore test for a known count with `>= 0`, and an empty unit
    // with count 0 is known.
    const uint32_t count = KelSession::Call([&] { return KEL_Unit_GetCount(unit); });
    return count == UndefinedCount ? -1 : int64_t(count);
}

/// CountOf for a choice among units: a unit that fails, whose count is an error, has no size to match.
int64_t CountOrUnknown(const KEL_Unit* unit) {
    try {
        return CountOf(unit);
    } catch (const LibraryError&) {
        return -1;
    }
}

std::vector<const KEL_TreeItem*> SubItems(const KEL_TreeItem* item) {
    std::vector<const KEL_TreeItem*> subs;
    for (const KEL_TreeItem* sub = KelSession::Call([&] { return KEL_TreeItem_GetFirstSubItem(item); }); sub;
         sub = KelSession::Call([&] { return KEL_TreeItem_GetNextItem(sub); }))
        subs.push_back(sub);
    return subs;
}

/// The columns of a table item: its data items, by name, with their lower-case value types.
std::vector<std::pair<QString, QString>> ColumnsOf(const KEL_TreeItem* table) {
    // Sub items that are not data items are left out. The type names are in lower case, which
    // AddColumn relies on when it compares a column's type with "string".
    std::vector<std::pair<QString, QString>> columns;
    for (const KEL_TreeItem* sub = KelSession::Call([&] { return KEL_TreeItem_GetFirstVisibleSubItem(table); }); sub;
         sub = KelSession::Call([&] { return KEL_TreeItem_GetNextVisibleItem(sub); }))
        if (AsDataItem(sub))
            columns.emplace_back(KelSession::Name(sub), LowerTypeName(ValueTypeOf(ValuesOf(sub))));
    return columns;
}

// The call runs through the caller's watch, so a refused storage does not raise here: the caller
// has to look at the watch afterwards.
void SetStorage(const KEL_TreeItem* item, const QString& name, const char* kind, bool readOnly, ErrorWatch& watch) {
    const QByteArray bytes = name.toUtf8();
    watch.Try(
        [&] { KEL_TreeItem_SetStorageManager(const_cast<KEL_TreeItem*>(item), bytes.constData(), kind, readOnly); });
}

/// A unit of the class under the scratch container, bound to the storage; null when the library refused.
const KEL_Unit* MakeProbe(KEL_TreeItem* scratch, const char* name, const KEL_UnitClass* cls, const QString& storage,
                          const char* kind, ErrorWatch& watch) {
    // Without a scratch container there is no probe and nothing is recorded in the watch. When
    // only the binding to the storage goes wrong the probe is still handed out, so callers test
    // the watch before they use what they read from it. The storage is bound read-only.
    KEL_Unit* probe = scratch ? watch.Try([&] { return KEL_CreateUnit(scratch, name, cls); }) : nullptr;
    if (probe)
        SetStorage(AsItem(probe), storage, kind, true, watch);
    return probe;
}

// Marks the item for deletion instead of destroying it directly. Callers read what they need from
// a probe before they hand its container over, and pass null when no container was made.
void Forget(KEL_TreeItem* scratch) {
    if (scratch)
        KelSession::Call([&] { KEL_TreeItem_SetAutoDelete(scratch); });
}

QTreeWidget* ColumnList(const QStringList& titles) {
    auto* list = new QTreeWidget;
    list->setRootIsDecorated(false);
    list->setHeaderLabels(titles);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(true);
    return list;
}

QString MissingFile(const QString& file) {
    return QLatin1Char('"') + file + QStringLiteral("\" does not exist");
}

/// Selects the row at the position, or the last when the list got shorter.
void SelectNear(QTreeWidget* list, int row) {
    const int count = list->topLevelItemCount();
    if (count == 0)
        return;
    // Keeps the selection near where it was after a row is taken out: with three rows, taking out
    // row 1 selects the former row 2, which now stands at 1; taking out row 2 selects row 1, the
    // new last one.
    list->setCurrentItem(list->topLevelItem(std::min(row, count - 1)));
}

} // namespace

SourceDataWizard::SourceDataWizard(Kind kind, const KEL_TreeItem* parent, Configuration& config, ClientState& state,
                                   ScratchMaker scratch, QWidget* owner)
    : QDialog(owner), m_Kind(kind), m_Parent(parent), m_Config(config), m_State(state), m_Scratch(std::move(scratch)) {
    setWindowTitle(QStringLiteral("Insert External Datalink"));
    BuildNameFields();
    switch (kind) {
    case Kind::AsciiGrid: m_Page = BuildAsciiGridPage(); break;
    case Kind::Shapefile: m_Page = BuildShapefilePage(); break;
    case Kind::Dbf: m_Page = BuildDbfPage(); break;
    case Kind::OdbcDatabase: m_Page = BuildOdbcDatabasePage(); break;
    case Kind::OdbcTable: m_Page = BuildOdbcTablePage(); break;
    }
    QPushButton* cancel = nullptr;
    QHBoxLayout* buttons = OkCancelHelpRow(m_Ok, cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Page.widget, 1);
    layout->addLayout(buttons);
    // The form is as tall as its page needs down to the last field, with the buttons below, and no shorter.
    const bool twoLists = kind == Kind::Dbf || kind == Kind::OdbcTable;
    layout->activate();
    setMinimumHeight(sizeHint().height());
    resize(twoLists ? 760 : 560, minimumHeight());

    // The same check runs after each change of a name field or a picked item, so the OK button
    // follows the state of the form.
    auto validate = [this] { guarded([&] { Validate(); }); };
    for (QLineEdit* edit : {m_Name, m_Label, m_Description})
        connect(edit, &QLineEdit::textChanged, this, validate);
    for (PickField* field : {m_Domain, m_Values, m_Attribute})
        if (field)
            connect(field, &PickField::changed, this, validate);
    connect(m_Ok, &QPushButton::clicked, this, [this] { guarded([&] { Commit(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The database page is left out because it wires its field itself: there a changed text clears
    // the known state and the probe waits until editing is finished.
    if (m_File && kind != Kind::OdbcDatabase)
        connect(m_File, &QLineEdit::textChanged, this, [this] { guarded([&] { OnStorageChanged(); }); });
    // The table page has no file field, which OnStorageChanged reads, and gets its contents from
    // Start instead. For the other pages this first call brings the fields into the state that
    // belongs to an empty file name.
    if (kind != Kind::OdbcTable)
        OnStorageChanged();
    Validate();
}

// The table scratch lives as long as the wizard, unlike those of the other probes, because
// m_ListedTables points at items below it.
SourceDataWizard::~SourceDataWizard() {
    Forget(m_TableScratch);
}

void SourceDataWizard::BuildNameFields() {
    m_Name = new QLineEdit;
    m_Name->setObjectName(QStringLiteral("name"));
    m_Label = new QLineEdit;
    m_Description = new QLineEdit;
}

namespace {

void AddNameRows(QFormLayout* form, QLineEdit* name, QLineEdit* label, QLineEdit* description) {
    form->addRow(QStringLiteral("&Name:"), name);
    form->addRow(QStringLiteral("&Label:"), label);
    form->addRow(QStringLiteral("&Description:"), description);
}

} // namespace

void SourceDataWizard::PresetName(const QString& name) {
    m_Name->setText(name);
}

// Setting the text runs the probe through textChanged, so the columns are listed by the time this
// returns. A preset file cannot be changed in the form, and CommitDbf then insists on a key
// column. An empty path undoes the preset. Pages without a file field ignore the call.
void SourceDataWizard::PresetDbfFile(const QString& path) {
    if (!m_File)
        return;
    m_File->setText(path);
    m_DbfPreset = !path.isEmpty();
    m_FileButton->setVisible(!m_DbfPreset);
    m_File->setReadOnly(m_DbfPreset);
}

void SourceDataWizard::PresetDomainUnit(const KEL_TreeItem* unit) {
    if (!m_Domain)
        return;
    // Hiding the browse button fixes the unit, and ProbeDbf goes by that button when it decides
    // whether to clear the domain. A null unit clears the field and brings the button back.
    m_Domain->SetItem(unit);
    m_Domain->Browse()->setVisible(unit == nullptr);
}

// Listing the tables connects to the database, so it waits for this call rather than happening in
// the constructor. Execute makes the call itself.
void SourceDataWizard::Start() {
    if (m_Kind == Kind::OdbcTable)
        ListTables();
    Validate();
}

bool SourceDataWizard::Execute() {
    Start();
    // The parent and the offered units are items of the loaded configuration: a reopen closes the wizard first.
    ModalFormScope registered(&m_State, this);
    return exec() == QDialog::Accepted;
}

// ---- pages

void SourceDataWizard::AddStorageRow(QFormLayout* form, const QString& caption, const QString& title,
                                     const QString& filter) {
    m_File = new QLineEdit;
    m_FileButton = BrowseButton();
    AddFileRow(form, caption, m_File, m_FileButton);
    connect(m_FileButton, &QPushButton::clicked, this, [this, title, filter] {
        const QString chosen = QFileDialog::getOpenFileName(this, title, m_File->text(), filter);
        if (chosen.isEmpty())
            return;
        // setText sends textChanged but not editingFinished. The database page probes on the
        // latter, so it is sent by hand below, once the text is in place.
        m_File->setText(chosen);
        // A chosen file is entered as a whole.
        emit m_File->editingFinished();
    });
}

WizardPage SourceDataWizard::BuildAsciiGridPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    AddStorageRow(form, QStringLiteral("&Grid file:"), QStringLiteral("Select ascii grid..."),
                  QStringLiteral("Ascii grid files (*.asc)"));
    m_Domain = new PickField;
    m_Values = new PickField;
    m_UseAttribute = new QCheckBox(QStringLiteral("&Configure attribute of ascii grid"));
    m_Attribute = new PickField;
    form->addRow(QStringLiteral("&Domain unit:"), m_Domain);
    form->addRow(QStringLiteral("&Values unit:"), m_Values);
    form->addRow(QString(), m_UseAttribute);
    form->addRow(QStringLiteral("Da&taitem:"), m_Attribute);
    AddNameRows(form, m_Name, m_Label, m_Description);

    // The file's size is read anew at each pick. The answer is a text with the reason when the
    // file is missing or cannot be read, and otherwise an offer of the units that span the same
    // rows and columns.
    m_Domain->SetOffering([this]() -> std::variant<QString, PickOffer> {
        if (!QFileInfo(ResolvedFile()).isFile())
            return MissingFile(m_File->text());
        // A probe bound to the file tells its rows and columns; it goes as soon as it has been read.
        ErrorWatch watch;
        const KEL_UnitClass* cls = KelSession::Call([] { return KEL_IPointUnit_GetStaticClass(); });
        auto* parent = const_cast<KEL_TreeItem*>(m_Parent.Item());
        const KEL_Unit* probe = MakeProbe(parent, "_SDC_TempAsciiGridHolder", cls, ResolvedFile(), "asc", watch);
        if (!probe)
            return watch.Text();
        const auto size = watch.Try([&] { return GridSize(probe); });
        // The size is copied out before the probe goes, and the probe goes before the watch is
        // looked at, so it is dropped on the path with an error as well.
        Forget(const_cast<KEL_TreeItem*>(AsItem(probe)));
        if (watch.HasNew())
            return watch.Text();
        PickOffer offer;
        offer.columns = {FullNameColumn(), RangeColumn(), NrElementsColumn(), ProjectionColumn()};
        // The value type is tested first, so the range is asked of point units alone. A unit of
        // 100 by 200 cells matches a file of that size wherever its origin lies.
        offer.candidates = CollectUnits({m_Config.GeographyContainer()}, [&](const KEL_TreeItem* item) {
            return OneOf(ValueType(item), {KelSession::Call([] { return KEL_SPoint_GetValueType(); }),
                                           KelSession::Call([] { return KEL_IPoint_GetValueType(); })}) &&
                   GridSize(AsUnit(item)) == size;
        });
        offer.make = [this] { return NewUnit(0, int(T::Grid)); };
        return offer;
    });
    // The values unit is not tied to the size of the grid, so all numeric units are offered
    // without a count, and a new one may be a table, quantity or code unit.
    m_Values->SetOffering([this]() -> std::variant<QString, PickOffer> {
        PickOffer offer = UnitOffer(NumberTypes(), false, {NameColumn(), ValueTypeColumn(), MetricColumn()});
        offer.make = [this] { return NewUnit(Bit(T::Table) | Bit(T::Quantity) | Bit(T::Code), int(T::None)); };
        return offer;
    });
    m_Attribute->SetOffering([this]() -> std::variant<QString, PickOffer> {
        // The data items whose values are cells of the grid: each row names a cell. A unit lists the data items
        // that have met it, so every data item of the configuration meets its units first, also those in parts of
        // the tree that nothing has shown yet.
        const KEL_Unit* domain = AsUnit(m_Domain->Item());
        if (domain)
            KelSession::Call([&] { item::MeetUnits(KEL_TreeItem_GetRoot(AsItem(domain))); });
        PickOffer offer;
        offer.columns = {NameColumn(), DomainUnitColumn(), ValuesUnitColumn()};
        // Without a domain the count is 0, the loop does not run and the offer has no candidates.
        const uint32_t n = domain ? KelSession::Call([&] { return KEL_Unit_GetNrDataItemsIn(domain); }) : 0;
        for (uint32_t i = 0; i != n; ++i)
            if (const KEL_TreeItem* item = KelSession::Call([&] { return KEL_Unit_GetDataItemIn(domain, i); }))
                offer.candidates.push_back(item);
        return offer;
    });
    // The attribute depends on two things, a chosen domain and the check box, and either can
    // change first. Both handlers therefore test both before they enable the field.
    connect(m_Domain, &PickField::changed, this, [this] {
        m_UseAttribute->setEnabled(m_Domain->Item() != nullptr);
        m_Attribute->setEnabled(m_Domain->Item() && m_UseAttribute->isChecked());
    });
    connect(m_UseAttribute, &QCheckBox::toggled, this, [this](bool on) {
        m_Attribute->setEnabled(on && m_Domain->Item());
        // Ticking the box adds a requirement and unticking it removes one, so the OK button has to
        // be judged again.
        guarded([&] { Validate(); });
    });
    m_UseAttribute->setEnabled(false);
    m_Attribute->setEnabled(false);

    WizardPage result{page, {}, [this] { return CommitAsciiGrid(); }};
    result.reason = [this]() -> QString {
        if (!QFileInfo(ResolvedFile()).isFile())
            return MissingFile(m_File->text());
        if (!m_Domain->Item())
            return QStringLiteral("Invalid Domain Unit");
        if (!m_Values->Item())
            return QStringLiteral("Invalid Values Unit");
        // A box can be ticked and yet disabled, when the domain was cleared after the tick, so
        // both are asked. CommitAsciiGrid uses the same test, and the two must stay alike or an
        // attribute could be made that was not checked here.
        if (m_UseAttribute->isChecked() && m_UseAttribute->isEnabled()) {
            if (!m_Attribute->Item())
                return QStringLiteral("Invalid attribute");
            // The attribute's item is made beside the grid's container: an item of its name there would be taken
            // over, its rule and units replaced by the attribute's.
            const QString attrName = m_Name->text() + QStringLiteral("_attr");
            if (!CheckItemName(m_Parent.Item(), attrName).isEmpty())
                return QLatin1Char('"') + attrName + QStringLiteral("\" already exists");
        }
        return {};
    };
    return result;
}

WizardPage SourceDataWizard::BuildShapefilePage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    AddStorageRow(form, QStringLiteral("&Shape file:"), QStringLiteral("Select shape file..."),
                  QStringLiteral("Shape files (*.shp)"));
    m_Domain = new PickField;
    m_Values = new PickField;
    form->addRow(QStringLiteral("&Domain unit:"), m_Domain);
    form->addRow(QStringLiteral("&Values unit:"), m_Values);
    AddNameRows(form, m_Name, m_Label, m_Description);

    m_Domain->SetOffering([this]() -> std::variant<QString, PickOffer> {
        // The offering runs at the pick, so it sees the count of the last probe: after a shapefile
        // of 250 shapes the units with 250 elements are offered, and a new unit is preset to 250.
        PickOffer offer = UnitOffer(TableUnitTypes(), false, {NameColumn(), NrElementsColumn()}, m_Count);
        offer.make = [this] { return NewUnit(Bit(T::Table), int(T::Table), nullptr, m_Count, true); };
        // CommitShapefile writes DialogData on the chosen unit, so a value already there would be
        // replaced; this asks before that can happen. Declining rejects the choice.
        offer.accept = [this](const KEL_TreeItem* unit) {
            const bool configured =
                !PropertyText(unit, "DialogData").isEmpty() || FindSubItem(unit, QStringLiteral("ExternalKeyData"));
            return !configured ||
                   AskQuestion(this,
                               QStringLiteral("You have selected a unit that already has it's DialogData property or "
                                              "ExternalKeyData configured.\r\nContinuing may cause undesired "
                                              "sideeffects.\r\nContinue?"),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        };
        return offer;
    });
    m_Values->SetOffering([this]() -> std::variant<QString, PickOffer> {
        // Arcs and polygons are sequences of floating-point coordinates; points may also be integral.
        PickOffer offer = UnitOffer(PointTypes(m_ShapeKind == ShapeKind::Point), true,
                                    {NameColumn(), ValueTypeColumn(), ProjectionColumn(), FormatColumn()});
        // New shape units go to the geography container, the place where this offer looks for its
        // candidates. The -1 leaves the new unit without a preset count.
        offer.make = [this] { return NewUnit(Bit(T::Shape), int(T::Shape), m_Config.GeographyContainer(), -1, true); };
        return offer;
    });
    WizardPage result{page, {}, [this] { return CommitShapefile(); }};
    result.reason = [this]() -> QString {
        if (!m_Domain->Item())
            return QStringLiteral("Invalid Domain Unit");
        if (!m_Values->Item())
            return QStringLiteral("Invalid Values Unit");
        return {};
    };
    return result;
}

QWidget* SourceDataWizard::BuildColumnLists(QFormLayout* form, const QStringList& configuredTitles) {
    m_Available = ColumnList({QStringLiteral("Name"), QStringLiteral("Type")});
    m_Configured = ColumnList(configuredTitles);
    m_Configured->setContextMenuPolicy(Qt::CustomContextMenu);
    m_Add = new QPushButton(QStringLiteral(">"));
    m_Remove = new QPushButton(QStringLiteral("<"));
    for (QPushButton* b : {m_Add, m_Remove})
        b->setFixedWidth(32);
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(m_Add);
    moves->addWidget(m_Remove);
    moves->addStretch();
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto column = [](const QString& caption, QTreeWidget* list) {
        auto* layout = new QVBoxLayout;
        auto* label = new QLabel(caption);
        label->setBuddy(list);
        layout->addWidget(label);
        layout->addWidget(list, 1);
        return layout;
    };
    row->addLayout(column(QStringLiteral("A&vailable columns:"), m_Available), 2);
    row->addLayout(moves);
    row->addLayout(column(QStringLiteral("C&onfigured as items:"), m_Configured), 4);
    form->addRow(box);

    // The move buttons follow the current row of their own list, so they are disabled while that
    // list has no current row, as at the start.
    auto refresh = [this] {
        m_Add->setEnabled(m_Available->currentItem() != nullptr);
        m_Remove->setEnabled(m_Configured->currentItem() != nullptr);
    };
    connect(m_Available, &QTreeWidget::currentItemChanged, this, refresh);
    connect(m_Configured, &QTreeWidget::currentItemChanged, this, refresh);
    connect(m_Add, &QPushButton::clicked, this, [this] { guarded([&] { AddColumn(); }); });
    connect(m_Remove, &QPushButton::clicked, this, [this] { guarded([&] { RemoveColumn(); }); });
    connect(m_Configured, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        guarded([&] {
            QTreeWidgetItem* row = m_Configured->itemAt(at);
            if (!row)
                return;
            // The clicked row becomes the current one, so the selection shows which row the menu
            // works on. A click below the last row finds no item and opens no menu.
            m_Configured->setCurrentItem(row);
            if (QMenu* menu = RowMenu(m_Configured->indexOfTopLevelItem(row)))
                menu->exec(m_Configured->viewport()->mapToGlobal(at));
        });
    });
    refresh();
    return box;
}

WizardPage SourceDataWizard::BuildDbfPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    AddStorageRow(form, QStringLiteral("d&Base file:"), QStringLiteral("Select dBASE file..."),
                  QStringLiteral("dBASE files (*.dbf)"));
    m_Domain = new PickField;
    form->addRow(QStringLiteral("&Domain unit:"), m_Domain);
    BuildColumnLists(
        form, {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Values unit"), QStringLiteral("Key")});
    AddNameRows(form, m_Name, m_Label, m_Description);

    // The count is read when the field is browsed, not when the page is built, so the offer
    // belongs to the file that was probed last.
    m_Domain->SetOffering([this]() -> std::variant<QString, PickOffer> { return TableDomainOffer(m_Count); });
    WizardPage result{page, {}, [this] { return CommitDbf(); }};
    result.reason = [this] { return TableColumnsReason(); };
    return result;
}

WizardPage SourceDataWizard::BuildOdbcDatabasePage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    AddStorageRow(form, QStringLiteral("Data&base:"), QStringLiteral("Select MS Access file..."),
                  QStringLiteral("MS Access files (*.mdb)"));
    m_File->setPlaceholderText(QStringLiteral("DSN or connection string"));
    AddNameRows(form, m_Name, m_Label, m_Description);

    // Each probe connects to the database, so the text is probed once it has been entered, not at every key.
    connect(m_File, &QLineEdit::textChanged, this, [this] {
        m_HasTables = false;
        guarded([&] { Validate(); });
    });
    // Editing can finish more than once for the same text, by Return and then by leaving the
    // field. The flag spares a database that has shown its tables a second connection; one that
    // has not is tried again.
    connect(m_File, &QLineEdit::editingFinished, this, [this] {
        if (!m_HasTables)
            guarded([&] { OnStorageChanged(); });
    });
    WizardPage result{page, {}, [this] { return CommitOdbcDatabase(); }};
    result.reason = [this]() -> QString { return m_HasTables ? QString() : QStringLiteral("No tables configured"); };
    return result;
}

WizardPage SourceDataWizard::BuildOdbcTablePage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    m_TableTypes = new QTabBar;
    m_Tables = new QListWidget;
    m_TablesNote = new QLabel;
    m_TablesNote->setVisible(false);
    auto* tables = new QVBoxLayout;
    tables->setSpacing(0);
    tables->addWidget(m_TableTypes);
    tables->addWidget(m_Tables);
    tables->addWidget(m_TablesNote);
    auto* tablesLabel = new QLabel(QStringLiteral("&Table:"));
    tablesLabel->setBuddy(m_Tables);
    form->addRow(tablesLabel, tables);
    m_Domain = new PickField;
    m_Domain->setEnabled(false);
    form->addRow(QStringLiteral("&Domain unit:"), m_Domain);
    BuildColumnLists(form, {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Values unit"),
                            QStringLiteral("Sort order")});
    AddNameRows(form, m_Name, m_Label, m_Description);
    m_Tables->setMaximumHeight(120);

    connect(m_TableTypes, &QTabBar::currentChanged, this, [this](int tab) { guarded([&] { ShowTablesOfType(tab); }); });
    connect(m_Tables, &QListWidget::currentRowChanged, this, [this] { guarded([&] { OnTableSelected(); }); });
    m_Domain->SetOffering([this]() -> std::variant<QString, PickOffer> {
        const int row = m_Tables->currentRow();
        // The list rows and m_ListedTables are filled together, so a row number serves as an index
        // in both.
        const KEL_TreeItem* table = row < 0 ? nullptr : m_ListedTables[size_t(row)];
        const std::vector<const KEL_TreeItem*> subs = table ? SubItems(table) : std::vector<const KEL_TreeItem*>{};
        if (subs.empty() || !AsDataItem(subs.front()))
            return QStringLiteral("Invalid Domain Unit");
        // The domain of the table's first sub item gives the number of rows. The filter gets -1
        // when that is 0 or unknown, so all table units are offered, whereas a new unit gets the
        // count as found: an empty table offers units of any size, but presets 0 for a new one.
        const int64_t count = CountOf(DomainOf(subs.front()));
        return TableDomainOffer(count > 0 ? count : -1, count);
    });
    WizardPage result{page, {}, [this] { return CommitOdbcTable(); }};
    result.reason = [this] { return TableColumnsReason(); };
    return result;
}

// `offered` filters the existing units and `made` presets a new one. They are separate because a
// count of 0 should not narrow the list, and -1 switches off either.
PickOffer SourceDataWizard::TableDomainOffer(int64_t offered, int64_t made) {
    PickOffer offer =
        UnitOffer(TableUnitTypes(), false, {NameColumn(), NrElementsColumn(), ValueTypeColumn()}, offered);
    offer.make = [this, made] { return NewUnit(Bit(T::Table), int(T::Table), nullptr, made); };
    return offer;
}

QString SourceDataWizard::TableColumnsReason() const {
    if (!m_Domain->Item())
        return QStringLiteral("Invalid Domain Unit");
    if (m_Configured->topLevelItemCount() == 0)
        return QStringLiteral("No columns configured as items");
    return {};
}

// ---- probes

void SourceDataWizard::OnStorageChanged() {
    // The name is proposed once, when the field is still empty, so a typed name is kept when the
    // file changes. "roads.2020.shp" proposes "roads.2020", since the last suffix alone is cut
    // off.
    const QString text = ResolvedFile();
    const bool isFile = !m_File->text().isEmpty() && QFileInfo(text).isFile();
    if (isFile && m_Name->text().isEmpty())
        m_Name->setText(QFileInfo(text).completeBaseName());
    switch (m_Kind) {
    case Kind::AsciiGrid: ProbeAsciiGrid(); break;
    case Kind::Shapefile: ProbeShapefile(); break;
    case Kind::Dbf: ProbeDbf(); break;
    case Kind::OdbcDatabase: ProbeDatabase(); break;
    case Kind::OdbcTable: break;
    }
    Validate();
}

void SourceDataWizard::ProbeAsciiGrid() {
    // The size is learnt when the domain is picked; a new file only clears the domain.
    const bool exists = QFileInfo(ResolvedFile()).isFile();
    // A domain was chosen for the size of the former file, so it must not stay for a new one.
    m_Domain->SetItem(nullptr);
    m_Domain->setEnabled(exists);
    m_Domain->setToolTip(exists ? QString() : MissingFile(m_File->text()));
}

void SourceDataWizard::ProbeShapefile() {
    // Both are reset before the file is looked at, so a name that is no file, as while it is being
    // typed, leaves the fields disabled without a notice.
    m_Count = -1;
    m_ShapeKind = ShapeKind::Unknown;
    const QString file = ResolvedFile();
    if (QFileInfo(file).isFile()) {
        ErrorWatch watch;
        KEL_TreeItem* scratch = m_Scratch ? m_Scratch() : nullptr;
        const KEL_UnitClass* cls = KelSession::Call([] { return KEL_UInt32Unit_GetStaticClass(); });
        if (const KEL_Unit* probe = MakeProbe(scratch, ProbeUnitName, cls, file, "shp", watch)) {
            const int64_t count = watch.Try([&] { return CountOf(probe); });
            // An error on the way makes the count unknown even when a number came back, because
            // Try answers 0 for a call that failed and that would pass for an empty file.
            m_Count = watch.HasNew() ? -1 : count;
            const KEL_TreeItem* range =
                watch.Try([&] { return FindSubItem(AsItem(probe), QStringLiteral("ShapeRange")); });
            m_ShapeKind = range ? ShapeKindOfFormat(PropertyText(range, "Format")) : ShapeKind::Unknown;
        }
        // The probe is dropped before a notice is shown, since both results have been copied into
        // members by now.
        Forget(scratch);
        if (m_Count < 0)
            ShowNotice(this, QStringLiteral("Unable to determine the number of elements in the shapefile."));
        else if (m_ShapeKind == ShapeKind::Unknown || m_ShapeKind == ShapeKind::Other) {
            // A kind that was recognised but cannot be used is treated as unknown, so the test
            // below has one case to exclude.
            m_ShapeKind = ShapeKind::Unknown;
            ShowNotice(this, QStringLiteral("Unable to determine the type of elements in the shapefile."));
        }
    }
    // A count of 0 is known and lets the fields open. The domain depends on the count and the
    // values unit on the kind of shape, so both are cleared whenever the file changes.
    const bool known = m_Count >= 0 && m_ShapeKind != ShapeKind::Unknown;
    for (PickField* field : {m_Domain, m_Values}) {
        field->SetItem(nullptr);
        field->setEnabled(known);
    }
}

// Reads the row count and the columns of the file into the left-hand list. The columns are read
// after the count has proved known, so a file that cannot be counted leaves both lists empty.
void SourceDataWizard::ProbeDbf() {
    m_Count = -1;
    ResetColumns();
    const QString file = ResolvedFile();
    if (QFileInfo(file).isFile()) {
        ErrorWatch watch;
        KEL_TreeItem* scratch = m_Scratch ? m_Scratch() : nullptr;
        const KEL_UnitClass* cls = KelSession::Call([] { return KEL_UInt32Unit_GetStaticClass(); });
        if (const KEL_Unit* probe = MakeProbe(scratch, ProbeUnitName, cls, file, "dbf", watch)) {
            const int64_t count = watch.Try([&] { return CountOf(probe); });
            m_Count = watch.HasNew() ? -1 : count;
            if (m_Count >= 0)
                for (const auto& [name, type] : watch.Try([&] { return ColumnsOf(AsItem(probe)); })) {
                    // The column's own type is remembered, because its row in the configured list
                    // shows the type of the values unit instead and RemoveColumn has to put the
                    // original back.
                    m_ColumnTypes[name] = type;
                    m_Available->addTopLevelItem(new QTreeWidgetItem(QStringList{name, type}));
                }
        }
        Forget(scratch);
        if (m_Count < 0)
            ShowNotice(this, QStringLiteral("Unable to determine the number of rows in the dBASE file."));
    }
    // A domain fixed by PresetDomainUnit has its button hidden and so survives a new file. The
    // button also counts as not visible before the wizard is shown, so presets made up to then are
    // kept in whichever order they are given.
    if (m_Domain->Browse()->isVisible())
        m_Domain->SetItem(nullptr);
    m_Domain->setEnabled(m_Count >= 0);
    SelectNear(m_Available, 0);
}

QString SourceDataWizard::ResolvedFile() const {
    // The typed name is stored as it stands: the created item, which lies under the parent, resolves it against the
    // parent's configuration. The checks and the probes, which lie elsewhere, look at the file that it stands for.
    const QString text = m_File->text();
    if (text.isEmpty() || !m_Parent.Item())
        return text;
    const QByteArray bytes = text.toUtf8();
    ErrorWatch watch;
    const QString full = OwnedIString(watch.Try([&] {
                             return KEL_TreeItem_GetFullStorageName(m_Parent.Item(), bytes.constData());
                         })).Text();
    // A name that cannot be resolved yet (a placeholder half typed) stands for no file.
    return watch.HasNew() ? QString() : full;
}

QString SourceDataWizard::StorageName() const {
    if (m_Kind == Kind::OdbcTable) {
        // The database's own name is already complete: the "!" keeps a folder from being put in front of it.
        const QString name =
            QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetAssociatedFilename(m_Parent.Item()); }));
        // The mark is added once: "cities" becomes "!cities", and "!cities" stays as it is.
        return name.startsWith(QLatin1Char('!')) ? name : QLatin1Char('!') + name;
    }
    return m_Kind == Kind::OdbcDatabase ? SplitConnectionString(m_File->text()).storageName : m_File->text();
}

void SourceDataWizard::SetCredentials(const KEL_TreeItem* item) const {
    // The user and password stay out of the storage name, which pages and messages show.
    QString user, password;
    // A table takes its credentials from the database item it lies under, a database from the
    // typed connection string. Empty ones are not written, so an item gets no blank UserName or
    // Password of its own.
    if (m_Kind == Kind::OdbcTable) {
        user = PropertyText(m_Parent.Item(), "UserName");
        password = PropertyText(m_Parent.Item(), "Password");
    } else {
        const ConnectionParts parts = SplitConnectionString(m_File->text());
        user = parts.userName;
        password = parts.password;
    }
    if (!user.isEmpty())
        SetPropertyText(item, "UserName", user);
    if (!password.isEmpty())
        SetPropertyText(item, "Password", password);
}

void SourceDataWizard::ProbeDatabase() {
    // Cleared first, so that an empty text or a refused connection leaves the page without tables
    // and the OK button disabled.
    m_HasTables = false;
    if (m_File->text().trimmed().isEmpty())
        return;
    ErrorWatch watch;
    KEL_TreeItem* scratch = m_Scratch ? m_Scratch() : nullptr;
    const KEL_TreeItem* probe =
        scratch ? watch.Try([&] { return KEL_CreateTreeItem(scratch, ProbeItemName); }) : nullptr;
    if (probe) {
        // Sync mode, credentials and storage are all set before the first sub item is asked for,
        // which is the call whose answer decides whether there are tables.
        SetPropertyText(probe, "SyncMode", QStringLiteral("AllTables"));
        SetCredentials(probe);
        SetStorage(probe, StorageName(), "odbc", true, watch);
        // Try answers false when the call fails, so a failed connection and a database without
        // tables end alike; the notice below tells them apart by the watch.
        m_HasTables = watch.Try([&] { return KEL_TreeItem_GetFirstSubItem(probe) != nullptr; });
    }
    Forget(scratch);
    if (!m_HasTables)
        ShowNotice(this,
                   watch.HasNew() ? watch.Text() : QStringLiteral("Unable to detect any tables in the database."));
}

void SourceDataWizard::ListTables() {
    // The new scratch is made before the former one is dropped. The listed tables lie below the
    // former one, so their pointers are cleared right after it.
    Forget(std::exchange(m_TableScratch, m_Scratch ? m_Scratch() : nullptr));
    m_ListedTables.clear();
    {
        // Removing tabs changes the current one, and each change would list tables again from a
        // half-emptied bar. The block ends with this scope, before the new tabs are added.
        QSignalBlocker block(m_TableTypes);
        while (m_TableTypes->count() > 0)
            m_TableTypes->removeTab(0);
    }
    ErrorWatch watch;
    const KEL_TreeItem* list =
        m_TableScratch ? watch.Try([&] { return KEL_CreateTreeItem(m_TableScratch, ProbeItemName); }) : nullptr;
    QStringList types;
    if (list) {
        SetPropertyText(list, "SyncMode", QStringLiteral("AllTables"));
        SetCredentials(list);
        SetStorage(list, StorageName(), "odbc", true, watch);
        for (const KEL_TreeItem* table : watch.Try([&] { return SubItems(list); })) {
            const QString type = PropertyText(table, "TableType");
            // One tab for each different table type, in the order in which the types are first
            // met.
            if (!types.contains(type))
                types << type;
        }
    }
    if (watch.HasNew())
        m_State.DispError(watch.Text());
    m_Tables->setVisible(!types.isEmpty());
    m_TablesNote->setVisible(types.isEmpty());
    m_TablesNote->setText(types.isEmpty() ? QStringLiteral("No known tabletypes were found in the selected database.")
                                          : QString());
    for (const QString& type : types)
        m_TableTypes->addTab(type);
    // Called directly as well, because without any type there is no tab to send a signal; -1 then
    // empties the table list and the column lists.
    ShowTablesOfType(types.isEmpty() ? -1 : 0);
}

void SourceDataWizard::ShowTablesOfType(int tab) {
    // m_ListedTables and the list rows must stay in step, so both are emptied here and then filled
    // in one loop. Signals stay blocked meanwhile, since OnTableSelected uses the row as an index
    // into m_ListedTables.
    m_ListedTables.clear();
    QSignalBlocker block(m_Tables);
    m_Tables->clear();
    const KEL_TreeItem* list =
        m_TableScratch ? FindSubItem(m_TableScratch, QString::fromLatin1(ProbeItemName)) : nullptr;
    if (tab >= 0 && list)
        for (const KEL_TreeItem* table : SubItems(list))
            if (PropertyText(table, "TableType") == m_TableTypes->tabText(tab)) {
                m_ListedTables.push_back(table);
                m_Tables->addItem(KelSession::Name(table));
            }
    // From here a changed row may be reported again: setting row 0 runs OnTableSelected through
    // the signal. An empty list has no row to change, so it is called directly to clear the
    // columns of the former table.
    block.unblock();
    if (m_Tables->count() > 0)
        m_Tables->setCurrentRow(0);
    else
        OnTableSelected();
}

void SourceDataWizard::OnTableSelected() {
    const int row = m_Tables->currentRow();
    const KEL_TreeItem* table = row < 0 ? nullptr : m_ListedTables[size_t(row)];
    // Columns and domain belong to the former table and go also when no table is selected.
    ResetColumns();
    m_Domain->SetItem(nullptr);
    m_Domain->setEnabled(table != nullptr);
    if (table) {
        // Unlike the name proposed for a file, this replaces what is in the field, so each newly
        // selected table gives its own name.
        m_Name->setText(KelSession::Name(table));
        for (const auto& [name, type] : ColumnsOf(table)) {
            m_ColumnTypes[name] = type;
            m_Available->addTopLevelItem(new QTreeWidgetItem(QStringList{name, type}));
        }
        SelectNear(m_Available, 0);
    }
    Validate();
}

// ---- the two column lists

void SourceDataWizard::ResetColumns() {
    // The four belong together: the sort clause refers to configured rows by number, and the types
    // to columns by name. Clearing one without the others would leave numbers or names that match
    // nothing.
    m_Available->clear();
    m_Configured->clear();
    m_ColumnTypes.clear();
    m_Sort = SortClause();
}

// Builds the common part of an offer, to which the caller adds `make` and, where needed, `accept`.
// A negative count means any size. With a count of 250, a unit of another size, of unknown size or
// in error is left out, because CountOrUnknown gives -1 for the last two.
PickField::Offer SourceDataWizard::UnitOffer(const std::vector<const KEL_ValueClass*>& types, bool geography,
                                             std::vector<PickColumn> columns, int64_t count) const {
    PickOffer offer;
    offer.columns = std::move(columns);
    const std::vector<const KEL_TreeItem*> containers =
        geography ? std::vector<const KEL_TreeItem*>{m_Config.GeographyContainer()} : m_Config.UnitContainers();
    offer.candidates = CollectUnits(containers, [&](const KEL_TreeItem* item) {
        return OneOf(ValueType(item), types) && (count < 0 || CountOrUnknown(AsUnit(item)) == count);
    });
    return offer;
}

const KEL_TreeItem* SourceDataWizard::NewUnit(uint16_t allowedTypes, int startType, const KEL_TreeItem* target,
                                              int64_t count, bool mapDialog) {
    UnitWizard wizard(m_Config, m_State, this);
    const auto& containers = m_Config.UnitContainers();
    // A given target goes first, then the first unit container, and the root of the configuration
    // when there is none.
    wizard.SetTargetContainer(target ? target : containers.empty() ? m_Config.Root() : containers.front());
    wizard.SetAllowedTypes(allowedTypes);
    wizard.SetStartType(UnitWizard::UnitType(startType));
    // A count of 0 is a preset too; only a negative one leaves type and size to the user. The base
    // type is set together with the count and is wide enough for the counts that CountOf gives.
    if (count >= 0) {
        wizard.SetPresetBaseType(KelSession::Call([] { return KEL_UInt32_GetValueType(); }));
        wizard.SetPresetCount(uint32_t(count));
    }
    if (!wizard.Execute() || !wizard.Result())
        return nullptr;
    // A unit made for shapes shows them on a map.
    if (mapDialog)
        SetPropertyText(wizard.Result(), "DialogType", QStringLiteral("Map"));
    return wizard.Result();
}

// Moves the current column to the configured list once a values unit has been picked or made for
// it. Cancelling the pick returns before either list is touched.
void SourceDataWizard::AddColumn() {
    QTreeWidgetItem* column = m_Available->currentItem();
    if (!column)
        return;
    // The offered units and the kinds of new unit both follow from this: text columns take string
    // units, and the others take numeric or Boolean ones.
    const bool text = column->text(1) == QLatin1String("string");
    PickOffer offer;
    if (text)
        offer = UnitOffer({KelSession::Call([] { return KEL_String_GetValueType(); })}, false,
                          {NameColumn(), ValueTypeColumn(), MetricColumn()});
    else {
        Types types = NumberTypes();
        types.push_back(KelSession::Call([] { return KEL_Bool_GetValueType(); }));
        offer = UnitOffer(types, false, {NameColumn(), ValueTypeColumn(), MetricColumn()});
    }
    offer.caption = QStringLiteral("Select Values Unit");
    const uint16_t allowed = text ? Bit(T::String) : Bit(T::Quantity) | Bit(T::Code) | Bit(T::Boolean);
    offer.make = [this, allowed] { return NewUnit(allowed, int(T::None)); };
    const KEL_TreeItem* unit = PickItem(this, std::move(offer), nullptr);
    if (!unit)
        return;
    const int at = m_Available->indexOfTopLevelItem(column);
    // In a dBASE list the last column tells whether the row is the key; in a table list it shows
    // the place in the sort order, "-" for none.
    const QString mark = m_Kind == Kind::Dbf ? QStringLiteral("No") : QStringLiteral("-");
    auto* row =
        new QTreeWidgetItem(QStringList{column->text(0), LowerTypeName(ValueType(unit)), KelSession::Name(unit), mark});
    // The unit itself travels with the row as a pointer, because the shown short name need not be
    // unique. MakeColumnItems takes it out again in the same form.
    row->setData(0, UnitRole, QVariant::fromValue(static_cast<const void*>(unit)));
    row->setToolTip(UnitNameColumn, KelSession::FullName(unit));
    m_Configured->addTopLevelItem(row);
    // The sort clause gets its row together with the list, as the two are matched by number.
    m_Sort.AddRow();
    // Taking the item out of the tree hands it over to the caller, so it is deleted here.
    delete m_Available->takeTopLevelItem(at);
    SelectNear(m_Available, at);
    if (!m_Configured->currentItem())
        SelectNear(m_Configured, 0);
    Validate();
}

// Puts the column back at the end of the available list with its own type, not that of the unit it
// was given.
void SourceDataWizard::RemoveColumn() {
    QTreeWidgetItem* row = m_Configured->currentItem();
    if (!row)
        return;
    const int at = m_Configured->indexOfTopLevelItem(row);
    const QString name = row->text(0);
    m_Available->addTopLevelItem(new QTreeWidgetItem(QStringList{name, m_ColumnTypes[name]}));
    // The same row number leaves the sort clause and the list, and the texts are written anew
    // after both are done. Refreshing in between would pair the remaining rows with the wrong
    // entries.
    m_Sort.RemoveRow(size_t(at));
    delete m_Configured->takeTopLevelItem(at);
    RefreshSortTexts();
    SelectNear(m_Configured, at);
    if (!m_Available->currentItem())
        SelectNear(m_Available, 0);
    Validate();
}

void SourceDataWizard::RefreshSortTexts() {
    // In a dBASE list this column holds the key mark, which the sort texts would overwrite, and
    // RemoveColumn comes here for both kinds.
    if (m_Kind != Kind::OdbcTable)
        return;
    for (int i = 0; i != m_Configured->topLevelItemCount(); ++i)
        m_Configured->topLevelItem(i)->setText(MarkColumn, m_Sort.Text(size_t(i)));
}

QMenu* SourceDataWizard::RowMenu(int row) {
    if (row < 0 || row >= m_Configured->topLevelItemCount())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    if (m_Kind == Kind::Dbf) {
        // Marks the chosen row and clears the others in one pass, so there is at most one key.
        menu->addAction(QStringLiteral("Set as key"), this, [this, row] {
            for (int i = 0; i != m_Configured->topLevelItemCount(); ++i)
                m_Configured->topLevelItem(i)->setText(MarkColumn,
                                                       i == row ? QStringLiteral("Yes") : QStringLiteral("No"));
        });
        return menu;
    }
    const size_t r = size_t(row);
    // The four entries differ in the operation alone, which is passed as a member function.
    // Whether an entry is enabled is settled when the menu is built; after the operation the texts
    // of all rows are renewed, since moving one entry can change the place of others.
    auto add = [&](const char* text, bool enabled, void (SortClause::*op)(size_t)) {
        QAction* action = menu->addAction(QString::fromLatin1(text), this, [this, r, op] {
            (m_Sort.*op)(r);
            RefreshSortTexts();
        });
        action->setEnabled(enabled);
    };
    add("Add to sort clause", m_Sort.CanAdd(r), &SortClause::Add);
    add("Remove from sort clause", m_Sort.CanRemove(r), &SortClause::Remove);
    add("Move forward in sort clause", m_Sort.CanMoveForward(r), &SortClause::MoveForward);
    add("Move backward in sort clause", m_Sort.CanMoveBackward(r), &SortClause::MoveBackward);
    return menu;
}

// ---- committing

QString SourceDataWizard::Reason() const {
    // The name is judged before the page, so its fault is shown first when both have one. An empty
    // text means that nothing stands in the way.
    QString nameFault = CheckItemName(m_Parent.Item(), m_Name->text());
    if (!nameFault.isEmpty())
        return nameFault;
    return m_Page.reason ? m_Page.reason() : QString();
}

void SourceDataWizard::Validate() {
    if (!m_Ok)
        return;
    // The reason both disables the button and becomes its tooltip; an empty one enables it and
    // clears the tooltip.
    const QString reason = Reason();
    m_Ok->setEnabled(reason.isEmpty());
    m_Ok->setToolTip(reason);
}

void SourceDataWizard::Commit() {
    // Asked again at the click, because the state may have changed since the last check: the grid
    // page, for one, looks for its file each time.
    if (!Reason().isEmpty())
        return;
    // A commit that answers false leaves the wizard open, so the user can correct the entry and
    // try again.
    if (m_Page.commit())
        accept();
}

// Makes the item with the typed name, label and description. Null means that the error has been
// shown already, so callers just return false.
KEL_TreeItem* SourceDataWizard::MakeContainer(const KEL_TreeItem* parent) {
    ErrorWatch watch;
    const QByteArray name = m_Name->text().toUtf8();
    KEL_TreeItem* item =
        watch.Try([&] { return KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(parent), name.constData()); });
    if (!item) {
        // The library refused: the wizard stays open with the reason.
        m_State.DispError(watch.HasNew() ? watch.Text() : QStringLiteral("Unable to create new treeitem"));
        return nullptr;
    }
    if (!m_Label->text().isEmpty())
        SetLabel(item, m_Label->text());
    const QByteArray description = m_Description->text().toUtf8();
    watch.Try([&] { KEL_TreeItem_SetDescr(item, description.constData()); });
    return item;
}

// Ends a commit. The container must come first in `made`, as it becomes the result and the current
// item; the rest are listed so that they can be taken back. `whole` tells whether all wanted items
// were made, which a null answer without an error would not show in the watch.
bool SourceDataWizard::Settle(const ErrorWatch& watch, bool whole, std::initializer_list<KEL_TreeItem*> made) {
    if (whole && !watch.HasNew()) {
        m_Result = *made.begin();
        m_State.SetCurrentItem(m_Result, this);
        return true;
    }
    if (watch.HasNew())
        m_State.DispError(watch.Text());
    // The entries may be null, for items that were not asked for or not made. Each gets its own
    // watch, so a failure with one does not keep the others from being marked.
    for (KEL_TreeItem* item : made)
        if (item)
            ErrorWatch().Try([&] { KEL_TreeItem_SetAutoDelete(item); });
    return false;
}

bool SourceDataWizard::CommitAsciiGrid() {
    KEL_TreeItem* item = MakeContainer(m_Parent.Item());
    if (!item)
        return false;
    ErrorWatch watch;
    SetStorage(item, m_File->text(), "asc", false, watch);
    const KEL_Unit* values = AsUnit(m_Values->Item());
    const KEL_DataItem* grid =
        watch.Try([&] { return KEL_CreateDataItem(item, "GridData", AsUnit(m_Domain->Item()), values, 0); });
    KEL_DataItem* looked = nullptr;
    if (grid && m_UseAttribute->isChecked() && m_UseAttribute->isEnabled()) {
        // Over the attribute's rows, each taking the grid's value in the cell that the row names.
        const KEL_TreeItem* attribute = m_Attribute->Item();
        const QByteArray attrName = (m_Name->text() + QStringLiteral("_attr")).toUtf8();
        looked = watch.Try([&] {
            // The attribute item goes beside the grid's container, not into it, so deleting the
            // container would not remove it; that is why Settle gets both.
            return KEL_CreateDataItem(const_cast<KEL_TreeItem*>(m_Parent.Item()), attrName.constData(),
                                      DomainOf(attribute), values, 0);
        });
        if (looked) {
            const QByteArray rule =
                GridAttributeRule(KelSession::FullName(attribute), KelSession::FullName(AsItem(grid))).toUtf8();
            watch.Try([&] { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(AsItem(looked)), rule.constData()); });
        }
    }
    return Settle(watch, grid != nullptr, {item, const_cast<KEL_TreeItem*>(AsItem(looked))});
}

bool SourceDataWizard::CommitShapefile() {
    KEL_TreeItem* item = MakeContainer(m_Parent.Item());
    if (!item)
        return false;
    ErrorWatch watch;
    SetStorage(item, m_File->text(), "shp", false, watch);
    const KEL_Unit* domain = AsUnit(m_Domain->Item());
    // Points are single values; arcs and polygons sequences of points, which the shapefile reader fills.
    const KEL_DataItem* shapes = watch.Try([&] {
        return KEL_CreateDataItem(item, "PolyData", domain, AsUnit(m_Values->Item()), ShapeComposition(m_ShapeKind));
    });
    // The domain unit is changed after the shapes have been accepted, so a commit that fails
    // leaves the chosen unit as it was. A true answer also means that `shapes` is not null.
    if (!Settle(watch, shapes != nullptr, {item}))
        return false;
    SetPropertyText(m_Domain->Item(), "DialogData", KelSession::FullName(AsItem(shapes)));
    return true;
}

// Goes on after a column that could not be made, so that the errors of all columns are gathered
// and shown together. They are shown here, and the callers judge the outcome by the answer alone.
bool SourceDataWizard::MakeColumnItems(KEL_TreeItem* table) {
    ErrorWatch watch;
    const KEL_Unit* domain = AsUnit(m_Domain->Item());
    bool all = true;
    for (int i = 0; i != m_Configured->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_Configured->topLevelItem(i);
        // The pointer is read back as the same `const void*` that AddColumn stored, and then cast
        // to the item type.
        const auto* values = static_cast<const KEL_TreeItem*>(row->data(0, UnitRole).value<const void*>());
        const QByteArray name = row->text(0).toUtf8();
        const KEL_DataItem* made =
            watch.Try([&] { return KEL_CreateDataItem(table, name.constData(), domain, AsUnit(values), 0); });
        all = all && made;
        if (made && m_Kind == Kind::Dbf && row->text(MarkColumn) == QLatin1String("Yes"))
            m_Key = AsItem(made);
    }
    if (watch.HasNew())
        m_State.DispError(watch.Text());
    return all;
}

bool SourceDataWizard::CommitDbf() {
    bool keyed = false;
    for (int i = 0; i != m_Configured->topLevelItemCount(); ++i)
        keyed = keyed || m_Configured->topLevelItem(i)->text(MarkColumn) == QLatin1String("Yes");
    // Checked before anything is created, so the refusal leaves the tree untouched. A file picked
    // by hand needs no key.
    if (m_DbfPreset && !keyed) {
        ShowNotice(this, QStringLiteral("No key was set for the configured attributes."));
        return false;
    }
    KEL_TreeItem* item = MakeContainer(m_Parent.Item());
    if (!item)
        return false;
    SetPropertyText(item, "SyncMode", QStringLiteral("None"));
    const bool made = MakeColumnItems(item);
    // The watch starts after MakeColumnItems, which has shown its own errors, so Settle does not
    // show them a second time.
    ErrorWatch watch;
    SetStorage(item, m_File->text(), "dbf", false, watch);
    return Settle(watch, made, {item});
}

bool SourceDataWizard::CommitOdbcDatabase() {
    KEL_TreeItem* item = MakeContainer(m_Parent.Item());
    if (!item)
        return false;
    SetPropertyText(item, "SyncMode", QStringLiteral("None"));
    SetCredentials(item);
    ErrorWatch watch;
    SetStorage(item, StorageName(), "odbc", false, watch);
    return Settle(watch, true, {item});
}

bool SourceDataWizard::CommitOdbcTable() {
    QStringList sortColumns;
    // Gives the names in sort order, not in list order: with columns a, b, c and sort rows 2 then
    // 0 the result is c, a.
    for (size_t row : m_Sort.Rows())
        sortColumns << m_Configured->topLevelItem(int(row))->text(0);
    if (sortColumns.isEmpty()) {
        ShowNotice(this, QStringLiteral("No sort order was set for the configured attributes."));
        return false;
    }
    const int row = m_Tables->currentRow();
    if (row < 0)
        return false;
    // The names go into the statement as the database's driver quotes them, so that a table or column named like
    // a word of the language (Group, Order) stays a name, and no name can change what the statement does.
    ErrorWatch quoting;
    const QByteArray table = KelSession::Name(m_ListedTables[size_t(row)]).toUtf8();
    const QString quotedTable =
        QString::fromUtf8(quoting.Try([&] { return STO_Odbc_QuoteTableName(m_Parent.Item(), table.constData()); }));
    QStringList quotedColumns;
    for (const QString& column : sortColumns) {
        const QByteArray name = column.toUtf8();
        quotedColumns << QString::fromUtf8(
            quoting.Try([&] { return STO_Odbc_QuoteColumnName(m_Parent.Item(), name.constData()); }));
    }
    // All names are quoted before the container is made, so a quoting error ends the commit with
    // nothing to take back.
    if (quoting.HasNew()) {
        m_State.DispError(quoting.Text());
        return false;
    }
    KEL_TreeItem* item = MakeContainer(m_Parent.Item());
    if (!item)
        return false;
    SetPropertyText(item, "SyncMode", QStringLiteral("None"));
    SetPropertyText(item, "SqlString", SqlString(quotedTable, quotedColumns));
    const bool made = MakeColumnItems(item);
    // A new watch holds no failures, so the outcome rests on `made` here; errors of the columns
    // have been shown by then.
    return Settle(ErrorWatch(), made, {item});
}

} // namespace kel
