/*
 * Builds a dialog that writes numeric and boolean data items of a container to ".asc" files. The
 * constructor sorts the domains it meets into grid domains and table (VAT) domains, after which
 * the handlers run as a chain: OnUseBaseGrid fills the domain list, OnDomain sets the source
 * option and the base grids, OnExportBoth counts the items and decides between file and folder,
 * and FixFileName adapts the name. A change by the user enters the chain at its own link and runs
 * down from there, while m_Updating mutes the signals that the chain itself sets off. Export then
 * collects the items afresh and writes them one by one through scratch items.
 */
#include "client/exports/AsciiGridExport.h"

#include "client/app/ClientSettings.h"
#include "client/app/ClientState.h"
#include "client/app/Configuration.h"
#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "client/dialogs/PickList.h"
#include "client/exports/ExportSteps.h"
#include "client/views/ItemKinds.h"
#include "client/wizards/DialogParts.h"
#include "client/wizards/ParseResultContext.h"
#include "client/wizards/Questions.h"
#include "core/api/Environment.h"
#include "core/api/Objects.h"
#include "tree/api/DataItems.h"
#include "tree/api/StorageManager.h"
#include "tree/units/api/Units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>

namespace kel {

namespace {

constexpr int ItemRole = Qt::UserRole + 1;

// Folder of the last file chosen with the browse button, shared by later dialogs in the same run
// of the program. A name typed into the field does not change it; while it is empty, the results
// folder is proposed.
QString LastExportFolder;

// Compares type objects by address. A domain whose unit has one of these two-dimensional types
// counts as a grid in the constructor.
bool IsPointType(const KEL_ValueClass* type) {
    for (auto* point : {KEL_SPoint_GetValueType(), KEL_WPoint_GetValueType(), KEL_IPoint_GetValueType(),
                        KEL_UPoint_GetValueType(), KEL_FPoint_GetValueType(), KEL_DPoint_GetValueType()})
        if (type == point)
            return true;
    return false;
}

// Gives the bare name to which FixFileName and FileNameOf add their own ending, so it has to
// accept both forms of the field: "out/run.asc" and "out/run/" both give "out/run".
QString WithoutExtension(QString name) {
    // A name that ends in "/" names a folder: a point in it begins no extension, so the folder keeps its name.
    if (name.endsWith(QLatin1Char('/'))) {
        while (name.endsWith(QLatin1Char('/')))
            name.chop(1);
        return name;
    }
    const QFileInfo info(name);
    // The suffix is the part after the last point, and the extra 1 removes the point itself:
    // "out/v1.2.asc" loses four characters and gives "out/v1.2". A name with no suffix stays as it
    // is.
    if (!info.suffix().isEmpty())
        name.chop(info.suffix().size() + 1);
    return name;
}

} // namespace

// The maker keeps the root pointer, so the root must outlive it. Counting restarts at 1 on each
// call and takes the first free name: with Temp_1 and Temp_2 present, the new item is Temp_3. The
// items are not removed here, so a further call moves on to the next number.
ScratchMaker DefaultScratchMaker(const KEL_TreeItem* root) {
    return [root]() -> KEL_TreeItem* {
        for (int n = 1;; ++n) {
            const QByteArray path = QStringLiteral("DesktopRoot/Temp/Temp_%1").arg(n).toUtf8();
            if (KelSession::Call([&] { return KEL_TreeItem_GetItem(root, path.constData(), nullptr); }))
                continue;
            return KelSession::Call(
                [&] { return KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(root), path.constData()); });
        }
    };
}

AsciiGridExport::AsciiGridExport(const KEL_TreeItem* container, Configuration& config, ClientState& state,
                                 const ClientSettings& settings, ScratchMaker scratch, QWidget* owner)
    : QDialog(owner), m_Container(container), m_Config(config), m_State(state), m_Settings(settings),
      m_Scratch(std::move(scratch)) {
    setWindowTitle(QStringLiteral("Export Ascii Grid"));
    // A stop of the program closes the dialog.
    m_State.PushModalForm(this);
    m_SubTitle = new QLabel;
    m_UseBaseGrid = new QCheckBox(QStringLiteral("&Use BaseGrid to export VAT DataItem"));
    m_DomainLabel = new QLabel(QStringLiteral("GridDomain"));
    m_Domains = new QListWidget;
    m_Domains->setMinimumHeight(90);
    m_ExportBoth = new QCheckBox(QStringLiteral("&Export also source data (check) or calculated data only (uncheck)"));
    m_ExportBothLabel = new QLabel;
    m_BaseGridLabel = new QLabel(QStringLiteral("&BaseGrid:"));
    m_BaseGrid = new QComboBox;
    m_BaseGridLabel->setBuddy(m_BaseGrid);
    m_File = new QLineEdit;
    QPushButton* browse = BrowseButton(QStringLiteral(".."));
    m_ShowExports = new QPushButton(QStringLiteral("S&how x exports"));
    m_Ok = new QPushButton(QStringLiteral("&Ok"));
    m_Ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    auto* help = new QPushButton(QStringLiteral("&Help"));
    help->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_SubTitle);
    layout->addWidget(m_UseBaseGrid);
    layout->addWidget(m_DomainLabel);
    layout->addWidget(m_Domains, 1);
    layout->addWidget(m_ExportBoth);
    layout->addWidget(m_ExportBothLabel);
    auto* baseRow = new QHBoxLayout;
    baseRow->addWidget(m_BaseGridLabel);
    baseRow->addWidget(m_BaseGrid, 1);
    layout->addLayout(baseRow);
    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel(QStringLiteral("&Storage location:"));
    fileLabel->setBuddy(m_File);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_File, 1);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ShowExports);
    buttons->addStretch();
    for (QPushButton* b : {m_Ok, cancel, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    resize(524, 360);
    setMinimumSize(498, 363);

    // Activation.
    m_SubTitle->setText(QStringLiteral("Container: ") + KelSession::FullName(container));
    const QString folder = LastExportFolder.isEmpty() ? m_Config.ResultsFolder() : LastExportFolder;
    // Must be set before OnUseBaseGrid runs below, because that chain ends in FixFileName, which
    // rewrites this text. The ".asc" also shields a point in the container's name: for "v1.2" the
    // ending is what gets cut off, not ".2".
    m_File->setText(folder + QLatin1Char('/') + KelSession::Name(container) + QStringLiteral(".asc"));
    std::set<const KEL_TreeItem*> seen;
    Walk([&](const KEL_TreeItem* item) {
        if (!IsExportable(item))
            return true;
        const KEL_TreeItem* domain = AsItem(DomainOf(item));
        // Many items can share one domain; the set lets it into the lists once, in the order of
        // first appearance.
        if (!domain || !seen.insert(domain).second)
            return true;
        const KEL_ValueClass* type = ValueTypeOf(AsUnit(domain));
        // The value type of the domain's unit decides: points make a grid, whole numbers make a
        // table domain provided that some base grid fits it. Any other domain lands in neither
        // list, so its items cannot be selected for export.
        if (IsPointType(type))
            m_GridDomains.push_back(domain);
        else if (type && KelSession::Call([&] { return KEL_ValueType_IsIntegral(type); }) &&
                 !item::BaseGridChoices(AsUnit(domain)).empty())
            m_VatDomains.push_back(domain);
        return true;
    });
    // With grid domains alone the box is hidden and unchecked; with both kinds it is shown, free
    // and unchecked; with table domains alone it is shown checked but locked, since no other way
    // of exporting is left.
    m_UseBaseGrid->setVisible(!m_VatDomains.empty());
    m_UseBaseGrid->setEnabled(!m_VatDomains.empty() && !m_GridDomains.empty());
    m_UseBaseGrid->setChecked(m_GridDomains.empty() && !m_VatDomains.empty());
    // Runs the whole chain once by hand, before the signals are connected, so that the buttons,
    // the labels and m_Folder fit the initial selection.
    OnUseBaseGrid();

    // The check boxes are connected through clicked, which setChecked does not emit, so the
    // handlers can set a box without calling themselves. The list and the combo box do signal
    // changes made by code; m_Updating covers those.
    connect(m_UseBaseGrid, &QCheckBox::clicked, this, [this] { guarded([&] { OnUseBaseGrid(); }); });
    connect(m_Domains, &QListWidget::itemSelectionChanged, this, [this] { guarded([&] { OnDomain(); }); });
    connect(m_ExportBoth, &QCheckBox::clicked, this, [this] { guarded([&] { OnExportBoth(); }); });
    connect(m_BaseGrid, &QComboBox::currentIndexChanged, this, [this] { guarded([&] { OnExportBoth(); }); });
    connect(m_File, &QLineEdit::editingFinished, this, [this] { FixFileName(); });
    connect(m_ShowExports, &QPushButton::clicked, this, [this] { guarded([&] { ShowExportList(); }); });
    connect(m_Ok, &QPushButton::clicked, this, [this] { guarded([&] { Export(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] {
        guarded([&] {
            const QString path = FileNameOf(m_Container) + (m_Folder ? QString() : QStringLiteral(".asc"));
            const QByteArray bytes = path.toUtf8();
            // Creates the folders of the proposed path before the file dialog opens on it.
            KelSession::Call([&] { KEL_MakeDirsForFile(bytes.constData()); });
            const QString chosen = QFileDialog::getSaveFileName(this, windowTitle(), path,
                                                                m_Folder ? QStringLiteral("Directory (*.*)")
                                                                         : QStringLiteral("Ascii grids (*.asc *.ASC)"));
            if (chosen.isEmpty())
                return;
            m_File->setText(chosen);
            LastExportFolder = QFileInfo(chosen).path();
            // The chosen name can have either form, so it is brought back to the one that m_Folder
            // asks for.
            FixFileName();
        });
    });
}

// Balances the PushModalForm of the constructor.
AsciiGridExport::~AsciiGridExport() {
    m_State.PopModalForm();
}

// Visits a parent before its sub items. A false from visit ends the whole walk, whereas a true
// from the early tests below merely skips that item and what lies under it. Templates are skipped,
// and so are hidden items unless the settings are in admin mode; this holds for the container
// itself too.
void AsciiGridExport::Walk(const std::function<bool(const KEL_TreeItem*)>& visit) const {
    std::set<const KEL_TreeItem*> done;
    // Held in a std::function because the lambda has to call itself by name; it captures by
    // reference and is not used after Walk returns.
    std::function<bool(const KEL_TreeItem*)> walk = [&](const KEL_TreeItem* item) {
        if (!done.insert(item).second)
            return true;
        if (KelSession::Call([&] { return KEL_TreeItem_InTemplate(item); }))
            return true;
        if (!m_Settings.IsAdminMode() && KelSession::Call([&] { return KEL_TreeItem_InHidden(item); }))
            return true;
        if (!visit(item))
            return false;
        for (const KEL_TreeItem* sub = KelSession::Call([&] { return KEL_TreeItem_GetFirstVisibleSubItem(item); }); sub;
             sub = KelSession::Call([&] { return KEL_TreeItem_GetNextVisibleItem(sub); }))
            if (!walk(sub))
                return false;
        return true;
    };
    walk(m_Container);
}

bool AsciiGridExport::IsExportable(const KEL_TreeItem* item) const {
    if (!IsDataItem(item))
        return false;
    const KEL_ValueClass* type = ValueTypeOf(ValuesOf(item));
    // Booleans are named separately so that they pass even where the numeric test does not include
    // them.
    return type && (KelSession::Call([&] { return KEL_ValueType_IsNumeric(type); }) || type == KEL_Bool_GetValueType());
}

bool AsciiGridExport::IsSelected(const KEL_TreeItem* item) const {
    if (!IsExportable(item))
        return false;
    const KEL_TreeItem* domain = AsItem(DomainOf(item));
    // Compares the item's domain with the pointers stored in the selected rows. The rows hold no
    // null pointer, so an item without a domain matches nothing.
    for (int i = 0; i != m_Domains->count(); ++i)
        if (m_Domains->item(i)->isSelected() && m_Domains->item(i)->data(ItemRole).value<const void*>() == domain)
            return true;
    return false;
}

// An item without a calculator is source data and needs the check box; a calculated item is
// exported whenever its domain is selected.
bool AsciiGridExport::IsExported(const KEL_TreeItem* item) const {
    return IsSelected(item) &&
           (m_ExportBoth->isChecked() || KelSession::Call([&] { return KEL_TreeItem_HasCalculator(item); }));
}

// Walks the tree anew on each call, so the result follows the widgets as they stand at that
// moment.
std::vector<const KEL_TreeItem*> AsciiGridExport::ExportedItems() const {
    std::vector<const KEL_TreeItem*> items;
    Walk([&](const KEL_TreeItem* item) {
        if (IsExported(item))
            items.push_back(item);
        return true;
    });
    return items;
}

void AsciiGridExport::OnUseBaseGrid() {
    if (m_Updating)
        return;
    // Clearing the list, filling it and selecting rows would each call OnDomain on a half-filled
    // list. The flag turns those calls away, and OnDomain runs once at the end, after the flag is
    // cleared.
    m_Updating = true;
    const bool vat = m_UseBaseGrid->isChecked();
    m_DomainLabel->setText(vat ? QStringLiteral("VatDomain") : QStringLiteral("GridDomain"));
    m_BaseGridLabel->setVisible(vat);
    m_BaseGrid->setVisible(vat);
    m_Domains->clear();
    // A base grid belongs to one table domain, so just one can be chosen there; grid domains can
    // be exported together.
    m_Domains->setSelectionMode(vat ? QAbstractItemView::SingleSelection : QAbstractItemView::MultiSelection);
    for (const KEL_TreeItem* domain : vat ? m_VatDomains : m_GridDomains) {
        auto* row = new QListWidgetItem(KelSession::FullName(domain));
        // Stored as const void* because IsSelected and OnDomain read it back as exactly that type.
        row->setData(ItemRole, QVariant::fromValue(static_cast<const void*>(domain)));
        m_Domains->addItem(row);
    }
    // Grid domains start out all selected, a table domain list with its first row. A list of one
    // row is then locked, so that its selection cannot be undone.
    for (int i = 0; i != m_Domains->count(); ++i)
        m_Domains->item(i)->setSelected(!vat || i == 0);
    m_Domains->setEnabled(m_Domains->count() != 1);
    m_Updating = false;
    OnDomain();
}

void AsciiGridExport::OnDomain() {
    if (m_Updating)
        return;
    m_Updating = true;
    bool calculated = false, source = false;
    Walk([&](const KEL_TreeItem* item) {
        if (IsSelected(item))
            (KelSession::Call([&] { return KEL_TreeItem_HasCalculator(item); }) ? calculated : source) = true;
        // Once both kinds have been found, the rest of the tree can add nothing, so the walk
        // stops.
        return !(calculated && source);
    });
    m_ExportBothLabel->clear();
    // The check box is a real choice when the selection holds both kinds, and then keeps its
    // present state. With calculated items alone it is cleared and locked. With source items alone
    // it is checked and locked, because IsExported would otherwise drop them all.
    if (calculated) {
        m_ExportBoth->setEnabled(source);
        if (!source) {
            m_ExportBoth->setChecked(false);
            m_ExportBothLabel->setText(QStringLiteral("(Only calculated data selected for export)"));
        }
    } else {
        m_ExportBoth->setEnabled(false);
        m_ExportBoth->setChecked(source);
        m_ExportBothLabel->setText(source ? QStringLiteral("(Only source data selected for export)")
                                          : QStringLiteral("No data selected for export"));
    }
    if (m_UseBaseGrid->isChecked()) {
        // Read before the clear, so that the user's base grid is chosen again if the new domain
        // offers it too; otherwise the first one is taken.
        const QString previous = m_BaseGrid->currentText();
        m_BaseGrid->clear();
        const QList<QListWidgetItem*> selected = m_Domains->selectedItems();
        const KEL_TreeItem* domain =
            selected.isEmpty()
                ? nullptr
                : static_cast<const KEL_TreeItem*>(selected.front()->data(ItemRole).value<const void*>());
        for (const item::ItemChoice& grid : item::BaseGridChoices(AsUnit(domain)))
            m_BaseGrid->addItem(QString::fromStdString(grid.text));
        if (m_BaseGrid->count() == 0 && domain)
            ShowNotice(this,
                       QStringLiteral("no appropiate base grids found for domain ") + KelSession::FullName(domain));
        const int again = m_BaseGrid->findText(previous);
        m_BaseGrid->setCurrentIndex(again >= 0 ? again : 0);
        m_BaseGrid->setEnabled(m_BaseGrid->count() > 1);
    }
    m_Updating = false;
    OnExportBoth();
}

void AsciiGridExport::OnExportBoth() {
    if (m_Updating)
        return;
    // Without a base grid a table domain cannot be laid out as a grid, so both buttons are
    // disabled, and the file name and m_Folder stay as they were.
    if (m_UseBaseGrid->isChecked() && m_BaseGrid->currentText().isEmpty()) {
        m_ShowExports->setText(QStringLiteral("NO BASE GRID"));
        m_ShowExports->setEnabled(false);
        m_Ok->setEnabled(false);
        return;
    }
    const std::vector<const KEL_TreeItem*> items = ExportedItems();
    m_ShowExports->setText(QStringLiteral("Show %1 exports").arg(items.size()));
    m_ShowExports->setEnabled(!items.empty());
    m_Ok->setEnabled(!items.empty());
    // A single file is written when the container itself is the one item. A container with one
    // exportable sub item "A" still gets a folder with "A.asc" in it, and an empty selection
    // counts as a folder too.
    m_Folder = !(items.size() == 1 && items.front() == m_Container);
    FixFileName();
}

// Running it again changes nothing: in folder mode "out/run.asc" becomes "out/run/", which stays
// "out/run/". A field that is empty or holds nothing but slashes is left alone.
void AsciiGridExport::FixFileName() {
    const QString base = WithoutExtension(m_File->text());
    if (base.isEmpty())
        return;
    m_File->setText(base + (m_Folder ? QStringLiteral("/") : QStringLiteral(".asc")));
}

// Climbs by recursion until it meets the container or runs out of parents. With "out/run/" in the
// field, item B under A under the container gives "out/run/A/B"; the caller adds ".asc". The
// container itself gives "out/run", so its file stands beside the folder.
QString AsciiGridExport::FileNameOf(const KEL_TreeItem* item) const {
    if (item == m_Container || !item)
        return WithoutExtension(m_File->text());
    return FileNameOf(KelSession::Call([&] { return KEL_TreeItem_GetParent(item); })) + QLatin1Char('/') +
           KelSession::Name(item);
}

PickColumn AsciiGridExport::FileNameColumn() const {
    return {QStringLiteral("FileName"), 500,
            [this](const QVariant& object) { return FileNameOf(ObjectItem(object)) + QStringLiteral(".asc"); }};
}

// The caller owns the dialog although it also has this one as its Qt parent; deleting it first
// takes it off the parent's list. Rows are added in the order of items, and Export relies on that
// when it selects a row by index.
std::unique_ptr<PickListDialog> AsciiGridExport::MakeExportList(const std::vector<const KEL_TreeItem*>& items) {
    auto list = std::make_unique<PickListDialog>(this);
    list->setWindowTitle(QStringLiteral("Export list"));
    list->resize(ExportListWidth, list->height());
    list->AddColumn(FullNameColumn());
    list->AddColumn(FileNameColumn());
    QList<QVariant> objects;
    for (const KEL_TreeItem* item : items)
        objects << ItemObject(item);
    list->AddItems(objects);
    // The list only informs: its one button closes it.
    list->OkButton()->setVisible(false);
    list->CancelButton()->setText(QStringLiteral("OK"));
    list->CancelButton()->setDefault(true);
    return list;
}

void AsciiGridExport::ShowExportList() {
    MakeExportList(ExportedItems())->Execute();
}

void AsciiGridExport::Export() {
    if (m_File->text().trimmed().isEmpty()) {
        ShowNotice(this, QStringLiteral("Provide a name for the new dir or .ASC grid file"));
        return;
    }
    FixFileName();
    const std::vector<const KEL_TreeItem*> items = ExportedItems();
    // Lives until Export returns, on the early exits as well, so the items stay held during the
    // whole loop.
    InterestCountHolder holder;
    for (const KEL_TreeItem* item : items)
        holder.Add(item);
    // The list stays on screen during the export, with the row being written selected.
    std::unique_ptr<PickListDialog> progress = MakeExportList(items);
    progress->SetMultiSelect(true);
    progress->setModal(false);
    progress->show();
    // The loop below does not return to the event loop between grids, so the list is painted at
    // once here and after each new selection.
    progress->repaint();
    QTreeView* rows = progress->List()->View();
    const KEL_TreeItem* baseGrid = nullptr;
    if (m_UseBaseGrid->isChecked() && m_BaseGrid->currentText() != QLatin1String(item::c_NoBaseGrid)) {
        const QByteArray name = m_BaseGrid->currentText().toUtf8();
        // The combo box holds texts without items, so the base grid is looked up again by its name
        // from the root of the configuration.
        baseGrid = KelSession::Call([&] { return KEL_TreeItem_GetItem(m_Config.Root(), name.constData(), nullptr); });
    }
    for (int row = 0; row != int(items.size()); ++row) {
        const KEL_TreeItem* item = items[size_t(row)];
        if (m_State.IsStopping())
            return;
        rows->setCurrentIndex(rows->model()->index(row, 0));
        progress->repaint();
        const QString file = FileNameOf(item) + QStringLiteral(".asc");
        // The file that stands under the name as the libraries find it, also in other letter case, is the one asked
        // about.
        if (const QString existing = WrittenFileOf(file); QFileInfo::exists(existing)) {
            const int answer = AskQuestion(
                this,
                QStringLiteral("Storage: ") + existing + QStringLiteral(" already exists!\r\nDelete existing file ?"),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QuestionLook::Information);
            // Cancel ends the export but keeps the files already written and leaves the dialog
            // open. No skips this one file: of three items with No at the second, the first and
            // third are written and the dialog still closes as accepted.
            if (answer == QMessageBox::Cancel)
                return;
            if (answer == QMessageBox::No)
                continue;
        }
        const QByteArray path = file.toUtf8();
        KelSession::Call([&] { KEL_MakeDirsForFile(path.constData()); });
        // Each grid gets a scratch item of its own: a failed one leaves nothing behind for the next.
        KEL_TreeItem* scratch = m_Scratch ? m_Scratch() : nullptr;
        if (!scratch) {
            ShowNotice(this, QStringLiteral("Unable to create new treeitem"));
            return;
        }
        ExportItemSpec spec;
        // Through a base grid the file takes the grid's domain, not the table's: a cell that
        // refers to table row 3 receives the item's value of row 3. The values unit remains that
        // of the item in both cases.
        spec.domain = baseGrid ? AsItem(DomainOf(baseGrid)) : AsItem(DomainOf(item));
        spec.values = AsItem(ValuesOf(item));
        spec.rule = GridExportRule(KelSession::FullName(item), baseGrid ? KelSession::FullName(baseGrid) : QString());
        const ExportResult result = ExportToFile(scratch, file, QStringLiteral("asc"), {{"GridData", spec}}, false);
        if (!result.ok) {
            // The old file is back; the dialog stays open with the reason.
            m_State.DispError(result.reason);
            return;
        }
    }
    accept();
}

} // namespace kel
