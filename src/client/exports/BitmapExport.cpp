/*
 * Builds a dialog that writes one data item as a 256-colour bitmap with its palette. The choices
 * depend on each other from top to bottom: base grids come from the item's domain, classifications
 * from its values, and palettes from the 8-bit unit that BmpValuesUnit derives from the
 * classification. When base grids or classifications are lacking, the constructor shows the reason
 * in the combo box and disables Ok. Export repeats the checks on classes and palette, asks before
 * replacing a file, and hands a grid and its colours to ExportToFile in one call.
 */
#include "client/exports/BitmapExport.h"

#include "client/app/ClientState.h"
#include "client/app/Configuration.h"
#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "client/exports/ExportSteps.h"
#include "client/views/ItemKinds.h"
#include "client/wizards/DialogParts.h"
#include "client/wizards/Questions.h"
#include "core/api/Environment.h"
#include "core/api/Objects.h"
#include "tree/api/DataItems.h"
#include "tree/units/api/Units.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

namespace {

const char* const NoClassification = "<DON'T USE CLASSIFICATION>";
const char* const NoPalette = "<DON'T USE PALETTE>";

bool IsUInt8(const KEL_Unit* unit) {
    return ValueTypeOf(unit) == KEL_UInt8_GetValueType();
}

void AddChoices(QComboBox* combo, const std::vector<item::ItemChoice>& choices) {
    for (const item::ItemChoice& choice : choices)
        AddItemEntry(combo, QString::fromStdString(choice.text), choice.item);
}

// Climbs from the item through its parents; an item counts as lying in itself. A null container
// gives false, in which case DefaultPalette leaves out none of the choices.
bool LiesIn(const KEL_TreeItem* item, const KEL_TreeItem* container) {
    for (; item && container; item = KEL_TreeItem_GetParent(item))
        if (item == container)
            return true;
    return false;
}

/// The palette that the export takes unless the user picks another: the first whose DialogType makes it a palette,
/// as the map draws with; without one, the first that is not one of the views' own items (their counts over the
/// classes are no colours); without that, none, so that the export asks for a palette rather than writing numbers
/// as colours. -1 for none.
int DefaultPalette(const std::vector<item::ItemChoice>& choices, const KEL_TreeItem* viewData) {
    constexpr int c_PaletteDialogType = 2;
    // The first pass covers the whole list before the second begins, so a marked palette wins over
    // an earlier unmarked item. With a view item, a plain item and a marked palette the result is
    // 2; without the palette it is 1; with the view item alone it is -1.
    for (std::size_t i = 0; i != choices.size(); ++i)
        if (choices[i].item && DialogTypeOf(choices[i].item) == c_PaletteDialogType)
            return int(i);
    for (std::size_t i = 0; i != choices.size(); ++i)
        if (!choices[i].item || !LiesIn(choices[i].item, viewData))
            return int(i);
    return -1;
}

} // namespace

BitmapExport::BitmapExport(const KEL_TreeItem* item, const KEL_TreeItem* parentContainer, Configuration& config,
                           ClientState& state, ScratchMaker scratch, const KEL_TreeItem* viewData,
                           const QString& caption, QWidget* owner)
    : QDialog(owner), m_Item(item), m_ParentContainer(parentContainer), m_Config(config), m_State(state),
      m_Scratch(std::move(scratch)), m_ViewData(viewData) {
    setWindowTitle(caption);
    m_File = new QLineEdit;
    QPushButton* browse = BrowseButton(QStringLiteral(".."));
    m_BaseGrid = new QComboBox;
    m_Classification = new QComboBox;
    m_Palette = new QComboBox;
    QPushButton* cancel = nullptr;
    // Fills in both m_Ok and cancel, which is why cancel can start as null and be connected
    // further down.
    QHBoxLayout* buttons = OkCancelHelpRow(m_Ok, cancel);
    auto* form = new QFormLayout;
    AddFileRow(form, QStringLiteral("&Storage location:"), m_File, browse);
    form->addRow(QStringLiteral("&Relate to:"), m_BaseGrid);
    form->addRow(QStringLiteral("&Classification:"), m_Classification);
    form->addRow(QStringLiteral("&Palette:"), m_Palette);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(435);
    resize(560, 257);
    setFixedHeight(257);

    m_File->setText(m_Config.ResultsFolder() + QLatin1Char('/') + KelSession::Name(item) + QStringLiteral(".tif"));
    const KEL_Unit* domain = DomainOf(item);
    AddChoices(m_BaseGrid, item::BaseGridChoices(domain));
    // Tested before the classifications are filled: without a base grid there is no grid to write,
    // so the other two combo boxes stay empty. The message takes the place of a choice, and Ok is
    // disabled so that Export cannot take it for a name.
    if (m_BaseGrid->count() == 0) {
        m_Ok->setEnabled(false);
        m_BaseGrid->addItem(QStringLiteral("No appropriate base grid found for entity ") +
                            KelSession::Name(AsItem(domain)));
    } else {
        // The classifications of the item's values whose class unit holds 8-bit numbers.
        AddChoices(m_Classification,
                   item::ClassificationChoices(AsDataItem(item), ValueTypeId::UInt8,
                                               {m_Config.ClassificationsContainer(), viewData}, NoClassification));
        if (m_Classification->count() == 0) {
            m_Ok->setEnabled(false);
            m_Classification->addItem(
                QStringLiteral("No appropriate classification found. Create a classification first."));
        } else {
            // Called by hand because the signal is connected after the combo boxes are filled;
            // from then on a change of classification refills the palettes.
            FillPalettes();
        }
    }
    connect(m_Classification, &QComboBox::currentIndexChanged, this, [this] { guarded([&] { FillPalettes(); }); });
    connect(m_Ok, &QPushButton::clicked, this, [this] { guarded([&] { Export(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getSaveFileName(this, windowTitle(), m_File->text(),
                                                            QStringLiteral("Bitmaps (*.bmp *.BMP *.tif *.TIF)"));
        if (!chosen.isEmpty())
            m_File->setText(chosen);
    });
}

// Null means that the item is written on its own domain. Otherwise the shown text is the name of
// the base grid, looked up from the root of the configuration.
const KEL_TreeItem* BitmapExport::SelectedBaseGrid() const {
    if (m_BaseGrid->currentText().isEmpty() || m_BaseGrid->currentText() == QLatin1String(item::c_NoBaseGrid))
        return nullptr;
    const QByteArray name = m_BaseGrid->currentText().toUtf8();
    return KelSession::Call([&] { return KEL_TreeItem_GetItem(m_Config.Root(), name.constData(), nullptr); });
}

const KEL_TreeItem* BitmapExport::SelectedClassification() const {
    return ComboItem(m_Classification);
}

const KEL_TreeItem* BitmapExport::SelectedPalette() const {
    return ComboItem(m_Palette);
}

// A classification has its classes as domain, so that domain is the unit of the pixel values.
// Without a classification the item's own values are used directly, which works if they are 8-bit
// already. Null tells FillPalettes and Export that the data does not fit a 256-colour bitmap.
const KEL_Unit* BitmapExport::BmpValuesUnit() const {
    const KEL_TreeItem* cls = SelectedClassification();
    const KEL_Unit* unit = cls ? DomainOf(cls) : ValuesOf(m_Item);
    return IsUInt8(unit) ? unit : nullptr;
}

void BitmapExport::FillPalettes() {
    m_Palette->clear();
    const KEL_Unit* unit = BmpValuesUnit();
    // Leaves the list empty when there is no 8-bit unit; Export then stops at the missing classes
    // before it looks at the palette.
    if (!unit)
        return;
    const std::vector<item::ItemChoice> choices = item::IndexChoices(unit, NoPalette);
    AddChoices(m_Palette, choices);
    // A combo box selects its first entry by itself when filled, so the index is set explicitly.
    // An index of -1 clears that selection and makes the user choose.
    if (!choices.empty())
        m_Palette->setCurrentIndex(DefaultPalette(choices, m_ViewData));
    if (m_Palette->count() == 0)
        m_Palette->addItem(QStringLiteral("No appropriate palette found for this classification. Select another "
                                          "classification or create a new one for the exported data item."));
}

// Everything that can turn the export down without touching the tree comes first: the name, the
// classes, the palette and the question about an existing file. Each of these exits leaves the
// dialog open with its choices intact.
void BitmapExport::Export() {
    QString file = m_File->text().trimmed();
    if (file.isEmpty()) {
        ShowNotice(this, QStringLiteral("Give a filename"));
        return;
    }
    const KEL_Unit* classes = BmpValuesUnit();
    if (!classes) {
        ShowNotice(this, QStringLiteral("Data values should be classified to UInt8 numbers for storage in 256 color "
                                        "bitmap\r\nSelect a classification or create a new one first with Insert New "
                                        "Classification"));
        return;
    }
    const KEL_TreeItem* palette = SelectedPalette();
    if (!palette) {
        ShowNotice(this, QStringLiteral("256 color bitmaps require a color palette for the selected (classified) "
                                        "data\r\nSelect a palette or create a new one with Insert New Classification"));
        return;
    }
    // Determined before the existence test, so that the test, the making of folders and the writer
    // all use the name as it stands after this call.
    const QString kind = BitmapKind(file);
    // The file that stands under the name as the libraries find it, also in other letter case, is the one asked about.
    if (const QString existing = WrittenFileOf(file); QFileInfo::exists(existing)) {
        const int answer = AskQuestion(
            this, QStringLiteral("Storage: ") + existing + QStringLiteral(" already exists!\r\nDelete existing file ?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QuestionLook::Information);
        // "No" keeps the file: nothing is written, and the dialog stays for another name.
        if (answer != QMessageBox::Yes)
            return;
    }
    // Made after the last question, so a refused export leaves no new item in the tree. A given
    // parent container takes precedence over the scratch maker.
    KEL_TreeItem* container = nullptr;
    if (m_ParentContainer)
        container = KelSession::Call(
            [&] { return KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(m_ParentContainer), "bitmap"); });
    else if (m_Scratch)
        container = m_Scratch();
    if (!container) {
        ShowNotice(this, QStringLiteral("Unable to create new treeitem"));
        return;
    }
    const KEL_TreeItem* cls = SelectedClassification();
    const KEL_TreeItem* baseGrid = SelectedBaseGrid();
    ExportItemSpec grid;
    // The grid lies on the base grid's domain if there is one, and its values are classes. The
    // colours below are indexed by that same unit, which ties the two together: a cell of class 2
    // is drawn in the colour of palette row 2.
    grid.domain = AsItem(baseGrid ? DomainOf(baseGrid) : DomainOf(m_Item));
    grid.values = AsItem(classes);
    grid.rule = BitmapExportRule(KelSession::FullName(m_Item), cls ? KelSession::FullName(cls) : QString(),
                                 baseGrid ? KelSession::FullName(baseGrid) : QString());
    ExportItemSpec colours{AsItem(classes), AsItem(ValuesOf(palette)), KelSession::FullName(palette)};
    const QByteArray path = file.toUtf8();
    KelSession::Call([&] { KEL_MakeDirsForFile(path.constData()); });
    const ExportResult result =
        ExportToFile(container, file, kind, {{"GridData", grid}, {"PaletteData", colours}}, true);
    // A failure shows the reason and keeps the dialog open, so another name or palette can be
    // tried.
    if (!result.ok) {
        m_State.DispError(result.reason);
        return;
    }
    accept();
}

} // namespace kel
